#pragma once

// An 8 x 8 render target as the screen of a Direct3D 11 device: the common constant buffers, the base shaders, the
// 2D vertex kind, the state cache's defaults and a matrix from pixels to clip space. `TearDown` releases all of it
// and finds no device object and no constant buffer alive.

#include <gtest/gtest.h>

#include <cstdint>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/transform.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev::d3d11_test {

class D3D11Screen : public D3D11Device {
 protected:
  static constexpr uint32_t kSize = 8;

  /// With `depth`, the screen has the 16-bit depth buffer as well.
  explicit D3D11Screen(bool depth = false) : depth_{depth} {}

  void SetUp() override {
    D3D11Device::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    (void)SetMainScreenSizeValue(kSize, kSize);  // A store: always 0.
    ASSERT_EQ(Graphics_D3D11_CommonConstantBuffers_Setup(), 0);
    ASSERT_EQ(Graphics_D3D11_Shader_Base_Create(), 0);
    ASSERT_EQ(D3D11Api_CreateInputLayout(kVertex2DElements, 3, nullptr, 0, &layout_), kS_OK);
    g_D3D11VertexKinds[1] = {layout_, g_D3D11BaseShaders.standardVertex[1]};
    MakeScreenTarget(kSize, &target_, &view_);
    if (HasFatalFailure()) return;
    if (depth_) {
      ASSERT_EQ(Graphics_D3D11_DepthBuffer_Create(), 0);
    }
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    Matrix4 anti;
    const auto registers = AntiViewport(kSize, kSize);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) anti.m[r][c] = registers[static_cast<size_t>(c * 4 + r)];
    (void)Graphics_D3D11_StateCache_SetAntiViewportMatrix(anti);  // The device made by the fixture is there.
  }

  void TearDown() override {
    if (layout_) {
      (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);  // The device made by the fixture is there.
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseRenderTargetView(view_);
      (void)D3D11Api_ReleaseTexture2D(target_);
      // Tear-down, which reports nothing a test reads.
      if (depth_) (void)Graphics_D3D11_DepthBuffer_Release();
      ReleaseSharedDrawObjects();
      (void)D3D11Api_ReleaseInputLayout(layout_);  // The reference count left is the other holders' business.
      g_D3D11VertexKinds = {};
      Graphics_D3D11_StateCache_Clear();
      D3D11Api_ClearState();
      EXPECT_EQ(LiveObjects(), 0) << "live objects at the end";
      EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Count(), 0);
    }
    D3D11Device::TearDown();
  }

  ID3D11InputLayout* layout_ = nullptr;
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;

 private:
  bool depth_;
};

}  // namespace ReZev::d3d11_test
