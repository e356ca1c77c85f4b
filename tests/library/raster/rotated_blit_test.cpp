#include "library/raster/rotated_blit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "library/raster/span_loop.h"
#include "support/raster_images.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

using test::raster::FromMemImg;
using test::raster::OwnedImage;
using test::raster::RefImage;
using test::raster::RefState;

constexpr int kBorder = 96, kRange = 160;

struct SourceLayout {
  int color_type;
  bool palette, alpha;
};
constexpr SourceLayout kLayouts[] = {{0, true, false}, {0, false, false}, {0, false, true},
                                     {1, true, false}, {1, false, false}, {1, false, true}};

class RotatedBlit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  void TearDown() override { raster::UseBaselineSpans(false); }

  static void Apply(const RefState& state) {
    const MemImgRect area{state.clip[0], state.clip[1], state.clip[2], state.clip[3]};
    (void)MemImg_SetDrawArea(&area);                     // A store: always 0.
    (void)MemImg_SetBlendMode(state.mode, state.param);  // A store: always 0.
    (void)MemImg_SetBright(state.bright);                // A store: always 0.
    MemImg_SetBlendGraphParam(kBorder, kRange);
  }

  static RefState State(int mode, int param, uint32_t bright, bool graph, MemImgRect clip = {2, 1, 70, 45}) {
    RefState state;
    state.mode = mode;
    state.param = param;
    state.bright = bright;
    state.clip[0] = clip.x1, state.clip[1] = clip.y1, state.clip[2] = clip.x2, state.clip[3] = clip.y2;
    if (graph) state.graph_table = test::raster::RefBlendGraphTable(kBorder, kRange);
    return state;
  }
};

struct Turn {
  int x, y;
  float angle, scale_x, scale_y;
};
constexpr Turn kTurns[] = {
    {30, 20, 0.0f, 1.0f, 1.0f},       // straight
    {33, 24, 0.7f, 1.3f, 0.8f},       // turned and stretched, rows longer than one vector
    {10, 40, -2.5f, 2.0f, 2.0f},      // cut by the clip on the left and at the bottom
    {40, 22, 3.14159f, -1.0f, 0.6f},  // a negative scale
};

// Everything a rotated draw can switch, against the per-pixel model, on the plain and the vector builds.
TEST_F(RotatedBlit, MatchesTheModelForEveryFormatModeAndSwitch) {
  std::mt19937 random(4321);
  constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 7};
  constexpr int kParams[] = {0, 128, 255};
  constexpr uint32_t kBrights[] = {0xFFFFFF, 0x80C0FE};
  int drawn = 0, draws = 0;
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const auto& layout : kLayouts) {
      const RefImage source =
          test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 27, 13);
      const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 72, 48);
      std::vector<uint8_t> graph_bytes(27 * 13);
      for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
      OwnedImage src, graph;
      test::raster::ToMemImg(source, src);
      test::raster::GraphImage(graph_bytes, 27, 13, graph);
      for (const Turn& turn : kTurns) {
        for (const int mode : kModes) {
          for (const int param : kParams) {
            for (const uint32_t bright : kBrights) {
              for (const bool with_graph : {false, true}) {
                for (const int transparency : {0, 1}) {
                  const RefState state = State(mode, param, bright, with_graph);
                  Apply(state);
                  RefImage expected = backdrop;
                  test::raster::RefBlitRotated(expected, source, turn.x, turn.y, turn.angle, turn.scale_x, turn.scale_y,
                                               transparency, with_graph ? graph_bytes : std::vector<uint8_t>{}, state);
                  drawn += expected.pixels != backdrop.pixels, ++draws;
                  OwnedImage dest;
                  test::raster::ToMemImg(backdrop, dest);
                  // What cannot be drawn draws nothing.
                  (void)MemImg_BlitRotated(dest.get(), src.get(), turn.x, turn.y, turn.angle, turn.scale_x,
                                           turn.scale_y, transparency, 0, 0, with_graph ? graph.get() : nullptr);
                  ASSERT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels)
                      << "type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha
                      << " angle " << turn.angle << " mode " << mode << " p " << param << " bright " << std::hex
                      << bright << std::dec << " graph " << with_graph << " flag " << transparency << " baseline "
                      << baseline;
                }
              }
            }
          }
        }
      }
    }
  }
  // Only the unknown mode, the parameter shortcuts and modes 10 and 11 at p = 0 leave the backdrop as it was.
  EXPECT_GT(drawn, draws * 2 / 3);
}

