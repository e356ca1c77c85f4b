#pragma once

// Working storage of the printf and scanf engines: on the stack up to a fixed size, from the library's heap
// beyond it, and freed on every path.

#include <cstddef>

#include "library/base/memory.h"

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

 private:
  T stack_[kStackCount];
  T* heap_ = nullptr;
};

}  // namespace ReZev
