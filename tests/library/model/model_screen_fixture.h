/*
 * Brings up a real device, colour and depth targets, the handle table and the model module in
 * dependency order for each test, and takes them down again afterwards. Tests draw into the bound
 * target, then read it back as words to compare with a CPU projection. Graphs made here are
 * ordinary handles whose data points into records that the fixture owns, so those records must
 * outlive every use of the handles. A set-up that stops early is still followed by tear-down,
 * which uses the colour target's pointer to decide whether there is anything of its own to
 * release.
 */
#pragma once

// A 64 x 64 render target with a depth buffer as the screen of a Direct3D 11 device, the model module started on
// that back end, and graphs whose textures the test makes itself (the graphics core is not running). `TearDown`
// releases all of it and finds no device object alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "support/model_builder.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev::model_test {

class ModelScreen : public d3d11_test::D3D11Device {
 protected:
  static constexpr uint32_t kSize = 64;

  void SetUp() override {
    D3D11Device::SetUp();
    // A skip or fatal assertion in the base only returns from the base's function, so it has to be
    // tested here before the device is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    SetMainScreenSizeValue(kSize, kSize);
    ASSERT_EQ(Graphics_D3D11_CommonConstantBuffers_Setup(), 0);
    const D3D11_TEXTURE2D_DESC desc{kSize,
                                    kSize,
                                    1,
                                    1,
                                    DXGI_FORMAT::R8G8B8A8_UNORM,
                                    1,
                                    0,
                                    D3D11_USAGE::DEFAULT,
                                    kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    0};
    ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &target_), kS_OK);
    ASSERT_EQ(D3D11Api_CreateRenderTargetView(target_, nullptr, &view_), kS_OK);
    ASSERT_EQ(Graphics_D3D11_DepthBuffer_Create(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(g_D3D11DepthBuffer.texture, g_D3D11DepthBuffer.view), 0);
    // Confirms on the device itself, not just from the cache's return code, that the depth view is
    // bound.
    ASSERT_NE(D3D11Api_GetBoundDepthStencil(), nullptr);
    // The graphics core's switch, not the device's: every model draw sends it to the device again.
    SetLightingEnable(0);
    ASSERT_EQ(InitHandleType(kHandleTypeGraph, sizeof(GRAPHDATA), 64, nullptr, nullptr, u"Graph"), 0);
    g_GraphicsSystem.noHardware = 0;
    ASSERT_EQ(MV1_StartUp(), 0);
    g_ActiveGraphicsSystem = 2;
    // Has to follow `InitHandleType`, because `MakeGraph` creates a graph handle.
    g_Model.whiteTexture = MakeGraph(1, 1, {0xFFFFFFFF});
    Clear();
  }

  void TearDown() override {
    // GoogleTest calls this even after a skip or failed assertion in `SetUp`. Without a target
    // only the base is torn down.
    if (target_) {
      MV1_ShutDown();
      g_ActiveGraphicsSystem = 0;
      SetLightingEnable(1);
      MV1_D3D11_ReleaseShaderObjects();
      Graphics_D3D11_InputLayout_Model_Release();
      Graphics_D3D11_ShaderCode_ReleaseAll();
      for (Texture& t : textures_) {
        D3D11Api_ReleaseShaderResourceView(t.objects.view);
        D3D11Api_ReleaseTexture2D(t.objects.texture);
      }
      TermHandleType(kHandleTypeGraph);
      // Bound views hold references of their own, so the targets are unbound before their last
      // release.
      Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
      Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
      D3D11Api_ReleaseRenderTargetView(view_);
      D3D11Api_ReleaseTexture2D(target_);
      Graphics_D3D11_DepthBuffer_Release();
      Graphics_D3D11_CommonConstantBuffers_Terminate();
      Graphics_D3D11_BlendStateCache_Release();
      Graphics_D3D11_DepthStencilStateCache_Release();
      Graphics_D3D11_RasterizerStateCache_Release();
      Graphics_D3D11_SamplerStateCache_Release();
      Graphics_D3D11_StateCache_Clear();
      // The context also keeps what is still bound to it alive; clearing it comes before the count
      // so that such references do not show up as leaks.
      D3D11Api_ClearState();
      EXPECT_EQ(d3d11_test::LiveObjects(), 0) << "live objects at the end";
    }
    D3D11Device::TearDown();
  }

  /// A graph of `width` x `height` pixels (0xAABBGGRR words, row 0 on top) whose texture this fixture made.
  HandleValue MakeGraph(int width, int height, std::vector<uint32_t> pixels) {
    Texture& t = textures_.emplace_back();  // A deque keeps every record where it is.
    const D3D11_TEXTURE2D_DESC desc{
        static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0,
        D3D11_USAGE::DEFAULT,         kD3D11_BIND_SHADER_RESOURCE,   0, 0};
    // The pitch is four bytes a pixel, so a row of 64 takes 256 bytes. `pixels` must hold at least
    // `width * height` words. On a little-endian machine 0xFF0000FF is stored as FF 00 00 FF,
    // which is opaque red in R8G8B8A8.
    const D3D11_SUBRESOURCE_DATA data{pixels.data(), static_cast<uint32_t>(width * 4), 0};
    if (D3D11Api_CreateTexture2D(&desc, &data, &t.objects.texture) != kS_OK) return -1;
    if (D3D11Api_CreateShaderResourceView(t.objects.texture, nullptr, &t.objects.view) != kS_OK) return -1;
    // Links the chain a graph is read through: handle, `orig`, tile, record, device objects. Each
    // link is a raw pointer into the same `Texture`.
    t.record.objects[0] = &t.objects;
    t.tile.texture = &t.record;
    t.orig.tileCount = 1;
    t.orig.tiles = &t.tile;
    t.orig.movieHandle = -1;
    const HandleValue graph = CreateHandle(kHandleTypeGraph, 0, -1);
    reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(graph))->orig = &t.orig;
    return graph;
  }

  void Clear() {
    const float black[4] = {0, 0, 0, 1};
    // Black counts as unlit in `Lit`, which ignores alpha, so only drawn pixels show. Depth 1 is
    // the far end; stencil is left as it was.
    D3D11Api_ClearRenderTargetView(view_, black);
    D3D11Api_ClearDepthStencilView(g_D3D11DepthBuffer.view, kD3D11_CLEAR_DEPTH, 1.0f, 0);
  }

  /// The screen as 0xRRGGBBAA words, row 0 on top.
  std::vector<uint32_t> Pixels() { return d3d11_test::ReadPixels(target_); }

  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;

 private:
  struct Texture {
    D3D11GRAPHTEXTURE objects{};
    GraphTextureRecord record{};
    GRAPHTEXTILE tile{};
    GRAPHORIG orig{};
  };
  // Handles keep pointers into the elements, so nothing may be erased or moved while they are in
  // use; a vector would relocate them as it grew.
  std::deque<Texture> textures_;
};

}  // namespace ReZev::model_test
