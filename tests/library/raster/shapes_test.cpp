#include "library/raster/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "library/base/memory.h"
#include "library/raster/circle_walks.h"
#include "library/raster/span_loop.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/raster_images.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

using test::raster::FromMemImg;
using test::raster::OwnedImage;
using test::raster::RefImage;
using test::raster::RefState;

using Point = std::pair<int, int>;
using Counts = std::map<Point, int>;

constexpr int kSize = 64;
constexpr int kOrigin = 32;  // Shapes are drawn around (32, 32) and reported relative to it.

void Apply(int mode, int param, uint32_t bright, MemImgRect area = {0, 0, kSize, kSize}) {
  (void)MemImg_SetDrawArea(&area);         // A store: always 0.
  (void)MemImg_SetBlendMode(mode, param);  // A store: always 0.
  (void)MemImg_SetBright(bright);          // A store: always 0.
}

RefImage Blank(int color_type, uint32_t value = 0, int width = kSize, int height = kSize) {
  RefImage ref;
  ref.color_type = color_type;
  ref.width = width, ref.height = height;
  ref.pixels.assign(static_cast<size_t>(width) * height, value);
  return ref;
}

/// Draws on a black 32-bit image adding 1 to blue per change, and returns how often each pixel was changed.
template <class Draw>
Counts CountChanges(Draw draw, MemImgRect area = {0, 0, kSize, kSize}) {
  Apply(2, 255, 0xFFFFFF, area);
  OwnedImage dest;
  test::raster::ToMemImg(Blank(1), dest);
  draw(dest.get());
  const RefImage out = FromMemImg(dest.image, 1);
  Counts counts;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (const uint32_t n = out.At(x, y) & 0xFF) counts[{x - kOrigin, y - kOrigin}] = static_cast<int>(n);
    }
  }
  return counts;
}

Counts Once(std::initializer_list<Point> points) {
  Counts counts;
  for (const Point& p : points) counts[p] = 1;
  return counts;
}

/// Rows of a filled shape around the origin: the half-width of each row from `top` down.
Counts Rows(int top, std::initializer_list<int> half_widths) {
  Counts counts;
  int y = top;
  for (const int half : half_widths) {
    for (int x = -half; x <= half; ++x) counts[{x, y}] = 1;
    ++y;
  }
  return counts;
}

class Shapes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  void TearDown() override { raster::UseBaselineSpans(false); }
};

// Every mode, parameter and tint on both pixel formats, against the per-channel model, for boxes given in
// either corner order, partly outside the draw area, or null for the whole image.
TEST_F(Shapes, BoxFillMatchesTheModel) {
  std::mt19937 random(55);
  constexpr MemImgRect kArea{3, 2, 45, 30};
  const MemImgRect rects[] = {{5, 4, 40, 20}, {40, 20, 5, 4}, {-9, 25, 70, 90}, {10, 10, 10, 20}};
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const int color_type : {0, 1}) {
      const RefImage backdrop = test::raster::RandomImage(random, color_type, false, false, 48, 32);
      for (const int mode : {0, 1, 2, 3, 4, 10, 11, 6}) {
        for (const int param : {0, 1, 128, 255}) {
          for (const uint32_t bright : {0xFFFFFFu, 0x40FF90u}) {
            for (int r = 0; r <= 4; ++r) {
              const uint32_t colour = static_cast<uint32_t>(random()) & (color_type ? 0xFFFFFFFFu : 0xFFFFu);
              Apply(mode, param, bright, kArea);
              RefState state;
              state.mode = mode, state.param = param, state.bright = bright;
              const MemImgRect box = r < 4 ? rects[r] : MemImgRect{0, 0, 48, 32};
              RefImage expected = backdrop;
              for (int y = std::max(box.y1 < box.y2 ? box.y1 : box.y2, kArea.y1);
                   y < std::min(std::max(box.y1, box.y2), kArea.y2); ++y) {
                for (int x = std::max(std::min(box.x1, box.x2), kArea.x1);
                     x < std::min(std::max(box.x1, box.x2), kArea.x2); ++x) {
                  test::raster::RefPaintConstant(color_type, colour, state, expected.At(x, y));
                }
              }
              OwnedImage dest;
              test::raster::ToMemImg(backdrop, dest);
              MemImg_FillBox(dest.get(), r < 4 ? &rects[r] : nullptr, colour);
              ASSERT_EQ(FromMemImg(dest.image, color_type).pixels, expected.pixels)
                  << "type " << color_type << " mode " << mode << " p " << param << " bright " << std::hex << bright
                  << " rect " << std::dec << r << " baseline " << baseline;
            }
          }
        }
      }
    }
  }
}

