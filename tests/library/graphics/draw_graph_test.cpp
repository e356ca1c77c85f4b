#include "library/graphics/draw_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "graphics_fixture.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/raster/shapes.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int kGraphW = 12;
constexpr int kGraphH = 9;

/// A distinct colour for every source pixel, so a wrong mapping shows.
uint32_t SourcePixel(int x, int y) {
  return 0x00103050u + static_cast<uint32_t>(x * 17) * 0x10000u + y * 23 * 0x100u + x + y;
}

// A 32-bit software screen and one opaque 32-bit graph of known pixels.
struct Scene : ::testing::Test {
  HandleValue graph = -1;
  std::vector<uint32_t> model = std::vector<uint32_t>(kScreenW * kScreenH, 0);

  void SetUp() override {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    graph = CreateEmptyGraphHandle(&param, kGraphW, kGraphH, 0, 0, 0, 0, 0);
    ASSERT_GT(graph, 0);
    MEMIMG& image = GetGraphData(graph)->softImage;
    ASSERT_EQ(image.Store->ColorType, 1);
    for (int y = 0; y < kGraphH; ++y) {
      for (int x = 0; x < kGraphW; ++x) {
        const uint32_t value = SourcePixel(x, y);
        std::memcpy(image.Pixels + y * image.Store->Pitch + x * 4, &value, 4);
      }
    }
    image.Store->RunMapValid = 0;
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.

  // The model: each destination pixel takes the source pixel (sx, sy) through the blend rule.
  template <class Map>
  void Paint(int x1, int y1, int x2, int y2, int mode, int param, Map&& map) {
    for (int y = std::max(y1, 0); y < std::min(y2, kScreenH); ++y) {
      for (int x = std::max(x1, 0); x < std::min(x2, kScreenW); ++x) {
        int sx = 0, sy = 0;
        map(x, y, &sx, &sy);
        uint32_t& d = model[y * kScreenW + x];
        d = test::raster::RefCombine(1, mode, param, 0xFFFFFF, test::raster::RefForm::kOpaque, false, 0,
                                     SourcePixel(sx, sy), 255, d) &
            0xFFFFFF;
      }
    }
  }

  static uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(GetDrawTargetPixel(x, y)) & 0xFFFFFF; }

  void ExpectScreenMatchesModel() {
    int wrong = 0;
    for (int y = 0; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const auto got = static_cast<uint32_t>(GetDrawTargetPixel(x, y)) & 0xFFFFFF;
        if (got != model[y * kScreenW + x] && wrong++ < 5) {
          ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " != " << model[y * kScreenW + x];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(Scene, FlipsPartsAndBlendsMatchAPlainComposition) {
  // Plain, at a point partly off the left edge.
  ASSERT_EQ(DrawGraphAt(-3, 5, graph, 0), 0);
  Paint(-3, 5, -3 + kGraphW, 5 + kGraphH, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = x + 3;
    *sy = y - 5;
  });
  // Mirrored left to right, then upside down.
  ASSERT_EQ(DrawGraphFlipped(40, 10, graph, 0, 1, 0), 0);
  Paint(40, 10, 40 + kGraphW, 10 + kGraphH, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = kGraphW - 1 - (x - 40);
    *sy = y - 10;
  });
  ASSERT_EQ(DrawGraphFlipped(60, 10, graph, 0, 0, 1), 0);
  Paint(60, 10, 60 + kGraphW, 10 + kGraphH, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = x - 60;
    *sy = kGraphH - 1 - (y - 10);
  });
  // Reversed corners at full size mirror both axes.
  ASSERT_EQ(DrawStretchGraph(80 + kGraphW, 10 + kGraphH, 80, 10, graph, 0), 0);
  Paint(80, 10, 80 + kGraphW, 10 + kGraphH, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = kGraphW - 1 - (x - 80);
    *sy = kGraphH - 1 - (y - 10);
  });
  // A source rectangle, plain and mirrored.
  ASSERT_EQ(DrawGraphPart(100, 30, 4, 3, 5, 4, graph, 0, 0, 0), 0);
  Paint(100, 30, 105, 34, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = x - 100 + 4;
    *sy = y - 30 + 3;
  });
  ASSERT_EQ(DrawGraphPart(120, 30, 4, 3, 5, 4, graph, 0, 1, 0), 0);
  Paint(120, 30, 125, 34, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = 4 + 4 - (x - 120);
    *sy = y - 30 + 3;
  });
  // Blended over what is already there, inside a narrowed clip area.
  EXPECT_EQ(SetDrawClipArea(0, 0, 45, 480), 0);
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawGraphAt(35, 12, graph, 0), 0);
  Paint(35, 12, 45, 12 + kGraphH, 1, 128, [](int x, int y, int* sx, int* sy) {
    *sx = x - 35;
    *sy = y - 12;
  });
  EXPECT_EQ(SetBlendMode(kBlendAdd, 200), 0);
  ASSERT_EQ(DrawGraphAtF(2.9f, 8.2f, graph, 0), 0);
  Paint(2, 8, 2 + kGraphW, 8 + kGraphH, 2, 200, [](int x, int y, int* sx, int* sy) {
    *sx = x - 2;
    *sy = y - 8;
  });
  ExpectScreenMatchesModel();
  // The narrowed areas of the part draws were put back.
  DrawRect area{};
  EXPECT_EQ(GetDrawClipArea(&area), 0);
  EXPECT_EQ(area.x2, 45);
}

