// Operations on whole BASEIMAGEs: blits, bitmaps, premultiplied alpha, mirroring, halving, fills and circles.
#include "library/image/image_blit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "library/base/byte_reader.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/bmp_runs.h"
#include "library/image/color_convert.h"
#include "library/image/image_tables.h"

namespace ReZev {
namespace {

// The offset is multiplied as ptrdiff_t, so a large row number times the pitch does not overflow
// an int.
[[nodiscard]] uint8_t* Row(const BASEIMAGE* image, int y) {
  return static_cast<uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
}

// Joins up to 4 bytes, lowest first, so neither alignment nor the byte order of the machine
// matters: the bytes 34 12 read as 0x1234.
[[nodiscard]] uint32_t ReadLittle(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

void WriteLittle(uint8_t* at, int bytes, uint32_t value) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The premultiplying loop addresses blue, green, red and alpha as bytes 0 to 3, which holds for
// this exact layout alone; any other layout is converted first.
[[nodiscard]] bool IsExactArgb8(const COLORFORMAT& f) {
  return f.type == 0 && f.bit_depth == 32 && f.bytes_per_pixel == 4 && f.channel_count == 0 && f.float_type == 0 &&
         f.unused_mask == 0 && f.red_mask == 0x00FF0000 && f.green_mask == 0x0000FF00 && f.blue_mask == 0x000000FF &&
         f.alpha_mask == 0xFF000000;
}

[[nodiscard]] bool IsExactFullColor(const COLORFORMAT& f) {
  return f.type == 0 && f.channel_count == 0 && f.bit_depth == 24 && f.bytes_per_pixel == 3 && f.red_mask == 0xFF0000 &&
         f.green_mask == 0xFF00 && f.blue_mask == 0xFF && f.alpha_mask == 0;
}

/// Bitmaps come from files: the same bound as the decoders.
constexpr int64_t kMaxDibBytes = int64_t{1} << 28;

[[nodiscard]] int DibPitch(int64_t width, int bits) { return static_cast<int>((width * bits + 31) / 32 * 4); }

}  // namespace

// Copies a rectangle between images of possibly different formats, cut to both of them. Returns 0
// also when the cut leaves nothing to copy, and -1 when decompression or conversion fails.
int BltBaseImage(int source_x, int source_y, int width, int height, int destination_x, int destination_y,
                 BASEIMAGE* source, BASEIMAGE* destination) {
  if (DecompressBlockBaseImage(source, 1) < 0 || DecompressBlockBaseImage(destination, 1) < 0) return -1;
  // Clipped in 64 bits: a caller's positions and sizes may lie anywhere in their range, and moving one by another
  // goes beyond it. What is left after the clip lies inside both images.
  int64_t sx = source_x, sy = source_y, dx = destination_x, dy = destination_y, w = width, h = height;
  // Cutting one side moves the other along: source_x -3, width 10 and destination_x 5 become 0, 7
  // and 8. The destination is tested after the source has moved it, and its own cut can only move
  // the source further right.
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  // A position past the right or bottom edge makes the remaining size zero or negative, which the
  // next test catches.
  w = std::min({w, destination->width - dx, source->width - sx});
  h = std::min({h, destination->height - dy, source->height - sy});
  if (w <= 0 || h <= 0) return 0;
  // The right and bottom edges of the rectangle are exclusive.
  const ImageRect rect{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sx + w), static_cast<int>(sy + h)};
  // A pairing the converter cannot make (a deep source into a nibble image at an odd column) copies nothing.
  const int converted = ConvertColorFormatBlt(
      destination->pixels, destination->pitch, &destination->format, source->pixels, source->pitch, &source->format,
      nullptr, 0, nullptr, static_cast<int>(dx), static_cast<int>(dy), &rect, 0, 0, 0, 0, 0, 0, 0, 1);
  return converted < 0 ? -1 : 0;
}

int BltWholeBaseImage(int destination_x, int destination_y, BASEIMAGE* source, BASEIMAGE* destination) {
  return BltBaseImage(0, 0, source->width, source->height, destination_x, destination_y, source, destination);
}

// Decodes plain, bit-field and run-length bitmaps into a newly allocated top-down 24-bit image,
// which the caller then owns. All refusals come before `image` is touched; from the memset on, the
// only failure is a lack of memory, and that leaves `pixels` null.
DibDecodeResult DecodeDibToFullColor(const DibInfo& info, std::span<const std::byte> pixels, BASEIMAGE* image) {
  const DibHeader& h = info.header;
  const int bits = h.bit_count;
  const int64_t width = h.width, height = h.height < 0 ? -int64_t{h.height} : h.height;
  const bool bottom_up = h.height > 0;
  // With both sides at most 0x100000, the 64-bit size products below cannot overflow.
  if (width <= 0 || height <= 0 || width > 0x100000 || height > 0x100000) return kDibRefused;
  const bool rle = h.compression == kDibRle8 || h.compression == kDibRle4;
  // Each run-length compression goes with one depth only, 8 or 4 bits.
  if (rle && bits != (h.compression == kDibRle8 ? 8 : 4)) return kDibRefused;
  if (!rle && h.compression != kDibPlain && h.compression != kDibBitFields) return kDibRefused;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kDibRefused;
  if (h.compression == kDibBitFields && bits != 16 && bits != 32) return kDibRefused;
  const int64_t out_pitch = (width * 3 + 3) / 4 * 4;
  if (out_pitch * height > kMaxDibBytes) return kDibRefused;

  std::memset(image, 0, sizeof *image);
  (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(out_pitch);
  image->pixels = MemAllocZero(static_cast<size_t>(out_pitch * height));
  if (!image->pixels) return kDibOutOfMemory;
  // Takes the row as stored in the source and flips it for a bottom-up bitmap. The colour 0xRRGGBB
  // is written as blue, green, red.
  auto put = [&](int64_t x, int64_t stored_row, uint32_t rgb) {
    const int64_t y = bottom_up ? height - 1 - stored_row : stored_row;
    uint8_t* at = Row(image, static_cast<int>(y)) + x * 3;
    at[0] = static_cast<uint8_t>(rgb), at[1] = static_cast<uint8_t>(rgb >> 8), at[2] = static_cast<uint8_t>(rgb >> 16);
  };
  const int palette_size = bits <= 8 ? 1 << bits : 0;
  // Drops the top byte of a palette entry, and gives black for an index beyond the palette of this
  // depth, such as 16 or more at 4 bits.
  auto palette = [&](uint32_t index) {
    return index < static_cast<uint32_t>(palette_size) ? info.colours[index] & 0xFFFFFF : 0;
  };

  if (rle) {
    // Pixels that no run reaches stay black.
    ByteReader in{pixels};
    WalkBmpRuns(in, h.compression == kDibRle4, width, height,
                [&](int64_t x, int64_t row, uint8_t index) { put(x, row, palette(index)); });
    return kDibDecoded;
  }

  // Without bit fields, 16-bit pixels are read as five bits per colour and 32-bit ones as eight.
  // With bit fields, the first three palette entries hold the red, green and blue masks instead.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (h.compression == kDibBitFields)
    masks[0] = info.colours[0], masks[1] = info.colours[1], masks[2] = info.colours[2];
  // Stretches a field to 0..255: for mask 0x7C00 the value 0x4000 gives 16, and 16 * 255 / 31 is
  // 131. The product is 64-bit because a field may be up to 32 bits wide. A zero mask must return
  // early, since it would lead to a shift by 32.
  auto scale = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return static_cast<uint32_t>(uint64_t{(v & mask) >> shift} * 255 / max);
  };
  const int64_t stride = DibPitch(width, bits);
  for (int64_t row = 0; row < height; ++row) {
    const int64_t start = row * stride;
    // Only rows that are wholly present are decoded; a partial row and those after it stay black
    // from the zeroed allocation.
    if (start + stride > static_cast<int64_t>(pixels.size())) break;
    const auto* in = reinterpret_cast<const uint8_t*>(pixels.data()) + start;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t rgb;
      if (bits <= 8) {
        const int64_t bit = x * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and takes the
        // high half of the byte, x = 1 shifts by 0 and takes the low half. At 2 bits, x = 5 starts
        // at bit 10, so byte 1 is shifted by 4.
        const uint32_t index = in[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        rgb = palette(index);
      } else if (bits == 24) {
        rgb = ReadLittle(in + x * 3, 3);
      } else {
        const uint32_t v = ReadLittle(in + x * bits / 8, bits / 8);
        rgb = scale(v, masks[0]) << 16 | scale(v, masks[1]) << 8 | scale(v, masks[2]);
      }
      put(x, row, rgb);
    }
  }
  return kDibDecoded;
}

// Reduces the decoder's result to 0 or -1 and logs which kind of failure it was.
int DecodeDibToFullColorLogged(const DibInfo& info, std::span<const std::byte> pixels, BASEIMAGE* image) {
  switch (DecodeDibToFullColor(info, pixels, image)) {
    case kDibDecoded:
      return 0;
    case kDibOutOfMemory:
      (void)LogWriteUtf16(u"２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
      return -1;
    default:
      (void)LogWriteUtf16(u"ＤＩＢの作成に失敗しました3\n");
      return -1;
  }
}

// The result tells who owns the pixels: 1 means they were allocated here and belong to the image,
// 0 means the image points into the caller's buffer, which must outlive it and must not be freed
// through it. -1 is a failure.
int CreateBaseImageFromDIB(const DibInfo* info, const void* pixels, size_t pixel_bytes, BASEIMAGE* image, int copy) {
  std::memset(image, 0, sizeof *image);
  const DibHeader& h = info->header;
  const int bits = h.bit_count;
  // Top-down rows of 16, 24 or 32 bits are already laid out as an image stores them, so they can
  // be used or copied as they are. Everything else is decoded into a new 24-bit image.
  const bool direct = h.height < 0 && (bits == 16 || bits == 24 || bits == 32) &&
                      (h.compression == kDibBitFields || h.compression == kDibPlain);
  if (!direct) {
    return DecodeDibToFullColorLogged(*info, {static_cast<const std::byte*>(pixels), pixel_bytes}, image) < 0 ? -1 : 1;
  }
  // A top-down 32-bit source is accepted only with bit fields; a bottom-up plain one has already
  // gone to the decoder above.
  if (h.compression == kDibPlain && bits == 32) return -1;
  // Negated in 64 bits: the most negative height has no positive twin in 32.
  const int64_t rows = -int64_t{h.height};
  if (h.width <= 0 || h.width > 0x100000 || rows > 0x100000) return -1;
  image->width = h.width;
  image->height = static_cast<int32_t>(rows);
  if (h.compression == kDibBitFields) {
    (void)CreateColorFormat(&image->format, bits, info->colours[0], info->colours[1], info->colours[2],
                            0);  // Fills the record; cannot fail.
    // When the three fields fill the pixel, as 5 + 6 + 5 = 16 does, no bit is left over and the
    // unused mask must be 0.
    const int widths = image->format.red_width + image->format.green_width + image->format.blue_width;
    if (widths == bits) image->format.unused_mask = 0;
  } else {
    if (bits == 16) {
      (void)CreateX1R5G5B5ColorFormat(&image->format);  // Fills the record; cannot fail.
    } else {
      (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
    }
    (void)UpdateColorFormatUnusedMask(&image->format);  // Fills the record; cannot fail.
  }
  // Rows are padded to 4 bytes: 3 pixels of 16 bits take 6 bytes and are stored in 8.
  const int64_t pitch = (int64_t{h.width} * (bits / 8) + 3) / 4 * 4;
  const int64_t size = pitch * image->height;
  if (size > 0x7FFFFFFF) return -1;
  image->pitch = static_cast<int>(pitch);
  // A buffer shorter than its rows is copied instead, so that the image never reaches past it.
  if (!copy && pixel_bytes >= static_cast<size_t>(size)) {
    // The const is cast away because the image record holds a plain pointer; writing to this image
    // writes to the caller's buffer. `copy` is 0 here, so the return value reports borrowed
    // pixels.
    image->pixels = const_cast<void*>(pixels);
    return copy;
  }
  image->pixels = MemAllocZero(static_cast<size_t>(size));
  if (!image->pixels) return -1;
  std::memcpy(image->pixels, pixels, std::min<size_t>(static_cast<size_t>(size), pixel_bytes));
  return 1;
}

// Returns 1 when `pixels` is a new buffer that the caller must free, 0 when it is the image's own
// memory, and -1 on failure. Sharing needs `copy` to be 0, a layout that already matches, and
// equal pitches.
int ConvertBaseImageToDIB(const BASEIMAGE* image, DibInfo* info, void** pixels, int copy, int force_24bit) {
  // Block data holds fewer bytes than the pixels its format describes.
  if (image->format.type != 0) return -1;
  std::memset(&info->header, 0, sizeof info->header);
  DibHeader& h = info->header;
  h.size = sizeof(DibHeader);
  h.width = image->width;
  // A negative height marks the rows as top-down, the order of the image, so they are copied
  // without being turned over.
  h.height = -image->height;
  h.planes = 1;
  // Only palette images stay 8-bit, taking their palette along. When 24 bits are forced, they go
  // through the converter below.
  const bool eight = image->format.bit_depth == 8 && !force_24bit;
  h.bit_count = eight ? 8 : 24;
  const int dib_pitch = DibPitch(image->width, h.bit_count);
  const size_t size = static_cast<size_t>(dib_pitch) * image->height;
  if (eight) {
    std::memcpy(info->colours, image->format.palette, sizeof info->colours);
    // Equal pitches are required: an image 5 pixels wide with a pitch of 5 does not fit a bitmap
    // row of 8 bytes and is copied row by row.
    if (!copy && dib_pitch == image->pitch) {
      *pixels = image->pixels;
      return copy;
    }
    // An empty image still asks for one byte, so that a null result always means that memory ran
    // out. The zeroing also clears the padding at the end of each row.
    auto* out = static_cast<uint8_t*>(MemAllocZero(size ? size : 1));
    if (!out) return -1;
    for (int y = 0; y < image->height; ++y)
      std::memcpy(out + static_cast<size_t>(y) * dib_pitch, Row(image, y), static_cast<size_t>(image->width));
    *pixels = out;
    return 1;
  }
  const bool full_color = IsExactFullColor(image->format);
  if (full_color && !copy && dib_pitch == image->pitch) {
    *pixels = image->pixels;
    return copy;
  }
  auto* out = static_cast<uint8_t*>(MemAllocZero(size ? size : 1));
  if (!out) return -1;
  if (full_color) {
    for (int y = 0; y < image->height; ++y)
      std::memcpy(out + static_cast<size_t>(y) * dib_pitch, Row(image, y), static_cast<size_t>(image->width) * 3);
  } else if (image->width > 0 && image->height > 0) {
    COLORFORMAT target;
    (void)CreateFullColorFormat(&target);  // Fills the record; cannot fail.
    // The rectangle covers the whole image. The converter reads with the image's pitch and writes
    // with the bitmap's, so the two may differ.
    const ImageRect rect{0, 0, image->width, image->height};
    if (ConvertColorFormatBlt(out, dib_pitch, &target, image->pixels, image->pitch, &image->format, nullptr, 0, nullptr,
                              0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0) < 0) {
      MemFree(out);
      return -1;
    }
  }
  *pixels = out;
  return 1;
}

// Multiplies the colours by alpha in place, first changing the image to 32-bit ARGB if needed.
// Nothing in the record notes that it was done, so a second call would darken the colours again.
// An image without alpha is left alone and counts as success.
int ConvertBaseImageToPremultipliedAlpha(BASEIMAGE* image) {
  if (image->format.alpha_width == 0) return 0;
  if (DecompressBlockBaseImage(image, 1) < 0) return -1;
  if (!IsExactArgb8(image->format)) {
    BASEIMAGE converted{};
    if (CreateARGB8BaseImage(image->width, image->height, &converted) < 0) return -1;
    if (BltBaseImage(0, 0, image->width, image->height, 0, 0, image, &converted) != 0) {
      (void)ReleaseBaseImage(&converted);  // Frees and clears the record; cannot fail.
      return -1;
    }
    // The old pixels are freed only once the conversion has succeeded. The record copy then hands
    // the new buffer to `image`, so `converted` must not be released after it.
    MemFree(image->pixels);
    *image = converted;
  }
  for (int y = 0; y < image->height; ++y) {
    // Bytes 0 to 2 are the colours and byte 3 is the alpha, which itself stays unchanged.
    uint8_t* p = Row(image, y);
    for (int x = 0; x < image->width; ++x, p += 4)
      for (int k = 0; k < 3; ++k) p[k] = MulTable[p[k]][p[3]];
  }
  return 0;
}

int MirrorBaseImageHorizontal(BASEIMAGE* image) {
  if (image->width == 0 || image->height == 0) return -1;
  // Block data has no pixels to swap until it is decompressed.
  if (DecompressBlockBaseImage(image, 1) < 0) return -1;
  const int bytes = image->format.bytes_per_pixel;
  if (bytes < 1 || bytes > 4) return 0;
  for (int y = 0; y < image->height; ++y) {
    uint8_t* row = Row(image, y);
    // Pairs are swapped from the outside in: a width of 5 swaps pixels 0 with 4 and 1 with 3, and
    // the middle one stays.
    for (int i = 0; i < image->width / 2; ++i) {
      uint8_t* a = row + i * bytes;
      uint8_t* b = row + (image->width - 1 - i) * bytes;
      for (int k = 0; k < bytes; ++k) std::swap(a[k], b[k]);
    }
  }
  return 0;
}

// Block data is refused here, whereas the horizontal mirror decompresses it first.
int MirrorBaseImageVertical(BASEIMAGE* image) {
  if (image->format.type != 0) return -1;
  const int bytes = image->format.bytes_per_pixel;
  if (bytes < 1 || bytes > 4) return 0;
  // Only the pixel bytes of a row change places; any padding up to the pitch stays where it is.
  const size_t row_bytes = static_cast<size_t>(image->width) * bytes;
  for (int i = 0; i < image->height / 2; ++i)
    std::swap_ranges(Row(image, i), Row(image, i) + row_bytes, Row(image, image->height - 1 - i));
  return 0;
}

namespace {

// How the halving reads one pixel: mask formats of 2 or 4 bytes component by component, channel formats (8- or
// 16-bit integers, half or single floats) channel by channel. Other layouts are not halved.
struct HalvingLayout {
  // 0 marks a layout that cannot be halved, which is what Valid tests.
  int bytes = 0;
  int channels = 0;  // 0: a mask format.
  // Set for channel formats only; it stays 0 for a mask format.
  int channel_bytes = 0;
  bool floats = false;

  // Four half-float channels give 4 * 16 / 8 = 8 bytes a pixel and 2 bytes a channel. An 8-bit
  // mask format is left out: its bytes are palette indices, and the average of two indices would
  // name an unrelated colour.
  static HalvingLayout Of(const COLORFORMAT& f) {
    if (f.type != 0) return {};
    if (f.channel_count == 0) {
      const int bytes = f.bit_depth / 8;
      return bytes == 2 || bytes == 4 ? HalvingLayout{bytes} : HalvingLayout{};
    }
    const bool known = f.channel_count <= 4 && (f.float_type ? f.channel_bits == 16 || f.channel_bits == 32
                                                             : f.channel_bits == 8 || f.channel_bits == 16);
    if (!known) return {};
    return {f.channel_count * f.channel_bits / 8, f.channel_count, f.channel_bits / 8, f.float_type != 0};
  }
  bool Valid() const { return bytes > 0; }
};

[[nodiscard]] float ReadChannel(const uint8_t* at, const HalvingLayout& layout) {
  if (!layout.floats) return static_cast<float>(ReadLittle(at, layout.channel_bytes));
  if (layout.channel_bytes == 2) return HalfToFloat(static_cast<uint16_t>(ReadLittle(at, 2)));
  float value;
  // Copied bytewise because a channel in a pixel buffer need not be aligned for a float.
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteChannel(uint8_t* at, const HalvingLayout& layout, float value) {
  if (layout.floats && layout.channel_bytes == 4) {
    std::memcpy(at, &value, sizeof value);
  } else if (layout.floats) {
    WriteLittle(at, 2, FloatToHalf(value));
  } else {
    WriteLittle(at, layout.channel_bytes, static_cast<uint32_t>(value));
  }
}

// One pixel from two or four: each component is their sum shifted down, truncating; floats are averaged.
void AveragePixels(const COLORFORMAT& f, const HalvingLayout& layout, std::span<const uint8_t* const> in,
                   uint8_t* out) {
  // Four pixels are divided by 4 and two by 2 by shifting, so the input must hold exactly two or
  // four pointers.
  const int shift_down = in.size() == 4 ? 2 : 1;
  if (layout.channels == 0) {
    const uint32_t masks[4] = {f.red_mask, f.green_mask, f.blue_mask, f.alpha_mask};
    const int shifts[4] = {f.red_shift, f.green_shift, f.blue_shift, f.alpha_shift};
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t sum = 0;
      // Each component is moved down to bit 0 before it is added, so that the carry of one cannot
      // spill into its neighbour. Reds of 31, 31, 30 and 31 add up to 123, and shifting by 2 gives
      // 30.
      for (const uint8_t* p : in) sum += (ReadLittle(p, layout.bytes) & masks[k]) >> shifts[k];
      result |= ((sum >> shift_down) << shifts[k]) & masks[k];
    }
    WriteLittle(out, layout.bytes, result);
    return;
  }
  for (int c = 0; c < layout.channels; ++c) {
    const ptrdiff_t offset = static_cast<ptrdiff_t>(c) * layout.channel_bytes;
    if (layout.floats) {
      float sum = 0;
      for (const uint8_t* p : in) sum += ReadChannel(p + offset, layout);
      WriteChannel(out + offset, layout, sum / static_cast<float>(in.size()));
    } else {
      // Four 16-bit values add up to at most 262140, so the sum cannot overflow.
      uint32_t sum = 0;
      for (const uint8_t* p : in) sum += ReadLittle(p + offset, layout.channel_bytes);
      WriteLittle(out + offset, layout.channel_bytes, sum >> shift_down);
    }
  }
}

}  // namespace

// `width` and `height` are the size of the source area, and the written area is half of that. A
// side of 1 stays 1, which lets a chain of halvings run down to a single pixel.
int DownscaleHalfBlt(const COLORFORMAT* format, void* destination, int destination_pitch, const void* source,
                     int source_pitch, int destination_x, int destination_y, int source_x, int source_y, int width,
                     int height) {
  // An odd side other than 1 has no partner for its last pixel and is refused.
  if ((width & 1 && width != 1) || (height & 1 && height != 1)) return -1;
  // The pixel size of a channel format is in its bytes per pixel: its bit depth is 0.
  const HalvingLayout layout = HalvingLayout::Of(*format);
  const int bytes = layout.bytes;
  auto* out = static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(destination_y) * destination_pitch +
              static_cast<ptrdiff_t>(destination_x) * bytes;
  const auto* in = static_cast<const uint8_t*>(source) + static_cast<ptrdiff_t>(source_y) * source_pitch +
                   static_cast<ptrdiff_t>(source_x) * bytes;
  // A single pixel has nothing to be averaged with and is copied unchanged.
  if (width == 1 && height == 1) {
    if (layout.Valid()) std::memcpy(out, in, static_cast<size_t>(bytes));
    return 0;
  }
  if (!layout.Valid()) return -1;
  // A step of 0 marks a side that is not halved: an 8x1 area averages horizontal pairs into 4x1,
  // and a 1x8 area vertical pairs into 1x4.
  const int step_x = width == 1 ? 0 : 1, step_y = height == 1 ? 0 : 1;
  const int out_w = width == 1 ? 1 : width / 2, out_h = height == 1 ? 1 : height / 2;
  for (int y = 0; y < out_h; ++y) {
    for (int x = 0; x < out_w; ++x) {
      // A halved direction advances two source pixels or rows for each one written.
      const uint8_t* p = in + static_cast<ptrdiff_t>(y) * (1 + step_y) * source_pitch +
                         static_cast<ptrdiff_t>(x) * (1 + step_x) * bytes;
      uint8_t* target = out + static_cast<ptrdiff_t>(y) * destination_pitch + static_cast<ptrdiff_t>(x) * bytes;
      if (step_x && step_y) {
        const uint8_t* block[] = {p, p + bytes, p + source_pitch, p + source_pitch + bytes};
        AveragePixels(*format, layout, block, target);
      } else {
        const uint8_t* pair[] = {p, step_x ? p + bytes : p + source_pitch};
        AveragePixels(*format, layout, pair, target);
      }
    }
  }
  return 0;
}

namespace {

// Both ends are included, and x1 > x2 writes nothing. There is no clipping here: callers must pass
// a row and columns that lie inside the image.
void FillSpan(BASEIMAGE* image, int y, int x1, int x2, uint32_t colour, int bytes) {
  uint8_t* at = Row(image, y) + static_cast<ptrdiff_t>(x1) * bytes;
  for (int x = x1; x <= x2; ++x, at += bytes) WriteLittle(at, bytes, colour);
}

// For one-byte pixels the low byte of `red` is written directly as the pixel value, and the other
// components are ignored.
[[nodiscard]] uint32_t FillColour(const BASEIMAGE* image, int red, int green, int blue, int alpha) {
  if (image->format.bytes_per_pixel == 1) return static_cast<uint32_t>(red) & 0xFF;
  return MakeColorFormatPixel(&image->format, red, green, blue, alpha);
}

/// The refusals shared by the rectangle operations: a rectangle that starts past the image or has no size.
[[nodiscard]] bool Refused(const BASEIMAGE* image, int x, int y, int width, int height) {
  return x >= image->width || width <= 0 || y >= image->height || height <= 0;
}

/// Cuts the rectangle to the image; false when nothing of it is left (a rectangle wholly left of or above it).
[[nodiscard]] bool ClipRect(const BASEIMAGE* image, int& x, int& y, int& width, int& height) {
  // Relies on Refused having run first: a positive size and a start before the far edge keep these
  // sums within an int. For example, x = -4 with width 10 becomes x = 0 with width 6.
  if (x < 0) width += x, x = 0;
  if (y < 0) height += y, y = 0;
  width = std::min(width, image->width - x);
  height = std::min(height, image->height - y);
  return width > 0 && height > 0;
}

}  // namespace

int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha) {
  const int bytes = image->format.bytes_per_pixel;
  if (bytes < 1 || bytes > 4 || image->format.type != 0) return 0;
  const uint32_t colour = FillColour(image, red, green, blue, alpha);
  for (int y = 0; y < image->height; ++y) FillSpan(image, y, 0, image->width - 1, colour, bytes);
  return 0;
}

// A rectangle that starts past the right or bottom edge, or has no size, returns -1; one that lies
// wholly left of or above the image returns 0 without drawing.
int FillBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
  if (Refused(image, x, y, width, height)) return -1;
  if (!ClipRect(image, x, y, width, height)) return 0;
  const int bytes = image->format.bytes_per_pixel;
  if (bytes < 1 || bytes > 4 || image->format.type != 0) return 0;
  const uint32_t colour = FillColour(image, red, green, blue, alpha);
  for (int row = y; row < y + height; ++row) FillSpan(image, row, x, x + width - 1, colour, bytes);
  return 0;
}

// Sets the bytes to zero without building a pixel value, so pixels wider than 4 bytes are cleared
// as well.
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int width, int height) {
  if (Refused(image, x, y, width, height)) return -1;
  if (!ClipRect(image, x, y, width, height)) return 0;
  const int bytes = image->format.bytes_per_pixel;
  for (int row = y; row < y + height; ++row)
    std::memset(Row(image, row) + static_cast<ptrdiff_t>(x) * bytes, 0, static_cast<size_t>(width) * bytes);
  return 0;
}

