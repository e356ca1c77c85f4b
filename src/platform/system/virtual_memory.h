#pragma once

#include <cstddef>

namespace platform {

/// Whole pages of zeroed read/write memory straight from the system.
struct MappedMemory {
  void* address = nullptr;  // null when the system refused
  size_t size = 0;          // the request rounded up to whole pages
};

[[nodiscard]] MappedMemory MapMemory(size_t size);
/// Gives back what `MapMemory` returned.
void UnmapMemory(const MappedMemory& memory);

}  // namespace platform
