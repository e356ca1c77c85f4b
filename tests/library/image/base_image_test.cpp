#include "library/image/base_image.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "library/image/image_tables.h"

namespace ReZev {
namespace {

COLORFORMAT Format(int (*create)(COLORFORMAT*)) {
  COLORFORMAT format{};
  create(&format);
  return format;
}

TEST(ColorFormat, PacksAndSplitsTheCommonLayouts) {
  const COLORFORMAT r5g6b5 = Format(CreateR5G6B5ColorFormat), x1r5g5b5 = Format(CreateX1R5G5B5ColorFormat),
                    xrgb = Format(CreateXRGB8ColorFormat), argb = Format(CreateARGB8ColorFormat);
  EXPECT_EQ(MakeColorFormatPixel(&r5g6b5, 255, 255, 255, 0), 0xFFFFu);
  EXPECT_EQ(MakeColorFormatPixel(&x1r5g5b5, 0, 0, 0, 0), 0x8000u);
  EXPECT_EQ(MakeColorFormatPixel(&xrgb, 1, 2, 3, 0), 0xFF010203u);
  int r, g, b, a;
  SplitColorFormatPixel(&r5g6b5, 0xFFFF, &r, &g, &b, &a);
  EXPECT_EQ((std::array{r, g, b, a}), (std::array{255, 255, 255, 0}));
  SplitColorFormatPixel(&argb, 0x80402010, &r, &g, &b, &a);
  EXPECT_EQ((std::array{r, g, b, a}), (std::array{0x40, 0x20, 0x10, 0x80}));
}

TEST(ColorFormat, ComponentsWiderThanAByteKeepTheirTopBits) {
  COLORFORMAT ten;  // A2R10G10B10, as a DDS file gives it.
  (void)CreateColorFormat(&ten, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000);  // Fills the record; cannot fail.
  EXPECT_EQ(MakeColorFormatPixel(&ten, 255, 255, 255, 255), 0xFFCFF3FCu);
  BASEIMAGE image{};
  image.format = ten;
  image.width = image.height = 1;
  image.pitch = 4;
  uint32_t pixel = 0xC0100401;  // Red, green and blue 0x001, 0x001, 0x001 below their top bits; alpha 3.
  image.pixels = &pixel;
  EXPECT_EQ(GetBaseImagePixelARGB(&image, 0, 0), 0xC0000000u);
  pixel = 0x5FD7F5FD;  // 0x1FD in each colour (top bits 0x7F), alpha 1.
  EXPECT_EQ(GetBaseImagePixelARGB(&image, 0, 0), 0x407F7F7Fu);
  // Split scales each component to 0 .. 255 by its full value, however wide: a 30-bit red at its top is 255.
  COLORFORMAT wide;
  (void)CreateColorFormat(&wide, 32, 0x3FFFFFFF, 0, 0, 0xC0000000);  // Fills the record; cannot fail.
  int r = -1, a = -1;
  SplitColorFormatPixel(&wide, 0xFFFFFFFF, &r, nullptr, nullptr, &a);
  EXPECT_EQ((std::array{r, a}), (std::array{255, 255}));
  SplitColorFormatPixel(&wide, 0x20000000, &r, nullptr, nullptr, nullptr);
  EXPECT_EQ(r, 127);  // 2^29 * 255 / (2^30 - 1)
}

TEST(ColorFormat, TheGeneralCreatorDerivesShiftsWidthsAndUnusedBits) {
  COLORFORMAT f;
  (void)CreateColorFormat(&f, 16, 0x7C00, 0x03E0, 0x001F, 0);  // Fills the record; cannot fail.
  EXPECT_EQ(f.unused_mask, 0x8000u);
  EXPECT_EQ(f.unused_shift, 15);
  EXPECT_EQ(f.unused_width, 1);
  EXPECT_EQ(f.red_shift, 10);
  EXPECT_EQ(f.red_width, 5);
  EXPECT_EQ(f.bytes_per_pixel, 2);
}

TEST(ColorFormat, DefaultPaletteAndNearestColourSearch) {
  COLORFORMAT f;
  (void)CreatePal8ColorFormat(&f, 0);  // Fills the record; cannot fail.
  EXPECT_EQ(f.palette[255], 0x00FFFFFFu);
  EXPECT_EQ(f.palette[128] ^ f.palette[0], 0x000000AAu);  // Blue only.
  EXPECT_EQ(f.palette[7], 0x00FF0000u);                   // Red takes the lowest three bits.
  f.palette[3] = f.palette[9] = 0x00123456;
  EXPECT_EQ(MakeColorFormatPixel(&f, 0x12, 0x34, 0x56, 0), 3u);
}

TEST(BaseImage, SinglePixelsReadAndWriteInEveryLayout) {
  BASEIMAGE image{};
  const COLORFORMAT r5g6b5 = Format(CreateR5G6B5ColorFormat);
  ASSERT_EQ(CreateBaseImageOfFormat(3, 2, &r5g6b5, &image), 0);
  EXPECT_EQ(image.pitch, 8);
  ASSERT_EQ(SetBaseImagePixel(&image, 2, 1, 255, 255, 255, 0), 0);
  EXPECT_EQ(GetBaseImagePixelARGB(&image, 2, 1), 0x00F8FCF8u);  // Left-aligned, not widened.
  EXPECT_EQ(SetBaseImagePixel(&image, 3, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(SetBaseImagePixel(&image, -1, 0, 0, 0, 0, 0), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(image.pixels, nullptr);

  ASSERT_EQ(CreateRGBAF32BaseImage(1, 1, &image), 0);
  ASSERT_EQ(SetBaseImagePixel(&image, 0, 0, 255, 51, 0, 255), 0);
  int r, g, b, a;
  ASSERT_EQ(GetBaseImagePixelRGBA(&image, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ((std::array{r, g, b, a}), (std::array{255, 51, 0, 255}));
  // A float file may hold any value: those past the int range, infinities and NaN read as the processor converts
  // them, the lowest int, and never as undefined behaviour.
  const float far[4] = {1e30f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2.0f};
  std::memcpy(image.pixels, far, sizeof far);
  ASSERT_EQ(GetBaseImagePixelRGBA(&image, 0, 0, &r, &g, &b, &a), 0);
  EXPECT_EQ((std::array{r, g, b, a}), (std::array{INT_MIN, INT_MIN, INT_MIN, 510}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(BaseImage, PaletteIndexScanAndSubImages) {
  BASEIMAGE image{};
  ASSERT_EQ(CreatePal8BaseImage(4, 2, &image, 0), 0);
  std::memset(image.pixels, 7, 8);
  static_cast<uint8_t*>(image.pixels)[5] = 42;
  EXPECT_EQ(GetBaseImageMaxPaletteIndex(&image), 42);
  BASEIMAGE view;
  EXPECT_EQ(CreateSubBaseImage(&image, 1, 1, 3, 2, &view), 0);
  EXPECT_EQ(static_cast<uint8_t*>(view.pixels)[0], 42);
  EXPECT_EQ(view.width, 2);
  EXPECT_EQ(CreateSubBaseImage(&image, 1, 0, 1, 2, &view), -1);
  EXPECT_EQ(CreateSubBaseImage(&image, 0, 0, 5, 2, &view), -1);
  image.mip_map_count = 1;  // A one-level image of a DDS file.
  EXPECT_EQ(CreateSubBaseImage(&image, 0, 0, 4, 2, &view), 0);
  image.format.type = 1;
  EXPECT_EQ(CreateSubBaseImage(&image, 0, 0, 4, 2, &view), -1);
  image.format.type = 0;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  BASEIMAGE full{};
  ASSERT_EQ(CreateFullColorBaseImage(1, 1, &full), 0);
  EXPECT_EQ(GetBaseImageMaxPaletteIndex(&full), -1);
  (void)ReleaseBaseImage(&full);  // Frees and clears the record; cannot fail.
}

TEST(BaseImage, DataSizeCountsPartialBlocksLevelsAndFaces) {
  struct Case {
    int type, width, height, levels, faces;
    int64_t bytes;
  };
  const Case cases[] = {
      {1, 4, 4, 3, 0, 8 + 8 + 8},
      {1, 5, 5, 0, 0, 4 * 8},        // Partial blocks are stored whole.
      {5, 8, 8, 0, 6, 4 * 16 * 6},   // Every face.
      {5, 9, 9, 2, 0, 9 * 16 + 16},  // 3x3 blocks, then one.
  };
  for (const auto& c : cases) {
    BASEIMAGE image{};
    image.format.type = static_cast<uint8_t>(c.type);
    image.width = c.width, image.height = c.height;
    image.mip_map_count = c.levels, image.cube_face_count = c.faces;
    EXPECT_EQ(GetBaseImageDataSize(&image), c.bytes) << c.type << ' ' << c.width;
  }
  BASEIMAGE plain{};
  (void)CreateARGB8ColorFormat(&plain.format);  // Fills the record; cannot fail.
  plain.width = 3, plain.height = 2, plain.pitch = 12;
  EXPECT_EQ(GetBaseImageDataSize(&plain), 24);
  plain.format.type = 9;
  EXPECT_EQ(GetBaseImageDataSize(&plain), -1);
}

TEST(BaseImage, HalfFloats) {
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0), 0.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(FloatToHalf(0.5f), 0x3800);
  EXPECT_EQ(FloatToHalf(1e-6f), 0);
}

TEST(BaseImage, AlphaFileNameGoesBeforeTheExtensionOfTheLastComponent) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"pic.png", u"pic_a.png"},       {u"pic", u"pic_a"},
      {u"dir.x\\pic", u"dir.x\\pic_a"}, {u"dir.x/pic.bmp", u"dir.x/pic_a.bmp"},
      {u"a.b.c", u"a.b_a.c"},
  };
  for (const auto& [name, expected] : cases) {
    char16_t out[64];
    ASSERT_EQ(MakeAlphaFileName(name.c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::u16string{out}, expected);
  }
  char16_t small[4];
  EXPECT_EQ(MakeAlphaFileName(u"pic.png", small, sizeof small), 0);
  EXPECT_EQ(std::u16string{small}, u"pic");
}

TEST(BaseImage, ModuleTablesHoldTheirDefinitions) {
  ASSERT_EQ(InitBaseImageModule(), 0);
  EXPECT_EQ(InitBaseImageModule(), -1);
  EXPECT_EQ(ClampTable[0], 0);
  EXPECT_EQ(ClampTable[kClampTableOffset + 200], 200);
  EXPECT_EQ(ClampTable[1279], 255);
  EXPECT_EQ(MulTable[255][128], 128);
  EXPECT_EQ(MulTable[100][200], 100 * 200 / 255);
  EXPECT_EQ(DivTable[100][0], 0);
  EXPECT_EQ(DivTable[100][50], 255);
  EXPECT_EQ(DivTable[50][200], 63);
  EXPECT_EQ(YuvTables.blue_from_u[0], 33062 * -128);
  EXPECT_EQ(EndBaseImageModule(), 0);
  EXPECT_EQ(EndBaseImageModule(), -1);
}

}  // namespace
}  // namespace ReZev
