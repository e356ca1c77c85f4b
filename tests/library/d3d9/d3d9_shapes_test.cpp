/*
 * Draws shapes through the Direct3D 9 shape calls on a small off-screen picture, reads the picture
 * back and compares the lit pixels with exact rows, counts or shared helpers. The fixture owns the
 * device and the drawing area; a test clears, draws, then calls Drawn, and a picture not cleared
 * carries into the next comparison. Blend and cull settings are written straight into
 * g_DrawSettings, which the shape calls then draw by. Later tests look at the vertex batch, the
 * order against a deferred model draw, and the -1 that a shape returns when memory or the device
 * is missing.
 */
#include "library/d3d9/d3d9_shapes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/shape_checks.h"
#include "tests/library/d3d9/d3d9_draw_fixture.h"

namespace ReZev {
namespace {

using test::Pixels;

/// Rows given as (row, first x, last x).
Pixels Rows(std::initializer_list<std::array<int, 3>> rows) {
  // Both ends of a span are lit: {30, 27, 33} becomes the seven points (27, 30) to (33, 30).
  // Points are stored x first although the row comes first in the argument.
  Pixels out;
  for (const auto& [y, x0, x1] : rows)
    for (int x = x0; x <= x1; ++x) out.emplace_back(x, y);
  // Row by row, then by x; a pair's own order would put x first. The result is compared element by
  // element with what Lit returns, so the order matters as much as the points.
  std::sort(out.begin(), out.end(),
            [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
  // Only neighbouring duplicates are dropped by std::unique, so this has to follow the sort.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Gives each test the fixture's device and area together with Drawn, which reads the current
// screen at the moment of the call rather than a stored picture.
class D3D9Shapes : public d3d9_test::D3D9DrawFixture<> {
 protected:
  Pixels Drawn() { return Lit(Screen()); }
};

constexpr uint32_t kWhite = 0xffffff;

TEST_F(D3D9Shapes, FilledCirclesEllipsesAndBoxesLightTheirRows) {
  if (!Ready()) return;
  struct Case {
    const char* name;
    // Held as a callable so that the shape is drawn inside the loop, after the screen has been
    // cleared for it, and not while the table is being built.
    std::function<int()> draw;
    Pixels expected;
  };
  // Circles and ellipses include both extremes: radius 3 about x 30 lights 27 to 33. Boxes and
  // lines leave out the far end: the box from x 10 back to 5 and y 10 to 20 lights x 5 to 9 and y
  // 10 to 19. Clipping shortens a span and does not move it: about x 1 the middle row would run
  // from -2 to 4 and lights 0 to 4. A box that misses the area still returns 0.
  const Case cases[] = {
      {"circle r 3", [] { return G_D3D_DrawCircle(30, 30, 3, kWhite, 1, 0, 0); },
       Rows({{30, 27, 33}, {31, 27, 33}, {29, 27, 33}, {33, 29, 31}, {27, 29, 31}, {32, 28, 32}, {28, 28, 32}})},
      {"circle r 0", [] { return G_D3D_DrawCircle(30, 30, 0, kWhite, 1, 0, 0); }, Rows({{30, 30, 30}})},
      {"ellipse 5 x 3", [] { return Graphics_D3D9_Shape_DrawOval(30, 30, 5, 3, kWhite, 1, 0, 0); },
       Rows({{30, 25, 35}, {31, 25, 35}, {29, 25, 35}, {32, 26, 34}, {28, 26, 34}, {33, 28, 32}, {27, 28, 32}})},
      {"ellipse 3 x 5", [] { return Graphics_D3D9_Shape_DrawOval(30, 30, 3, 5, kWhite, 1, 0, 0); },
       Rows({{25, 29, 31},
             {35, 29, 31},
             {26, 28, 32},
             {34, 28, 32},
             {27, 28, 32},
             {33, 28, 32},
             {28, 27, 33},
             {32, 27, 33},
             {29, 27, 33},
             {31, 27, 33},
             {30, 27, 33}})},
      {"circle cut by the area's left edge", [] { return G_D3D_DrawCircle(1, 30, 3, kWhite, 1, 0, 0); },
       Rows({{30, 0, 4}, {31, 0, 4}, {29, 0, 4}, {33, 0, 2}, {27, 0, 2}, {32, 0, 3}, {28, 0, 3}})},
      {"box reversed in x", [] { return Graphics_D3D9_Shape_DrawFillBox(10, 10, 5, 20, kWhite); },
       Rows({{10, 5, 9},
             {11, 5, 9},
             {12, 5, 9},
             {13, 5, 9},
             {14, 5, 9},
             {15, 5, 9},
             {16, 5, 9},
             {17, 5, 9},
             {18, 5, 9},
             {19, 5, 9}})},
      {"box outside the area", [] { return Graphics_D3D9_Shape_DrawFillBox(70, 10, 90, 20, kWhite); }, {}},
      {"vertical line", [] { return Graphics_D3D9_Shape_DrawLine(3, 0, 3, 10, kWhite); },
       Rows({{0, 3, 3},
             {1, 3, 3},
             {2, 3, 3},
             {3, 3, 3},
             {4, 3, 3},
             {5, 3, 3},
             {6, 3, 3},
             {7, 3, 3},
             {8, 3, 3},
             {9, 3, 3}})},
      {"horizontal line", [] { return Graphics_D3D9_Shape_DrawLine(0, 5, 10, 5, kWhite); }, Rows({{5, 0, 9}})},
  };
  for (const auto& c : cases) {
    // Without this the rows of the case before would still be lit and would count against this
    // one.
    Clear(0xff000000u);
    ASSERT_EQ(c.draw(), 0) << c.name;
    EXPECT_EQ(Drawn(), c.expected) << c.name;
  }
}

TEST_F(D3D9Shapes, AnOutlinedBoxCoversEachPixelOfItsRingOnceEvenWhenGivenReversed) {
  if (!Ready()) return;
  // Adding 0x40 per cover shows a pixel drawn twice as 0x80.
  g_DrawSettings.blendMode = kBlendAdd;
  // Both blend fields are written directly, so the base diffuse colour has to be updated by the
  // call that follows before anything is drawn with them.
  g_DrawSettings.blendParam = 255;
  Graphics_D3D9_UpdateBaseDiffuseColor();
  // The same two extremes given in order, swapped in x and swapped in y; all three must light the
  // one ring from 0 to 9.
  for (const auto& [x1, y1, x2, y2] : {std::array{0, 0, 10, 10}, std::array{10, 0, 0, 10}, std::array{0, 10, 10, 0}}) {
    Clear(0xff000000u);
    ASSERT_EQ(Graphics_D3D9_Shape_DrawBoxOutline(x1, y1, x2, y2, 0x404040), 0);
    const auto screen = Screen();
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        // The far edge, 10, is left out, so the ring's last column and row are 9. The loops run on
        // to 11 to catch a ring that comes out one pixel too large.
        const bool ring = x <= 9 && y <= 9 && (x == 0 || y == 0 || x == 9 || y == 9);
        // One byte is enough, since the three colour bytes are equal. The corners are the likely
        // failures: a corner belonging to both a horizontal and a vertical side would read 0x80.
        EXPECT_EQ(screen[static_cast<size_t>(y * d3d9_test::kScreen + x)] & 0xff, ring ? 0x40u : 0u)
            << x1 << "," << y1 << "-" << x2 << "," << y2 << " at " << x << "," << y;
      }
  }
}

TEST_F(D3D9Shapes, FilledTrianglesAndQuadranglesDrawInEitherWindingUnderEveryCullMode) {
  if (!Ready()) return;
  Pixels reference;
  for (const int cull : {0, 1, 2}) {
    g_DrawSettings.cullMode = cull;
    for (const bool reversed : {false, true}) {
      Clear(0xff000000u);
      // Exchanging the second and third corners turns the winding round while the triangle covers
      // the same ground.
      ASSERT_EQ(reversed ? Graphics_D3D9_Shape_DrawTriangle(5, 5, 5, 30, 30, 5, kWhite, 1)
                         : Graphics_D3D9_Shape_DrawTriangle(5, 5, 30, 5, 5, 30, kWhite, 1),
                0);
      const Pixels drawn = Drawn();
      // The first picture, cull mode 0 and not reversed, becomes the measure for the five that
      // follow.
      if (reference.empty()) reference = drawn;
      // The legs are 25 long, so the area is 25 * 25 / 2 = 312.5; 250 leaves room for the edge
      // rule. The bound also keeps two blank pictures from passing as equal.
      EXPECT_GT(drawn.size(), 250u) << "cull " << cull << " reversed " << reversed;
      EXPECT_EQ(drawn, reference) << "cull " << cull << " reversed " << reversed;
    }
  }
  Pixels quad;
  // The triangle loop ended with cull mode 2, and both quadrangles are drawn with that setting.
  for (const bool reversed : {false, true}) {
    Clear(0xff000000u);
    if (reversed)
      ASSERT_EQ(Graphics_D3D9_Shape_DrawQuadrangle(10, 10, 10, 40, 40, 40, 40, 10, kWhite, 1), 0);
    else
      ASSERT_EQ(Graphics_D3D9_Shape_DrawQuadrangle(10, 10, 40, 10, 40, 40, 10, 40, kWhite, 1), 0);
    const Pixels drawn = Drawn();
    if (quad.empty()) quad = drawn;
    // From 10 up to but not including 40 is 30 pixels each way. A seam drawn short between the two
    // halves would bring the count below 900.
    EXPECT_EQ(drawn.size(), 900u) << "a 30 x 30 square, reversed " << reversed;
    EXPECT_EQ(drawn, quad);
  }
}

TEST_F(D3D9Shapes, ATriangleSpanningTheWholeIntRangeIsOrderedByItsTrueWinding) {
  if (!Ready()) return;
  // (INT_MIN, 0), (INT_MAX, 0), (0, 1) winds clockwise on the screen: its edge from the first corner to the second
  // is 2^32 - 1 wide, more than an int holds.
  constexpr int kLeft = std::numeric_limits<int>::min(), kRight = std::numeric_limits<int>::max();
  struct Case {
    int cull;
    float secondX;  // Clockwise is kept under cull mode 1 and turned round under cull mode 2.
  };
  // The second vertex tells the two orders apart: INT_MAX means the corners were kept, 0 means
  // that (0, 1) was moved up to second place.
  for (const Case c : {Case{1, static_cast<float>(kRight)}, Case{2, 0.0f}}) {
    g_DrawSettings.cullMode = c.cull;
    // Starts from an empty batch, so that the three vertices counted below are this triangle's
    // own.
    Graphics_D3D9_VertexBatch_Drop();
    ASSERT_EQ(Graphics_D3D9_Shape_DrawTriangle(kLeft, 0, kRight, 0, 0, 1, kWhite, 1), 0);
    ASSERT_EQ(g_D3D9VertexBatch.count, 3);
    const auto* v = static_cast<const D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Vertices());
    // The first corner stays first in either order; only the other two change places.
    EXPECT_EQ(v[0].x, static_cast<float>(kLeft)) << "cull " << c.cull;
    EXPECT_EQ(v[1].x, c.secondX) << "cull " << c.cull;
    // Throws the vertices away before anything flushes them, so this triangle is never drawn.
    Graphics_D3D9_VertexBatch_Drop();
  }
}

TEST_F(D3D9Shapes, RingsDrawTheirSpansOnceAndSkipSpansOutsideTheArea) {
  if (!Ready()) return;
  // A ring wholly left of the area draws nothing: its spans are not turned round onto the area's first column.
  SetArea(20, 0, d3d9_test::kScreen, d3d9_test::kScreen);
  // The circle reaches x 6 + 4 = 10 and the ellipse 6 + 5 = 11, both short of the area's left edge
  // at 20. Having nothing to draw is still a success.
  ASSERT_EQ(Graphics_D3D9_Shape_DrawCircleRing(6, 30, 4, kWhite, 2), 0);
  ASSERT_EQ(Graphics_D3D9_Shape_DrawOvalRing(6, 30, 5, 3, kWhite, 2), 0);
  EXPECT_EQ(Drawn(), Pixels{});
  // Over the area's edge, only the part inside.
  SetArea(0, 0, d3d9_test::kScreen, d3d9_test::kScreen);
  // Added colour makes an overlap visible: a pixel covered twice by 0x404040 would read 0x80 and
  // break the limit below.
  g_DrawSettings.blendMode = kBlendAdd;
  g_DrawSettings.blendParam = 255;
  Graphics_D3D9_UpdateBaseDiffuseColor();
  ASSERT_EQ(Graphics_D3D9_Shape_DrawCircleRing(30, 30, 10, 0x404040, 2), 0);
  const auto screen = Screen();
  int lit = 0;
  for (int y = 0; y < d3d9_test::kScreen; ++y) {
    int spans = 0;
    for (int x = 0; x < d3d9_test::kScreen; ++x) {
      const uint32_t p = screen[static_cast<size_t>(y * d3d9_test::kScreen + x)] & 0xff;
      EXPECT_LE(p, 0x40u) << "drawn twice at " << x << "," << y;
      lit += p != 0;
      // A span starts at a lit pixel whose left neighbour is dark, or at a lit pixel in column 0,
      // which has no left neighbour to read.
      const bool starts = p && (x == 0 || !(screen[static_cast<size_t>(y * d3d9_test::kScreen + x - 1)] & 0xff));
      spans += starts;
    }
    // A row through the hole has a left and a right part, and a row above or below the hole has
    // one; a third start would mean a gap inside the ring.
    EXPECT_LE(spans, 2) << "row " << y;
  }
  // A blank screen would satisfy both checks above, so the ring must also be shown to be there.
  EXPECT_GT(lit, 100);
  // A width of 1 is refused, where 2 was drawn.
  EXPECT_EQ(Graphics_D3D9_Shape_DrawCircleRing(30, 30, 10, kWhite, 1), -1);
}

TEST_F(D3D9Shapes, OutlinesPlotPointsInsideTheArea) {
  if (!Ready()) return;
  // A radius of 0 is a valid outline and lights the centre alone, just as the filled circle does.
  ASSERT_EQ(G_D3D_DrawCircle(30, 30, 0, kWhite, 0, 0, 0), 0);
  EXPECT_EQ(Drawn(), Rows({{30, 30, 30}}));
  Clear(0xff000000u);
  ASSERT_EQ(G_D3D_DrawCircle(30, 30, 5, kWhite, 0, 0, 0), 0);
  const Pixels circle = Drawn();
  // The leftmost point is 30 - 5 = 25 and the lowest 30 + 5 = 35. The centre must stay dark, or
  // the fill argument of 0 was not obeyed.
  EXPECT_TRUE(std::find(circle.begin(), circle.end(), std::pair{25, 30}) != circle.end());
  EXPECT_TRUE(std::find(circle.begin(), circle.end(), std::pair{30, 35}) != circle.end());
  EXPECT_TRUE(std::find(circle.begin(), circle.end(), std::pair{30, 30}) == circle.end()) << "an outline";
  Clear(0xff000000u);
  ASSERT_EQ(Graphics_D3D9_Shape_DrawOval(30, 30, 7, 2, kWhite, 0, 0, 0), 0);
  const Pixels oval = Drawn();
  // Besides the four extremes, the pixels next to the two ends, x 24 and 36, must be lit on the
  // centre row, so that so flat an outline keeps its tips.
  for (const auto& p : {std::pair{23, 30}, std::pair{37, 30}, std::pair{24, 30}, std::pair{36, 30}, std::pair{30, 28},
                        std::pair{30, 32}})
    EXPECT_TRUE(std::find(oval.begin(), oval.end(), p) != oval.end()) << p.first << "," << p.second;
  // An ellipse with a zero radius is an error, unlike the circle of radius 0 above.
  EXPECT_EQ(Graphics_D3D9_Shape_DrawOval(30, 30, 0, 2, kWhite, 0, 0, 0), -1);
}

// Circles of radius 2e9 with their centres far off the screen, so that only an arc crosses it.
TEST_F(D3D9Shapes, HugeCirclesLightTheMidpointRulesPixelsOfTheirArc) {
  if (!Ready()) return;
  // The shared check knows nothing of this back end: it clears, draws and reads through the three
  // callbacks. Clear and Drawn are fixture members and need the capture; the drawing call does
  // not.
  test::CheckHugeCircles(
      d3d9_test::kScreen, 30, 10, 1414213540, [&] { Clear(0xff000000u); },
      [](int x, int y, int r, int fill) { return G_D3D_DrawCircle(x, y, r, kWhite, fill, 0, 0); },
      [&] { return Drawn(); });
}

// Ellipses past 32 bits of the long radius's square take the same walk in 64 bits.
TEST_F(D3D9Shapes, LargeEllipsesFollowThePlainWalkAndHugeOnesTheirEllipse) {
  if (!Ready()) return;
  // A long radius of 65536 already squares to 2^32, one more than 32 unsigned bits can hold.
  test::CheckOvalsPastThirtyTwoBits(
      d3d9_test::kScreen, 30, 10, [&] { Clear(0xff000000u); },
      [](int x, int y, int rx, int ry, int fill) {
        return Graphics_D3D9_Shape_DrawOval(x, y, rx, ry, kWhite, fill, 0, 0);
      },
      [&] { return Drawn(); });
}

// The bodies that draw at once, from the work buffer or from vertices of their own, first draw a model mesh whose
// draw was deferred, so that the shape lands over it as a shape drawn after it must.
TEST_F(D3D9Shapes, ShapesDrawnAtOnceDrawADeferredModelMeshFirst) {
  if (!Ready()) return;
  // Static because the hook is passed as a plain function pointer: a lambda without captures can
  // reach these, but not ordinary locals.
  static int flushes, draws_at_first_flush;
  SetDrawSettingsModelHooks({+[] {
    // Only the first flush of a shape records the draw count; a later one would already include
    // the shape's own draws.
    if (flushes++ == 0) draws_at_first_flush = g_GraphicsSystem.drawCallCount;
    return 0;
  }});
  const std::pair<const char*, std::function<int()>> shapes[] = {
      {"circle", [] { return G_D3D_DrawCircle(30, 30, 5, kWhite, 0, 0, 0); }},
      {"filled circle", [] { return G_D3D_DrawCircle(30, 30, 5, kWhite, 1, 0, 0); }},
      {"ellipse", [] { return Graphics_D3D9_Shape_DrawOval(30, 30, 7, 4, kWhite, 1, 0, 0); }},
      {"circle ring", [] { return Graphics_D3D9_Shape_DrawCircleRing(30, 30, 8, kWhite, 3); }},
      {"ellipse ring", [] { return Graphics_D3D9_Shape_DrawOvalRing(30, 30, 9, 6, kWhite, 3); }},
      {"quadrangle", [] { return Graphics_D3D9_Shape_DrawQuadrangle(2, 2, 9, 2, 9, 9, 2, 9, kWhite, 1); }},
  };
  for (const auto& [name, draw] : shapes) {
    SCOPED_TRACE(name);
    // Restarts the count for each shape, so that its own first flush is the one recorded.
    flushes = 0;
    const int before = g_GraphicsSystem.drawCallCount;
    ASSERT_EQ(draw(), 0);
    EXPECT_GE(flushes, 1);
    // At the first flush the count must not have moved yet. A shape drawn too early would have
    // raised it to before + 1 or more.
    EXPECT_EQ(draws_at_first_flush, before) << "the shape was drawn before the model";
    EXPECT_GT(g_GraphicsSystem.drawCallCount, before);
  }
  // The hooks outlive the test body, so the counting one is taken out again.
  SetDrawSettingsModelHooks({});
}

TEST_F(D3D9Shapes, AFilledCircleWhoseRowMarksCannotBeHadFails) {
  if (!Ready()) return;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not run under an address-space limit";
#else
  // Rows up to the area's bottom need a gigabyte, beyond what the process may map now.
  long pages = 0;
  // The first number in statm is the size of the process's address space in pages, the quantity
  // that RLIMIT_AS limits.
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  ASSERT_GT(pages, 0);
  rlimit old{};
  getrlimit(RLIMIT_AS, &old);
  // Done while memory can still be had, so that this reservation does not itself fail under the
  // limit.
  ASSERT_EQ(ReserveDrawWorkBuffer(0, 40000), 0);
  // Leaves 256 MiB beyond what is mapped now. The hard limit stays as it was, because an ordinary
  // process could not raise it again afterwards.
  const rlimit tight{static_cast<rlim_t>(pages) * 4096 + (256u << 20), old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  SetArea(0, 0, d3d9_test::kScreen, 1 << 30);
  // The results are only stored here and checked once the old limit is back, since reporting a
  // failure needs memory too.
  const int circle = G_D3D_DrawCircle(30, 30, 3, kWhite, 1, 0, 0);
  const int oval = Graphics_D3D9_Shape_DrawOval(30, 30, 5, 3, kWhite, 1, 0, 0);
  setrlimit(RLIMIT_AS, &old);
  EXPECT_EQ(circle, -1);
  EXPECT_EQ(oval, -1);
#endif
}

TEST_F(D3D9Shapes, EveryShapeFailsWithoutADevice) {
  if (!Ready()) return;
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  // The same circle is drawn with success in the first test, so the missing device is what makes
  // it fail here.
  EXPECT_EQ(G_D3D_DrawCircle(30, 30, 3, kWhite, 1, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawOval(30, 30, 3, 2, kWhite, 1, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawCircleRing(30, 30, 3, kWhite, 2), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawFillBox(0, 0, 5, 5, kWhite), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawBoxOutline(0, 0, 5, 5, kWhite), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawLine(0, 0, 5, 5, kWhite), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawTriangle(0, 0, 5, 5, 0, 5, kWhite, 1), -1);
  EXPECT_EQ(Graphics_D3D9_Shape_DrawQuadrangle(0, 0, 5, 0, 5, 5, 0, 5, kWhite, 1), -1);
  // Puts back the device that the test took away from its fixture.
  ASSERT_EQ(D3D9Api_CreateDevice(), 0);
}

}  // namespace
}  // namespace ReZev
