// BASEIMAGE records: creating and releasing them, single pixels, sizes and the alpha-image file name.
#include "library/image/base_image.h"

#include <cstring>

#include "library/base/memory.h"
#include "library/base/numeric.h"
#include "library/image/block_image.h"

namespace ReZev {
namespace {

// The caller must fill `image->format` first, because the pitch is worked out from its
// `bytes_per_pixel`. On every failure the record keeps the requested width and height with null
// `pixels`, so there is no buffer to give back.
[[nodiscard]] int FinishImage(int width, int height, BASEIMAGE* image) {
  image->width = width;
  image->height = height;
  image->mip_map_count = 0;
  image->cube_face_count = 0;
  image->pixels = nullptr;
  if (width < 0 || height < 0) return -1;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) / 4 * 4
  // gives 16. The product is taken in 64 bits so that a huge width reaches the limit check instead
  // of wrapping.
  const int64_t pitch = (int64_t{width} * image->format.bytes_per_pixel + 3) / 4 * 4;
  // The row first: a row past the limit times a tall image would leave even 64 bits.
  if (pitch > 0x7FFFFFFF) return -1;
  const int64_t size = pitch * height;
  if (size > 0x7FFFFFFF) return -1;
  image->pitch = static_cast<int32_t>(pitch);
  // A zero width or height still gets one byte, so null `pixels` after this line means a failed
  // allocation and not an empty image.
  image->pixels = MemAlloc(static_cast<size_t>(size > 0 ? size : 1));
  return image->pixels ? 0 : -1;
}

// The first byte is the lowest: 0x34, 0x12 gives 0x1234. `count` may be at most 4, since a fifth
// byte would shift by 32 bits.
[[nodiscard]] uint32_t ReadLittle(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

void WriteLittle(uint8_t* bytes, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Checks nothing: the caller must have tested the coordinates and the pixel pointer. The casts
// come before the multiplications so that offsets are computed at pointer width.
[[nodiscard]] uint8_t* PixelAddress(const BASEIMAGE* image, int x, int y) {
  return static_cast<uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch +
         static_cast<ptrdiff_t>(x) * image->format.bytes_per_pixel;
}

}  // namespace

int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image) {
  (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  return FinishImage(width, height, image);
}

int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image) {
  (void)CreateXRGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  return FinishImage(width, height, image);
}

int CreateFullColorBaseImage(int width, int height, BASEIMAGE* image) {
  (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
  return FinishImage(width, height, image);
}

int CreateRGBAF32BaseImage(int width, int height, BASEIMAGE* image) {
  (void)CreateColorFormat(&image->format, 0, 0, 0, 0, 0, 4, 32, 1);  // Fills the record; cannot fail.
  return FinishImage(width, height, image);
}

int CreatePal8BaseImage(int width, int height, BASEIMAGE* image, int alpha) {
  (void)CreatePal8ColorFormat(&image->format, alpha);  // Fills the record; cannot fail.
  return FinishImage(width, height, image);
}

int CreateBaseImageOfFormat(int width, int height, const COLORFORMAT* format, BASEIMAGE* image) {
  image->format = *format;
  return FinishImage(width, height, image);
}

// The view borrows the source's pixels, so it must not outlive them nor go to `ReleaseBaseImage`,
// which would free an address the source owns. x2 and y2 are exclusive.
int CreateSubBaseImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* view) {
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || x2 > source->width || y2 > source->height) return -1;
  // A view of a multi-level image would carry levels it does not hold.
  if (source->format.type != 0 || source->mip_map_count > 1) return -1;
  *view = *source;
  // The pitch stays the source's, so stepping one row down in the view still skips a full source
  // row. With a pitch of 400 and 4-byte pixels, a view at (10, 2) begins at byte 840.
  view->width = x2 - x1;
  view->height = y2 - y1;
  view->pixels = PixelAddress(source, x1, y1);
  return 0;
}

int ReleaseBaseImage(BASEIMAGE* image) {
  MemFree(image->pixels);
  std::memset(image, 0, sizeof *image);
  return 0;
}

