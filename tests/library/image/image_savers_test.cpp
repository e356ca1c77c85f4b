#include "library/image/image_savers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image_fixture.h"
#include "library/base/byte_reader.h"
#include "library/base/memory.h"
#include "library/image/color_convert.h"

namespace ReZev {
namespace {

using test_image::Argb;
using test_image::DecodeWithPillow;
using test_image::LargestDifference;

constexpr int kWidth = 13, kHeight = 7;

/// The test picture as an A8R8G8B8 image, read back from Pillow's own PNG.
BASEIMAGE Picture() {
  test::RunPython("from PIL import Image\n" + test_image::PillowGradient(kWidth, kHeight) + ".save('src.png')\n");
  BASEIMAGE image{};
  EXPECT_EQ(test_image::LoadFromBytes(test::ReadFile("src.png"), &image), 0);
  return image;
}

TEST(ImageSavers, SavedFilesOpenInPillowWithTheSamePixels) {
  BASEIMAGE image = Picture();
  const auto ours = Argb(&image);
  auto opaque = Argb(&image, false);

  ASSERT_EQ(SaveBaseImageToPng(u"out.png", &image, 6), 0);
  EXPECT_EQ(DecodeWithPillow("out.png").pixels, ours);
  ASSERT_EQ(SaveBaseImageToBmp(u"out.bmp", &image), 0);
  EXPECT_EQ(DecodeWithPillow("out.bmp").pixels, opaque);
  ASSERT_EQ(SaveBaseImageToDds(u"out.dds", &image, 0, 0), 0);
  EXPECT_EQ(DecodeWithPillow("out.dds").pixels, ours);
  ASSERT_EQ(SaveBaseImageToJpeg(u"out.jpg", &image, 95, 0), 0);
  // Lossy: compared with Pillow's own file of the same quality.
  test::RunPython("from PIL import Image\nImage.open('src.png').convert('RGB').save('pillow.jpg', quality=95)\n");
  const auto jpeg = DecodeWithPillow("out.jpg");
  EXPECT_EQ(jpeg.width, kWidth);
  EXPECT_LE(LargestDifference(jpeg.pixels, DecodeWithPillow("pillow.jpg").pixels), 2);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(ImageSavers, ScreenAndLoadedLayoutsSaveTheirColoursAsPng) {
  // The 16- and 32-bit screens, a grey picture and a DXT1 picture, each 4 x 4 of one colour worked out by hand.
  COLORFORMAT r565, xrgb, grey;
  // Fill the records; cannot fail.
  (void)CreateR5G6B5ColorFormat(&r565), (void)CreateXRGB8ColorFormat(&xrgb), (void)CreateGrayColorFormat(&grey);
  const struct {
    const char* name;
    const COLORFORMAT* format;
    uint32_t pixel;
    uint32_t saved;
  } cases[] = {
      {"R5G6B5", &r565, 0xF81F, 0xFFFF00FF},
      {"X8R8G8B8", &xrgb, 0xFF102030, 0xFF102030},
      {"grey", &grey, 200, 0xFFC8C8C8},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    ASSERT_EQ(CreateBaseImageOfFormat(4, 4, c.format, &image), 0) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * c.format->bytes_per_pixel, &c.pixel,
                    c.format->bytes_per_pixel);
    ASSERT_EQ(SaveBaseImageToPng(u"layout.png", &image, 6), 0) << c.name;
    EXPECT_EQ(DecodeWithPillow("layout.png").pixels, std::vector<uint32_t>(16, c.saved)) << c.name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  // One DXT1 block whose first colour is pure red and every index 0.
  constexpr uint8_t kRedBlock[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
  BASEIMAGE block{};
  (void)CreateARGB8ColorFormat(&block.format);  // Fills the record; cannot fail.
  block.format.type = 1, block.format.bit_depth = 4;
  block.width = block.height = 4;
  block.pixels = MemAlloc(sizeof kRedBlock);
  ASSERT_NE(block.pixels, nullptr);
  std::memcpy(block.pixels, kRedBlock, sizeof kRedBlock);
  ASSERT_EQ(SaveBaseImageToPng(u"block.png", &block, 6), 0);
  EXPECT_EQ(DecodeWithPillow("block.png").pixels, std::vector<uint32_t>(16, 0xFFFF0000));
  (void)ReleaseBaseImage(&block);  // Frees and clears the record; cannot fail.
}

TEST(ImageSavers, NarrowAndPaletteLayouts) {
  // X1R5G5B5: every 5-bit channel lands at the top of its byte (31 becomes 248).
  BASEIMAGE image{};
  COLORFORMAT x555;
  (void)CreateX1R5G5B5ColorFormat(&x555);  // Fills the record; cannot fail.
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &x555, &image), 0);
  *static_cast<uint16_t*>(image.pixels) = 0x7C1F;
  ASSERT_EQ(SaveBaseImageToBmp(u"narrow.bmp", &image), 0);
  const auto file = test::ReadFile("narrow.bmp");
  EXPECT_EQ(file.size(), 58u);
  ByteReader in{file};
  in.Seek(54);
  EXPECT_EQ(in.U8(), 248);
  EXPECT_EQ(in.U8(), 0);
  EXPECT_EQ(in.U8(), 248);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // 8-bit: palette at 54, pixels at 1078, rows of 8 bytes for a width of 5.
  ASSERT_EQ(CreatePal8BaseImage(5, 2, &image, 0), 0);
  std::memset(image.pixels, 9, static_cast<size_t>(image.pitch) * 2);
  ASSERT_EQ(SaveBaseImageToBmp(u"palette.bmp", &image), 0);
  const auto palette = test::ReadFile("palette.bmp");
  EXPECT_EQ(palette.size(), 1078u + 16);
  const auto decoded = DecodeWithPillow("palette.bmp");
  EXPECT_EQ(decoded.pixels[0], 0xFF000000 | image.format.palette[9]);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(ImageSavers, FloatLevelsOutsideTheUnitRangeAreSavedAsTheNearestByte) {
  // A float image (a float draw target read back, or a float file) may hold levels below 0 and above 1: each is
  // saved as the nearest level a byte holds, not wrapped round it.
  BASEIMAGE image{};
  COLORFORMAT floats;
  (void)CreateColorFormat(&floats, 0, 0, 0, 0, 0, 4, 32, 1);  // Fills the record; cannot fail.
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &floats, &image), 0);
  const std::array<float, 4> levels{2.0f, -1.0f, 0.5f, 1.5f};
  std::memcpy(image.pixels, levels.data(), sizeof levels);
  ASSERT_EQ(SaveBaseImageToPng(u"float.png", &image, 6), 0);
  EXPECT_EQ(DecodeWithPillow("float.png").pixels, std::vector<uint32_t>{0xFFFF007F});
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(ImageSavers, BmpHeadersAsPythonReadsThem) {
  BASEIMAGE colour{}, palette{};
  ASSERT_EQ(CreateFullColorBaseImage(1, 1, &colour), 0);
  ASSERT_EQ(CreatePal8BaseImage(5, 3, &palette, 1), 0);
  std::memset(colour.pixels, 7, 3);
  std::memset(palette.pixels, 0, static_cast<size_t>(palette.pitch) * 3);
  ASSERT_EQ(SaveBaseImageToBmp(u"colour.bmp", &colour), 0);
  ASSERT_EQ(SaveBaseImageToBmp(u"palette.bmp", &palette), 0);
  // Type, file size, reserved, pixel offset; header size, width, height, planes, bits, compression, the 20 bytes
  // after it; for the 8-bit file the largest fourth byte of the palette; the file length.
  const std::string fields = test::RunPython(
      "import struct\n"
      "for name in ('colour.bmp', 'palette.bmp'):\n"
      "    data = open(name, 'rb').read()\n"
      "    head = struct.unpack('<2sIIIIiiHHI20s', data[:54])\n"
      "    palette = max(data[54 + 3:1078:4]) if head[8] == 8 else 0\n"
      "    print(head[0].decode(), *head[1:10], sum(head[10]), palette, len(data))\n");
  EXPECT_EQ(fields,
            "BM 58 0 54 40 1 1 1 24 0 0 0 58\n"
            "BM 1102 0 1078 40 5 3 1 8 0 0 0 1102\n");
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&colour);
  (void)ReleaseBaseImage(&palette);
}

TEST(ImageSavers, DdsHeadersFollowTheImageFormat) {
  struct Case {
    const char* name;
    COLORFORMAT format;
    // Flags, pitch, pixel-format flags, code, bit count, the four masks, caps.
    std::array<uint32_t, 10> header;
  };
  auto mask_format = [](int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    COLORFORMAT f;
    (void)CreateColorFormat(&f, bits, r, g, b, a);  // Fills the record; cannot fail.
    return f;
  };
  auto channel_format = [](int count, int bits, int is_float) {
    COLORFORMAT f;
    (void)CreateColorFormat(&f, 0, 0, 0, 0, 0, count, bits, is_float);  // Fills the record; cannot fail.
    return f;
  };
  const Case cases[] = {
      {"A8R8G8B8",
       mask_format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
       {0x100F, 8, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x1002}},
      {"X8R8G8B8",
       mask_format(32, 0xFF0000, 0xFF00, 0xFF, 0),
       {0x100F, 8, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0x1000}},
      {"R5G6B5", mask_format(16, 0xF800, 0x7E0, 0x1F, 0), {0x100F, 4, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 0x1000}},
      {"half RGBA", channel_format(4, 16, 1), {0x100F, 16, 4, 113, 0, 0, 0, 0, 0, 0x1000}},
      {"float R", channel_format(1, 32, 1), {0x100F, 8, 4, 114, 0, 0, 0, 0, 0, 0x1000}},
      {"float RG", channel_format(2, 32, 1), {0x100F, 16, 4, 115, 0, 0, 0, 0, 0, 0x1000}},
      {"16-bit L", channel_format(1, 16, 0), {0x100F, 4, 4, 81, 0, 0, 0, 0, 0, 0x1000}},
      {"16-bit RG", channel_format(2, 16, 0), {0x100F, 8, 4, 34, 0, 0, 0, 0, 0, 0x1000}},
      {"16-bit RGBA", channel_format(4, 16, 0), {0x100F, 16, 4, 36, 0, 0, 0, 0, 0, 0x1000}},
      {"8-bit RG", channel_format(2, 8, 0), {0x100F, 4, 0x40, 0, 16, 0xFF00, 0xFF, 0, 0, 0x1000}},
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    ASSERT_EQ(CreateBaseImageOfFormat(2, 1, &c.format, &image), 0) << c.name;
    std::memset(image.pixels, 0, static_cast<size_t>(image.pitch));
    ASSERT_EQ(SaveBaseImageToDds(u"format.dds", &image, 0, 0), 0) << c.name;
    const auto file = test::ReadFile("format.dds");
    ByteReader in{file};
    EXPECT_EQ(in.Text(4), "DDS ") << c.name;
    EXPECT_EQ(in.U32(), 124u) << c.name;
    std::array<uint32_t, 10> header{};
    header[0] = in.U32();
    EXPECT_EQ(in.U32(), 1u) << c.name;  // Height.
    EXPECT_EQ(in.U32(), 2u) << c.name;  // Width.
    header[1] = in.U32();
    in.Seek(76);
    EXPECT_EQ(in.U32(), 32u) << c.name;
    for (int i = 2; i < 10; ++i) header[i] = in.U32();
    EXPECT_EQ(in.U32(), 0u) << c.name;  // No cube faces.
    EXPECT_EQ(header, c.header) << c.name;
    EXPECT_EQ(file.size(), 128 + 2u * image.format.bytes_per_pixel) << c.name;
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }

  // A cube map names its six faces; levels set their count, their flags and the complex and mip-map caps.
  BASEIMAGE faces[6]{};
  for (auto& face : faces) ASSERT_EQ(CreateARGB8BaseImage(1, 1, &face), 0);
  ASSERT_EQ(SaveBaseImageToDds(u"cube.dds", faces, 1, 0), 0);
  const auto cube_file = test::ReadFile("cube.dds");
  ByteReader cube{cube_file};
  cube.Seek(112);
  EXPECT_EQ(cube.U32(), 0xFE00u);
  ASSERT_EQ(SaveBaseImageToDds(u"levels.dds", faces, 0, 2), 0);
  const auto levels_file = test::ReadFile("levels.dds");
  ByteReader levels{levels_file};
  levels.Seek(108);
  EXPECT_EQ(levels.U32(), 0x40100Au);
  for (auto& face : faces) (void)ReleaseBaseImage(&face);  // Frees and clears the record; cannot fail.
}

TEST(ImageSavers, DdsLevelsArePaddedToEightBytes) {
  BASEIMAGE levels[2]{};
  ASSERT_EQ(CreateARGB8BaseImage(2, 2, &levels[0]), 0);
  ASSERT_EQ(CreateARGB8BaseImage(1, 1, &levels[1]), 0);
  std::memset(levels[0].pixels, 1, 16);
  std::memset(levels[1].pixels, 2, 4);
  ASSERT_EQ(SaveBaseImageToDds(u"levels.dds", levels, 0, 2), 0);
  const auto file = test::ReadFile("levels.dds");
  ASSERT_EQ(file.size(), 128u + 16 + 8);
  EXPECT_EQ(file[128 + 16], std::byte{2});
  EXPECT_EQ(file[128 + 20], std::byte{0});
  ByteReader header{file};
  header.Seek(8);
  EXPECT_EQ(header.U32(), 0x2100Fu);
  header.Seek(28);
  EXPECT_EQ(header.U32(), 2u);
  BASEIMAGE loaded{};
  ASSERT_EQ(test_image::LoadFromBytes(file, &loaded), 0);
  EXPECT_EQ(loaded.mip_map_count, 2);
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&loaded);
  for (auto& level : levels) (void)ReleaseBaseImage(&level);
}

