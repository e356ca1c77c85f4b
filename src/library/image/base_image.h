#pragma once

#include <cstdint>

namespace ReZev {

/// A pixel layout. Stored in files field by field in this order, 1,064 bytes.
struct COLORFORMAT {
  uint8_t type;           // 0 plain pixels; 1 to 5 DXT1 to DXT5 blocks; 6 and 7 BC7 blocks as read.
  uint8_t channel_count;  // 0 a mask or palette format; 1 to 4 equal channels in the order R, G, B, A.
  uint8_t channel_bits;   // 8, 16 or 32 in a channel format.
  uint8_t float_type;     // 1 when channels are half or single floats.
  uint8_t bytes_per_pixel;
  uint8_t bit_depth;  // Of a mask or palette format: 4, 8, 16, 24 or 32.
  uint8_t unused_shift;
  uint8_t unused_width;
  uint8_t red_width, green_width, blue_width, alpha_width;
  uint8_t red_shift, green_shift, blue_shift, alpha_shift;
  uint32_t red_mask, green_mask, blue_mask, alpha_mask;
  uint32_t unused_mask;           // Packing sets these bits to 1.
  int32_t highest_palette_index;  // 255 in the 8-bit palette formats, else 0.
  uint32_t palette[256];          // 0xAARRGGBB as little-endian words.
};

/// An image in system memory. The caller owns the record; the record owns `pixels` (from `MemAlloc`).
struct BASEIMAGE {
  COLORFORMAT format;
  int32_t width;
  int32_t height;
  int32_t pitch;  // Bytes from one row to the next; rows run top-down.
  void* pixels;
  int32_t mip_map_count;    // 0 or 1: one level.
  int32_t cube_face_count;  // 0 plain, 6 a cube map.
};

struct FloatColor {
  float red, green, blue, alpha;
};

}  // namespace ReZev
