/*
 * Checks graph drawing at two levels. The scene tests draw small graphs, read the screen back and
 * compare pixels, with shaders off and on. The vertex tests mostly read corner positions and
 * texture coordinates straight out of the vertex batch, before anything is drawn. Batch, blend
 * texture and draw settings are global, so a test that sets a blend texture takes it off again,
 * and one that reads the batch from its start drops earlier vertices first.
 */
#include "library/d3d9/d3d9_graph_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "library/graphics/draw_graph.h"
#include "tests/library/d3d9/d3d9_draw_fixture.h"

namespace ReZev {
namespace {

// No two pixels alike, and no symmetry.
uint32_t Asymmetric(int x, int y) {
  return 0xff000000u | static_cast<uint32_t>(x * 19 + 7) << 16 | static_cast<uint32_t>(y * 23 + 11) << 8 |
         static_cast<uint32_t>((x * 5 + y * 3) & 0xff);
}

// The parameter only decides whether set-up turns the shaders on. No expectation looks at it, so
// both ways of drawing are held to the same pixels.
class D3D9GraphScenes : public d3d9_test::D3D9DrawFixture<::testing::TestWithParam<bool>> {
 protected:
  void SetUp() override {
    D3D9DrawFixture::SetUp();
    // ShadersOn needs the device, so a skipped or failed base set-up has to stop here.
    if (!Ready()) return;
    if (GetParam()) ShadersOn();
  }
  // Where the graph's pixel (gx, gy) should land, given where its top-left went; checks every pixel of the screen.
  void ExpectPlaced(const std::vector<uint32_t>& screen, int x0, int y0, int w, int h, const char* scene) {
    int wrong = 0;
    for (int y = 0; y < d3d9_test::kScreen; ++y)
      for (int x = 0; x < d3d9_test::kScreen; ++x) {
        const int gx = x - x0, gy = y - y0;
        const bool in = gx >= 0 && gy >= 0 && gx < w && gy < h;
        const uint32_t want = in ? Asymmetric(gx, gy) & 0xffffffu : 0u;
        const uint32_t got = screen[static_cast<size_t>(y * d3d9_test::kScreen + x)] & 0xffffffu;
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << scene << ": at " << x << "," << y << " got " << std::hex << got << " want " << want;
      }
  }
};

TEST_P(D3D9GraphScenes, ABlendGraphLiesPixelForPixelOverTheGraphWhereverItIsDrawn) {
  if (!Ready()) return;
  auto graph = Graph(8, 2, 8, [](int, int) { return 0xff20c040u; });
  // The blend graph's value rises by 32 a column; a hard border (range 1) shows the columns at or past it.
  auto blend = Graph(8, 2, 8, [](int x, int) { return static_cast<uint32_t>(x * 32) << 24; });
  const GRAPHTEXTILE& blend_tile = blend->data()->orig->tiles[0];
  // The blend stage takes a texture rather than a graph, so the texture of the blend graph's first
  // tile is handed over together with the 8 x 2 size of the graph.
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(Graphics_D3D9_TileTexture(&blend_tile), 8, 2), 0);
  // The column values are 0, 32, 64 and so on up to 224. Border 0 shows all eight columns, border
  // 100 shows columns 4 to 7 (96 falls short, 128 passes), and border 200 shows column 7 alone.
  for (const int border : {0, 100, 200}) {
    const int params[2] = {border, 1};
    ASSERT_EQ(Graphics_D3D9_SetDrawBlendGraphParam(1, params), 0);
    Clear(0xff000000u);
    // Two places in one frame: a blend graph fixed to the screen instead of to the graph would
    // show the wrong columns at one of them.
    for (const int x0 : {3, 20}) {
      ASSERT_EQ(Graphics_D3D9_Graph_Draw(x0, 5, static_cast<float>(x0), 5, graph->data(), blend->data(), 0, 1), 0);
    }
    const auto screen = Screen();
    for (const int x0 : {3, 20})
      for (int x = 0; x < 8; ++x) {
        const bool drawn = x * 32 >= border;
        // Reads the green byte, 0xc0 in the graph's colour and 0 on the cleared screen. Row 6 is
        // the second of the graph's two rows, which start at y = 5.
        EXPECT_EQ((screen[6 * d3d9_test::kScreen + x0 + x] >> 8 & 0xff) == 0xc0, drawn)
            << "border " << border << " at " << x0 << " column " << x;
      }
  }
  // Past its end the wipe draws nothing at all, however many vertices were batched.
  const int past[2] = {255, 1};
  // Border 255 lies above the largest value in the blend graph, 224, so no column can reach it.
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendGraphParam(1, past), 0);
  Clear(0xff000000u);
  // At six vertices a quad, 300 draws would come to 1800 vertices. A draw that shows nothing still
  // returns 0.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(Graphics_D3D9_Graph_Draw(3, 5, 3, 5, graph->data(), blend->data(), 0, 1), 0);
  EXPECT_EQ(Lit(Screen()).size(), 0u);
  // Taken off the blend stage while the blend graph still exists, because the local graph goes
  // when the test returns.
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
}

