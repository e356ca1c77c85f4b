// Worked values of the blend rules, the mapping of the stretched blit, and requests that must not draw outside
// the destination or at all.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "library/raster/blit.h"
#include "support/raster_images.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

using test::raster::FromMemImg;
using test::raster::OwnedImage;
using test::raster::RefImage;

enum class Kind { kDirect, kAlpha, kPalette };

struct Worked {
  const char* what;
  int color_type, mode, param;
  uint32_t bright;
  Kind kind;
  uint32_t source;  // a pixel, or the palette entry drawn through index 0
  uint32_t dest, expected;
  bool scaled = false;      // stretched 1 x 1 to 2 x 1
  bool full_graph = false;  // a blend graph weighing every pixel by 255
};

const Worked kWorked[] = {
    {"alpha blend 128 of 200 over 100", 1, 1, 128, 0xFFFFFF, Kind::kDirect, 0x00C8C8C8, 0x00646464, 0x00969696},
    {"multiply 128 by 200", 1, 4, 0, 0xFFFFFF, Kind::kDirect, 0x00808080, 0x00C8C8C8, 0x00646464},
    {"add carries out of blue", 1, 2, 255, 0xFFFFFF, Kind::kDirect, 0x000000C8, 0x00000064, 0x000001FF},
    {"inverted 55 over 0 at 255", 1, 10, 255, 0xFFFFFF, Kind::kDirect, 0x00373737, 0x00000000, 0x00C7C7C7},
    {"multiply white over 255", 1, 4, 0, 0xFFFFFF, Kind::kDirect, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
    {"subtract black from black", 1, 3, 255, 0xFFFFFF, Kind::kDirect, 0x00000000, 0x00000000, 0x00010100},
    {"add black clears byte 3", 1, 2, 255, 0xFFFFFF, Kind::kDirect, 0x00000000, 0xFF123456, 0x00123456},
    {"alpha blend 255 copies whole", 1, 1, 255, 0xFFFFFF, Kind::kDirect, 0xAB123456, 0x00000000, 0xAB123456},
    {"palette entry copied whole", 1, 0, 0, 0xFFFFFF, Kind::kPalette, 0x7F010203, 0x00000000, 0x7F010203},
    {"black bright keeps byte 3", 1, 0, 0, 0x000000, Kind::kDirect, 0x00FFFFFF, 0xEE112233, 0xEE000000},
    {"bright with byte 3 is white", 1, 0, 0, 0xFFFFFFFF, Kind::kDirect, 0x12345678, 0x00000000, 0x12345678},
    {"modes 10 and 11 at 0 keep", 1, 11, 0, 0xFFFFFF, Kind::kDirect, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"graph 255 never copies fully", 1, 0, 0, 0xFFFFFF, Kind::kDirect, 0x000000FF, 0x00000000, 0x000000FE, false, true},
    {"graph 255 and alpha 255", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0xFF0000FF, 0x00000000, 0x000000FD, true, true},
    {"stretched alpha 255 blends", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0xFFFFFFFF, 0x00000000, 0x00FEFEFE, true},
    {"stretched palette subtracts 0", 1, 3, 0, 0xFFFFFF, Kind::kPalette, 0x00000000, 0x00000000, 0x00010100, true},
    {"plain palette at 0 draws nothing", 1, 3, 0, 0xFFFFFF, Kind::kPalette, 0x00000000, 0x00000000, 0x00000000},
    {"add 129 at 255, a = 255 weighed", 1, 2, 255, 0xFFFFFF, Kind::kAlpha, 0xFF000081, 0x00000000, 0x0000007F, true},
    {"16: blend 128 of red 31 over 0", 0, 1, 128, 0xFFFFFF, Kind::kDirect, 0xF800, 0x0000, 15u << 11},
    {"16: blend 128 of red 0 over 31", 0, 1, 128, 0xFFFFFF, Kind::kDirect, 0x0000, 0xF800, 16u << 11},
    {"16: graph 255 gives 30 of 31", 0, 0, 0, 0xFFFFFF, Kind::kDirect, 0xF800, 0x0000, 30u << 11, false, true},
    {"16: stretched alpha 255 gives 30", 0, 0, 0, 0xFFFFFF, Kind::kAlpha, 0x00FFF800, 0x0000, 30u << 11, true},
    {"16: multiply white by white", 0, 4, 0, 0xFFFFFF, Kind::kDirect, 0xFFFF, 0xFFFF, 0xF7DE},
    {"16: add blue 1 to 31", 0, 2, 255, 0xFFFFFF, Kind::kDirect, 0x0001, 0x001F, 0x003F},
    {"16: subtract zero from 0", 0, 3, 128, 0xFFFFFF, Kind::kDirect, 0x0000, 0x0000, 0x0800},
    {"16: subtract zero from white", 0, 3, 128, 0xFFFFFF, Kind::kDirect, 0x0000, 0xFFFF, 0xFFDF},
    {"16: subtract zero from 1234", 0, 3, 128, 0xFFFFFF, Kind::kDirect, 0x0000, 0x1234, 0x1A14},
    {"16: inverted at 255 complements", 0, 10, 255, 0xFFFFFF, Kind::kDirect, 0x1234, 0x0000, 0xEDCB},
    {"16: palette subtracts 0 stretched", 0, 3, 0, 0xFFFFFF, Kind::kPalette, 0x0000, 0x07E0, 0x0FC0, true},
    {"16: colour word copied, alpha off", 0, 0, 0, 0xFFFFFF, Kind::kAlpha, 0x00001234, 0xFFFF, 0x1234},
    {"16: tinted alpha source weighs", 0, 0, 0, 0xFFFFFE, Kind::kAlpha, 0x0080001F, 0x0000, 0x000F},
};

class BlitRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  void SetUp() override {
    const MemImgRect area{0, 0, 1 << 20, 1 << 20};
    (void)MemImg_SetDrawArea(&area);    // A store: always 0.
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
    MemImg_SetBlendGraphParam(0, 255);  // every weight 255
  }
};

