#pragma once

#include <cstdint>
#include <span>

#include "library/image/base_image.h"

namespace ReZev {

/// A device-independent bitmap header as stored in BMP files, 40 bytes.
struct DibHeader {
  uint32_t size;
  int32_t width;
  int32_t height;  // Negative: rows run top-down.
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields.
  uint32_t image_size;
  int32_t x_pixels_per_metre, y_pixels_per_metre;
  uint32_t colours_used, colours_important;
};
static_assert(sizeof(DibHeader) == 40);

/// The header with its colour table (or, for bit fields, the red, green and blue masks in its first words).
struct DibInfo {
  DibHeader header;
  uint32_t colours[256];
  uint32_t spare;
};
static_assert(sizeof(DibInfo) == 1068);

enum DibCompression : uint32_t { kDibPlain = 0, kDibRle8 = 1, kDibRle4 = 2, kDibBitFields = 3 };

/// Clipped to both images; converts formats. Block images are decompressed in place first.
[[nodiscard]] int BltBaseImage(int source_x, int source_y, int width, int height, int destination_x, int destination_y,
                               BASEIMAGE* source, BASEIMAGE* destination);
[[nodiscard]] int BltWholeBaseImage(int destination_x, int destination_y, BASEIMAGE* source, BASEIMAGE* destination);

/// 1 when the pixels were copied, `copy` when the image took over `pixels`, -1 on failure. `pixel_bytes` bounds
/// what is read of `pixels`; rows it does not cover are black (so a short buffer is always copied).
[[nodiscard]] int CreateBaseImageFromDIB(const DibInfo* info, const void* pixels, size_t pixel_bytes, BASEIMAGE* image,
                                         int copy);
/// An 8-bit image becomes an 8-bit top-down bitmap, any other (or with `force_24bit`) a 24-bit one. 1 when
/// `*pixels` is a new buffer for the caller to free with MemFree, `copy` when it is the image's own, -1 on failure
/// (a block-compressed image is refused: decompress it first).
[[nodiscard]] int ConvertBaseImageToDIB(const BASEIMAGE* image, DibInfo* info, void** pixels, int copy,
                                        int force_24bit);

/// The part of a side of `side` pixels that a halving reads so that no block reaches past it: an odd side drops its
/// last column or row, a side of 1 stays.
[[nodiscard]] constexpr int HalvingReadSide(int side) { return side > 1 ? side & ~1 : 1; }

[[nodiscard]] int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image);
/// Block images are decompressed first; -1 when that fails.
[[nodiscard]] int MirrorBaseImageHorizontal(BASEIMAGE* image);
[[nodiscard]] int MirrorBaseImageVertical(BASEIMAGE* image);
/// Halves a rectangle of a 16- or 32-bit format; width and height must be even or 1.
[[nodiscard]] int DownscaleHalfBlt(const COLORFORMAT* format, void* destination, int destination_pitch,
                                   const void* source, int source_pitch, int destination_x, int destination_y,
                                   int source_x, int source_y, int width, int height);
/// 1-byte pixels take `red` as the byte itself (an index or grey level).
[[nodiscard]] int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha);
[[nodiscard]] int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green, int blue,
                                    int alpha);
[[nodiscard]] int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height);
[[nodiscard]] int DrawCircleBaseImage(BASEIMAGE* image, int centre_x, int centre_y, int radius, int red, int green,
                                      int blue, int alpha, int fill);

enum DibDecodeResult : int { kDibDecoded = 0, kDibRefused = -1, kDibOutOfMemory = -2 };

/// Any bitmap layout (1 to 32 bits, plain, run-length or bit fields, either row order) into a top-down R8G8B8
/// image. Reads never leave `pixels`; what the data does not reach stays black. Refused for a layout or size that
/// no bitmap has.
[[nodiscard]] DibDecodeResult DecodeDibToFullColor(const DibInfo& info, std::span<const std::byte> pixels,
                                                   BASEIMAGE* image);
/// The same, logging why a bitmap could not be made, as the decoders and CreateBaseImageFromDIB report it.
[[nodiscard]] int DecodeDibToFullColorLogged(const DibInfo& info, std::span<const std::byte> pixels, BASEIMAGE* image);

}  // namespace ReZev