// 32-bit destination pixels filled with one word, and a palette source whose entry 1 is `entry`.
struct PaletteScene {
  OwnedImage dest, src;
  PaletteScene(uint32_t backdrop, uint32_t entry, int width = 4, int height = 2) {
    RefImage d;
    d.width = 24, d.height = 16;
    d.pixels.assign(24 * 16, backdrop);
    test::raster::ToMemImg(d, dest);
    RefImage s;
    s.palette = true;
    s.width = width, s.height = height;
    s.pixels.assign(static_cast<size_t>(width) * height, 1);
    s.entries[1] = entry;
    s.key = 0;
    test::raster::ToMemImg(s, src);
  }
  uint32_t At(int x, int y) { return FromMemImg(dest.image, 1).At(x, y); }
};

// Worked values: an unturned even image lands at (x - w / 2, y - h / 2) with the box around it unchanged, an odd
// width centres on its column w >> 1, and the rounding of the blends is the stated one.
TEST_F(RotatedBlit, PlacesUnturnedImagesAndKeepsTheStatedRounding) {
  Apply(State(0, 255, 0xFFFFFF, false, {0, 0, 24, 16}));
  {
    PaletteScene scene(0x11223344, 0xAA00FF00);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 8, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) {
        const bool inside = x >= 8 && x < 12 && y >= 7 && y < 9;
        EXPECT_EQ(scene.At(x, y), inside ? 0xAA00FF00u : 0x11223344u) << x << "," << y;
      }
    }
  }
  {
    PaletteScene scene(0, 0x00FFFFFF, 5, 1);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 3, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    for (int x = 6; x < 15; ++x) EXPECT_EQ(scene.At(x, 3), x >= 8 && x <= 12 ? 0x00FFFFFFu : 0u) << x;
  }
  struct Worked {
    int mode, param;
    uint32_t backdrop, entry, expected;
  };
  const Worked cases[] = {
      {1, 128, 0x00000000, 0x00FFFFFF, 0x007F7F7F},   // 255 over 0 at 128 gives 127
      {1, 128, 0x00646464, 0x00323232, 0x004B4B4B},   // 50 over 100 gives 75
      {4, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},     // 255 x 255 gives 254
      {10, 255, 0x00000000, 0x00000000, 0x00FEFEFE},  // inverted 0 over 0 at 255 gives 254
      // A zero amount still sets the low bits of green and red, and clears byte 3.
      {3, 0, 0xAA123456, 0x00000000, 0x00133556},
  };
  for (const Worked& c : cases) {
    Apply(State(c.mode, c.param, 0xFFFFFF, false, {0, 0, 24, 16}));
    PaletteScene scene(c.backdrop, c.entry);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 8, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    EXPECT_EQ(scene.At(9, 7), c.expected) << "mode " << c.mode;
  }
}

// The caller's transparency counts only when the source's store uses its transparent colour, and a palette source
// compares its index with that colour as a 32-bit number.
TEST_F(RotatedBlit, SkipsTheTransparentColourOnlyWhenTheSourceUsesIt) {
  Apply(State(0, 255, 0xFFFFFF, false, {0, 0, 24, 16}));
  for (const bool usable : {true, false}) {
    for (const uint32_t key : {1u, 257u}) {
      RefImage d{1, false, false, 24, 16, std::vector<uint32_t>(24 * 16, 0x01020304)};
      RefImage s{1, true, false, 4, 2, std::vector<uint32_t>(8, 1)};
      s.entries[1] = 0x00FFFFFF;
      s.key = key;
      s.key_usable = usable;
      OwnedImage dest, src;
      test::raster::ToMemImg(d, dest);
      test::raster::ToMemImg(s, src);
      // What cannot be drawn draws nothing.
      (void)MemImg_BlitRotated(dest.get(), src.get(), 10, 8, 0.0f, 1.0f, 1.0f, 1, 0, 0, nullptr);
      const bool skipped = usable && key == 1;
      EXPECT_EQ(FromMemImg(dest.image, 1).At(9, 7), skipped ? 0x01020304u : 0x00FFFFFFu) << usable << " " << key;
    }
  }
}