// The worked values of the box fill, one pixel each.
TEST_F(Shapes, BoxFillKeepsTheStatedRoundingAndCarries) {
  struct Worked {
    int color_type, mode, param;
    uint32_t bright, backdrop, colour, expected;
  };
  const Worked cases[] = {
      {1, 3, 128, 0xFFFFFF, 0x55FEFE07, 0x00000000, 0x00FFFF07},  // black still sets green and red low bits
      {0, 3, 128, 0xFFFFFF, (30u << 11) | (63u << 5) | 7, 0x0000, (31u << 11) | (62u << 5) | 7},
      // Green 62 + 62 stays 62 and carries into red's low bit.
      {0, 2, 255, 0xFFFFFF, 62u << 5, 62u << 5, (1u << 11) | (62u << 5)},
      {1, 1, 255, 0xFFFFFF, 0x00000000, 0xAB102030, 0xAB102030},  // p = 255 copies byte 3 too
      {1, 1, 254, 0xFFFFFF, 0x11000000, 0xAB102030, 0x110F1F2F},  // p = 254 keeps it
      {1, 4, 0, 0xFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},    // 255 x 255 >> 8
      {1, 0, 0, 0x80FFFF, 0x00000000, 0x00C8C8C8, 0x0064C7C7},    // 200 x 255 >> 8 = 199, 200 x 128 >> 8 = 100
      {1, 2, 255, 0xFFFFFF, 0x00FF0000, 0x00020000, 0x01FF0000},  // red overflows into byte 3
      {1, 2, 255, 0xFFFFFF, 0x00FF0000, 0x00010000, 0x00FF0000},  // on its upper seven bits only
      {0, 0, 0, 0xFFFFFF, 0x0000, 0xFFFF001F, 0x001F},            // a 16-bit colour's high bits are ignored
      {0, 1, 128, 0xFFFFFF, 0x0000, 0x7FFF0000, 0x0000},
  };
  for (const Worked& c : cases) {
    Apply(c.mode, c.param, c.bright);
    OwnedImage dest;
    test::raster::ToMemImg(Blank(c.color_type, c.backdrop, 4, 4), dest);
    const MemImgRect box{1, 1, 2, 2};
    MemImg_FillBox(dest.get(), &box, c.colour);
    EXPECT_EQ(FromMemImg(dest.image, c.color_type).At(1, 1), c.expected)
        << "type " << c.color_type << " mode " << c.mode << " p " << c.param;
    EXPECT_EQ(FromMemImg(dest.image, c.color_type).At(0, 0), c.backdrop);
  }
}

