#pragma once

#include <cstddef>
#include <source_location>

namespace ReZev {

/// The library's tracked allocator. Every block remembers the file and line that asked for it, and every live
/// block is listed in the log at library end. Sizes are in bytes; failure gives null and is logged.
[[nodiscard]] void* MemAlloc(size_t size, std::source_location where = std::source_location::current());
[[nodiscard]] void* MemAllocZero(size_t size, std::source_location where = std::source_location::current());
/// `alignment` 0 means the heap's own 16. A hidden block is counted but left out of the dump.
[[nodiscard]] void* MemAllocBase(size_t size, size_t alignment, bool hidden,
                                 std::source_location where = std::source_location::current());
/// Null `block` allocates. On failure, size 0 included, the old block stays as it was and is still counted. A block
/// stays in the heap that holds it, whatever its new size.
[[nodiscard]] void* MemRealloc(void* block, size_t size, std::source_location where = std::source_location::current());
[[nodiscard]] void* MemReallocBase(void* block, size_t size, size_t alignment,
                                   std::source_location where = std::source_location::current());
/// Null is ignored. A block that is not live stops the process.
void MemFree(void* block);

/// Live blocks and the sum of their user sizes (each the size asked for, or that rounded up to 16 when the block
/// made its heap grow), read without the lock.
[[nodiscard]] int GetMemAllocCount();
[[nodiscard]] int GetMemTotalSize();
/// Writes every live block to the log, small heap first, and the totals.
void MemDumpAllocs();
/// Checks both heaps; a damaged one stops the process. 0.
[[nodiscard]] int MemErrorCheck();
/// The first allocation sets the heaps up; nothing else needs to call it.
[[nodiscard]] int MemInitialize();
/// Stamps the blocks taken from now on with the millisecond counter in whole seconds; once per message step.
[[nodiscard]] int MemProcess();
/// Gives every area back to the system, abandoning the blocks still live; a later allocation starts again.
[[nodiscard]] int MemTerminate();

}  // namespace ReZev
