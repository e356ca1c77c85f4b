/*
 * Drives the Direct3D 9 state cache and compares three things: the cached record in
 * g_D3D9DeviceState, the state read back from the device, and the shader constant store. A setter
 * skips the device when the cached value is unchanged, so the tests often write to the device
 * directly, behind the cache, to see whether a call really sends anything. ReapplyAll sends the
 * cached values regardless, as a device made again needs. Several records are global, and the
 * tests that alter them put them back.
 */
#include "library/d3d9/d3d9_state_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

// Starts each test from a default cache record. Only the record is reset, after the device exists;
// the device's own states are left as they are.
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
  // Code 2 is clockwise, 0 is none and any other tried, 5 included, is counter-clockwise. The
  // cache keeps the caller's code and not the device's term, so 5 stays 5.
  const std::pair<int, uint32_t> culls[] = {{2, D3DCULL::CW}, {0, D3DCULL::NONE}, {1, D3DCULL::CCW}, {5, D3DCULL::CCW}};
  for (const auto& [code, device] : culls) {
    ASSERT_EQ(Graphics_D3D9_StateCache_SetCullMode(code), 0);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::CULLMODE), device) << code;
    EXPECT_EQ(g_D3D9DeviceState.cull_code, code);
  }
  // The value is stored as given but only 1 turns the test on: the cache holds 2 while the device
  // holds 0.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetZEnable(2), 0);
  EXPECT_EQ(g_D3D9DeviceState.z_enable, 2);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ZENABLE), 0u) << "only 1 enables";
}

TEST_F(D3D9StateCache, AnUnchangedValueIsNotSentAgainUnlessForced) {
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFillMode(2), 0);
  g_D3D9DeviceState.changed = 0;
  // Written past the cache, which still believes in 2. If the next call sent anything, the device
  // would no longer read 3.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::FILLMODE, 3), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFillMode(2), 0);
  EXPECT_EQ(g_D3D9DeviceState.changed, 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::FILLMODE), 3u);
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::FILLMODE), 2u) << "the re-apply issues the cached value";
  // Forcing must end with the re-apply, or later unchanged values would be sent again.
  EXPECT_EQ(g_D3D9DeviceState.force, 0);
}

TEST_F(D3D9StateCache, APerSamplerFilterMakesTheDrawModeThreeAndTheNextModeResetsEverySampler) {
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(4, 16, D3DTEXF::POINT), 0);
  // Mode 3 records that the samplers no longer share one filter. Because it differs from 1, asking
  // for mode 1 again is not taken for an unchanged value.
  EXPECT_EQ(g_D3D9DeviceState.draw_mode, 3);
  EXPECT_EQ(g_D3D9DeviceState.samplers[4].mag_filter, D3DTEXF::POINT);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  EXPECT_EQ(g_D3D9DeviceState.samplers[4].mag_filter, D3DTEXF::LINEAR);
  // Mode 3 can only come about through a single sampler's filter; asking for it is refused, and so
  // is sampler index 16.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDrawMode(3), -1);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, 16), -1);
}

TEST_F(D3D9StateCache, TextureTransformsKeepThreeComponentsOnEveryStageOrOne) {
  // Set by hand because SetUp has just put the record back to its defaults.
  g_D3D9DeviceState.stage_count = 8;
  D3DMATRIX shift;
  // Element 8 begins the third row, the row that moves two-component texture coordinates in
  // Direct3D 9.
  shift.m[8] = 0.25f;
  // Stage -1 means every stage.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(1, shift, -1), 0);
  for (uint32_t stage = 0; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3) << stage;
  EXPECT_EQ(g_D3D9DeviceState.texture_transform_use[3], 1);
  EXPECT_EQ(g_D3D9DeviceState.texture_transform[3].m[8], 0.25f);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, 2), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_DISABLE);
  EXPECT_EQ(D3D9Api_GetTextureStageState(1, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3);
  // A stage that is off and stays off is not touched.
  EXPECT_EQ(D3D9Api_SetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS, 4), kD3D_OK);
  // The device was given a 4 that the cache knows nothing of. It must survive the next call, since
  // the cache holds stage 2 as off already.
  g_D3D9DeviceState.changed = 0;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, 2), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(2, D3DTSS::TEXTURETRANSFORMFLAGS), 4u);
  EXPECT_EQ(g_D3D9DeviceState.changed, 0);
  // Turning off all stages does reach stage 2 as well, and clears the 4 left there, unlike the
  // call for that stage alone.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(0, shift, -1), 0);
  for (uint32_t stage = 0; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_DISABLE) << stage;
}

