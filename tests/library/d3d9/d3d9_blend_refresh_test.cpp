/*
 * Draws small quads through the Direct3D 9 state cache and checks the device states or pixels that
 * result. The usual test fills g_D3D9DrawCache, sets shader_refresh, calls
 * Graphics_D3D9_StateCache_RefreshBlendState, and then reads render states back or draws with Quad
 * and samples with Pixel. Tests that call Shaders() run once on the fixed-function path and once
 * with the library's shaders, and both must give the same answers. Later tests hand a
 * D3D9USERBLEND to Graphics_D3D9_StateCache_SetUserBlend instead, the last of them with the whole
 * graphics system started on a virtual X display. The draw cache, device state and capability
 * flags are globals, so what one test leaves there can reach the next unless it is reset.
 */
#include "library/d3d9/d3d9_blend_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/window/window_state.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

// The field order is fixed by the vertex format: 708 is XYZRHW (4) + DIFFUSE (64) + SPECULAR (128)
// + two texture coordinate sets (512). A vertex is 40 bytes, and sizeof(Vertex2) is passed as the
// stride, so a field added or moved here needs a matching format.
struct Vertex2 {  // Screen-space with two colours and two texture coordinate sets (FVF 708).
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};

// The bool parameter is read in Shaders() alone: false leaves the fixed-function pipeline in
// place, true creates and binds the base shaders. A test has to call Shaders() for the parameter
// to change anything.
class D3D9BlendRefresh : public d3d9_test::D3D9DeviceFixture<::testing::TestWithParam<bool>> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    // Without a usable device nothing below may run; back_ then stays null, which TearDown checks
    // before releasing it.
    if (!Ready()) return;
    ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
    EXPECT_EQ(D3D9Api_SetFVF(708), kD3D_OK);
    // The cached device state, the draw cache and the refresh's own state are cleared together, so
    // a refresh does not compare against values from the previous test's device.
    g_D3D9DeviceState = D3D9DEVICESTATE{};
    g_D3D9DrawCache = D3D9DRAWCACHE{};
    Graphics_D3D9_BlendRefresh_Reset();
  }
  // Shaders and the back buffer reference are given up before the base class tears the device
  // down, and the globals are cleared so that no pointer to this test's textures stays in the draw
  // cache.
  void TearDown() override {
    EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
    (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
    g_GraphicsCore.GraphicsShaderValid = 0;
    g_D3D9DrawCache = D3D9DRAWCACHE{};
    Graphics_D3D9_BlendRefresh_Reset();
    if (back_) (void)D3DApi_Release(back_);  // The reference count left is the other holders' business.
    D3D9DeviceFixture::TearDown();
  }
  // Creates a one-level A8R8G8B8 texture and fills it by calling pixel(x, y) for each texel, which
  // returns 0xAARRGGBB. The texture goes into textures_, which holds the reference until
  // Release().
  IDirect3DTexture9* Texture(int w, int h, uint32_t (*pixel)(int x, int y)) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D9Api_CreateTexture(w, h, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Texture_LockRect_ASync(texture, 0, &locked, nullptr, 0, 0), kD3D_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = pixel(x, y);
        // Rows are stepped by the locked Pitch, which may be larger than w * 4.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &p, 4);
      }
    EXPECT_EQ(D3D9Api_Texture_UnlockRect_ASync(texture, 0, 0), kD3D_OK);
    textures_.push_back(texture);
    return texture;
  }
  // Draws a w by h rectangle whose top left pixel is (x, y), with both texture coordinate sets
  // running from 0 to 1 across it.
  void Quad(int x, int y, int w, int h, uint32_t colour) {
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges are moved back by half a
    // pixel. Quad(2, 2, 4, 4) spans 1.5 to 5.5 and covers pixels 2 to 5; a texture as large as the
    // quad then maps texel for pixel.
    const float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
    const Vertex2 quad[4] = {{l, t, 0, 1, colour, 0, 0, 0, 0, 0},
                             {r, t, 0, 1, colour, 0, 1, 0, 1, 0},
                             {l, b, 0, 1, colour, 0, 0, 1, 0, 1},
                             {r, b, 0, 1, colour, 0, 1, 1, 1, 1}};
    ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(Vertex2)), kD3D_OK);
  }
  // Returns one back buffer pixel as bytes in memory order: blue, green, red, unused. Index 2 is
  // therefore red, and expected values in the tests are listed blue first.
  std::array<uint8_t, 4> Pixel(int x, int y) {
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3DApi_GetDesc(back_, &desc), kD3D_OK);
    EXPECT_EQ(
        D3D9Api_CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFORMAT::X8R8G8B8, D3DPOOL::SYSTEMMEM, &copy),
        kD3D_OK);
    // GetRenderTargetData needs a system-memory surface of the target's size and format, so the
    // whole buffer is copied even for one pixel.
    EXPECT_EQ(D3D9Api_GetRenderTargetData(back_, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    // Locking a one-pixel rectangle makes pBits point straight at (x, y), so no pitch arithmetic
    // is needed.
    const RECT one{x, y, x + 1, y + 1};
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, &one, kD3DLOCK_READONLY), kD3D_OK);
    std::array<uint8_t, 4> out;
    std::memcpy(out.data(), locked.pBits, 4);
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
    return out;
  }
  void Release() {
    // The reference count left is the other holders' business.
    for (auto* texture : textures_) (void)D3DApi_Release(texture);
    // Emptying the list keeps a second call from releasing the same textures again.
    textures_.clear();
  }
  void Shaders() {
    if (!GetParam()) return;
    (void)Graphics_D3D9_Shader_Base_Create();  // Set-up and tear-down: what a test checks it reads itself.
    ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
    EXPECT_EQ(D3D9Api_SetVertexShader(g_D3D9Shaders.base_2d), kD3D_OK);
  }

  // GetBackBuffer adds a reference, which the fixture owns until TearDown.
  IDirect3DSurface9* back_ = nullptr;
  std::vector<IDirect3DTexture9*> textures_;
};

