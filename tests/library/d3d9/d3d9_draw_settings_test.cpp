/*
 * Drives the Direct3D 9 draw preparation and its setters with chosen global settings and compares
 * the outcome with the draw cache, the cached device state or the device's own answers. The flags
 * word handed to the preparation stands for the kind of drawing, so a test can prepare without
 * drawing, or draw a shape or graph and look at what that left behind. Settings, caches and
 * transforms are globals shared with the library, and the fixture puts the caches and draw
 * settings back to their defaults before a test body runs. Tests therefore write those globals
 * directly and sometimes spoil a value first, so that a later change can be credited to the call
 * under test. A test that releases the device makes it again before it ends, because the fixture's
 * tear-down still calls into it.
 */
#include "library/d3d9/d3d9_draw_settings.h"

#include <gtest/gtest.h>

#include <bit>

#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_graph_draw.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shapes.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/transform.h"
#include "tests/library/d3d9/d3d9_draw_fixture.h"

namespace ReZev {
namespace {

using D3D9DrawSettings = d3d9_test::D3D9DrawFixture<>;

// The flags say what the graph offers and what the caller asked for, while the blend and draw
// modes come from the settings. The preparation has to weigh both before it picks a way to leave
// pixels out.
TEST_F(D3D9DrawSettings, TheGraphsFormatChoosesBetweenItsAlphaChannelAndItsTransparentColour) {
  if (!Ready()) return;
  constexpr int kGraph = kD3D9PrepTextured | kD3D9PrepTransparentColour;
  struct Case {
    int flags, blend_mode, draw_mode;
    int alpha_channel, transparent_colour;
  };
  // The first and third rows differ in kD3D9PrepWholePixels alone: with it the transparent colour
  // is used (0, 1), without it the alpha channel (1, 0). The fourth row has whole pixels too, but
  // alpha blending turns it to the alpha channel. In the last row kD3D9PrepAlphaChannel without
  // kD3D9PrepTransparent switches nothing on.
  const Case cases[] = {
      {kGraph | kD3D9PrepTransparent | kD3D9PrepWholePixels, kBlendNone, 1, 0, 1},
      {kGraph | kD3D9PrepTransparent | kD3D9PrepWholePixels, kBlendKeep, 0, 0, 1},
      {kGraph | kD3D9PrepTransparent, kBlendNone, 1, 1, 0},  // Filtered between pixels.
      {kGraph | kD3D9PrepTransparent | kD3D9PrepWholePixels, kBlendAlpha, 0, 1, 0},
      {kGraph | kD3D9PrepTransparent | kD3D9PrepAlphaChannel, kBlendNone, 0, 1, 1},
      {kGraph, kBlendNone, 0, 0, 0},  // No transparency asked.
      {kGraph | kD3D9PrepAlphaChannel, kBlendAlpha, 1, 0, 0},
  };
  for (const auto& c : cases) {
    g_DrawSettings.blendMode = c.blend_mode;
    g_DrawSettings.drawMode = c.draw_mode;
    // Nothing is reset between rows, so a preparation must also clear what the one before it set:
    // the sixth row expects 0 and 0 straight after the fifth left 1 and 1.
    Graphics_D3D9_ApplyDrawSettings(c.flags);
    EXPECT_EQ(g_D3D9DrawCache.alpha_channel, c.alpha_channel) << std::hex << c.flags << " mode " << c.blend_mode;
    EXPECT_EQ(g_D3D9DrawCache.transparent_colour, c.transparent_colour)
        << std::hex << c.flags << " mode " << c.blend_mode;
  }
}

// The vertex colour switch serves as a probe: the test overwrites it and sees from its value
// whether a preparation ran.
TEST_F(D3D9DrawSettings, UnchangedSettingsPrepareOnceAndAGraphAfterAShapePreparesAgain) {
  if (!Ready()) return;
  // The first shape changes states, which the second shape's preparation finds unchanged.
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(0, 0, 4, 4, 0xffffff), 0);
  EXPECT_EQ(g_D3D9DrawCache.vertex_colour, 1) << "shapes colour their vertices";
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(4, 0, 8, 4, 0xffffff), 0);
  // A preparation would set the switch again; the next shape with the same settings makes none.
  g_D3D9DrawCache.vertex_colour = 0;
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(8, 0, 12, 4, 0xffffff), 0);
  EXPECT_EQ(g_D3D9DrawCache.vertex_colour, 0);
  // A filled box is two triangles of six vertices, so three boxes give 3 x 6 = 18. A flush between
  // them would have emptied the batch and left a smaller count.
  EXPECT_EQ(g_D3D9VertexBatch.count, 18) << "the boxes share one batch";
  // A tile as wide as the graph gives (8 + 8 - 1) / 8 = 1 tile, so the draw comes from a single
  // texture.
  auto graph = Graph(8, 8, 8, [](int, int) { return 0xffffffffu; });
  ASSERT_EQ(Graphics_D3D9_Graph_Draw(10, 10, 10, 10, graph->data(), nullptr, 0, 1), 0);
  EXPECT_EQ(g_D3D9Resources.last_flags, kD3D9PrepTextured | kD3D9PrepWholePixels);
  EXPECT_EQ(g_D3D9DrawCache.vertex_colour, 0) << "white graphs need no vertex colour";
  EXPECT_EQ(g_D3D9DrawCache.batch_kind, 1);
  // A bright colour other than white colours even a graph's vertices.
  g_DrawSettings.brightColor = 0xff8080;
  // The colour is written straight into the settings, so the test raises the change mark itself.
  // The draw call and its flags are the same as before, and the mark is what tells the two apart.
  g_DrawSettingsChanged = 1;
  ASSERT_EQ(Graphics_D3D9_Graph_Draw(10, 10, 10, 10, graph->data(), nullptr, 0, 1), 0);
  EXPECT_EQ(g_D3D9DrawCache.vertex_colour, 1);
  Graphics_D3D9_VertexBatch_Drop();
}

