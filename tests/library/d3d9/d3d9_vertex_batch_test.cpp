/*
 * Drives batched and immediate vertex drawing on a Direct3D 9 device and checks what reaches it.
 * The tests set up the globals g_D3D9DrawCache and g_D3D9VertexBatch, call an append, a draw or a
 * flush, and then read the draw counter, the batch count, the texture coordinates or the pixels.
 * Those globals outlive a single test, so several tests drop the batch or put a setting back
 * before they end. The fixture's tests return early when Ready() is false, while the colour format
 * table at the end is checked without the fixture.
 */
#include "library/d3d9/d3d9_vertex_batch.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "library/d3d9/d3d9_graph_draw.h"
#include "library/d3d9/d3d9_shapes.h"
#include "library/graphics/draw_shapes.h"
#include "library/image/base_image.h"
#include "platform/gpu/gpu.h"
#include "tests/library/d3d9/d3d9_draw_fixture.h"

namespace ReZev {
namespace {

class D3D9VertexBatch : public d3d9_test::D3D9DrawFixture<> {
 protected:
  void SetUp() override {
    // The base fixture comes first and the counter is attached last, so draws made while the
    // device is set up are not counted. Without a device the counter stays unset.
    D3D9DrawFixture::SetUp();
    if (!Ready()) return;
    platform::gpu::SetDrawCounter(&draws_);
  }
  void TearDown() override {
    // The counter points at a member of this object. It is detached here because a later draw
    // would otherwise write to a fixture that no longer exists.
    platform::gpu::SetDrawCounter(nullptr);
    D3D9DrawFixture::TearDown();
  }
  // A textured batch already holding `count` vertices of a triangle list.
  void Pending(int count) {
    // Only the bookkeeping is set, no vertex is written. A test can thus start next to the
    // capacity without thousands of draws, but it may check counts only, not pixels.
    g_D3D9DrawCache.batch_kind = 1;
    auto& b = g_D3D9VertexBatch;
    b.group = 0, b.kind = 1, b.primitive = D3DPRIMITIVETYPE::TRIANGLELIST, b.count = count;
    draws_ = 0;
  }
  uint64_t draws_ = 0;
};

TEST_F(D3D9VertexBatch, AnAppendDrawsThePendingVerticesOnlyWhenTheyWouldNotFitStrictlyBelowTheCapacity) {
  if (!Ready()) return;
  // 2333 + 6 = 2339 is below 2340, so the six join the pending vertices and nothing is drawn. 2334
  // + 6 = 2340 already counts as too many: the pending vertices are drawn and the six open a new
  // batch, which leaves a count of 6.
  Pending(2333);
  EXPECT_NE(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6), nullptr);
  EXPECT_EQ(draws_, 0u);
  EXPECT_EQ(g_D3D9VertexBatch.count, 2339);
  Pending(2334);
  EXPECT_NE(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6), nullptr);
  EXPECT_EQ(draws_, 1u) << "2334 + 6 is not below 2340";
  EXPECT_EQ(g_D3D9VertexBatch.count, 6);
  // Another primitive starts a new batch even in the same state.
  EXPECT_NE(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::LINELIST, 2), nullptr);
  EXPECT_EQ(draws_, 2u);
  EXPECT_EQ(g_D3D9VertexBatch.primitive, D3DPRIMITIVETYPE::LINELIST);
  EXPECT_EQ(g_D3D9VertexBatch.count, 2);
  // The appended vertices were never filled in, so the batch is dropped rather than left for a
  // later flush to draw.
  Graphics_D3D9_VertexBatch_Drop();
}

TEST_F(D3D9VertexBatch, ABlendGraphPastItsEndDiscardsEvenAFullBatch) {
  if (!Ready()) return;
  Pending(2334);
  // With this flag set a full batch is emptied without a draw. The same 2334 + 6 that costs one
  // draw in the test above leaves the counter at 0 here, and the explicit flush also succeeds
  // while drawing nothing.
  g_D3D9DrawCache.batch_draw_nothing = 1;
  EXPECT_NE(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6), nullptr);
  EXPECT_EQ(draws_, 0u) << "vertices batched under a wipe that shows nothing are not drawn when the batch fills";
  EXPECT_EQ(g_D3D9VertexBatch.count, 6);
  EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
  EXPECT_EQ(draws_, 0u);
  EXPECT_EQ(g_D3D9VertexBatch.count, 0);
  g_D3D9DrawCache.batch_draw_nothing = 0;
}