// A stretch too large for one blit's 16.16 steps still shows on the screen what falls there: a graph zoomed
// 5000 times across, or 16000 times both ways, mirrored or not. Each source column or row there spans thousands
// of pixels, so the whole screen shows the one source pixel at its place.
TEST_F(Scene, StretchesWiderThanOneBlitCanStepShowWhatFallsOnTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    int sx, sy;  // The source pixel under the screen: column and row from the left or top edge at x1, y1.
  };
  // 60000 across over 12 columns: x = 0 lies 30000 in, in column 6. 60 down over 9 rows follows the blit's steps.
  // 200000 both ways: x and y = 0 lie 100000 in, in column 6 and row 4.
  const Case cases[] = {
      {-30000, -10, 30000, 50, 6, -1},
      {30000, -10, -30000, 50, 5, -1},
      {-100000, -100000, 100000, 100000, 6, 4},
      {100000, 100000, -100000, -100000, 5, 4},
      {-2, -70000, 9, 70000, -1, 4},
  };
  for (const Case& c : cases) {
    model.assign(model.size(), 0);
    const MEMIMG& screen = g_GraphicsSystem.softScreen;
    for (int y = 0; y < screen.Height; ++y) std::memset(screen.Pixels + y * screen.Store->Pitch, 0, screen.Width * 4);
    ASSERT_EQ(DrawStretchGraph(c.x1, c.y1, c.x2, c.y2, graph, 0), 0);
    const int left = std::min(c.x1, c.x2), top = std::min(c.y1, c.y2);
    const int right = std::max(c.x1, c.x2), bottom = std::max(c.y1, c.y2);
    const int64_t step_x = (int64_t{right} - left) * 65536 / kGraphW;
    const int64_t step_y = (int64_t{bottom} - top) * 65536 / kGraphH;
    Paint(left, top, right, bottom, 0, 255, [&](int x, int y, int* sx, int* sy) {
      // A huge axis shows the case's one pixel; a small one follows the blit's own steps.
      *sx = c.sx >= 0 ? c.sx : static_cast<int>((int64_t{x} - left) * 65536 / step_x);
      *sy = c.sy >= 0 ? c.sy : static_cast<int>((int64_t{y} - top) * 65536 / step_y);
      if (c.sx < 0 && c.x1 > c.x2) *sx = kGraphW - 1 - *sx;
      if (c.sy < 0 && c.y1 > c.y2) *sy = kGraphH - 1 - *sy;
    });
    ExpectScreenMatchesModel();
  }
}

// Through a blend graph, each piece of such a stretch weighs its source pixels by the blend bytes at their own
// places.
TEST_F(Scene, AStretchInPiecesWeighsEachSourcePixelByItsOwnBlendByte) {
  GRAPHCREATEPARAM param{};
  param.isBlendGraph = 1;
  const HandleValue blend = CreateEmptyGraphHandle(&param, kGraphW, kGraphH, 0, 0, 0, 0, 0);
  ASSERT_GT(blend, 0);
  MEMIMG& bytes = GetGraphData(blend)->orig->softImage;
  for (int y = 0; y < kGraphH; ++y)
    for (int x = 0; x < kGraphW; ++x) bytes.Pixels[y * bytes.Store->Pitch + x] = static_cast<uint8_t>(x * 20 + y);
  constexpr int kBorder = 100, kRange = 128;
  ASSERT_EQ(SetBlendGraphHandle(blend, 1, kBorder, kRange), 0);
  const std::vector<uint8_t> table = test::raster::RefBlendGraphTable(kBorder, kRange);
  // 200000 both ways: the screen lies in column 6 and row 4.
  ASSERT_EQ(DrawStretchGraph(-100000, -100000, 100000, 100000, graph, 0), 0);
  const uint32_t t = table[6 * 20 + 4];
  for (uint32_t& d : model)
    d = test::raster::RefCombine(1, 0, 255, 0xFFFFFF, test::raster::RefForm::kOpaque, true, t, SourcePixel(6, 4), 255,
                                 d) &
        0xFFFFFF;
  ExpectScreenMatchesModel();
  ASSERT_EQ(SetBlendGraphHandle(-1, 0), 0);
}

TEST_F(Scene, RefusalsAndEmptyDrawsLeaveTheScreenAndAreaAlone) {
  EXPECT_EQ(DrawGraphPart(10, 10, 0, 0, 0, 5, graph, 0, 0, 0), -1);
  EXPECT_EQ(DrawGraphPartStretched(10, 10, 20, 20, 0, 0, 5, -1, graph, 0), -1);
  EXPECT_EQ(DrawGraphAt(0, 0, 424242, 0), -1);
  // The blend graph is put back either way, and the refusal is reported.
  const int blend_graph = g_DrawSettings.blendGraph;
  EXPECT_EQ(DrawGraphWithBlendGraph(0, 0, 424242, 0, graph, 128, 64), -1);
  EXPECT_EQ(g_DrawSettings.blendGraph, blend_graph);
  // No sub-graph can be made of these, so nothing is drawn and the caller hears so.
  EXPECT_EQ(DrawGraphPartF(0, 0, 0, 0, -3, 5, graph, 0, 0, 0), -1);
  EXPECT_EQ(DrawGraphPartStretchedF(0, 0, 50, 50, 0, 0, 4, 4, 424242, 0), -1);
  EXPECT_EQ(DrawTiledGraph(0, 0, 0, 100, 0, 0, 1.0, 0.0, graph, 0), 0);
  EXPECT_EQ(DrawTiledGraph(0, 0, 100, 100, 0, 0, 0.0, 0.0, graph, 0), 0);
  // Places at the ends of 32 bits lie off the screen; none wraps round onto it.
  EXPECT_EQ(DrawGraphAt(INT_MAX - 5, INT_MAX - 5, graph, 0), 0);
  EXPECT_EQ(DrawGraphFlipped(INT_MAX - 5, INT_MAX - 5, graph, 0, 1, 1), 0);
  EXPECT_EQ(DrawGraphPart(INT_MAX - 3, INT_MAX - 3, 2, 2, 4, 4, graph, 0, 1, 1), 0);
  EXPECT_EQ(DrawGraphPart(0, 0, INT_MIN + 1, INT_MIN + 1, 4, 4, graph, 0, 0, 0), 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(GetDrawTargetPixel(x, y) & 0xFFFFFF, 0) << x << "," << y;
  }
  // A tiny scale would ask for billions of copies; the count is capped, so the call comes back.
  EXPECT_EQ(DrawTiledGraph(0, 0, 4, 4, 0, 0, 1e-9, 0.0, graph, 0), 0);
  DrawRect area{};
  EXPECT_EQ(GetDrawClipArea(&area), 0);
  EXPECT_EQ(area.x2, kScreenW);
  EXPECT_EQ(area.y2, kScreenH);
}