// A palette destination is never painted by any shape; the box also refuses an alpha channel, which the other
// shapes draw on, keeping the alpha of a 16-bit image beside its colour words.
TEST_F(Shapes, RefusedDestinationsAndWiderPixels) {
  Apply(0, 0, 0xFFFFFF);
  RefImage palette = Blank(1, 7, 8, 8);
  palette.palette = true;
  OwnedImage indexed;
  test::raster::ToMemImg(palette, indexed);
  const MemImgRect all{0, 0, 8, 8};
  MemImg_FillBox(indexed.get(), &all, 0xFFFFFFFF);
  MemImg_DrawLine(indexed.get(), 0, 3, 8, 3, 0xFFFFFFFF);
  MemImg_DrawCircle(indexed.get(), 4, 4, 3, 0xFFFFFFFF, 1, 0, 0);
  MemImg_DrawOval(indexed.get(), 4, 4, 3, 2, 0xFFFFFFFF, 0, 0, 0);
  EXPECT_EQ(FromMemImg(indexed.image, 1).pixels, std::vector<uint32_t>(64, 7));

  RefImage alpha16 = Blank(0, 0x00AB0000u, 8, 8);
  alpha16.alpha = true;
  OwnedImage wide;
  test::raster::ToMemImg(alpha16, wide);
  MemImg_FillBox(wide.get(), &all, 0xFFFF);
  EXPECT_EQ(FromMemImg(wide.image, 0).pixels, std::vector<uint32_t>(64, 0x00AB0000u));
  MemImg_DrawCircle(wide.get(), 4, 4, 1, 0x1234, 1, 0, 0);
  MemImg_DrawLine(wide.get(), 0, 7, 8, 7, 0x1234);
  RefImage expected = alpha16;
  for (const auto& [x, y] : {Point{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}) expected.At(x, y) = 0x00AB1234u;
  for (int x = 0; x < 8; ++x) expected.At(x, 7) = 0x00AB1234u;
  EXPECT_EQ(FromMemImg(wide.image, 0).pixels, expected.pixels);
}

TEST_F(Shapes, LinesChangeTheStatedPixels) {
  struct Case {
    int x1, y1, x2, y2;
    MemImgRect area;
    Counts expected;
  };
  // The clipped intersections truncate, so the worked lines are drawn where they were worked: at the origin.
  const MemImgRect area50{0, 0, 50, 50};
  const Case cases[] = {
      {2, 3, 7, 5, area50, Once({{2, 3}, {3, 3}, {4, 4}, {5, 4}, {6, 5}})},
      {7, 5, 2, 3, area50, Once({{7, 5}, {6, 5}, {5, 4}, {4, 4}, {3, 3}})},
      {-3, -2, 3, 1, area50, Once({{0, 0}, {1, 0}, {2, 1}})},
      {4, 4, 4, 4, area50, {}},              // one point: nothing
      {4, 4, 5, 5, area50, Once({{4, 4}})},  // adjacent: the first point only
      {3, 9, 8, 9, area50, Once({{3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 9}})},
      {8, 9, 3, 9, area50, Once({{8, 9}, {7, 9}, {6, 9}, {5, 9}, {4, 9}})},
      {-40, -40, -30, -20, area50, {}},  // wholly outside
  };
  for (const Case& c : cases) {
    const Counts got = CountChanges([&](MEMIMG* dest) { MemImg_DrawLine(dest, c.x1, c.y1, c.x2, c.y2, 1); }, c.area);
    Counts expected;
    for (const auto& [p, n] : c.expected) expected[{p.first - kOrigin, p.second - kOrigin}] = n;
    EXPECT_EQ(got, expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }

  // Entering from the left at y(0) = 10, leaving at the excluded end (20, 20), on an area at the image origin.
  const Counts entering = CountChanges([](MEMIMG* dest) { MemImg_DrawLine(dest, -10, 5, 20, 20, 1); });
  EXPECT_EQ(entering.count({0 - kOrigin, 10 - kOrigin}), 1u);
  EXPECT_EQ(entering.count({1 - kOrigin, 11 - kOrigin}), 1u);
  EXPECT_EQ(entering.count({2 - kOrigin, 11 - kOrigin}), 1u);
  EXPECT_EQ(entering.count({3 - kOrigin, 12 - kOrigin}), 1u);
  EXPECT_EQ(entering.count({19 - kOrigin, 20 - kOrigin}), 1u);
  EXPECT_EQ(entering.size(), 20u);

  // A shallow line leaving through the bottom: 45 pixels, none on the row below the area.
  const Counts shallow =
      CountChanges([](MEMIMG* dest) { MemImg_DrawLine(dest, 0, 0, 100, 10, 1); }, MemImgRect{0, 0, 60, 5});
  EXPECT_EQ(shallow.size(), 45u);
  EXPECT_EQ(shallow.rbegin()->first, Point(44 - kOrigin, 4 - kOrigin));
  for (const auto& [p, n] : shallow) EXPECT_LT(p.second, 5 - kOrigin);
}

// Consecutive lines of an outline change each corner once, and a line list ignores its sixth field and a count
// of 0 or less.
TEST_F(Shapes, OutlinesChangeEachPixelOnce) {
  const int x1 = 10, y1 = 12, x2 = 30, y2 = 20;
  const MemImgLineRecord outline[] = {{x1, y1, x2 - 1, y1, 1, 99},
                                      {x2 - 1, y1, x2 - 1, y2 - 1, 1, 0},
                                      {x2 - 1, y2 - 1, x1, y2 - 1, 1, 255},
                                      {x1, y2 - 1, x1, y1, 1, -7}};
  Counts expected;
  for (int x = x1; x < x2; ++x) expected[{x - kOrigin, y1 - kOrigin}] = expected[{x - kOrigin, y2 - 1 - kOrigin}] = 1;
  for (int y = y1; y < y2; ++y) expected[{x1 - kOrigin, y - kOrigin}] = expected[{x2 - 1 - kOrigin, y - kOrigin}] = 1;
  EXPECT_EQ(CountChanges([&](MEMIMG* dest) { MemImg_DrawLineList(dest, outline, 4); }), expected);
  EXPECT_TRUE(CountChanges([&](MEMIMG* dest) { MemImg_DrawLineList(dest, outline, 0); }).empty());
  EXPECT_TRUE(CountChanges([&](MEMIMG* dest) { MemImg_DrawLineList(dest, outline, -3); }).empty());
}

// Lines and shapes of any size and place change nothing outside the draw area, nor outside the destination when
// the draw area reaches past it; ASan watches the rest.
TEST_F(Shapes, HostileGeometryStaysInsideTheClip) {
  const MemImgRect area{10, 8, 50, 40};
  const int far[] = {INT_MIN, INT_MIN + 1, -100000, -1, 0, 25, 63, 64, 100000, INT_MAX};
  std::mt19937 random(3);
  for (int i = 0; i < 300; ++i) {
    const int a = far[random() % 10], b = far[random() % 10], c = far[random() % 10], d = far[random() % 10];
    const Counts counts = CountChanges(
        [&](MEMIMG* dest) {
          MemImg_DrawLine(dest, a, b, c, d, 1);
          MemImg_DrawCircle(dest, a % 200, b % 200, (c & 0xFF), 1, i & 1, 0, 0);
          MemImg_DrawOval(dest, a % 200, b % 200, c % 300, d % 300, 1, i & 1, i & 2, 0);
          const MemImgRect box{a, b, c, d};
          MemImg_FillBox(dest, &box, 1);
        },
        area);
    for (const auto& [p, n] : counts) {
      ASSERT_TRUE(p.first + kOrigin >= area.x1 && p.first + kOrigin < area.x2 && p.second + kOrigin >= area.y1 &&
                  p.second + kOrigin < area.y2)
          << a << " " << b << " " << c << " " << d;
    }
  }
  // Past the destination: a draw area of the whole plane.
  const Counts counts = CountChanges(
      [](MEMIMG* dest) {
        MemImg_DrawLine(dest, -5, -3, 200, 90, 1);
        MemImg_DrawCircle(dest, 60, 60, 20, 1, 1, 0, 0);
        MemImg_DrawCircle(dest, 2, 2, 20, 1, 0, 0, 0);
        MemImg_DrawOval(dest, 60, 0, 30, 9, 1, 1, 0, 0);
        MemImg_DrawOval(dest, 0, 60, 30, 9, 1, 0, 0, 0);
        MemImg_FillBox(dest, nullptr, 1);
      },
      MemImgRect{-1000, -1000, 1000, 1000});
  EXPECT_FALSE(counts.empty());
  // An empty draw area, even one far below the image, draws nothing and takes no row marks for it.
  for (const MemImgRect empty : {MemImgRect{10, 20, 10, 40}, MemImgRect{0, 2000000000, 64, 2000000000}}) {
    EXPECT_TRUE(CountChanges(
                    [](MEMIMG* dest) {
                      MemImg_DrawCircle(dest, 32, 32, 9, 1, 1, 0, 0);
                      MemImg_DrawCircle(dest, 32, 32, 9, 1, 0, 0, 0);
                      MemImg_DrawOval(dest, 32, 32, 9, 4, 1, 1, 0, 0);
                      MemImg_DrawOval(dest, 32, 32, 9, 4, 1, 0, 0, 0);
                      MemImg_DrawLine(dest, 0, 30, 64, 30, 1);
                      MemImg_FillBox(dest, nullptr, 1);
                    },
                    empty)
                    .empty());
  }
  // The square of the long radius leaves 32 bits: nothing is drawn.
  EXPECT_TRUE(CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, 32, 32, 46341, 3, 1, 1, 0, 0); }).empty());
  EXPECT_FALSE(CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, 32, 32, 46340, 3, 1, 0, 0, 0); }).empty());
}

