// The built-in BMP and TGA decoders.
#include <algorithm>
#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/image/bmp_runs.h"
#include "library/image/image_loaders.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;

void CopyPalette(COLORFORMAT* format, const uint32_t* colours, int count) {
  for (int i = 0; i < count; ++i) format->palette[i] = colours[i] & 0x00FFFFFF;
}

/// Bottom-up rows are stored last row first; `stored` is the row as it lies in the file.
[[nodiscard]] int ImageRow(int stored, int height, bool bottom_up) { return bottom_up ? height - 1 - stored : stored; }

struct BmpMaskLayout {
  int bits;
  uint32_t red, green, blue;
  int (*create)(COLORFORMAT*);
};

[[nodiscard]] int CreateRgbx8(COLORFORMAT* format) {
  (void)CreateColorFormat(format, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0);  // Fills the record; cannot fail.
  return 0;
}

constexpr BmpMaskLayout kBmpMaskLayouts[] = {
    {32, 0xFF000000, 0x00FF0000, 0x0000FF00, CreateRgbx8},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, CreateXRGB8ColorFormat},
    {16, 0xF800, 0x07E0, 0x001F, CreateR5G6B5ColorFormat},
    {16, 0x7C00, 0x03E0, 0x001F, CreateX1R5G5B5ColorFormat},
};

}  // namespace

int LoadBmpImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  ByteReader in{input.Bytes()};
  if (in.Text(2) != "BM") return -1;
  in.Seek(10);
  const uint32_t pixel_offset = in.U32();
  DibInfo info{};
  const uint32_t header_size = in.U32();
  in.Seek(kBmpFileHeaderSize);
  const auto header_bytes = in.Bytes(kBmpInfoHeaderSize);
  if (!in.Ok() || header_size < kBmpInfoHeaderSize) return -1;
  std::memcpy(&info.header, header_bytes.data(), kBmpInfoHeaderSize);
  const DibHeader& h = info.header;
  const int bits = h.bit_count;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN || bits == 0 || bits > 32) return -1;
  const int width = h.width, height = h.height < 0 ? -h.height : h.height;
  // Both the rows as stored and the unpacked rows of 1- and 4-bit files stay within the decoded-image limit.
  const int64_t stride = ((int64_t{bits} * width + 7) / 8 + 3) & ~int64_t{3};
  const int64_t unpacked_pitch = (int64_t{width} + 3) & ~int64_t{3};
  if (std::max(stride, unpacked_pitch) > kMaxDecodedImageBytes / height) return -1;
  const bool bottom_up = h.height > 0;

  // The palette follows the header, whatever its size; bit-field masks lie at the same place in every header.
  if (bits <= 8) {
    ByteReader palette{input.Bytes()};
    palette.Seek(uint64_t{kBmpFileHeaderSize} + header_size);
    const size_t entries = std::min<size_t>(size_t{1} << bits, palette.Remaining() / 4);
    for (size_t i = 0; i < entries; ++i) info.colours[i] = palette.U32();
  } else if (h.compression == kDibBitFields) {
    ByteReader masks{input.Bytes()};
    masks.Seek(kBmpFileHeaderSize + kBmpInfoHeaderSize);
    for (int i = 0; i < 3; ++i) info.colours[i] = masks.U32();
    if (!masks.Ok()) return -1;
  }

  // The pixels are read as one short read: it fails only when nothing is left, and a cut file is decoded from what
  // there is, the rest black.
  in.Seek(pixel_offset);
  if (!in.Ok() || in.Remaining() == 0) return -1;
  const auto data = in.Rest();

  if (h.compression == kDibRle8 || h.compression == kDibRle4) {
    const bool four = h.compression == kDibRle4;
    if (bits != (four ? 4 : 8)) return -1;
    const int pitch = static_cast<int>(four ? unpacked_pitch : stride);
    OwnedPixels pixels{static_cast<size_t>(pitch) * height};
    if (!pixels) return -1;
    ByteReader runs{data};
    WalkBmpRuns(runs, four, width, height, [&](int64_t x, int64_t row, uint8_t index) {
      pixels.get()[static_cast<ptrdiff_t>(ImageRow(static_cast<int>(row), height, bottom_up)) * pitch + x] = index;
    });
    (void)CreatePaletteColorFormat(&image->format);  // Fills the record; cannot fail.
    CopyPalette(&image->format, info.colours, four ? 16 : 256);
    image->width = width, image->height = height, image->pitch = pitch;
    image->pixels = pixels.release();
    return 0;
  }

  // Rows as stored; what the file does not reach stays 0, but a few bytes never stand for a whole picture.
  if (!CutDataCanStandFor(data.size(), static_cast<uint64_t>(stride * height))) return -1;
  OwnedPixels stored{static_cast<size_t>(stride * height)};
  if (!stored) return -1;
  std::memcpy(stored.get(), data.data(), std::min<size_t>(data.size(), static_cast<size_t>(stride * height)));
  auto stored_row = [&](int y) {
    return stored.get() + static_cast<ptrdiff_t>(ImageRow(y, height, bottom_up)) * stride;
  };

  if (h.compression == kDibPlain && (bits == 1 || bits == 4)) {
    const int pitch = static_cast<int>(unpacked_pitch);
    OwnedPixels pixels{static_cast<size_t>(pitch) * height};
    if (!pixels) return -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in_row = stored_row(y);
      uint8_t* out = pixels.get() + static_cast<ptrdiff_t>(y) * pitch;
      for (int x = 0; x < width; ++x)
        out[x] = bits == 1 ? in_row[x / 8] >> (7 - x % 8) & 1 : (x & 1 ? in_row[x / 2] & 0xF : in_row[x / 2] >> 4);
    }
    (void)CreatePaletteColorFormat(&image->format);  // Fills the record; cannot fail.
    image->format.highest_palette_index = 15;
    CopyPalette(&image->format, info.colours, 1 << bits);
    image->width = width, image->height = height, image->pitch = pitch;
    image->pixels = pixels.release();
    return 0;
  }

  const BmpMaskLayout* masks = nullptr;
  if (h.compression == kDibBitFields || (h.compression == kDibPlain && bits == 16)) {
    const uint32_t r = h.compression == kDibBitFields ? info.colours[0] : 0x7C00;
    const uint32_t g = h.compression == kDibBitFields ? info.colours[1] : 0x03E0;
    const uint32_t b = h.compression == kDibBitFields ? info.colours[2] : 0x001F;
    for (const auto& layout : kBmpMaskLayouts)
      if (layout.bits == bits && layout.red == r && layout.green == g && layout.blue == b) masks = &layout;
  }
  const bool direct = masks || (h.compression == kDibPlain && (bits == 8 || bits == 24 || bits == 32));
  if (!direct) {
    // The remaining layouts come back as 24-bit colour.
    return DecodeDibToFullColorLogged(
               info, {reinterpret_cast<const std::byte*>(stored.get()), static_cast<size_t>(stride * height)}, image) <
                   0
               ? -1
               : 0;
  }
  OwnedPixels pixels;
  if (bottom_up) {
    pixels = OwnedPixels{static_cast<size_t>(stride * height), false};
    if (!pixels) return -1;
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.get() + static_cast<ptrdiff_t>(y) * stride, stored_row(y), static_cast<size_t>(stride));
  } else {
    pixels = std::move(stored);
  }
  if (masks) {
    masks->create(&image->format);
  } else if (bits == 8) {
    (void)CreatePaletteColorFormat(&image->format);  // Fills the record; cannot fail.
    CopyPalette(&image->format, info.colours, 256);
  } else if (bits == 24) {
    (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
  } else {
    (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  }
  image->width = width, image->height = height, image->pitch = static_cast<int>(stride);
  image->pixels = pixels.release();
  return 0;
}

namespace {

constexpr size_t kTgaFooterSize = 26;
constexpr std::string_view kTgaSignature{"TRUEVISION-XFILE.\0", 18};

enum TgaType : uint8_t { kTgaMapped = 1, kTgaTrueColour = 2, kTgaMappedRle = 9, kTgaTrueColourRle = 10 };

/// Packets of `unit` bytes into `out`, stopping at its end or at the end of the input; the rest stays 0.
void DecodeTgaRle(ByteReader& in, std::span<uint8_t> out, size_t unit) {
  size_t written = 0;
  while (written < out.size() && in.Remaining() > 0) {
    const uint8_t head = in.U8();
    const size_t count = std::min<size_t>((head & 0x7Fu) + 1, (out.size() - written) / unit);
    if (head & 0x80) {
      const auto value = in.Bytes(unit);
      if (!in.Ok()) return;
      for (size_t i = 0; i < count; ++i, written += unit) std::memcpy(&out[written], value.data(), unit);
    } else {
      const size_t wanted = ((head & 0x7Fu) + 1) * unit;
      const auto run = in.Bytes(std::min(wanted, in.Remaining()));
      const size_t copied = std::min(run.size(), count * unit);
      std::memcpy(&out[written], run.data(), copied);
      written += copied;
      if (run.size() < wanted) return;
    }
  }
}

/// Whether the data after the header may stand for a `width` x `height` image of `unit`-byte samples. Samples stored
/// as they are are one short read, decoded from what there is, within the bound of a cut file. Run-length packets, each
/// at most 128 samples for a head byte and one sample, must reach into the last row, so that a few header bytes never
/// make the decoder unpack a picture the file cannot hold.
[[nodiscard]] bool CanHoldPixels(uint8_t type, size_t remaining, size_t data_end, size_t position, size_t unit,
                                 size_t width, size_t height) {
  if (type == kTgaMapped || type == kTgaTrueColour)
    return CutDataCanStandFor(remaining, uint64_t{width} * unit * height);
  const size_t packet_bytes = data_end > position ? data_end - position : 0;
  const uint64_t most_samples = uint64_t{(packet_bytes + unit) / (1 + unit)} * 128;
  return most_samples > uint64_t{width} * (height - 1);
}

}  // namespace

int LoadTgaImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  const auto bytes = input.Bytes();
  bool footer = false;
  if (bytes.size() >= kTgaFooterSize) {
    ByteReader tail{bytes.subspan(bytes.size() - kTgaFooterSize)};
    const uint32_t extension = tail.U32();
    tail.Skip(4);
    footer = tail.Text(kTgaSignature.size()) == kTgaSignature && extension == 0;
  }
  ByteReader in{bytes};
  const uint8_t id_length = in.U8(), map_type = in.U8(), type = in.U8();
  const uint16_t map_first = in.U16(), map_length = in.U16();
  const uint8_t map_entry_bits = in.U8();
  const uint16_t x_origin = in.U16(), y_origin = in.U16(), width = in.U16(), height = in.U16();
  const uint8_t depth = in.U8(), descriptor = in.U8();
  in.Skip(id_length);
  if (!in.Ok()) return -1;
  const bool mapped = type == kTgaMapped || type == kTgaMappedRle;
  if (!mapped && type != kTgaTrueColour && type != kTgaTrueColourRle) return -1;
  const int bits = mapped ? map_entry_bits : depth;
  if (x_origin != 0 || y_origin != 0 || width > 32768 || height > 32768 || width == 0 || height == 0) return -1;
  if (bits != 16 && bits != 24 && bits != 32) return -1;
  const size_t unit = static_cast<size_t>(bits / 8);

  switch (bits) {
    case 16:
      (void)CreateX1R5G5B5ColorFormat(&image->format);  // Fills the record; cannot fail.
      break;
    case 24:
      (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
      break;
    default:
      (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
      break;
  }
  const size_t pixel_count = size_t{width} * height, size = pixel_count * unit;
  if (static_cast<int64_t>(size) > kMaxDecodedImageBytes) return -1;
  OwnedPixels decoded{size};
  if (!decoded) return -1;
  const std::span<uint8_t> out{decoded.get(), size};
  const size_t data_end = footer ? bytes.size() - kTgaFooterSize : bytes.size();

  if (mapped) {
    // Entries past the 256 that an index byte can reach are dropped.
    std::vector<uint8_t> table(256 * unit, 0);
    const auto map = in.Bytes(size_t{map_length} * ((map_entry_bits + 7u) / 8));
    if (!in.Ok()) return -1;
    const size_t first = std::min<size_t>(map_first, 256);
    const size_t entries = std::min<size_t>(map_length, 256 - first);
    if (entries > 0) std::memcpy(table.data() + first * unit, map.data(), entries * unit);
    if (!CanHoldPixels(type, in.Remaining(), data_end, in.Position(), 1, width, height)) return -1;
    std::vector<uint8_t> indices(pixel_count, 0);
    if (type == kTgaMapped) {
      if (!ReadPartial(in, std::as_writable_bytes(std::span{indices}))) return -1;
    } else {
      ByteReader packets{bytes.subspan(0, std::max(data_end, in.Position()))};
      packets.Seek(in.Position());
      DecodeTgaRle(packets, indices, 1);
    }
    for (size_t i = 0; i < pixel_count; ++i) std::memcpy(&out[i * unit], &table[indices[i] * unit], unit);
  } else {
    // A colour map in a true-colour file lies before the pixels and is not part of them.
    if (map_type != 0) in.Skip(size_t{map_length} * ((map_entry_bits + 7u) / 8));
    if (!in.Ok() || !CanHoldPixels(type, in.Remaining(), data_end, in.Position(), unit, width, height)) return -1;
    if (type == kTgaTrueColour) {
      if (!ReadPartial(in, std::as_writable_bytes(out))) return -1;
    } else {
      ByteReader packets{bytes.subspan(0, std::max(data_end, in.Position()))};
      packets.Seek(in.Position());
      DecodeTgaRle(packets, out, unit);
    }
  }

  const bool top_down = descriptor & 0x20, right_to_left = descriptor & 0x10;
  image->width = width, image->height = height;
  image->pitch = static_cast<int>(size_t{width} * unit);
  if (top_down && !right_to_left) {
    image->pixels = decoded.release();
    return 0;
  }
  OwnedPixels oriented{size, false};
  if (!oriented) return -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = decoded.get() + static_cast<size_t>(top_down ? y : height - 1 - y) * image->pitch;
    uint8_t* target = oriented.get() + static_cast<size_t>(y) * image->pitch;
    for (int x = 0; x < width; ++x)
      std::memcpy(target + x * unit, row + static_cast<size_t>(right_to_left ? width - 1 - x : x) * unit, unit);
  }
  image->pixels = oriented.release();
  return 0;
}

}  // namespace ReZev
