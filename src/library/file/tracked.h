#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "library/base/memory.h"

// The file layer's records and buffers on the library's tracked heap.
namespace ReZev {

/// An allocator over `MemAlloc`, for the containers of the file layer.
template <class T>
struct TrackedAllocator {
  using value_type = T;
  TrackedAllocator() = default;
  template <class U>
  TrackedAllocator(const TrackedAllocator<U>&) {}
  [[nodiscard]] T* allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc{};
    if (auto* block = static_cast<T*>(MemAlloc(count * sizeof(T)))) return block;
    throw std::bad_alloc{};
  }
  void deallocate(T* block, size_t) { MemFree(block); }
  [[nodiscard]] friend bool operator==(const TrackedAllocator&, const TrackedAllocator&) = default;
};
template <class T>
using TrackedVector = std::vector<T, TrackedAllocator<T>>;

struct FreeTrackedBlock {
  void operator()(uint8_t* block) const { MemFree(block); }
};
using TrackedBlock = std::unique_ptr<uint8_t, FreeTrackedBlock>;

/// A record on the tracked heap, or null when memory runs out.
template <class T, class... Args>
[[nodiscard]] T* NewTracked(Args&&... args) {
  void* block = MemAlloc(sizeof(T));
  return block ? new (block) T{std::forward<Args>(args)...} : nullptr;
}
template <class T>
void DeleteTracked(T* record) {
  if (!record) return;
  record->~T();
  MemFree(record);
}

}  // namespace ReZev
