#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image_fixture.h"
#include "library/base/byte_writer.h"

namespace ReZev {
namespace {

using test_image::Argb;
using test_image::LoadFromBytes;
using test_image::LoadWith;

struct PngLayout {
  int colour_type, depth;
};
constexpr PngLayout kPngLayouts[] = {
    {PNG_COLOR_TYPE_GRAY, 1},        {PNG_COLOR_TYPE_GRAY, 2},      {PNG_COLOR_TYPE_GRAY, 4},
    {PNG_COLOR_TYPE_GRAY, 8},        {PNG_COLOR_TYPE_GRAY, 16},     {PNG_COLOR_TYPE_RGB, 8},
    {PNG_COLOR_TYPE_RGB, 16},        {PNG_COLOR_TYPE_PALETTE, 1},   {PNG_COLOR_TYPE_PALETTE, 2},
    {PNG_COLOR_TYPE_PALETTE, 4},     {PNG_COLOR_TYPE_PALETTE, 8},   {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16},
};

struct PngOptions {
  int filters = PNG_ALL_FILTERS;
  bool trns = false;
  bool interlace = false;
};

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<test::Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), reinterpret_cast<std::byte*>(data), reinterpret_cast<std::byte*>(data) + length);
}

/// A PNG written by libpng: samples follow a pattern that exercises every bit, filters as asked.
test::Bytes EncodeWithLibpng(int width, int height, PngLayout layout, const PngOptions& options) {
  test::Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, AppendToVector, nullptr);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_set_IHDR(png, info, width, height, layout.depth, layout.colour_type,
               options.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(1 << std::min(layout.depth, 8));
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11)};
  if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  const int channels = png_get_channels(png, info);
  const int max = (1 << layout.depth) - 1;
  auto sample = [&](int x, int y, int c) { return (x * 7 + y * 13 + c * 5 + x * y) % (max + 1); };
  if (options.trns) {
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(sample(1, 0, 0));
    key.red = static_cast<png_uint_16>(sample(1, 0, 0));
    key.green = static_cast<png_uint_16>(sample(1, 0, 1));
    key.blue = static_cast<png_uint_16>(sample(1, 0, 2));
    const png_byte alphas[2] = {0, 128};
    png_set_tRNS(png, info, alphas, 2, &key);
  }
  png_write_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes, 0));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int v = sample(x, y, c);
        const int index = x * channels + c;
        if (layout.depth == 16) {
          rows[y][2 * index] = static_cast<png_byte>(v >> 8), rows[y][2 * index + 1] = static_cast<png_byte>(v);
        } else if (layout.depth == 8) {
          rows[y][index] = static_cast<png_byte>(v);
        } else {
          const int bit = index * layout.depth;
          rows[y][bit / 8] |= static_cast<png_byte>(v << (8 - layout.depth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

TEST(PngDecoder, AgreesWithLibpngOnEveryColourTypeDepthFilterAndKey) {
  for (const auto& layout : kPngLayouts) {
    for (const int filters :
         {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS}) {
      for (const bool trns : {false, true}) {
        const bool keyable =
            layout.colour_type != PNG_COLOR_TYPE_GRAY_ALPHA && layout.colour_type != PNG_COLOR_TYPE_RGB_ALPHA;
        if (trns && !keyable) continue;
        const auto file = EncodeWithLibpng(13, 7, layout, {filters, trns, false});
        BASEIMAGE ours{}, theirs{};
        ASSERT_EQ(LoadWith(LoadPngImage, file, &ours), 0) << layout.colour_type << '/' << layout.depth;
        ASSERT_EQ(LoadWith(LoadPngImageLib, file, &theirs), 0);
        EXPECT_EQ(Argb(&ours), Argb(&theirs))
            << "type " << layout.colour_type << " depth " << layout.depth << " filters " << filters << " key " << trns;
        // Frees and clears the record; cannot fail.
        (void)ReleaseBaseImage(&ours);
        (void)ReleaseBaseImage(&theirs);
      }
    }
  }
}

TEST(PngDecoder, InterlacedFilesFallThroughToLibpng) {
  for (const auto& layout : kPngLayouts) {
    const auto interlaced = EncodeWithLibpng(11, 9, layout, {PNG_ALL_FILTERS, false, true});
    const auto plain = EncodeWithLibpng(11, 9, layout, {PNG_ALL_FILTERS, false, false});
    BASEIMAGE refused{}, chain{}, reference{};
    EXPECT_EQ(LoadWith(LoadPngImage, interlaced, &refused), -1);
    EXPECT_EQ(refused.pixels, nullptr);
    ASSERT_EQ(LoadFromBytes(interlaced, &chain), 0);
    ASSERT_EQ(LoadWith(LoadPngImage, plain, &reference), 0);
    EXPECT_EQ(Argb(&chain), Argb(&reference)) << layout.colour_type << '/' << layout.depth;
    // Frees and clears the record; cannot fail.
    (void)ReleaseBaseImage(&chain);
    (void)ReleaseBaseImage(&reference);
  }
}

TEST(PngDecoder, OutputLayouts) {
  BASEIMAGE image{};
  // 1x1 RGBA (10, 20, 30, 40): bytes 30, 20, 10, 40.
  const auto rgba = EncodeWithLibpng(1, 1, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {});
  ASSERT_EQ(LoadWith(LoadPngImage, rgba, &image), 0);
  EXPECT_EQ(image.pitch, 4);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  const auto rgb = EncodeWithLibpng(5, 2, {PNG_COLOR_TYPE_RGB, 8}, {});
  ASSERT_EQ(LoadWith(LoadPngImage, rgb, &image), 0);
  EXPECT_EQ(image.pitch, 15);
  EXPECT_EQ(image.format.bytes_per_pixel, 3);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  const auto palette = EncodeWithLibpng(5, 2, {PNG_COLOR_TYPE_PALETTE, 2}, {PNG_ALL_FILTERS, true, false});
  ASSERT_EQ(LoadWith(LoadPngImage, palette, &image), 0);
  EXPECT_EQ(image.format.highest_palette_index, 3);
  EXPECT_EQ(image.format.palette[0] >> 24, 0u);
  EXPECT_EQ(image.format.palette[1] >> 24, 128u);
  EXPECT_EQ(image.format.palette[2] >> 24, 255u);
  EXPECT_EQ(image.format.palette[255] >> 24, 255u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Through libpng, the entries past the file's palette keep alpha 0.
  const auto interlaced = EncodeWithLibpng(5, 2, {PNG_COLOR_TYPE_PALETTE, 2}, {PNG_ALL_FILTERS, true, true});
  ASSERT_EQ(LoadFromBytes(interlaced, &image), 0);
  EXPECT_EQ(image.format.palette[1] >> 24, 128u);
  EXPECT_EQ(image.format.palette[3] >> 24, 255u);
  EXPECT_EQ(image.format.palette[4] >> 24, 0u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// ---- Hand-made files for the damaged cases. ----

void Chunk(ByteWriter& out, std::string_view type, const test::Bytes& data) {
  out.U32(__builtin_bswap32(static_cast<uint32_t>(data.size())));
  const size_t start = out.Size();
  out.Text(type);
  out.Bytes(data);
  const auto view = out.View().subspan(start);
  out.U32(__builtin_bswap32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(view.data()), view.size()))));
}

test::Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t type) {
  ByteWriter w;
  w.U32(__builtin_bswap32(width));
  w.U32(__builtin_bswap32(height));
  w.U8(depth), w.U8(type), w.U8(0), w.U8(0), w.U8(0);
  return w.Take();
}

test::Bytes Deflate(const test::Bytes& raw) {
  uLongf size = compressBound(raw.size());
  test::Bytes out(size);
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(size);
  return out;
}

/// A file from IHDR, optional PLTE and the raw filtered rows.
test::Bytes MakePng(const test::Bytes& ihdr, const test::Bytes& raw, const test::Bytes& plte = {}) {
  ByteWriter w;
  w.Text("\x89PNG\r\n\x1a\n");
  Chunk(w, "IHDR", ihdr);
  if (!plte.empty()) Chunk(w, "PLTE", plte);
  Chunk(w, "IDAT", Deflate(raw));
  Chunk(w, "IEND", {});
  return w.Take();
}

test::Bytes Of(std::initializer_list<int> values) {
  test::Bytes out;
  for (const int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(PngDecoder, RefusesDamagedFilesWithoutReadingOutside) {
  BASEIMAGE image{};
  // A chunk whose length runs past the end of the data.
  auto cut = MakePng(Ihdr(2, 1, 8, 0), Of({0, 1, 2}));
  cut[33 + 3] = std::byte{0x7F};  // The IDAT length.
  EXPECT_EQ(LoadWith(LoadPngImage, cut, &image), -1);
  EXPECT_EQ(LoadFromBytes(cut, &image), -1);

  // One byte too many or too few of image data.
  EXPECT_EQ(LoadWith(LoadPngImage, MakePng(Ihdr(2, 1, 8, 0), Of({0, 1, 2, 3})), &image), -1);
  EXPECT_EQ(LoadWith(LoadPngImage, MakePng(Ihdr(2, 1, 8, 0), Of({0, 1})), &image), -1);
  // A palette image without PLTE.
  EXPECT_EQ(LoadWith(LoadPngImage, MakePng(Ihdr(2, 1, 8, 3), Of({0, 1, 2})), &image), -1);
  EXPECT_EQ(image.pixels, nullptr);
}

// The peak resident memory of the process since `Reset`, from the kernel's own count.
class PeakMemory {
 public:
  PeakMemory() { Reset(); }
  void Reset() {
    std::ofstream{"/proc/self/clear_refs"} << "5";  // The peak becomes what is resident now.
    start_ = Read("VmHWM:");
  }
  int64_t GrowthKiB() const { return Read("VmHWM:") - start_; }

 private:
  static int64_t Read(std::string_view field) {
    std::ifstream status{"/proc/self/status"};
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
    }
    return 0;
  }
  int64_t start_ = 0;
};

TEST(PngDecoder, AChunkThatClaimsMoreThanTheFileTakesNoMemoryForIt) {
  // A valid header, then a chunk whose length field claims about 1 GiB (or 2 GiB) of the few bytes that follow.
  const std::pair<std::string_view, uint32_t> claims[] = {
      {"tEXt", 0x40000000}, {"zTXt", 0x40000000}, {"iTXt", 0x40000000}, {"iCCP", 0x40000000}, {"sPLT", 0x40000000},
      {"eXIf", 0x40000000}, {"juNK", 0x40000000}, {"juNk", 0x40000000}, {"IDAT", 0x40000000}, {"tEXt", 0x7FFFFFFF},
  };
  for (const auto& [type, length] : claims) {
    ByteWriter w;
    w.Text("\x89PNG\r\n\x1a\n");
    Chunk(w, "IHDR", Ihdr(1, 1, 8, 0));
    w.U32(__builtin_bswap32(length));
    w.Text(type);
    w.Zeros(12);
    const auto file = w.Take();
    const PeakMemory peak;
    BASEIMAGE image{};
    EXPECT_EQ(LoadWith(LoadPngImageLib, file, &image), -1) << type;
    EXPECT_EQ(LoadFromBytes(file, &image), -1) << type;
    EXPECT_LT(peak.GrowthKiB(), 10 * 1024) << type;  // A limit, not a measure: without the bound, a gigabyte.
  }
}

TEST(PngDecoder, ImageDataPackedAsTightlyAsZlibCanStillLoads) {
  // Zero rows pack about 1,028 to 1, close to what deflate can reach: the size check must let them through.
  constexpr uint32_t kWide = 1024, kHigh = 4096;
  const auto zeros = MakePng(Ihdr(kWide, kHigh, 8, 6), test::Bytes(size_t{kHigh} * (1 + 4 * kWide)));
  for (const ImageLoader loader : {LoadPngImage, LoadPngImageLib}) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadWith(loader, zeros, &image), 0);
    EXPECT_EQ(image.width, static_cast<int>(kWide));
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  // The same few bytes cannot stand for a picture four times as large, in either decoder.
  const auto claimed = MakePng(Ihdr(2 * kWide, 2 * kHigh, 8, 6), test::Bytes(size_t{kHigh} * (1 + 4 * kWide)));
  for (const ImageLoader loader : {LoadPngImage, LoadPngImageLib}) {
    BASEIMAGE image{};
    EXPECT_EQ(LoadWith(loader, claimed, &image), -1);
    EXPECT_EQ(image.pixels, nullptr);
  }
}

TEST(PngDecoder, ChunkRules) {
  auto file = [](std::initializer_list<std::pair<std::string_view, test::Bytes>> chunks) {
    ByteWriter w;
    w.Text("\x89PNG\r\n\x1a\n");
    Chunk(w, "IHDR", Ihdr(2, 1, 1, 3));
    for (const auto& [type, data] : chunks) Chunk(w, type, data);
    Chunk(w, "IEND", {});
    return w.Take();
  };
  const auto rows = Deflate(Of({0, 0x40}));  // Indices 0 and 1.
  const auto plte = Of({1, 2, 3, 4, 5, 6});
  BASEIMAGE image{};
  // A later tRNS replaces an earlier one.
  ASSERT_EQ(
      LoadWith(LoadPngImage, file({{"PLTE", plte}, {"tRNS", Of({0})}, {"tRNS", Of({77})}, {"IDAT", rows}}), &image), 0);
  EXPECT_EQ(image.format.palette[0] >> 24, 77u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // An empty tRNS is there too: every entry is opaque, in a format with alpha.
  ASSERT_EQ(LoadWith(LoadPngImage, file({{"PLTE", plte}, {"tRNS", {}}, {"IDAT", rows}}), &image), 0);
  EXPECT_EQ(image.format.alpha_width, 8);
  EXPECT_EQ(image.format.palette[0] >> 24, 255u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // A second palette is refused, also after an empty first one.
  EXPECT_EQ(LoadWith(LoadPngImage, file({{"PLTE", plte}, {"PLTE", plte}, {"IDAT", rows}}), &image), -1);
  EXPECT_EQ(LoadWith(LoadPngImage, file({{"PLTE", {}}, {"PLTE", plte}, {"IDAT", rows}}), &image), -1);
  // An empty palette is there all the same: its entries are black.
  EXPECT_EQ(LoadWith(LoadPngImage, file({{"PLTE", {}}, {"IDAT", rows}}), &image), 0);
  EXPECT_EQ(image.format.palette[1] & 0xFFFFFF, 0u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // So is a second header after an empty one.
  ByteWriter two_headers;
  two_headers.Text("\x89PNG\r\n\x1a\n");
  Chunk(two_headers, "IHDR", {});
  Chunk(two_headers, "IHDR", Ihdr(2, 1, 1, 3));
  Chunk(two_headers, "PLTE", plte);
  Chunk(two_headers, "IDAT", rows);
  Chunk(two_headers, "IEND", {});
  EXPECT_EQ(LoadWith(LoadPngImage, two_headers.Take(), &image), -1);
  // An empty first IDAT gives the inflater nothing to do: ours refuses, the chain's libpng loader takes it.
  const auto empty_first = file({{"PLTE", plte}, {"IDAT", {}}, {"IDAT", rows}});
  EXPECT_EQ(LoadWith(LoadPngImage, empty_first, &image), -1);
  ASSERT_EQ(LoadFromBytes(empty_first, &image), 0);
  EXPECT_EQ(image.width, 2);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(PngDecoder, ARowOfAnUnknownFilterTypeIsUsedAsStored) {
  // Two rows each: the first of filter type 5, 7 or 255, the second Up, which adds the first row as it was stored.
  // Alpha is compared for RGBA alone: the other layouts have none.
  struct Case {
    const char* name;
    test::Bytes ihdr, raw;
    std::vector<uint32_t> argb;
  };
  const Case cases[] = {
      {"8-bit grey", Ihdr(2, 2, 8, 0), Of({5, 10, 20, 2, 1, 2}), {0xFF0A0A0A, 0xFF141414, 0xFF0B0B0B, 0xFF161616}},
      {"8-bit RGBA", Ihdr(1, 2, 8, 6), Of({7, 10, 20, 30, 40, 2, 1, 1, 1, 1}), {0x280A141E, 0x290B151F}},
      {"16-bit RGB", Ihdr(1, 2, 16, 2), Of({255, 10, 0, 20, 0, 30, 0, 2, 1, 0, 1, 0, 1, 0}), {0xFF0A141E, 0xFF0B151F}},
      {"4-bit grey", Ihdr(2, 2, 4, 0), Of({5, 0x12, 2, 0x11}), {0xFF111111, 0xFF222222, 0xFF222222, 0xFF333333}},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    const int loaded = LoadWith(LoadPngImage, MakePng(c.ihdr, c.raw), &image);
    EXPECT_EQ(loaded, 0) << c.name;
    if (loaded != 0) continue;
    EXPECT_EQ(Argb(&image, image.format.alpha_width != 0), c.argb) << c.name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

TEST(PngDecoder, AShortPaletteLeavesTheMissingEntriesBlack) {
  BASEIMAGE image{};
  const auto file = MakePng(Ihdr(2, 1, 2, 3), Of({0, 0x1B}), Of({10, 20, 30}));  // Indices 0, 1, 2, 3.
  ASSERT_EQ(LoadWith(LoadPngImage, file, &image), 0);
  EXPECT_EQ(image.format.palette[0] & 0xFFFFFF, 0x0A141Eu);
  EXPECT_EQ(image.format.palette[1] & 0xFFFFFF, 0u);
  EXPECT_EQ(image.format.palette[3] & 0xFFFFFF, 0u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(PngDecoder, SixteenBitKeysCompareTheHighBytes) {
  BASEIMAGE image{};
  ByteWriter w;
  w.Text("\x89PNG\r\n\x1a\n");
  Chunk(w, "IHDR", Ihdr(2, 1, 16, 0));
  Chunk(w, "tRNS", Of({0x12, 0x34}));
  Chunk(w, "IDAT", Deflate(Of({0, 0x12, 0x00, 0x13, 0x34})));
  Chunk(w, "IEND", {});
  ASSERT_EQ(LoadWith(LoadPngImage, w.Take(), &image), 0);
  EXPECT_EQ(Argb(&image), (std::vector<uint32_t>{0x00121212, 0xFF131313}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

}  // namespace
}  // namespace ReZev