TEST_P(D3D9BlendRefresh, AlphaAndSubtractionFromTheDrawCacheMatchTheirFormula) {
  Shaders();
  g_GraphicsDeviceCaps.blendOperationSupported = 1;
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(4, 4, [](int, int) { return 0xA0C878B4u; });  // Alpha 160, red 200, green 120, blue 180.
  d.vertex_colour = d.alpha_blend = d.alpha_channel = 1;
  struct Case {
    int mode;
    double (*formula)(double t, double v, double a, double d);
  };
  // Formula arguments are texture, vertex, combined alpha and destination, from 0 to 1. For blue,
  // 180 * 128 / 255 is 90.4 and the alpha is 0.472: mode 1 gives 42.7 + 112 * 0.528 = 101.8, mode
  // 3 gives 112 - 42.7 = 69.3. Red in mode 3 would be 80 - 94.5, so it also covers the clamp to
  // zero.
  const Case cases[] = {
      {1, [](double t, double v, double a, double d) { return t * v * a + d * (1 - a); }},
      {3, [](double t, double v, double a, double d) { return std::max(0.0, d - t * v * a); }},
  };
  const uint32_t vertex = 0xC0FFE080u;  // Alpha 192, red 255, green 224, blue 128.
  const double tex[3] = {180 / 255.0, 120 / 255.0, 200 / 255.0}, v[3] = {128 / 255.0, 224 / 255.0, 1.0};
  const double alpha = (160 / 255.0) * (192 / 255.0);
  for (const auto& [mode, formula] : cases) {
    d.blend_mode = mode;
    // Writing to the draw cache is not enough; this flag asks for the refresh. The last check of
    // the test shows that a refresh with nothing new returns -1.
    d.shader_refresh = 1;
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff506070u, 1.0f, 0), kD3D_OK);
    ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
    if (mode == 3) {
      EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::BLENDOP), static_cast<uint32_t>(D3DBLENDOP::REVSUBTRACT));
    }
    Quad(2, 2, 4, 4, vertex);
    const auto got = Pixel(3, 3);
    const double background[3] = {0x70 / 255.0, 0x60 / 255.0, 0x50 / 255.0};
    // The tolerance of 2 steps leaves room for rounding in the texture stages and in the blend.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], formula(tex[c], v[c], alpha, background[c]) * 255.0, 2.0) << mode << " channel " << c;
  }
  EXPECT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), -1) << "nothing changed";
  Release();
}