TEST_F(D3D9VertexBatch, AThousandSpritesOfOneTextureTakeThreeDraws) {
  if (!Ready()) return;
  auto graph = Graph(8, 8, 8, [](int x, int y) { return 0xff000000u | static_cast<uint32_t>(x * 30 + y); });
  // Anything still pending goes out before the counter is zeroed, so the draws counted belong to
  // the thousand sprites alone.
  EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
  draws_ = 0;
  // This is a running total, so the test compares the difference and not the value.
  const int calls = g_GraphicsSystem.drawCallCount;
  for (int i = 0; i < 1000; ++i) {
    const int x = i % 56, y = (i / 56) % 56;
    ASSERT_EQ(
        Graphics_D3D9_Graph_Draw(x, y, static_cast<float>(x), static_cast<float>(y), graph->data(), nullptr, 0, 1), 0);
  }
  EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
  // A sprite takes six vertices: 389 * 6 = 2334 fits below 2340, 390 * 6 = 2340 does not. Sprites
  // 390 and 779 therefore each push out a full batch, and the final flush draws the remaining 1000
  // - 778 = 222.
  EXPECT_EQ(draws_, 3u) << "389 sprites fill a batch";
  EXPECT_EQ(g_GraphicsSystem.drawCallCount - calls, 3);
}

TEST_F(D3D9VertexBatch, OneColourVerticesScaleTheBaseColourAndScreenVerticesDrawAtOnce) {
  if (!Ready()) return;
  g_DrawSettings.brightColor = 0x80ff40;
  g_DrawSettings.blendMode = kBlendAlpha;
  g_DrawSettings.blendParam = 100;
  Graphics_D3D9_UpdateBaseDiffuseColor();
  // The blend parameter 100 becomes the alpha byte 0x64, and the bright colour fills the three
  // bytes below it.
  EXPECT_EQ(g_D3D9VertexBatch.base_diffuse, 0x6480ff40u);
  // Red 0x80 * 0xff / 255, green 0xff * 0x80 / 255, blue 0x40 * 0x10 / 255 truncated to 4.
  EXPECT_EQ(Graphics_D3D9_OneColourDiffuse(0xff8010), 0x64808004u);
  g_DrawSettings.brightColor = 0xffffff;
  g_DrawSettings.blendMode = kBlendNone;
  // The base colour is derived from the settings when this is called, so putting the settings back
  // is not enough by itself.
  Graphics_D3D9_UpdateBaseDiffuseColor();

  // The slanted edge runs along x + y = 39. Pixel (12, 12) lies inside the triangle and must be
  // red, while (28, 28) lies beyond the edge and must stay black.
  const SCREENVERTEX v[3] = {{9.5f, 9.5f, 0, 1, 0, 0, 255, 255, 0, 0},
                             {29.5f, 9.5f, 0, 1, 0, 0, 255, 255, 0, 0},
                             {9.5f, 29.5f, 0, 1, 0, 0, 255, 255, 0, 0}};
  draws_ = 0;
  ASSERT_EQ(Graphics_D3D9_DrawScreenVertices(v, 3, D3DPRIMITIVETYPE::TRIANGLELIST, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(draws_, 1u);
  const auto screen = Screen();
  EXPECT_EQ(screen[12 * d3d9_test::kScreen + 12] & 0xffffffu, 0xff0000u);
  EXPECT_EQ(screen[28 * d3d9_test::kScreen + 28] & 0xffffffu, 0u);
  EXPECT_EQ(Graphics_D3D9_DrawScreenVertices(nullptr, 3, D3DPRIMITIVETYPE::TRIANGLELIST, nullptr, 0, 0, 0, 0, 0), -1)
      << "a list the device refuses is not drawn, and says so";
}

TEST_F(D3D9VertexBatch, AFilterDrawWithAShadowMapThatIsGoneFailsBeforeTouchingAnything) {
  if (!Ready()) return;
  auto blend = Graph(8, 8, 8, [](int, int) { return 0xffffffffu; });
  IDirect3DTexture9* texture = Texture(4, 4, [](int, int) { return 0xff00ff00u; });
  ASSERT_EQ(Graphics_D3D9_SetDrawTexture(texture), 0);
  // The box goes through the batch, so a flush made by the failing call below would show as a
  // changed count.
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(0, 0, 4, 4, 0xffffff), 0);
  const int pending = g_D3D9VertexBatch.count;
  g_D3D9DrawCache.blend_texture = Graphics_D3D9_TileTexture(blend->data()->orig->tiles);
  SCREENVERTEX quad[4]{};
  draws_ = 0;
  EXPECT_EQ(
      Graphics_D3D9_DrawFilterPrimitive(quad, 4, D3DPRIMITIVETYPE::TRIANGLESTRIP, nullptr, 1, 0, 0, 0, 0, 0, 1, 12345),
      -1);
  EXPECT_EQ(draws_, 0u);
  EXPECT_EQ(g_D3D9VertexBatch.count, pending) << "nothing was flushed";
  EXPECT_NE(g_D3D9DrawCache.blend_texture, nullptr) << "the blend texture was not dropped";
  // The failed call left the pointer set, so the test clears it before the graph it was taken from
  // goes out of scope.
  g_D3D9DrawCache.blend_texture = nullptr;
  Graphics_D3D9_VertexBatch_Drop();
}

TEST_F(D3D9VertexBatch, AFilterQuadTakesItsGraphsTileCoordinatesFlippedAsAsked) {
  if (!Ready()) return;
  auto graph = Graph(8, 8, 16, [](int, int) { return 0xffffffffu; });  // The tile's right edge is u = 0.5.
  SCREENVERTEX quad[6]{};
  draws_ = 0;
  ASSERT_EQ(
      Graphics_D3D9_DrawFilterPrimitive(quad, 6, D3DPRIMITIVETYPE::TRIANGLELIST, graph->data(), 1, 1, 0, 1, 0, 0, 0, 0),
      0);
  EXPECT_EQ(draws_, 1u);
  EXPECT_EQ(g_D3D9DrawCache.texture, Graphics_D3D9_TileTexture(graph->data()->orig->tiles));
  EXPECT_EQ(g_D3D9Resources.last_flags, 0x1000 | kD3D9PrepTransparent | kD3D9PrepTextured);
  // Top-left, top-right, bottom-left, bottom-right, bottom-left, top-right; left and right exchanged.
  const float us[6] = {0.5f, 0, 0.5f, 0, 0.5f, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
  // Only the horizontal flip is asked for: the left corners get u = 0.5 and the right ones 0,
  // while v still runs from 0 at the top to 1 at the bottom. The call writes the coordinates into
  // the caller's own array.
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(quad[i].u, us[i]) << i;
    EXPECT_FLOAT_EQ(quad[i].v, vs[i]) << i;
  }
}

TEST_F(D3D9VertexBatch, TheSceneEndsOnlyWhenOneIsOpen) {
  if (!Ready()) return;
  Graphics_D3D9_DrawBeginScene();
  ASSERT_EQ(g_D3D9Resources.scene_open, 1);
  EXPECT_EQ(Graphics_D3D9_EndScene(), 0);
  EXPECT_EQ(g_D3D9Resources.scene_open, 0);
  // Ending twice is told apart from a failure: the answer is 1, not -1.
  EXPECT_EQ(Graphics_D3D9_EndScene(), 1) << "no scene open";
  g_D3D9Resources.last_flags = 0x20;
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(0, 0, 2, 2, 0xffffff), 0);
  EXPECT_EQ(g_D3D9Resources.scene_open, 1) << "drawing opens a scene";
  // With the device released, both draws and the flush have to answer -1. It is created again at
  // the end, so the fixture is left with a device as it was at the start.
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  SCREENVERTEX v[3]{};
  EXPECT_EQ(Graphics_D3D9_DrawScreenVertices(v, 3, D3DPRIMITIVETYPE::TRIANGLELIST, nullptr, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D9_DrawFilterPrimitive(v, 3, D3DPRIMITIVETYPE::TRIANGLELIST, nullptr, 0, 0, 0, 0, 0, 0, 0, 0),
            -1);
  EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), -1);
  ASSERT_EQ(D3D9Api_CreateDevice(), 0);
}

