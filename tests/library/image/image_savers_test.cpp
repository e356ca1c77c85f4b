#include "library/image/image_savers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image_fixture.h"
#include "library/base/byte_reader.h"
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
  ReleaseBaseImage(&image);
}

TEST(ImageSavers, NarrowAndPaletteLayouts) {
  // X1R5G5B5: every 5-bit channel lands at the top of its byte (31 becomes 248).
  BASEIMAGE image{};
  COLORFORMAT x555;
  CreateX1R5G5B5ColorFormat(&x555);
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
  ReleaseBaseImage(&image);

  // 8-bit: palette at 54, pixels at 1078, rows of 8 bytes for a width of 5.
  ASSERT_EQ(CreatePal8BaseImage(5, 2, &image, 0), 0);
  std::memset(image.pixels, 9, static_cast<size_t>(image.pitch) * 2);
  ASSERT_EQ(SaveBaseImageToBmp(u"palette.bmp", &image), 0);
  const auto palette = test::ReadFile("palette.bmp");
  EXPECT_EQ(palette.size(), 1078u + 16);
  const auto decoded = DecodeWithPillow("palette.bmp");
  EXPECT_EQ(decoded.pixels[0], 0xFF000000 | image.format.palette[9]);
  ReleaseBaseImage(&image);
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
  ReleaseBaseImage(&loaded);
  for (auto& level : levels) ReleaseBaseImage(&level);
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
  ReleaseBaseImage(&image);
  BASEIMAGE floats{};
  COLORFORMAT three;
  CreateColorFormat(&three, 0, 0, 0, 0, 0, 3, 32, 1);
  ASSERT_EQ(CreateBaseImageOfFormat(1, 1, &three, &floats), 0);
  EXPECT_EQ(SaveBaseImageToDds(u"three.dds", &floats, 0, 0), -1);
  ReleaseBaseImage(&floats);
}

}  // namespace
}  // namespace ReZev
