#include "library/d3d9/d3d9_state_cache.h"

#include <gtest/gtest.h>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_resources.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

class D3D9StateCache : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
    g_D3D9DeviceState = D3D9DEVICESTATE{};
  }
  void TearDown() override { D3D9DeviceFixture::TearDown(); }
};

TEST_F(D3D9StateCache, CullCodesAndZEnableReachTheDeviceInItsOwnTerms) {
  const std::pair<int, uint32_t> culls[] = {{2, D3DCULL::CW}, {0, D3DCULL::NONE}, {1, D3DCULL::CCW}, {5, D3DCULL::CCW}};
  for (const auto& [code, device] : culls) {
    ASSERT_EQ(Graphics_D3D9_StateCache_SetCullMode(code), 0);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::CULLMODE), device) << code;
    EXPECT_EQ(g_D3D9DeviceState.cull_code, code);
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_SetZEnable(2), 0);
  EXPECT_EQ(g_D3D9DeviceState.z_enable, 2);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ZENABLE), 0u) << "only 1 enables";
}

TEST_F(D3D9StateCache, AnUnchangedValueIsNotSentAgainUnlessForced) {
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFillMode(2), 0);
  g_D3D9DeviceState.changed = 0;
  D3D9Api_SetRenderState(D3DRS::FILLMODE, 3);  // Behind the cache's back.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFillMode(2), 0);
  EXPECT_EQ(g_D3D9DeviceState.changed, 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::FILLMODE), 3u);
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::FILLMODE), 2u) << "the re-apply issues the cached value";
  EXPECT_EQ(g_D3D9DeviceState.force, 0);
}

TEST_F(D3D9StateCache, APerSamplerFilterMakesTheDrawModeThreeAndTheNextModeResetsEverySampler) {
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(4, 16, D3DTEXF::POINT), 0);
  EXPECT_EQ(g_D3D9DeviceState.draw_mode, 3);
  EXPECT_EQ(g_D3D9DeviceState.samplers[4].mag_filter, D3DTEXF::POINT);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  EXPECT_EQ(g_D3D9DeviceState.samplers[4].mag_filter, D3DTEXF::LINEAR);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(3), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, 16), -1);
}

TEST_F(D3D9StateCache, TextureTransformsKeepThreeComponentsOnEveryStageOrOne) {
  g_D3D9DeviceState.stage_count = 8;
  D3DMATRIX shift;
  shift.m[8] = 0.25f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(1, shift, -1), 0);
  for (uint32_t stage = 0; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3) << stage;
  EXPECT_EQ(g_D3D9DeviceState.texture_transform_use[3], 1);
  EXPECT_EQ(g_D3D9DeviceState.texture_transform[3].m[8], 0.25f);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, 2), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_DISABLE);
  EXPECT_EQ(D3D9Api_GetTextureStageState(1, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3);
  // A stage that is off and stays off is not touched.
  D3D9Api_SetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS, 4);
  g_D3D9DeviceState.changed = 0;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, 2), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS), 4u);
  EXPECT_EQ(g_D3D9DeviceState.changed, 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, -1), 0);
  for (uint32_t stage = 0; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_DISABLE) << stage;
}

TEST_F(D3D9StateCache, TheDefaultStateClampsSamplersShadesFlatAndOpensTheScene) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back), kD3D_OK);
  std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
  address[2] = {D3DTADDRESS::WRAP, D3DTADDRESS::MIRROR, 0};
  D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::CW);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDefault(640, 480, back, address), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::CULLMODE), static_cast<uint32_t>(D3DCULL::NONE));
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SHADEMODE), static_cast<uint32_t>(D3DSHADE::FLAT));
  EXPECT_EQ(g_D3D9DeviceState.samplers[0].address_u, D3DTADDRESS::CLAMP) << "unset addresses clamp";
  EXPECT_EQ(g_D3D9DeviceState.samplers[2].address_v, D3DTADDRESS::MIRROR);
  EXPECT_EQ(g_D3D9DeviceState.samplers[2].address_w, D3DTADDRESS::CLAMP);
  EXPECT_EQ(g_D3D9DeviceState.draw_mode, 3);
  EXPECT_EQ(g_D3D9DeviceState.targets[0], back);
  EXPECT_EQ(g_D3D9Resources.scene_open, 1);
  EXPECT_EQ(D3D9Api_GetTextureStageState(1, D3DTSS::TEXCOORDINDEX), 1u);
  EXPECT_EQ(D3D9Api_GetTextureStageState(3, D3DTSS::TEXCOORDINDEX), 0u);
  D3D9Api_EndScene();
  g_D3D9Resources.scene_open = 0;
  D3DApi_Release(back);
}

TEST_F(D3D9StateCache, WithoutADeviceTheSettersSaySoWhereTheyMust) {
  D3D9Api_ReleaseDevice();
  EXPECT_EQ(Graphics_D3D9_StateCache_SetZEnable(1), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(2), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(nullptr, 0), -1);
  EXPECT_EQ(g_D3D9DeviceState.cull_code, 0) << "nothing stored";
}

}  // namespace
}  // namespace ReZev