// The device's subtraction capability is the graphics core's flag: without it mode 3 is the table's row 3, which
// the graphics core's inverting passes around the drawing turn into a subtraction.
TEST_P(D3D9BlendRefresh, SubtractionIsNativeOnlyWhereTheDeviceSaysSo) {
  Shaders();
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(4, 4, [](int, int) { return 0xA0C878B4u; });
  d.blend_mode = 3;
  for (const int supported : {1, 0}) {
    g_GraphicsDeviceCaps.blendOperationSupported = supported;
    d.shader_refresh = 1;
    ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
    // Both rows come from the same table the refresh uses, so this checks which row is chosen; the
    // rows' contents have their own test.
    const auto& row = D3D9BlendTableRow(supported ? 16 : 3);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SRCBLEND), static_cast<uint32_t>(row.src)) << supported;
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DESTBLEND), static_cast<uint32_t>(row.dest)) << supported;
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::BLENDOP), static_cast<uint32_t>(row.op)) << supported;
  }
  g_GraphicsDeviceCaps.blendOperationSupported = 0;
  Release();
}

// Untextured drawing in a four-times-bright mode (12: category 3, alpha blending) brightens the vertex colour.
TEST_P(D3D9BlendRefresh, UntexturedFourTimesBrightDrawingBrightensTheVertexColour) {
  Shaders();
  auto& d = g_D3D9DrawCache;
  d.vertex_colour = d.alpha_blend = 1;
  d.blend_mode = 12;
  d.shader_refresh = 1;
  EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff506070u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
  Quad(2, 2, 4, 4, 0xC0201030u);  // Alpha 192, red 32, green 16, blue 48.
  const auto got = Pixel(3, 3);
  // Blue is 4 * 48 = 192, and 192 * 0.753 + 112 * 0.247 gives about 172. The brightening comes
  // before the alpha blend, and no channel here reaches the 255 limit.
  const double colour[3] = {4 * 48, 4 * 16, 4 * 32}, background[3] = {0x70, 0x60, 0x50}, a = 192 / 255.0;
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(got[c], std::min(255.0, colour[c]) * a + background[c] * (1 - a), 2.0) << "channel " << c;
}

// Drawing without blending onto a target with alpha copies (row 14), except that a texture's own alpha is
// blended there as on every other target (row 1).
TEST_P(D3D9BlendRefresh, OnAnAlphaTargetOnlyTexturesWithoutAlphaAreCopied) {
  Shaders();
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(4, 4, [](int, int) { return 0x80ffffffu; });
  d.blend_mode = 0;
  g_GraphicsCore.drawTargetAlpha = 1;
  // Both passes use the same texture, whose alpha is 0x80; the alpha_channel flag alone decides
  // between row 14 and row 1.
  for (const int alpha_channel : {0, 1}) {
    d.alpha_channel = alpha_channel;
    d.shader_refresh = 1;
    ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
    const auto& row = D3D9BlendTableRow(alpha_channel ? 1 : 14);
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SRCBLEND), static_cast<uint32_t>(row.src)) << alpha_channel;
    EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DESTBLEND), static_cast<uint32_t>(row.dest)) << alpha_channel;
  }
  // The flag lives in the graphics core, not in the draw cache the fixture resets, so the test
  // puts it back itself.
  g_GraphicsCore.drawTargetAlpha = 0;
  Release();
}