// Lines, circles and ovals paint the pixels of their geometry with the box fill's arithmetic, on 16-bit images
// too: each shape's changed pixels, found by counting, against the model applied as often to each.
TEST_F(Shapes, EveryShapePaintsLikeTheBox) {
  std::mt19937 random(8);
  const std::function<void(MEMIMG*, uint32_t)> shapes[] = {
      [](MEMIMG* d, uint32_t c) { MemImg_DrawLine(d, 3, 50, 60, 7, c); },
      [](MEMIMG* d, uint32_t c) { MemImg_DrawCircle(d, 30, 30, 17, c, 1, 0, 0); },
      [](MEMIMG* d, uint32_t c) { MemImg_DrawCircle(d, 30, 30, 17, c, 0, 1, 0); },
      [](MEMIMG* d, uint32_t c) { MemImg_DrawOval(d, 33, 29, 25, 11, c, 1, 0, 1); },
      [](MEMIMG* d, uint32_t c) { MemImg_DrawOval(d, 33, 29, 9, 26, c, 0, 0, 0); },
  };
  for (const auto& shape : shapes) {
    const Counts counts = CountChanges([&](MEMIMG* d) { shape(d, 1); });
    ASSERT_FALSE(counts.empty());
    for (const int color_type : {0, 1}) {
      for (const auto& [mode, param, bright] :
           {std::tuple{11, 200, 0x9040F0u}, {1, 100, 0xFFFFFFu}, {10, 255, 0x20FF80u}}) {
        const RefImage backdrop = test::raster::RandomImage(random, color_type, false, false, kSize, kSize);
        const uint32_t colour = static_cast<uint32_t>(random());
        RefState state;
        state.mode = mode, state.param = param, state.bright = bright;
        RefImage expected = backdrop;
        for (const auto& [p, n] : counts) {
          // A pixel the shape reaches twice is blended twice.
          for (int k = 0; k < n; ++k) {
            test::raster::RefPaintConstant(color_type, colour, state,
                                           expected.At(p.first + kOrigin, p.second + kOrigin));
          }
        }
        Apply(mode, param, bright);
        OwnedImage dest;
        test::raster::ToMemImg(backdrop, dest);
        shape(dest.get(), colour);
        const RefImage out = FromMemImg(dest.image, color_type);
        EXPECT_EQ(out.pixels, expected.pixels) << "type " << color_type << " mode " << mode;
      }
    }
  }
}

struct RoundCase {
  const char* name;
  int radius_x, radius_y;
  int fill, right_inset, bottom_inset;
  Counts expected;
};

