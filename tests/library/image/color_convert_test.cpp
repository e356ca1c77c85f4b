#include "library/image/color_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/image_blit.h"
#include "library/image/image_tables.h"

namespace ReZev {
namespace {

COLORFORMAT Masks(int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  COLORFORMAT f;
  (void)CreateColorFormat(&f, depth, r, g, b, a);  // Fills the record; cannot fail.
  return f;
}

const COLORFORMAT kArgb = Masks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const COLORFORMAT kXrgb = Masks(32, 0xFF0000, 0xFF00, 0xFF, 0);
const COLORFORMAT kXbgr = Masks(32, 0xFF, 0xFF00, 0xFF0000, 0);
const COLORFORMAT kAbgr = Masks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
const COLORFORMAT kRgb24 = Masks(24, 0xFF0000, 0xFF00, 0xFF, 0);
const COLORFORMAT kBgr24 = Masks(24, 0xFF, 0xFF00, 0xFF0000, 0);
const COLORFORMAT k565 = Masks(16, 0xF800, 0x07E0, 0x001F, 0);
const COLORFORMAT kX555 = Masks(16, 0x7C00, 0x03E0, 0x001F, 0);
const COLORFORMAT kA555 = Masks(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const COLORFORMAT k4444 = Masks(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

struct Options {
  int transparent_to_alpha = 0;
  uint32_t transparent = 0;
  int dither = 0;
  int destination_x = 0;
};

/// One pixel through the converter; the destination starts as 0xEE bytes.
uint32_t Convert(const COLORFORMAT& from, uint32_t pixel, const COLORFORMAT& to, const Options& o = {}) {
  uint8_t source[4], target[4];
  std::memcpy(source, &pixel, 4);
  std::memset(target, 0xEE, 4);
  const ImageRect rect{0, 0, 1, 1};
  EXPECT_EQ(ConvertColorFormatBlt(target, 4, &to, source, 4, &from, nullptr, 0, nullptr, 0, 0, &rect, 0,
                                  o.transparent_to_alpha, o.transparent, o.dither, 0, 0, 0, 0),
            0);
  uint32_t value = 0;
  std::memcpy(&value, target, to.bytes_per_pixel);
  return value;
}

// One pixel converted from one layout into another, and what it must become.
struct OnePixelCase {
  const char* name;
  const COLORFORMAT& from;
  uint32_t pixel;
  const COLORFORMAT& to;
  uint32_t expected;
};

TEST(ConvertColorFormatBlt, SpecialCasesWidenByShiftsAndTheGeneralRuleByScaling) {
  const OnePixelCase cases[] = {
      {"565 to X8R8G8B8 (special)", k565, 0xFFFF, kXrgb, 0x00F8FCF8},
      {"565 to A8R8G8B8 (general)", k565, 0xFFFF, kArgb, 0xFFFFFFFF},
      {"X555 white to 565", kX555, 0x7FFF, k565, 0xFFFF},
      {"X555 green 1 to 565 repeats the low bit", kX555, 0x0020, k565, 0x0060},
      {"R8G8B8 white to X555", kRgb24, 0xFFFFFF, kX555, 0x7FFF},
      {"B8G8R8 white to X555 sets bit 15", kBgr24, 0xFFFFFF, kX555, 0xFFFF},
      {"ARGB to XRGB keeps the alpha byte", kArgb, 0x80102030, kXrgb, 0x80102030},
      {"ARGB to XBGR (general)", kArgb, 0x80102030, kXbgr, 0xFF302010},
      {"565 red to R8G8B8", k565, 0xF800, kRgb24, 0xF80000},
      {"X555 to A4R4G4B4", kX555, 0x0021, k4444, 0xF000},
      {"ARGB to ABGR swaps red and blue", kArgb, 0x80102030, kAbgr, 0x80302010},
      {"A1R5G5B5 alpha bit to a full byte", kA555, 0xFC00, kAbgr, 0xFF0000F8},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.pixel, c.to), c.expected) << c.name;
}

TEST(ConvertColorFormatBlt, EverySpecialCaseOfTheCommonLayouts) {
  COLORFORMAT p8, c8, c8c8;
  (void)CreatePaletteColorFormat(&p8);  // Fills the record; cannot fail.
  p8.palette[1] = 0x00123456;
  // Fills the record; cannot fail.
  (void)CreateColorFormat(&c8, 0, 0, 0, 0, 0, 1, 8, 0);
  (void)CreateColorFormat(&c8c8, 0, 0, 0, 0, 0, 2, 8, 0);
  const COLORFORMAT k555x1 = Masks(16, 0xF800, 0x07C0, 0x003E, 0);
  // Red 0x12, green 0x34, blue 0x56 is 0x11AA in R5G6B5 and 0x08CA in the 5-5-5 layouts; narrow components
  // widen with zero low bits, and the unused bit is written as each row of the table says.
  const OnePixelCase cases[] = {
      {"P8 to R5G6B5", p8, 1, k565, 0x11AA},
      {"P8 to X1R5G5B5, bit 15 clear", p8, 1, kX555, 0x08CA},
      {"P8 to A8R8G8B8, opaque", p8, 1, kArgb, 0xFF123456},
      {"P8 to A8B8G8R8", p8, 1, kAbgr, 0xFF563412},
      {"P8 to X8R8G8B8, top byte set", p8, 1, kXrgb, 0xFF123456},
      {"B8G8R8 to R5G6B5", kBgr24, 0x563412, k565, 0x11AA},
      {"B8G8R8 to X1R5G5B5, bit 15 set", kBgr24, 0x563412, kX555, 0x88CA},
      {"B8G8R8 to A1R5G5B5", kBgr24, 0x563412, kA555, 0x88CA},
      {"B8G8R8 to X8R8G8B8", kBgr24, 0x563412, kXrgb, 0xFF123456},
      {"B8G8R8 to A8B8G8R8", kBgr24, 0x563412, kAbgr, 0xFF563412},
      {"R8G8B8 to R5G6B5", kRgb24, 0x123456, k565, 0x11AA},
      {"R8G8B8 to X1R5G5B5", kRgb24, 0x123456, kX555, 0x08CA},
      {"R8G8B8 to A8R8G8B8", kRgb24, 0x123456, kArgb, 0xFF123456},
      {"R8G8B8 to X8B8G8R8", kRgb24, 0x123456, kXbgr, 0xFF563412},
      {"X1R5G5B5 to A1R5G5B5 sets bit 15", kX555, 0x08CA, kA555, 0x88CA},
      {"X1R5G5B5 to A8R8G8B8 by shifts", kX555, 0x7FFF, kArgb, 0xFFF8F8F8},
      {"X1R5G5B5 to A8B8G8R8", kX555, 0x7C00, kAbgr, 0xFF0000F8},
      {"R5G6B5 to A8B8G8R8 by shifts", k565, 0xFFFF, kAbgr, 0xFFF8FCF8},
      {"R5G6B5 to A1R5G5B5", k565, 0x07E0, kA555, 0x83E0},
      {"R5G6B5 to X1R5G5B5", k565, 0x07E0, kX555, 0x03E0},
      {"R5G5B5X1 to R5G6B5", k555x1, 0xFFFF, k565, 0xFFDF},
      {"R5G5B5X1 to X1R5G5B5", k555x1, 0xF800, kX555, 0xFC00},
      {"R5G5B5X1 to A1R5G5B5", k555x1, 0xF800, kA555, 0xFC00},
      {"R5G5B5X1 to A4R4G4B4", k555x1, 0xF800, k4444, 0xFF00},
      {"R5G5B5X1 to A8R8G8B8", k555x1, 0xF800, kArgb, 0xFFF80000},
      {"R5G5B5X1 to A8B8G8R8", k555x1, 0xF800, kAbgr, 0xFF0000F8},
      {"X8B8G8R8 to X8R8G8B8", kXbgr, 0x00563412, kXrgb, 0xFF123456},
      {"X8B8G8R8 to A8R8G8B8", kXbgr, 0x00563412, kArgb, 0xFF123456},
      {"X8B8G8R8 to R5G6B5", kXbgr, 0x00563412, k565, 0x11AA},
      {"X8B8G8R8 to X1R5G5B5", kXbgr, 0x00563412, kX555, 0x08CA},
      {"X8R8G8B8 to R5G6B5", kXrgb, 0x00123456, k565, 0x11AA},
      {"X8R8G8B8 to X1R5G5B5", kXrgb, 0x00123456, kX555, 0x08CA},
      {"X8R8G8B8 to A8B8G8R8", kXrgb, 0x00123456, kAbgr, 0xFF563412},
      {"C8 to C8", c8, 0x40, c8, 0x40},
      {"C8 to X8R8G8B8", c8, 0x40, kXrgb, 0x40404040},
      {"C8 to A8B8G8R8", c8, 0x40, kAbgr, 0x40404040},
      {"C8C8 to C8C8", c8c8, 0x3412, c8c8, 0x3412},
      {"C8C8 to A8R8G8B8", c8c8, 0x3412, kArgb, 0x34123412},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.pixel, c.to), c.expected) << c.name;
}

TEST(ConvertColorFormatBlt, TransparentColourBecomesAlpha) {
  const Options key{.transparent_to_alpha = 1, .transparent = 0x00FF00FF};
  EXPECT_EQ(Convert(kRgb24, 0xFF00FF, kArgb, key), 0x00FF00FFu);
  EXPECT_EQ(Convert(kRgb24, 0xFF00FE, kArgb, key), 0xFFFF00FEu);
  EXPECT_EQ(Convert(k565, 0xF81F, kArgb, key) >> 24, 0u);
  // An X1R5G5B5 pixel whose unused bit is clear still matches the key of the same colour.
  EXPECT_EQ(Convert(kX555, 0x7C1F, kA555, key), 0x7C1Fu);
  EXPECT_EQ(Convert(kX555, 0xFC1F, kA555, key), 0x7C1Fu);
  EXPECT_EQ(Convert(kX555, 0x7C1E, kA555, key), 0xFC1Eu);
  // Into 8-bit components the unused bit does not hide the key either.
  EXPECT_EQ(Convert(kX555, 0x7C1F, kArgb, key), 0x00F800F8u);
  EXPECT_EQ(Convert(kX555, 0xFC1F, kArgb, key), 0x00F800F8u);
  EXPECT_EQ(Convert(kX555, 0xFC1E, kArgb, key), 0xFFF800F0u);
}

TEST(ConvertColorFormatBlt, EveryKeyedSpecialCase) {
  COLORFORMAT p8;
  (void)CreatePaletteColorFormat(&p8);  // Fills the record; cannot fail.
  p8.palette[1] = 0x00123456;
  p8.palette[2] = 0x00123457;
  const COLORFORMAT k555a1 = Masks(16, 0xF800, 0x07C0, 0x003E, 0x0001);
  // The key 0x123456 is 0x11AA in R5G6B5 and 0x08CA in the 5-5-5 layouts. Each source is compared in its own
  // terms: palette entries and 24-bit colours whole, 16-bit sources against the key reduced.
  const Options key{.transparent_to_alpha = 1, .transparent = 0x123456};
  const OnePixelCase cases[] = {
      {"P8 key to A1R5G5B5", p8, 1, kA555, 0x08CA},
      {"P8 other entry of the same 5-bit colour", p8, 2, kA555, 0x88CA},
      {"P8 key to A8R8G8B8", p8, 1, kArgb, 0x00123456},
      {"P8 other entry to A8B8G8R8", p8, 2, kAbgr, 0xFF573412},
      {"R8G8B8 key to A1R5G5B5", kRgb24, 0x123456, kA555, 0x08CA},
      {"R8G8B8 near the key stays opaque", kRgb24, 0x123457, kA555, 0x88CA},
      {"R8G8B8 key to A8B8G8R8", kRgb24, 0x123456, kAbgr, 0x00563412},
      {"B8G8R8 key to A8R8G8B8", kBgr24, 0x563412, kArgb, 0x00123456},
      {"B8G8R8 other to A1R5G5B5", kBgr24, 0x573412, kA555, 0x88CA},
      {"R5G6B5 key to A1R5G5B5", k565, 0x11AA, kA555, 0x08CA},
      {"R5G6B5 green 14 is not the key's 13", k565, 0x11CA, kA555, 0x88EA},
      {"R5G6B5 key to R5G5B5A1", k565, 0x11AA, k555a1, 0x1194},
      {"R5G6B5 key to A8R8G8B8 by shifts", k565, 0x11AA, kArgb, 0x00103450},
      {"R5G6B5 other to A8B8G8R8", k565, 0x11CA, kAbgr, 0xFF503810},
      {"X1R5G5B5 key to R5G5B5A1", kX555, 0x08CA, k555a1, 0x1194},
      {"X1R5G5B5 other to R5G5B5A1", kX555, 0x08CB, k555a1, 0x1197},
      {"X1R5G5B5 key with bit 15 to A8R8G8B8", kX555, 0x88CA, kArgb, 0x00103050},
      {"X8R8G8B8 key to A8B8G8R8", kXrgb, 0xAB123456, kAbgr, 0x00563412},
      {"X8R8G8B8 other to A8B8G8R8", kXrgb, 0x00123457, kAbgr, 0xFF573412},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.pixel, c.to, key), c.expected) << c.name;
}

TEST(ConvertColorFormatBlt, OrderedDitherRaisesComponentsAboveTheThreshold) {
  uint32_t source[2] = {0xFF070707, 0xFF070707};
  uint16_t target[2] = {};
  const ImageRect rect{0, 0, 2, 1};
  (void)ConvertColorFormatBlt(target, 4, &k565, source, 8, &kArgb, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0,
                              kDitherOrdered, 0, 0, 0, 0);  // The pixels are what is compared.
  EXPECT_EQ(target[0], 0x0841);
  EXPECT_EQ(target[1], 0x0841);
  (void)ConvertColorFormatBlt(target, 4, &k565, source, 8, &kArgb, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0,
                              kDitherNone, 0, 0, 0, 0);  // The pixels are what is compared.
  EXPECT_EQ(target[0], 0x0020);

  // Error carrying: the dropped bits of red (4 of 7 each time) add up to a unit every second pixel.
  uint32_t row[4] = {0xFF040000, 0xFF040000, 0xFF040000, 0xFF040000};
  uint16_t carried[4] = {};
  const ImageRect four{0, 0, 4, 1};
  (void)ConvertColorFormatBlt(carried, 8, &k565, row, 16, &kArgb, nullptr, 0, nullptr, 0, 0, &four, 0, 0, 0,
                              kDitherErrorCarry, 0, 0, 0, 0);  // The pixels are what is compared.
  EXPECT_EQ((std::array{carried[0] >> 11, carried[1] >> 11, carried[2] >> 11, carried[3] >> 11}),
            (std::array{0, 1, 0, 1}));
}

TEST(ConvertColorFormatBlt, ByteCasesAndRefusals) {
  COLORFORMAT palette, nibbles;
  (void)CreatePaletteColorFormat(&palette);  // Fills the record; cannot fail.
  nibbles = palette;
  nibbles.bit_depth = 4;
  const uint8_t bytes[3] = {3, 200, 17};
  uint8_t out[4] = {};
  const ImageRect rect{0, 0, 3, 1};
  EXPECT_EQ(ConvertColorFormatBlt(out, 4, &palette, bytes, 3, &palette, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0,
                                  0, 0, 0),
            200);
  const uint8_t low[3] = {1, 2, 3};
  EXPECT_EQ(ConvertColorFormatBlt(out, 4, &nibbles, low, 3, &palette, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0,
                                  0, 0, 0),
            0);
  EXPECT_EQ(out[0], 0x21);
  EXPECT_EQ(out[1], 3);
  out[2] = 0x55;
  EXPECT_EQ(ConvertColorFormatBlt(out, 4, &nibbles, low, 3, &palette, nullptr, 0, nullptr, 1, 0, &rect, 0, 0, 0, 0, 0,
                                  0, 0, 0),
            -1);
  const ImageRect empty{0, 0, 0, 1};
  EXPECT_EQ(ConvertColorFormatBlt(out, 4, &palette, bytes, 3, &palette, nullptr, 0, nullptr, 0, 0, &empty, 0, 0, 0, 0,
                                  0, 0, 0, 0),
            -1);

  COLORFORMAT c8, c8c8;
  // Fills the record; cannot fail.
  (void)CreateColorFormat(&c8, 0, 0, 0, 0, 0, 1, 8, 0);
  (void)CreateColorFormat(&c8c8, 0, 0, 0, 0, 0, 2, 8, 0);
  const uint8_t grey[2] = {0x40, 0x41};
  uint8_t pairs[4] = {};
  const ImageRect two{0, 0, 2, 1};
  (void)ConvertColorFormatBlt(pairs, 4, &c8c8, grey, 2, &c8, nullptr, 0, nullptr, 0, 0, &two, 0, 0, 0, 0, 0, 0, 0,
                              0);  // The pixels are what is compared.
  EXPECT_EQ((std::array{pairs[0], pairs[1], pairs[2], pairs[3]}), (std::array<uint8_t, 4>{0x40, 0x40, 0x41, 0x41}));
}

TEST(ConvertColorFormatBlt, CopyOptionsOfEachCase) {
  COLORFORMAT from_palette, to_palette;
  // Fills the record; cannot fail.
  (void)CreatePaletteColorFormat(&from_palette);
  (void)CreatePaletteColorFormat(&to_palette);
  std::memset(from_palette.palette, 0, sizeof from_palette.palette);
  std::memset(to_palette.palette, 0, sizeof to_palette.palette);
  from_palette.palette[5] = 0x00FF0000, from_palette.palette[2] = 0x00112233;
  to_palette.palette[9] = 0x00FF0000, to_palette.palette[3] = 0x0000FF00;
  struct Case {
    const char* name;
    const COLORFORMAT& from;
    std::array<uint32_t, 3> source;
    const COLORFORMAT& to;
    int reverse = 0, transparent_to_alpha = 0;
    uint32_t transparent = 0;
    int colour_off = 0, alpha_from_red = 0, skip_transparent = 0, palette_match = 0;
    std::array<uint32_t, 3> expected;  // Destination pixels start as 0xEE bytes.
  };
  const Case cases[] = {
      {"same layout skips the raw key",
       kXrgb,
       {0x00112233, 0x00445566, 0x00112233},
       kXrgb,
       0,
       0,
       0x00112233,
       0,
       0,
       1,
       0,
       {0xEEEEEEEE, 0x00445566, 0xEEEEEEEE}},
      {"same layout reversed", kXrgb, {1, 2, 3}, kXrgb, 1, 0, 0, 0, 0, 0, 0, {3, 2, 1}},
      {"X8R8G8B8 to A8R8G8B8 skips the key's colour bits",
       kXrgb,
       {0xAB112233, 0x00445566, 0},
       kArgb,
       0,
       0,
       0x00112233,
       0,
       0,
       1,
       0,
       {0xEEEEEEEE, 0xFF445566, 0xFF000000}},
      {"general rule skips the masked key",
       k565,
       {0xF81F, 0x001F, 0},
       kXrgb,
       0,
       0,
       0xF81F,
       0,
       0,
       1,
       0,
       {0xEEEEEEEE, 0xFF0000FF, 0xFF000000}},
      {"colour off keeps only alpha", kArgb, {0x80102030, 0, 0}, kArgb, 0, 0, 0, 1, 0, 0, 0, {0x80000000, 0, 0}},
      {"alpha from red", kXrgb, {0x00102030, 0, 0}, kArgb, 0, 0, 0, 0, 1, 0, 0, {0x10102030, 0, 0}},
      {"32-bit key to alpha ignores the unused byte",
       kXrgb,
       {0x77112233, 0x00112234, 0},
       kArgb,
       0,
       1,
       0x112233,
       0,
       0,
       0,
       0,
       {0x00112233, 0xFF112234, 0xFF000000}},
      {"palette entry key to alpha",
       from_palette,
       {2, 5, 0},
       kArgb,
       0,
       1,
       0x00112233,
       0,
       0,
       0,
       0,
       {0x00112233, 0xFFFF0000, 0xFF000000}},
      {"565 key to alpha widens by shifts",
       k565,
       {0xF81F, 0xF800, 0},
       kArgb,
       0,
       1,
       0xFF00FF,
       0,
       0,
       0,
       0,
       {0x00F800F8, 0xFFF80000, 0xFF000000}},
      {"palettes matched by colour", from_palette, {5, 0, 5}, to_palette, 0, 0, 0, 0, 0, 0, 1, {9, 0, 9}},
      {"colour into a palette by nearest entry",
       kRgb24,
       {0x00FF00, 0xFF0000, 0},
       to_palette,
       0,
       0,
       0,
       0,
       0,
       0,
       0,
       {3, 9, 0}},
  };
  for (const auto& c : cases) {
    uint8_t source[12] = {}, target[12];
    const int in = c.from.bytes_per_pixel, out = c.to.bytes_per_pixel;
    for (int i = 0; i < 3; ++i) std::memcpy(source + i * in, &c.source[i], static_cast<size_t>(in));
    std::memset(target, 0xEE, sizeof target);
    const ImageRect rect{0, 0, 3, 1};
    (void)ConvertColorFormatBlt(target, 12, &c.to, source, 12, &c.from, nullptr, 0, nullptr, 0, 0, &rect, c.reverse,
                                c.transparent_to_alpha, c.transparent, 0, c.colour_off, c.alpha_from_red,
                                c.skip_transparent,
                                c.palette_match);  // The pixels are what is compared.
    std::array<uint32_t, 3> got{};
    for (int i = 0; i < 3; ++i) std::memcpy(&got[i], target + i * out, static_cast<size_t>(out));
    std::array<uint32_t, 3> expected = c.expected;
    if (out < 4)
      for (int i = 0; i < 3; ++i)
        if (expected[i] == 0xEEEEEEEE) expected[i] &= (1u << (8 * out)) - 1;
    EXPECT_EQ(got, expected) << c.name;
  }

  // The alpha image's red becomes the alpha of a source without one.
  const uint32_t colour = 0x00102030, alpha = 0x007F0000;
  uint32_t target = 0;
  const ImageRect one{0, 0, 1, 1};
  (void)ConvertColorFormatBlt(&target, 4, &kArgb, &colour, 4, &kXrgb, &alpha, 4, &kXrgb, 0, 0, &one, 0, 0, 0, 0, 0, 0,
                              0, 0);  // The pixels are what is compared.
  EXPECT_EQ(target, 0x7F102030u);
}

TEST(ConvertColorFormatBlt, ByteChannelsInTheGeneralRuleStayInsideTheirPixels) {
  // One-byte channel pixels carry no masks: the general rule reads them as 0 and writes a colour's red, green, blue
  // and alpha in channel order, one byte each.
  COLORFORMAT c8;
  (void)CreateColorFormat(&c8, 0, 0, 0, 0, 0, 1, 8, 0);  // Fills the record; cannot fail.
  const uint8_t grey[3] = {0x40, 0x41, 0xAB};
  uint16_t wide[2] = {0xEEEE, 0xEEEE};
  const ImageRect two{0, 0, 2, 1};
  (void)ConvertColorFormatBlt(wide, 4, &k565, grey, 2, &c8, nullptr, 0, nullptr, 0, 0, &two, 0, 0, 0, 0, 0, 0, 0,
                              0);  // The pixels are what is compared.
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[1], 0);

