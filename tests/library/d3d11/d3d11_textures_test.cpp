#include "library/d3d11/d3d11_textures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/graphics/graph.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

class D3D11Textures : public d3d11_test::D3D11Device {
 protected:
  void SetUp() override {
    D3D11Device::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Graphics_D3D11_TextureFormat_Survey(32);
  }

  // A shared image of `tiles` tiles of `width` x `height` in format index `index`.
  GRAPHORIG& Image(int index, int tiles, int width, int height) {
    records_.assign(static_cast<size_t>(tiles), GraphTextureRecord{});
    tiles_.assign(static_cast<size_t>(tiles), GRAPHTEXTILE{});
    for (int i = 0; i < tiles; ++i) {
      tiles_[static_cast<size_t>(i)] = {&records_[static_cast<size_t>(i)], i * width, 0, width, height, width, height};
    }
    orig_ = GRAPHORIG{};
    orig_.formatIndex = index;
    orig_.format.textureFlag = 1;
    orig_.mipCount = 1;
    orig_.tileCount = tiles;
    orig_.tiles = tiles_.data();
    return orig_;
  }

  std::vector<GraphTextureRecord> records_;
  std::vector<GRAPHTEXTILE> tiles_;
  GRAPHORIG orig_{};
};

TEST_F(D3D11Textures, TheSurveyFallsBackToWhatTheGpuKeeps) {
  const struct {
    int index;
    DXGI_FORMAT format;
  } kCases[] = {
      {0, DXGI_FORMAT::R8G8B8A8_UNORM},  {6, DXGI_FORMAT::R8G8B8A8_UNORM},   // No 16-bit colour.
      {12, DXGI_FORMAT::R8G8B8A8_UNORM}, {16, DXGI_FORMAT::R8G8B8A8_UNORM},  // No block compression.
      {19, DXGI_FORMAT::UNKNOWN},        {25, DXGI_FORMAT::R16G16B16A16_FLOAT},
      {27, DXGI_FORMAT::R8_UNORM},       {29, DXGI_FORMAT::R16G16B16A16_FLOAT},
      {30, DXGI_FORMAT::R32_FLOAT},      {24, DXGI_FORMAT::UNKNOWN},  // No 16-bit integer channels.
      {36, DXGI_FORMAT::R8G8B8A8_UNORM}, {40, DXGI_FORMAT::R32G32B32A32_FLOAT},
      {45, DXGI_FORMAT::R8G8_UNORM},     {49, DXGI_FORMAT::R8G8B8A8_UNORM},
      {50, DXGI_FORMAT::R8_UNORM},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(g_D3D11TextureFormats.formats[static_cast<size_t>(c.index)], c.format) << c.index;
  }
  EXPECT_EQ(g_D3D11TextureFormats.depth[1].depth, DXGI_FORMAT::D24_UNORM_S8_UINT);
  EXPECT_EQ(g_D3D11TextureFormats.depth[2].depth, DXGI_FORMAT::D24_UNORM_S8_UINT);  // No 32-bit float depth.
}

TEST_F(D3D11Textures, RenderTargetTilesGetViewsAndTheirOwnDepthWhenTheirSamplingDiffers) {
  GRAPHORIG& orig = Image(37, 2, 16, 8);
  orig.format.drawValidFlag = 1;
  orig.format.multiSampleCount = 4;  // On a screen without multisampling.
  ASSERT_EQ(Graphics_D3D11_OrigTexture_Create(&orig, 0), 0);
  for (const GRAPHTEXTILE& tile : tiles_) {
    const D3D11GRAPHTEXTURE* t = Graphics_D3D11_GraphTexture(tile);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->multisampleTexture, nullptr);
    EXPECT_EQ(t->texture->desc.Width, 16u);
    ASSERT_NE(t->targetViews, nullptr);
    EXPECT_NE(t->targetViews[0], nullptr);
    EXPECT_NE(t->depthTexture, nullptr);
    EXPECT_NE(t->view, nullptr);
    // New targets start transparent black.
    EXPECT_EQ(d3d11_test::ReadPixels(t->multisampleTexture)[5], 0u);
  }
  (void)Graphics_D3D11_OrigTexture_Release(&orig);  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);

  GRAPHORIG& single = Image(37, 1, 8, 8);
  single.format.drawValidFlag = 1;
  ASSERT_EQ(Graphics_D3D11_OrigTexture_Create(&single, 0), 0);
  EXPECT_EQ(Graphics_D3D11_GraphTexture(tiles_[0])->depthTexture, nullptr);
  EXPECT_EQ(Graphics_D3D11_GraphTexture(tiles_[0])->multisampleTexture, nullptr);
  (void)Graphics_D3D11_OrigTexture_Release(&single);  // Tear-down, which reports nothing a test reads.

  // On a 4-sample screen a 4-sample graph shares the screen's depth buffer unless it asks for its own, and a
  // single-sample one cannot.
  const D3D11MULTISAMPLE screen = g_D3D11ScreenMultisample;
  g_D3D11ScreenMultisample.count = 4;
  const struct {
    uint32_t samples;
    int ownDepth;
    bool depth;
  } kCases[] = {{4, 0, false}, {4, 1, true}, {0, 0, true}};
  for (const auto& c : kCases) {
    GRAPHORIG& graph = Image(37, 1, 8, 8);
    graph.format.drawValidFlag = 1;
    graph.format.multiSampleCount = c.samples;
    graph.hasDepthBuffer = c.ownDepth;
    ASSERT_EQ(Graphics_D3D11_OrigTexture_Create(&graph, 0), 0);
    EXPECT_EQ(Graphics_D3D11_GraphTexture(tiles_[0])->depthTexture != nullptr, c.depth) << c.samples << c.ownDepth;
    (void)Graphics_D3D11_OrigTexture_Release(&graph);  // Tear-down, which reports nothing a test reads.
  }
  g_D3D11ScreenMultisample = screen;
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

