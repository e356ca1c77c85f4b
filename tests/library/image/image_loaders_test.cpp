#include "library/image/image_loaders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "image_fixture.h"
#include "library/base/byte_writer.h"
#include "library/image/block_image.h"
#include "library/image/jpeg_library.h"
#include "support/peak_memory.h"

namespace ReZev {
namespace {

using test_image::Argb;
using test_image::DecodeWithPillow;
using test_image::LargestDifference;
using test_image::LoadFromBytes;
using test_image::LoadWith;

constexpr int kWidth = 13, kHeight = 7;

/// The picture every conversion starts from, as src.png in the scratch folder.
void WriteSource() {
  test::RunPython("from PIL import Image\n" + test_image::PillowGradient(kWidth, kHeight) + ".save('src.png')\n");
}

struct Comparison {
  int difference;
  int width, height;
};

/// Our chain against Pillow on `path`, colour only unless `alpha`.
Comparison CompareWithPillow(const std::string& path, bool alpha) {
  BASEIMAGE image{};
  EXPECT_EQ(LoadFromBytes(test::ReadFile(path), &image), 0) << path;
  const auto reference = DecodeWithPillow(path);
  auto theirs = reference.pixels;
  if (!alpha)
    for (auto& p : theirs) p |= 0xFF000000;
  const Comparison result{LargestDifference(Argb(&image, alpha), theirs), image.width, image.height};
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  return result;
}

TEST(ImageLoaders, FilesMadeByImageMagickDecodeAsPillowDecodesThem) {
  WriteSource();
  struct Case {
    const char* file;
    const char* convert;
    bool alpha;
    int tolerance;
  };
  const Case cases[] = {
      {"plain24.bmp", "-alpha off BMP3:", false, 0},
      {"palette8.bmp", "-alpha off -colors 200 -type Palette BMP3:", false, 0},
      {"palette4.bmp", "-alpha off -colors 12 -type Palette -define bmp:format=bmp3 BMP3:", false, 0},
      {"rle8.bmp", "-alpha off -colors 60 -type Palette -compress RLE BMP3:", false, 0},
      {"v5.bmp", "BMP:", false, 0},
      {"rgb565.bmp", "-alpha off -define bmp:subtype=RGB565 BMP:", false, 0},
      {"mono.bmp", "-alpha off -monochrome BMP3:", false, 0},
      {"plain.tga", "", true, 0},
      {"rle.tga", "-compress RLE ", true, 0},
      {"colour24.tga", "-alpha off ", false, 0},
      {"colour.jpg", "-quality 92 ", false, 1},
      {"gray.jpg", "-colorspace Gray ", false, 1},
      {"argb.dds", "-define dds:compression=none -define dds:mipmaps=0 ", true, 0},
      {"dxt1.dds", "-alpha off -define dds:compression=dxt1 ", false, 2},
      {"dxt5.dds", "-define dds:compression=dxt5 ", true, 2},
  };
  for (const auto& c : cases) {
    test::RunCommand(std::string{"convert src.png "} + c.convert + c.file);
    const auto result = CompareWithPillow(c.file, c.alpha);
    EXPECT_LE(result.difference, c.tolerance) << c.file;
    EXPECT_EQ(result.width, kWidth) << c.file;
    EXPECT_EQ(result.height, kHeight) << c.file;
  }
}

TEST(ImageLoaders, TiffKeepsStraightColoursUnderPartialAlpha) {
  // Alphas 0, 160 and 255 only, so that undoing the premultiplication stays within one step. Unassociated alpha
  // (the default), in strips, stored premultiplied (associated), and none.
  test::RunPython(
      "from PIL import Image\n"
      "Image.frombytes('RGBA', (13, 7), bytes(v for y in range(7) for x in range(13) for v in "
      "((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 3) % 256, "
      "(0, 160, 255)[(x + y) % 3]))).save('src.png')\n");
  for (const char* options :
       {"", "-define tiff:rows-per-strip=2 -compress LZW ", "-define tiff:alpha=associated ", "-alpha off "}) {
    test::RunCommand(std::string{"convert src.png "} + options + "out.tif");
    BASEIMAGE image{};
    ASSERT_EQ(LoadFromBytes(test::ReadFile("out.tif"), &image), 0) << options;
    auto ours = Argb(&image);
    auto theirs = DecodeWithPillow("out.tif").pixels;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
      if ((theirs[i] >> 24) == 0) ours[i] = theirs[i] = 0;  // Colour under zero alpha is gone.
    EXPECT_LE(LargestDifference(ours, theirs), 1) << options;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

TEST(ImageLoaders, TiffStripsPackedAsTightlyAsTheirCompressionAllowsStillLoad) {
  // Black pictures pack best: about 64 to 1 in runs, 150 to 1 in codes and 680 to 1 deflated.
  test::RunPython(
      "from PIL import Image\n"
      "im = Image.new('RGB', (2048, 2048))\n"
      "for c in ('packbits', 'tiff_lzw', 'tiff_adobe_deflate', 'raw'): im.save(c + '.tif', compression=c)\n");
  for (const char* name : {"packbits", "tiff_lzw", "tiff_adobe_deflate", "raw"}) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadWith(LoadTiffImage, test::ReadFile(std::string{name} + ".tif"), &image), 0) << name;
    EXPECT_EQ(image.height, 2048) << name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  // Uncompressed strips that the file does not hold.
  auto cut = test::ReadFile("raw.tif");
  cut.resize(4096);
  BASEIMAGE image{};
  EXPECT_EQ(LoadWith(LoadTiffImage, cut, &image), -1);
}

TEST(ImageLoaders, TiffStripsOfACompressionNoCodecDecodesAreRefused) {
  // An 8 x 8 grey picture in one strip of 64 bytes; the same bytes load uncompressed.
  const auto tiff = [](uint16_t compression) {
    test::Bytes file;
    for (const int byte : {0x49, 0x49, 42, 0, 8, 0, 0, 0})
      file.push_back(static_cast<std::byte>(byte));  // "II", 42, at 8
    const auto put = [&file](uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::byte>(value >> (8 * i)));
    };
    const uint16_t kShort = 3, kLong = 4;
    const std::pair<uint16_t, uint32_t> tags[] = {{256, 8},   {257, 8}, {258, 8}, {259, compression}, {262, 1},
                                                  {273, 122}, {277, 1}, {278, 8}, {279, 64}};
    put(std::size(tags), 2);
    for (const auto& [tag, value] : tags) {
      const bool long_value = tag == 273 || tag == 279;
      put(tag, 2), put(long_value ? kLong : kShort, 2), put(1, 4), put(value, 4);
    }
    put(0, 4);  // No next directory.
    for (int i = 0; i < 64; ++i) file.push_back(static_cast<std::byte>(i * 4));
    return file;
  };
  BASEIMAGE image{};
  ASSERT_EQ(LoadWith(LoadTiffImage, tiff(1), &image), 0);
  EXPECT_EQ(image.width, 8);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadTiffImage, tiff(95), &image), -1);
}