// Worked values of every kernel family, one source colour over one destination pixel: the packed subtract's low
// bits, the shifts by 8, the two alpha forms, the 16-bit signed steps, and alpha-0 pixels: multiply turns them
// black whether transparency is on or off, the other modes leave the destination as it was.
TEST_F(RotatedBlit, KernelsGiveTheWorkedValues) {
  struct Worked {
    int color_type;
    bool palette, alpha;
    int mode, param;
    uint32_t bright;
    bool graph;  // every weight 255
    int transparency;
    uint32_t pixel, backdrop, expected;
  };
  constexpr uint32_t kW = 0xFFFFFF;
  const Worked cases[] = {
      {1, false, false, 3, 0, kW, false, 0, 0x00FFFFFF, 0x80102030, 0x80102030},
      {1, false, false, 3, 128, kW, false, 0, 0x00000000, 0x80102030, 0x00112130},
      {1, false, false, 3, 255, kW, false, 0, 0x00FFFFFF, 0xFFFFFFFF, 0x00010100},
      {1, false, false, 3, 255, kW, false, 0, 0x00FFFFFF, 0x80FEFEFE, 0x00010000},
      {1, false, false, 3, 255, kW, true, 0, 0x00FFFFFF, 0xFFFFFFFF, 0x00030302},
      {1, false, false, 4, 77, kW, false, 0, 0x00FFFFFF, 0x80FFFFFF, 0x80FEFEFE},
      {1, false, true, 4, 77, kW, false, 0, 0x00FFFFFF, 0x80FFFFFF, 0x80000000},
      {1, false, true, 4, 77, kW, false, 1, 0x00FFFFFF, 0x80FFFFFF, 0x80000000},
      {1, false, true, 4, 77, kW, false, 1, 0xFFFFFFFF, 0x80FFFFFF, 0x80FEFEFE},
      {1, false, true, 4, 77, kW, false, 0, 0xFFFFFFFF, 0x80FFFFFF, 0x80FDFDFD},
      {1, false, true, 11, 255, kW, false, 1, 0x00000000, 0x80646464, 0x80646464},
      {1, false, false, 10, 255, kW, false, 0, 0x00000000, 0x80000000, 0x80FEFEFE},
      {1, false, true, 10, 255, kW, false, 1, 0xFF000000, 0x80000000, 0x80FEFEFE},
      {1, false, true, 10, 255, kW, false, 0, 0xFF000000, 0x80000000, 0x80FDFDFD},
      {1, false, false, 11, 1, kW, false, 0, 0x00FEFEFE, 0x00646464, 0x00636363},
      {0, true, false, 3, 0, kW, false, 0, 0x0000, 0x0000, 0x0800},
      {0, true, false, 3, 0, kW, false, 0, 0x0000, 0xFFFF, 0xFFDF},
      {0, true, false, 1, 254, kW, false, 0, 0xFFFF, 0x0000, 0xF7DE},
      {0, true, false, 1, 254, kW, false, 0, 0x0000, 0xFFFF, 0x0821},
      {0, true, false, 1, 254, kW, true, 0, 0x0000, 0xFFFF, 0x0000},
      {0, true, false, 4, 0, kW, false, 0, 0xFFFF, 0xFFFF, 0xF7DE},
      {0, true, false, 4, 0, kW, true, 0, 0xFFFF, 0xFFFF, 0xEFBD},
      {0, true, false, 0, 0, 0x808080, false, 0, 0xFFFF, 0x0000, 0x7BEF},
      {0, false, false, 1, 127, kW, false, 0, 0x0000, 7u << 11, 4u << 11},
      {0, false, true, 1, 127, kW, false, 0, 0xFF0000, 7u << 11, 3u << 11},
      {0, false, false, 0, 0, 0xFFFF80, false, 0, 0x001F, 0x0000, 0x000F},
      {0, false, true, 2, 255, kW, false, 1, 0xFF001F, 0x0000, 0x001F},
      {0, false, true, 2, 255, kW, false, 0, 0xFF001F, 0x0000, 0x001E},
      {0, false, false, 4, 9, kW, false, 0, 0x1234, 0x5678, 0x01AF},
      {0, false, false, 10, 254, kW, false, 0, 0x0000, 0x0000, 0xF7DE},
      {0, false, true, 11, 255, kW, false, 0, 0xFF0280, 0x07E0, 0x0280},
      {0, false, true, 11, 255, kW, false, 1, 0xFF0280, 0x07E0, 0x0260},
      {0, false, true, 4, 9, kW, false, 0, 0x00FFFF, 0xFFFF, 0x0000},
      {0, false, true, 4, 9, kW, false, 1, 0x00FFFF, 0xFFFF, 0x0000},
  };
  for (const Worked& c : cases) {
    RefState state = State(c.mode, c.param, c.bright, false, {0, 0, 24, 16});
    Apply(state);
    MemImg_SetBlendGraphParam(0, 255);  // Every weight 255.
    RefImage d{c.color_type, false, false, 24, 16, std::vector<uint32_t>(24 * 16, c.backdrop)};
    RefImage src{c.color_type, c.palette, c.alpha, 4, 2, std::vector<uint32_t>(8, c.palette ? 1 : c.pixel)};
    src.entries[1] = c.pixel;
    src.key = 0x12345;  // Never matches.
    OwnedImage dest, source, graph;
    test::raster::ToMemImg(d, dest);
    test::raster::ToMemImg(src, source);
    test::raster::GraphImage(std::vector<uint8_t>(8, 0), 4, 2, graph);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(dest.get(), source.get(), 10, 8, 0.0f, 1.0f, 1.0f, c.transparency, 0, 0,
                             c.graph ? graph.get() : nullptr);
    EXPECT_EQ(FromMemImg(dest.image, c.color_type).At(9, 7), c.expected)
        << std::hex << "type " << c.color_type << " palette " << c.palette << " alpha " << c.alpha << " mode " << c.mode
        << " p " << c.param << " pixel " << c.pixel << " on " << c.backdrop;
  }
}