TEST_F(Scene, FloatPlacesAndSizesPastTheIntRangeAreHeldNotWrapped) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 3e38f;
  // Each lies wholly off the screen once its places are held at the ends of 32 bits, or is refused; none may wrap
  // round onto it (and the sanitizer build traps a conversion out of range).
  const std::function<int()> draws[] = {
      [&] { return DrawGraphAtF(huge, huge, graph, 0); },
      [&] { return DrawGraphAtF(-inf, nan, graph, 0); },
      [&] { return DrawStretchGraphF(huge, huge, inf, inf, graph, 0); },
      [&] { return DrawStretchGraphF(-inf, -huge, -huge, -inf, graph, 0); },
      [&] { return DrawGraphFlippedF(huge, huge, graph, 0, 1, 1); },
      [&] { return DrawGraphRotated(huge, -huge, 1.0, 0.5, graph, 0, 0, 0); },
      [&] { return DrawGraphRotated(100.0f, 100.0f, 1e300, 0.5, graph, 0, 0, 0); },
      [&] { return DrawGraphRotatedFast(-inf, inf, 2.0f, 0.5f, graph, 0, 0, 0); },
      [&] { return DrawQuadGraph(huge, huge, inf, huge, inf, inf, huge, inf, graph, 0); },
      [&] { return DrawGraphRotatedAtPoint(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 1.0, 1.0, 0.0, graph, 0, 0, 0); },
      [&] { return DrawGraphRotatedAtPointF(INT_MIN, 0, INT_MAX, 0, 1.0f, 1.0f, 0.0f, graph, 0, 1, 0); },
      [&] { return DrawGraphRotatedAtPoint(INT_MAX, INT_MAX, 0, 0, 1e300, 1e300, 0.0, graph, 0, 0, 0); },
      [&] { return DrawGraphPartStretched(INT_MIN, 600, INT_MAX, 610, 11, 0, 1, 9, graph, 0); },
      [&] { return DrawGraphPartStretched(INT_MAX, INT_MAX, INT_MAX - 8, INT_MAX - 8, 1, 1, 1, 1, graph, 0); },
      [&] { return DrawTiledGraph(INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX, 0, 0, 1e300, 0.0, graph, 0); },
      [&] { return DrawTiledGraph(INT_MIN, 600, INT_MAX, INT_MAX, 0, 0, 1e300, 0.5, graph, 0); },
  };
  for (size_t i = 0; i < std::size(draws); ++i) {
    EXPECT_EQ(draws[i](), 0) << i;
    for (int y = 0; y < kScreenH; y += 7) {
      for (int x = 0; x < kScreenW; x += 5)
        ASSERT_EQ(GetDrawTargetPixel(x, y) & 0xFFFFFF, 0) << i << ": " << x << "," << y;
    }
  }
  // A sub-graph placed or sized by what is not a number is refused, so nothing is drawn from it.
  EXPECT_LT(CreateSubGraphF(1, 0, nan, 0, 0.0f, 4, 4.0f, 4, 4.0f, graph, 0), 0);
  EXPECT_LT(CreateSubGraphF(1, 0, 0.0f, 0, 0.0f, 4, nan, 4, 4.0f, graph, 0), 0);
}

TEST_F(Scene, ShapesAtTheEndsOfTheIntRangeDrawWithoutWrapping) {
  const uint32_t ink = 0x00FFFFFF;
  EXPECT_EQ(DrawLine(INT_MAX, INT_MAX, INT_MAX - 3, INT_MAX, ink, 1), 0);
  EXPECT_EQ(DrawLine(INT_MIN, INT_MIN, INT_MIN + 3, INT_MIN, ink, 1), 0);
  EXPECT_EQ(DrawThickLine(INT_MAX, 10, INT_MAX, 40, ink, 7), 0);
  EXPECT_EQ(DrawThickLine(10, INT_MIN, 40, INT_MIN, ink, 7), 0);
  EXPECT_EQ(DrawThickLine(INT_MAX - 5, 0, INT_MAX, 50, ink, INT_MAX), 0);
  EXPECT_EQ(DrawTriangle(INT_MAX, INT_MAX, INT_MAX - 4, INT_MAX, INT_MAX, INT_MAX - 4, ink, 0), 0);
  EXPECT_EQ(DrawBoxOutline(INT_MIN, 700, INT_MAX, 710, ink), 0);
  EXPECT_EQ(DrawCircle(INT_MAX - 10, INT_MAX - 10, 100, ink, 0, 4), 0);
  EXPECT_EQ(DrawOval(INT_MIN + 10, INT_MIN + 10, 100, 50, ink, 0, 4), 0);
  EXPECT_EQ(DrawOval(100, 100, INT_MAX, 50, ink, 0, 4), -1) << "a ring past the int radius is refused";
  for (int y = 0; y < kScreenH; y += 3) {
    for (int x = 0; x < kScreenW; x += 3) ASSERT_EQ(GetDrawTargetPixel(x, y) & 0xFFFFFF, 0) << x << "," << y;
  }
  // Across the whole range a line still shows where it crosses the screen.
  EXPECT_EQ(DrawBoxOutline(INT_MIN, 5, INT_MAX, 6, ink), 0);
  EXPECT_EQ(GetDrawTargetPixel(100, 5) & 0xFFFFFF, ink);
}

