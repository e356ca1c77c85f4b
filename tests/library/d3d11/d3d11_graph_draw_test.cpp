#include "library/d3d11/d3d11_graph_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "library/base/sin_cos.h"
#include "library/d3d11/d3d11_shapes.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_shapes.h"
#include "tests/library/d3d11/d3d11_draw_fixture.h"

namespace ReZev::d3d11_test {
namespace {

using GraphDraw = D3D11Draw;

constexpr int kImageWidth = 6, kImageHeight = 5;

// What a 1:1 drawing of the picture at (x, y), clipped to `area`, leaves on a cleared screen.
std::vector<uint32_t> Expected(const std::vector<uint32_t>& image, int x, int y, const int (&area)[4], int size,
                               uint32_t background = 0) {
  std::vector<uint32_t> out(static_cast<size_t>(size * size), background);
  for (int py = area[1]; py < area[3]; ++py) {
    for (int px = area[0]; px < area[2]; ++px) {
      const int ix = px - x, iy = py - y;
      if (ix < 0 || iy < 0 || ix >= kImageWidth || iy >= kImageHeight) continue;
      out[static_cast<size_t>(py * size + px)] = image[static_cast<size_t>(iy * kImageWidth + ix)];
    }
  }
  return out;
}

// The bounding box of the lit pixels: left, top, right, bottom (inclusive).
std::array<int, 4> Bounds(const std::string& lit, int size) {
  std::array<int, 4> b{size, size, -1, -1};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (lit[static_cast<size_t>(y * (size + 1) + x)] != '#') continue;
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  }
  return b;
}

TEST_F(GraphDraw, RotatedDrawingInNearestModeKeepsWholePixels) {
  struct Case {
    int width, height;
    float x, y;
    double angle;
    std::array<int, 4> covered;
  };
  const Case cases[] = {
      {4, 4, 10, 10, 0, {8, 8, 11, 11}},
      {3, 3, 10, 10, 0, {8, 8, 10, 10}},
      {3, 4, 10, 10, 0, {9, 8, 11, 11}},
      // Half a pixel off, a quarter turn would put the corners on whole numbers (9 and 12); the snap moves them
      // half a pixel back, and all nine pixels stay.
      {3, 3, 10.2f, 10.2f, std::numbers::pi / 2, {8, 8, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << " turned " << c.angle);
    Clear(0);
    TestGraph graph(c.width, c.height, std::vector<uint32_t>(static_cast<size_t>(c.width * c.height), 0xFFFFFFFF), 8,
                    8);
    ASSERT_EQ(Graphics_D3D11_Graph_DrawRotated(static_cast<int>(c.x), static_cast<int>(c.y), c.x, c.y, 1.0, c.angle,
                                               graph.Data(), nullptr, 0, 0, 0, 0),
              0);
    const std::string lit = Lit();
    EXPECT_EQ(Bounds(lit, kSize), c.covered) << lit;
    EXPECT_EQ(std::count(lit.begin(), lit.end(), '#'), c.width * c.height) << lit;
  }
}

TEST_F(GraphDraw, StretchedAndRotatedDrawingsMirrorAndTurnTheImage) {
  const std::vector<uint32_t> image = Asymmetric(kImageWidth, kImageHeight);
  TestGraph graph(kImageWidth, kImageHeight, image, 8, 8);
  const auto at = [&](const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y * kSize + x)];
  };
  const auto pixel = [&](int x, int y) { return image[static_cast<size_t>(y * kImageWidth + x)]; };

