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

  [[nodiscard]] T* data() { return heap_ ? heap_ : stack_; }
  [[nodiscard]] static constexpr size_t StackCount() { return kStackCount; }

 private:
  T stack_[kStackCount];
  T* heap_ = nullptr;
};

namespace detail {

// `DecodeText` in one code; `Code` 0 reads the code given at run time.
template <int Code, size_t kStackCount>
[[nodiscard]] bool DecodeTextIn(const void* text, int code, ValueBuffer<uint32_t, kStackCount>& values, size_t spare) {
  const auto* at = static_cast<const uint8_t*>(text);
  uint32_t* out = values.data();
  for (size_t count = 0;; ++count) {
    units::Character character;
    if constexpr (Code == 0) {
      character = units::Decode(at, code, -1);
    } else {
      character = units::DecodeAs<Code>(at, -1);
    }
    if (character.value == 0) {
      out[count] = 0;
      return true;
    }
    if (count + 1 + spare >= kStackCount) break;
    out[count] = character.value;
    at += character.length;
  }
  // Counted in size_t: the int byte count of `CodeStrToCodePoints` cannot tell a text of more than 2^29 characters.
  if (!values.Reserve(units::CountCharacters(static_cast<const uint8_t*>(text), code) + 1 + spare)) return false;
  (void)CodeStrToCodePoints(text, code, values.data());  // Stores every value; the room was counted above.
  return true;
}

}  // namespace detail

/// The character values of a text, closed by 0, with `spare` values of room after them; one pass while the
/// text fits on the stack. False when the heap refuses a longer one.
template <size_t kStackCount>
[[nodiscard]] bool DecodeText(const void* text, int code, ValueBuffer<uint32_t, kStackCount>& values, size_t spare) {
  // The library's own texts come in its wide code and in UTF-8; those are read without asking for the code again.
  switch (code) {
    case kCharCodeUtf16Le:
      return detail::DecodeTextIn<kCharCodeUtf16Le>(text, code, values, spare);
    case kCharCodeUtf8:
      return detail::DecodeTextIn<kCharCodeUtf8>(text, code, values, spare);
    default:
      return detail::DecodeTextIn<0>(text, code, values, spare);
  }
}

}  // namespace ReZev