TEST_F(Shapes, CirclesFollowTheMidpointWalk) {
  Counts radius3;
  for (const auto& p : std::initializer_list<Point>{
           {0, -3}, {0, 3}, {-3, 0}, {3, 0}, {-1, -3}, {1, -3}, {-1, 3}, {1, 3}, {-3, -1}, {-3, 1}, {3, -1}, {3, 1}}) {
    radius3[p] = 1;
  }
  for (const auto& p : std::initializer_list<Point>{{-2, -2}, {2, -2}, {-2, 2}, {2, 2}}) radius3[p] = 2;
  const RoundCase cases[] = {
      {"disc 2", 2, 2, 1, 0, 0, Rows(-2, {1, 2, 2, 2, 1})},
      {"disc 0", 0, 0, 1, 0, 0, Once({{0, 0}})},
      {"ring 0", 0, 0, 0, 0, 0, Counts{{{0, 0}, 4}}},
      {"disc 1", 1, 1, 1, 0, 0, Once({{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}})},
      {"ring 1", 1, 1, 0, 0, 0, Once({{0, -1}, {-1, 0}, {1, 0}, {0, 1}})},
      {"ring 3", 3, 3, 0, 0, 0, radius3},
      {"disc 1 inset", 1, 1, 1, 1, 0, Once({{-1, 0}, {0, 0}})},
      {"disc 1 inset 5", 1, 1, 1, 5, 0, Once({{-1, 0}, {0, 0}})},
      {"disc 0 inset", 0, 0, 1, 1, 0, {}},
      {"ring 1 insets", 1, 1, 0, 1, 1, {}},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(CountChanges([&](MEMIMG* dest) {
                MemImg_DrawCircle(dest, kOrigin, kOrigin, c.radius_x, 1, c.fill, c.right_inset, c.bottom_inset);
              }),
              c.expected)
        << c.name;
  }
  // Clipped discs of every size change each pixel at most once, right up to the area's last row and column.
  const MemImgRect area{kOrigin - 9, kOrigin - 9, kOrigin + 7, kOrigin + 7};
  for (int r = 0; r < 14; ++r) {
    const Counts disc =
        CountChanges([&](MEMIMG* dest) { MemImg_DrawCircle(dest, kOrigin + 6, kOrigin + 6, r, 1, 1, 0, 0); }, area);
    for (const auto& [p, n] : disc) ASSERT_EQ(n, 1) << r;
    EXPECT_EQ(disc.count({6, 6}), 1u);
    if (r > 0) {
      EXPECT_EQ(disc.count({6 - r, 6}), 1u);
    }
  }
  // At radius 0 an inset puts the moved half before the centre: a centre just past the area's last row or column
  // still draws that half's pixel inside.
  struct EdgeCase {
    const char* name;
    int fill, right_inset, bottom_inset;
    MemImgRect area;
    Counts expected;
  };
  const EdgeCase edges[] = {
      {"ring 0, bottom inset, centre below", 0, 0, 1, {0, 0, kSize, kOrigin}, Once({{0, -1}})},
      {"disc 0, bottom inset, centre below", 1, 0, 1, {0, 0, kSize, kOrigin}, Once({{0, -1}})},
      {"ring 0, right inset, centre right", 0, 1, 0, {0, 0, kOrigin, kSize}, Once({{-1, 0}})},
  };
  for (const EdgeCase& c : edges) {
    EXPECT_EQ(CountChanges(
                  [&](MEMIMG* dest) {
                    MemImg_DrawCircle(dest, kOrigin, kOrigin, 0, 1, c.fill, c.right_inset, c.bottom_inset);
                  },
                  c.area),
              c.expected)
        << c.name;
  }
}