TEST_F(D3D9DrawSettings, DrawingWithoutPerSamplerAddressingClampsTheFirstFourSamplers) {
  if (!Ready()) return;
  // All eight samplers start from wrap, a value that differs from the clamp expected later, so a
  // sampler that was left alone can be told from one that was set.
  for (int i = 0; i < 8; ++i) g_DrawSettings.addressModeU[i] = g_DrawSettings.addressModeV[i] = D3DTADDRESS::WRAP;
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepSamplerAddress);
  for (int i = 0; i < 8; ++i)
    ASSERT_EQ(g_D3D9DeviceState.samplers[static_cast<size_t>(i)].address_u, D3DTADDRESS::WRAP);
  // Without kD3D9PrepSamplerAddress the settings' own modes are not consulted: samplers 0 to 3 go
  // to clamp although the settings still say wrap, and 4 to 7 keep what the previous preparation
  // gave them.
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepShape);
  for (int i = 0; i < 8; ++i) {
    const auto& s = g_D3D9DeviceState.samplers[static_cast<size_t>(i)];
    const int want = i < 4 ? D3DTADDRESS::CLAMP : D3DTADDRESS::WRAP;
    EXPECT_EQ(s.address_u, want) << i;
    EXPECT_EQ(s.address_v, want) << i;
  }
  EXPECT_EQ(g_D3D9DeviceState.samplers[0].address_w, D3DTADDRESS::CLAMP);
}

// Vertices waiting in the batch belong to the state they were added under, so a setter has to
// flush them before it changes that state. Flushing for an equal value would break up batches for
// nothing.
TEST_F(D3D9DrawSettings, SettersDrawWhatIsPendingOnlyWhenTheirValueChanges) {
  if (!Ready()) return;
  ASSERT_EQ(Graphics_D3D9_Shape_DrawFillBox(0, 0, 4, 4, 0xffffff), 0);
  ASSERT_EQ(g_D3D9VertexBatch.count, 6);
  // The cached mode and reference are handed back as they are, which makes this the unchanged case
  // whatever the defaults happen to be.
  EXPECT_EQ(Graphics_D3D9_SetDrawAlphaTest(g_D3D9DrawCache.alpha_test_mode, g_D3D9DrawCache.alpha_test_ref), 0);
  EXPECT_EQ(g_D3D9VertexBatch.count, 6) << "an unchanged value draws nothing";
  // Cleared first, so that the 1 found below must come from the setter.
  g_D3D9DrawCache.shader_refresh = 0;
  EXPECT_EQ(Graphics_D3D9_SetDrawAlphaTest(D3DCMP::GREATER, 10), 0);
  EXPECT_EQ(g_D3D9VertexBatch.count, 0) << "the box was drawn under the old state";
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1);
  // The blend texture keeps its size and reciprocals; a kind-1 value pair is compared as a pair.
  IDirect3DTexture9* blend = Texture(64, 32, [](int, int) { return 0u; });
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(blend, 64, 32), 0);
  // The reciprocals turn pixel positions into texture coordinates by a multiplication: with a
  // width of 64, pixel 16 lies at 16 x 0.015625 = 0.25.
  EXPECT_FLOAT_EQ(g_D3D9DrawCache.blend_inv_width, 1.0f / 64);
  EXPECT_FLOAT_EQ(g_D3D9DrawCache.blend_inv_height, 1.0f / 32);
  // For kind 1 the pointer leads to two ints: the first becomes the border position and the second
  // its range.
  const int wipe[2] = {100, 20};
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendGraphParam(1, wipe), 0);
  EXPECT_EQ(g_D3D9DrawCache.border_param, 100);
  EXPECT_EQ(g_D3D9DrawCache.border_range, 20);
  // The blend texture is taken off while there is still a device to take it off from.
  ASSERT_EQ(Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0), 0);
  // With no device the calls below must report -1 rather than reach for it.
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  EXPECT_EQ(Graphics_D3D9_SetDrawTexture(nullptr), -1);
  EXPECT_EQ(Graphics_D3D9_SetDrawBlendMode(1, nullptr, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D9_ReapplyDrawSettings(), -1);
  // Tear-down unbinds textures and releases shaders through the device, so it has to exist again
  // by then.
  ASSERT_EQ(D3D9Api_CreateDevice(), 0);
}