// Layer 0 of the constant store as floats.
std::array<float, 4> Register(int kind, int index) {
  // The first index picks the kind of constant: 0 for vertex floats, 2 for vertex booleans, 3 for
  // pixel floats. The stored bits are copied and not converted, since the store is not an array of
  // floats.
  std::array<float, 4> out{};
  std::memcpy(out.data(),
              g_D3D9ShaderConstStore.layers[static_cast<size_t>(kind)][0].values[static_cast<size_t>(index)].data(),
              sizeof out);
  return out;
}
int32_t Bool(int index) {
  // A boolean register is read from the first component alone.
  return static_cast<int32_t>(g_D3D9ShaderConstStore.layers[2][0].values[static_cast<size_t>(index)][0]);
}

TEST_F(D3D9StateCache, LightsAndTheMaterialFillTheShadersRegistersInViewSpace) {
  constexpr int kVertexFloat = 0, kPixelFloat = 3;
  D3DMATERIAL9 material;
  material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Emissive = {0.125f, 0.0f, 0.0f, 0.0f};
  material.Power = 8.0f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetAmbientColor(0xff804000u), 0);  // Red 128, green 64.
  D3DMATRIX view;
  view.m[12] = 10.0f;  // Moves everything 10 along x.
  // Set before the light, whose position and direction are then stored as seen through this view.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(view), 0);
  D3DLIGHT9 spot;
  spot.Type = 2;
  spot.Position = {1, 2, 3};
  // Already of length one, so the expected register has the same numbers whether or not the
  // direction is normalised.
  spot.Direction = {0, 0, 1};
  spot.Ambient = {0.5f, 1.0f, 0.0f, 1.0f};
  spot.Range = 3.0f;
  spot.Theta = spot.Phi = 1.0f;  // No soft edge: the cone's scale is the large stand-in.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLight(1, spot), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(1, 1), 0);
  using F = std::array<float, 4>;
  // Position 1 moves by 10 to 11 and has a w of 1; the direction has a w of 0 and does not take
  // the move.
  EXPECT_EQ(Register(kVertexFloat, 21), (F{11, 2, 3, 1})) << "position through the view";
  EXPECT_EQ(Register(kVertexFloat, 22), (F{0, 0, 1, 0})) << "direction without the translation";
  // Component by component: 0.5 * 0.5 = 0.25 and 1.0 * 0.5 = 0.5. The pixel shaders need the same
  // product in a register of their own.
  EXPECT_EQ(Register(kVertexFloat, 25), (F{0.25f, 0.5f, 0.0f, 1.0f})) << "ambient times the material's";
  EXPECT_EQ(Register(kPixelFloat, 14), (F{0.25f, 0.5f, 0.0f, 1.0f}));
  EXPECT_EQ(Register(kVertexFloat, 26)[0], 9.0f) << "range squared";
  // With both cone angles equal the soft edge has no width, and the register must hold this finite
  // value.
  EXPECT_EQ(Register(kVertexFloat, 27)[2], 100000.0f);
  EXPECT_EQ(Register(kPixelFloat, 39), (F{11, 2, 3, 1})) << "pixel shaders see the same seven registers";
  EXPECT_EQ(Bool(8), 1) << "point or spot";
  EXPECT_EQ(Bool(9), 1) << "spot";
  EXPECT_EQ(Register(kVertexFloat, 11), material.Diffuse);
  EXPECT_EQ(Register(kVertexFloat, 13)[0], 8.0f);
  // Global ambient times the material's ambient, plus its emission: red is 128 / 255 * 0.5 +
  // 0.125, about 0.376, and green 64 / 255 * 0.5, about 0.125. Only the three colour components
  // are compared.
  const F scene{128 / 255.0f * 0.5f + 0.125f, 64 / 255.0f * 0.5f, 0.0f, 1.0f * 1.0f};
  for (size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Register(kVertexFloat, 1)[c], scene[c]) << c;
  // The highest light on falls back to the next one on.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
  // Lights 0, 1 and 3 are now on. When 3 goes off the search has to pass over light 2, which was
  // never on, and stop at 1.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(3, 1), 0);
  EXPECT_EQ(g_D3D9DeviceState.highest_light, 3);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(3, 0), 0);
  EXPECT_EQ(g_D3D9DeviceState.highest_light, 1);
  // The specular colour from the vertices is the second vertex colour.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSpecularMaterialSource(1), 0);
  // The same argument of 1 gives 2 for the specular source and 1 for the diffuse one, since each
  // has its own vertex colour.
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SPECULARMATERIALSOURCE), 2u);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDiffuseMaterialSource(1), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DIFFUSEMATERIALSOURCE), 1u);
  // Both sources are also passed to the shaders, as the first two components of one register.
  EXPECT_EQ(Register(kVertexFloat, 43), (F{1, 1, 0, 0}));
}

