#pragma once

// Working storage of the printf and scanf engines: on the stack up to a fixed size, from the library's heap
// beyond it, and freed on every path.

#include <cstddef>

#include "library/base/memory.h"
#include "library/text/char_code.h"
#include "library/text/code_units.h"

namespace ReZev {

template <typename T, size_t kStackCount>
class ValueBuffer {
 public:
  ValueBuffer() = default;
  ~ValueBuffer() { MemFree(heap_); }
  ValueBuffer(const ValueBuffer&) = delete;
  ValueBuffer& operator=(const ValueBuffer&) = delete;

  /// Room for `count` values; false when the heap refuses.
  [[nodiscard]] bool Reserve(size_t count) {
    if (count <= kStackCount) return true;
    heap_ = static_cast<T*>(MemAlloc(count * sizeof(T)));
    return heap_ != nullptr;
  }

  T* data() { return heap_ ? heap_ : stack_; }
  static constexpr size_t StackCount() { return kStackCount; }

 private:
  T stack_[kStackCount];
  T* heap_ = nullptr;
};

/// The character values of a text, closed by 0, with `spare` values of room after them; one pass while the
/// text fits on the stack. False when the heap refuses a longer one.
template <size_t kStackCount>
[[nodiscard]] bool DecodeText(const void* text, int code, ValueBuffer<uint32_t, kStackCount>& values, size_t spare) {
  const auto* at = static_cast<const uint8_t*>(text);
  uint32_t* out = values.data();
  for (size_t count = 0;; ++count) {
    int length = 0;
    const uint32_t value = units::ReadCharacter(at, code, length);
    if (value == 0) {
      out[count] = 0;
      return true;
    }
    if (count + 1 + spare >= kStackCount) break;
    out[count] = value;
    at += length;
  }
  if (!values.Reserve(static_cast<size_t>(CodeStrToCodePoints(text, code, nullptr) / 4) + spare)) return false;
  CodeStrToCodePoints(text, code, values.data());
  return true;
}

}  // namespace ReZev
