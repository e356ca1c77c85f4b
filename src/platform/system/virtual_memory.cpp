/*
 * Takes private, zeroed pages from mmap and returns them with munmap, using the rounded size as
 * the length for both.
 */
#include "platform/system/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

MappedMemory MapMemory(size_t size) {
  if (size == 0) return {};
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Keeps the round-up below from wrapping to a tiny length.
  if (size > SIZE_MAX - page) return {};
  // With 4096-byte pages, 5000 gives (5000 + 4095) / 4096 * 4096 = 8192.
  const size_t rounded = (size + page - 1) / page * page;
  void* address = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return {};
  return {address, rounded};
}

void UnmapMemory(const MappedMemory& memory) {
  if (memory.address) munmap(memory.address, memory.size);
}

}  // namespace platform