TEST(ImageLoaders, FilesMadeByPillowDecodeAsPillowDecodesThem) {
  test::RunPython("from PIL import Image\nim = " + test_image::PillowGradient(kWidth, kHeight) +
                  "\n"
                  "im.save('pillow_rle.tga', rle=True)\n"
                  "im.convert('RGB').save('pillow.tga')\n"
                  "im.convert('P').save('pillow_mapped.tga')\n"
                  "im.convert('RGB').save('pillow_rle4.bmp')\n");
  for (const auto& [file, alpha] :
       {std::pair{"pillow_rle.tga", true}, {"pillow.tga", false}, {"pillow_mapped.tga", false}}) {
    const auto result = CompareWithPillow(file, alpha);
    EXPECT_EQ(result.difference, 0) << file;
  }
}

TEST(ImageLoaders, CmykJpegsComeOutAsPillowShowsThem) {
  test::RunCommand("convert -size 4x2 xc:white xc:red xc:black +append -colorspace CMYK -quality 100 cmyk.jpg");
  const auto result = CompareWithPillow("cmyk.jpg", false);
  EXPECT_LE(result.difference, 3);
  EXPECT_EQ(result.width, 12);
}

TEST(ImageLoaders, ACutJpegStillLoads) {
  WriteSource();
  test::RunCommand("convert src.png -quality 90 whole.jpg");
  auto bytes = test::ReadFile("whole.jpg");
  bytes.resize(bytes.size() * 2 / 3);
  BASEIMAGE image{};
  ASSERT_EQ(LoadFromBytes(bytes, &image), 0);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.pitch, kWidth * 3);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadFromBytes(test::ToBytes("\xFF"), &image), -1);
}

TEST(ImageLoaders, UnknownAndEmptyDataIsRefused) {
  BASEIMAGE image{};
  EXPECT_EQ(LoadFromBytes(test::ToBytes("just some text, not a picture\n"), &image), -1);
  EXPECT_EQ(LoadFromBytes({}, &image), -1);
  EXPECT_EQ(LoadFromBytes(test::ToBytes("BX"), &image), -1);
  EXPECT_EQ(image.pixels, nullptr);
}

// ---- Hand-made files ----

/// An 8-bit bottom-up BMP of `width` x `height` with a header of `header_size` bytes, indices i % 4, palette entry
/// i = (i * 60, 0, 0).
test::Bytes Bmp8(int width, int height, uint32_t header_size, const test::Bytes& data = {}) {
  const uint32_t stride = (width + 3) & ~3;
  ByteWriter w;
  w.Text("BM");
  w.U32(0);
  w.U32(0);
  w.U32(14 + header_size + 1024);
  w.U32(header_size);
  w.I32(width), w.I32(height);
  w.U16(1), w.U16(8);
  w.U32(data.empty() ? 0 : 1);
  w.Zeros(header_size - 20);
  for (uint32_t i = 0; i < 256; ++i) w.U32((i * 60 & 0xFF) << 16);
  if (!data.empty()) {
    w.Bytes(data);
  } else {
    for (int y = 0; y < height; ++y)
      for (uint32_t x = 0; x < stride; ++x) w.U8(static_cast<uint8_t>(x % 4));
  }
  return w.Take();
}

TEST(BmpLoader, ThePaletteFollowsTheRealHeader) {
  for (const uint32_t header : {40u, 108u, 124u}) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadFromBytes(Bmp8(3, 2, header), &image), 0) << header;
    EXPECT_EQ(Argb(&image, false),
              (std::vector<uint32_t>{0xFF000000, 0xFF3C0000, 0xFF780000, 0xFF000000, 0xFF3C0000, 0xFF780000}))
        << header;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