// A soft border: the blend graph's value g is shifted by the offset of the border's place and scaled by the
// range's factor, a = 4 x (g - 97) / 255 for border 128 and range 40, both clamped to 0..1, and the graph is
// blended over the black screen by a.
TEST_P(D3D9GraphScenes, ASoftBorderFadesTheGraphInByItsBlendGraphsValue) {
  if (!Ready()) return;
  auto graph = Graph(8, 2, 8, [](int, int) { return 0xff20c040u; });
  auto blend = Graph(8, 2, 8, [](int x, int) { return static_cast<uint32_t>(x * 32) << 24; });
  const GRAPHTEXTILE& blend_tile = blend->data()->orig->tiles[0];
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(Graphics_D3D9_TileTexture(&blend_tile), 8, 2), 0);
  const int params[2] = {128, 40};
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendGraphParam(1, params), 0);
  Clear(0xff000000u);
  ASSERT_EQ(Graphics_D3D9_Graph_Draw(3, 5, 3, 5, graph->data(), blend->data(), 0, 1), 0);
  const auto screen = Screen();
  for (int x = 0; x < 8; ++x) {
    // Column 3 gives 96 - 97, clamped to 0. Column 4 gives 4 x 31 / 255 = 0.49, a green of about
    // 93. Column 5 gives 0.99, and from column 6 on the outer clamp holds the factor at 1.
    const double a = std::clamp(4.0 * std::clamp((x * 32 - 97) / 255.0, 0.0, 1.0), 0.0, 1.0);
    // The two steps of tolerance leave room for rounding to eight bits in the texture, the blend
    // and the screen.
    EXPECT_NEAR(static_cast<double>(screen[6 * d3d9_test::kScreen + 3 + x] >> 8 & 0xff), 0xc0 * a, 2.0)
        << "column " << x;
  }
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, D3D9GraphScenes, ::testing::Bool());

// Looks at the vertices a draw call leaves in the global batch. Draws append to it, so a test
// either drops the batch before the draw it wants to read or looks for the last quad from the
// batch's end.
class D3D9GraphVertices : public d3d9_test::D3D9DrawFixture<> {
 protected:
  struct Corner {
    float x, y, u, v;
  };
  // The four corners of the one quad in the batch: top-left, top-right, bottom-left, bottom-right.
  std::array<Corner, 4> Quad(int first = 0) {
    // The cast fixes the vertex size, so this only suits a batch of plain textured vertices; the
    // blend-graph tests cast to their own type. `first` counts vertices, not quads: a quad takes
    // six, of which the first four are its corners. The corners are copied out and so outlast a
    // drop of the batch.
    const auto* v = static_cast<const D3D9Vertex2DTex*>(Graphics_D3D9_VertexBatch_Vertices()) + first;
    return {Corner{v[0].x, v[0].y, v[0].u, v[0].v}, Corner{v[1].x, v[1].y, v[1].u, v[1].v},
            Corner{v[2].x, v[2].y, v[2].u, v[2].v}, Corner{v[3].x, v[3].y, v[3].u, v[3].v}};
  }
  void SetUp() override {
    D3D9DrawFixture::SetUp();
    if (!Ready()) return;
    // A 32 x 32 graph fills its texture, so its far edge has u = 1 and one texel is 1/32. The
    // other two have an odd side and fill only part of an 8-texel texture.
    graph_ = Graph(32, 32, 32, [](int, int) { return 0xffffffffu; });
    odd_ = Graph(5, 5, 8, [](int, int) { return 0xffffffffu; });
    odd_even_ = Graph(5, 4, 8, [](int, int) { return 0xffffffffu; });
  }
  void TearDown() override {
    // Some tests end with vertices still waiting in the batch. They are discarded while the device
    // still exists, ahead of the base tear-down.
    Graphics_D3D9_VertexBatch_Drop();
    D3D9DrawFixture::TearDown();
  }
  std::unique_ptr<d3d9_test::TestGraph> graph_, odd_, odd_even_;
};