// Requests that draw nothing: refused pairs, flat or broken
// scales, unknown modes, a blend graph smaller than the source, and positions beyond the fixed-point range.
TEST_F(RotatedBlit, RefusedRequestsLeaveTheDestination) {
  Apply(State(1, 128, 0xFFFFFF, false, {0, 0, 24, 16}));
  constexpr float kInf = std::numeric_limits<float>::infinity(), kNan = std::numeric_limits<float>::quiet_NaN();
  const Turn refused[] = {{10, 8, 0.0f, 0.0f, 0.0f},     {10, 8, 0.5f, 0.0f, 1.0f},         {10, 8, 0.5f, 1.0f, 0.0f},
                          {10, 8, 0.5f, kInf, 1.0f},     {10, 8, 0.5f, 1.0f, kNan},         {10, 8, kNan, 1.0f, 1.0f},
                          {10, 8, 0.5f, 1e-30f, 1e-30f}, {10, 8, 0.5f, 1e30f, 1e30f},       {8192, 8, 0.0f, 1.0f, 1.0f},
                          {10, -9000, 0.0f, 1.0f, 1.0f}, {-2147483647, 8, 0.3f, 1.0f, 1.0f}};
  for (const Turn& t : refused) {
    PaletteScene scene(0x01020304, 0x00FFFFFF);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), t.x, t.y, t.angle, t.scale_x, t.scale_y, 0, 0, 0,
                             nullptr);
    EXPECT_EQ(FromMemImg(scene.dest.image, 1).pixels, std::vector<uint32_t>(24 * 16, 0x01020304u))
        << t.x << " " << t.y << " " << t.angle << " " << t.scale_x << " " << t.scale_y;
  }
  for (const int mode : {5, 9, 12, -1}) {
    Apply(State(mode, 128, 0xFFFFFF, false, {0, 0, 24, 16}));
    PaletteScene scene(0x01020304, 0x00FFFFFF);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 8, 0.3f, 1.0f, 1.0f, 0, 0, 0, nullptr);
    EXPECT_EQ(FromMemImg(scene.dest.image, 1).pixels, std::vector<uint32_t>(24 * 16, 0x01020304u)) << mode;
  }
  Apply(State(0, 255, 0xFFFFFF, true, {0, 0, 24, 16}));
  PaletteScene scene(0x01020304, 0x00FFFFFF);
  OwnedImage graph;
  test::raster::GraphImage(std::vector<uint8_t>(3 * 2, 200), 3, 2, graph);
  // What cannot be drawn draws nothing.
  (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 8, 0.3f, 1.0f, 1.0f, 0, 0, 0, graph.get());
  EXPECT_EQ(FromMemImg(scene.dest.image, 1).pixels, std::vector<uint32_t>(24 * 16, 0x01020304u));
}