int DrawCircleBaseImage(BASEIMAGE* image, int centre_x, int centre_y, int circle_radius, int red, int green, int blue,
                        int alpha, int fill) {
  const int bytes = image->format.bytes_per_pixel;
  if (bytes < 1 || bytes > 4 || image->format.type != 0) return 0;
  const uint32_t colour = MakeColorFormatPixel(&image->format, red, green, blue, alpha);
  // The walk runs in 64 bits: a caller's centre and radius may be anywhere in their range, and the points and
  // the decision value go beyond it.
  auto point = [&](int64_t px, int64_t py) {
    if (px < 0 || px > image->width - 1 || py < 0 || py > image->height - 1) return;
    WriteLittle(Row(image, static_cast<int>(py)) + static_cast<ptrdiff_t>(px) * bytes, bytes, colour);
  };
  // One flag per image row, so that a filled circle writes each row at most once.
  std::vector<uint8_t> done;
  if (fill) done.assign(static_cast<size_t>(std::max(image->height, 0)), 0);
  // The first span given for a row wins and later ones are ignored, so the walk has to offer the
  // widest span of a row first. The row is marked even if clipping leaves nothing to draw.
  auto span = [&](int64_t row, int64_t x1, int64_t x2) {
    if (row < 0 || row >= image->height || done[static_cast<size_t>(row)]) return;
    done[static_cast<size_t>(row)] = 1;
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, image->width - 1);
    if (x1 <= x2) FillSpan(image, static_cast<int>(row), static_cast<int>(x1), static_cast<int>(x2), colour, bytes);
  };
  const int64_t cx = centre_x, cy = centre_y, radius = circle_radius;
  // An integer circle walk over one eighth of the outline, mirrored into the others. For radius 3,
  // d starts at -3 and the walk visits (0,3), (1,3) and (2,2), then stops as x passes y. A
  // negative radius never enters the loop and draws nothing.
  int64_t x = 0, y = radius, d = 3 - 2 * radius;
  while (y >= x) {
    if (!fill) {
      // On the axes the eight mirrored points fall together in pairs, so four are enough.
      if (x == 0) {
        point(cx + radius, cy), point(cx - radius, cy), point(cx, cy + radius), point(cx, cy - radius);
      } else {
        point(cx + y, cy + x), point(cx - y, cy + x), point(cx + y, cy - x), point(cx - y, cy - x);
        point(cx + x, cy + y), point(cx - x, cy + y), point(cx + x, cy - y), point(cx - x, cy - y);
      }
    } else if (x == 0) {
      // The centre row is the widest. With radius 1 the walk ends after this step, so the single
      // pixels above and below must be drawn here.
      span(cy, cx - radius, cx + radius);
      if (radius <= 1) span(cy - radius, cx, cx), span(cy + radius, cx, cx);
    } else {
      // Rows at distance x are new with every step and have half-width y. Rows at distance y wait
      // until d >= 0, when y is about to shrink, because x is then the largest for that row. For
      // radius 3, the rows at distance 3 are drawn at x = 1 with half-width 1.
      span(cy + x, cx - y, cx + y), span(cy - x, cx - y, cx + y);
      if (d >= 0) span(cy + y, cx - x, cx + x), span(cy - y, cx - x, cx + x);
    }
    // Both updates use x and y from before the step, so d must change ahead of them.
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  return 0;
}

}  // namespace ReZev
