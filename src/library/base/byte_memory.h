#pragma once

#include <cstddef>
#include <cstdint>

namespace ReZev {

/// Sizes are in bytes. `MemCopy` does not support overlapping ranges; `MemMove` does.
void MemCopy(void* destination, const void* source, size_t size);
void MemMove(void* destination, const void* source, size_t size);
void MemFill(void* destination, uint8_t value, size_t size);
/// Stores `value` `count` times.
void MemFill32(void* destination, uint32_t value, size_t count);
/// 0 when equal, nonzero otherwise; the sign means nothing.
[[nodiscard]] int MemCompareBytes(const void* a, const void* b, size_t size);

}  // namespace ReZev