// The power register carries the graphics core's global ambient colour, and a new global ambient alone sends the
// same material again.
TEST_F(D3D9StateCache, TheMaterialCarriesTheCoresGlobalAmbientColour) {
  constexpr int kVertexFloat = 0, kPixelFloat = 3;
  using F = std::array<float, 4>;
  D3DMATERIAL9 material;
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Power = 4.0f;
  // The graphics core is global and SetUp does not reset it, so the old colour is copied here and
  // put back at the end.
  const float before[4] = {g_GraphicsCore.globalAmbient[0], g_GraphicsCore.globalAmbient[1],
                           g_GraphicsCore.globalAmbient[2], g_GraphicsCore.globalAmbient[3]};
  const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f}, second[4] = {0.125f, 0.0f, 1.0f, 1.0f};
  std::copy_n(first, 4, g_GraphicsCore.globalAmbient);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material), 0);
  // The power comes first and the colour's red, green and blue follow; its fourth component has no
  // place in the register.
  EXPECT_EQ(Register(kVertexFloat, 13), (F{4.0f, 0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(Register(kPixelFloat, 4), (F{4.0f, 0.25f, 0.5f, 0.75f}));
  std::copy_n(second, 4, g_GraphicsCore.globalAmbient);
  // The material equals the cached one, so a comparison of the material alone would skip this call
  // and leave the old colour in the register.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(material), 0);
  EXPECT_EQ(Register(kVertexFloat, 13), (F{4.0f, 0.125f, 0.0f, 1.0f})) << "the material is the cached one";
  std::copy_n(before, 4, g_GraphicsCore.globalAmbient);
}

TEST_F(D3D9StateCache, AnisotropyStaysWithinOneAndTheDevicesMostAndOneSamplerLeavesNoCommonValue) {
  D3DCAPS9 caps;
  ASSERT_EQ(D3D9Api_Device_GetDeviceCaps(&caps), kD3D_OK);
  // The upper limit is asked of the device, as it differs between devices.
  const int most = static_cast<int>(caps.MaxAnisotropy);
  // Values below 1 are raised to 1 and values above the device's most come down to it. The 0
  // stands between 4 and 6 so that each accepted value is a change.
  const std::pair<int, int> cases[] = {{4, 4}, {0, 1}, {6, 6}, {-3, 1}, {most + 50, most}};
  for (const auto& [asked, kept] : cases) {
    ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(asked), 0);
    EXPECT_EQ(g_D3D9DeviceState.max_anisotropy, kept) << asked;
    EXPECT_EQ(g_D3D9DeviceState.samplers[2].max_anisotropy, kept) << asked;
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(2, 5), 0);
  EXPECT_EQ(g_D3D9DeviceState.samplers[5].max_anisotropy, 2);
  // One sampler now differs from the rest, so there is no common value; -1 cannot equal a kept
  // one, which is at least 1.
  EXPECT_EQ(g_D3D9DeviceState.max_anisotropy, -1);
}

TEST_F(D3D9StateCache, EachStageGoesBackToItsOwnCoordinateSetAndTheThreeAxesAreSetInTurn) {
  g_D3D9DeviceState.stage_count = 8;
  // As a program left them: the device and the stage records agree on other sets.
  for (uint32_t stage = 0; stage < 8; ++stage) {
    // Stage 5 reads set 2 and stage 0 reads set 1; the others already have their own, so both
    // kinds of stage are met in one pass.
    const uint32_t set = stage == 5 ? 2 : stage == 0 ? 1 : stage;
    EXPECT_EQ(D3D9Api_SetTextureStageState(stage, D3DTSS::TEXCOORDINDEX, set), kD3D_OK);
    // The stage record is what the reset compares with, so it has to agree with the device for the
    // reset to see the difference.
    g_D3D9AppliedBlend.stages[stage].texcoord_index = static_cast<int32_t>(set);
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_ResetTexCoordIndex(), 0);
  for (uint32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXCOORDINDEX), stage);
    EXPECT_EQ(g_D3D9AppliedBlend.stages[stage].texcoord_index, static_cast<int32_t>(stage))
        << stage << ": the blend refresh must see what the device now has";
  }
  // A stage whose record already holds its own set is left alone.
  EXPECT_EQ(D3D9Api_SetTextureStageState(3, D3DTSS::TEXCOORDINDEX, 0), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_ResetTexCoordIndex(), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(3, D3DTSS::TEXCOORDINDEX), 0u);
  // Clears the stage records that this test wrote by hand.
  Graphics_D3D9_BlendRefresh_Reset();
  // A different mode for each axis, so that two axes exchanged or one copied to another would
  // show.
  ASSERT_EQ(
      Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS::WRAP, D3DTADDRESS::MIRROR, D3DTADDRESS::BORDER, 6), 0);
  const auto& sampler = g_D3D9DeviceState.samplers[6];
  EXPECT_EQ(sampler.address_u, D3DTADDRESS::WRAP);
  EXPECT_EQ(sampler.address_v, D3DTADDRESS::MIRROR);
  EXPECT_EQ(sampler.address_w, D3DTADDRESS::BORDER);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetTextureAddressW(D3DTADDRESS::CLAMP, 16), -1);
}