  // x2 < x1 mirrors; twice the size doubles every texel.
  ASSERT_EQ(Graphics_D3D11_Graph_DrawStretched(14, 2, 2, 12, 14, 2, 2, 12, graph.Data(), nullptr, 0, 1), 0);
  std::vector<uint32_t> screen = Screen();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(at(screen, 2 + x, 2 + y), pixel(kImageWidth - 1 - x / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(Graphics_D3D11_Graph_DrawStretched(3, 3, 3, 9, 3, 3, 3, 9, graph.Data(), nullptr, 0, 1), -1);

  // A quarter turn in nearest mode: an offset (dx, dy) from the pivot lands at (centre - dy, centre + dx).
  Clear(0);
  ASSERT_EQ(Graphics_D3D11_Graph_DrawRotated(16, 16, 16.0f, 16.0f, 1.0, std::numbers::pi / 2, graph.Data(), nullptr, 0,
                                             0, 0, 0),
            0);
  screen = Screen();
  // A 6 x 5 image turns about (3, 2): half its odd height less half a pixel, so that rows stay whole.
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      const int sx = static_cast<int>(16 - (y + 0.5f - 2.0f)), sy = static_cast<int>(16 + (x + 0.5f - 3.0f));
      ASSERT_EQ(at(screen, sx, sy), pixel(x, y)) << x << "," << y;
    }
  EXPECT_EQ(Graphics_D3D11_Graph_DrawRotated(16, 16, 16, 16, 0.0, 0.0, graph.Data(), nullptr, 0, 0, 0, 0), -1);

  // The fast turn keeps the float centre and the graph's own middle, (3, 2.5): with the centre at (16.5, 16) the
  // turned corners fall on whole pixels.
  // always 0
  (void)InitSinCosTable();  // Library start builds it; the fast turn reads it.
  Clear(0);
  ASSERT_EQ(Graphics_D3D11_Graph_DrawRotatedFast(16, 16, 16.5f, 16.0f, 1.0f, std::numbers::pi_v<float> / 2,
                                                 graph.Data(), nullptr, 0, 0, 0, 0),
            0);
  screen = Screen();
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) ASSERT_EQ(at(screen, 18 - y, 13 + x), pixel(x, y)) << x << "," << y;
  EXPECT_EQ(Graphics_D3D11_Graph_DrawRotatedFast(16, 16, 16, 16, 0.0f, 0.0f, graph.Data(), nullptr, 0, 0, 0, 0), -1);
}

TEST_F(GraphDraw, FreeQuadsDrawRectanglesWholeAndTrapeziaAsAGrid) {
  const std::vector<uint32_t> image = Asymmetric(kImageWidth, kImageHeight);
  TestGraph graph(kImageWidth, kImageHeight, image, 8, 8);
  const float rectangle[8] = {4, 3, 10, 3, 4, 8, 10, 8};
  ASSERT_EQ(Graphics_D3D11_Graph_DrawFreeQuad(rectangle, graph.Data(), nullptr, 0, 1), 0);
  EXPECT_EQ(Screen(), Expected(image, 4, 3, {0, 0, kSize, kSize}, kSize));

  Clear(0);
  const uint64_t draws = D3D11Api_GetDrawCount();
  const float trapezium[8] = {10, 2, 14, 2, 2, 20, 22, 20};
  ASSERT_EQ(Graphics_D3D11_Graph_DrawFreeQuad(trapezium, graph.Data(), nullptr, 0, 1), 0);
  const std::vector<uint32_t> screen = Screen();
  EXPECT_GT(D3D11Api_GetDrawCount(), draws);
  // The top row shows the image's top-left and top-right texels, the bottom row its bottom ones.
  EXPECT_EQ(screen[static_cast<size_t>(2 * kSize + 10)], image[0]);
  EXPECT_EQ(screen[static_cast<size_t>(2 * kSize + 13)], image[kImageWidth - 1]);
  EXPECT_EQ(screen[static_cast<size_t>(19 * kSize + 2)], image[(kImageHeight - 1) * kImageWidth]);
  EXPECT_EQ(screen[static_cast<size_t>(19 * kSize + 21)], image.back());
  EXPECT_EQ(screen[static_cast<size_t>(2 * kSize + 9)], 0u);
  EXPECT_EQ(screen[static_cast<size_t>(2 * kSize + 14)], 0u);
}

// Channel c (16 red, 8 green, 0 blue) of a colour.
int Channel(uint32_t colour, int shift) { return static_cast<int>(colour >> shift & 0xFF); }