// Mirrored images go through the free quadrangle with their corners swapped: each quarter of the source lands in
// the opposite quarter along the mirrored axes. Refused pairs stay refused there too.
TEST_F(RotatedBlit, MirroredImagesSwapTheirCorners) {
  Apply(State(0, 255, 0xFFFFFF, false, {0, 0, 24, 16}));
  RefImage quarters;
  quarters.width = 8, quarters.height = 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) quarters.pixels.push_back(0x00100000u * (1 + (x >= 4) + 2 * (y >= 4)));
  }
  OwnedImage src;
  test::raster::ToMemImg(quarters, src);
  struct Case {
    int turn_x, turn_y;
    uint32_t top_left, top_right, bottom_left, bottom_right;
  };
  const Case cases[] = {{0, 0, 1, 2, 3, 4}, {1, 0, 2, 1, 4, 3}, {0, 1, 3, 4, 1, 2}, {1, 1, 4, 3, 2, 1}};
  for (const Case& c : cases) {
    OwnedImage dest;
    test::raster::ToMemImg(RefImage{1, false, false, 24, 16, std::vector<uint32_t>(24 * 16, 0)}, dest);
    // The image covers columns 8 to 15 and rows 4 to 11; a pixel or so of its edges may differ by the turn.
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(dest.get(), src.get(), 12, 8, 0.0f, 1.0f, 1.0f, 0, c.turn_x, c.turn_y, nullptr);
    const RefImage out = FromMemImg(dest.image, 1);
    EXPECT_EQ(out.At(9, 5) >> 20, c.top_left) << c.turn_x << c.turn_y;
    EXPECT_EQ(out.At(14, 5) >> 20, c.top_right) << c.turn_x << c.turn_y;
    EXPECT_EQ(out.At(9, 10) >> 20, c.bottom_left) << c.turn_x << c.turn_y;
    EXPECT_EQ(out.At(14, 10) >> 20, c.bottom_right) << c.turn_x << c.turn_y;
  }
  RefImage palette_dest{1, true, false, 24, 16, std::vector<uint32_t>(24 * 16, 7)};
  OwnedImage refused;
  test::raster::ToMemImg(palette_dest, refused);
  // What cannot be drawn draws nothing.
  (void)MemImg_BlitRotated(refused.get(), src.get(), 12, 8, 0.0f, 1.0f, 1.0f, 0, 1, 0, nullptr);
  EXPECT_EQ(FromMemImg(refused.image, 1).pixels, palette_dest.pixels);
}