TEST_F(Scene, TilesCoverTheRectangleRepeatingTheGraphFromTheOffset) {
  ASSERT_EQ(DrawTiledGraph(10, 10, 110, 60, 5, 2, 1.0, 0.0, graph, 0), 0);
  // The tiling is centred on the rectangle: it starts half of n copies and the offset before the centre, with n
  // the odd count that covers the diagonal.
  const double diagonal = std::sqrt(100.0 * 100.0 + 50.0 * 50.0);
  int count = static_cast<int>(diagonal / kGraphH + 2.0);
  if (count % 2 == 0) ++count;
  const int start_x = 60 + (-5 - count * kGraphW / 2);
  const int start_y = 35 + (-2 - count * kGraphH / 2);
  Paint(10, 10, 110, 60, 0, 255, [&](int x, int y, int* sx, int* sy) {
    *sx = ((x - start_x) % kGraphW + kGraphW) % kGraphW;
    *sy = ((y - start_y) % kGraphH + kGraphH) % kGraphH;
  });
  ExpectScreenMatchesModel();
}

TEST_F(Scene, ANegativeScaleTilesWithCopiesTurnedHalfRoundFromTheFarCorner) {
  ASSERT_EQ(DrawTiledGraph(10, 10, 110, 60, 5, 2, -1.0, 0.0, graph, 0), 0);
  // The start offset, times -1, puts the first copy's corner below and right of the centre (60, 35); each copy runs
  // left and up from its corner. Any odd count of copies lays them in the same phase, so the model takes the cap's.
  const int start_x = 60 + 5 + kMaxTilesPerAxis * kGraphW / 2;
  const int start_y = 35 + 2 + kMaxTilesPerAxis * kGraphH / 2;
  Paint(10, 10, 110, 60, 0, 255, [&](int x, int y, int* sx, int* sy) {
    *sx = ((start_x - 1 - x) % kGraphW + kGraphW) % kGraphW;
    *sy = ((start_y - 1 - y) % kGraphH + kGraphH) % kGraphH;
  });
  ExpectScreenMatchesModel();
  // A scale of 0 or not a number draws nothing.
  EXPECT_EQ(DrawTiledGraph(200, 200, 300, 300, 0, 0, 0.0, 0.0, graph, 0), 0);
  EXPECT_EQ(DrawTiledGraph(200, 200, 300, 300, 0, 0, std::nan(""), 0.0, graph, 0), 0);
  ExpectScreenMatchesModel();
}

TEST_F(Scene, TheTilesOfAVeryWideGraphStartHalfTheirLengthBeforeTheCentre) {
  // One row of pixels, so wide that half the copies' length across the screen lies past the int range.
  constexpr int kWide = 5400000;
  GRAPHCREATEPARAM param{};
  param.bitDepth = 32;
  const HandleValue wide = CreateEmptyGraphHandle(&param, kWide, 1, 0, 0, 0, 0, 0);
  ASSERT_GT(wide, 0);
  MEMIMG& image = GetGraphData(wide)->softImage;
  const auto value = [](int64_t i) { return static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF; };
  for (int x = 0; x < kWide; ++x) {
    const uint32_t v = value(x);
    std::memcpy(image.Pixels + x * 4, &v, 4);
  }
  image.Store->RunMapValid = 0;
  ASSERT_EQ(DrawTiledGraph(0, 0, kScreenW, kScreenH, 0, 0, 1.0, 0.0, wide, 0), 0);
  // The diagonal of 800 over 1 plus 2 is 802, made odd: 803 copies a side, the first 803 x 5,400,000 / 2 before the
  // centre (320, 240). Every row shows the same stretch of the graph.
  const int64_t start_x = 320 - int64_t{803} * kWide / 2;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) model[y * kScreenW + x] = value((x - start_x) % kWide);
  }
  ExpectScreenMatchesModel();
}

TEST_F(Scene, ShapesSortTheirCornersAndAThickLineOfNoLengthDrawsNothing) {
  const uint32_t c = 0x00ABCDEF;
  EXPECT_EQ(DrawBoxOutline(30, 20, 10, 5, c), 0);  // Both axes reversed.
  EXPECT_EQ(DrawBoxOutline(50, 5, 70, 20, c), 0);
  for (int x = 10; x < 30; ++x) {
    EXPECT_EQ(Pixel(x, 5), c);
    EXPECT_EQ(Pixel(x, 19), c);
    EXPECT_EQ(Pixel(x + 40, 5), c);
    EXPECT_EQ(Pixel(x + 40, 19), c);
  }
  EXPECT_EQ(Pixel(15, 10), 0);
  EXPECT_EQ(DrawBoxOutline(90, 5, 110, 20, c), 0);
  EXPECT_EQ(DrawBoxOutline(110, 5, 130, 20, c), 0);
  EXPECT_EQ(DrawLine(200, 200, 200, 200, c, 4), 0);
  EXPECT_EQ(DrawThickLine(300, 300, 300, 300, c, 6), 0);
  for (int y = 190; y < 310; ++y) {
    for (int x = 190; x < 310; ++x) ASSERT_EQ(Pixel(x, y), 0);
  }
  // Odd thickness along an axis is a box centred on the line.
  EXPECT_EQ(DrawLine(10, 100, 10, 150, c, 3), 0);
  EXPECT_EQ(Pixel(8, 120), 0);
  EXPECT_EQ(Pixel(9, 120), c);
  EXPECT_EQ(Pixel(11, 120), c);
  EXPECT_EQ(Pixel(12, 120), 0);
  EXPECT_EQ(Pixel(10, 150), 0);
}

/// Per row of the screen, the leftmost and rightmost pixel equal to `c`; left > right for none.
std::vector<std::pair<int, int>> RowExtents(uint32_t c) {
  std::vector<std::pair<int, int>> rows(kScreenH, {kScreenW, -1});
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      if ((static_cast<uint32_t>(GetDrawTargetPixel(x, y)) & 0xFFFFFF) == c) {
        rows[y].first = std::min(rows[y].first, x);
        rows[y].second = std::max(rows[y].second, x);
      }
    }
  }
  return rows;
}