TEST_F(D3D9GraphVertices, UnscaledAndStretchedDrawsPlaceAndClipTheirCorners) {
  if (!Ready()) return;
  ASSERT_EQ(Graphics_D3D9_Graph_Draw(10, 10, 10, 10, graph_->data(), nullptr, 0, 1), 0);
  auto q = Quad();
  // Direct3D 9 puts pixel centres on whole coordinates, so a quad is moved by half a pixel to lay
  // texels on pixels: 10 becomes 9.5, and the far edge is 10 + 32 - 0.5 = 41.5.
  EXPECT_FLOAT_EQ(q[0].x, 9.5f);
  EXPECT_FLOAT_EQ(q[3].y, 41.5f);
  EXPECT_FLOAT_EQ(q[3].u, 1.0f);
  Graphics_D3D9_VertexBatch_Drop();
  ASSERT_EQ(Graphics_D3D9_Graph_Draw(-16, 0, -16, 0, graph_->data(), nullptr, 0, 1), 0);
  q = Quad();
  EXPECT_FLOAT_EQ(q[0].x, 0.0f) << "the unscaled draw clamps to the area itself";
  // The unclipped left edge is -16.5. Moving it to 0 cuts 16.5 pixels, which at one texel a pixel
  // is 16.5 / 32 of the texture. The top edge moves from -0.5 to 0 and loses half a texel.
  EXPECT_FLOAT_EQ(q[0].u, 16.5f / 32);
  EXPECT_FLOAT_EQ(q[0].y, 0.0f);
  EXPECT_FLOAT_EQ(q[0].v, 0.5f / 32);
  Graphics_D3D9_VertexBatch_Drop();
  // The right edge falls at -0.5, outside the area. Being clipped away is a success: the call
  // returns 0 and adds no vertices.
  EXPECT_EQ(Graphics_D3D9_Graph_Draw(-32, 0, -32, 0, graph_->data(), nullptr, 0, 1), 0);
  EXPECT_EQ(g_D3D9VertexBatch.count, 0) << "wholly left of the area";
  ASSERT_EQ(Graphics_D3D9_Graph_DrawStretched(64, 0, 0, 64, 64, 0, 0, 64, graph_->data(), nullptr, 0, 1), 0);
  q = Quad();
  // The first corner keeps u = 0 but sits at the right, 64 - 0.5, so the picture is flipped by
  // position and not by texture coordinate.
  EXPECT_FLOAT_EQ(q[0].x, 63.5f) << "a reversed rectangle mirrors";
  EXPECT_FLOAT_EQ(q[0].y, -0.5f);
  EXPECT_FLOAT_EQ(q[0].u, 0.0f);
  Graphics_D3D9_VertexBatch_Drop();
  ASSERT_EQ(Graphics_D3D9_Graph_DrawStretched(-32, 0, 32, 64, -32, 0, 32, 64, graph_->data(), nullptr, 0, 1), 0);
  q = Quad();
  EXPECT_FLOAT_EQ(q[0].x, -0.5f) << "the stretched draw clamps to the area shifted by half a pixel";
  // The graph is 64 pixels wide here, and 32 of them are cut off on the left, which is half of the
  // texture.
  EXPECT_FLOAT_EQ(q[0].u, 0.5f);
  EXPECT_FLOAT_EQ(q[0].y, -0.5f);
  // A rectangle without width is an error, unlike a draw that is merely clipped away.
  EXPECT_EQ(Graphics_D3D9_Graph_DrawStretched(5, 0, 5, 64, 5, 0, 5, 64, graph_->data(), nullptr, 0, 1), -1);
}

