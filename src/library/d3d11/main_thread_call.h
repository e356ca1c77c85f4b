#pragma once

// The rule of the `_ASync` wrappers of both Direct3D layers.

#include <tuple>
#include <type_traits>

#include "library/base/async_load.h"

namespace ReZev {

// Runs `Function` at once, or, with `async` set, on the main thread while the loader thread waits; the arguments
// stay on the waiting thread's stack, so one word carries them all.
template <auto Function, typename... Args>
[[nodiscard]] inline int CallOrPost(int async, Args... args) {
  using Result = decltype(Function(args...));
  const auto call = [](Args... values) -> int {
    if constexpr (std::is_void_v<Result>) {
      Function(values...);
      return 0;
    } else {
      return static_cast<int>(Function(values...));
    }
  };
  if (!async) return call(args...);
  std::tuple<Args...> packed{args...};
  MainThreadRequest request{};
  request.function = [](MainThreadRequest* posted) -> int {
    auto& values = *reinterpret_cast<std::tuple<Args...>*>(posted->words[0]);
    return std::apply(
        [](Args... unpacked) {
          if constexpr (std::is_void_v<Result>) {
            Function(unpacked...);
            return 0;
          } else {
            return static_cast<int>(Function(unpacked...));
          }
        },
        values);
  };
  request.words[0] = reinterpret_cast<intptr_t>(&packed);
  return RequestMainThreadCall(&request);
}

}  // namespace ReZev
