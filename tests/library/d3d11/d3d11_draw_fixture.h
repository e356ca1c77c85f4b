#pragma once

// A 32 x 32 render target as the screen of a Direct3D 11 device with everything the drawing bodies use: the
// constant buffers, the base shaders, the vertex kinds, the vertex batch (drawn through the graphics core's flush
// and the back end's table, as in the player), the state cache's defaults and the draw settings of a fresh start.
// Graphs are built by hand from texture tiles. `TearDown` finds no device object alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/transform.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev::d3d11_test {

/// A graph of `width` x `height` pixels (0xAARRGGBB, row after row) on tiles of at most `tileWidth` x
/// `tileHeight`; with `renderTarget` its one tile can be drawn into.
class TestGraph {
 public:
  TestGraph(int width, int height, const std::vector<uint32_t>& pixels, int tileWidth, int tileHeight,
            bool alpha = false, bool renderTarget = false) {
    orig_.width = width;
    orig_.height = height;
    orig_.format.textureFlag = 1;
    orig_.format.alphaChannelFlag = alpha ? 1 : 0;
    const int columns = (width + tileWidth - 1) / tileWidth, rows = (height + tileHeight - 1) / tileHeight;
    const int count = columns * rows;
    block_.resize(static_cast<size_t>(GraphDataSize(count > kInlineDrawTiles ? count : kInlineDrawTiles)));
    graph_ = reinterpret_cast<GRAPHDATA*>(block_.data());
    graph_->orig = &orig_;
    graph_->width = width;
    graph_->height = height;
    graph_->widthF = static_cast<float>(width);
    graph_->heightF = static_cast<float>(height);
    graph_->drawTileCount = count;
    tiles_.resize(static_cast<size_t>(count));
    records_.resize(static_cast<size_t>(count));
    objects_.resize(static_cast<size_t>(count));
    for (int ty = 0; ty < rows; ++ty) {
      for (int tx = 0; tx < columns; ++tx) {
        const int i = ty * columns + tx, x0 = tx * tileWidth, y0 = ty * tileHeight;
        const int w = std::min(tileWidth, width - x0), h = std::min(tileHeight, height - y0);
        std::vector<uint32_t> part(static_cast<size_t>(w * h));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            part[static_cast<size_t>(y * w + x)] = pixels[static_cast<size_t>((y0 + y) * width + x0 + x)];
        D3D11GRAPHTEXTURE& t = objects_[static_cast<size_t>(i)];
        const D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(w),
                                        static_cast<uint32_t>(h),
                                        1,
                                        1,
                                        DXGI_FORMAT::B8G8R8A8_UNORM,
                                        1,
                                        0,
                                        D3D11_USAGE::DEFAULT,
                                        kD3D11_BIND_SHADER_RESOURCE | (renderTarget ? kD3D11_BIND_RENDER_TARGET : 0u),
                                        0,
                                        0};
        const D3D11_SUBRESOURCE_DATA data{part.data(), static_cast<uint32_t>(w * 4), 0};
        EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, &data, &t.texture), kS_OK);
        EXPECT_EQ(D3D11Api_CreateShaderResourceView(t.texture, nullptr, &t.view), kS_OK);
        if (renderTarget) {
          EXPECT_EQ(D3D11Api_CreateRenderTargetView(t.texture, nullptr, &targetView_), kS_OK);
        }
        records_[static_cast<size_t>(i)].objects[0] = &t;
        GRAPHTEXTILE& tile = tiles_[static_cast<size_t>(i)];
        tile = {&records_[static_cast<size_t>(i)], x0, y0, w, h, w, h};
        GRAPHDRAWTILE& d = GraphDrawTiles(graph_)[i];
        d.tile = &tile;
        const float l = static_cast<float>(x0), t0 = static_cast<float>(y0);
        const float r = static_cast<float>(x0 + w), b = static_cast<float>(y0 + h);
        const float corners[4][4] = {{l, t0, 0, 0}, {r, t0, 1, 0}, {l, b, 0, 1}, {r, b, 1, 1}};
        std::copy(&corners[0][0], &corners[0][0] + 16, &d.vertex[0][0]);
        d.diagonal[0] = d.diagonal[1] = d.diagonal[2] = 1;
      }
    }
  }
  ~TestGraph() {
    for (D3D11GRAPHTEXTURE& t : objects_) {
      (void)Graphics_D3D11_StateCache_UnbindShaderResource(t.view);  // The device made by the fixture is there.
      if (g_D3D11DrawCache.drawTexture == t.view) g_D3D11DrawCache.drawTexture = nullptr;
      if (g_D3D11DrawCache.blendTexture == t.view) g_D3D11DrawCache.blendTexture = nullptr;
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseShaderResourceView(t.view);
      (void)D3D11Api_ReleaseTexture2D(t.texture);
    }
    // The reference count left is the other holders' business.
    if (targetView_) (void)D3D11Api_ReleaseRenderTargetView(targetView_);
  }
  TestGraph(const TestGraph&) = delete;
  TestGraph& operator=(const TestGraph&) = delete;

  GRAPHDATA* Data() { return graph_; }
  ID3D11Texture2D* Texture(int tile = 0) { return objects_[static_cast<size_t>(tile)].texture; }
  ID3D11RenderTargetView* TargetView() { return targetView_; }

 private:
  GRAPHORIG orig_{};
  std::vector<std::byte> block_;
  GRAPHDATA* graph_ = nullptr;
  std::vector<GRAPHTEXTILE> tiles_;
  std::vector<GraphTextureRecord> records_;
  std::vector<D3D11GRAPHTEXTURE> objects_;
  ID3D11RenderTargetView* targetView_ = nullptr;
};