// Does no bounds check on x and y. Pixels that are not 2 to 4 bytes wide read as 0, so palette
// images need `GetBaseImagePixelRGBA` instead.
uint32_t GetBaseImagePixelARGB(const BASEIMAGE* image, int x, int y) {
  if (!image->pixels) return 0;
  const COLORFORMAT& f = image->format;
  const int bytes = f.bytes_per_pixel;
  const uint32_t v = (bytes >= 2 && bytes <= 4) ? ReadLittle(PixelAddress(image, x, y), bytes) : 0;
  // Each component lands left-aligned in its byte; one wider than a byte keeps its top 8 bits.
  auto place = [v](uint32_t mask, int shift, int width, int top) -> uint32_t {
    if (width == 0) return 0;
    const uint32_t component = (v & mask) >> shift;
    // Narrow components are shifted up, not stretched: a 5-bit red of 31 becomes 0xF8, not 0xFF. A
    // 10-bit 1023 loses its low 2 bits and becomes 255.
    return width <= 8 ? component << (top - width) : (component >> (width - 8)) << (top - 8);
  };
  uint32_t result = place(f.blue_mask, f.blue_shift, f.blue_width, 8) |
                    place(f.green_mask, f.green_shift, f.green_width, 16) |
                    place(f.red_mask, f.red_shift, f.red_width, 24);
  // A format without alpha leaves the top byte 0, so the result does not read as opaque.
  if (f.alpha_width != 0) result |= place(f.alpha_mask, f.alpha_shift, f.alpha_width, 32);
  return result;
}

// The image is not const because a block-compressed one is decompressed first, even if the
// coordinates then turn out to be outside. Any output pointer may be null.
int GetBaseImagePixelRGBA(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha) {
  if (image->format.type != 0 && DecompressBlockBaseImage(image, 1) < 0) return -1;
  // As unsigned, a negative coordinate becomes a huge one (-1 is 4294967295), so one comparison
  // covers both ends.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->height) || !image->pixels)
    return -1;
  const COLORFORMAT& f = image->format;
  const uint8_t* at = PixelAddress(image, x, y);
  if (f.float_type) {
    if (f.channel_bits != 16 && f.channel_bits != 32) return -1;
    int* outputs[4] = {red, green, blue, alpha};
    // Outputs past the format's channel count are left untouched, so a caller reading a
    // two-channel image should preset blue and alpha. Values are not clamped to 255: 2.0 gives
    // 510.
    for (int k = 0; k < 4 && k < f.channel_count; ++k) {
      float value;
      if (f.channel_bits == 16) {
        value = HalfToFloat(static_cast<uint16_t>(ReadLittle(at + 2 * k, 2)));
      } else {
        std::memcpy(&value, at + 4 * k, 4);
      }
      // A float file's value may lie beyond the int range or be NaN: converted as the processor does.
      if (outputs[k]) *outputs[k] = TruncateDoubleToInt(value * 255.0f);
    }
    return 0;
  }
  switch (f.bytes_per_pixel) {
    case 1: {
      // The pixel is an index, and the palette entry holds alpha in the top byte, then red, green
      // and blue: 0x80FF4020 gives alpha 128, red 255, green 64, blue 32.
      const uint32_t entry = f.palette[*at];
      if (red) *red = static_cast<int>(entry >> 16 & 0xFF);
      if (green) *green = static_cast<int>(entry >> 8 & 0xFF);
      if (blue) *blue = static_cast<int>(entry & 0xFF);
      if (alpha) *alpha = static_cast<int>(entry >> 24);
      return 0;
    }
    case 2:
    case 3:
    case 4:
      SplitColorFormatPixel(&f, ReadLittle(at, f.bytes_per_pixel), red, green, blue, alpha);
      return 0;
    default:
      return -1;
  }
}

// Mirrors `GetBaseImagePixelRGBA`, with the same decompression and bounds test before anything is
// written.
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha) {
  if (image->format.type != 0 && DecompressBlockBaseImage(image, 1) < 0) return -1;
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->height) || !image->pixels)
    return -1;
  const COLORFORMAT& f = image->format;
  uint8_t* at = PixelAddress(image, x, y);
  if (f.float_type) {
    if (f.channel_bits != 16 && f.channel_bits != 32) return -1;
    const int values[4] = {red, green, blue, alpha};
    for (int k = 0; k < 4 && k < f.channel_count; ++k) {
      // 255 maps to 1.0 and larger inputs pass through unclamped, so 510 is stored as 2.0.
      // Components beyond the channel count are dropped.
      const float value = static_cast<float>(values[k] / 255.0);
      if (f.channel_bits == 16) {
        WriteLittle(at + 2 * k, 2, FloatToHalf(value));
      } else {
        std::memcpy(at + 4 * k, &value, 4);
      }
    }
    return 0;
  }
  if (f.bytes_per_pixel < 1 || f.bytes_per_pixel > 4) return -1;
  WriteLittle(at, f.bytes_per_pixel, MakeColorFormatPixel(&f, red, green, blue, alpha));
  return 0;
}

