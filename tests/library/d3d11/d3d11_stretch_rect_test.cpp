#include "library/d3d11/d3d11_stretch_rect.h"

#include <gtest/gtest.h>

#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/graphics_system.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

constexpr uint32_t kSize = 8;

// An 8 x 8 render target bound through the state cache as the screen, with the transfer states made.
class D3D11Stretch : public d3d11_test::D3D11Device {
 protected:
  void SetUp() override {
    D3D11Device::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    (void)SetMainScreenSizeValue(kSize, kSize);  // A store: always 0.
    ASSERT_EQ(Graphics_D3D11_Shader_Base_Create(), 0);
    ASSERT_EQ(Graphics_D3D11_StretchRectStates_Create(), 0);
    target_ = Texture(kSize, kSize, kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE, nullptr);
    ASSERT_EQ(D3D11Api_CreateRenderTargetView(target_, nullptr, &view_), kS_OK);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view_, black);
    ready_ = true;
  }

  void TearDown() override {
    if (ready_) {
      (void)Graphics_D3D11_SubBackBuffer_Release();  // Tear-down, which reports nothing a test reads.
      (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);  // The device made by the fixture is there.
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseRenderTargetView(view_);
      (void)D3D11Api_ReleaseTexture2D(target_);
      // Tear-down, which reports nothing a test reads.
      (void)Graphics_D3D11_StretchRectStates_Release();
      (void)Graphics_D3D11_Shader_ReleaseAll();
      Graphics_D3D11_ShaderCode_ReleaseAll();
      // Tear-down, which reports nothing a test reads.
      (void)Graphics_D3D11_SharedVertexBuffer_Terminate();
      (void)Graphics_D3D11_BlendStateCache_Release();
      (void)Graphics_D3D11_DepthStencilStateCache_Release();
      (void)Graphics_D3D11_RasterizerStateCache_Release();
      (void)Graphics_D3D11_SamplerStateCache_Release();
      Graphics_D3D11_StateCache_Clear();
      g_D3D11ScreenMultisample = {};
    }
    D3D11Device::TearDown();
  }

  ID3D11Texture2D* Texture(uint32_t width, uint32_t height, uint32_t bind, const void* pixels) {
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::DEFAULT,
                                    bind,  0,      0};
    const D3D11_SUBRESOURCE_DATA init{pixels, width * 4, 0};
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, pixels ? &init : nullptr, &texture), kS_OK);
    return texture;
  }

  bool ready_ = false;
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
};

// Bytes R, G, B, A in memory; the read-back gives 0xRRGGBBAA.
uint32_t Rgba(uint32_t word) {
  return (word & 0xFF) << 24 | ((word >> 8) & 0xFF) << 16 | ((word >> 16) & 0xFF) << 8 | word >> 24;
}

TEST_F(D3D11Stretch, CopiesRectanglesExactlyAndPutsTheCachedBindingsBack) {
  // A 3 x 2 image with no symmetry: every pixel differs, so any flip, shift or swap shows.
  const std::vector<uint32_t> image = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF808080, 0xFF00FFFF};
  ID3D11Texture2D* source = Texture(3, 2, kD3D11_BIND_SHADER_RESOURCE, image.data());
  ID3D11ShaderResourceView* source_view = nullptr;
  ASSERT_EQ(D3D11Api_CreateShaderResourceView(source, nullptr, &source_view), kS_OK);

  const struct {
    const char* scene;
    D3D11RECT from;
    D3D11RECT to;
    int x, y;    // Where the first copied pixel lands.
    int sx, sy;  // Which source pixel that is.
    int width, height;
  } kScenes[] = {
      {"whole image at (2, 3)", {0, 0, 3, 2}, {2, 3, 5, 5}, 2, 3, 0, 0, 3, 2},
      {"right column only", {2, 0, 3, 2}, {0, 0, 1, 2}, 0, 0, 2, 0, 1, 2},
      {"bottom row at the far corner", {0, 1, 3, 2}, {5, 7, 8, 8}, 5, 7, 0, 1, 3, 1},
  };
  for (const auto& s : kScenes) {
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view_, black);
    EXPECT_EQ(Graphics_D3D11_StretchTextureRect(
                  {.source = {source, source_view, s.from}, .destination = {target_, view_, s.to}}),
              0);
    const std::vector<uint32_t> pixels = d3d11_test::ReadPixels(target_);
    ASSERT_EQ(pixels.size(), kSize * kSize);
    for (int y = 0; y < static_cast<int>(kSize); ++y) {
      for (int x = 0; x < static_cast<int>(kSize); ++x) {
        const int ix = x - s.x + s.sx, iy = y - s.y + s.sy;
        const bool inside = x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height;
        const uint32_t expected = inside ? Rgba(image[static_cast<size_t>(iy * 3 + ix)]) : 0x000000FFu;
        EXPECT_EQ(pixels[static_cast<size_t>(y * kSize + x)], expected) << s.scene << " at " << x << ", " << y;
      }
    }
  }

  // The stretch bound its own target and view; the cache's are on the device again.
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), view_);
  EXPECT_EQ(D3D11Api_GetBoundShaderResource(0), g_D3D11DeviceState.psShaderResources[0]);
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseShaderResourceView(source_view);
  (void)D3D11Api_ReleaseTexture2D(source);
}