class D3D11Draw : public D3D11Device {
 protected:
  static constexpr int kSize = 32;

  void SetUp() override {
    D3D11Device::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_GraphicsCore.vertexColorBGRA = 1;
    (void)SetMainScreenSizeValue(kSize, kSize);  // A store: always 0.
    ASSERT_EQ(Graphics_D3D11_CommonConstantBuffers_Setup(), 0);
    ASSERT_EQ(Graphics_D3D11_Shader_Base_Create(), 0);
    ASSERT_EQ(Graphics_D3D11_InputLayout_Standard_Create(), 0);
    ASSERT_EQ(Graphics_D3D11_VertexBatchBuffer_Create(), 0);
    MakeScreenTarget(kSize, &target_, &view_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    Matrix4 anti;
    const auto registers = AntiViewport(kSize, kSize);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) anti.m[r][c] = registers[static_cast<size_t>(c * 4 + r)];
    (void)Graphics_D3D11_StateCache_SetAntiViewportMatrix(anti);  // The device made by the fixture is there.
    ResetSettings();
    g_D3D11DrawCache = {};
    (void)Graphics_D3D11_UpdateBaseDiffuseColor();  // The device made by the fixture is there.
    g_D3D11DrawCache.alphaTestMode = -1;
    g_D3D11DrawCache.lastFlags = -1;
    g_ActiveGraphicsSystem = kGraphicsD3D11;  // So that state changes draw the batch through the graphics core.
    Clear(0);
    ready_ = true;
  }

  void TearDown() override {
    if (ready_) {
      g_ActiveGraphicsSystem = kGraphicsSoftware;
      (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);  // The device made by the fixture is there.
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseRenderTargetView(view_);
      (void)D3D11Api_ReleaseTexture2D(target_);
      // Tear-down, which reports nothing a test reads.
      (void)Graphics_D3D11_VertexBatchBuffer_Release();
      (void)Graphics_D3D11_InputLayout_Model_Release();
      (void)Graphics_D3D11_InputLayout_Standard_Release();
      ReleaseSharedDrawObjects();
      Graphics_D3D11_StateCache_Clear();
      g_D3D11DrawCache = {};
      D3D11Api_ClearState();
      EXPECT_EQ(LiveObjects(), 0) << "live objects at the end";
    }
    D3D11Device::TearDown();
  }

  /// The draw settings of a fresh start on the whole target.
  static void ResetSettings() {
    DRAWSETTINGS& d = g_DrawSettings;
    d = {};
    d.zFunc3D = d.zFunc2D = 4;
    d.fillMode = 3;
    for (int i = 0; i < kSamplerSlotCount; ++i) d.addressModeU[i] = d.addressModeV[i] = d.addressModeW[i] = 3;
    d.drawZ = 0.2f;
    d.maxAnisotropy = 1;
    d.blendParam = 255;
    d.blendGraph = -1;
    d.alphaTestMode = -1;
    d.brightColor = 0xFFFFFF;
    SetArea(0, 0, kSize, kSize);
    g_Transform.textureTransformApplied = 1;
    g_DrawSettingsChanged = 1;
  }
  static void SetArea(int x1, int y1, int x2, int y2) {
    DRAWSETTINGS& d = g_DrawSettings;
    const int area[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; ++i) {
      d.drawArea[i] = area[i];
      d.drawAreaF[i] = static_cast<float>(area[i]);
    }
    g_DrawSettingsChanged = 1;
  }
  /// Blend mode and parameter as the graphics core sets them, with the draw colour that follows from them.
  static void SetBlend(int mode, int param) {
    g_DrawSettings.blendMode = mode;
    g_DrawSettings.blendParam = param;
    (void)Graphics_D3D11_UpdateBaseDiffuseColor();  // The device made by the fixture is there.
    g_DrawSettingsChanged = 1;
  }

  void Clear(uint32_t argb) {
    EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
    const float colour[4] = {static_cast<float>(argb >> 16 & 0xFF) / 255, static_cast<float>(argb >> 8 & 0xFF) / 255,
                             static_cast<float>(argb & 0xFF) / 255, static_cast<float>(argb >> 24) / 255};
    D3D11Api_ClearRenderTargetView(view_, colour);
  }

  /// The target's pixels as 0xAARRGGBB, after drawing what is batched.
  std::vector<uint32_t> Screen() {
    EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
    std::vector<uint32_t> pixels = ReadPixels(target_);
    for (uint32_t& p : pixels) p = (p & 0xFF) << 24 | p >> 8;
    return pixels;
  }
  /// Which pixels differ from `background`, row after row as '#' and '.'.
  std::string Lit(uint32_t background = 0) {
    std::string out;
    const std::vector<uint32_t> pixels = Screen();
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) out += pixels[static_cast<size_t>(y * kSize + x)] != background ? '#' : '.';
      out += '\n';
    }
    return out;
  }

  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
  bool ready_ = false;
};

/// A picture with no symmetry: every pixel differs from every other.
inline std::vector<uint32_t> Asymmetric(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 37 + 20) << 16 |
                       static_cast<uint32_t>(y * 41 + 10) << 8 | static_cast<uint32_t>((x * 7 + y * 13) % 256));
  return pixels;
}

}  // namespace ReZev::d3d11_test