  const uint16_t colour[2] = {0xFFFF, 0xFFFF};
  uint8_t narrow[3] = {0xEE, 0xEE, 0xEE};
  (void)ConvertColorFormatBlt(narrow, 2, &c8, colour, 4, &k565, nullptr, 0, nullptr, 0, 0, &two, 0, 0, 0, 0, 0, 0, 0,
                              0);  // The pixels are what is compared.
  EXPECT_EQ((std::array{narrow[0], narrow[1], narrow[2]}), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xEE}));

  COLORFORMAT c8c8;
  (void)CreateColorFormat(&c8c8, 0, 0, 0, 0, 0, 2, 8, 0);  // Fills the record; cannot fail.
  EXPECT_EQ(Convert(kXrgb, 0x00C84020, c8), 0xC8u);
  EXPECT_EQ(Convert(kXrgb, 0x00C84020, c8c8), 0x40C8u);
  EXPECT_EQ(Convert(k565, 0x8410, c8c8), 0x8183u);  // floor(16 * 255 / 31), floor(32 * 255 / 63)
}

TEST(ConvertColorFormatBlt, FloatChannelsRoundTripThroughTheGeneralRule) {
  COLORFORMAT rgba32f, half4;
  // Fills the record; cannot fail.
  (void)CreateColorFormat(&rgba32f, 0, 0, 0, 0, 0, 4, 32, 1);
  (void)CreateColorFormat(&half4, 0, 0, 0, 0, 0, 4, 16, 1);
  const float source[4] = {1.0f, 0.5f, 0.0f, 2.0f};
  uint32_t argb = 0;
  const ImageRect rect{0, 0, 1, 1};
  EXPECT_EQ(ConvertColorFormatBlt(&argb, 4, &kArgb, source, 16, &rgba32f, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0,
                                  0, 0, 0, 0),
            0);
  EXPECT_EQ(argb, 0xFFFF7F00u);
  uint16_t halves[4] = {};
  EXPECT_EQ(ConvertColorFormatBlt(halves, 8, &half4, &argb, 4, &kArgb, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0,
                                  0, 0, 0),
            0);
  EXPECT_EQ(halves[0], 0x3C00);
  EXPECT_NEAR(HalfToFloat(halves[1]), 127 / 255.0, 1e-3);
}

