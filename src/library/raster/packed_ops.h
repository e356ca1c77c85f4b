#pragma once

// Saturating add and subtract of whole pixels in one word operation, with guard bits between the channels.
// The lowest bits of green and red ride on the guard bits, so they do not behave like plain saturating bytes:
// every drawing routine's add and subtract modes are defined by exactly these words.
// Always inlined, so that each vector build of the span loops keeps its own instructions.

#include <cstdint>

namespace ReZev {

/// X8R8G8B8. All four bytes of the result are stored; the fourth becomes the carry out of red.
[[gnu::always_inline]] [[nodiscard]] constexpr uint32_t PackedAdd32(uint32_t d, uint32_t t) {
  const uint32_t x = (d & 0x00FEFEFFu) + (t & 0x00FEFEFFu);
  const uint32_t c = x & 0x01010100u;
  return x | (c - (c >> 8)) | ((d | t) & 0x00010100u);
}

/// X8R8G8B8. The fourth byte becomes 0; byte 3 of `t` plays no part.
[[gnu::always_inline]] [[nodiscard]] constexpr uint32_t PackedSub32(uint32_t d, uint32_t t) {
  const uint32_t x = (d | 0x01010100u) - (t & 0xFEFEFEFFu);
  const uint32_t b = x & 0x01010100u;
  return x & (b - (b >> 8));
}

/// R5G6B5; `t` must keep its fields apart (red and blue at most 31, green at most 63).
[[gnu::always_inline]] [[nodiscard]] constexpr uint16_t PackedAdd16(uint32_t d, uint32_t t) {
  const uint32_t x = (d & 0xF7DFu) + (t & 0xF7DFu);
  const uint32_t c = x & 0x10820u;
  return static_cast<uint16_t>(x | (c - (c >> 5)) | ((d | t) & 0x0820u));
}

[[gnu::always_inline]] [[nodiscard]] constexpr uint16_t PackedSub16(uint32_t d, uint32_t t) {
  const uint32_t y = (d | 0x10820u) - (t & 0xF7DFu);
  const uint32_t g = y & 0x10820u;
  return static_cast<uint16_t>(y & (g - (g >> 5)));
}

}  // namespace ReZev