/// Per row, the innermost pixels equal to `c` on each side of column `cx` (both at or beside it).
std::vector<std::pair<int, int>> RowInnermost(uint32_t c, int cx) {
  std::vector<std::pair<int, int>> rows(kScreenH, {-1, kScreenW});
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      if ((static_cast<uint32_t>(GetDrawTargetPixel(x, y)) & 0xFFFFFF) != c) continue;
      if (x <= cx) rows[y].first = std::max(rows[y].first, x);
      if (x >= cx) rows[y].second = std::min(rows[y].second, x);
    }
  }
  return rows;
}

// A ring row runs from the outer outline's outermost pixel to the inner outline's innermost one on each side, for
// a ring of any radius: one of a billion pixels whose top crosses the screen is drawn as soon as a small one.
TEST_F(Scene, RingsLieBetweenTheOuterAndInnerOutlines) {
  struct Case {
    int radius, thickness, outer, inner, cy = 100;
  };
  // Inner radius: radius - thickness / 2, one more for an even thickness; 0 or less leaves a disc.
  constexpr int kHuge = 1 << 30;
  for (const Case c : {Case{10, 3, 11, 9}, Case{10, 2, 11, 10}, Case{6, 13, 12, 0},
                       Case{kHuge, 9, kHuge + 4, kHuge - 4, kHuge + 120}}) {
    const uint32_t ink = 0x00FF00FF;
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    MemImg_DrawCircle(softDrawTarget, 100, c.cy, c.outer, ink, 1, 0, 0);
    const auto outer = RowExtents(ink);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    if (c.inner > 0) MemImg_DrawCircle(softDrawTarget, 100, c.cy, c.inner, ink, 0, 0, 0);
    const auto inner = RowInnermost(ink, 100);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    if (c.inner > 0) MemImg_DrawCircle(softDrawTarget, 100, c.cy, c.inner, ink, 1, 0, 0);
    const auto inner_disc = RowExtents(ink);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawCircle(100, c.cy, c.radius, ink, 0, c.thickness), 0);
    for (int y = 0; y < kScreenH; ++y) {
      // Where the inner disc crosses the whole screen its outline lies beyond both sides: the hole fills the row.
      const bool hole_across =
          inner_disc[y].first <= inner_disc[y].second && inner[y].first < 0 && inner[y].second >= kScreenW;
      for (int x = 0; x < kScreenW; ++x) {
        const bool in_outer = x >= outer[y].first && x <= outer[y].second;
        const bool in_hole =
            hole_across || (inner[y].first >= 0 && inner[y].second < kScreenW && inner[y].first < inner[y].second &&
                            x > inner[y].first && x < inner[y].second);
        ASSERT_EQ(Pixel(x, y) == ink, in_outer && !in_hole)
            << c.radius << "/" << c.thickness << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(DrawCircle(100, 100, 10, 0xFF, 0, 0), -1);
  EXPECT_EQ(DrawCircle(100, 100, -1, 0xFF, 1, 1), 0);
  EXPECT_EQ(DrawOval(100, 100, 0, 5, 0xFF, 1, 1), 0);
  EXPECT_EQ(DrawOval(100, 100, 3, 5, 0xFF, 0, 9), -1);  // The inner ellipse has no size.
}

// A thick oval lies between its outer and inner ellipses, the radii plus and minus half the thickness, for radii of
// any length: of a billion or of nearly every int, one whose top, side or tip crosses the screen is drawn as soon as
// a small one, and one of equal radii has no gap beside its centre. Pixels more than a pixel and a half inside the
// ring are drawn, those as far outside it are not.
TEST_F(Scene, ThickOvalsOfHugeRadiiLieBetweenTheirOuterAndInnerEllipses) {
  struct Case {
    int cx, cy, rx, ry;
  };
  constexpr int kHuge = 1 << 30, kLongest = INT_MAX - 8, kThickness = 9, kHalf = kThickness / 2;
  const uint32_t ink = 0x00FF00FF;
  for (const Case c : {Case{100, kHuge + 120, kHuge, kHuge}, Case{600 - kHuge, -100, kHuge, kHuge},
                       Case{300 - kLongest, 240, kLongest, 3000}, Case{320, 400 - kLongest, 3000, kLongest},
                       Case{320, 240, 200, 150}, Case{320, 240, 100, 100}, Case{600 - kHuge, 240, kHuge, kHuge}}) {
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawOval(c.cx, c.cy, c.rx, c.ry, ink, 0, kThickness), 0);
    // Whether the offsets (dx, dy) from the centre lie inside the ellipse of radii (rx, ry).
    const auto inside = [](long double dx, long double dy, int radius_x, int radius_y) {
      const long double u = dx / radius_x, v = dy / radius_y;
      return u * u + v * v < 1;
    };
    // A row holds the ring from the outer ellipse's widest place on it to the inner one's narrowest, each within a
    // pixel. So a pixel surely shows when every place within the margin of it lies inside the ring, and surely
    // does not when every such place lies outside; as the ellipses narrow away from their centre, the nearest and
    // the farthest corner decide.
    constexpr long double kMargin = 1.5L;
    const int outer_x = c.rx + kHalf, outer_y = c.ry + kHalf, inner_x = c.rx - kHalf, inner_y = c.ry - kHalf;
    int inked = 0;
    for (int y = 0; y < kScreenH; ++y) {
      const long double dy = std::abs(static_cast<long double>(y) - c.cy);
      for (int x = 0; x < kScreenW; ++x) {
        const long double dx = std::abs(static_cast<long double>(x) - c.cx);
        const long double near_x = std::max(dx - kMargin, 0.0L), near_y = std::max(dy - kMargin, 0.0L);
        const long double far_x = dx + kMargin, far_y = dy + kMargin;
        const bool inside_ring = inside(far_x, far_y, outer_x, outer_y) && !inside(near_x, near_y, inner_x, inner_y);
        const bool outside_ring = !inside(near_x, near_y, outer_x, outer_y) || inside(far_x, far_y, inner_x, inner_y);
        const bool drawn = Pixel(x, y) == ink;
        inked += drawn;
        const auto where = [&] {
          return ::testing::Message() << c.cx << "," << c.cy << " " << c.rx << "x" << c.ry << " at " << x << "," << y;
        };
        if (inside_ring) {
          ASSERT_TRUE(drawn) << where();
        }
        if (outside_ring) {
          ASSERT_FALSE(drawn) << where();
        }
      }
    }
    EXPECT_GT(inked, 100) << c.cx << "," << c.cy;  // Every ring crosses the screen.
  }
}

TEST_F(Scene, RingsAcrossOrFarPastTheScreensEdgeShowOnlyTheirVisiblePart) {
  const uint32_t ink = 0x00FF00FF;
  const auto capture = [] {
    std::vector<uint32_t> pixels(kScreenW * kScreenH);
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) pixels[y * kScreenW + x] = Pixel(x, y);
    return pixels;
  };
  using Ring = std::function<int(int cx)>;
  const Ring rings[] = {[&](int cx) { return DrawCircle(cx, 100, 20, ink, 0, 5); },
                        [&](int cx) { return DrawOval(cx, 100, 25, 12, ink, 0, 4); }};
  for (const Ring& ring : rings) {
    // Far off to either side, even where a 16-bit position would wrap round into view: nothing shows.
    for (const int far : {65536 + 100, -65536 + 100, 40000}) {
      EXPECT_EQ(ClearDrawTarget(nullptr), 0);
      ASSERT_EQ(ring(far), 0);
      const std::vector<uint32_t> shown = capture();
      EXPECT_EQ(std::count(shown.begin(), shown.end(), 0u), kScreenW * kScreenH) << far;
    }
    // Across the left and the right edge: the same pixels as the whole ring 100 pixels further in.
    for (const auto& [across, inside] : {std::pair{-3, 97}, std::pair{kScreenW + 2, kScreenW - 98}}) {
      EXPECT_EQ(ClearDrawTarget(nullptr), 0);
      ASSERT_EQ(ring(inside), 0);
      const std::vector<uint32_t> whole = capture();
      EXPECT_EQ(ClearDrawTarget(nullptr), 0);
      ASSERT_EQ(ring(across), 0);
      const std::vector<uint32_t> cut = capture();
      const int shift = inside - across;
      int wrong = 0;
      for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
          const int from = x + shift;
          const uint32_t expected = from >= 0 && from < kScreenW ? whole[y * kScreenW + from] : 0u;
          wrong += cut[y * kScreenW + x] != expected ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0) << across;
    }
  }
}