RefImage Solid(int color_type, int width, int height, uint32_t value) {
  RefImage image;
  image.color_type = color_type;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, value);
  return image;
}

TEST_F(BlitRules, GiveTheWorkedValues) {
  for (const auto& c : kWorked) {
    (void)MemImg_SetBlendMode(c.mode, c.param);  // A store: always 0.
    (void)MemImg_SetBright(c.bright);            // A store: always 0.
    RefImage source = Solid(c.color_type, 1, 1, c.source);
    source.alpha = c.kind == Kind::kAlpha;
    if (c.kind == Kind::kPalette) {
      source.palette = true;
      source.entries[0] = c.source;
      source.pixels[0] = 0;
      source.key = 1;
    }
    OwnedImage src, dest, graph;
    test::raster::ToMemImg(source, src);
    test::raster::ToMemImg(Solid(c.color_type, 2, 1, c.dest), dest);
    test::raster::GraphImage({0}, 1, 1, graph);
    const MEMIMG* blend_graph = c.full_graph ? graph.get() : nullptr;
    if (c.scaled) {
      const MemImgRect rect{0, 0, 2, 1};
      MemImg_BlitScaled(dest.get(), src.get(), &rect, 0, blend_graph);
    } else {
      MemImg_BlitPlain(dest.get(), src.get(), 0, 0, 0, blend_graph);
    }
    EXPECT_EQ(FromMemImg(dest.image, c.color_type).At(0, 0), c.expected) << c.what;
  }
}

