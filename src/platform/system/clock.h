#pragma once

#include <cstdint>

namespace platform {

/// Monotonic time since an arbitrary start, unaffected by changes of the wall clock.
[[nodiscard]] uint64_t MonotonicNanoseconds();
[[nodiscard]] uint64_t MonotonicMilliseconds();
/// Ticks per second of `MonotonicNanoseconds`.
inline constexpr uint64_t kMonotonicFrequency = 1'000'000'000;

struct LocalTime {
  int year, month, day, hour, minute, second;  // month and day count from 1
};
[[nodiscard]] LocalTime CurrentLocalTime();

}  // namespace platform