// A mirrored image is two triangles over its corners (8, 4) to (16, 12), sampled at pixel centres with no half-texel
// offset: along a mirrored axis texel 0 falls on the far corner's column or row, so a mirrored column axis covers
// columns 9 to 16, and a mirrored row axis rows 5 to 11, since the bottom corner's row is never drawn and loses its
// texel row 0. The triangles' mode rules hold there too: mode 3 with p = 0 draws a palette source straight, not
// mirrored.
TEST_F(RotatedBlit, MirroredImagesTakeTheTrianglesPixels) {
  Apply(State(0, 255, 0xFFFFFF, false, {0, 0, 24, 16}));
  RefImage texels;
  texels.width = 8, texels.height = 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) texels.pixels.push_back(0x00010000u * (x + 1) + 0x00000100u * (y + 1));
  }
  OwnedImage src;
  test::raster::ToMemImg(texels, src);
  constexpr uint32_t kBackdrop = 0x00000055;
  for (const auto& [turn_x, turn_y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    OwnedImage dest;
    test::raster::ToMemImg(RefImage{1, false, false, 24, 16, std::vector<uint32_t>(24 * 16, kBackdrop)}, dest);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(dest.get(), src.get(), 12, 8, 0.0f, 1.0f, 1.0f, 0, turn_x, turn_y, nullptr);
    const RefImage out = FromMemImg(dest.image, 1);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) {
        const int column = turn_x ? 16 - x : x - 8, row = turn_y ? 12 - y : y - 4;
        const bool shown = x >= 8 && x <= 16 && y >= 4 && y <= 11 && column >= 0 && column < 8 && row >= 0 && row < 8;
        EXPECT_EQ(out.At(x, y), shown ? texels.At(column, row) : kBackdrop)
            << x << "," << y << " turn " << turn_x << turn_y;
      }
    }
  }
  Apply(State(3, 0, 0xFFFFFF, false, {0, 0, 24, 16}));
  for (const int turn_x : {0, 1}) {
    PaletteScene scene(0x80102030, 0x00FFFFFF);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(scene.dest.get(), scene.src.get(), 10, 8, 0.0f, 1.0f, 1.0f, 0, turn_x, 0, nullptr);
    EXPECT_EQ(scene.At(10, 7), turn_x ? 0x80102030u : 0x00112130u) << turn_x;
  }
}

// A draw area reaching past the destination, and a source taller than any fixed table, are drawn only where the
// destination has pixels; ASan catches any write or read beyond.
TEST_F(RotatedBlit, StaysInsideTheDestinationAndReadsTallSources) {
  RefState state = State(0, 255, 0xFFFFFF, false, {-100, -100, 5000, 5000});
  Apply(state);
  std::mt19937 random(9);
  const RefImage source = test::raster::RandomImage(random, 1, false, false, 3, 5000);
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 40, 30);
  OwnedImage src, dest;
  test::raster::ToMemImg(source, src);
  test::raster::ToMemImg(backdrop, dest);
  // Turned a quarter, the tall source lies across the destination and beyond it on both sides.
  // What cannot be drawn draws nothing.
  (void)MemImg_BlitRotated(dest.get(), src.get(), 20, 15, 1.5707964f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  state.clip[0] = 0, state.clip[1] = 0, state.clip[2] = 40, state.clip[3] = 30;
  RefImage expected = backdrop;
  test::raster::RefBlitRotated(expected, source, 20, 15, 1.5707964f, 1.0f, 1.0f, 0, {}, state);
  EXPECT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels);
  EXPECT_NE(expected.pixels, backdrop.pixels);
}