// The transparent colour is compared with the whole key value: a 32-bit pixel's fourth byte counts, a 16-bit
// colour word never matches a colour with bits above 15, and a palette source compares its index, not its entry.
TEST_F(BlitRules, TheTransparentColourMatchesTheWholeKeyValue) {
  struct Case {
    const char* what;
    int color_type;
    bool palette;
    uint32_t key, pixel;
    bool skipped;
  };
  const Case cases[] = {
      {"32: the fourth byte counts", 1, false, 0x00123456, 0xFF123456, false},
      {"32: the whole pixel matches", 1, false, 0xFF123456, 0xFF123456, true},
      {"16: bits above 15 never match", 0, false, 0x00011234, 0x1234, false},
      {"16: the colour word matches", 0, false, 0x1234, 0x1234, true},
      {"palette: the index matches", 1, true, 7, 7, true},
      {"palette: bits above the index byte", 0, true, 0x107, 7, false},
  };
  constexpr uint32_t kEntry = 0x0000F81F, kBackdrop = 0x00000421;
  for (const auto& c : cases) {
    for (const bool scaled : {false, true}) {
      RefImage source = Solid(c.color_type, 1, 1, c.pixel);
      source.palette = c.palette;
      source.entries[c.pixel & 0xFF] = kEntry;
      source.key = c.key;
      OwnedImage src, dest;
      test::raster::ToMemImg(source, src);
      test::raster::ToMemImg(Solid(c.color_type, 2, 1, kBackdrop), dest);
      const MemImgRect rect{0, 0, 2, 1};
      if (scaled) {
        MemImg_BlitScaled(dest.get(), src.get(), &rect, 1, nullptr);
      } else {
        MemImg_BlitPlain(dest.get(), src.get(), 0, 0, 1, nullptr);
      }
      const uint32_t drawn = c.palette ? kEntry : c.pixel;
      EXPECT_EQ(FromMemImg(dest.image, c.color_type).At(0, 0), c.skipped ? kBackdrop : drawn)
          << c.what << (scaled ? ", stretched" : "");
    }
  }
}

// Destination columns against source columns, for stretches and shrinks, mirrored or not.
TEST_F(BlitRules, StretchMapsColumnsByTheirStartingEdge) {
  struct Case {
    int source_width, x1, x2;
    std::vector<uint32_t> columns;
  };
  const Case cases[] = {{2, 0, 4, {0, 0, 1, 1}},    {4, 0, 2, {0, 2}},          {2, 0, 3, {0, 0, 1}}, {3, 0, 2, {0, 1}},
                        {3, 0, 5, {0, 0, 1, 1, 2}}, {3, 5, 0, {2, 2, 1, 1, 0}}, {2, 2, 0, {1, 0}}};
  for (const auto& c : cases) {
    RefImage source = Solid(1, c.source_width, 1, 0);
    source.palette = true;
    for (int i = 0; i < 256; ++i) source.entries[i] = static_cast<uint32_t>(i);
    for (int x = 0; x < c.source_width; ++x) source.At(x, 0) = static_cast<uint32_t>(x);
    OwnedImage src, dest;
    test::raster::ToMemImg(source, src);
    const int width = static_cast<int>(c.columns.size());
    test::raster::ToMemImg(Solid(1, width, 1, 0xDEAD), dest);
    const MemImgRect rect{c.x1, 0, c.x2, 1};
    MemImg_BlitScaled(dest.get(), src.get(), &rect, 0, nullptr);
    EXPECT_EQ(FromMemImg(dest.image, 1).pixels, c.columns) << c.source_width << " into " << c.x1 << ".." << c.x2;
  }
}

// With transparency on, a sprite's alpha-0 pixels stay out in every mode but multiply when it is tested pixel by
// pixel (clipped, say): multiplied by alpha 0 they turn black. Drawn whole by its run map it leaves them all out.
TEST_F(BlitRules, AlphaZeroPixelsStayOutButAMultiplyTestedPixelByPixelBlackensThem) {
  for (const int color_type : {0, 1}) {
    for (const int mode : {0, 1, 2, 3, 4, 10, 11}) {
      (void)MemImg_SetBlendMode(mode, 128);                                                  // A store: always 0.
      RefImage source = Solid(color_type, 4, 1, color_type == 1 ? 0x00FFFFFF : 0x0000FFFF);  // alpha 0
      source.alpha = true;
      const uint32_t backdrop = color_type == 1 ? 0xEE808080 : 0x8410;
      const uint32_t drawn = mode != 4 ? backdrop : color_type == 1 ? 0xEE000000 : 0x0000;
      OwnedImage src, clipped, whole;
      test::raster::ToMemImg(source, src, /*aux=*/true);
      test::raster::ToMemImg(Solid(color_type, 4, 1, backdrop), clipped);
      test::raster::ToMemImg(Solid(color_type, 4, 1, backdrop), whole);
      MemImg_BlitPlain(clipped.get(), src.get(), -1, 0, 1, nullptr);
      MemImg_BlitPlain(whole.get(), src.get(), 0, 0, 1, nullptr);
      EXPECT_EQ(FromMemImg(clipped.image, color_type).pixels, (std::vector<uint32_t>{drawn, drawn, drawn, backdrop}))
          << "type " << color_type << " mode " << mode;
      EXPECT_EQ(FromMemImg(whole.image, color_type).pixels, std::vector<uint32_t>(4, backdrop))
          << "type " << color_type << " mode " << mode;
    }
  }
}