TEST_F(D3D9DrawSettings, ReapplyingAfterANewDeviceReissuesTheCachedState) {
  if (!Ready()) return;
  g_DrawSettings.blendMode = kBlendAdd;
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepShape);
  ASSERT_EQ(g_D3D9DrawCache.blend_mode, kBlendAdd);
  // The device forgets what it was told; either re-apply tells it again.
  for (const auto reapply : {Graphics_D3D9_ReapplyDrawSettings, Graphics_D3D9_ReapplyDeviceState}) {
    // These two calls go past the cache, which still believes in additive blending. A setter that
    // compares with the cache would find nothing to do, so the re-apply has to send the values
    // regardless. The loop spoils the device anew for the second function, which must manage the
    // repair by itself.
    EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHABLENDENABLE, 0), kD3D_OK);
    EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::DESTBLEND, D3DBLEND::ZERO), kD3D_OK);
    ASSERT_EQ(reapply(), 0);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ALPHABLENDENABLE), 1u);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DESTBLEND), static_cast<uint32_t>(D3DBLEND::ONE));
    // Sending regardless of the cached value is meant for the re-apply alone, so the switch must
    // be down again when it returns.
    EXPECT_EQ(g_D3D9DeviceState.force, 0);
  }
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  EXPECT_EQ(Graphics_D3D9_ReapplyDeviceState(), -1);
  ASSERT_EQ(D3D9Api_CreateDevice(), 0);
}

// A device made again starts from its own defaults: fog and the ambient colour come back from the cache, not only
// the blending.
TEST_F(D3D9DrawSettings, ReapplyingSendsFogAndAmbientThatTheNewDeviceLacks) {
  if (!Ready()) return;
  // Direct3D 9 takes float render states as the raw 32 bits of the float: 0.5f travels as
  // 0x3F000000, not as a converted integer.
  const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFogColor(0x123456), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFogStartEnd(10.0f, 200.0f), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFogDensity(0.5f), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFogVertexMode(3), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetAmbientColor(0xff402010u), 0);
  struct Kept {
    int state;
    uint32_t value;
  };
  const Kept kept[] = {{D3DRS::FOGCOLOR, 0x123456},     {D3DRS::FOGSTART, bits(10.0f)}, {D3DRS::FOGEND, bits(200.0f)},
                       {D3DRS::FOGDENSITY, bits(0.5f)}, {D3DRS::FOGVERTEXMODE, 3},      {D3DRS::AMBIENT, 0xff402010u}};
  // The first check proves that the setter reached the device. The zero is then written past the
  // cache, so the cached value is the one place left from which the state can come back.
  for (const Kept& k : kept) {
    ASSERT_EQ(D3D9Api_GetRenderState(k.state), k.value) << k.state;
    EXPECT_EQ(D3D9Api_SetRenderState(k.state, 0), kD3D_OK);
  }
  ASSERT_EQ(Graphics_D3D9_ReapplyDrawSettings(), 0);
  for (const Kept& k : kept) EXPECT_EQ(D3D9Api_GetRenderState(k.state), k.value) << k.state;
  EXPECT_EQ(g_D3D9DeviceState.force, 0);

  // A stage's own texture transform comes back whole: its flags as well as its matrix.
  D3DMATRIX shift;  // identity, moved a quarter along u
  // Element 8 is row 2, column 0. Direct3D extends a two-part coordinate with 1 as its third part,
  // so u = 0.5 becomes 0.5 + 1 x 0.25 = 0.75.
  shift.m[8] = 0.25f;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetTextureTransform(1, shift, 0), 0);
  ASSERT_EQ(D3D9Api_GetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3);
  // Knocks out the flags on the device while the cache keeps them; with the transform disabled a
  // correct matrix would have no effect.
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS, kD3DTTFF_DISABLE), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_ReapplyDrawSettings(), 0);
  EXPECT_EQ(D3D9Api_GetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3);
}