// A corner moved into the draw area moves its blend-graph coordinates with its texture coordinates, so that the
// visible part of the blend graph still lies pixel for pixel over the visible part of the graph.
TEST_F(D3D9GraphVertices, AClippedCornerTakesTheBlendGraphAlongWithTheGraph) {
  if (!Ready()) return;
  auto blend = Graph(32, 32, 32, [](int, int) { return 0xff000000u; });
  // `stretched` picks the drawing function. The unscaled draw uses only x1 and y1, and its lower
  // right corner follows from the size of the graph.
  const struct {
    const char* name;
    bool stretched;
    int x1, y1, x2, y2;
    float u, v;  // Of the top-left corner, which the blend graph's must equal: both textures are 32 x 32.
  } cases[] = {
      {"unscaled at (-16, 0)", false, -16, 0, 16, 32, 16.5f / 32, 0.5f / 32},
      {"stretched over (-32, 0)-(32, 64)", true, -32, 0, 32, 64, 0.5f, 0.0f},
      {"stretched over (-32, -64)-(32, 64)", true, -32, -64, 32, 64, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    // Empties the batch so that v[0] below is the top-left corner of this case and not of an
    // earlier one.
    Graphics_D3D9_VertexBatch_Drop();
    const auto f = [](int v) { return static_cast<float>(v); };
    ASSERT_EQ(c.stretched ? Graphics_D3D9_Graph_DrawStretched(c.x1, c.y1, c.x2, c.y2, f(c.x1), f(c.y1), f(c.x2),
                                                              f(c.y2), graph_->data(), blend->data(), 0, 1)
                          : Graphics_D3D9_Graph_Draw(c.x1, c.y1, f(c.x1), f(c.y1), graph_->data(), blend->data(), 0, 1),
              0)
        << c.name;
    // The cast below is only right for this kind of vertex, so the kind is asserted before
    // anything is read through it.
    ASSERT_EQ(g_D3D9VertexBatch.kind, 2) << c.name;
    const auto* v = static_cast<const D3D9Vertex2DBlend*>(Graphics_D3D9_VertexBatch_Vertices());
    // u1 and v1 belong to the graph, u0 and v0 to the blend graph. In the last case the rectangle
    // is 128 high with 64 hidden above the area, which gives v = 0.5.
    EXPECT_FLOAT_EQ(v[0].u1, c.u) << c.name;
    EXPECT_FLOAT_EQ(v[0].v1, c.v) << c.name;
    EXPECT_FLOAT_EQ(v[0].u0, v[0].u1) << c.name << ": the blend graph follows the clipped graph";
    EXPECT_FLOAT_EQ(v[0].v0, v[0].v1) << c.name;
  }
  Graphics_D3D9_VertexBatch_Drop();
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
}

TEST_F(D3D9GraphVertices, RotatedDrawsPutOddSidesOnPixelCentresNearRightAngles) {
  if (!Ready()) return;
  struct Case {
    const char* name;
    d3d9_test::TestGraph* graph;
    float fx, fy;
    double scale, angle;
    float left, right, top, bottom;  // Smallest and largest x and y of the corners.
  };
  const double quarter = std::numbers::pi / 2;
  // A 5 x 4 graph turned by a quarter is 4 wide and 5 high: 27.5 to 31.5 across and 27.5 to 32.5
  // down. The last two rows put the centre at 30.25, 30.75, yet their edges land on halves and are
  // the same on both axes, so the fraction does not reach the corners.
  const Case cases[] = {
      {"5 x 5 upright", odd_.get(), 30, 30, 1, 0, 27.5f, 32.5f, 27.5f, 32.5f},
      {"5 x 5 at a right angle", odd_.get(), 30, 30, 1, quarter, 27.0f, 32.0f, 27.0f, 32.0f},
      {"5 x 4 at a right angle", odd_even_.get(), 30, 30, 1, quarter, 27.5f, 31.5f, 27.5f, 32.5f},
      {"5 x 4 doubled", odd_even_.get(), 30, 30, 2, quarter, 25.0f, 33.0f, 24.5f, 34.5f},
      {"5 x 5 doubled off the pixel", odd_.get(), 30.25f, 30.75f, 2, quarter, 24.5f, 34.5f, 24.5f, 34.5f},
      {"5 x 5 off the pixel", odd_.get(), 30.25f, 30.75f, 1, quarter, 27.5f, 32.5f, 27.5f, 32.5f},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(
        Graphics_D3D9_Graph_DrawRotated(30, 30, c.fx, c.fy, c.scale, c.angle, c.graph->data(), nullptr, 0, 0, 0, 1), 0)
        << c.name;
    // Nothing is dropped between the cases, so the quad just added is the last six vertices of the
    // batch.
    const auto q = Quad(g_D3D9VertexBatch.count - 6);
    float l = 1e9f, r = -1e9f, t = 1e9f, b = -1e9f;
    // Turning moves the corners around, so the extremes of the outline are compared instead of one
    // named corner with another.
    for (const auto& k : q) l = std::min(l, k.x), r = std::max(r, k.x), t = std::min(t, k.y), b = std::max(b, k.y);
    EXPECT_NEAR(l, c.left, 1e-4) << c.name;
    EXPECT_NEAR(r, c.right, 1e-4) << c.name;
    EXPECT_NEAR(t, c.top, 1e-4) << c.name;
    EXPECT_NEAR(b, c.bottom, 1e-4) << c.name;
  }
  // A scale of zero is refused by the exact and by the fast variant alike.
  EXPECT_EQ(Graphics_D3D9_Graph_DrawRotated(30, 30, 30, 30, 0, quarter, odd_->data(), nullptr, 0, 0, 0, 1), -1);
  EXPECT_EQ(Graphics_D3D9_Graph_DrawRotatedFast(30, 30, 30, 30, 0, 1, odd_->data(), nullptr, 0, 0, 0, 1), -1);
}

TEST_F(D3D9GraphVertices, FreeQuadsAreOneQuadWhenParallelAndAGridOtherwise) {
  if (!Ready()) return;
  // Corners are x, y pairs in the order top-left, top-right, bottom-left, bottom-right. Top and
  // bottom edges both run (32, 2) here, which makes the sides parallel and lets one quad do.
  const float parallelogram[8] = {10, 10, 42, 12, 8, 42, 40, 44};
  ASSERT_EQ(Graphics_D3D9_Graph_DrawFreeQuad(parallelogram, graph_->data(), nullptr, 0, 0), 0);
  EXPECT_EQ(g_D3D9VertexBatch.count, 6);
  const auto q = Quad();
  EXPECT_FLOAT_EQ(q[0].u, 0.0625f / 32) << "a sixteenth of a texel inside";
  Graphics_D3D9_VertexBatch_Drop();
  // The counter runs on across draws, so only the difference from here is compared.
  const int calls = g_GraphicsSystem.drawCallCount;
  // The top is 10 wide and the bottom 40, so two flat triangles would bend the texture along the
  // diagonal. The grid is what spreads it evenly.
  const float trapezoid[8] = {20, 10, 30, 10, 5, 40, 45, 40};
  ASSERT_EQ(Graphics_D3D9_Graph_DrawFreeQuad(trapezoid, graph_->data(), nullptr, 0, 0), 0);
  EXPECT_EQ(g_D3D9VertexBatch.count, 0) << "the grid is drawn at once";
  EXPECT_EQ(g_GraphicsSystem.drawCallCount - calls, 1);
  const auto screen = Screen();
  // The left side runs from (20, 10) to (5, 40). At row 39 it is at x = 5.5, so pixel 6 is inside;
  // at row 11 it is at 19.5, far to the right of pixel 6.
  EXPECT_NE(screen[39 * d3d9_test::kScreen + 6] & 0xffffffu, 0u) << "the wide bottom";
  EXPECT_EQ(screen[11 * d3d9_test::kScreen + 6] & 0xffffffu, 0u) << "outside the narrow top";
  // Under a blend graph a free quad is two triangles, each corner placed by the map of its own side of the
  // diagonal, the bottom-right one from the bottom-right corner.
  Graphics_D3D9_VertexBatch_Drop();
  auto blend = Graph(32, 32, 32, [](int, int) { return 0xff000000u; });
  // Passing a blend graph is paired with this setting. It is global, so it is put back right after
  // the draw, ahead of the assertions that could leave the test early.
  g_DrawSettings.blendGraph = 1;
  const float skewed[8] = {10.7f, 10, 42, 12, 8, 42, 44, 46};
  ASSERT_EQ(Graphics_D3D9_Graph_DrawFreeQuad(skewed, graph_->data(), blend->data(), 0, 0), 0);
  g_DrawSettings.blendGraph = 0;
  ASSERT_EQ(g_D3D9VertexBatch.count, 6);
  ASSERT_EQ(g_D3D9VertexBatch.kind, 2);
  const auto* split = static_cast<const D3D9Vertex2DBlend*>(Graphics_D3D9_VertexBatch_Vertices());
  // Columns are x, y, and the blend graph's u and v. The first corner, 10.7, loses its fraction
  // before the half-pixel shift and lands on 9.5.
  const float placed[4][4] = {{9.5f, 9.5f, 0, 0}, {41.5f, 11.5f, 1, 0}, {7.5f, 41.5f, 0, 1}, {43.5f, 45.5f, 1, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(split[k].x, placed[k][0]) << k;
    EXPECT_FLOAT_EQ(split[k].y, placed[k][1]) << k;
    EXPECT_FLOAT_EQ(split[k].u0, placed[k][2]) << k << ": the blend graph lies pixel for pixel";
    EXPECT_FLOAT_EQ(split[k].v0, placed[k][3]) << k;
  }
  Graphics_D3D9_VertexBatch_Drop();
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
  // 40 columns do not fit into a 32-texel texture, so this graph is cut into two tiles.
  auto two = Graph(40, 8, 32, [](int, int) { return 0xffffffffu; });
  const GraphQuadVertex quad[4] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {0, 8, 0, 1}, {8, 8, 1, 1}};
  const GraphQuadList list{1, quad, 0, 0};
  EXPECT_EQ(Graphics_D3D9_Graph_DrawQuads(&list, two->data(), nullptr), -1) << "two tiles";
  ASSERT_EQ(Graphics_D3D9_Graph_DrawQuads(&list, graph_->data(), nullptr), 0);
  // Six vertices are one quad: the refused list before it added nothing to the batch.
  EXPECT_EQ(g_D3D9VertexBatch.count, 6);
}

TEST_F(D3D9GraphVertices, AFreeQuadUnderABlendGraphHoldsCornersBeyondTheIntRangeAtItsEnds) {
  if (!Ready()) return;
  auto blend = Graph(32, 32, 32, [](int, int) { return 0xff000000u; });
  // 1e10 is beyond the int range of about 2.1e9. Converting such a float, or one that is not a
  // number, to int is undefined in C++, so the draw has to limit the value before it converts.
  constexpr float kHuge = 1e10f, kNaN = std::numeric_limits<float>::quiet_NaN();
  // Floats near 2^31 are more than a hundred apart, so the half pixel vanishes in rounding and the
  // ends are -2^31 and 2^31.
  constexpr float kLow = static_cast<float>(INT32_MIN) - 0.5f, kHigh = static_cast<float>(INT32_MAX) - 0.5f;
  struct Case {
    float corners[8];
    float left, right;  // x of the top-left and top-right vertices
  };
  // The right side is 20 high and the left one 8, so the corners do not form a parallelogram.
  const Case cases[] = {
      {{-kHuge, 0, kHuge, 0, -kHuge, 8, kHuge, 20}, kLow, kHigh},
      {{kNaN, 0, kHuge, 0, kNaN, 8, kHuge, 20}, -0.5f, kHigh},  // What is not a number is 0.
  };
  g_DrawSettings.blendGraph = 1;
  for (const auto& c : cases) {
    ASSERT_EQ(Graphics_D3D9_Graph_DrawFreeQuad(c.corners, graph_->data(), blend->data(), 0, 0), 0);
    ASSERT_EQ(g_D3D9VertexBatch.count, 6);
    const auto* v = static_cast<const D3D9Vertex2DBlend*>(Graphics_D3D9_VertexBatch_Vertices());
    EXPECT_FLOAT_EQ(v[0].x, c.left);
    // The width from end to end is 4294967295, which would wrap to -1 in a 32-bit int.
    EXPECT_FLOAT_EQ(v[1].x, c.right) << "the whole width of the int range, not a wrapped difference";
    Graphics_D3D9_VertexBatch_Drop();
  }
  g_DrawSettings.blendGraph = 0;
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
}

}  // namespace
}  // namespace ReZev