// With the flag at exactly 1 a whole source is drawn by its run map alone: the pixels a run marks transparent are
// passed over whatever they hold, rows are found by walking the codes, and a flag of 2 or a clipped draw tests
// every pixel instead. None of these pixels is the transparent colour, so only the map can leave some out.
TEST_F(BlitRules, AValidRunMapDecidesWhichPixelsAreDrawn) {
  for (const bool alpha : {false, true}) {
    RefImage source = Solid(1, 6, 2, 0xFF00FF00);  // green, alpha 255
    source.alpha = alpha;
    source.key = 0x12345678;
    OwnedImage src;
    test::raster::ToMemImg(source, src, /*aux=*/true);
    const uint8_t map[] = {3, 65, kRunEndOfRow, 65, 3, kRunEndOfRow};  // 4 out, 2 in; 2 in, 4 out
    std::memcpy(src->Store->RunMap, map, sizeof map);
    struct Draw {
      int x, transparency;
      std::vector<uint32_t> row0, row1;
    };
    const uint32_t o = 0x00000000, g = 0xFF00FF00;                         // a whole copy, fourth byte included
    const Draw draws[] = {{0, 1, {o, o, o, o, g, g}, {g, g, o, o, o, o}},  // the map
                          {0, 2, {g, g, g, g, g, g}, {g, g, g, g, g, g}},  // every pixel tested
                          {-1, 1, {g, g, g, g, g, o}, {g, g, g, g, g, o}}};
    for (const auto& d : draws) {
      OwnedImage dest;
      test::raster::ToMemImg(Solid(1, 6, 2, 0), dest);
      MemImg_BlitPlain(dest.get(), src.get(), d.x, 0, d.transparency, nullptr);
      const RefImage out = FromMemImg(dest.image, 1);
      EXPECT_EQ(std::vector<uint32_t>(out.pixels.begin(), out.pixels.begin() + 6), d.row0)
          << "alpha " << alpha << " x " << d.x << " flag " << d.transparency;
      EXPECT_EQ(std::vector<uint32_t>(out.pixels.begin() + 6, out.pixels.end()), d.row1)
          << "alpha " << alpha << " x " << d.x << " flag " << d.transparency;
    }
  }
}

// A destination that is itself drawn through its run map must not keep a map of its old pixels.
TEST_F(BlitRules, DrawingIntoAnImageInvalidatesItsRunMap) {
  OwnedImage src, dest;
  test::raster::ToMemImg(Solid(1, 2, 2, 0x00FFFFFF), src);
  test::raster::ToMemImg(Solid(1, 4, 4, 0), dest, /*aux=*/true);
  ASSERT_EQ(dest->Store->RunMapValid, 1);
  MemImg_BlitPlain(dest.get(), src.get(), 1, 1, 0, nullptr);
  EXPECT_EQ(dest->Store->RunMapValid, 0);
  MemImg_RebuildAuxiliary(dest.get());
  const MemImgRect rect{0, 0, 3, 3};
  MemImg_BlitScaled(dest.get(), src.get(), &rect, 0, nullptr);
  EXPECT_EQ(dest->Store->RunMapValid, 0);
}

TEST_F(BlitRules, ABlendGraphSmallerThanTheSourceDrawsNothing) {
  OwnedImage src, dest, graph;
  test::raster::ToMemImg(Solid(1, 4, 4, 0x00FFFFFF), src);
  test::raster::ToMemImg(Solid(1, 8, 8, 0), dest);
  test::raster::GraphImage(std::vector<uint8_t>(12, 255), 4, 3, graph);
  MemImg_BlitPlain(dest.get(), src.get(), 0, 0, 0, graph.get());
  const MemImgRect rect{0, 0, 8, 8};
  MemImg_BlitScaled(dest.get(), src.get(), &rect, 0, graph.get());
  EXPECT_EQ(FromMemImg(dest.image, 1).pixels, std::vector<uint32_t>(64, 0));
}