TEST_F(D3D9StateCache, TheDefaultStateClampsSamplersShadesFlatAndOpensTheScene) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back), kD3D_OK);
  std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
  // The last entry is 0, meaning unset, and is expected to come out as clamp further down, next to
  // the two modes that are kept.
  address[5] = {D3DTADDRESS::WRAP, D3DTADDRESS::MIRROR, 0};  // Plain drawing clamps samplers 0 to 3 only.
  // Gives the device a value other than the default, so that the default has to be sent and not
  // merely recorded.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::CW), kD3D_OK);
  // Six leftover vertices must be dropped: a flush would otherwise draw them with the new device.
  g_D3D9VertexBatch.primitive = D3DPRIMITIVETYPE::TRIANGLELIST;  // Left over from a device before.
  g_D3D9VertexBatch.count = 6;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDefault(640, 480, back, address), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::CULLMODE), static_cast<uint32_t>(D3DCULL::NONE));
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SHADEMODE), static_cast<uint32_t>(D3DSHADE::FLAT));
  EXPECT_EQ(g_D3D9DeviceState.samplers[0].address_u, D3DTADDRESS::CLAMP) << "unset addresses clamp";
  EXPECT_EQ(g_D3D9DeviceState.samplers[5].address_v, D3DTADDRESS::MIRROR);
  EXPECT_EQ(g_D3D9DeviceState.samplers[5].address_w, D3DTADDRESS::CLAMP);
  // Prepared for plain drawing: the draw settings' filter, no lighting, no specular; an empty batch.
  EXPECT_EQ(g_D3D9DeviceState.draw_mode, g_DrawSettings.drawMode);
  EXPECT_EQ(g_D3D9DeviceState.lighting, 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::LIGHTING), 0u);
  EXPECT_EQ(g_D3D9DeviceState.specular, 0);
  EXPECT_EQ(g_D3D9VertexBatch.primitive, D3DPRIMITIVETYPE::POINTLIST);
  EXPECT_EQ(g_D3D9VertexBatch.count, 0) << "nothing left for the first flush to draw";
  EXPECT_EQ(g_D3D9DeviceState.targets[0], back);
  EXPECT_EQ(g_D3D9Resources.scene_open, 1);
  // Ended on the device directly, which does not touch the cache's flag; the flag is therefore
  // lowered by hand.
  EXPECT_EQ(D3D9Api_EndScene(), kD3D_OK);
  g_D3D9Resources.scene_open = 0;

  // The base state's coordinate sets and results are what the stage records then hold, whatever a program had
  // set before: the blend refresh compares with them.
  for (D3D9USERBLENDSTAGE& stage : g_D3D9AppliedBlend.stages) stage.texcoord_index = 2, stage.result_temp = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  for (uint32_t stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(static_cast<uint32_t>(g_D3D9AppliedBlend.stages[stage].texcoord_index),
              D3D9Api_GetTextureStageState(stage, D3DTSS::TEXCOORDINDEX))
        << stage;
    EXPECT_NE(g_D3D9AppliedBlend.stages[stage].result_temp, 1) << stage << ": the device writes no temporary";
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::RESULTARG), static_cast<uint32_t>(D3DTA::CURRENT));
  }
  g_D3D9Resources.scene_open = 0;
  (void)D3DApi_Release(back);  // The reference count left is the other holders' business.
}

