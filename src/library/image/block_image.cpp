// DXT1 to DXT5 blocks into A8R8G8B8 pixels.
#include "library/image/block_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/base/memory.h"

namespace ReZev {
namespace {

enum BlockType : int { kDxt1 = 1, kDxt2, kDxt3, kDxt4, kDxt5, kBc7, kBc7Srgb };

struct Colour {
  int red, green, blue, alpha;
};

[[nodiscard]] Colour Widen565(uint16_t value) {
  return {(value >> 11) * 255 / 31, (value >> 5 & 0x3F) * 255 / 63, (value & 0x1F) * 255 / 31, 255};
}

[[nodiscard]] uint32_t Little(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

std::array<Colour, 4> ColourTable(const uint8_t* block, bool three_colour_allowed) {
  const uint16_t c0 = static_cast<uint16_t>(Little(block, 2)), c1 = static_cast<uint16_t>(Little(block + 2, 2));
  const Colour a = Widen565(c0), b = Widen565(c1);
  std::array<Colour, 4> table{a, b};
  if (!three_colour_allowed || c0 > c1) {
    table[2] = {(2 * a.red + b.red) / 3, (2 * a.green + b.green) / 3, (2 * a.blue + b.blue) / 3, 255};
    table[3] = {(a.red + 2 * b.red) / 3, (a.green + 2 * b.green) / 3, (a.blue + 2 * b.blue) / 3, 255};
  } else {
    table[2] = {(a.red + b.red) >> 1, (a.green + b.green) >> 1, (a.blue + b.blue) >> 1, 255};
    table[3] = table[2];
    table[3].alpha = 0;
  }
  return table;
}

std::array<int, 8> AlphaTable(int a0, int a1) {
  if (a0 > a1)
    return {a0,
            a1,
            (6 * a0 + a1) / 7,
            (5 * a0 + 2 * a1) / 7,
            (4 * a0 + 3 * a1) / 7,
            (3 * a0 + 4 * a1) / 7,
            (2 * a0 + 5 * a1) / 7,
            (a0 + 6 * a1) / 7};
  return {a0, a1, (4 * a0 + a1) / 5, (3 * a0 + 2 * a1) / 5, (2 * a0 + 3 * a1) / 5, (a0 + 4 * a1) / 5, 0, 255};
}

/// The 16 pixels of one block, row by row.
std::array<Colour, 16> DecodeBlock(const uint8_t* block, int type) {
  const uint8_t* colour_block = type == kDxt1 ? block : block + 8;
  const auto colours = ColourTable(colour_block, type == kDxt1);
  const uint32_t indices = Little(colour_block + 4, 4);
  std::array<Colour, 16> pixels;
  for (int i = 0; i < 16; ++i) pixels[i] = colours[indices >> (2 * i) & 3];
  if (type == kDxt2 || type == kDxt3) {
    uint64_t alphas = 0;
    std::memcpy(&alphas, block, 8);
    for (int i = 0; i < 16; ++i) pixels[i].alpha = static_cast<int>(alphas >> (4 * i) & 0xF) * 17;
  } else if (type == kDxt4 || type == kDxt5) {
    const auto alphas = AlphaTable(block[0], block[1]);
    const uint32_t low = Little(block + 2, 3), high = Little(block + 5, 3);
    for (int i = 0; i < 16; ++i) pixels[i].alpha = alphas[(i < 8 ? low >> (3 * i) : high >> (3 * (i - 8))) & 7];
  }
  if (type == kDxt2 || type == kDxt4) {
    for (auto& p : pixels) {
      if (p.alpha != 0) {
        p.red = std::min(p.red * 255 / p.alpha, 255);
        p.green = std::min(p.green * 255 / p.alpha, 255);
        p.blue = std::min(p.blue * 255 / p.alpha, 255);
      } else if (type == kDxt2) {
        p.red = p.green = p.blue = 0;
      }
    }
  }
  return pixels;
}

}  // namespace

int BlockBytesOfType(int type) {
  if (type == kDxt1) return 8;
  if (type >= kDxt2 && type <= kBc7Srgb) return 16;
  return 0;
}

int DecompressBlockBaseImage(BASEIMAGE* image, int free_old) {
  const int type = image->format.type;
  if (type == 0) return 0;
  if (type < kDxt1 || type > kDxt5 || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
  // Six faces only for a cube map, as the data size counts them: any other count holds one face.
  const int faces = image->cube_face_count == 6 ? 6 : 1;
  const int64_t blocks_wide = (int64_t{image->width} + 3) / 4, blocks_high = (int64_t{image->height} + 3) / 4;
  if (blocks_wide > 0x1000000 || blocks_high > 0x1000000) return -1;
  const int64_t pitch = blocks_wide * 16, face_size = UnpackedBlockBytes(type, image->width, image->height, 1);
  if (pitch > 0x7FFFFFFF || face_size * faces > 0x7FFFFFFF) return -1;
  // Each face holds all its levels; the blocks of face k begin after the whole data of the faces before it.
  BASEIMAGE one_face = *image;
  one_face.cube_face_count = 0;
  const int64_t stored_face_bytes = GetBaseImageDataSize(&one_face);
  if (stored_face_bytes < 0) return -1;
  auto* output = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(face_size * faces)));
  if (!output) return -1;
  const int block_bytes = BlockBytesOfType(type);
  for (int face = 0; face < faces; ++face) {
    const uint8_t* blocks = static_cast<const uint8_t*>(image->pixels) + face * stored_face_bytes;
    uint8_t* face_out = output + face * face_size;
    for (int64_t by = 0; by < blocks_high; ++by) {
      for (int64_t bx = 0; bx < blocks_wide; ++bx, blocks += block_bytes) {
        const auto pixels = DecodeBlock(blocks, type);
        for (int i = 0; i < 16; ++i) {
          uint8_t* at = face_out + (by * 4 + i / 4) * pitch + (bx * 4 + i % 4) * 4;
          const Colour& p = pixels[i];
          at[0] = static_cast<uint8_t>(p.blue), at[1] = static_cast<uint8_t>(p.green);
          at[2] = static_cast<uint8_t>(p.red), at[3] = static_cast<uint8_t>(p.alpha);
        }
      }
    }
  }
  // Blocks fill whole rows of four, but an ordinary image's faces lie height rows apart: each later face moves up
  // to its place, so that a face is found where every reader of plain pixels looks for it.
  const int64_t plain_face_size = int64_t{image->height} * pitch;
  for (int face = 1; face < faces; ++face) {
    std::memmove(output + face * plain_face_size, output + face * face_size, static_cast<size_t>(plain_face_size));
  }
  if (free_old) MemFree(image->pixels);
  image->pixels = output;
  image->pitch = static_cast<int32_t>(pitch);
  (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  // Only the first level of each face is left.
  if (image->mip_map_count > 1) image->mip_map_count = 1;
  return 0;
}

}  // namespace ReZev