TEST_F(BlitRules, RefusesPairsItCannotDraw) {
  OwnedImage src32, src16, dest_palette, dest_alpha, dest16;
  test::raster::ToMemImg(Solid(1, 2, 2, 0x00FFFFFF), src32);
  test::raster::ToMemImg(Solid(0, 2, 2, 0xFFFF), src16);
  RefImage palette_dest = Solid(1, 4, 4, 0);
  palette_dest.palette = true;
  RefImage alpha_dest = Solid(1, 4, 4, 0);
  alpha_dest.alpha = true;
  test::raster::ToMemImg(palette_dest, dest_palette);
  test::raster::ToMemImg(alpha_dest, dest_alpha);
  test::raster::ToMemImg(Solid(0, 4, 4, 0), dest16);
  const MemImgRect rect{0, 0, 4, 3};
  for (MEMIMG* dest : {dest_palette.get(), dest_alpha.get(), dest16.get()}) {
    MemImg_BlitPlain(dest, src32.get(), 0, 0, 0, nullptr);
    MemImg_BlitScaled(dest, src32.get(), &rect, 0, nullptr);
  }
  EXPECT_EQ(FromMemImg(dest_palette.image, 1).pixels, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(FromMemImg(dest_alpha.image, 1).pixels, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(FromMemImg(dest16.image, 0).pixels, std::vector<uint32_t>(16, 0));
}

// The draw area may reach past the destination, and coordinates and sizes may be anything: nothing outside the
// destination's rows is ever written, and what is drawn matches the model.
TEST_F(BlitRules, HostilePlacesAndSizesWriteOnlyInsideTheDestination) {
  constexpr int kW = 24, kH = 10, kPitch = kW * 4, kGuard = 64;
  std::mt19937 random(8);
  const RefImage source = test::raster::RandomImage(random, 1, false, true, 13, 7);
  OwnedImage src;
  test::raster::ToMemImg(source, src);
  const MemImgRect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  struct Place {
    int x, y;
  };
  const Place places[] = {{-5, -3}, {20, 8}, {INT_MAX - 3, 0}, {INT_MIN, INT_MIN}, {0, INT_MAX}, {-12, 9}};
  const MemImgRect rects[] = {{-20000, -5, 12000, 30}, {INT_MIN, 0, INT_MAX, 5},     {0, INT_MIN, 5, INT_MAX},
                              {30, 12, -7, -2},        {INT_MAX - 1, 0, INT_MAX, 9}, {-1, -1, 32767 - 1, 3}};
  for (const int mode : {0, 1, 2, 4}) {
    (void)MemImg_SetBlendMode(mode, 200);  // A store: always 0.
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> buffer(kGuard + kPitch * kH + kGuard, 0xA5);
      OwnedImage dest;
      ASSERT_EQ(MemImg_Initialize(dest.get(), kW, kH, kPitch, 0, 1, 0, 0, 0, buffer.data() + kGuard), 0);
      std::memset(buffer.data() + kGuard, 0, kPitch * kH);
      RefImage expected = Solid(1, kW, kH, 0);
      test::raster::RefState state;
      state.mode = mode;
      state.param = 200;
      (void)MemImg_SetDrawArea(&huge);  // A store: always 0.
      if (round < 6) {
        const Place p = places[round];
        MemImg_BlitPlain(dest.get(), src.get(), p.x, p.y, 1, nullptr);
        test::raster::RefBlitPlain(expected, source, p.x, p.y, 1, {}, state, false);
      } else {
        const MemImgRect r = rects[round - 6];
        MemImg_BlitScaled(dest.get(), src.get(), &r, 1, nullptr);
        const int64_t w = std::abs(int64_t{r.x2} - r.x1), h = std::abs(int64_t{r.y2} - r.y1);
        if (w < 32768 && h < 32768) {
          test::raster::RefBlitScaled(expected, source, r.x1, r.y1, r.x2, r.y2, 1, {}, state);
        }
      }
      for (int i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buffer[i], 0xA5) << "before the rows, round " << round;
        ASSERT_EQ(buffer[kGuard + kPitch * kH + i], 0xA5) << "after the rows, round " << round;
      }
      EXPECT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels) << "mode " << mode << " round " << round;
    }
  }
}