// An image near the widest drawn at a tiny scale steps about 2^26 units a pixel, so the step after the last sample of
// a row lies past the largest 32-bit position; the samples read one by one (index bytes, 16-bit pixels, any pixel
// with a blend graph) stay exact and defined there, as the sanitizer build checks.
TEST_F(RotatedBlit, ShrinksTheWidestImagesWithExactSteps) {
  std::mt19937 random(31);
  for (const auto& [layout, with_graph] : {std::pair{SourceLayout{1, true, false}, false},
                                           {SourceLayout{0, false, false}, false},
                                           {SourceLayout{1, false, true}, true}}) {
    const RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 8000, 1);
    const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 64, 8);
    std::vector<uint8_t> graph_bytes(8000);
    for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
    OwnedImage src, graph, dest;
    test::raster::ToMemImg(source, src);
    test::raster::GraphImage(graph_bytes, 8000, 1, graph);
    test::raster::ToMemImg(backdrop, dest);
    const RefState state = State(0, 255, 0xFFFFFF, with_graph, {0, 0, 64, 8});
    Apply(state);
    // What cannot be drawn draws nothing.
    (void)MemImg_BlitRotated(dest.get(), src.get(), 32, 4, 0.0f, 0.004f, 1.0f, 0, 0, 0,
                             with_graph ? graph.get() : nullptr);
    RefImage expected = backdrop;
    test::raster::RefBlitRotated(expected, source, 32, 4, 0.0f, 0.004f, 1.0f, 0,
                                 with_graph ? graph_bytes : std::vector<uint8_t>{}, state);
    EXPECT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels) << layout.color_type;
    EXPECT_NE(expected.pixels, backdrop.pixels);
  }
}

// A wide image, shrunk and turned, whose clipped box reaches, at the row below it, samples more than 8192 source
// pixels from the image's left edge: they lie past the 32-bit range of positions, yet part of the box samples the
// image, and that part is drawn as the per-pixel rule places it.
TEST_F(RotatedBlit, DrawsTheImageWhereTheClippedBoxStartsFarOutsideIt) {
  std::mt19937 random(5);
  const RefImage source = test::raster::RandomImage(random, 1, true, false, 7900, 400);
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 64, 64);
  OwnedImage src, dest;
  test::raster::ToMemImg(source, src);
  test::raster::ToMemImg(backdrop, dest);
  const RefState state = State(0, 255, 0xFFFFFF, false, {0, 0, 64, 64});
  Apply(state);
  // What cannot be drawn draws nothing.
  (void)MemImg_BlitRotated(dest.get(), src.get(), 60, -40, 2.356194f, 0.02f, 0.02f, 0, 0, 0, nullptr);
  RefImage expected = backdrop;
  test::raster::RefBlitRotated(expected, source, 60, -40, 2.356194f, 0.02f, 0.02f, 0, {}, state);
  EXPECT_NE(expected.pixels, backdrop.pixels);
  EXPECT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels);
}

// A graph is often a rectangle of a larger image: the samples come from the view's rows, not from the start of its
// store, on both builds, at angles and scales that walk the rows in every direction.
TEST_F(RotatedBlit, SamplesAViewOfALargerImage) {
  std::mt19937 random(77);
  const RefImage sheet = test::raster::RandomImage(random, 1, false, true, 50, 40);
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 72, 48);
  RefImage part = test::raster::RandomImage(random, 1, false, true, 29, 17);
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; ++x) part.At(x, y) = sheet.At(x + 13, y + 9);
  }
  OwnedImage whole, view;
  test::raster::ToMemImg(sheet, whole);
  MemImg_CreateDerived(view.get(), whole.get(), 13, 9, 29, 17);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const Turn& turn : kTurns) {
      for (const int transparency : {0, 1}) {
        const RefState state = State(1, 200, 0xFFFFFF, false, {0, 0, 72, 48});
        Apply(state);
        RefImage expected = backdrop;
        test::raster::RefBlitRotated(expected, part, turn.x + 10, turn.y, turn.angle, turn.scale_x, turn.scale_y,
                                     transparency, {}, state);
        OwnedImage dest;
        test::raster::ToMemImg(backdrop, dest);
        // What cannot be drawn draws nothing.
        (void)MemImg_BlitRotated(dest.get(), view.get(), turn.x + 10, turn.y, turn.angle, turn.scale_x, turn.scale_y,
                                 transparency, 0, 0, nullptr);
        ASSERT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels)
            << "angle " << turn.angle << " flag " << transparency << " baseline " << baseline;
        EXPECT_NE(expected.pixels, backdrop.pixels);
      }
    }
  }
  MemImg_Terminate(view.get());
}

}  // namespace
}  // namespace ReZev
