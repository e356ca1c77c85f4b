#pragma once

#include "library/image/base_image.h"

namespace ReZev {

/// Bytes of one 4x4 block of a block type (1 to 7), else 0.
[[nodiscard]] int BlockBytesOfType(int type);

/// Turns a DXT1 to DXT5 image into A8R8G8B8 in place: pitch ceil(w / 4) x 16, ceil(h / 4) x 4 rows in the buffer,
/// the first level of each face only (the mip-map count becomes 1 when it was more), the faces of a cube map h rows
/// apart as in any plain image. Type 0 returns 0 at once;
/// other types, or no memory, give -1 and leave the image as it was. `free_old` 1 frees the block buffer.
[[nodiscard]] int DecompressBlockBaseImage(BASEIMAGE* image, int free_old);

}  // namespace ReZev
