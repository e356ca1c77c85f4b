#include "library/d3d11/d3d11_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "library/graphics/draw_circles.h"
#include "library/graphics/mem_img.h"
#include "library/image/color_code.h"
#include "library/raster/shapes.h"
#include "support/shape_checks.h"
#include "tests/library/d3d11/d3d11_draw_fixture.h"

namespace ReZev::d3d11_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

class Shapes : public D3D11Draw {
 protected:
  void SetUp() override {
    D3D11Draw::SetUp();
    screenColorState.hardware = true;
  }
  void TearDown() override {
    screenColorState.hardware = false;
    D3D11Draw::TearDown();
  }
};

// The pixels a software drawing lights on an image of the same size, as '#' and '.'.
template <class Draw>
std::string Software(int size, Draw&& draw) {
  (void)MemImg_InitializeManager();    // Fills tables: always 0.
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  (void)MemImg_SetBlendMode(0, 255);   // A store: always 0.
  (void)MemImg_SetBright(0xFFFFFF);    // A store: always 0.
  const MemImgRect all{0, 0, size, size};
  (void)MemImg_SetDrawArea(&all);  // A store: always 0.
  MEMIMG image{};
  EXPECT_EQ(MemImg_InitializeScreen(&image, size, size, 1), 0);
  MemImg_Clear(&image, nullptr, 0);
  draw(&image);
  std::string out;
  for (int y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.Pixels + y * image.Store->Pitch);
    for (int x = 0; x < size; ++x) out += (row[x] & 0xFFFFFF) != 0 ? '#' : '.';
    out += '\n';
  }
  MemImg_Terminate(&image);
  return out;
}