TEST(ImageSavers, FailuresAreReported) {
  BASEIMAGE image{};
  ASSERT_EQ(CreateARGB8BaseImage(2, 2, &image), 0);
  // A folder where the file should go cannot be written.
  test::RunCommand("mkdir -p taken.png taken.bmp taken.jpg taken.dds");
  EXPECT_EQ(SaveBaseImageToPng(u"taken.png", &image, 6), -1);
  EXPECT_EQ(SaveBaseImageToBmp(u"taken.bmp", &image), -1);
  EXPECT_EQ(SaveBaseImageToJpeg(u"taken.jpg", &image, 90, 0), -1);
  EXPECT_EQ(SaveBaseImageToDds(u"taken.dds", &image, 0, 0), -1);
  // A layout the writer has no form for.
  image.format.bit_depth = 4;
  EXPECT_EQ(SaveBaseImageToBmp(u"four.bmp", &image), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  BASEIMAGE floats{};
  COLORFORMAT three;
  (void)CreateColorFormat(&three, 0, 0, 0, 0, 0, 3, 32, 1);  // Fills the record; cannot fail.
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &three, &floats), 0);
  EXPECT_EQ(SaveBaseImageToDds(u"three.dds", &floats, 0, 0), -1);
  (void)ReleaseBaseImage(&floats);  // Frees and clears the record; cannot fail.

  // Channels the pixel reader cannot read: DDS names the float width it lacks, and PNG and JPEG refuse what they
  // would otherwise save black.
  COLORFORMAT byte_floats, wide_channels;
  (void)CreateColorFormat(&byte_floats, 0, 0, 0, 0, 0, 4, 8, 1);     // Fills the record; cannot fail.
  (void)CreateColorFormat(&wide_channels, 0, 0, 0, 0, 0, 4, 16, 0);  // Fills the record; cannot fail.
  BASEIMAGE unreadable{};
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &byte_floats, &unreadable), 0);
  EXPECT_EQ(SaveBaseImageToDds(u"bytes.dds", &unreadable, 0, 0), -1);
  EXPECT_NE(test::ReadText("Log.txt").find("ＤＤＳセーブエラー：非対応のfloat型ビット数です"), std::string::npos);
  (void)ReleaseBaseImage(&unreadable);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &wide_channels, &unreadable), 0);
  EXPECT_EQ(SaveBaseImageToPng(u"wide.png", &unreadable, 6), -1);
  EXPECT_EQ(SaveBaseImageToJpeg(u"wide.jpg", &unreadable, 90, 0), -1);
  EXPECT_EQ(SaveBaseImageToDds(u"wide.dds", &unreadable, 0, 0), 0) << "DDS keeps the channels as they are";
  (void)ReleaseBaseImage(&unreadable);  // Frees and clears the record; cannot fail.
  // Integer channels of one to four bytes a pixel read black just the same (one byte through an empty palette, more
  // through masks of 0).
  for (const auto& [count, bits] : {std::pair{1, 8}, std::pair{2, 8}, std::pair{1, 16}, std::pair{2, 16}}) {
    COLORFORMAT narrow;
    (void)CreateColorFormat(&narrow, 0, 0, 0, 0, 0, count, bits, 0);  // Fills the record; cannot fail.
    ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &narrow, &unreadable), 0);
    std::memset(unreadable.pixels, 0xC0, static_cast<size_t>(narrow.bytes_per_pixel));
    EXPECT_EQ(SaveBaseImageToPng(u"narrow.png", &unreadable, 6), -1) << count << " x " << bits;
    EXPECT_EQ(SaveBaseImageToJpeg(u"narrow.jpg", &unreadable, 90, 0), -1) << count << " x " << bits;
    EXPECT_EQ(SaveBaseImageToDds(u"narrow.dds", &unreadable, 0, 0), 0) << count << " x " << bits;
    (void)ReleaseBaseImage(&unreadable);  // Frees and clears the record; cannot fail.
  }
}

}  // namespace
}  // namespace ReZev
