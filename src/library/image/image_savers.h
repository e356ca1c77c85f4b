#pragma once

#include "library/image/base_image.h"

namespace ReZev {

// Each writer replaces the file at the UTF-16 path. 0 on success; -1 when the image's layout cannot be written,
// memory runs out or the file cannot be opened or written (a file that failed part-way is left as it is).
// A block-compressed image is decompressed in place first.

/// 8-bit images with their palette, 16-, 24- and 32-bit ones as 24-bit colour; rows bottom-up.
[[nodiscard]] int SaveBaseImageToBmp(const char16_t* path, BASEIMAGE* image);
/// `images` holds the faces (6 for a cube map, else 1), each followed by its smaller levels when `levels` >= 2.
[[nodiscard]] int SaveBaseImageToDds(const char16_t* path, BASEIMAGE* images, int cube_map, int levels);
/// `quality` 0..100; `unused` is kept for callers that pass it.
[[nodiscard]] int SaveBaseImageToJpeg(const char16_t* path, BASEIMAGE* image, int quality, int unused);
/// `compression_level` 0..9, -1 for zlib's default.
[[nodiscard]] int SaveBaseImageToPng(const char16_t* path, BASEIMAGE* image, int compression_level);

// The codec writers behind the two savers above, with the same arguments.
[[nodiscard]] int WriteJpegFile(const char16_t* path, BASEIMAGE* image, int quality, int unused);
[[nodiscard]] int WritePngFile(const char16_t* path, BASEIMAGE* image, int compression_level);

}  // namespace ReZev