TEST_F(D3D9DrawSettings, DrawingWithTheCallersShadersKeepsTheirStateAndNeedsTheirPixelShader) {
  if (!Ready()) return;
  // A texture is bound first, so the null found after the preparation is the preparation's own
  // doing.
  ASSERT_EQ(Graphics_D3D9_SetDrawTexture(Texture(4, 4, [](int, int) { return 0u; })), 0);
  g_GraphicsCore.userPixelShader = 0;
  // The -1 does not mean that nothing happened: the flags, the vertex format and the refresh mark
  // checked below are set all the same.
  EXPECT_EQ(Graphics_D3D9_ApplyDrawSettingsForUserShader(0, -1, 1, 0), -1) << "no pixel shader of the caller's";
  EXPECT_EQ(g_D3D9DrawCache.texture, nullptr) << "the caller's textures come from the user texture list";
  EXPECT_EQ(g_D3D9Resources.last_flags & 0x7500, 0x7500);
  // The format is the sum 0x004 + 0x040 + 0x080 + 0x200: transformed position, diffuse, specular
  // and two coordinate sets.
  EXPECT_EQ(g_D3D9DeviceState.fvf, 0x2C4u) << "screen-space vertices with two colours and two coordinate sets";
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1) << "the next built-in drawing sets its blending up again";
  // A declaration number picks one of the two 3D layouts made for the caller's vertex shaders.
  ShadersOn();
  ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
  for (int layout = 0; layout < kD3D9UserShader3DLayouts; ++layout) {
    EXPECT_EQ(Graphics_D3D9_ApplyDrawSettingsForUserShader(0, layout, 0, 0), -1) << "still no pixel shader";
    // Checked before the comparison, since two null pointers would compare equal and prove
    // nothing.
    ASSERT_NE(g_D3D9VertexDecls.user_3d[static_cast<size_t>(layout)], nullptr);
    EXPECT_EQ(g_D3D9DeviceState.declaration, g_D3D9VertexDecls.user_3d[static_cast<size_t>(layout)]) << layout;
  }
  // A pointer left in the cache could equal that of a later declaration made at the same address,
  // which would then look as if it were already set.
  EXPECT_EQ(Graphics_D3D9_VertexDecls_Release(), 0);
  EXPECT_EQ(g_D3D9DeviceState.declaration, nullptr) << "the state cache keeps no declaration that is gone";
}

TEST_F(D3D9DrawSettings, ANewTextureTransformReachesEveryStageOnce) {
  if (!Ready()) return;
  g_Transform.textureTransformUse = 1;
  g_Transform.textureTransform = Matrix4{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Zero marks the matrix as not yet sent; the preparation sends it and raises the mark, so later
  // preparations can pass it by.
  g_Transform.textureTransformApplied = 0;
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepShape);
  EXPECT_EQ(g_Transform.textureTransformApplied, 1);
  for (uint32_t stage = 0; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::TEXTURETRANSFORMFLAGS), kD3DTTFF_COUNT3) << stage;
  g_Transform.textureTransformUse = 0;
  // Switching the transform off is a change as well and needs the mark lowered, or the stages
  // would keep their old flags.
  g_Transform.textureTransformApplied = 0;
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepShape);
  EXPECT_EQ(D3D9Api_GetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS), 0u);
}

TEST_F(D3D9DrawSettings, LitDrawingTakesEachMaterialColourFromItsOwnVertexColour) {
  if (!Ready()) return;
  g_GraphicsCore.lightingOff = 0;
  g_GraphicsCore.lightsChanged = 0;
  struct Case {
    int no_diffuse, no_specular;
    uint32_t diffuse_source, specular_source;  // 0 the material, 1 the first vertex colour, 2 the second.
  };
  // Reading the second row: with vertex diffuse off, diffuse falls back to the material (0) while
  // specular still comes from the second vertex colour (2). The two switches do not affect one
  // another.
  const Case cases[] = {{0, 0, 1, 2}, {1, 0, 0, 2}, {0, 1, 1, 0}};
  for (const auto& c : cases) {
    g_DrawSettings.noVertexDiffuse = c.no_diffuse;
    g_DrawSettings.noVertexSpecular = c.no_specular;
    Graphics_D3D9_ApplyDrawSettings(kD3D9PrepLighting | kD3D9PrepSpecular);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DIFFUSEMATERIALSOURCE), c.diffuse_source) << c.no_diffuse;
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SPECULARMATERIALSOURCE), c.specular_source) << c.no_specular;
  }
  // The settings are globals that outlive this test, so both switches go back to 0.
  g_DrawSettings.noVertexDiffuse = g_DrawSettings.noVertexSpecular = 0;
}