TEST_F(D3D9StateCache, TheReApplyBindsTheDrawTextureWithItsStagesAndBlendingAgain) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  // Begins with an empty draw cache, so that the texture and the blend mode are all it asks for.
  g_D3D9DrawCache = D3D9DRAWCACHE{};
  g_D3D9DrawCache.texture = texture;
  g_D3D9DrawCache.blend_mode = 2;  // Added: source alpha, one.
  // What the device holds after it was made again.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHABLENDENABLE, 0), kD3D_OK);
  // These contradict the cached drawing state in blending, factor and stage argument, so each has
  // to be sent again for the checks to pass.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::DESTBLEND, D3DBLEND::ZERO), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLORARG1, D3DTA::DIFFUSE), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ALPHABLENDENABLE), 1u);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SRCBLEND), static_cast<uint32_t>(D3DBLEND::SRCALPHA));
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DESTBLEND), static_cast<uint32_t>(D3DBLEND::ONE));
  EXPECT_EQ(D3D9Api_GetTextureStageState(0, D3DTSS::COLORARG1), static_cast<uint32_t>(D3DTA::TEXTURE))
      << "the textured program, reading the draw texture";
  EXPECT_EQ(g_D3D9AppliedBlend.textures[0], texture);
  EXPECT_EQ(g_D3D9DrawCache.batch_kind, 1) << "textured vertices";
  // Nothing may be left pending, or the next drawing would prepare the same state a second time.
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 0);
  EXPECT_EQ(g_D3D9DrawCache.texture_changed, 0);
  EXPECT_EQ(g_D3D9DeviceState.force, 0);
  // The draw cache and the blend record both name this texture, so they are reset before the test
  // gives up its reference.
  g_D3D9DrawCache = D3D9DRAWCACHE{};
  Graphics_D3D9_BlendRefresh_Reset();
  (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
}