// -1 for anything but an uncompressed one-byte image; an image without pixels gives 0, the same as
// one that uses only entry 0.
int GetBaseImageMaxPaletteIndex(const BASEIMAGE* image) {
  if (image->format.type != 0 || image->format.bytes_per_pixel != 1) return -1;
  int highest = 0;
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
    for (int x = 0; x < image->width; ++x) {
      // No index can be higher, so the scan stops here.
      if (row[x] == 255) return 255;
      if (row[x] > highest) highest = row[x];
    }
  }
  return highest;
}

int64_t GetBaseImageDataSize(const BASEIMAGE* image) {
  const int type = image->format.type;
  const int block_bytes = BlockBytesOfType(type);
  if (type != 0 && block_bytes == 0) return -1;
  // Counts of 0 and 1 both mean a single level; `FinishImage` leaves 0.
  const int levels = image->mip_map_count >= 2 ? image->mip_map_count : 1;
  const int faces = image->cube_face_count == 6 ? 6 : 1;
  int64_t width = image->width, height = image->height, total = 0;
  for (int level = 0; level < levels; ++level) {
    if (type == 0) {
      // Each level of a plain image is stored at its own width, the first at the image's pitch.
      const int64_t pitch = level == 0 ? image->pitch : width * image->format.bytes_per_pixel;
      total += pitch * height;
    } else {
      // Blocks cover 4x4 pixels and partial ones count whole: 5x5 at 8 bytes a block is 2 * 2 * 8
      // = 32.
      total += (width + 3) / 4 * ((height + 3) / 4) * block_bytes;
    }
    // Each side halves, rounding down, and stops at 1: 5, 2, 1, 1. A plain 5x4 image of 3-byte
    // pixels with two levels takes 16 * 4 + 6 * 2 = 76 bytes.
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    if (total > 0x7FFFFFFF) return -1;
  }
  total *= faces;
  return total > 0x7FFFFFFF ? -1 : total;
}

// Faces lie one after another, each with its whole mip chain. Face 0 or below gives the start of
// the pixels, and a face the image does not have gives null.
const uint8_t* GetBaseImageFacePixels(const BASEIMAGE& image, int face) {
  const auto* pixels = static_cast<const uint8_t*>(image.pixels);
  if (!pixels || face <= 0) return pixels;
  if (face >= image.cube_face_count) return nullptr;
  BASEIMAGE one_face = image;
  // With the count cleared, the size covers one face only. The copy shares the pixels and must not
  // be released.
  one_face.cube_face_count = 0;
  const int64_t face_bytes = GetBaseImageDataSize(&one_face);
  return face_bytes < 0 ? nullptr : pixels + face * face_bytes;
}

// `output_size` is in bytes, not characters. pic.png gives pic_a.png, and a name without a dot
// gets _a at its end. The buffers must not overlap, since the name is still being read while the
// output is written.
int MakeAlphaFileName(const char16_t* file_name, char16_t* output, size_t output_size) {
  const size_t capacity = output_size / sizeof(char16_t);
  if (capacity == 0) return 0;
  size_t length = 0;
  while (file_name[length]) ++length;
  // Only the last path component's dot counts, so that dir.x\pic gives dir.x\pic_a.
  size_t dot = length;
  for (size_t i = length; i > 0; --i) {
    const char16_t c = file_name[i - 1];
    if (c == u'\\' || c == u'/') break;
    if (c == u'.') {
      dot = i - 1;
      break;
    }
  }
  size_t written = 0;
  auto put = [&](char16_t c) {
    // One place is kept for the terminator. A name that is too long is cut without an error: room
    // for 4 characters turns pic.png into pic.
    if (written + 1 < capacity) output[written++] = c;
  };
  for (size_t i = 0; i < dot; ++i) put(file_name[i]);
  put(u'_');
  put(u'a');
  for (size_t i = dot; i < length; ++i) put(file_name[i]);
  output[written] = 0;
  return 0;
}

}  // namespace ReZev
