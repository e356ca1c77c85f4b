/*
 * Checks how the drawing settings become cached draw state, samplers, the material and
 * pixel-shader constants. A test writes g_DrawSettings or g_GraphicsCore first, then calls the
 * apply, set or reapply functions, and reads the outcome from g_D3D11DrawCache, g_D3D11DeviceState
 * or the constant buffers. Because these are globals, a value left behind reaches whatever draws
 * next. The test that releases the device therefore creates it again before it ends, and the
 * material test zeroes the ambient colour it set.
 */
#include "library/d3d11/d3d11_draw_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "library/d3d11/d3d11_graph_draw.h"
#include "library/d3d11/d3d11_shapes.h"
#include "tests/library/d3d11/d3d11_draw_fixture.h"

namespace ReZev::d3d11_test {
namespace {

using DrawSettings = D3D11Draw;

// The plain textured draw, with no transparency bit; the cases below add bits to it.
constexpr int kGraph = kD3D11DrawTextured;

TEST_F(DrawSettings, ATransparentColourIsCutOutOnlyWhereNothingBlendsOrSpreadsIt) {
  struct Case {
    const char* name;
    int flags, blendMode, drawMode;
    int alphaChannel, transparentColour;
  };
  // Transparency on with a transparent colour but no alpha channel: the only combination in the
  // table that can end in a cut-out.
  const int tc = kGraph | kD3D11DrawTransparent | kD3D11DrawTransparentColour;
  // At most one of the two results is 1 in a row. Bilinear drawing between pixels would smear the
  // transparent colour into its neighbours, so that row turns to the alpha channel; with whole
  // pixels, drawMode 1 still cuts out, as the mode 8 row shows.
  const Case cases[] = {
      {"whole pixels, no blending", tc | kD3D11DrawWholePixels, 0, 0, 0, 1},
      {"whole pixels, mode 8", tc | kD3D11DrawWholePixels, 8, 1, 0, 1},
      {"between pixels, nearest", tc, 0, 0, 0, 1},
      {"between pixels, bilinear", tc, 0, 1, 1, 0},
      {"alpha blending", tc | kD3D11DrawWholePixels, 1, 0, 1, 0},
      {"an alpha channel", kGraph | kD3D11DrawTransparent | kD3D11DrawAlphaChannel | kD3D11DrawWholePixels, 0, 0, 1, 0},
      {"transparency off", kGraph | kD3D11DrawTransparentColour | kD3D11DrawAlphaChannel, 1, 1, 0, 0},
      {"no texture", kD3D11DrawTransparent | kD3D11DrawTransparentColour, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_DrawSettings.blendMode = c.blendMode;
    g_DrawSettings.drawMode = c.drawMode;
    // Both modes are read from g_DrawSettings during this call, so they have to be in place before
    // it.
    Graphics_D3D11_ApplyDrawSettings(c.flags);
    EXPECT_EQ(g_D3D11DrawCache.alphaChannel, c.alphaChannel);
    EXPECT_EQ(g_D3D11DrawCache.transparentColour, c.transparentColour);
    // The blend mode reaches the cache unaltered in every row, even where transparency is off.
    EXPECT_EQ(g_D3D11DrawCache.blendMode, c.blendMode);
  }
}

TEST_F(DrawSettings, UnchangedSettingsPrepareOnceAndOtherFlagsPrepareAgain) {
  // Drawing the box prepares the state for kD3D11DrawShape, which gives the staleness checks below
  // something to compare with.
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(1, 1, 3, 3, 0xFFFFFFFF), 0);
  EXPECT_FALSE(Graphics_D3D11_DrawSettingsStale(kD3D11DrawShape)) << "a second shape prepares nothing";
  EXPECT_TRUE(Graphics_D3D11_DrawSettingsStale(kGraph)) << "a graph after a shape prepares";
  SetBlend(1, 100);
  EXPECT_TRUE(Graphics_D3D11_DrawSettingsStale(kD3D11DrawShape)) << "a settings change prepares";
}

// A model draw leaves its own material in the cache and says so: the next drawing sends the ordinary one, with the
// global ambient colour that the model's material left in the graphics core.
TEST_F(DrawSettings, DrawingAfterAModelsMaterialSendsTheOrdinaryMaterialAgain) {
  const D3D11MATERIAL models{{0.1f, 0.2f, 0.3f, 1}, {}, {}, {}, 3.0f};
  // The array behind the braced list lives until the end of this full expression, long enough for
  // the copy.
  std::copy_n(std::data({0.5f, 0.25f, 0.125f, 1.0f}), 4, g_GraphicsCore.globalAmbient);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetMaterial(models), 0);
  // This flag makes the next apply send the ordinary material; the apply then clears it.
  g_GraphicsCore.materialChanged = 1;
  Graphics_D3D11_ApplyDrawSettings(kD3D11DrawShape);
  EXPECT_EQ(g_GraphicsCore.materialChanged, 0);
  const D3D11MATERIAL ordinary{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}, {0, 0, 0, 0}, 20.0f};
  EXPECT_TRUE(g_D3D11DeviceState.material == ordinary);
  EXPECT_TRUE((g_D3D11DeviceState.globalAmbient == D3D11COLOR{0.5f, 0.25f, 0.125f, 1.0f}));
  // One register carries four floats: the material's power first, then red, green and blue of the
  // ambient colour. The ambient alpha of 1.0 has no place in it.
  const float* sent = D3D11ConstantBuffer(D3D11_CB_COMMON)->Register(kCommonPowerAndGlobalAmbient);
  EXPECT_EQ(std::vector<float>(sent, sent + 4), (std::vector<float>{20.0f, 0.5f, 0.25f, 0.125f}));
  std::fill_n(g_GraphicsCore.globalAmbient, 4, 0.0f);
}