TEST_F(D3D9StateCache, TheReApplyGivesANewDeviceEverySamplerStateTheCacheHolds) {
  // Bilinear drawing, re-applied once so that the blend refresh's stages stay as they are; then one sampler's
  // anisotropy, and a model's shadow map read on stage 9, clamped and filtered one sampler at a time.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::MIRROR, -1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetDrawMode(1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  // The filters agree at this point, so the mode 3 seen later comes from sampler 9 alone.
  ASSERT_EQ(g_D3D9DeviceState.draw_mode, 1);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaxAnisotropy(3, 2), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, 9), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetSamplerFilter(9, 16, D3DTEXF::POINT), 0);
  // A common mode can no longer describe the samplers; the re-apply has to go by each sampler's
  // own record.
  ASSERT_EQ(g_D3D9DeviceState.draw_mode, 3);
  // A device made again holds its own defaults.
  for (uint32_t i = 0; i < kD3D9CacheSamplers; ++i) {
    for (const int state : {D3DSAMP::ADDRESSU, D3DSAMP::ADDRESSV, D3DSAMP::ADDRESSW})
      ASSERT_EQ(D3D9Api_SetSamplerState(i, state, D3DTADDRESS::WRAP), kD3D_OK);
    for (const int state : {D3DSAMP::MAGFILTER, D3DSAMP::MINFILTER, D3DSAMP::MIPFILTER})
      ASSERT_EQ(D3D9Api_SetSamplerState(i, state, D3DTEXF::POINT), kD3D_OK);
    ASSERT_EQ(D3D9Api_SetSamplerState(i, D3DSAMP::MAXANISOTROPY, 1), kD3D_OK);
  }
  ASSERT_EQ(Graphics_D3D9_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(D3D9Api_GetSamplerState(2, D3DSAMP::MAXANISOTROPY), 3u);
  // Sampler 9 differs in its addresses and its magnification filter only; its other two filters
  // stay linear like the rest.
  for (uint32_t i = 0; i < kD3D9CacheSamplers; ++i) {
    const auto address = static_cast<uint32_t>(i == 9 ? D3DTADDRESS::CLAMP : D3DTADDRESS::MIRROR);
    for (const int state : {D3DSAMP::ADDRESSU, D3DSAMP::ADDRESSV, D3DSAMP::ADDRESSW})
      EXPECT_EQ(D3D9Api_GetSamplerState(i, state), address) << "sampler " << i << ", state " << state;
    EXPECT_EQ(D3D9Api_GetSamplerState(i, D3DSAMP::MAGFILTER),
              static_cast<uint32_t>(i == 9 ? D3DTEXF::POINT : D3DTEXF::LINEAR))
        << i;
    EXPECT_EQ(D3D9Api_GetSamplerState(i, D3DSAMP::MINFILTER), static_cast<uint32_t>(D3DTEXF::LINEAR)) << i;
    EXPECT_EQ(D3D9Api_GetSamplerState(i, D3DSAMP::MIPFILTER), static_cast<uint32_t>(D3DTEXF::LINEAR)) << i;
  }
}

TEST_F(D3D9StateCache, ANewViewportOrScissorRectangleClosesTheOpenScene) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back), kD3D_OK);
  // Binding the target also gives a viewport of the target's full size, which the first rectangle
  // below repeats.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(back, 0), 0);
  Graphics_D3D9_BeginScene();
  ASSERT_EQ(g_D3D9Resources.scene_open, 1);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3DApi_GetDesc(back, &desc), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height)),
            0);
  EXPECT_EQ(g_D3D9Resources.scene_open, 1) << "the viewport the target gave: nothing changes";
  // A real change has to close the scene, because the drawing prepared in it assumed the old
  // viewport.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewportRect(0, 0, 32, 16), 0);
  EXPECT_EQ(g_D3D9Resources.scene_open, 0);
  // Opened again so that the scissor rectangle is tested on its own, from an open scene.
  Graphics_D3D9_BeginScene();
  EXPECT_EQ(g_D3D9Resources.last_flags, 0) << "the next drawing prepares in full";
  ASSERT_EQ(Graphics_D3D9_StateCache_SetScissorRect(RECT{0, 0, 8, 8}), 0);
  EXPECT_EQ(g_D3D9Resources.scene_open, 0);
  (void)D3DApi_Release(back);  // The reference count left is the other holders' business.
}

TEST_F(D3D9StateCache, WithoutADeviceTheSettersSaySoWhereTheyMust) {
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetZEnable(1), -1);
  // Returns 0 although there is no device, while the depth and target setters return -1; a caller
  // cannot learn from this result that the mode was not kept.
  EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(2), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(nullptr, 0), -1);
  // Still the 0 from SetUp. Had the 2 been stored, a later call with 2 would look unchanged and
  // never reach a new device.
  EXPECT_EQ(g_D3D9DeviceState.cull_code, 0) << "nothing stored";
}

}  // namespace
}  // namespace ReZev
