#pragma once

#include "library/image/base_image.h"

namespace ReZev {

/// Bytes of one 4x4 block of a block type (1 to 7), else 0.
[[nodiscard]] int BlockBytesOfType(int type);

/// Bytes of the A8R8G8B8 picture that the first level of `faces` faces of a `width` x `height` image of block type
/// `type` unpacks to (whole blocks of 4 x 4 pixels); 0 for a type that is never unpacked (0, BC7). Sides up to 2^28
/// keep it inside 64 bits.
[[nodiscard]] constexpr int64_t UnpackedBlockBytes(int type, int64_t width, int64_t height, int faces) {
  if (type < 1 || type > 5) return 0;
  return (width + 3) / 4 * 16 * ((height + 3) / 4 * 4) * faces;
}

/// Turns a DXT1 to DXT5 image into A8R8G8B8 in place: pitch ceil(w / 4) x 16, ceil(h / 4) x 4 rows in the buffer,
/// the first level of each face only (the mip-map count becomes 1 when it was more), the faces of a cube map h rows
/// apart as in any plain image. Type 0 returns 0 at once;
/// other types, or no memory, give -1 and leave the image as it was. `free_old` 1 frees the block buffer.
[[nodiscard]] int DecompressBlockBaseImage(BASEIMAGE* image, int free_old);

}  // namespace ReZev