TEST_F(DrawSettings, SamplersFollowTheSettingsOnlyWhenAsked) {
  for (int i = 0; i < kSamplerSlotCount; ++i) g_DrawSettings.addressModeU[i] = g_DrawSettings.addressModeV[i] = 1;
  // Slot 5 is the odd one out, with U at 1 (wrap) and V at 2 (mirror), to show what W does when
  // the two disagree.
  g_DrawSettings.addressModeV[5] = 2;
  Graphics_D3D11_ApplyDrawSettings(kD3D11DrawAddressModes);
  const auto& samplers = g_D3D11DeviceState.samplers;
  EXPECT_EQ(samplers[0].AddressU, D3D11_TEXTURE_ADDRESS_MODE::WRAP);
  EXPECT_EQ(samplers[0].AddressW, D3D11_TEXTURE_ADDRESS_MODE::WRAP);
  EXPECT_EQ(samplers[5].AddressU, D3D11_TEXTURE_ADDRESS_MODE::WRAP);
  EXPECT_EQ(samplers[5].AddressV, D3D11_TEXTURE_ADDRESS_MODE::MIRROR);
  EXPECT_EQ(samplers[5].AddressW, D3D11_TEXTURE_ADDRESS_MODE::CLAMP) << "W stays when U and V differ";
  // Without the bit the first four clamp, whatever the settings ask; the others keep what they had.
  Graphics_D3D11_ApplyDrawSettings(0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(samplers[static_cast<size_t>(i)].AddressU, D3D11_TEXTURE_ADDRESS_MODE::CLAMP) << i;
    EXPECT_EQ(samplers[static_cast<size_t>(i)].AddressV, D3D11_TEXTURE_ADDRESS_MODE::CLAMP) << i;
  }
  // Slot 4 still wraps from the first apply, since the call without the bit resets slots 0 to 3
  // only.
  EXPECT_EQ(samplers[4].AddressU, D3D11_TEXTURE_ADDRESS_MODE::WRAP);
}