TEST(BaseImageOps, BltClipsNegativeSourcePositions) {
  BASEIMAGE source{}, target{};
  ASSERT_EQ(CreateXRGB8BaseImage(5, 1, &source), 0);
  ASSERT_EQ(CreateXRGB8BaseImage(8, 1, &target), 0);
  for (uint32_t x = 0; x < 5; ++x) static_cast<uint32_t*>(source.pixels)[x] = 0xFF000000 | x;
  std::memset(target.pixels, 0, 32);
  ASSERT_EQ(BltBaseImage(-3, 0, 5, 1, 1, 0, &source, &target), 0);
  const auto* out = static_cast<const uint32_t*>(target.pixels);
  EXPECT_EQ(out[3], 0u);
  EXPECT_EQ(out[4], 0xFF000000u);
  EXPECT_EQ(out[5], 0xFF000001u);
  EXPECT_EQ(out[6], 0u);
  // Positions and sizes at the ends of the int range clip to nothing, or to what lies inside both images.
  const struct {
    int sx, sy, w, h, dx, dy;
  } far[] = {{INT_MIN, 0, -1, 1, 0, 0},      {INT_MIN, 0, INT_MAX, 1, 1, 0}, {0, 0, 5, 1, INT_MIN, 0},
             {0, 0, INT_MAX, 1, INT_MIN, 0}, {INT_MAX, 0, 5, 1, 0, 0},       {0, INT_MIN, 1, -1, 0, INT_MAX}};
  for (const auto& c : far) {
    std::memset(target.pixels, 0, 32);
    EXPECT_EQ(BltBaseImage(c.sx, c.sy, c.w, c.h, c.dx, c.dy, &source, &target), 0) << c.sx << ',' << c.dx;
    EXPECT_EQ(std::count(out, out + 8, 0u), 8) << c.sx << ',' << c.dx;
  }
  std::memset(target.pixels, 0, 32);
  ASSERT_EQ(BltBaseImage(0, 0, INT_MAX, INT_MAX, 6, 0, &source, &target), 0);
  EXPECT_EQ(out[6], 0xFF000000u);
  EXPECT_EQ(out[7], 0xFF000001u);
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&source);
  (void)ReleaseBaseImage(&target);
}