// A new blend graph alone (no other change) goes to the stage the blend graph had, not to the draw texture's.
TEST_P(D3D9BlendRefresh, ANewBlendGraphAloneReplacesTheOldOneOnItsStage) {
  Shaders();
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(4, 4, [](int, int) { return 0xFFFF0000u; });
  IDirect3DTexture9* passes = Texture(4, 4, [](int, int) { return 0xFF000000u; });
  IDirect3DTexture9* blocks = Texture(4, 4, [](int, int) { return 0x00000000u; });
  d.blend_graph_kind = 2;  // The blend graph's alpha scales the graph's.
  d.blend_mode = 1;
  d.alpha_blend = 1;
  d.blend_texture = passes;
  d.shader_refresh = 1;
  EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff506070u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
  Quad(0, 0, 4, 4, 0xffffffffu);
  EXPECT_EQ(Pixel(1, 1)[2], 0xFF) << "an opaque blend graph lets the graph through";
  d.blend_texture = blocks;
  // Only texture_changed is raised here, not shader_refresh, which takes the refresh through its
  // textures-only route.
  d.texture_changed = 1;
  // The target has to be cleared again: a quad with zero alpha leaves the pixel alone, and the
  // first quad's red would still be there.
  EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff506070u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
  Quad(0, 0, 4, 4, 0xffffffffu);
  EXPECT_EQ(Pixel(1, 1)[2], 0x50) << "a clear blend graph holds it back";
  d.blend_texture = nullptr;
  Release();
}

// The pixel shaders' copy of the texture factor goes to the device when its value changes or the refresh is
// forced, not on every refresh.
TEST_P(D3D9BlendRefresh, TheTextureFactorRegisterIsSentOnlyWhenItChanges) {
  Shaders();
  EXPECT_EQ(Graphics_D3D9_ShaderConstStore_Initialize(g_D3D9ShaderConstStore), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, 1), 0);
  g_GraphicsCore.GraphicsShaderValid = 1;  // The store sends only where shaders read it.
  // Reads back the device register that SetPixelShaderConstantF(5, ...) writes and copies its bits
  // into floats.
  const auto factor = [] {
    const auto bits = D3D9Api_ConstantRegister(3, 5);
    std::array<float, 4> out;
    std::memcpy(out.data(), bits.data(), sizeof out);
    return out;
  };
  const std::array<float, 4> white{1, 1, 1, 1}, marker{9, 9, 9, 9};
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(4, 4, [](int, int) { return 0xFFFFFFFFu; });
  const auto refresh = [&](int mode) {
    d.blend_mode = mode;
    d.shader_refresh = 1;
    ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
  };
  refresh(1);
  EXPECT_EQ(factor(), white);
  // The marker goes straight to the device, past the constant store. If the nines survive a
  // refresh, nothing was sent; if white returns, the store wrote the register again.
  EXPECT_EQ(D3D9Api_SetPixelShaderConstantF(5, marker.data(), 1), kD3D_OK);
  refresh(2);
  EXPECT_EQ(factor(), marker) << "the same factor is not sent again";
  g_D3D9DeviceState.force = 1;
  refresh(2);
  g_D3D9DeviceState.force = 0;
  EXPECT_EQ(factor(), white) << "a forced refresh sends it";
  d.blend_texture = Texture(4, 4, [](int, int) { return 0xFF000000u; });
  // A blend value of 51 out of 255 is a weight of 0.2, expected in the factor's alpha.
  d.blend_value = 51;
  refresh(1);
  EXPECT_FLOAT_EQ(factor()[3], 0.2f) << "a cross-fade's weight is a new factor";
  d.blend_texture = nullptr;
  Release();
}

// This covers every TEST_P of the suite, including those defined further down.
INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, D3D9BlendRefresh, ::testing::Bool());

using D3D9BorderWipe = D3D9BlendRefresh;