// A model draw leaves its own material on the device and says so: the next lit drawing sends the ordinary one.
TEST_F(D3D9DrawSettings, LitDrawingAfterAModelsMaterialSendsTheOrdinaryMaterialAgain) {
  if (!Ready()) return;
  g_GraphicsCore.lightingOff = 0;
  g_GraphicsCore.lightsChanged = 0;
  D3DMATERIAL9 models{};
  models.Diffuse = {0.1f, 0.2f, 0.3f, 1};
  models.Power = 3;
  // Sent through the state cache, so the cached copy holds the model's values too and the checks
  // below cannot pass on an old ordinary material.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetMaterial(models), 0);
  g_GraphicsCore.materialChanged = 1;
  Graphics_D3D9_ApplyDrawSettings(kD3D9PrepLighting);
  EXPECT_EQ(g_GraphicsCore.materialChanged, 0);
  const D3DMATERIAL9& sent = g_D3D9DeviceState.material;
  // The ordinary material is a grey of 0.8, so none of the model's 0.1, 0.2 and 0.3 may remain,
  // nor its power of 3.
  EXPECT_EQ(sent.Diffuse, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));
  EXPECT_EQ(sent.Specular, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 0.0f}));
  EXPECT_EQ(sent.Power, 20.0f);
}

TEST_F(D3D9DrawSettings, ANewDrawTargetLetsTheDrawTextureGo) {
  if (!Ready()) return;
  ASSERT_EQ(Graphics_D3D9_SetDrawTexture(Texture(4, 4, [](int, int) { return 0u; })), 0);
  g_D3D9DrawCache.shader_refresh = 0;
  // Direct3D 9 leaves reading a texture undefined while it is also the render target, which a draw
  // texture kept across a change of target could lead to.
  ASSERT_EQ(Graphics_D3D9_SetDrawScreen(0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(g_D3D9DrawCache.texture, nullptr);
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1) << "the next drawing sets its stages up again";
}

TEST_F(D3D9DrawSettings, ScreenSpaceDrawingProjectsThroughTheDrawAreaAlone) {
  if (!Ready()) return;
  auto& t = g_Transform;
  const Matrix4 doubled{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Maps a 4 x 4 area to clip space with row vectors: x = 0 gives -1 and x = 4 gives 4 x 0.5 - 1 =
  // 1, while y runs the other way, from 1 down to -1.
  const Matrix4 area{{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
  (void)SetMatrixIdentity(&t.viewportF);  // writes its output; 0 for a real one
  t.projectionF = doubled;
  t.drawAreaMatrixInverseF = area;
  // Vertex register r of layer 0 holds column r - 2 of the combined matrix.
  const auto column = [](size_t r) {
    const auto& bits = g_D3D9ShaderConstStore.layers[0][0].values[r];
    std::array<float, 4> out;
    std::memcpy(out.data(), bits.data(), sizeof(out));
    return out;
  };
  g_DrawSettings.transform2DActive = 1;
  ASSERT_EQ(Graphics_D3D9_SetProjection(), 0);
  // This is the first column of the area matrix by itself; had the doubling projection taken part,
  // the scale would be 1.
  EXPECT_EQ(column(2), (std::array<float, 4>{0.5f, 0, 0, -1}));
  EXPECT_EQ(column(3), (std::array<float, 4>{0, -0.5f, 0, 1}));
  g_DrawSettings.transform2DActive = 0;
  ASSERT_EQ(Graphics_D3D9_SetProjection(), 0);
  // Projection times area gives 2 x 0.5 = 1 and leaves the offset at -1. The opposite order would
  // double the offset to -2, so the value pins down the order as well.
  EXPECT_EQ(column(2), (std::array<float, 4>{1, 0, 0, -1})) << "the projection comes first in 3D";
  EXPECT_EQ(column(3), (std::array<float, 4>{0, -1, 0, 1}));
  // writes its output; 0 for a real one
  (void)SetMatrixIdentity(&t.projectionF);
  (void)SetMatrixIdentity(&t.drawAreaMatrixInverseF);
}

}  // namespace
}  // namespace ReZev
