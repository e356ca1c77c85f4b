// The built-in DDS decoder and the library's own raw layouts, "BGRA" and "DBIM".
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "library/image/block_image.h"
#include "library/image/image_loaders.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

constexpr int kMaxLevels = 32;

constexpr uint32_t kDdsHeaderSize = 124;
enum DdsFlags : uint32_t { kDdsPitch = 0x8, kDdsMipMapCount = 0x20000 };
enum DdsPixelFlags : uint32_t { kDdsAlphaPixels = 0x1, kDdsFourCC = 0x4, kDdsRgb = 0x40 };
enum DdsCaps : uint32_t { kDdsComplex = 0x8, kDdsMipMap = 0x400000 };
enum DdsCaps2 : uint32_t { kDdsCubeMap = 0x200, kDdsAllFaces = 0xFC00 };
enum DxgiFormat : uint32_t { kBc7Unorm = 98, kBc7UnormSrgb = 99 };

[[nodiscard]] constexpr uint32_t FourCC(const char (&code)[5]) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 | static_cast<uint32_t>(code[2]) << 16 |
         static_cast<uint32_t>(code[3]) << 24;
}

struct FourCCFormat {
  int32_t code;
  bool is_float;
  int channels, bits;
  uint32_t red, green, blue, alpha;
};

}  // namespace