// Every graph handle of a shared image makes its objects again after a device re-creation, so the second run over
// a made tile gives it a new depth texture: the view the filters read the depth through is of that texture.
TEST_F(D3D11Textures, ARunOverAMadeTileLeavesTheDepthViewOnTheNewDepthTexture) {
  GRAPHORIG& orig = Image(37, 1, 8, 8);
  orig.format.drawValidFlag = 1;
  orig.hasDepthBuffer = 1;
  orig.depthBufferFormat = 1;  // 24-bit depth, which can be sampled.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Graphics_D3D11_OrigTexture_Create(&orig, 0), 0) << run;
    const D3D11GRAPHTEXTURE* t = Graphics_D3D11_GraphTexture(tiles_[0]);
    ASSERT_NE(t->depthTexture, nullptr);
    ASSERT_NE(t->depthView, nullptr);
    EXPECT_EQ(t->depthView->resource, t->depthTexture) << run;
  }
  (void)Graphics_D3D11_OrigTexture_Release(&orig);  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

TEST_F(D3D11Textures, FillingAGraphClearsEveryTileOfARenderTargetOnly) {
  GRAPHORIG& orig = Image(37, 2, 4, 4);
  orig.format.drawValidFlag = 1;
  ASSERT_EQ(Graphics_D3D11_OrigTexture_Create(&orig, 0), 0);
  GRAPHDATA graph{};
  graph.orig = &orig;
  graph.drawTileCount = 2;
  graph.drawTiles[0].tile = &tiles_[0];
  graph.drawTiles[1].tile = &tiles_[1];
  EXPECT_EQ(Graphics_D3D11_FillGraph(&graph, 255, 0, 51, 255), 0);
  for (const GRAPHTEXTILE& tile : tiles_) {
    for (const uint32_t pixel : d3d11_test::ReadPixels(Graphics_D3D11_GraphTexture(tile)->texture)) {
      EXPECT_EQ(pixel, 0xFF0033FFu);
    }
  }
  orig.format.drawValidFlag = 0;
  EXPECT_EQ(Graphics_D3D11_FillGraph(&graph, 0, 0, 0, 0), 2);
  EXPECT_EQ(d3d11_test::ReadPixels(Graphics_D3D11_GraphTexture(tiles_[0])->texture)[0], 0xFF0033FFu);
  (void)Graphics_D3D11_OrigTexture_Release(&orig);  // Tear-down, which reports nothing a test reads.
}

TEST_F(D3D11Textures, AFailedCreationReturnsMinusOneAndKeepsNothing) {
  GRAPHORIG& unknown = Image(19, 1, 4, 4);  // A format index with no device format.
  EXPECT_EQ(Graphics_D3D11_OrigTexture_Create(&unknown, 0), -1);

  // The second tile is too large for the device: the first tile's objects go too.
  GRAPHORIG& orig = Image(9, 2, 4, 4);
  tiles_[1].textureWidth = 1 << 20;
  EXPECT_EQ(Graphics_D3D11_OrigTexture_Create(&orig, 0), -1);
  EXPECT_EQ(Graphics_D3D11_GraphTexture(tiles_[0]), nullptr);
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);

  GRAPHORIG& software = Image(9, 1, 4, 4);
  software.format.textureFlag = 0;
  EXPECT_EQ(Graphics_D3D11_OrigTexture_Create(&software, 0), 0);
  EXPECT_EQ(Graphics_D3D11_GraphTexture(tiles_[0]), nullptr);
}

TEST(D3D11TexturesWithoutDevice, CreationFails) {
  GRAPHORIG orig{};
  orig.format.textureFlag = 1;
  EXPECT_EQ(Graphics_D3D11_OrigTexture_Create(&orig, 0), -1);
}

// A render target's view is picked by face and level, each within the tile's own: a level past the last would
// otherwise land on the next face's first, and a face past the last on no view at all.
TEST(D3D11TileTargetView, FaceAndLevelEachStayWithinTheTile) {
  std::array<ID3D11RenderTargetView*, 12> views{};
  for (size_t i = 0; i < views.size(); ++i) views[i] = reinterpret_cast<ID3D11RenderTargetView*>(i + 1);
  D3D11GRAPHTEXTURE tile{};
  tile.targetViews = views.data();
  tile.faces = 6, tile.levels = 2;
  EXPECT_EQ(Graphics_D3D11_TileTargetView(tile, 0, 0), views[0]);
  EXPECT_EQ(Graphics_D3D11_TileTargetView(tile, 1, 1), views[3]);
  EXPECT_EQ(Graphics_D3D11_TileTargetView(tile, 5, 1), views[11]);
  const struct { int face, mip; } kOutside[] = {{0, 2}, {1, -1}, {-1, 3}, {6, 0}, {0, 1 << 30}, {1 << 30, 0}};
  for (const auto& c : kOutside)
    EXPECT_EQ(Graphics_D3D11_TileTargetView(tile, c.face, c.mip), nullptr) << c.face << ',' << c.mip;
  tile.targetViews = nullptr;
  EXPECT_EQ(Graphics_D3D11_TileTargetView(tile, 0, 0), nullptr);
}

}  // namespace
}  // namespace ReZev