TEST(D3D9ColorFormats, EachDeviceFormatHasItsPixelLayout) {
  struct Case {
    uint32_t format;
    int bits;
    uint32_t red, green, blue, alpha;
  };
  const Case cases[] = {
      {20, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
      {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      {23, 16, 0xF800, 0x07E0, 0x001F, 0},
      {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {27, 8, 0xE0, 0x1C, 0x03, 0},
      {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
      {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
  };
  // Formats 31 and 35 have the same depth and alpha mask and differ only in red and blue being
  // exchanged, so each mask is compared separately.
  for (const auto& c : cases) {
    const COLORFORMAT* f = Graphics_D3D9_GetColorFormatOfD3DFormat(c.format);
    ASSERT_NE(f, nullptr) << c.format;
    EXPECT_EQ(f->bit_depth, c.bits) << c.format;
    EXPECT_EQ(f->red_mask, c.red) << c.format;
    EXPECT_EQ(f->green_mask, c.green) << c.format;
    EXPECT_EQ(f->blue_mask, c.blue) << c.format;
    EXPECT_EQ(f->alpha_mask, c.alpha) << c.format;
  }
  const COLORFORMAT* half4 = Graphics_D3D9_GetColorFormatOfD3DFormat(113);
  ASSERT_NE(half4, nullptr);
  // Four channels of 16 bits make 64 bits, hence 8 bytes per pixel.
  EXPECT_EQ(half4->channel_count, 4);
  EXPECT_EQ(half4->channel_bits, 16);
  EXPECT_EQ(half4->float_type, 1);
  EXPECT_EQ(half4->bytes_per_pixel, 8);
  // The pointers are compared, so both numbers must lead to the same entry, not just to equal
  // ones.
  EXPECT_EQ(Graphics_D3D9_GetColorFormatOfD3DFormat(60), Graphics_D3D9_GetColorFormatOfD3DFormat(51));
  EXPECT_EQ(Graphics_D3D9_GetColorFormatOfD3DFormat(0x31545844), nullptr) << "DXT1";
  EXPECT_EQ(Graphics_D3D9_GetColorFormatOfD3DFormat(28), nullptr);
}

}  // namespace
}  // namespace ReZev