TEST_F(D3D11Stretch, NullRectanglesScaleTheWholeSourceOverTheWholeTarget) {
  const std::vector<uint32_t> image = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  ID3D11Texture2D* source = Texture(2, 2, kD3D11_BIND_SHADER_RESOURCE, image.data());
  ID3D11ShaderResourceView* source_view = nullptr;
  ASSERT_EQ(D3D11Api_CreateShaderResourceView(source, nullptr, &source_view), kS_OK);
  ASSERT_EQ(Graphics_D3D11_StretchTextureRect({.source = {source, source_view}, .destination = {target_, view_}}), 0);
  const std::vector<uint32_t> pixels = d3d11_test::ReadPixels(target_);
  ASSERT_EQ(pixels.size(), kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      EXPECT_EQ(pixels[y * kSize + x], Rgba(image[(y / 4) * 2 + x / 4])) << x << ", " << y;
    }
  }
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseShaderResourceView(source_view);
  (void)D3D11Api_ReleaseTexture2D(source);
}

TEST_F(D3D11Stretch, TheSubBackBufferIsMadeOnceAndBecomesTheDrawTarget) {
  for (const uint32_t samples : {1u, 4u}) {
    g_D3D11ScreenMultisample = {samples, 0};
    const int before = d3d11_test::LiveObjects();
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), 0) << samples;
    const D3D11SUBBACKBUFFER made = g_D3D11SubBackBuffer;
    ASSERT_NE(made.texture, nullptr);
    EXPECT_EQ(made.texture->desc.SampleCount, 1u);
    EXPECT_EQ(made.view->resource, made.texture);
    ID3D11Texture2D* drawn = samples > 1 ? made.multisampleTexture : made.texture;
    ASSERT_NE(drawn, nullptr) << samples;
    EXPECT_EQ(made.targetView->resource, drawn);
    EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].view, made.targetView);
    EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), made.targetView);

    EXPECT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), 0);  // Already there: nothing changes.
    EXPECT_EQ(g_D3D11SubBackBuffer.targetView, made.targetView);

    (void)Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0);  // The device made by the fixture is there.
    (void)Graphics_D3D11_SubBackBuffer_Release();  // Tear-down, which reports nothing a test reads.
    EXPECT_EQ(g_D3D11SubBackBuffer.texture, nullptr);
    EXPECT_EQ(d3d11_test::LiveObjects(), before) << samples;
  }
}

TEST_F(D3D11Stretch, AFailedSubBackBufferLeavesNothingAndIsNotTakenForMadeLater) {
  // A store: always 0.
  (void)SetMainScreenSizeValue(1 << 20, kSize);  // Wider than any texture the GPU keeps.
  const int before = d3d11_test::LiveObjects();
  EXPECT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), -1);
  EXPECT_EQ(d3d11_test::LiveObjects(), before);
  EXPECT_EQ(g_D3D11SubBackBuffer.texture, nullptr);
  EXPECT_EQ(g_D3D11SubBackBuffer.targetView, nullptr);
  EXPECT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), -1);
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), view_);
}

}  // namespace
}  // namespace ReZev