// Lights the pixels of `rows` (x0..x1 inclusive per row) in a picture of '.'.
std::string Picture(int size, const std::vector<std::array<int, 3>>& spans) {
  std::string out;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const bool lit = std::any_of(spans.begin(), spans.end(),
                                   [&](const std::array<int, 3>& s) { return s[0] == y && x >= s[1] && x <= s[2]; });
      out += lit ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

// The pixels (x, y) that a Python expression of the shape reference yields, as '#' and '.' on the screen.
std::string ReferencePicture(const std::string& pixels, int size) {
  std::string out(static_cast<size_t>(size * (size + 1)), '.');
  for (int y = 0; y < size; ++y) out[static_cast<size_t>(y * (size + 1) + size)] = '\n';
  std::istringstream lines(test::RunShapeReference("for x, y in sorted(" + pixels + "):\n    print(x, y)\n"));
  for (int x, y; lines >> x >> y;) out[static_cast<size_t>(y * (size + 1) + x)] = '#';
  return out;
}

// The lit pixels of a picture of '#' and '.', row by row.
test::Pixels LitPixels(const std::string& picture) {
  test::Pixels out;
  int x = 0, y = 0;
  for (const char c : picture) {
    if (c == '\n') {
      ++y, x = 0;
      continue;
    }
    if (c == '#') out.emplace_back(x, y);
    ++x;
  }
  return out;
}

// The pixels of a circle without insets, worked out pixel by pixel from the midpoint rule.
std::string MidpointCircle(int64_t cx, int64_t cy, int64_t r, int fill, int size) {
  std::ostringstream call;
  call << "circle_pixels(" << cx << ", " << cy << ", " << r << ", " << fill << ", (0, 0, " << size << ", " << size
       << "))";
  return ReferencePicture(call.str(), size);
}

TEST_F(Shapes, CirclesAndOvalsLightTheSoftwareRenderersPixels) {
  struct Case {
    const char* name;
    int x, y, rx, ry, fill;
  };
  const Case cases[] = {
      {"filled circle", 15, 14, 9, 9, 1},
      {"circle", 15, 14, 9, 9, 0},
      {"small filled circle", 5, 5, 1, 1, 1},
      {"filled circle past the corner", 2, 3, 7, 7, 1},
      {"wide filled oval", 16, 15, 12, 5, 1},
      {"tall filled oval", 16, 15, 4, 11, 1},
      {"wide oval", 16, 15, 12, 5, 0},
      {"tall oval", 16, 15, 4, 11, 0},
      // Far longer than the screen and one pixel high: a step per unit of the walk's accumulator would take
      // seconds.
      {"long thin filled oval", 16, 15, 40000, 1, 1},
      {"long thin tall oval", 16, 15, 2, 40000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0);
    const bool circle = c.rx == c.ry;
    const int result = circle ? Graphics_D3D11_Shape_DrawCircle(c.x, c.y, c.rx, kWhite, c.fill, 0, 0)
                              : Graphics_D3D11_Shape_DrawOval(c.x, c.y, c.rx, c.ry, kWhite, c.fill, 0, 0);
    ASSERT_EQ(result, 0);
    const std::string soft = Software(kSize, [&](MEMIMG* image) {
      if (circle) {
        MemImg_DrawCircle(image, c.x, c.y, c.rx, 0xFFFFFF, c.fill, 0, 0);
      } else {
        MemImg_DrawOval(image, c.x, c.y, c.rx, c.ry, 0xFFFFFF, c.fill, 0, 0);
      }
    });
    EXPECT_EQ(Lit(), soft);
  }
}

// Circles of radius 2e9 with their centres far off the screen, so that only an arc crosses it; and a small circle
// cut by the draw area, where the steps beside the area are jumped over too.
TEST_F(Shapes, HugeCirclesLightTheMidpointRulesPixelsOfTheirArc) {
  test::CheckHugeCircles(
      kSize, 16, 4, 1414213550, [&] { Clear(0); },
      [](int x, int y, int r, int fill) { return Graphics_D3D11_Shape_DrawCircle(x, y, r, kWhite, fill, 0, 0); },
      [&] { return LitPixels(Lit()); });
  // A small circle cut by the draw area, where the steps beside the area are jumped over too.
  SetArea(3, 5, 27, 22);
  Clear(0);
  ASSERT_EQ(Graphics_D3D11_Shape_DrawCircle(14, 14, 11, kWhite, 0, 0, 0), 0);
  std::string cut = MidpointCircle(14, 14, 11, 0, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (x < 3 || x >= 27 || y < 5 || y >= 22) cut[static_cast<size_t>(y * (kSize + 1) + x)] = '.';
  EXPECT_EQ(Lit(), cut);
}

// Ovals past the software renderer's bound (the square of the long radius past 32 bits) take the same walk in 64
// bits.
TEST_F(Shapes, LargeOvalsFollowThePlainWalkAndHugeOnesTheirEllipse) {
  test::CheckOvalsPastThirtyTwoBits(
      kSize, 16, 4, [&] { Clear(0); },
      [](int x, int y, int rx, int ry, int fill) {
        return Graphics_D3D11_Shape_DrawOval(x, y, rx, ry, kWhite, fill, 0, 0);
      },
      [&] { return LitPixels(Lit()); });
}

// The thinnest ovals of the longest radius, across the middle of the screen: both ends of the short axis are lit,
// nothing lies beyond the short radius, and a filled one covers its long axis from edge to edge (its first span,
// or for a tall one the span that every row takes as the walk leaves it).
TEST_F(Shapes, TheThinnestOvalsOfTheLongestRadiusDrawTheirMiddle) {
  constexpr int kMiddle = kSize / 2;
  for (const int thin : {1, 2, 3}) {
    for (const bool tall : {false, true}) {
      for (const int fill : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "short radius " << thin << (tall ? ", tall" : ", wide")
                                        << (fill ? ", filled" : ""));
        Clear(0);
        ASSERT_EQ(Graphics_D3D11_Shape_DrawOval(kMiddle, kMiddle, tall ? thin : INT_MAX, tall ? INT_MAX : thin, kWhite,
                                                fill, 0, 0),
                  0);
        const std::string picture = Lit();
        // `along` on the long axis, `across` on the short one, both from the centre.
        const auto lit = [&](int along, int across) {
          const int x = kMiddle + (tall ? across : along), y = kMiddle + (tall ? along : across);
          return picture[static_cast<size_t>(y * (kSize + 1) + x)] == '#';
        };
        EXPECT_TRUE(lit(0, -thin) && lit(0, thin));
        for (int along = -kMiddle; along < kMiddle; ++along) {
          if (fill) {
            EXPECT_TRUE(lit(along, 0)) << along;
          }
          for (int across = -kMiddle; across < kMiddle; ++across) {
            if (std::abs(across) > thin) {
              EXPECT_FALSE(lit(along, across)) << along << ", " << across;
            }
          }
        }
      }
    }
  }
}

TEST_F(Shapes, FilledCirclesLightEachPixelOnceAndOutlinesMeetTwiceOnTheDiagonal) {
  // Under alpha blending a pixel drawn twice shows brighter.
  SetBlend(1, 128);
  ASSERT_EQ(Graphics_D3D11_Shape_DrawCircle(8, 8, 6, kWhite, 1, 0, 0), 0);
  std::vector<uint32_t> screen = Screen();
  uint32_t first = 0;
  for (const uint32_t p : screen) {
    if ((p & 0xFFFFFF) == 0) continue;
    if (first == 0) first = p & 0xFFFFFF;
    ASSERT_EQ(p & 0xFFFFFF, first);
  }

  Clear(0);
  ASSERT_EQ(Graphics_D3D11_Shape_DrawCircle(20, 20, 3, kWhite, 0, 0, 0), 0);
  screen = Screen();
  const auto red = [&](int x, int y) {
    return static_cast<int>(screen[static_cast<size_t>(y * kSize + x)] >> 16 & 0xFF);
  };
  EXPECT_NEAR(red(23, 20), 128, 2);  // On an axis: once.
  EXPECT_NEAR(red(21, 23), 128, 2);
  EXPECT_NEAR(red(22, 22), 192, 2);  // Where x = y: twice.
  EXPECT_NEAR(red(18, 18), 192, 2);
}

TEST_F(Shapes, RingsCoverTheirSpanTableInsideTheDrawArea) {
  SetArea(4, 4, 28, 28);
  for (const bool oval : {false, true}) {
    SCOPED_TRACE(oval ? "oval" : "circle");
    Clear(0);
    // Partly left of the draw area, where whole spans of the ring fall outside it.
    const int x = 6, y = 16, rx = 9, ry = oval ? 6 : 9, thickness = 3;
    ASSERT_EQ(oval ? Graphics_D3D11_Shape_DrawOvalRing(x, y, rx, ry, kWhite, thickness)
                   : Graphics_D3D11_Shape_DrawCircleRing(x, y, rx, kWhite, thickness),
              0);
    std::vector<RingSpan> table(kSize);
    if (oval) {
      (void)CalcOvalRingSpans(x, y, rx, ry, thickness, table.data());  // The radii are in range, so the spans are made.
    } else {
      EXPECT_EQ(CalcCircleRingSpans(x, y, rx, thickness, table.data()), 0);
    }
    std::vector<std::array<int, 3>> spans;
    const auto add = [&](int row, int x0, int x1) {
      x0 = std::max(x0, 4);
      x1 = std::min(x1, 27);
      if (x0 <= x1) spans.push_back({row, x0, x1});
    };
    for (int row = 4; row < 28; ++row) {
      const RingSpan& s = table[static_cast<size_t>(row)];
      if (s.flags == 0) continue;
      if ((s.flags & (kRingInnerLeft | kRingInnerRight)) && s.innerLeft < s.innerRight) {
        add(row, s.outerLeft, s.innerLeft);
        add(row, s.innerRight, s.outerRight);
      } else {
        add(row, s.outerLeft, s.outerRight);
      }
    }
    EXPECT_EQ(Lit(), Picture(kSize, spans));
  }
  EXPECT_EQ(Graphics_D3D11_Shape_DrawCircleRing(10, 10, 5, kWhite, 1), -1);
  EXPECT_EQ(Graphics_D3D11_Shape_DrawOval(10, 10, 0, 5, kWhite, 1, 0, 0), -1);
}

TEST_F(Shapes, BoxesLinesAndTrianglesHitTheirPixels) {
  struct Case {
    const char* name;
    std::function<int()> draw;
    std::vector<std::array<int, 3>> lit;  // Row, first and last pixel.
  };
  const Case cases[] = {
      {"filled box, corners in any order",
       [] { return Graphics_D3D11_Shape_DrawFillBox(7, 5, 2, 3, kWhite); },
       {{3, 2, 6}, {4, 2, 6}}},
      {"filled box outside the draw area", [] { return Graphics_D3D11_Shape_DrawFillBox(40, 40, 50, 50, kWhite); }, {}},
      // Reversed on one axis, the box is still the box between its corners.
      {"box outline from its top-right corner",
       [] { return Graphics_D3D11_Shape_DrawBoxOutline(6, 1, 1, 5, kWhite); },
       {{1, 1, 5}, {2, 1, 1}, {2, 5, 5}, {3, 1, 1}, {3, 5, 5}, {4, 1, 5}}},
      {"line down",
       [] { return Graphics_D3D11_Shape_DrawLine(10, 20, 10, 25, kWhite); },
       {{20, 10, 10}, {21, 10, 10}, {22, 10, 10}, {23, 10, 10}, {24, 10, 10}}},
      {"line up",
       [] { return Graphics_D3D11_Shape_DrawLine(10, 25, 10, 20, kWhite); },
       {{21, 10, 10}, {22, 10, 10}, {23, 10, 10}, {24, 10, 10}, {25, 10, 10}}},
      {"line right", [] { return Graphics_D3D11_Shape_DrawLine(3, 7, 8, 7, kWhite); }, {{7, 3, 7}}},
      {"line of one point", [] { return Graphics_D3D11_Shape_DrawLine(3, 7, 3, 7, kWhite); }, {}},
      {"filled triangle",
       [] { return Graphics_D3D11_Shape_DrawTriangle(2, 2, 6, 2, 2, 6, kWhite, 1); },
       // Pixel centres on the long edge belong to the pixel beyond it.
       {{2, 2, 4}, {3, 2, 3}, {4, 2, 2}}},
      {"filled quadrangle",
       [] { return Graphics_D3D11_Shape_DrawQuadrangle(2, 2, 6, 2, 6, 5, 2, 5, kWhite, 1); },
       {{2, 2, 5}, {3, 2, 5}, {4, 2, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0);
    ASSERT_EQ(c.draw(), 0);
    EXPECT_EQ(Lit(), Picture(kSize, c.lit));
  }
}

TEST_F(Shapes, ShapeColourIsTheDrawColourScaledByTheCode) {
  // Alpha 128 from the blend parameter; bright red 255, green 128, blue 64. Code: red 128, green 64, blue 32.
  g_DrawSettings.brightColor = 0xFF8040;
  SetBlend(1, 128);
  EXPECT_EQ(Graphics_D3D11_ShapeColour(0xFF804020), 0x80802008u);
  g_GraphicsCore.vertexColorBGRA = 0;
  (void)Graphics_D3D11_UpdateBaseDiffuseColor();  // The device made by the fixture is there.
  EXPECT_EQ(Graphics_D3D11_ShapeColour(0xFF804020), 0x80082080u) << "red first in memory";
  g_GraphicsCore.vertexColorBGRA = 1;
}

TEST_F(Shapes, NothingDrawsWithoutADevice) {
  (void)D3D11Api_ReleaseDevice();  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(Graphics_D3D11_Shape_DrawCircle(5, 5, 3, kWhite, 1, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_Shape_DrawFillBox(1, 1, 4, 4, kWhite), -1);
  EXPECT_EQ(Graphics_D3D11_Shape_DrawLine(1, 1, 4, 4, kWhite), -1);
  ASSERT_EQ(D3D11Api_CreateDevice(), 0);
}

}  // namespace
}  // namespace ReZev::d3d11_test