TEST_F(Scene, ARadiusZeroCircleIsOnePixelAndOvalRingsStayInsideTheOuterOval) {
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(DrawCircle(50, 60, 0, 0x00123456, 1, 1), 0);
  EXPECT_EQ(Pixel(50, 60), 0x00123456u);
  EXPECT_EQ(Pixel(51, 60) | Pixel(49, 60) | Pixel(50, 59) | Pixel(50, 61), 0u);
  for (const bool wide : {false, true}) {
    const int rx = wide ? 30 : 12, ry = wide ? 12 : 30;
    const uint32_t ink = 0x0000FF00;
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    MemImg_DrawOval(softDrawTarget, 200, 200, rx + 2, ry + 2, ink, 1, 0, 0);
    const auto outer = RowExtents(ink);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawOval(200, 200, rx, ry, ink, 0, 5), 0);
    const auto ring = RowExtents(ink);
    int rows = 0;
    for (int y = 0; y < kScreenH; ++y) {
      if (ring[y].first > ring[y].second) continue;
      ++rows;
      EXPECT_GE(ring[y].first, outer[y].first - 1) << y;
      EXPECT_LE(ring[y].second, outer[y].second + 1) << y;
    }
    EXPECT_GE(rows, 2 * (ry + 2) - 1);
    EXPECT_EQ(Pixel(200, 200), 0u);  // The middle is a hole.
  }
}

// A ring whose long radius squared passes 32 bits: only its right end is on the screen, where each row's outer
// edge stands within a pixel of the true ellipse's.
TEST_F(Scene, AnOvalRingOfAHugeRadiusEndsWhereItsEllipseDoes) {
  constexpr int kRadiusX = 60000, kRadiusY = 20, kThickness = 3, kRight = 300, kMiddle = 200;
  constexpr int kCentreX = kRight - kRadiusX;
  const uint32_t ink = 0x000000FF;
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawOval(kCentreX, kMiddle, kRadiusX, kRadiusY, ink, 0, kThickness), 0);
  const auto ring = RowExtents(ink);
  const double outer_x = kRadiusX + kThickness / 2, outer_y = kRadiusY + kThickness / 2;
  int rows = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    const double reach = outer_x * std::sqrt(1.0 - dy * dy / (outer_y * outer_y));
    const int expected = kCentreX + static_cast<int>(reach);
    if (expected < 0) continue;
    ++rows;
    EXPECT_NEAR(ring[kMiddle + dy].second, expected, 1) << dy;
  }
  EXPECT_GE(rows, 3);
}