TEST_F(Shapes, OvalsFollowTheQuadrantWalk) {
  Counts ring55 = Once({{-3, -4}, {3, -4}, {-4, -3}, {4, -3}, {-3, 4}, {3, 4}, {-4, 3}, {4, 3}});
  for (int i = -2; i <= 2; ++i) {
    ring55[{i, -5}] = ring55[{i, 5}] = 1;
    ring55[{-5, i}] = ring55[{5, i}] = 1;
  }
  Counts ring20_2;
  {
    // Counted from the walk's own rule: the centre-row pixels of the steps that leave v at 0 come twice.
    for (const int x : {17, 18, 19}) ring20_2[{x, 0}] = ring20_2[{-x, 0}] = 2;
    ring20_2[{20, 0}] = ring20_2[{-20, 0}] = 1;
  }
  const RoundCase cases[] = {
      {"1, 1", 1, 1, 1, 0, 0, Rows(-1, {0, 1, 0})},
      {"5, 5", 5, 5, 1, 0, 0, Rows(-5, {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2})},
      {"8, 3", 8, 3, 1, 0, 0, Rows(-3, {1, 6, 8, 8, 8, 6, 1})},
      {"3, 8", 3, 8, 1, 0, 0, Rows(-8, {1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1})},
      {"-5, -5", -5, -5, 1, 0, 0, Rows(-5, {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2})},
      {"ring 1, 1", 1, 1, 0, 0, 0, Once({{-1, 0}, {1, 0}, {0, -1}, {0, 1}})},
      {"ring 5, 5", 5, 5, 0, 0, 0, ring55},
      {"ring 1, 2", 1, 2, 0, 0, 0,
       Counts{{{0, -2}, 1}, {{-1, 0}, 1}, {{1, 0}, 1}, {{0, 2}, 1}, {{0, -1}, 2}, {{0, 1}, 2}}},
      {"inset 2", 1, 1, 1, 2, 0, Once({{-1, 0}})},
      {"radius 0", 0, 5, 1, 0, 0, {}},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(CountChanges([&](MEMIMG* dest) {
                MemImg_DrawOval(dest, kOrigin, kOrigin, c.radius_x, c.radius_y, 1, c.fill, c.right_inset,
                                c.bottom_inset);
              }),
              c.expected)
        << c.name;
  }
  // The thinnest long ovals: their walks' long runs of steps that leave the short radius as it is are taken at once
  // (a step each, they held a frame for seconds). Filled, the centre row crosses the image, each pixel once, and
  // nothing lies beyond the rows next to it; the outlines and the tall form stay on their own rows and columns.
  const Counts thin = CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, kOrigin, kOrigin, 46340, 1, 1, 1, 0, 0); });
  for (int x = -kOrigin; x < kSize - kOrigin; ++x) EXPECT_EQ(thin.count({x, 0}), 1u) << x;
  for (const auto& [p, n] : thin) {
    EXPECT_LE(std::abs(p.second), 1) << p.first;
    EXPECT_EQ(n, 1);
  }
  for (const Counts& outline :
       {CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, kOrigin, kOrigin, 46340, 1, 1, 0, 0, 0); }),
        CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, kOrigin, kOrigin, 1, 46340, 1, 0, 0, 0); })}) {
    EXPECT_FALSE(outline.empty());
    for (const auto& [p, n] : outline) EXPECT_LE(std::min(std::abs(p.first), std::abs(p.second)), 1);
  }
  // The long ring's doubled pixels on the centre row.
  const Counts ring = CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, kOrigin, kOrigin, 20, 2, 1, 0, 0, 0); });
  for (const auto& [p, n] : ring20_2) EXPECT_EQ(ring.at(p), n) << p.first;
  // Both insets make the 5, 5 oval 10 x 10: columns and rows -5 to 4, each pixel once.
  const Counts even = CountChanges([](MEMIMG* dest) { MemImg_DrawOval(dest, kOrigin, kOrigin, 5, 5, 1, 1, 1, 1); });
  int min_x = 99, max_x = -99, min_y = 99, max_y = -99;
  for (const auto& [p, n] : even) {
    EXPECT_EQ(n, 1);
    min_x = std::min(min_x, p.first), max_x = std::max(max_x, p.first);
    min_y = std::min(min_y, p.second), max_y = std::max(max_y, p.second);
  }
  EXPECT_EQ(std::tuple(min_x, max_x, min_y, max_y), std::tuple(-5, 4, -5, 4));
}

