#pragma once

// The Direct3D 9 device in its default state with the draw settings of a fresh 64 x 64 screen, the vertex batch
// drawn through the back-end table, and helpers to make graphs of one or more tiles and to read the screen.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev::d3d9_test {

inline constexpr int kScreen = 64;

/// A graph over textures the fixture owns: one draw tile per texture tile, laid out left to right.
struct TestGraph {
  GRAPHORIG orig{};
  std::vector<GRAPHTEXTILE> tiles;
  std::vector<GraphTextureRecord> records;
  std::vector<D3D9GRAPHTEXTURE> objects;
  std::unique_ptr<std::byte[]> block;
  GRAPHDATA* data() { return reinterpret_cast<GRAPHDATA*>(block.get()); }
};

template <typename Base = ::testing::Test>
class D3D9DrawFixture : public D3D9DeviceFixture<Base> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture<Base>::SetUp();
    if (!this->Ready()) return;
    saved_system_ = g_ActiveGraphicsSystem;
    g_ActiveGraphicsSystem = kGraphicsD3D9;
    ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(D3D9Api_Device_GetDeviceCaps(&caps), kD3D_OK);
    g_GraphicsDeviceCaps.blendOperationSupported = (caps.PrimitiveMiscCaps & 0x800) ? 1 : 0;  // As the start has it.
    // The constant store as the start-up leaves it: layer 0 alone active.
    EXPECT_EQ(Graphics_D3D9_ShaderConstStore_Initialize(g_D3D9ShaderConstStore), 0);
    ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, 1), 0);
    g_D3D9DrawCache = D3D9DRAWCACHE{};
    g_D3D9DeviceState = D3D9DEVICESTATE{};
    Graphics_D3D9_BlendRefresh_Reset();
    Graphics_D3D9_VertexBatch_Reset();
    Graphics_D3D9_VertexBatch_Drop();
    g_D3D9Resources.scene_open = 0;
    std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
    ASSERT_EQ(Graphics_D3D9_StateCache_SetDefault(kScreen, kScreen, back_, address), 0);
    g_DrawSettings.brightColor = 0xffffff;
    EXPECT_EQ(ResetDrawSettings(), 0);
    SetArea(0, 0, kScreen, kScreen);
    Graphics_D3D9_UpdateBaseDiffuseColor();
    Graphics_D3D9_ApplyDrawSettings(0);
    Clear(0xff000000u);
    set_up_ = true;
  }
  void TearDown() override {
    if (set_up_) {
      Graphics_D3D9_VertexBatch_Drop();
      g_D3D9DrawCache.texture = g_D3D9DrawCache.blend_texture = nullptr;
      // Set-up and tear-down: what a test checks it reads itself.
      for (int i = 0; i < 16; ++i) (void)D3D9Api_SetTexture(static_cast<uint32_t>(i), nullptr);
      EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
      (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
      g_GraphicsCore.GraphicsShaderValid = g_GraphicsCore.shadersUsable = 0;
      // The reference count left is the other holders' business.
      for (auto* texture : textures_) (void)D3DApi_Release(texture);
      if (back_) (void)D3DApi_Release(back_);
      g_ActiveGraphicsSystem = saved_system_;
    }
    D3D9DeviceFixture<Base>::TearDown();
  }

  static void SetArea(int x1, int y1, int x2, int y2) {
    int* a = g_DrawSettings.drawArea;
    a[0] = x1, a[1] = y1, a[2] = x2, a[3] = y2;
  }
  /// Built-in pixel shaders from here on.
  void ShadersOn() {
    (void)Graphics_D3D9_Shader_Base_Create();  // Set-up and tear-down: what a test checks it reads itself.
    ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
    g_GraphicsCore.shadersUsable = 1;
    EXPECT_EQ(D3D9Api_SetVertexShader(g_D3D9Shaders.base_2d), kD3D_OK);
    g_D3D9DrawCache.shader_refresh = 1;
  }
  void Clear(uint32_t colour) {
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, colour, 1.0f, 0), kD3D_OK);
  }

  IDirect3DTexture9* Texture(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D9Api_CreateTexture(w, h, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Texture_LockRect_ASync(texture, 0, &locked, nullptr, 0, 0), kD3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = pixel(x, y);
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &p, 4);
      }
    EXPECT_EQ(D3D9Api_Texture_UnlockRect_ASync(texture, 0, 0), kD3D_OK);
    textures_.push_back(texture);
    return texture;
  }

  /// A graph of `w` x `h` pixels cut into tiles `tile` pixels wide, each in its own texture of `tile` x `h`.
  std::unique_ptr<TestGraph> Graph(int w, int h, int tile, const std::function<uint32_t(int, int)>& pixel,
                                   bool alpha = false) {
    auto g = std::make_unique<TestGraph>();
    const int count = (w + tile - 1) / tile;
    g->tiles.resize(static_cast<size_t>(count));
    g->records.resize(static_cast<size_t>(count));
    g->objects.resize(static_cast<size_t>(count));
    g->block = std::make_unique<std::byte[]>(static_cast<size_t>(GraphDataSize(count)));
    GRAPHDATA* d = g->data();
    g->orig.format.alphaChannelFlag = alpha ? 1 : 0;
    g->orig.width = w, g->orig.height = h;
    g->orig.tileCount = count;
    g->orig.tiles = g->tiles.data();
    d->orig = &g->orig;
    d->width = w, d->height = h;
    d->widthF = static_cast<float>(w), d->heightF = static_cast<float>(h);
    d->drawTileCount = count;
    for (int i = 0; i < count; ++i) {
      const int x0 = i * tile, used = std::min(tile, w - x0);
      auto& t = g->tiles[static_cast<size_t>(i)];
      g->objects[static_cast<size_t>(i)].texture =
          Texture(tile, h, [&](int x, int y) { return x < used ? pixel(x0 + x, y) : 0u; });
      g->records[static_cast<size_t>(i)].objects[0] = &g->objects[static_cast<size_t>(i)];
      t.texture = &g->records[static_cast<size_t>(i)];
      t.x = x0, t.usedWidth = used, t.usedHeight = h, t.textureWidth = tile, t.textureHeight = h;
      GRAPHDRAWTILE& dt = GraphDrawTiles(d)[i];
      dt.tile = &t;
      dt.partWidth = used, dt.partHeight = h;
      dt.partWidthF = static_cast<float>(used), dt.partHeightF = static_cast<float>(h);
      const float l = static_cast<float>(x0), r = static_cast<float>(x0 + used), b = static_cast<float>(h);
      const float ur = static_cast<float>(used) / static_cast<float>(tile);
      const float corners[4][4] = {{l, 0, 0, 0}, {r, 0, ur, 0}, {l, b, 0, 1}, {r, b, ur, 1}};
      std::memcpy(dt.vertex, corners, sizeof corners);
      dt.diagonal[0] = dt.diagonal[1] = dt.diagonal[2] = 1;
    }
    return g;
  }

  /// The top-left 64 x 64 pixels of the back buffer (or `target`) as 0xAARRGGBB, row by row.
  std::vector<uint32_t> Screen(IDirect3DSurface9* target = nullptr) {
    EXPECT_EQ(Graphics_D3D9_FlushVertexBatch(0), 0);
    IDirect3DSurface9* from = target ? target : back_;
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3DApi_GetDesc(from, &desc), kD3D_OK);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(from, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    std::vector<uint32_t> out(static_cast<size_t>(kScreen) * kScreen);
    const uint32_t w = std::min<uint32_t>(desc.Width, kScreen), h = std::min<uint32_t>(desc.Height, kScreen);
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&out[y * kScreen], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, w * 4);
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
    return out;
  }
  /// Pixels of the screen that are not black.
  static std::vector<std::pair<int, int>> Lit(const std::vector<uint32_t>& screen) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < kScreen; ++y)
      for (int x = 0; x < kScreen; ++x)
        if (screen[static_cast<size_t>(y * kScreen + x)] & 0xffffffu) lit.emplace_back(x, y);
    return lit;
  }

  IDirect3DSurface9* back_ = nullptr;
  std::vector<IDirect3DTexture9*> textures_;
  bool set_up_ = false;  // Everything of SetUp was made, so TearDown releases it (also after a skip).
  int saved_system_ = 0;
};

}  // namespace ReZev::d3d9_test
