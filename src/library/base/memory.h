#pragma once

#include <cstddef>
#include <source_location>

namespace ReZev {

/// The library's tracked allocator. Every block remembers the file and line that asked for it, and every live
/// block is listed in the log at library end. Sizes are in bytes; failure gives null and is logged.
[[nodiscard]] void* MemAlloc(size_t size, std::source_location where = std::source_location::current());
[[nodiscard]] void* MemAllocZero(size_t size, std::source_location where = std::source_location::current());
/// `alignment` 0 means the heap's own 16. A hidden block is left out of the counts and the dump.
[[nodiscard]] void* MemAllocBase(size_t size, size_t alignment, bool hidden,
                                 std::source_location where = std::source_location::current());
/// Null `block` allocates. On failure the old block stays as it was.
[[nodiscard]] void* MemRealloc(void* block, size_t size, std::source_location where = std::source_location::current());
[[nodiscard]] void* MemReallocBase(void* block, size_t size, size_t alignment,
                                   std::source_location where = std::source_location::current());
/// Null is ignored.
void MemFree(void* block);

int GetMemAllocCount();
int GetMemTotalSize();
void MemDumpAllocs();
int MemErrorCheck();
int MemInitialize();
int MemProcess();
int MemTerminate();

}  // namespace ReZev