// The walks of lines, circles and ovals against the plain step-by-step walks of tests/support/shape_reference.py:
// clipped lines from far outside, circles of huge radius whose arcs cross the image (their rows outside the
// area are jumped over), and thin ovals whose long sideways runs are taken at once.
TEST_F(Shapes, WalksMatchThePlainReference) {
  struct Case {
    std::string call;  // the reference function's arguments before the area
    std::function<void(MEMIMG*)> draw;
    MemImgRect area;
  };
  const MemImgRect whole{0, 0, kSize, kSize}, inner{5, 7, 50, 41};
  std::vector<Case> cases;
  const auto add_circle = [&](int cx, int cy, int r, int fill, int ri, int bi, MemImgRect area) {
    std::ostringstream call;
    call << "circle(" << cx << ", " << cy << ", " << r << ", " << fill << ", " << ri << ", " << bi;
    cases.push_back({call.str(), [=](MEMIMG* d) { MemImg_DrawCircle(d, cx, cy, r, 1, fill, ri, bi); }, area});
  };
  const auto add_oval = [&](int x, int y, int rx, int ry, int fill, int ri, int bi, MemImgRect area) {
    std::ostringstream call;
    call << "oval(" << x << ", " << y << ", " << rx << ", " << ry << ", " << fill << ", " << ri << ", " << bi;
    cases.push_back({call.str(), [=](MEMIMG* d) { MemImg_DrawOval(d, x, y, rx, ry, 1, fill, ri, bi); }, area});
  };
  const auto add_line = [&](int x1, int y1, int x2, int y2, MemImgRect area) {
    std::ostringstream call;
    call << "line(" << x1 << ", " << y1 << ", " << x2 << ", " << y2;
    cases.push_back({call.str(), [=](MEMIMG* d) { MemImg_DrawLine(d, x1, y1, x2, y2, 1); }, area});
  };
  for (const int fill : {0, 1}) {
    for (const auto& [ri, bi] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 0}}) {
      add_circle(32, 30000 + 10, 30000, fill, ri, bi, whole);          // the flat top of the arc
      add_circle(32, 20 - 30000, 30000, fill, ri, bi, inner);          // its bottom
      add_circle(20 - 30000, 32, 30000, fill, ri, bi, whole);          // its right side
      add_circle(30 - 21213, 30 - 21213, 30000, fill, ri, bi, whole);  // across the diagonal
      add_circle(30 + 21213, 34 - 21213, 30000, fill, ri, bi, inner);
      add_circle(10, 50, 40, fill, ri, bi, inner);  // cut by every side
      add_circle(32, 32, 60, fill, ri, bi, inner);  // around the area
      add_oval(32, 32, 700, 2, fill, ri, bi, whole);
      add_oval(32, 33, 2, 600, fill, ri, bi, inner);
      add_oval(40, 20, 700, 37, fill, ri, bi, inner);
      add_oval(-300, 30, 400, 401, fill, ri, bi, whole);
      add_oval(25, 30, 17, 12, fill, ri, bi, inner);
    }
  }
  std::mt19937 random(11);
  // Large circles whose arcs cross the image at any angle, so that the walk lands after a jump anywhere on it.
  for (int i = 0; i < 24; ++i) {
    const int r = 3000 + static_cast<int>(random() % 17000);
    const double angle = (random() % 3600) * 3.14159265358979 / 1800;
    const int cx = 32 - static_cast<int>(r * std::cos(angle)), cy = 32 - static_cast<int>(r * std::sin(angle));
    add_circle(cx, cy, r, i % 2, i % 3 == 0, i % 5 == 0, i % 4 ? whole : inner);
  }
  const int far[] = {INT_MIN / 2, -100000, -40, -1, 0, 7, 31, 49, 50, 63, 64, 90, 100000, INT_MAX / 2};
  for (int i = 0; i < 200; ++i) {
    const auto pick = [&] { return i < 100 ? far[random() % std::size(far)] : static_cast<int>(random() % 140) - 40; };
    const int x1 = pick(), y1 = pick(), x2 = pick(), y2 = pick();
    add_line(x1, y1, x2, y2, i % 2 ? inner : whole);
  }

  std::string script = "import sys\nsys.path.insert(0, '" + test::SourcePath("tests/support").string() +
                       "')\nfrom shape_reference import circle, oval, line\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const MemImgRect& a = cases[i].area;
    script += "for (x, y), n in sorted(" + cases[i].call + ", (" + std::to_string(a.x1) + ", " + std::to_string(a.y1) +
              ", " + std::to_string(a.x2) + ", " + std::to_string(a.y2) + ")).items()):\n    print(" +
              std::to_string(i) + ", x - " + std::to_string(kOrigin) + ", y - " + std::to_string(kOrigin) + ", n)\n";
  }
  std::vector<Counts> expected(cases.size());
  std::istringstream lines(test::RunPython(script));
  for (size_t i; lines >> i;) {
    int x = 0, y = 0, n = 0;
    lines >> x >> y >> n;
    ASSERT_LT(i, cases.size());
    expected[i][{x, y}] = n;
  }
  size_t drawn = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CountChanges(cases[i].draw, cases[i].area), expected[i]) << cases[i].call;
    drawn += !expected[i].empty();
  }
  EXPECT_GT(drawn, cases.size() / 2);
}

// A circle of radius near 2^30 crossing the image lands on its true arc, and a disc of that radius around the
// image covers the draw area once; both take no longer than a small one.
TEST_F(Shapes, HugeCirclesDrawOnlyTheirArcInsideTheArea) {
  constexpr int kRadius = 1000000000;
  const Counts arc = CountChanges([](MEMIMG* dest) { MemImg_DrawCircle(dest, 32, kRadius + 20, kRadius, 1, 0, 0, 0); });
  EXPECT_GE(arc.size(), static_cast<size_t>(kSize));
  for (const auto& [p, n] : arc) {
    const double dx = p.first, dy = p.second + kOrigin - 20.0 - kRadius;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), kRadius, 1.0) << p.first << "," << p.second;
  }
  const Counts disc = CountChanges([](MEMIMG* dest) { MemImg_DrawCircle(dest, 32, 32, kRadius, 1, 1, 0, 0); });
  EXPECT_EQ(disc.size(), static_cast<size_t>(kSize * kSize));
  for (const auto& [p, n] : disc) ASSERT_EQ(n, 1);
}