// A copy the converter refuses (a deep source into a nibble image at an odd column) is reported, not passed as
// done: the target keeps its bytes.
TEST(BaseImageOps, BltReportsACopyTheConverterRefuses) {
  BASEIMAGE source{};
  ASSERT_EQ(CreateXRGB8BaseImage(2, 1, &source), 0);
  uint8_t nibbles[2] = {0x55, 0x55};
  BASEIMAGE target{};
  (void)CreatePaletteColorFormat(&target.format);  // Fills the record; cannot fail.
  target.format.bit_depth = 4;
  target.width = 4, target.height = 1, target.pitch = 2, target.pixels = nibbles;
  EXPECT_EQ(BltBaseImage(0, 0, 2, 1, 1, 0, &source, &target), -1);
  EXPECT_EQ(nibbles[0], 0x55);
  EXPECT_EQ(nibbles[1], 0x55);
  (void)ReleaseBaseImage(&source);  // Frees and clears the record; cannot fail.
}

TEST(BaseImageOps, MirroringABlockImageDecompressesItFirst) {
  BASEIMAGE image{};
  (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  image.format.type = 1;
  image.width = 4, image.height = 4;
  image.pixels = MemAlloc(8);
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0};  // Pixel 1 blue, the rest red.
  std::memcpy(image.pixels, block, 8);
  ASSERT_EQ(MirrorBaseImageHorizontal(&image), 0);
  EXPECT_EQ(image.format.type, 0);
  EXPECT_EQ(GetBaseImagePixelARGB(&image, 2, 0), 0xFF0000FFu);
  EXPECT_EQ(GetBaseImagePixelARGB(&image, 1, 0), 0xFFFF0000u);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  image.format.type = 7;
  image.width = 4, image.height = 4;
  image.pixels = MemAlloc(16);
  EXPECT_EQ(MirrorBaseImageHorizontal(&image), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(BaseImageOps, CirclesHalvingAndFills) {
  BASEIMAGE image{};
  ASSERT_EQ(CreatePal8BaseImage(11, 11, &image, 0), 0);
  std::memset(image.pixels, 0, static_cast<size_t>(image.pitch) * 11);
  image.format.palette[1] = 0x00FF0000;  // Packing picks index 1 for red.
  ASSERT_EQ(DrawCircleBaseImage(&image, 5, 5, 2, 255, 0, 0, 0, 1), 0);
  const std::pair<int, int> spans[] = {{4, 6}, {3, 7}, {3, 7}, {3, 7}, {4, 6}};
  for (int row = 0; row < 11; ++row) {
    const auto* p = static_cast<const uint8_t*>(image.pixels) + row * image.pitch;
    for (int x = 0; x < 11; ++x) {
      const bool inside = row >= 3 && row <= 7 && x >= spans[row - 3].first && x <= spans[row - 3].second;
      EXPECT_EQ(p[x], inside ? 1 : 0) << row << ',' << x;
    }
  }
  std::memset(image.pixels, 0, static_cast<size_t>(image.pitch) * 11);
  EXPECT_EQ(DrawCircleBaseImage(&image, 5, 5, 0, 255, 0, 0, 0, 0), 0);
  int count = 0;
  for (int i = 0; i < image.pitch * 11; ++i) count += static_cast<const uint8_t*>(image.pixels)[i];
  EXPECT_EQ(count, 1);
  EXPECT_EQ(FillBaseImageRect(&image, 11, 0, 1, 1, 9, 0, 0, 0), -1);
  EXPECT_EQ(FillBaseImageRect(&image, -2, 0, 4, 1, 9, 0, 0, 0), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(image.pixels)[1], 9);
  EXPECT_EQ(static_cast<const uint8_t*>(image.pixels)[2], 0);
  // Wholly left of the image: nothing is left after clipping, which is no refusal.
  EXPECT_EQ(FillBaseImageRect(&image, -5, 0, 3, 1, 9, 0, 0, 0), 0);
  EXPECT_EQ(ClearBaseImageRect(&image, 0, -4, 1, 2), 0);
  EXPECT_EQ(ClearBaseImageRect(&image, 0, 0, 1, 0), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  const uint32_t column[4] = {0x10203040, 0x30405060, 0x00000000, 0xFEFEFEFE};
  uint32_t halves[2] = {};
  EXPECT_EQ(DownscaleHalfBlt(&kArgb, halves, 4, column, 4, 0, 0, 0, 0, 1, 4), 0);
  EXPECT_EQ(halves[0], 0x20304050u);
  EXPECT_EQ(halves[1], 0x7F7F7F7Fu);
  EXPECT_EQ(DownscaleHalfBlt(&kArgb, halves, 4, column, 4, 0, 0, 0, 0, 3, 2), -1);

  // A circle whose centre lies at the ends of the range draws nothing and stays in its arithmetic.
  ASSERT_EQ(CreatePal8BaseImage(4, 4, &image, 0), 0);
  for (const auto& [x, y] : {std::pair{INT_MAX - 1, 2}, std::pair{2, INT_MIN + 1}, std::pair{INT_MIN, INT_MAX}}) {
    for (const int fill : {0, 1}) EXPECT_EQ(DrawCircleBaseImage(&image, x, y, 5, 255, 0, 0, 0, fill), 0);
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(BaseImageOps, HalvingAveragesEveryChannelFormat) {
  // A 2 x 2 block of each layout halves to one pixel, channel by channel: integers truncating, floats exactly.
  auto format = [](int channels, int bits, int floats) {
    COLORFORMAT f{};
    (void)CreateColorFormat(&f, 0, 0, 0, 0, 0, channels, bits, floats);  // Fills the record; cannot fail.
    return f;
  };
  std::array<uint8_t, 64> out{};
  const uint8_t r8[4] = {10, 21, 30, 40};  // Rows of two pixels, pitch 2.
  ASSERT_EQ(DownscaleHalfBlt(std::array{format(1, 8, 0)}.data(), out.data(), 1, r8, 2, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(out[0], 25);  // (10 + 21 + 30 + 40) / 4, truncated.

  const uint16_t rg16[8] = {1000, 2, 3000, 4, 5001, 6, 7000, 8};  // Pitch 8: two pixels of two channels.
  ASSERT_EQ(DownscaleHalfBlt(std::array{format(2, 16, 0)}.data(), out.data(), 4, rg16, 8, 0, 0, 0, 0, 2, 2), 0);
  uint16_t halved[2];
  std::memcpy(halved, out.data(), sizeof halved);
  EXPECT_EQ(halved[0], 4000);
  EXPECT_EQ(halved[1], 5);

  const float rgba32[8] = {0.25f, 1, 0, 2, 0.75f, 3, 1, -2};  // One row of two pixels.
  ASSERT_EQ(DownscaleHalfBlt(std::array{format(4, 32, 1)}.data(), out.data(), 16, rgba32, 32, 0, 0, 0, 0, 2, 1), 0);
  float floats[4];
  std::memcpy(floats, out.data(), sizeof floats);
  EXPECT_EQ((std::array{floats[0], floats[1], floats[2], floats[3]}), (std::array{0.5f, 2.0f, 0.5f, 0.0f}));

  uint16_t rgba16[8];  // A column of two pixels, pitch 8.
  const float column_values[8] = {0.5f, 1, 0, 4, 1.5f, 0, 1, 2};
  for (int i = 0; i < 8; ++i) rgba16[i] = FloatToHalf(column_values[i]);
  ASSERT_EQ(DownscaleHalfBlt(std::array{format(4, 16, 1)}.data(), out.data(), 8, rgba16, 8, 0, 0, 0, 0, 1, 2), 0);
  for (int c = 0; c < 4; ++c) {
    uint16_t half;
    std::memcpy(&half, out.data() + 2 * c, 2);
    EXPECT_EQ(HalfToFloat(half), (std::array{1.0f, 0.5f, 0.5f, 3.0f})[c]) << c;
  }
  // A one-pixel level is copied whole, all sixteen bytes of it.
  out.fill(0);
  ASSERT_EQ(DownscaleHalfBlt(std::array{format(4, 32, 1)}.data(), out.data(), 16, rgba32, 32, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(std::memcmp(out.data(), rgba32, 16), 0);
}

TEST(BaseImageOps, PremultipliedAlphaAndBitmaps) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  BASEIMAGE image{};
  ASSERT_EQ(CreateARGB8BaseImage(1, 1, &image), 0);
  *static_cast<uint32_t*>(image.pixels) = 0x80FF4020;
  ASSERT_EQ(ConvertBaseImageToPremultipliedAlpha(&image), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(image.pixels), 0x80802010u);

  DibInfo info{};
  void* pixels = nullptr;
  ASSERT_EQ(ConvertBaseImageToDIB(&image, &info, &pixels, 0, 0), 1);
  EXPECT_EQ(info.header.bit_count, 24);
  EXPECT_EQ(info.header.height, -1);
  const auto* bgr = static_cast<const uint8_t*>(pixels);
  EXPECT_EQ((std::array{bgr[0], bgr[1], bgr[2]}), (std::array<uint8_t, 3>{0x10, 0x20, 0x80}));
  MemFree(pixels);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A bottom-up 4-bit bitmap into 24-bit colour.
  DibInfo four{};
  four.header = {40, 3, 2, 1, 4, kDibPlain, 0, 0, 0, 0, 0};
  four.colours[1] = 0x00112233;
  four.colours[2] = 0x00445566;
  const uint8_t rows[8] = {0x12, 0x00, 0, 0, 0x21, 0x10, 0, 0};
  BASEIMAGE from{};
  ASSERT_EQ(CreateBaseImageFromDIB(&four, rows, sizeof rows, &from, 0), 1);
  EXPECT_EQ(GetBaseImagePixelARGB(&from, 0, 0), 0x00445566u);  // Top row is the file's last.
  EXPECT_EQ(GetBaseImagePixelARGB(&from, 2, 0), 0x00112233u);
  EXPECT_EQ(GetBaseImagePixelARGB(&from, 1, 1), 0x00445566u);
  (void)ReleaseBaseImage(&from);  // Frees and clears the record; cannot fail.

  // A top-down bitmap is taken over only when its buffer holds every row.
  DibInfo direct{};
  direct.header = {40, 1, -2, 1, 24, kDibPlain, 0, 0, 0, 0, 0};
  const uint8_t both[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(CreateBaseImageFromDIB(&direct, both, sizeof both, &from, 0), 0);
  EXPECT_EQ(from.pixels, both);
  from.pixels = nullptr;
  ASSERT_EQ(CreateBaseImageFromDIB(&direct, both, 4, &from, 0), 1);
  EXPECT_NE(from.pixels, both);
  EXPECT_EQ(GetBaseImagePixelARGB(&from, 0, 0), 0x00030201u);
  EXPECT_EQ(GetBaseImagePixelARGB(&from, 0, 1), 0u);
  (void)ReleaseBaseImage(&from);  // Frees and clears the record; cannot fail.
  // The most negative height has no row count in 32 bits.
  direct.header.height = INT32_MIN;
  EXPECT_EQ(CreateBaseImageFromDIB(&direct, both, sizeof both, &from, 0), -1);
  EXPECT_EQ(from.pixels, nullptr);
}

}  // namespace
}  // namespace ReZev