TEST_F(Scene, AMaskLetsDrawingThroughOnlyWhereItsByteIsZero) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  EXPECT_EQ(GetMaskScreenEnable(), 1);
  // A checker of 3 x 2 cells, stamped at (30, 20): odd cells block.
  const int mw = 24, mh = 16;
  std::vector<uint8_t> bytes(mw * mh);
  for (int y = 0; y < mh; ++y) {
    for (int x = 0; x < mw; ++x) bytes[y * mw + x] = ((x / 3 + y / 2) % 2) ? 0xFF : 0;
  }
  const HandleValue mask = testing::MaskFromBytes(mw, mh, bytes);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(DrawMaskToMaskScreen(30, 20, mask, 2), 0);
  EXPECT_EQ(DrawMaskToMaskScreen(30, 20, mask, 3), 0);  // Unknown modes change nothing.
  const auto blocked = [&](int x, int y) {
    return x >= 30 && x < 30 + mw && y >= 20 && y < 20 + mh && bytes[(y - 20) * mw + (x - 30)] != 0;
  };
  // The model draws everything, then puts back what the mask held back.
  const std::vector<uint32_t> before = model;
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 100), 0);
  ASSERT_EQ(DrawGraphFlipped(28, 18, graph, 0, 1, 1), 0);
  Paint(28, 18, 28 + kGraphW, 18 + kGraphH, 1, 100, [](int x, int y, int* sx, int* sy) {
    *sx = kGraphW - 1 - (x - 28);
    *sy = kGraphH - 1 - (y - 18);
  });
  EXPECT_EQ(SetBlendMode(kBlendNone, 0), 0);
  ASSERT_EQ(DrawGraphPart(40, 25, 2, 2, 8, 6, graph, 0, 0, 0), 0);
  Paint(40, 25, 48, 31, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = x - 40 + 2;
    *sy = y - 25 + 2;
  });
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      if (blocked(x, y)) model[y * kScreenW + x] = before[y * kScreenW + x];
    }
  }
  ExpectScreenMatchesModel();

  // A blocked plane holds everything back; an open one lets everything through.
  ASSERT_EQ(PaintMaskScreen(1), 0);
  EXPECT_EQ(DrawFillBox(0, 0, kScreenW, kScreenH, 0x00FFFFFF), 0);
  ExpectScreenMatchesModel();
  ASSERT_EQ(PaintMaskScreen(0), 0);
  EXPECT_EQ(DrawFillBox(0, 0, 10, 10, 0x00FFFFFF), 0);
  EXPECT_EQ(Pixel(9, 9), 0x00FFFFFFu);
  ASSERT_EQ(ReleaseMaskScreen(), 0);
  EXPECT_EQ(SetMaskScreenEnable(1), -1);
}

TEST_F(Scene, NestedBracketsWriteBackOnceAtTheOuterEnd) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(0), 0);
  (void)BeginMaskedDraw(0, 0, 20, 20);  // -1 only when the back end cannot bracket: the draw then goes unmasked.
  (void)BeginMaskedDraw(0, 0, 20, 20);  // -1 only when the back end cannot bracket: the draw then goes unmasked.
  MemImg_FillBox(softDrawTarget, nullptr, 0x00445566);  // Lands in the work copy only.
  (void)EndMaskedDraw(0, 0, 20, 20);                    // -1 only when the back end cannot bracket.
  EXPECT_EQ(Pixel(5, 5), 0u);
  (void)EndMaskedDraw(0, 0, 10, 10);  // -1 only when the back end cannot bracket.
  EXPECT_EQ(Pixel(5, 5), 0x00445566u);
  EXPECT_EQ(Pixel(15, 15), 0u);  // Outside the outer end's rectangle.
  EXPECT_EQ(g_MaskState.bracketDepth, 0);
}

TEST_F(Scene, TheMaskPlaneCoversADrawTargetLargerThanTheScreen) {
  GRAPHCREATEPARAM param{};
  param.bitDepth = 32;
  const HandleValue big = CreateEmptyGraphHandle(&param, 800, 600, 0, 0, 0, 0, 0);
  ASSERT_GT(big, 0);
  ASSERT_EQ(SetDrawTarget(big), 0);
  ASSERT_EQ(MakeMaskScreen(), 0);
  EXPECT_GE(g_MaskState.width, 800);
  EXPECT_GE(g_MaskState.height, 600);
  ASSERT_EQ(PaintMaskScreen(1), 0);
  EXPECT_EQ(DrawFillBox(0, 0, 800, 600, 0x00FFFFFF), 0);
  EXPECT_EQ(Pixel(799, 599), 0u);
  // Back on the screen the plane keeps its size and what it holds.
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(g_MaskState.height, 600);
  EXPECT_EQ(g_MaskState.bytes[599 * g_MaskState.pitch + 799], 0xFF);
  EXPECT_EQ(GetMaskScreenEnable(), 1);
}

std::vector<uint32_t> Capture() {
  std::vector<uint32_t> pixels(kScreenW * kScreenH);
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) pixels[y * kScreenW + x] = static_cast<uint32_t>(GetDrawTargetPixel(x, y));
  }
  return pixels;
}

TEST_F(Scene, TurningAboutAPointReducesToThePlainDrawsItNames) {
  struct Case {
    double scale_x, scale_y, angle;
    int xflip;
  };
  for (const Case c : {Case{1, 1, 0, 1}, Case{2, 3, 0, 0}, Case{2, 3, 0, 1}, Case{1, 1, 0.5, 0}}) {
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawGraphRotatedAtPoint(100, 80, 4, 3, c.scale_x, c.scale_y, c.angle, graph, 0, c.xflip, 0), 0);
    const auto turned = Capture();
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    if (c.angle != 0) {
      // The centre sits (2, 1.5) from the pivot, turned by the angle.
      const double ox = kGraphW * 0.5 - 4, oy = kGraphH * 0.5 - 3;
      EXPECT_EQ(DrawGraphRotated(static_cast<float>(100 + ox * std::cos(c.angle) - oy * std::sin(c.angle)),
                                 static_cast<float>(80 + ox * std::sin(c.angle) + oy * std::cos(c.angle)), 1.0, c.angle,
                                 graph, 0, 0, 0),
                0);
    } else if (c.scale_x == 1) {
      EXPECT_EQ(DrawGraphFlipped(96, 77, graph, 0, c.xflip, 0), 0);
    } else {
      const float left = 100 - 8.0f, right = left + kGraphW * 2, top = 80 - 9.0f, bottom = top + kGraphH * 3;
      EXPECT_EQ(DrawStretchGraphF(c.xflip ? right : left, top, c.xflip ? left : right, bottom, graph, 0), 0);
    }
    EXPECT_TRUE(turned == Capture()) << c.scale_x << " " << c.angle;
    EXPECT_NE(turned[80 * kScreenW + 100] & 0xFFFFFF, 0u);
  }
}

