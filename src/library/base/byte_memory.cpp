#include "library/base/byte_memory.h"

#include <cstring>

namespace ReZev {

void MemCopy(void* destination, const void* source, size_t size) {
  if (size) std::memcpy(destination, source, size);
}

void MemMove(void* destination, const void* source, size_t size) {
  if (size) std::memmove(destination, source, size);
}

void MemFill(void* destination, uint8_t value, size_t size) {
  // Whole words of the byte repeated, then the bytes that are left.
  auto* out = static_cast<unsigned char*>(destination);
  const uint32_t word = value * 0x01010101u;
  const size_t words = size / sizeof word;
  for (size_t i = 0; i < words; ++i) std::memcpy(out + i * sizeof word, &word, sizeof word);
  for (size_t i = words * sizeof word; i < size; ++i) out[i] = value;
}

void MemFill32(void* destination, uint32_t value, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  for (size_t i = 0; i < count; ++i) std::memcpy(out + i * sizeof value, &value, sizeof value);
}

int MemCompareBytes(const void* a, const void* b, size_t size) { return size ? std::memcmp(a, b, size) : 0; }

}  // namespace ReZev
