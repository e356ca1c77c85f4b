// Interim allocator over the C heap, until the tracked TLSF heaps take its place.
#include "library/base/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ReZev {
namespace {

struct alignas(16) Prefix {
  size_t size;
  bool hidden;
};

std::atomic<int> live_count;
std::atomic<int> live_size;

}  // namespace

void* MemAllocBase(size_t size, size_t, bool hidden, std::source_location) {
  auto* prefix = static_cast<Prefix*>(std::malloc(sizeof(Prefix) + size));
  if (!prefix) return nullptr;
  *prefix = {size, hidden};
  if (!hidden) {
    ++live_count;
    live_size += static_cast<int>(size);
  }
  return prefix + 1;
}

void* MemAlloc(size_t size, std::source_location where) { return MemAllocBase(size, 0, false, where); }

void* MemAllocZero(size_t size, std::source_location where) {
  void* block = MemAlloc(size, where);
  if (block) std::memset(block, 0, size);
  return block;
}

void* MemReallocBase(void* block, size_t size, size_t alignment, std::source_location where) {
  if (!block) return MemAllocBase(size, alignment, false, where);
  const Prefix old = static_cast<Prefix*>(block)[-1];
  void* moved = MemAllocBase(size, alignment, old.hidden, where);
  if (!moved) return nullptr;
  std::memcpy(moved, block, old.size < size ? old.size : size);
  MemFree(block);
  return moved;
}

void* MemRealloc(void* block, size_t size, std::source_location where) { return MemReallocBase(block, size, 0, where); }

void MemFree(void* block) {
  if (!block) return;
  Prefix* prefix = static_cast<Prefix*>(block) - 1;
  if (!prefix->hidden) {
    --live_count;
    live_size -= static_cast<int>(prefix->size);
  }
  std::free(prefix);
}

int GetMemAllocCount() { return live_count; }
int GetMemTotalSize() { return live_size; }
void MemDumpAllocs() {}
int MemErrorCheck() { return 0; }
int MemInitialize() { return 0; }
int MemProcess() { return 0; }
int MemTerminate() { return 0; }

}  // namespace ReZev