// The steps an oval's walk takes from its first to its end as a drawer takes them over `sight`, at most `most`.
int StepsToTheEnd(QuadrantWalk& walk, const OvalSight& sight, bool fill, int most) {
  (void)walk.Step();  // The first step is taken before the first place is drawn.
  int steps = 0;
  while ((fill ? walk.u >= 0 : walk.u > 0) && steps < most) {
    (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    (void)walk.Step();       // What moved is what a drawer emits; only the count is wanted here.
    ++steps;
  }
  return steps;
}

// The thinnest ovals of the longest radii an int gives, which the GPU back ends draw: their walks jump over what
// the area does not show like those of any other oval, however the area lies along them (a step each, the longest
// held a frame for a minute).
TEST_F(Shapes, TheThinnestOvalsOfTheLongestRadiiLandInAFewSteps) {
  constexpr int kFewSteps = 1000;
  const int64_t longest = int64_t{INT_MAX} + 1;  // An int's least value, taken by its size.
  for (const int64_t radius : {int64_t{INT_MAX}, longest}) {
    for (const int64_t thin : {1, 2, 3}) {
      for (const int64_t along : {int64_t{0}, radius / 3, radius / 2, radius - 40, radius}) {
        for (const bool fill : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << radius << " by " << thin << ", area at " << along << (fill ? ", filled" : ""));
          // A 64-pixel area above the right half of a wide oval centred on (0, 0), its rows across the edge.
          const auto sight = OvalSight::Of(along - 32, -32, along + 32, 32, 0, 0, 0, 0, true, fill);
          QuadrantWalk walk(radius, thin);
          EXPECT_LT(StepsToTheEnd(walk, sight, fill, kFewSteps), kFewSteps);
          EXPECT_EQ(walk.v, thin) << "the walk ends on the short radius";
        }
      }
    }
  }
}

// A flat oval of a long radius falls about a row a column over a long stretch, where its walk steps diagonally: an
// area on its top or on that stretch is reached in a few thousand steps, as anywhere else (it took a million).
TEST_F(Shapes, FlatOvalsCrossTheirDiagonalStretchInAFewSteps) {
  constexpr int kFewSteps = 10000;
  constexpr int64_t kLong = 2147482900, kShort = 3722674;
  struct Case {
    const char* name;
    int64_t along, across;  // The area's centre from the oval's, along and across its long axis.
  };
  const Case cases[] = {
      {"its top", 0, kShort},
      // x = 0.4163 of the long radius: the curve lies at 0.9092 of the short one, 3,384,788.
      {"on the stretch", 893958148, 3384788},
  };
  for (const Case& c : cases) {
    for (const bool fill : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (fill ? ", filled" : ""));
      const auto sight =
          OvalSight::Of(c.along - 16, c.across - 16, c.along + 16, c.across + 16, 0, 0, 0, 0, true, fill);
      QuadrantWalk walk(kLong, kShort);
      EXPECT_LT(StepsToTheEnd(walk, sight, fill, kFewSteps), kFewSteps);
    }
  }
}

// Every shape that paints an image leaves its run map stale, so that a later blit from it does not skip
// pixels by its old transparent runs.
TEST_F(Shapes, DrawingInvalidatesTheRunMap) {
  Apply(0, 0, 0xFFFFFF);
  const std::function<void(MEMIMG*)> shapes[] = {
      [](MEMIMG* d) { MemImg_FillBox(d, nullptr, 0x00FFFFFF); },
      [](MEMIMG* d) { MemImg_DrawLine(d, 0, 3, 60, 40, 0x00FFFFFF); },
      [](MEMIMG* d) { MemImg_DrawCircle(d, 30, 30, 9, 0x00FFFFFF, 1, 0, 0); },
      [](MEMIMG* d) { MemImg_DrawOval(d, 30, 30, 9, 4, 0x00FFFFFF, 0, 0, 0); },
  };
  for (size_t i = 0; i < std::size(shapes); ++i) {
    OwnedImage dest;
    test::raster::ToMemImg(Blank(1), dest, /*aux=*/true);
    ASSERT_EQ(dest->Store->RunMapValid, 1);
    shapes[i](dest.get());
    EXPECT_EQ(dest->Store->RunMapValid, 0) << i;
  }
}

// Filled circles and ovals take their row marks from the library's allocator for the call only, also when the
// mode or the colour type lets them draw nothing.
TEST_F(Shapes, FilledShapesGiveTheirRowMarksBack) {
  OwnedImage dest, odd;
  test::raster::ToMemImg(Blank(1), dest);
  test::raster::ToMemImg(Blank(1), odd);
  odd->Store->ColorType = 2;
  for (const int mode : {0, 1, 7}) {
    Apply(mode, mode == 1 ? 0 : 128, 0x808080);
    const int before = GetMemAllocCount();
    for (MEMIMG* image : {dest.get(), odd.get()}) {
      MemImg_DrawCircle(image, kOrigin, kOrigin, 9, 0x00FFFFFF, 1, 0, 0);
      MemImg_DrawOval(image, kOrigin, kOrigin, 12, 5, 0x00FFFFFF, 1, 0, 0);
      MemImg_DrawOval(image, kOrigin, kOrigin, 3, 40, 0x00FFFFFF, 1, 1, 1);
    }
    EXPECT_EQ(GetMemAllocCount(), before) << mode;
  }
  odd->Store->ColorType = 1;
}

}  // namespace
}  // namespace ReZev