/// Direct3D surface format numbers that a DDS may give as its four-character code, in search order.
extern const FourCCFormat DdsFourCCFormats[];
const FourCCFormat DdsFourCCFormats[] = {
    {20, false, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, false, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {22, false, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, false, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {24, false, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {25, false, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {26, false, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {27, false, 0, 8, 0xE0, 0x1C, 0x03, 0},
    {29, false, 0, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {30, false, 0, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {31, false, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {32, false, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {33, false, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {34, false, 2, 16, 0, 0, 0, 0},
    {35, false, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {36, false, 4, 16, 0, 0, 0, 0},
    {81, false, 1, 16, 0, 0, 0, 0},
    {111, true, 1, 16, 0, 0, 0, 0},
    {112, true, 2, 16, 0, 0, 0, 0},
    {113, true, 4, 16, 0, 0, 0, 0},
    {114, true, 1, 32, 0, 0, 0, 0},
    {115, true, 2, 32, 0, 0, 0, 0},
    {116, true, 4, 32, 0, 0, 0, 0},
    {-1, false, 0, 0, 0, 0, 0, 0},
};

namespace {

/// Bytes of one face with `levels` levels, each at its own halved size; block formats count partial blocks.
[[nodiscard]] int64_t FaceBytes(int64_t width, int64_t height, int levels, int block_bytes, int64_t first_pitch,
                                int bytes_per_pixel) {
  int64_t total = 0;
  for (int level = 0; level < levels; ++level) {
    if (block_bytes) {
      total += (width + 3) / 4 * ((height + 3) / 4) * block_bytes;
    } else {
      total += (level == 0 ? first_pitch : width * bytes_per_pixel) * height;
    }
    width = std::max<int64_t>(width / 2, 1);
    height = std::max<int64_t>(height / 2, 1);
    if (total > kMaxDecodedImageBytes) return -1;
  }
  return total;
}

/// An 8-bit mask format (R3G3B2) is read everywhere as an index into the palette: the palette is filled with the
/// colour that each byte's fields describe, widened to 8 bits.
void FillPaletteFromMasks(COLORFORMAT& f) {
  // A field's width is its mask's lowest run of bits, up to 32 of them; bits of the mask beyond that run are not
  // the field's, so a mask with a gap cannot spill into the next channel.
  auto widen = [](uint32_t value, uint32_t mask, int shift, int width) -> uint32_t {
    if (width == 0) return 0;
    const uint64_t top = (uint64_t{1} << width) - 1;
    return static_cast<uint32_t>(((value & mask) >> shift & top) * 255 / top);
  };
  for (uint32_t i = 0; i < 256; ++i) {
    f.palette[i] = widen(i, f.alpha_mask, f.alpha_shift, f.alpha_width) << 24 |
                   widen(i, f.red_mask, f.red_shift, f.red_width) << 16 |
                   widen(i, f.green_mask, f.green_shift, f.green_width) << 8 |
                   widen(i, f.blue_mask, f.blue_shift, f.blue_width);
  }
}

/// Luminance of 16 bits (L16) as the 8-bit grey layout, its high byte kept: as one 16-bit channel it would read as
/// red alone. `in` holds `faces` faces of `levels` levels, the first level `pitch` bytes a row; the grey rows have
/// no gaps.
[[nodiscard]] bool GreyFromLuminance16(const uint8_t* in, int64_t width, int64_t height, int64_t pitch, int levels,
                                       int faces, OwnedPixels& grey) {
  const int64_t face_in = FaceBytes(width, height, levels, 0, pitch, 2);
  const int64_t face_out = FaceBytes(width, height, levels, 0, width, 1);
  grey = OwnedPixels{static_cast<size_t>(face_out * faces), false};
  if (!grey) return false;
  for (int face = 0; face < faces; ++face) {
    const uint8_t* from = in + face * face_in;
    uint8_t* to = grey.get() + face * face_out;
    int64_t w = width, h = height;
    for (int level = 0; level < levels; ++level) {
      const int64_t row = level == 0 ? pitch : w * 2;
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) to[y * w + x] = from[y * row + 2 * x + 1];
      from += row * h, to += w * h;
      w = std::max<int64_t>(w / 2, 1), h = std::max<int64_t>(h / 2, 1);
    }
  }
  return true;
}

constexpr int32_t kLuminance16 = 81;

}  // namespace

int LoadDdsImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  ByteReader in{input.Bytes()};
  if (in.Text(3) != "DDS") return -1;
  in.Skip(1);
  // The header is as long as it says, up to the whole record; the fields a shorter one leaves out are 0, and the
  // pixels follow it wherever it ends.
  const uint32_t header_size = in.U32();
  if (!in.Ok() || header_size < 4 || header_size > kDdsHeaderSize) return -1;
  std::array<std::byte, kDdsHeaderSize - 4> record{};
  if (!ReadPartial(in, std::span{record}.first(header_size - 4))) return -1;
  ByteReader header{record};
  const uint32_t flags = header.U32(), height = header.U32(), width = header.U32(), header_pitch = header.U32();
  header.Skip(4);  // Depth.
  const uint32_t level_count = header.U32();
  header.Skip(44 + 4);  // Reserved, pixel-format size.
  const uint32_t pixel_flags = header.U32(), four_cc = header.U32(), bit_count = header.U32();
  const uint32_t red = header.U32(), green = header.U32(), blue = header.U32(), alpha = header.U32();
  const uint32_t caps = header.U32(), caps2 = header.U32();
  // Each side alone within the decoded-image limit, so that no product below can wrap; the pictures themselves are
  // limited by their bytes.
  if (width == 0 || height == 0 || width > kMaxDecodedImageBytes || height > kMaxDecodedImageBytes) return -1;

  COLORFORMAT& f = image->format;
  int block_type = 0;
  bool have_format = false, luminance = false;
  if (pixel_flags == kDdsFourCC) {
    for (const FourCCFormat* e = DdsFourCCFormats; e->code != -1; ++e) {
      if (static_cast<uint32_t>(e->code) != four_cc) continue;
      luminance = e->code == kLuminance16;
      if (e->is_float || (e->bits == 16 && e->channels != 0)) {
        (void)CreateColorFormat(&f, 0, 0, 0, 0, 0, e->channels, e->bits,
                                e->is_float ? 1 : 0);  // Fills the record; cannot fail.
      } else {
        (void)CreateColorFormat(&f, e->bits, e->red, e->green, e->blue, e->alpha);  // Fills the record; cannot fail.
      }
      have_format = true;
      break;
    }
  }
  if (!have_format && (pixel_flags & kDdsFourCC)) {
    if (four_cc == FourCC("DX10")) {
      const uint32_t dxgi = in.U32();
      in.Skip(16);
      if (dxgi == kBc7Unorm) block_type = 6;
      if (dxgi == kBc7UnormSrgb) block_type = 7;
    } else {
      constexpr uint32_t kCodes[] = {FourCC("DXT1"), FourCC("DXT2"), FourCC("DXT3"), FourCC("DXT4"), FourCC("DXT5")};
      for (int i = 0; i < 5; ++i)
        if (four_cc == kCodes[i]) block_type = i + 1;
    }
    // An unknown code leaves the RGB description, when the file gives one.
    have_format = block_type != 0;
  }
  if (!have_format) {
    if (!(pixel_flags & kDdsRgb)) return -1;
    if (bit_count == 8 && red == 0xFF) {
      (void)CreateColorFormat(&f, 0, 0, 0, 0, 0, 1, 8, 0);  // Fills the record; cannot fail.
    } else if (bit_count == 16 && red == 0xFF00 && green == 0x00FF) {
      (void)CreateColorFormat(&f, 0, 0, 0, 0, 0, 2, 8, 0);  // Fills the record; cannot fail.
    } else {
      if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) return -1;
      (void)CreateColorFormat(&f, static_cast<int>(bit_count), red, green, blue,
                              alpha);  // Fills the record; cannot fail.
    }
  }
  if (!in.Ok()) return -1;
  if (f.type == 0 && f.channel_count == 0 && f.bit_depth == 8) FillPaletteFromMasks(f);

  const bool has_levels = (flags & kDdsMipMapCount) && (caps & kDdsMipMap) && (caps & kDdsComplex);
  const int mip_count = has_levels ? static_cast<int>(std::min<uint32_t>(level_count, kMaxLevels)) : 0;
  const int levels = std::max(mip_count, 1);
  const int faces = (caps2 & kDdsCubeMap) && (caps2 & kDdsAllFaces) == kDdsAllFaces ? 6 : 1;
  const int block_bytes = BlockBytesOfType(block_type);
  const int bytes_per_pixel = f.bytes_per_pixel;
  int64_t pitch = 0;
  if (!block_type) {
    pitch = (flags & kDdsPitch) ? int64_t{header_pitch} : int64_t{bytes_per_pixel} * width;
    // A pitch shorter than a row would make every later row overlap the next.
    if (pitch < int64_t{bytes_per_pixel} * width) return -1;
  }
  const int64_t face_bytes = FaceBytes(width, height, levels, block_bytes, pitch, bytes_per_pixel);
  if (face_bytes < 0 || face_bytes * faces > kMaxDecodedImageBytes) return -1;

  // Pixel data cut short is a short read, decoded from what there is, the rest black; but a few bytes never stand
  // for a whole picture, nor for the picture several times their size that blocks unpack to.
  const int64_t stands_for = std::max(face_bytes * faces, UnpackedBlockBytes(block_type, width, height, faces));
  if (!CutDataCanStandFor(in.Remaining(), static_cast<uint64_t>(stands_for))) return -1;
  OwnedPixels pixels{static_cast<size_t>(face_bytes * faces), false};
  if (!pixels) return -1;
  int levels_read = levels;
  if (block_type || levels == 1) {
    if (!ReadPartial(in, {reinterpret_cast<std::byte*>(pixels.get()), static_cast<size_t>(face_bytes * faces)}))
      return -1;
  } else {
    // Level by level: a chain cut short ends at the last level the file reaches.
    std::byte* at = reinterpret_cast<std::byte*>(pixels.get());
    std::memset(at, 0, static_cast<size_t>(face_bytes * faces));
    for (int face = 0; face < faces; ++face) {
      int64_t w = width, h = height;
      for (int level = 0; level < levels; ++level) {
        const int64_t size = (level == 0 ? pitch : w * bytes_per_pixel) * h;
        if (!ReadPartial(in, {at, static_cast<size_t>(size)})) {
          if (level == 0 && face == 0) return -1;
          levels_read = std::min(levels_read, std::max(level, 1));
        }
        at += size;
        w = std::max<int64_t>(w / 2, 1), h = std::max<int64_t>(h / 2, 1);
      }
    }
    // Faces follow one another with the levels that are kept, so a cut chain moves faces 1 to 5 forward.
    if (levels_read < levels && faces > 1) {
      const int64_t kept_face_bytes = FaceBytes(width, height, levels_read, 0, pitch, bytes_per_pixel);
      for (int face = 1; face < faces; ++face)
        std::memmove(pixels.get() + face * kept_face_bytes, pixels.get() + face * face_bytes,
                     static_cast<size_t>(kept_face_bytes));
    }
  }
  if (block_type) {
    (void)CreateColorFormat(&f, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);  // Fills the record; cannot fail.
    f.type = static_cast<uint8_t>(block_type);
    f.bit_depth = block_type == 1 ? 4 : 8;
  }
  if (luminance) {
    OwnedPixels grey;
    if (!GreyFromLuminance16(pixels.get(), width, height, pitch, levels > 1 ? levels_read : 1, faces, grey)) return -1;
    pixels = std::move(grey);
    (void)CreateGrayColorFormat(&f);  // Fills the record; cannot fail.
    pitch = width;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(pitch);
  image->mip_map_count = levels > 1 ? levels_read : mip_count;
  image->cube_face_count = faces == 6 ? 6 : 0;
  image->pixels = pixels.release();
  return 0;
}

int LoadBgraImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  ByteReader in{input.Bytes()};
  if (in.Text(4) != "BGRA") return -1;
  const uint32_t channel_sizes = in.U32(), width = in.U32(), height = in.U32();
  if (!in.Ok() || (channel_sizes != 0x08080808 && channel_sizes != 0x10101010)) return -1;
  if (width == 0 || height == 0 || width > kMaxDecodedImageBytes / 8 || height > kMaxDecodedImageBytes / 4) return -1;
  const int64_t size = int64_t{width} * height * 4;
  if (size > kMaxDecodedImageBytes) return -1;
  // 8-bit channels are one short read, decoded from what there is; 16-bit ones are read row by row, so that only a
  // cut inside the last row is read short.
  const bool eight = channel_sizes == 0x08080808;
  if (eight ? !CutDataCanStandFor(in.Remaining(), static_cast<uint64_t>(size))
            : !HoldsAllButTheLastRow(in.Remaining(), uint64_t{width} * 8, height))
    return -1;
  OwnedPixels pixels{static_cast<size_t>(size), false};
  if (!pixels) return -1;
  if (eight) {
    if (!ReadPartial(in, {reinterpret_cast<std::byte*>(pixels.get()), static_cast<size_t>(size)})) return -1;
  } else {
    // Only the high byte of each 16-bit channel is kept.
    std::vector<std::byte> row(size_t{width} * 8);
    for (uint32_t y = 0; y < height; ++y) {
      if (!ReadPartial(in, row)) return -1;
      uint8_t* out = pixels.get() + size_t{y} * width * 4;
      for (uint32_t x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) out[4 * x + k] = static_cast<uint8_t>(row[8 * x + 2 * k + 1]);
    }
  }
  (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  image->width = static_cast<int>(width), image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width * 4);
  image->pixels = pixels.release();
  return 0;
}

int LoadDbimImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  ByteReader in{input.Bytes()};
  if (in.Text(4) != "DBIM") return -1;
  std::memset(image, 0, sizeof *image);
  image->width = in.I32(), image->height = in.I32(), image->pitch = in.I32();
  image->mip_map_count = in.I32(), image->cube_face_count = in.I32();
  const uint32_t data_offset = in.U32();
  const uint32_t data_size = static_cast<uint32_t>(in.U64());
  COLORFORMAT& f = image->format;
  f.type = in.U8(), f.channel_count = in.U8(), f.channel_bits = in.U8(), f.float_type = in.U8();
  f.bytes_per_pixel = in.U8();
  if (f.type == 0 && (f.channel_bits == 0 || f.channel_count == 0)) {
    f.bit_depth = in.U8(), f.unused_shift = in.U8(), f.unused_width = in.U8();
    f.red_width = in.U8(), f.green_width = in.U8(), f.blue_width = in.U8(), f.alpha_width = in.U8();
    f.red_shift = in.U8(), f.green_shift = in.U8(), f.blue_shift = in.U8(), f.alpha_shift = in.U8();
    f.red_mask = in.U32(), f.green_mask = in.U32(), f.blue_mask = in.U32(), f.alpha_mask = in.U32();
    f.unused_mask = in.U32();
    if (f.bit_depth <= 8) {
      f.highest_palette_index = in.I32();
      for (int i = 0; i < (1 << f.bit_depth); ++i) f.palette[i] = in.U32();
    }
  }
  if (!in.Ok()) return -1;
  // The stored numbers must describe data that the stored size holds.
  const bool shape_ok = image->width > 0 && image->height > 0 && image->mip_map_count >= 0 &&
                        image->mip_map_count <= kMaxLevels &&
                        (image->cube_face_count == 0 || image->cube_face_count == 6) && f.type <= 7;
  if (!shape_ok) return -1;
  if (f.type == 0) {
    // Channel formats have one to four channels of 8, 16 or 32 bits, and only 16 and 32 bits can be floats.
    const bool channels = f.channel_count != 0 && f.channel_bits != 0;
    if (channels && (f.channel_count > 4 || (f.channel_bits != 8 && f.channel_bits != 16 && f.channel_bits != 32) ||
                     (f.float_type && f.channel_bits == 8)))
      return -1;
    if (!channels && f.float_type) return -1;
    // A mask format's widths and shifts are those of its masks, as the format creators make them.
    if (!channels) {
      COLORFORMAT derived;
      (void)CreateColorFormat(&derived, f.bit_depth, f.red_mask, f.green_mask, f.blue_mask,
                              f.alpha_mask);  // Fills the record; cannot fail.
      const bool consistent = f.red_shift == derived.red_shift && f.red_width == derived.red_width &&
                              f.green_shift == derived.green_shift && f.green_width == derived.green_width &&
                              f.blue_shift == derived.blue_shift && f.blue_width == derived.blue_width &&
                              f.alpha_shift == derived.alpha_shift && f.alpha_width == derived.alpha_width;
      if (!consistent) return -1;
    }
    const int expected = f.channel_count ? f.channel_count * f.channel_bits / 8 : f.bit_depth / 8;
    if (f.bytes_per_pixel == 0 || f.bytes_per_pixel != expected ||
        image->pitch < int64_t{image->width} * f.bytes_per_pixel)
      return -1;
  }
  const int64_t needed = GetBaseImageDataSize(image);
  if (needed < 0 || data_size < needed || data_size > kMaxDecodedImageBytes) return -1;
  in.Seek(data_offset);
  // Pixel data cut short is one short read, decoded from what there is, the rest black; but a few bytes never stand
  // for a whole picture, nor for the picture several times their size that blocks unpack to (the stored size has
  // bounded the sides).
  const int64_t stands_for =
      std::max(needed, UnpackedBlockBytes(f.type, image->width, image->height, image->cube_face_count == 6 ? 6 : 1));
  if (!in.Ok() || !CutDataCanStandFor(in.Remaining(), static_cast<uint64_t>(stands_for))) return -1;
  // Stored bytes past what the image needs and past the end of the file are never read: they are not kept.
  const size_t kept = std::max<size_t>(static_cast<size_t>(needed), std::min<size_t>(data_size, in.Remaining()));
  OwnedPixels pixels{kept, false};
  if (!pixels || !ReadPartial(in, {reinterpret_cast<std::byte*>(pixels.get()), kept})) {
    image->pixels = nullptr;
    return -1;
  }
  image->pixels = pixels.release();
  return 0;
}

}  // namespace ReZev