TEST_F(DrawSettings, ATextureIsComparedByItsView) {
  TestGraph a(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF), 8, 8), b(2, 2, std::vector<uint32_t>(4, 0xFF000000), 8, 8);
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(1, 1, 1, 1, a.Data(), nullptr, 0, 1), 0);
  ID3D11ShaderResourceView* view_a = g_D3D11DrawCache.drawTexture;
  ASSERT_NE(view_a, nullptr);
  // Six vertices are the two triangles of one quad, still waiting in the batch.
  ASSERT_EQ(g_D3D11VertexBatch.count, 6);
  // Lowered by hand, so that a raised flag afterwards can only come from the setter.
  g_D3D11DrawCache.textureChanged = 0;
  // The texture argument is null here, yet nothing counts as changed, because the view alone
  // decides.
  ASSERT_EQ(Graphics_D3D11_SetDrawTexture(view_a, nullptr), 0);
  EXPECT_EQ(g_D3D11VertexBatch.count, 6) << "the same view again draws nothing";
  EXPECT_EQ(g_D3D11DrawCache.textureChanged, 0);
  // Another view over the same texture pointer is a change: what was batched goes out first.
  ID3D11ShaderResourceView* view_b = Graphics_D3D11_GraphTexture(*GraphDrawTiles(b.Data())[0].tile)->view;
  ASSERT_EQ(Graphics_D3D11_SetDrawTexture(view_b, g_D3D11DrawCache.drawTextureResource), 0);
  EXPECT_EQ(g_D3D11VertexBatch.count, 0);
  EXPECT_EQ(g_D3D11DrawCache.textureChanged, 1);
  EXPECT_EQ(g_D3D11DrawCache.shaderRefresh, 0) << "a texture for a texture needs no other shader";
}

TEST_F(DrawSettings, SettersRefuseWithoutADevice) {
  (void)D3D11Api_ReleaseDevice();  // Tear-down, which reports nothing a test reads.
  const int value = 3;
  EXPECT_EQ(Graphics_D3D11_SetDrawTexture(nullptr, nullptr), -1);
  EXPECT_EQ(Graphics_D3D11_SetDrawBlendGraphParam(0, &value), -1);
  EXPECT_EQ(Graphics_D3D11_SetDrawAlphaTest(4, 10), -1);
  // Asking for the opposite of the current value means that a refused call which still stored it
  // would show in the next check.
  const int switch_3d = g_D3D11Shader3DInputs.pixelSwitch3D;
  EXPECT_EQ(Graphics_D3D11_SetDrawPixelSwitch3D(1 - switch_3d), -1);
  EXPECT_EQ(g_D3D11Shader3DInputs.pixelSwitch3D, switch_3d) << "a refused setter changes nothing";
  EXPECT_EQ(Graphics_D3D11_ReapplyDrawSettings(), -1);
  // Puts back the device this test released, so that what runs afterwards finds one.
  ASSERT_EQ(D3D11Api_CreateDevice(), 0);
}

TEST_F(DrawSettings, ReapplyingPutsTheSwitchesBackIntoThePixelBuffer) {
  ASSERT_EQ(Graphics_D3D11_SetDrawPixelVariantSwitch(1), 0);
  ASSERT_EQ(Graphics_D3D11_SetDrawPixelIntSwitch(1), 0);
  D3D11CONSTANTBUFFER* base = D3D11ConstantBuffer(D3D11_CB_PS_BASE);
  // Wipes the constants the setters wrote, so the ones found below can only come from the reapply.
  std::fill_n(base->Register(kPsBaseVariants), 3, 0.0f);
  ASSERT_EQ(Graphics_D3D11_ReapplyDrawSettings(), 0);
  EXPECT_EQ(base->Register(kPsBaseVariants)[0], 1.0f);
  EXPECT_EQ(base->Register(kPsBaseVariants)[2], 1.0f);
  int32_t integer = 0;
  // The register is exposed as floats but holds an integer here, so its bits are copied instead of
  // converted.
  std::memcpy(&integer, &base->Register(kPsBaseIntegers)[1], sizeof integer);
  EXPECT_EQ(integer, 1);
  EXPECT_EQ(g_D3D11DeviceState.force, 0);
}

}  // namespace
}  // namespace ReZev::d3d11_test