TEST(BmpLoader, SizesAreLimitedByTheDecodedBytesNotBySides) {
  // A long strip is an ordinary picture.
  BASEIMAGE image{};
  ASSERT_EQ(LoadFromBytes(Bmp8(40000, 1, 40), &image), 0);
  EXPECT_EQ(image.width, 40000);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A few header bytes that would unpack to 512 MiB of 1-bit pixels, or claim the most negative height.
  for (const auto& [width, height] : {std::pair{32768, 16384}, std::pair{1, INT32_MIN}}) {
    ByteWriter w;
    w.Text("BM");
    w.U32(0), w.U32(0), w.U32(62);
    w.U32(40), w.I32(width), w.I32(height), w.U16(1), w.U16(1), w.U32(0);
    w.Zeros(20);
    w.U32(0), w.U32(0xFFFFFF), w.U32(0);
    EXPECT_EQ(LoadWith(LoadBmpImage, w.Take(), &image), -1) << width;
  }
}

TEST(BmpLoader, RunsAndDeltasStayInsideTheImage) {
  struct Case {
    const char* name;
    test::Bytes runs;
    std::vector<uint8_t> bottom_row, top_row;
  };
  auto of = [](std::initializer_list<int> v) {
    test::Bytes out;
    for (int b : v) out.push_back(static_cast<std::byte>(b));
    return out;
  };
  const Case cases[] = {
      {"a run past the row end is cut", of({9, 2, 0, 1}), {2, 2, 2, 2}, {0, 0, 0, 0}},
      {"a delta moves right and up", of({0, 2, 1, 1, 1, 3, 0, 1}), {0, 0, 0, 0}, {0, 3, 0, 0}},
      {"an absolute run keeps even alignment", of({0, 3, 1, 2, 3, 0, 1, 1, 0, 1}), {1, 2, 3, 1}, {0, 0, 0, 0}},
      {"data without an end code", of({2, 1}), {1, 1, 0, 0}, {0, 0, 0, 0}},
      {"a delta far outside", of({0, 2, 255, 255, 4, 1, 0, 1}), {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadFromBytes(Bmp8(4, 2, 40, c.runs), &image), 0) << c.name;
    const auto* p = static_cast<const uint8_t*>(image.pixels);
    EXPECT_EQ(std::vector<uint8_t>(p + image.pitch, p + image.pitch + 4), c.bottom_row) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), c.top_row) << c.name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

TEST(BmpLoader, ShortPixelDataIsBlackAndThirtyTwoBitAlphaIsKept) {
  auto bytes = Bmp8(4, 2, 40);
  bytes.resize(bytes.size() - 1);  // Three bytes of the last stored row, the top one, are left.
  BASEIMAGE image{};
  ASSERT_EQ(LoadFromBytes(bytes, &image), 0);
  auto* p = static_cast<const uint8_t*>(image.pixels);
  EXPECT_EQ((std::vector<uint8_t>(p + image.pitch, p + image.pitch + 4)), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{0, 1, 2, 0}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // A read fails only when nothing is left: two bytes of pixel data are a picture, the rest black; none is refused.
  bytes.resize(bytes.size() - 5);
  ASSERT_EQ(LoadFromBytes(bytes, &image), 0);
  p = static_cast<const uint8_t*>(image.pixels);
  EXPECT_EQ((std::vector<uint8_t>(p + image.pitch, p + image.pitch + 4)), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  bytes.resize(bytes.size() - 2);
  EXPECT_EQ(LoadWith(LoadBmpImage, bytes, &image), -1);

  ByteWriter w;
  w.Text("BM");
  w.U32(0), w.U32(0), w.U32(54);
  w.U32(40), w.I32(1), w.I32(-1), w.U16(1), w.U16(32), w.U32(0);
  w.Zeros(20);
  w.U32(0x00102030);  // A fourth byte of 0 is transparent.
  ASSERT_EQ(LoadFromBytes(w.Take(), &image), 0);
  EXPECT_EQ(Argb(&image), (std::vector<uint32_t>{0x00102030}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(BmpLoader, OtherBitFieldsComeBackAsTwentyFourBitColourInEitherRowOrder) {
  for (const int32_t height : {2, -2}) {
    ByteWriter w;
    w.Text("BM");
    w.U32(0), w.U32(0), w.U32(66);
    w.U32(40), w.I32(1), w.I32(height), w.U16(1), w.U16(16), w.U32(3);
    w.Zeros(20);
    w.U32(0x0F00), w.U32(0x00F0), w.U32(0x000F);
    w.U16(0x0F00), w.U16(0);  // Red, then padding.
    w.U16(0x000F), w.U16(0);  // Blue.
    BASEIMAGE image{};
    ASSERT_EQ(LoadFromBytes(w.Take(), &image), 0);
    EXPECT_EQ(image.format.bytes_per_pixel, 3);
    const uint32_t first = height > 0 ? 0xFF0000FF : 0xFFFF0000, second = height > 0 ? 0xFFFF0000 : 0xFF0000FF;
    EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{first, second})) << height;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

/// A true-colour or colour-mapped TGA of 2 x 1 pixels.
test::Bytes Tga(uint8_t type, uint8_t map_type, uint16_t map_first, uint16_t map_length, uint8_t entry_bits,
                uint8_t depth, uint8_t descriptor, const test::Bytes& rest) {
  ByteWriter w;
  w.U8(0), w.U8(map_type), w.U8(type);
  w.U16(map_first), w.U16(map_length), w.U8(entry_bits);
  w.U16(0), w.U16(0), w.U16(2), w.U16(1);
  w.U8(depth), w.U8(descriptor);
  w.Bytes(rest);
  return w.Take();
}

test::Bytes Repeat(std::initializer_list<int> values, int times = 1) {
  test::Bytes out;
  for (int t = 0; t < times; ++t)
    for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

TEST(TgaLoader, ColourMapsAndRunsAreClipped) {
  BASEIMAGE image{};
  // True colour with a colour map: the map is skipped, not read as pixels.
  auto with_map = Repeat({9, 9, 9}, 3);
  const auto pixels = Repeat({1, 2, 3, 4, 5, 6});
  with_map.insert(with_map.end(), pixels.begin(), pixels.end());
  ASSERT_EQ(LoadFromBytes(Tga(2, 1, 0, 3, 24, 24, 0x20, with_map), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A map that starts at entry 250 with 20 entries: the last 14 cannot be indexed and are dropped.
  auto map = Repeat({0x10, 0x20, 0x30}, 20);
  const auto indices = Repeat({250, 255});
  map.insert(map.end(), indices.begin(), indices.end());
  ASSERT_EQ(LoadFromBytes(Tga(1, 1, 250, 20, 24, 8, 0x20, map), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF302010, 0xFF302010}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A map that starts at entry 256 or later has nothing an index can reach: every pixel is black. Type 1 and type 2
  // data cut short is one short read, decoded from what there is.
  ASSERT_EQ(LoadFromBytes(Tga(1, 1, 256, 1, 24, 8, 0x20, Repeat({0x10, 0x20, 0x30, 0, 0})), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF000000, 0xFF000000}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(LoadFromBytes(Tga(1, 1, 0, 1, 24, 8, 0x20, Repeat({0x10, 0x20, 0x30, 0})), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF302010, 0xFF302010}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(LoadFromBytes(Tga(2, 0, 0, 0, 0, 24, 0x20, Repeat({1, 2, 3, 4})), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF030201, 0xFF000004}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadTgaImage, Tga(2, 0, 0, 0, 0, 24, 0x20, {}), &image), -1);
  EXPECT_EQ(LoadWith(LoadTgaImage, Tga(1, 1, 0, 1, 24, 8, 0x20, Repeat({0x10, 0x20, 0x30})), &image), -1);

  // A run longer than the image stops at its last pixel.
  ASSERT_EQ(LoadFromBytes(Tga(10, 0, 0, 0, 0, 24, 0x20, Repeat({0xFF, 7, 8, 9})), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF090807, 0xFF090807}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Orientation: bottom-left stored rows flip, top-right rows reverse.
  ASSERT_EQ(LoadFromBytes(Tga(2, 0, 0, 0, 0, 24, 0x30, pixels), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF060504, 0xFF030201}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  EXPECT_EQ(LoadFromBytes(Tga(3, 0, 0, 0, 0, 8, 0x20, Repeat({1, 2})), &image), -1);  // Grey is not taken.

  // A footer ends the run-length data: its bytes are not read as packets.
  auto footed = Tga(10, 0, 0, 0, 0, 24, 0x20, Repeat({0x00, 1, 2, 3}));
  const auto footer = Repeat(
      {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0});
  footed.insert(footed.end(), footer.begin(), footer.end());
  ASSERT_EQ(LoadFromBytes(footed, &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF030201, 0xFF000000}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

test::Bytes Dds(uint32_t header_size, uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, uint32_t levels,
                uint32_t pixel_flags, uint32_t four_cc, uint32_t bits, std::array<uint32_t, 4> masks, uint32_t caps,
                uint32_t caps2, const test::Bytes& data) {
  ByteWriter w;
  w.Text("DDS ");
  w.U32(header_size), w.U32(flags), w.U32(height), w.U32(width), w.U32(pitch), w.U32(0), w.U32(levels);
  w.Zeros(44);
  w.U32(32), w.U32(pixel_flags), w.U32(four_cc), w.U32(bits);
  for (const uint32_t m : masks) w.U32(m);
  w.U32(caps), w.U32(caps2);
  w.Zeros(12);
  w.Bytes(data);
  return w.Take();
}

constexpr std::array<uint32_t, 4> kArgbMasks{0xFF0000, 0xFF00, 0xFF, 0xFF000000};

TEST(DdsLoader, LevelsAreSizedByTheirRealSizes) {
  // 8x2 ARGB with four levels: 8x2, 4x1, 2x1 and 1x1, 92 bytes.
  test::Bytes data(64 + 16 + 8 + 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>(i);
  BASEIMAGE image{};
  ASSERT_EQ(LoadFromBytes(Dds(124, 0x2100F, 8, 2, 32, 4, 0x41, 0, 32, kArgbMasks, 0x401008, 0, data), &image), 0);
  EXPECT_EQ(image.mip_map_count, 4);
  ASSERT_EQ(GetBaseImageDataSize(&image), 92);
  EXPECT_EQ(std::memcmp(image.pixels, data.data(), data.size()), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Cut after the second level: the image keeps the levels the file holds.
  data.resize(80);
  ASSERT_EQ(LoadFromBytes(Dds(124, 0x2100F, 8, 2, 32, 4, 0x41, 0, 32, kArgbMasks, 0x401008, 0, data), &image), 0);
  EXPECT_EQ(image.mip_map_count, 2);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A cube map of 2x2 faces with two levels (16 + 4 bytes each), cut in the second level of face 2: one level is
  // kept, and every face starts where a one-level cube map has it.
  test::Bytes cube(2 * 20 + 16 + 2);
  for (int face = 0; face < 3; ++face) cube[face * 20] = static_cast<std::byte>(0x10 + face);
  ASSERT_EQ(LoadFromBytes(Dds(124, 0x2100F, 2, 2, 8, 2, 0x41, 0, 32, kArgbMasks, 0x401008, 0xFE00, cube), &image), 0);
  EXPECT_EQ(image.mip_map_count, 1);
  EXPECT_EQ(image.cube_face_count, 6);
  const auto* faces = static_cast<const uint8_t*>(image.pixels);
  EXPECT_EQ((std::vector<int>{faces[0], faces[16], faces[32], faces[48]}), (std::vector<int>{0x10, 0x11, 0x12, 0}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(DdsLoader, FormatsAndRefusals) {
  struct Case {
    const char* name;
    test::Bytes file;
    int result, type, bytes_per_pixel;
  };
  constexpr auto dxt1 = 0x31545844u;  // "DXT1"
  const Case cases[] = {
      {"DXT1 6x6", Dds(124, 0x1007, 6, 6, 0, 0, 4, dxt1, 0, {}, 0x1000, 0, test::Bytes(32)), 0, 1, 4},
      {"half-float RGBA", Dds(124, 0x1007, 1, 1, 0, 0, 4, 113, 0, {}, 0x1000, 0, test::Bytes(8)), 0, 0, 8},
      {"R5G6B5 by number", Dds(124, 0x1007, 1, 1, 0, 0, 4, 23, 0, {}, 0x1000, 0, test::Bytes(2)), 0, 0, 2},
      {"unknown number", Dds(124, 0x1007, 1, 1, 0, 0, 4, 77, 0, {}, 0x1000, 0, test::Bytes(4)), -1, 0, 0},
      {"unknown code beside an RGB layout",
       Dds(124, 0x1007, 1, 1, 0, 0, 0x44, 0x44434241, 32, kArgbMasks, 0x1000, 0, test::Bytes(4)), 0, 0, 4},
      {"DX10 of another format", Dds(124, 0x1007, 1, 1, 0, 0, 4, 0x30315844, 0, {}, 0x1000, 0, test::Bytes(24)), -1, 0,
       0},
      {"header size 125", Dds(125, 0x1007, 1, 1, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(4)), -1, 0, 0},
      {"header size 3", Dds(3, 0x1007, 1, 1, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(4)), -1, 0, 0},
      {"pitch shorter than a row", Dds(124, 0x100F, 4, 1, 8, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(16)),
       -1, 0, 0},
      {"size past every limit",
       Dds(124, 0x1007, 65536, 65536, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(4)), -1, 0, 0},
      {"cube map of six faces", Dds(124, 0x1007, 1, 1, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1008, 0xFE00, test::Bytes(24)),
       0, 0, 4},
      {"no pixel data", Dds(124, 0x1007, 2, 2, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, {}), -1, 0, 0},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadWith(LoadDdsImage, c.file, &image), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(GetBaseImageDataSize(&image), static_cast<int64_t>(c.file.size()) - 128) << c.name;
      EXPECT_EQ(image.format.type, c.type) << c.name;
      EXPECT_EQ(image.format.bytes_per_pixel, c.bytes_per_pixel) << c.name;
    }
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }

  // A long strip is an ordinary picture: its bytes, not its sides, are limited.
  BASEIMAGE strip{};
  ASSERT_EQ(
      LoadWith(LoadDdsImage,
               Dds(124, 0x1007, 70000, 1, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(70000 * 4)), &strip),
      0);
  EXPECT_EQ(strip.width, 70000);
  (void)ReleaseBaseImage(&strip);  // Frees and clears the record; cannot fail.

  // A header of 100 bytes ends before the alpha mask: the fields after it are 0, and the pixels start at 104, where
  // the longer header's alpha mask lies (0xFF000000).
  BASEIMAGE image{};
  ASSERT_EQ(
      LoadWith(LoadDdsImage, Dds(100, 0x1007, 1, 1, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(4)), &image),
      0);
  EXPECT_EQ(image.format.alpha_mask, 0u);
  EXPECT_EQ(*static_cast<const uint32_t*>(image.pixels), 0xFF000000u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(DdsLoader, NarrowAndLuminanceLayoutsReadAsTheirColours) {
  // R3G3B2, by its number and by its masks: full red, then full green and blue.
  const test::Bytes narrow = Repeat({0xE0, 0x1F});
  for (const auto& file : {Dds(124, 0x1007, 2, 1, 0, 0, 4, 27, 0, {}, 0x1000, 0, narrow),
                           Dds(124, 0x1007, 2, 1, 0, 0, 0x40, 0, 8, {0xE0, 0x1C, 0x03, 0}, 0x1000, 0, narrow)}) {
    BASEIMAGE image{};
    ASSERT_EQ(LoadWith(LoadDdsImage, file, &image), 0);
    EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FFFF}));
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  // Masks a file may give an 8-bit layout: one of all 32 bits (a field whose top is far above any byte), and ones
  // with a gap, whose field is the lowest run of bits alone: 0xE3 reads bits 0 and 1, 0x1C bits 2 to 4.
  struct MaskCase {
    std::array<uint32_t, 4> masks;
    uint32_t argb;
  };
  for (const MaskCase& c :
       {MaskCase{{0xFFFFFFFF, 0x1C, 0x03, 0}, 0xFF00FFFF}, MaskCase{{0xE3, 0x1C, 0, 0}, 0xFFFFFF00}}) {
    BASEIMAGE image{};
    ASSERT_EQ(
        LoadWith(LoadDdsImage, Dds(124, 0x1007, 1, 1, 0, 0, 0x40, 0, 8, c.masks, 0x1000, 0, Repeat({0xFF})), &image),
        0);
    EXPECT_EQ(Argb(&image, false), std::vector<uint32_t>{c.argb}) << std::hex << c.masks[0];
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  // L16 is grey at every level: 2 x 2 with its 1 x 1 level, the samples 0x1234, 0x5678, 0x9ABC, 0xFF00 and 0x4000.
  const test::Bytes luminance = Repeat({0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0x00, 0xFF, 0x00, 0x40});
  BASEIMAGE image{};
  ASSERT_EQ(LoadWith(LoadDdsImage, Dds(124, 0x21007, 2, 2, 0, 2, 4, 81, 0, {}, 0x401008, 0, luminance), &image), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF121212, 0xFF565656, 0xFF9A9A9A, 0xFFFFFFFF}));
  EXPECT_EQ(image.mip_map_count, 2);
  ASSERT_EQ(GetBaseImageDataSize(&image), 5);
  EXPECT_EQ(static_cast<const uint8_t*>(image.pixels)[4], 0x40);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(ImageLoaders, AFewHeaderBytesCannotClaimAPictureTheFileDoesNotHold) {
  // Each file is a header of 8192 x 8192 pixels (or 8192 x 4096) with a little data after it; none of the formats
  // can pack that many pixels into so few bytes, so each is refused before its pixels are allocated. (Uncompressed
  // BMP and TGA pixels cut short are decoded from what there is, but never from 128 times fewer bytes.)
  auto bmp = [](int32_t side, size_t data) {
    ByteWriter w;
    w.Text("BM");
    w.U32(0), w.U32(0), w.U32(54);
    w.U32(40), w.I32(side), w.I32(side), w.U16(1), w.U16(24), w.U32(0);
    w.Zeros(20 + data);
    return w.Take();
  };
  auto bgra = [](uint32_t channels) {
    ByteWriter w;
    w.Text("BGRA"), w.U32(channels), w.U32(8192), w.U32(channels == 0x08080808 ? 8192 : 4096);
    w.Zeros(134);
    return w.Take();
  };
  auto tga = [](uint8_t type, const test::Bytes& data, uint16_t side = 8192) {
    ByteWriter w;
    w.U8(0), w.U8(0), w.U8(type), w.U16(0), w.U16(0), w.U8(0), w.U16(0), w.U16(0), w.U16(side), w.U16(side);
    w.U8(32), w.U8(0x20);
    w.Bytes(data);
    return w.Take();
  };
  // 100 run packets of 128 pixels each cover 12,800 pixels, far short of the 8191 rows before the last.
  const test::Bytes runs = Repeat({0xFF, 1, 2, 3, 4}, 100);
  const struct {
    const char* name;
    ImageLoader loader;
    test::Bytes file;
  } cases[] = {
      {"24-bit BMP", LoadBmpImage, bmp(8192, 96)},     {"true-colour TGA", LoadTgaImage, tga(2, test::Bytes(132))},
      {"8-bit BGRA", LoadBgraImage, bgra(0x08080808)}, {"16-bit BGRA", LoadBgraImage, bgra(0x10101010)},
      {"run-length TGA", LoadTgaImage, tga(10, runs)},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    EXPECT_EQ(LoadWith(c.loader, c.file, &image), -1) << c.name;
    EXPECT_EQ(image.pixels, nullptr) << c.name;
  }

  // At 64 x 64, 32 packets could reach into the last row: 31 runs and one single pixel load, the rest black. 31
  // packets could not.
  BASEIMAGE image{};
  auto short_runs = Repeat({0xFF, 1, 2, 3, 4}, 31);
  for (const int b : {0x00, 5, 6, 7, 8}) short_runs.push_back(static_cast<std::byte>(b));
  ASSERT_EQ(LoadWith(LoadTgaImage, tga(10, short_runs, 64), &image), 0);
  EXPECT_EQ(static_cast<const uint32_t*>(image.pixels)[31 * 128], 0x08070605u);
  EXPECT_EQ(static_cast<const uint32_t*>(image.pixels)[0], 0x04030201u);
  EXPECT_EQ(static_cast<const uint32_t*>(image.pixels)[64 * 64 - 1], 0u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadTgaImage, tga(10, Repeat({0xFF, 1, 2, 3, 4}, 31), 64), &image), -1);

  // 64 x 64 at 3 bytes is 12,288 bytes of rows: 96 bytes may stand for them, 95 may not.
  ASSERT_EQ(LoadWith(LoadBmpImage, bmp(64, 96), &image), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadBmpImage, bmp(64, 95), &image), -1);
}

TEST(ImageLoaders, CutBlockDataMustStandForThePictureItUnpacksTo) {
  // 64 x 64 unpacks to 16,384 bytes, of which 128 may stand for the picture and 127 may not, though they are more
  // than a 128th of the 2,048 (DXT1) or 4,096 (DXT5) stored bytes. BC7 is never unpacked: its own bytes count. A
  // whole file is backed by its own bytes and loads at any size the stored limit allows: 8196 x 8192 unpacks past
  // the decoded-image limit.
  constexpr auto dxt1 = 0x31545844u, dxt5 = 0x35545844u, dx10 = 0x30315844u;  // "DXT1", "DXT5", "DX10"
  auto dds = [](uint32_t code, uint32_t side_x, uint32_t side_y, size_t held) {
    test::Bytes data(held);
    if (code == dx10) {
      ByteWriter extension;
      extension.U32(98), extension.Zeros(16);  // BC7.
      data.insert(data.begin(), extension.View().begin(), extension.View().end());
    }
    return Dds(124, 0x1007, side_x, side_y, 0, 0, 4, code, 0, {}, 0x1000, 0, data);
  };
  auto dbim = [](size_t held) {
    ByteWriter w;  // DXT1, 64 x 64: 2,048 bytes claimed at offset 41.
    w.Text("DBIM");
    w.I32(64), w.I32(64), w.I32(0), w.I32(0), w.I32(0), w.U32(41), w.U64(2048);
    w.U8(1), w.U8(0), w.U8(0), w.U8(0), w.U8(0);
    w.Zeros(held);
    return w.Take();
  };
  const struct {
    const char* name;
    ImageLoader loader;
    test::Bytes file;
    int result;
  } cases[] = {
      {"DXT1 DDS holding 128 bytes", LoadDdsImage, dds(dxt1, 64, 64, 128), 0},
      {"DXT1 DDS holding 127 bytes", LoadDdsImage, dds(dxt1, 64, 64, 127), -1},
      {"DXT5 DDS holding 127 bytes", LoadDdsImage, dds(dxt5, 64, 64, 127), -1},
      {"BC7 DDS holding 32 bytes", LoadDdsImage, dds(dx10, 64, 64, 32), 0},
      {"DXT1 DBIM holding 128 bytes", LoadDbimImage, dbim(128), 0},
      {"DXT1 DBIM holding 127 bytes", LoadDbimImage, dbim(127), -1},
      {"whole DXT1 DDS of 8196 x 8192", LoadDdsImage, dds(dxt1, 8196, 8192, size_t{2049} * 2048 * 8), 0},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    EXPECT_EQ(LoadWith(c.loader, c.file, &image), c.result) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
}

/// A progressive colour JPEG of 16 x 16 grey pixels whose frame header then claims `width` x `height`.
test::Bytes ProgressiveJpegClaiming(uint16_t width, uint16_t height) {
  jpeg_compress_struct codec{};
  jpeg_error_mgr errors{};
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&codec, &buffer, &size);
  codec.image_width = 16, codec.image_height = 16;
  codec.input_components = 3;
  codec.in_color_space = JCS_RGB;
  jpeg_set_defaults(&codec);
  jpeg_simple_progression(&codec);
  jpeg_start_compress(&codec, TRUE);
  unsigned char row[16 * 3];
  std::memset(row, 128, sizeof row);
  for (JSAMPROW rows = row; codec.next_scanline < codec.image_height;) jpeg_write_scanlines(&codec, &rows, 1);
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  test::Bytes file(reinterpret_cast<const std::byte*>(buffer), reinterpret_cast<const std::byte*>(buffer) + size);
  std::free(buffer);
  // The progressive frame marker FF C2, its length, the sample precision, then height and width, big-endian.
  for (size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == std::byte{0xFF} && file[i + 1] == std::byte{0xC2}) {
      file[i + 5] = std::byte(height >> 8), file[i + 6] = std::byte(height & 0xFF);
      file[i + 7] = std::byte(width >> 8), file[i + 8] = std::byte(width & 0xFF);
      return file;
    }
  }
  ADD_FAILURE() << "no progressive frame header";
  return file;
}

TEST(ImageLoaders, AJpegHeaderClaimingAHugePictureIsRefusedBeforeTheDecoderTakesRoomForIt) {
  // 9,500 x 9,500 colour pixels are just over the decoded-image limit; a progressive decoder would first clear room
  // for every one of their coefficients, some 270 MB for these 500-odd bytes.
  const test::Bytes file = ProgressiveJpegClaiming(9500, 9500);
  ASSERT_LT(file.size(), 2000u);
  const long before = test::PeakResidentKiB(true);
  ASSERT_GT(before, 0);
  BASEIMAGE image{};
  EXPECT_EQ(LoadWith(LoadJpegImage, file, &image), -1);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_LT(test::PeakResidentKiB(false) - before, 64 * 1024) << "KiB held while refusing the file";

  // Within the limit the same kind of file loads, its missing scans left as the decoder fills them.
  ASSERT_EQ(LoadWith(LoadJpegImage, ProgressiveJpegClaiming(64, 48), &image), 0);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.pitch, 64 * 3);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(RawLoaders, BgraAndDbim) {
  BASEIMAGE image{};
  ByteWriter bgra;
  bgra.Text("BGRA"), bgra.U32(0x10101010), bgra.U32(1), bgra.U32(1);
  for (const uint16_t v : {0x1111, 0x2222, 0x3333, 0x4444}) bgra.U16(v);
  ASSERT_EQ(LoadFromBytes(bgra.Take(), &image), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(image.pixels), 0x44332211u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  auto dbim = [](uint8_t type, uint32_t data_size, int pitch, size_t data_bytes) {
    ByteWriter w;
    w.Text("DBIM");
    w.I32(4), w.I32(4), w.I32(pitch), w.I32(0), w.I32(0);
    w.U32(0);  // Offset, patched below.
    w.U64(data_size);
    w.U8(type), w.U8(0), w.U8(0), w.U8(0), w.U8(4);
    if (type == 0) {
      w.U8(32), w.U8(0), w.U8(0), w.U8(8), w.U8(8), w.U8(8), w.U8(8), w.U8(16), w.U8(8), w.U8(0), w.U8(24);
      for (const uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0u}) w.U32(m);
    }
    const uint32_t offset = static_cast<uint32_t>(w.Size());
    w.Zeros(data_bytes);
    auto bytes = w.Take();
    std::memcpy(bytes.data() + 24, &offset, 4);
    return bytes;
  };
  ASSERT_EQ(LoadFromBytes(dbim(0, 64, 16, 64), &image), 0);
  EXPECT_EQ(image.format.alpha_mask, 0xFF000000u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(LoadWith(LoadDbimImage, dbim(1, 8, 0, 8), &image), 0);
  EXPECT_EQ(image.format.red_mask, 0u);                                 // Only the five leading format bytes.
  (void)ReleaseBaseImage(&image);                                       // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadDbimImage, dbim(0, 32, 16, 32), &image), -1);  // Less data than 4 rows of 16 bytes.
  EXPECT_EQ(LoadWith(LoadDbimImage, dbim(0, 64, 8, 64), &image), -1);   // A pitch shorter than a row.
  EXPECT_EQ(LoadWith(LoadDbimImage, dbim(0, 64, 16, 0), &image), -1);   // No pixel data.
  auto bad_shift = dbim(0, 64, 16, 64);
  bad_shift[48] = std::byte{200};  // A red shift that is not its mask's.
  EXPECT_EQ(LoadWith(LoadDbimImage, bad_shift, &image), -1);

  // Channel formats: floats of 16 or 32 bits load, a 24-bit float (read as 32 bits a channel) does not.
  auto channels = [](uint8_t bits) {
    const uint8_t bytes = static_cast<uint8_t>(4 * bits / 8);
    ByteWriter w;
    w.Text("DBIM");
    w.I32(1), w.I32(1), w.I32(bytes), w.I32(0), w.I32(0);
    w.U32(41), w.U64(bytes);
    w.U8(0), w.U8(4), w.U8(bits), w.U8(1), w.U8(bytes);
    w.Zeros(bytes);
    return w.Take();
  };
  ASSERT_EQ(LoadWith(LoadDbimImage, channels(32), &image), 0);
  EXPECT_EQ(image.format.bytes_per_pixel, 16);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadDbimImage, channels(24), &image), -1);
}

TEST(ImageLoaders, PixelDataCutShortIsDecodedFromWhatThereIs) {
  // Each file holds 20 bytes of its pixel data, 1 to 20: they are the image's first bytes and the rest is black.
  test::Bytes part(20);
  for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<std::byte>(i + 1);
  constexpr auto dxt1 = 0x31545844u;  // "DXT1"
  ByteWriter bgra;
  bgra.Text("BGRA"), bgra.U32(0x08080808), bgra.U32(4), bgra.U32(4);
  bgra.Bytes(part);
  ByteWriter dbim;  // Four 8-bit channels, 4 x 4, pitch 16, 64 bytes claimed at offset 41.
  dbim.Text("DBIM");
  dbim.I32(4), dbim.I32(4), dbim.I32(16), dbim.I32(0), dbim.I32(0), dbim.U32(41), dbim.U64(64);
  dbim.U8(0), dbim.U8(4), dbim.U8(8), dbim.U8(0), dbim.U8(4);
  dbim.Bytes(part);
  const struct {
    const char* name;
    ImageLoader loader;
    test::Bytes file;
    int64_t size;
  } cases[] = {
      {"ARGB DDS", LoadDdsImage, Dds(124, 0x1007, 4, 4, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, part), 64},
      {"DXT1 DDS", LoadDdsImage, Dds(124, 0x1007, 16, 4, 0, 0, 4, dxt1, 0, {}, 0x1000, 0, part), 32},
      {"8-bit BGRA", LoadBgraImage, bgra.Take(), 64},
      {"DBIM", LoadDbimImage, dbim.Take(), 64},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    const int loaded = LoadWith(c.loader, c.file, &image);
    EXPECT_EQ(loaded, 0) << c.name;
    if (loaded != 0) continue;
    ASSERT_EQ(GetBaseImageDataSize(&image), c.size) << c.name;
    const auto* pixels = static_cast<const std::byte*>(image.pixels);
    EXPECT_EQ(test::Bytes(pixels, pixels + part.size()), part) << c.name;
    EXPECT_EQ(test::Bytes(pixels + part.size(), pixels + c.size), test::Bytes(c.size - part.size())) << c.name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }

  // 64 x 64 ARGB is 16,384 bytes: 128 of them may stand for it, 127 may not.
  BASEIMAGE image{};
  ASSERT_EQ(LoadWith(LoadDdsImage, Dds(124, 0x1007, 64, 64, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(128)),
                     &image),
            0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadWith(LoadDdsImage, Dds(124, 0x1007, 64, 64, 0, 0, 0x41, 0, 32, kArgbMasks, 0x1000, 0, test::Bytes(127)),
                     &image),
            -1);
  EXPECT_EQ(image.pixels, nullptr);
}

}  // namespace
}  // namespace ReZev