TEST_F(GraphDraw, BlendGraphsCrossFadeAndWipeByTheirFormulas) {
  constexpr uint32_t kSource = 0xFFE08040;
  std::vector<uint32_t> ramp;  // Red and alpha rise from left to right: 0, 64, 128, 192.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const auto v = static_cast<uint32_t>(x * 64);
      ramp.push_back(v << 24 | v << 16 | v << 8 | v);
    }
  TestGraph graph(4, 4, std::vector<uint32_t>(16, kSource), 8, 8);
  TestGraph blend(4, 4, ramp, 8, 8);

  // Cross-fade: the graph weighted by the value, the blend graph by the rest.
  const int value = 96;
  ASSERT_EQ(Graphics_D3D11_SetDrawBlendGraphParam(0, &value), 0);
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(2, 2, 2, 2, graph.Data(), blend.Data(), 0, 1), 0);
  std::vector<uint32_t> screen = Screen();
  for (int x = 0; x < 4; ++x) {
    const uint32_t got = screen[static_cast<size_t>(3 * kSize + 2 + x)];
    for (const int shift : {16, 8, 0}) {
      const double f = value / 255.0;
      const int want = static_cast<int>(std::lround(Channel(kSource, shift) * f + x * 64 * (1 - f)));
      EXPECT_NEAR(Channel(got, shift), want, 2) << x << " at bit " << shift;
    }
  }

  // A sharp wipe: only where the blend graph has reached the position (the colour; nothing blends, so the blend
  // graph's value is left in the target's alpha).
  Clear(0);
  const int wipe[2] = {100, 0};
  ASSERT_EQ(Graphics_D3D11_SetDrawBlendGraphParam(1, wipe), 0);
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(2, 2, 2, 2, graph.Data(), blend.Data(), 0, 1), 0);
  screen = Screen();
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(screen[static_cast<size_t>(3 * kSize + 2 + x)] & 0xFFFFFF, x * 64 >= wipe[0] ? kSource & 0xFFFFFF : 0u)
        << x;

  // At the end of a wipe nothing is drawn at all.
  Clear(0);
  const int ended[2] = {255, 0};
  ASSERT_EQ(Graphics_D3D11_SetDrawBlendGraphParam(1, ended), 0);
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(2, 2, 2, 2, graph.Data(), blend.Data(), 0, 1), 0);
  screen = Screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint32_t p) { return p == 0; }));
}

// The textured-quad copy sets its own target, viewport, shaders, layout, states and textures straight on the
// device; the drawing after it, which the state cache believes unchanged, must still draw as before it.
TEST_F(GraphDraw, ACopyBetweenTexturesLeavesTheDrawingStateAsTheCacheHasIt) {
  ASSERT_EQ(Graphics_D3D11_StretchRectStates_Create(), 0);
  const std::vector<uint32_t> image = Asymmetric(kImageWidth, kImageHeight);
  TestGraph graph(kImageWidth, kImageHeight, image, 8, 8);
  TestGraph canvas(8, 8, std::vector<uint32_t>(64, 0), 8, 8, false, true);
  Clear(0xFF204060);
  SetBlend(1, 128);  // Alpha blending: a copy's plain transfer left behind would show.
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(2, 2, 2, 2, graph.Data(), nullptr, 0, 1), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);

  // Bilinear, with a second and a wrapping third texture, into a target of another size.
  ID3D11ShaderResourceView* view = Graphics_D3D11_GraphTexture(*GraphDrawTiles(graph.Data())[0].tile)->view;
  ASSERT_EQ(Graphics_D3D11_StretchTextureRect({.source = {graph.Texture(), view},
                                               .destination = {canvas.Texture(), canvas.TargetView()},
                                               .bilinear = true,
                                               .second = {graph.Texture(), view},
                                               .third = {graph.Texture(), view},
                                               .thirdWrap = true}),
            0);

  ASSERT_EQ(Graphics_D3D11_Graph_Draw(12, 16, 12, 16, graph.Data(), nullptr, 0, 1), 0);
  const std::vector<uint32_t> screen = Screen();
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const uint32_t first = screen[static_cast<size_t>((2 + y) * kSize + 2 + x)];
      ASSERT_NE(first, image[static_cast<size_t>(y * kImageWidth + x)]) << "blended";
      EXPECT_EQ(screen[static_cast<size_t>((16 + y) * kSize + 12 + x)], first) << x << "," << y;
    }
  }
  EXPECT_EQ(screen[static_cast<size_t>(20 * kSize + 26)], 0xFF204060u) << "nothing beside it";
  (void)Graphics_D3D11_StretchRectStates_Release();  // Tear-down, which reports nothing a test reads.
}