TEST_F(BlitRules, StretchesTooLargeForItsStepsAreRefused) {
  RefImage wide = Solid(1, 65537, 1, 0);
  wide.palette = true;
  wide.entries[0] = 0x00FFFFFF;
  OwnedImage src, small, dest;
  test::raster::ToMemImg(wide, src);
  test::raster::ToMemImg(Solid(1, 2, 2, 0x00FFFFFF), small);
  test::raster::ToMemImg(Solid(1, 8, 8, 0), dest);
  const MemImgRect shrink{0, 0, 1, 1}, too_wide{-40000, 0, 8, 8}, too_high{0, 8, 8, -32760};
  MemImg_BlitScaled(dest.get(), src.get(), &shrink, 0, nullptr);
  MemImg_BlitScaled(dest.get(), small.get(), &too_wide, 0, nullptr);
  MemImg_BlitScaled(dest.get(), small.get(), &too_high, 0, nullptr);
  EXPECT_EQ(FromMemImg(dest.image, 1).pixels, std::vector<uint32_t>(64, 0));
}

// Rows wider than one gathered chunk, mirrored, on both formats.
TEST_F(BlitRules, WideStretchesMatchTheModel) {
  std::mt19937 random(21);
  for (const int color_type : {0, 1}) {
    const RefImage source = test::raster::RandomImage(random, color_type, false, true, 7, 2);
    OwnedImage src, dest;
    test::raster::ToMemImg(source, src);
    test::raster::ToMemImg(Solid(color_type, 2600, 3, 0), dest);
    (void)MemImg_SetBlendMode(1, 77);  // A store: always 0.
    const MemImgRect rect{2550, 0, -10, 3};
    MemImg_BlitScaled(dest.get(), src.get(), &rect, 1, nullptr);
    RefImage expected = Solid(color_type, 2600, 3, 0);
    test::raster::RefState state;
    state.mode = 1;
    state.param = 77;
    test::raster::RefBlitScaled(expected, source, rect.x1, rect.y1, rect.x2, rect.y2, 1, {}, state);
    EXPECT_EQ(FromMemImg(dest.image, color_type).pixels, expected.pixels) << color_type;
  }
}

// A graph cut from a sheet shares the sheet's run map, which describes the sheet's rows: it must be drawn pixel by
// pixel and look as the same pixels in a store of their own.
TEST_F(BlitRules, APartOfASheetLooksAsTheSamePixelsOnTheirOwn) {
  std::mt19937 random(5);
  const RefImage sheet = test::raster::RandomImage(random, 1, false, true, 9, 3);
  OwnedImage whole, part, own, dest_part, dest_own;
  test::raster::ToMemImg(sheet, whole, /*aux=*/true);
  MemImg_CreateDerived(part.get(), whole.get(), 4, 1, 5, 2);
  RefImage piece = Solid(1, 5, 2, 0);
  piece.alpha = true;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) piece.At(x, y) = sheet.At(x + 4, y + 1);
  test::raster::ToMemImg(piece, own, /*aux=*/true);
  test::raster::ToMemImg(Solid(1, 6, 3, 0x00404040), dest_part);
  test::raster::ToMemImg(Solid(1, 6, 3, 0x00404040), dest_own);
  (void)MemImg_SetBlendMode(11, 128);  // A store: always 0.
  MemImg_BlitPlain(dest_part.get(), part.get(), 1, 1, 1, nullptr);
  MemImg_BlitPlain(dest_own.get(), own.get(), 1, 1, 1, nullptr);
  EXPECT_EQ(FromMemImg(dest_part.image, 1).pixels, FromMemImg(dest_own.image, 1).pixels);
}

}  // namespace
}  // namespace ReZev