TEST_P(D3D9BorderWipe, AHardBorderFollowsItsBlendGraphEvenWithoutVertexColourOrBlending) {
  // The draw cache of program 24: category 0, no vertex colour, no blending, vertex alpha only.
  auto& d = g_D3D9DrawCache;
  d.texture = Texture(8, 1, [](int, int) { return 0xFF20C040u; });
  // Column x has alpha x * 32, from 0 to 224. Border 100 draws columns 4 to 7 (128 and up) and
  // leaves out column 3 (96); border 200 draws column 7 alone. The cast comes before the shift so
  // that 224 << 24 is done unsigned.
  d.blend_texture = Texture(8, 1, [](int x, int) { return static_cast<uint32_t>(x * 32) << 24; });
  d.blend_graph_kind = 1;
  d.border_range = 1;
  for (const int border : {0, 100, 200}) {
    d.border_param = border;
    d.shader_refresh = 1;
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
    ASSERT_EQ(Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1), 0);
    Quad(0, 0, 8, 1, 0xffffffffu);
    for (int x = 0; x < 8; ++x) {
      const bool drawn = x * 32 >= border;
      EXPECT_EQ(Pixel(x, 0)[1] == 0xC0, drawn) << "border " << border << " column " << x;
    }
  }
  d.border_param = 255;
  d.shader_refresh = 1;
  // Set-up and tear-down: what a test checks it reads itself.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1);
  // At the end of the range the refresh marks the batch as drawing nothing, so the flag is checked
  // instead of pixels.
  EXPECT_EQ(d.batch_draw_nothing, 1);
  Release();
}

// The alias shares the fixture class, but GoogleTest registers suites by the name written in
// TEST_P, so this name needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, D3D9BorderWipe, ::testing::Bool());

TEST_P(D3D9BlendRefresh, AThreeStageDescriptionLeavesTheLaterStagesDisabled) {
  D3D9USERBLEND user;
  user.stage_count = 3;
  for (int i = 0; i < 3; ++i) {
    auto& s = user.stages[static_cast<size_t>(i)];
    s.texture = 0;
    s.colour_op = D3DTOP::SELECTARG2, s.colour_arg2 = D3DTA::DIFFUSE;
    s.alpha_op = D3DTOP::SELECTARG2, s.alpha_arg2 = D3DTA::DIFFUSE;
  }
  // A live operation is planted on stage 4 directly on the device, so the loop below fails if
  // stages past the description are left as they were.
  EXPECT_EQ(D3D9Api_SetTextureStageState(4, D3DTSS::COLOROP, D3DTOP::MODULATE), kD3D_OK);
  g_D3D9DeviceState.force = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&user, 0, 0, 0), 0);
  g_D3D9DeviceState.force = 0;
  EXPECT_EQ(D3D9Api_GetTextureStageState(2, D3DTSS::COLOROP), static_cast<uint32_t>(D3DTOP::SELECTARG2));
  for (uint32_t stage = 3; stage < 8; ++stage)
    EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::COLOROP), static_cast<uint32_t>(D3DTOP::DISABLE)) << stage;
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1) << "the next drawing refreshes again";
}

// The draw settings' alpha test and kept destination alpha apply to a caller's description as to the library's own.
TEST_P(D3D9BlendRefresh, ADescriptionTakesTheDrawSettingsAlphaTestAndKeptDestinationAlpha) {
  D3D9USERBLEND user;
  user.stage_count = 1;
  // The description itself turns the alpha test off; the checks below expect the draw settings to
  // win.
  user.alpha_test_enable = 0;
  user.stages[0].colour_op = D3DTOP::SELECTARG2, user.stages[0].colour_arg2 = D3DTA::DIFFUSE;
  g_D3D9DrawCache.alpha_test_mode = D3DCMP::GREATER;
  g_D3D9DrawCache.alpha_test_ref = 100;
  g_D3D9DrawCache.keep_dest_alpha = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&user, 0, 0, 0), 0);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ALPHATESTENABLE), 1u);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ALPHAFUNC), static_cast<uint32_t>(D3DCMP::GREATER));
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::ALPHAREF), 100u);
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SEPARATEALPHABLENDENABLE), 1u);
  // Source alpha times zero plus destination alpha times one leaves the target's alpha unchanged.
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::SRCBLENDALPHA), static_cast<uint32_t>(D3DBLEND::ZERO));
  EXPECT_EQ(D3D9Api_GetRenderState(D3DRS::DESTBLENDALPHA), static_cast<uint32_t>(D3DBLEND::ONE));
}