TEST_F(GraphDraw, ScreenVerticesComeBackAsTheCallerGaveThem) {
  g_GraphicsCore.vertexColorBGRA = 0;
  SCREENVERTEX vertices[3] = {{2, 2, 0, 1, 0x10, 0x20, 0x30, 0xFF, 0, 0},
                              {20, 2, 0, 1, 0x10, 0x20, 0x30, 0xFF, 0, 0},
                              {2, 20, 0, 1, 0x10, 0x20, 0x30, 0xFF, 0, 0}};
  ASSERT_EQ(Graphics_D3D11_DrawScreenVertices(vertices, 3, 4, nullptr, 0, 0, 0), 0);
  for (const SCREENVERTEX& v : vertices) {
    EXPECT_EQ(v.b, 0x10);
    EXPECT_EQ(v.r, 0x30);
  }
  g_GraphicsCore.vertexColorBGRA = 1;
  ASSERT_EQ(Graphics_D3D11_DrawScreenVertices(vertices, 3, 4, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(Screen()[static_cast<size_t>(4 * kSize + 4)], 0xFF302010u);
  EXPECT_EQ(Graphics_D3D11_DrawScreenVertices(vertices, 3, 9, nullptr, 0, 0, 0), -1);
}

TEST_F(GraphDraw, EachBodyDescribesItsDrawingToThePreparation) {
  TestGraph graph(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF), 8, 8, true);
  graph.Data()->orig->format.oneBitAlphaFlag = 1;
  TestGraph blend(4, 4, std::vector<uint32_t>(16, 0xFF808080), 8, 8);
  const int drawn = kD3D11DrawTransparent | kD3D11DrawTextured | kD3D11DrawAlphaChannel | kD3D11DrawTransparentColour;
  const float trapezium[8] = {2, 2, 10, 2, 1, 9, 11, 9};
  struct Case {
    const char* name;
    int drawMode;
    std::function<int()> draw;
    int flags;
  };
  const Case cases[] = {
      {"unscaled on whole pixels", 1,
       [&] { return Graphics_D3D11_Graph_Draw(2, 2, 2, 2, graph.Data(), nullptr, 1, 1); },
       drawn | kD3D11DrawWholePixels},
      {"stretched on whole pixels", 0,
       [&] { return Graphics_D3D11_Graph_DrawStretched(2, 2, 9, 9, 2, 2, 9, 9, graph.Data(), nullptr, 1, 1); },
       drawn | kD3D11DrawWholePixels},
      {"stretched on whole pixels, bilinear", 1,
       [&] { return Graphics_D3D11_Graph_DrawStretched(2, 2, 9, 9, 2, 2, 9, 9, graph.Data(), nullptr, 1, 1); }, drawn},
      {"rotated", 0,
       [&] { return Graphics_D3D11_Graph_DrawRotated(8, 8, 8, 8, 1.0, 0.5, graph.Data(), nullptr, 1, 0, 0, 0); },
       drawn},
      // A free quad is never on whole pixels, whatever its caller says; under a blend graph it is.
      {"free quad", 1, [&] { return Graphics_D3D11_Graph_DrawFreeQuad(trapezium, graph.Data(), nullptr, 1, 1); },
       drawn},
      {"free quad under a blend graph", 1,
       [&] {
         g_DrawSettings.blendGraph = 1;
         const int result = Graphics_D3D11_Graph_DrawFreeQuad(trapezium, graph.Data(), blend.Data(), 1, 0);
         g_DrawSettings.blendGraph = 0;
         return result;
       },
       drawn | kD3D11DrawWholePixels},
      {"shape", 0, [&] { return Graphics_D3D11_Shape_DrawFillBox(1, 1, 5, 5, 0xFFFFFFFF); }, kD3D11DrawShape},
      {"screen vertices with depth and fog", 0,
       [&] {
         SCREENVERTEX v[3] = {
             {2, 2, 0, 1, 0, 0, 0, 0xFF, 0, 0}, {9, 2, 0, 1, 0, 0, 0, 0xFF, 1, 0}, {2, 9, 0, 1, 0, 0, 0, 0xFF, 0, 1}};
         return Graphics_D3D11_DrawScreenVertices(v, 3, 4, graph.Data(), 1, 1, 0);
       },
       drawn | 0x5880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_DrawSettings.drawMode = c.drawMode;
    ASSERT_EQ(c.draw(), 0);
    EXPECT_EQ(g_D3D11DrawCache.lastFlags, c.flags);
  }
  g_DrawSettings.drawMode = 0;
}

TEST_F(GraphDraw, AFreeQuadUnderABlendGraphHoldsCornersBeyondTheIntRangeAtItsEnds) {
  TestGraph graph(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF), 8, 8);
  TestGraph blend(4, 4, std::vector<uint32_t>(16, 0xFF808080), 8, 8);
  constexpr float kHuge = 1e10f, kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kLow = static_cast<float>(INT32_MIN), kHigh = static_cast<float>(INT32_MAX);
  struct Case {
    float corners[8];
    float left, right;  // the least and greatest x of the vertices written
  };
  const Case cases[] = {
      {{-kHuge, 0, kHuge, 0, -kHuge, 8, kHuge, 20}, kLow, kHigh},
      {{kNaN, 0, kHuge, 0, kNaN, 8, kHuge, 20}, 0, kHigh},  // What is not a number is 0.
  };
  g_DrawSettings.blendGraph = 1;
  for (const auto& c : cases) {
    ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
    ASSERT_EQ(Graphics_D3D11_Graph_DrawFreeQuad(c.corners, graph.Data(), blend.Data(), 0, 0), 0);
    ASSERT_EQ(g_D3D11VertexBatch.count, 6);
    float least = INFINITY, greatest = -INFINITY;
    for (int i = 0; i < 6; ++i) {
      D3D11VERTEX2DBLEND v;
      std::memcpy(&v, g_D3D11VertexBatch.mapped + i * sizeof v, sizeof v);
      least = std::min(least, v.x), greatest = std::max(greatest, v.x);
    }
    EXPECT_FLOAT_EQ(least, c.left);
    EXPECT_FLOAT_EQ(greatest, c.right) << "the far end of the int range, not a wrapped corner";
  }
  g_DrawSettings.blendGraph = 0;
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
}

TEST_F(GraphDraw, QuadListsNeedAGraphOfOneTile) {
  TestGraph tiled(kImageWidth, kImageHeight, Asymmetric(kImageWidth, kImageHeight), 4, 4);
  const GraphQuadVertex corners[4] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}, {4, 4, 1, 1}};
  const GraphQuadList list{1, corners, 0, 0};
  EXPECT_EQ(Graphics_D3D11_Graph_DrawQuads(&list, tiled.Data(), nullptr), -1);
  TestGraph single(2, 2, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}, 8, 8);
  ASSERT_EQ(Graphics_D3D11_Graph_DrawQuads(&list, single.Data(), nullptr), 0);
  const std::vector<uint32_t> screen = Screen();
  EXPECT_EQ(screen[0], 0xFF112233u);
  EXPECT_EQ(screen[static_cast<size_t>(3 * kSize + 3)], 0xFFAABBCCu);
}

}  // namespace
}  // namespace ReZev::d3d11_test