TEST_F(Scene, TilesKeepToTheMaskLikeEveryOtherDraw) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  // A blocking band across the middle of the tiled rectangle.
  const int mw = 40, mh = 6;
  std::vector<uint8_t> bytes(mw * mh, 0xFF);
  const HandleValue mask = testing::MaskFromBytes(mw, mh, bytes);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(DrawMaskToMaskScreen(30, 30, mask, 2), 0);
  const std::vector<uint32_t> before = model;
  ASSERT_EQ(DrawTiledGraph(10, 10, 110, 60, 5, 2, 1.0, 0.0, graph, 0), 0);
  const double diagonal = std::sqrt(100.0 * 100.0 + 50.0 * 50.0);
  int count = static_cast<int>(diagonal / kGraphH + 2.0);
  if (count % 2 == 0) ++count;
  const int start_x = 60 + (-5 - count * kGraphW / 2);
  const int start_y = 35 + (-2 - count * kGraphH / 2);
  Paint(10, 10, 110, 60, 0, 255, [&](int x, int y, int* sx, int* sy) {
    *sx = ((x - start_x) % kGraphW + kGraphW) % kGraphW;
    *sy = ((y - start_y) % kGraphH + kGraphH) % kGraphH;
  });
  for (int y = 30; y < 30 + mh; ++y) {
    for (int x = 30; x < 30 + mw; ++x) model[y * kScreenW + x] = before[y * kScreenW + x];
  }
  ExpectScreenMatchesModel();
}

TEST_F(Scene, AnOpenMaskLetsEveryDrawThroughWhole) {
  // Each draw must land the same with a mask plane of zeros as with no mask: the bracket has to cover every pixel
  // the draw touches, or part of it is never written back.
  struct Case {
    const char* name;
    std::function<int()> draw;
  };
  const Case cases[] = {
      {"thick circle ring", [] { return DrawCircle(100, 100, 30, 0x00FF8040, 0, 16); }},
      {"thick oval ring", [] { return DrawOval(220, 100, 40, 25, 0x0040FF80, 0, 12); }},
      {"triangle outline", [] { return DrawTriangle(300, 40, 360, 40, 330, 90, 0x00FFFFFF, 0); }},
      {"filled triangle", [] { return DrawTriangle(380, 40, 440, 60, 400, 95, 0x00FFFF00, 1); }},
      {"thick line", [] { return DrawLine(20, 200, 140, 260, 0x00FF00FF, 7); }},
      {"box outline", [] { return DrawBoxOutline(160, 200, 200, 230, 0x0000FFFF); }},
      {"rotated graph", [this] { return DrawGraphRotated(260.5f, 230.5f, 3.0, 0.7, graph, 0, 0, 0); }},
      {"quad", [this] { return DrawQuadGraph(320, 200, 380, 210, 370, 260, 325, 250, graph, 0); }},
      {"turned tiles", [this] { return DrawTiledGraph(400, 200, 480, 260, 3, 1, 1.5, 0.4, graph, 0); }},
  };
  const auto capture = [] {
    const MEMIMG& screen = g_GraphicsSystem.softScreen;
    std::vector<uint32_t> pixels(static_cast<size_t>(screen.Width) * screen.Height);
    for (int y = 0; y < screen.Height; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * screen.Width], screen.Pixels + y * screen.Store->Pitch,
                  static_cast<size_t>(screen.Width) * 4);
    return pixels;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClearDrawTargetAll(), 0);
    ASSERT_EQ(c.draw(), 0) << c.name;
    const std::vector<uint32_t> unmasked = capture();
    EXPECT_EQ(ClearDrawTargetAll(), 0);
    ASSERT_EQ(MakeMaskScreen(), 0);
    ASSERT_EQ(PaintMaskScreen(0), 0);
    ASSERT_EQ(c.draw(), 0) << c.name;
    ASSERT_EQ(ReleaseMaskScreen(), 0);
    const std::vector<uint32_t> masked = capture();
    int differing = 0;
    for (size_t i = 0; i < masked.size(); ++i) differing += masked[i] != unmasked[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << c.name;
  }
}

TEST_F(Scene, QuadListsAreForTheDeviceAndImagesDrawThroughATemporaryGraph) {
  const GraphQuadVertex corners[4] = {{0, 0, 0, 0}, {50, 0, 1, 0}, {0, 50, 0, 1}, {50, 50, 1, 1}};
  const GraphQuadList list{1, corners, graph, 0};
  EXPECT_EQ(DrawGraphQuads(&list), 0);
  const GraphQuadList bad{1, corners, 424242, 0};
  EXPECT_EQ(DrawGraphQuads(&bad), -1);
  const GraphQuadList no_corners{2, nullptr, graph, 0};
  EXPECT_EQ(DrawGraphQuads(&no_corners), -1);
  // More quads than an int can number their corners by is no list that can be drawn.
  const GraphQuadList too_many{INT_MAX / 4 + 1, corners, graph, 0};
  EXPECT_EQ(DrawGraphQuads(&too_many), -1);
  ExpectScreenMatchesModel();  // Software drawing draws no listed quads.

  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(7, 5, &image), 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(SetBaseImagePixel(&image, x, y, SourcePixel(x, y) >> 16 & 0xFF, SourcePixel(x, y) >> 8 & 0xFF,
                                  SourcePixel(x, y) & 0xFF, 255),
                0);
  }
  const int graphs = GetGraphHandleCount();
  ASSERT_EQ(DrawBaseImageViaGraph(200, 100, &image), 0);
  Paint(200, 100, 207, 105, 0, 255, [](int x, int y, int* sx, int* sy) {
    *sx = x - 200;
    *sy = y - 100;
  });
  ExpectScreenMatchesModel();
  EXPECT_EQ(GetGraphHandleCount(), graphs) << "the temporary graph is gone";
  image.cube_face_count = 6;  // No graph can be made of it, so nothing is drawn and the caller hears so.
  EXPECT_EQ(DrawBaseImageViaGraph(0, 0, &image), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

}  // namespace
}  // namespace ReZev