// A caller's description may name its stage textures by Graph handle: the stage draws with that graph's texture.
TEST(D3D9UserBlend, ADescriptionByHandleDrawsWithTheGraphsTexture) {
  ::test::XDisplay x{32, 32};
  if (!x.Ok()) {
    if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  // Static, because g_WindowModuleState still holds its address after the test returns.
  static int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  g_WindowModuleState.active = 1;
  (void)SetMainScreenSizeValue(32, 32);  // A store: always 0.
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  // The hardware drawing choice and the device kind are set before InitializeGraphics, and the
  // active system is then asserted, since the test means nothing on another back end.
  ASSERT_EQ(SetUseHardwareDrawing(1), 0);
  ASSERT_EQ(SetGraphicsDeviceKind(1), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  ASSERT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D9);
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(4, 4, &image), 0);
  for (int y = 0; y < 4; ++y)
    for (int px = 0; px < 4; ++px) {
      const uint32_t colour = 0xFF2080C0u;
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + px * 4, &colour, 4);
    }
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_GE(graph, 0);

  D3D9USERBLEND user;
  user.alpha_test_enable = 0, user.blend_enable = 0;
  user.stage_count = 1;
  auto& stage = user.stages[0];
  stage.texture = graph;
  stage.texcoord_index = 0, stage.result_temp = 0;
  stage.colour_op = D3DTOP::SELECTARG1, stage.colour_arg1 = D3DTA::TEXTURE;
  stage.alpha_op = D3DTOP::SELECTARG1, stage.alpha_arg1 = D3DTA::TEXTURE;
  // Drawing still queued is sent out first, so that it is not drawn with the states set below.
  Graphics_D3D9_FlushPendingDrawing();
  ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&user, 0, 1, 0), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_ClearVertexShader(0), 0);
  // With a pixel shader bound, Direct3D 9 ignores the texture stage operations, and the
  // description would have no effect.
  EXPECT_EQ(Graphics_D3D9_StateCache_ClearPixelShader(0), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetFVF(708), 0);
  // The quad covers pixels 0 to 7 both ways, so (3, 3) is inside and (12, 12) still shows the
  // clear. Its vertices are black, so the expected colour can come only from the graph's texture.
  const Vertex2 quad[4] = {{-0.5f, -0.5f, 0, 1, 0xff000000u, 0, 0, 0, 0, 0},
                           {7.5f, -0.5f, 0, 1, 0xff000000u, 0, 1, 0, 1, 0},
                           {-0.5f, 7.5f, 0, 1, 0xff000000u, 0, 0, 1, 0, 1},
                           {7.5f, 7.5f, 0, 1, 0xff000000u, 0, 1, 1, 1, 1}};
  Graphics_D3D9_DrawBeginScene();
  ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(Vertex2)), kD3D_OK);
  EXPECT_EQ(GetDrawTargetPixel(3, 3) & 0xFFFFFF, 0x2080C0) << "the graph's colour, not the black vertices'";
  EXPECT_EQ(GetDrawTargetPixel(12, 12) & 0xFFFFFF, 0) << "outside the quad";
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  (void)TerminateGraphics();       // Ends what is there; always 0.
  // After the graph is deleted and the graphics system has ended, no device object may be left
  // alive.
  EXPECT_EQ(D3D9Api_LiveObjects(), 0);
}

}  // namespace
}  // namespace ReZev
