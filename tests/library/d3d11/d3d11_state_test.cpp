#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "tests/library/d3d11/d3d11_screen_fixture.h"

namespace ReZev {
namespace {

// The device objects that start-up makes, over an 8 x 8 render target as the screen, with its depth buffer.
class D3D11State : public d3d11_test::D3D11Screen {
 protected:
  D3D11State() : D3D11Screen(/*depth=*/true) {}

  ID3D11ShaderResourceView* TextureOf(uint32_t rgba) {
    const D3D11_TEXTURE2D_DESC desc{
        1, 1, 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
    const uint8_t bytes[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
    const D3D11_SUBRESOURCE_DATA data{bytes, 4, 0};
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, &data, &texture), kS_OK);
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(D3D11Api_CreateShaderResourceView(texture, nullptr, &view), kS_OK);
    (void)D3D11Api_ReleaseTexture2D(texture);  // The reference count left is the other holders' business.
    return view;
  }

  void Clear(uint32_t rgba) {
    const float colour[4] = {float(rgba >> 24) / 255, float(rgba >> 16 & 0xFF) / 255, float(rgba >> 8 & 0xFF) / 255,
                             float(rgba & 0xFF) / 255};
    D3D11Api_ClearRenderTargetView(view_, colour);
  }

  // A full-target quad of the texture in blend mode `mode`, with the textured shader of the mode's category.
  void DrawTextured(ID3D11ShaderResourceView* texture, int mode) {
    const int category = kD3D11BlendModeTable[static_cast<size_t>(mode)].category;
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &texture);
    (void)Graphics_D3D11_StateCache_SetBlend(mode, 0, 0, 0, 0, 0, 0, 0, 0);
    (void)Graphics_D3D11_StateCache_SetPixelShader(g_D3D11BaseShaders.texturedPixel[static_cast<size_t>(category * 8)],
                                                   1);
    const auto quad = d3d11_test::Quad(0, 0, kSize, kSize);
    ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad.data(), 6, 1), 0);
  }
};

TEST_F(D3D11State, BlendModesDrawWithinTwoLevelsOfTheirFormulas) {
  constexpr double kSource[3] = {200, 100, 50}, kAlpha = 128 / 255.0, kTarget[3] = {60, 120, 180};
  const struct {
    int mode;
    double (*formula)(double s, double d);  // Channels 0..255.
  } kCases[] = {
      {1, [](double s, double d) { return s * kAlpha + d * (1 - kAlpha); }},
      {2, [](double s, double d) { return std::min(255.0, s * kAlpha + d); }},
      {4, [](double s, double d) { return d * s / 255; }},
      {16, [](double s, double d) { return std::max(0.0, d - s * kAlpha); }},
      {17, [](double s, double d) { return s * kAlpha + d * (1 - kAlpha); }},  // Premultiplied in the shader.
      {18, [](double s, double d) { return std::min(255.0, s * kAlpha + d); }},
  };
  ID3D11ShaderResourceView* texture = TextureOf(0xC8643280);
  for (const auto& c : kCases) {
    Clear(0x3C78B4FF);
    DrawTextured(texture, c.mode);
    const uint32_t pixel = d3d11_test::ReadPixels(target_)[27];
    for (int channel = 0; channel < 3; ++channel) {
      const double got = pixel >> (24 - 8 * channel) & 0xFF;
      EXPECT_NEAR(got, c.formula(kSource[channel], kTarget[channel]), 2.0)
          << "mode " << c.mode << " channel " << channel;
    }
  }
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, std::array<ID3D11ShaderResourceView*, 1>{}.data());
  (void)D3D11Api_ReleaseShaderResourceView(texture);  // The reference count left is the other holders' business.
  EXPECT_GE(D3D11Api_GetDrawCount(), std::size(kCases));
}

TEST_F(D3D11State, PlainDescriptionsShareTableEntriesAndOthersAreOneOff) {
  // Keep-destination-alpha gives a second entry of the same mode.
  EXPECT_EQ(Graphics_D3D11_BlendTableIndex(5, 0), 10);
  EXPECT_EQ(Graphics_D3D11_BlendTableIndex(5, 1), 11);
  (void)Graphics_D3D11_StateCache_SetBlend(5, 0, 0, 0, 0, 0, 0, 0, 1);  // The device made by the fixture is there.
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  ASSERT_NE(Graphics_D3D11_BlendTableEntry(11), nullptr);
  EXPECT_EQ(Graphics_D3D11_BlendTableEntry(11)->desc.RenderTarget[0].DestBlendAlpha, D3D11_BLEND::ONE);
  EXPECT_EQ(Graphics_D3D11_CurrentStateObjects().blendOneOff, 0);

  // Anisotropy 4 is no plain sampler: a one-off object each time, gone when replaced.
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 3);  // The device made by the fixture is there.
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(Graphics_D3D11_CurrentStateObjects().samplerOneOff[3], 1);
  const int samplers = D3D11Api_GetObjectCount(D3D11ObjectKind::SamplerState);
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(16, 3);  // The device made by the fixture is there.
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(Graphics_D3D11_CurrentStateObjects().samplerOneOff[3], 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::SamplerState), samplers - 1);

  // Scissoring always makes a one-off rasterizer.
  D3D11_RASTERIZER_DESC rasterizer = g_D3D11DeviceState.rasterizer;
  EXPECT_GE(Graphics_D3D11_RasterizerTableIndex(rasterizer), 0);
  rasterizer.ScissorEnable = 1;
  EXPECT_EQ(Graphics_D3D11_RasterizerTableIndex(rasterizer), -1);

  // After the tables go, the next apply makes what it needs again.
  (void)Graphics_D3D11_SamplerStateCache_Release();  // Tear-down, which reports nothing a test reads.
  g_D3D11DeviceState.samplerDirty[0] = g_D3D11DeviceState.anySamplerDirty = 1;
  EXPECT_EQ(Graphics_D3D11_SamplerStates_Apply(), 0);
  EXPECT_NE(Graphics_D3D11_CurrentStateObjects().samplers[0], nullptr);
  EXPECT_EQ(Graphics_D3D11_CurrentStateObjects().samplers[1], nullptr);
}

TEST_F(D3D11State, SettersStoreWhatTheDeviceReadsAndSkipWhatIsCached) {
  D3D11DEVICESTATE& s = g_D3D11DeviceState;
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetCullMode(1);
  (void)Graphics_D3D11_StateCache_SetCullMode(3);
  EXPECT_EQ(s.rasterizer.CullMode, D3D11_CULL_MODE::NONE);

  (void)Graphics_D3D11_StateCache_SetZWriteEnable(1);  // The device made by the fixture is there.
  s.changed = 0;
  (void)Graphics_D3D11_StateCache_SetZWriteEnable(7);  // The device made by the fixture is there.
  EXPECT_EQ(s.changed, 0);

  EXPECT_EQ(Graphics_D3D11_StateCache_SetDrawMode(3), -1);
  EXPECT_EQ(s.drawMode, 0);
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(0, -1);  // The device made by the fixture is there.
  EXPECT_EQ(s.samplers[5].MaxAnisotropy, 1u);
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(40, -1);  // The device made by the fixture is there.
  EXPECT_EQ(s.samplers[5].MaxAnisotropy, 16u);

  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLightEnable(0, 1);
  (void)Graphics_D3D11_StateCache_SetLightEnable(1, 1);
  (void)Graphics_D3D11_StateCache_SetLightEnable(3, 1);
  (void)Graphics_D3D11_StateCache_SetLightEnable(3, 0);
  EXPECT_EQ(s.highestLight, 1);
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLightEnable(1, 0);
  (void)Graphics_D3D11_StateCache_SetLightEnable(0, 0);
  EXPECT_EQ(s.highestLight, 0);

  // A spot light with equal cones divides by the large number instead of zero.
  LIGHTPARAM light{};
  light.type = 2;
  light.innerAngle = light.outerAngle = 1.0f;
  (void)Graphics_D3D11_StateCache_SetLight(2, light);  // The device made by the fixture is there.
  EXPECT_EQ(D3D11ConstantBuffer(D3D11_CB_COMMON)->Register(2 * 7 + 4)[3], 100000.0f);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetLight(6, light), -1);
}

TEST_F(D3D11State, RenderTargetsWaitForAConsistentSizeAndMipLevelsSetTheViewport) {
  const D3D11_TEXTURE2D_DESC desc{
      256, 128, 2, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_RENDER_TARGET, 0, 0};
  ID3D11Texture2D* big = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &big), kS_OK);
  const D3D11_VIEW_DESC level1{DXGI_FORMAT::R8G8B8A8_UNORM, 4, 1, 0, 1};
  ID3D11RenderTargetView *whole = nullptr, *half = nullptr;
  ASSERT_EQ(D3D11Api_CreateRenderTargetView(big, nullptr, &whole), kS_OK);
  ASSERT_EQ(D3D11Api_CreateRenderTargetView(big, &level1, &half), kS_OK);

  // The 8 x 8 depth buffer disagrees with 256 x 128: the old binding stays.
  (void)Graphics_D3D11_StateCache_SetRenderTarget(big, whole, 0);  // The device made by the fixture is there.
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), view_);
  EXPECT_EQ(g_D3D11DeviceState.viewport.Width, static_cast<float>(kSize));  // Level 0 keeps the viewport.
  (void)Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);        // The device made by the fixture is there.
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), whole);

  (void)Graphics_D3D11_StateCache_SetRenderTarget(big, half, 0);  // The device made by the fixture is there.
  EXPECT_EQ(g_D3D11DeviceState.viewport.Width, 128.0f);
  EXPECT_EQ(g_D3D11DeviceState.viewport.Height, 64.0f);
  (void)Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0);  // The device made by the fixture is there.
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseRenderTargetView(whole);
  (void)D3D11Api_ReleaseRenderTargetView(half);
  (void)D3D11Api_ReleaseTexture2D(big);
}

TEST_F(D3D11State, TheSameIndexBufferAtAnotherWidthIsBoundAgain) {
  ASSERT_EQ(Graphics_D3D11_SharedIndexBuffer_Setup(64), 0);
  ID3D11Buffer* indices = Graphics_D3D11_SharedIndexBuffer();
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetIndexBuffer(indices, DXGI_FORMAT::R16_UINT);
  (void)Graphics_D3D11_StateCache_SetIndexBuffer(indices, DXGI_FORMAT::R32_UINT);
  EXPECT_EQ(g_D3D11DeviceState.indexFormat, DXGI_FORMAT::R32_UINT);
  // Growing past the buffer drops it from the cache with the 16-bit format.
  ASSERT_EQ(Graphics_D3D11_SharedIndexBuffer_Setup(100000), 0);
  EXPECT_EQ(g_D3D11DeviceState.indexBuffer, nullptr);
  EXPECT_EQ(g_D3D11DeviceState.indexFormat, DXGI_FORMAT::R16_UINT);
}

TEST_F(D3D11State, BuffersKeepTheirSizesAndFreedSlotsReachTheDeviceAgain) {
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(24, 0), nullptr);
  const int records = Graphics_D3D11_ConstantBuffer_Count();
  D3D11CONSTANTBUFFER* record = Graphics_D3D11_ConstantBuffer_Create(32, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Count(), records + 1);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSConstantBufferRecords(5, 1, &record), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSConstantBufferRecords(13, 2, &record), -1);
  (void)Graphics_D3D11_ConstantBuffer_Release(record);  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(g_D3D11DeviceState.psConstantBuffers[5], nullptr);

  (void)Graphics_D3D11_SharedVertexBuffer_Terminate();  // Tear-down, which reports nothing a test reads.
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Setup(1), 0);
  EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_Size(), 16400);
  ID3D11Buffer* first = Graphics_D3D11_SharedVertexBuffer();
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Setup(16400), 0);
  EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer(), first);
  // A vertex count times a stride that int cannot hold with the headroom is refused; the buffer stays.
  for (const size_t bytes : {static_cast<size_t>(INT_MAX) - 16398, static_cast<size_t>(76695845) * 28, SIZE_MAX}) {
    EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_Setup(bytes), -1) << bytes;
    EXPECT_EQ(Graphics_D3D11_SharedIndexBuffer_Setup(bytes), -1) << bytes;
    EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer(), first);
    EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_Size(), 16400);
  }

  EXPECT_EQ(g_D3D11DepthBuffer.texture->desc.Format, DXGI_FORMAT::D16_UNORM);
  EXPECT_EQ(g_D3D11DepthBuffer.bits, 16);
}

TEST_F(D3D11State, SlotRunsPastTheSlotsAreRefusedAlsoWhereTheirEndPassesTheIntRange) {
  ID3D11Buffer* const buffers[1] = {nullptr};
  D3D11CONSTANTBUFFER* const records[1] = {nullptr};
  ID3D11ShaderResourceView* const views[1] = {nullptr};
  const auto before = g_D3D11DeviceState;
  struct Run {
    int start, count;
  };
  // Only the count's first entry exists: a run that passed would read past it.
  for (const Run run : {Run{1, INT_MAX}, Run{14, INT_MAX}, Run{INT_MAX, 1}, Run{INT_MAX, INT_MAX}, Run{-1, 1}}) {
    EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(run.start, run.count, buffers), -1) << run.start;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPSConstantBuffers(run.start, run.count, buffers), -1) << run.start;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPSConstantBufferRecords(run.start, run.count, records), -1) << run.start;
    EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(run.start, run.count, views), -1) << run.start;
  }
  EXPECT_EQ(g_D3D11DeviceState.vsConstantBuffers, before.vsConstantBuffers);
  EXPECT_EQ(g_D3D11DeviceState.psConstantBuffers, before.psConstantBuffers);
  EXPECT_EQ(g_D3D11DeviceState.psShaderResources, before.psShaderResources);
  // The last slot of each still takes its one entry.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetVSConstantBuffers(13, 1, buffers), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(127, 1, views), 0);
}

TEST_F(D3D11State, TheBaseCodeComesInItsGroupOrder) {
  const auto text = [](const SHADERCODEINFO& info) {
    return std::string(static_cast<const char*>(info.code), info.size);
  };
  EXPECT_EQ(text(g_D3D11BaseShaderCode.standardVertex[1]), "2d.vs KIND=1");
  EXPECT_EQ(text(g_D3D11BaseShaderCode.untexturedPixel[3 * 2 + 1]), "2d.ps CATEGORY=3 ALPHA_TEST=1");
  // Blend kind 1, category 2, variant 1, depth 0, alpha test 1.
  EXPECT_EQ(text(g_D3D11BaseShaderCode.texturedPixel[2 * 56 + 2 * 8 + 4 + 1]),
            "2d.ps TEXTURE=1 BLEND_KIND=1 CATEGORY=2 VARIANT=1 DEPTH=0 ALPHA_TEST=1");
  EXPECT_EQ(text(g_D3D11BaseShaderCode.copyPixel), "copy.ps");

  // A second unpack after a release decodes the packed stream again.
  (void)Graphics_D3D11_ShaderCode_Base_Release();  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(g_D3D11BaseShaderCode.copyPixel.code, nullptr);
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Base_Unpack(), 1);
  EXPECT_EQ(text(g_D3D11BaseShaderCode.copyPixel), "copy.ps");
  EXPECT_NE(Graphics_D3D11_ShaderFileArchive(), nullptr);
}

TEST_F(D3D11State, ShaderListsStopAtTheFirstThatCannotBeMadeAndTheBaseSetTakesTheCoresMarkBack) {
  EXPECT_EQ(g_GraphicsCore.shadersUsable, 1);
  const SHADERCODEINFO kept = g_D3D11BaseShaderCode.copyPixel;
  static const char kBroken[] = "no.such.template";
  g_D3D11BaseShaderCode.copyPixel = {kBroken, sizeof kBroken - 1};
  EXPECT_EQ(Graphics_D3D11_Shader_Base_Create(), -1);
  EXPECT_EQ(g_GraphicsCore.shadersUsable, 0);
  EXPECT_EQ(g_D3D11BaseShaders.standardVertex[1], nullptr);  // What was made before it went too.

  g_D3D11BaseShaderCode.copyPixel = kept;
  EXPECT_EQ(Graphics_D3D11_Shader_Base_Create(), 0);
  EXPECT_EQ(g_GraphicsCore.shadersUsable, 1);
  g_D3D11VertexKinds[1].shader = g_D3D11BaseShaders.standardVertex[1];

  // A list of shaders is made up to the first that cannot be, whose position the result names.
  static const char kVertex[] = "copy.vs", kPixel[] = "copy.ps";
  const SHADERCODEINFO vertexCodes[3] = {{kVertex, 7}, {kBroken, sizeof kBroken - 1}, {kVertex, 7}};
  ID3D11VertexShader* vertex[3] = {};
  EXPECT_EQ(Graphics_D3D11_CreateVertexShaders(vertexCodes, vertex, 3), -2);
  EXPECT_NE(vertex[0], nullptr);
  EXPECT_EQ(vertex[1], nullptr);
  EXPECT_EQ(vertex[2], nullptr);
  (void)D3D11Api_ReleaseVertexShader(vertex[0]);  // The reference count left is the other holders' business.
  const SHADERCODEINFO pixelCodes[2] = {{kPixel, 7}, {kBroken, sizeof kBroken - 1}};
  ID3D11PixelShader* pixel[2] = {};
  EXPECT_EQ(Graphics_D3D11_CreatePixelShaders(pixelCodes, pixel, 2), -1);
  EXPECT_EQ(pixel[1], nullptr);
  (void)D3D11Api_ReleasePixelShader(pixel[0]);  // The reference count left is the other holders' business.
}

TEST_F(D3D11State, ThreeDimensionalShadersAreChosenByLightsAndMadeOnFirstUse) {
  // Kinds (3, 1, 1): the thirteenth non-increasing triple; classes (2, 1, 1) the seventh.
  const int kinds[6] = {3, 1, 1, 0, 0, 0};
  EXPECT_EQ(Graphics_D3D11_LightCombination3(kinds), 12);
  EXPECT_EQ(Graphics_D3D11_LightClassCombination3(kinds), 6);
  const int none[6] = {};
  EXPECT_EQ(Graphics_D3D11_LightCombination6(none), 0);
  EXPECT_EQ(Graphics_D3D11_NeedAlphaTestShader(1, 5), 0);
  EXPECT_EQ(Graphics_D3D11_NeedAlphaTestShader(1, 4), 1);
  EXPECT_EQ(Graphics_D3D11_NeedAlphaTestShader(0, 4), 0);

  // A shader whose code is absent fails the draw, and is tried again by the next one.
  const int shaders = D3D11Api_GetObjectCount(D3D11ObjectKind::VertexShader);
  (void)Graphics_D3D11_StateCache_SetLightingEnable(0);  // The device made by the fixture is there.
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Normal3D_Unpack(), 1);
  const SHADERCODEINFO *vertex = nullptr, *pixel = nullptr;
  Graphics_D3D11_Shader_Normal3DChoice(&vertex, &pixel);
  const SHADERCODEINFO kept = *pixel;
  *const_cast<SHADERCODEINFO*>(pixel) = {};
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 0);
  *const_cast<SHADERCODEINFO*>(pixel) = kept;

  // Shaders are made on first use, once.
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::VertexShader), shaders + 1);
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::VertexShader), shaders + 1);

  // Lit drawing chooses by the lights, and with shadow maps set its shadowed twin.
  (void)Graphics_D3D11_StateCache_SetLightingEnable(1);  // The device made by the fixture is there.
  LIGHTPARAM light{};
  light.type = 3;
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLight(0, light);
  (void)Graphics_D3D11_StateCache_SetLightEnable(0, 1);
  Graphics_D3D11_Shader_Normal3DChoice(&vertex, &pixel);
  ASSERT_NE(pixel->code, nullptr);
  EXPECT_NE(std::string(static_cast<const char*>(pixel->code), pixel->size).find("L0=3 L1=0"), std::string::npos);
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
  g_ShadowMaps.useCount = 1;
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
  Graphics_D3D11_Shader_Normal3DChoice(&vertex, &pixel);
  EXPECT_NE(std::string(static_cast<const char*>(pixel->code), pixel->size).find("SHADOWS=1"), std::string::npos);
  // Drawing into a shadow map writes depth.
  g_ShadowMaps.drawingActive = 1;
  EXPECT_EQ(Graphics_D3D11_Shader_Normal3DDraw_Setup(), 1);
  Graphics_D3D11_Shader_Normal3DChoice(&vertex, &pixel);
  EXPECT_NE(std::string(static_cast<const char*>(pixel->code), pixel->size).find("SHADOW_DRAW=1"), std::string::npos);
  g_ShadowMaps = {};
  g_D3D11Shader3DInputs = {};
}

// The ordinary 3D vertex: position, normal, diffuse and specular colours, two sets of texture coordinates.
struct Vertex3D {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};

TEST_F(D3D11State, AQuadIn3DIsLitAsTheMaterialSaysShadowedByItsMapAndFogged) {
  const D3D11_INPUT_ELEMENT_DESC elements[] = {
      {"POSITION", 0, DXGI_FORMAT::R32G32B32_FLOAT, 0, 0, 0, 0},
      {"NORMAL", 0, DXGI_FORMAT::R32G32B32_FLOAT, 0, 12, 0, 0},
      {"COLOR", 0, DXGI_FORMAT::B8G8R8A8_UNORM, 0, 24, 0, 0},
      {"COLOR", 1, DXGI_FORMAT::B8G8R8A8_UNORM, 0, 28, 0, 0},
      {"TEXCOORD", 0, DXGI_FORMAT::R32G32_FLOAT, 0, 32, 0, 0},
      {"TEXCOORD", 1, DXGI_FORMAT::R32G32_FLOAT, 0, 40, 0, 0},
  };
  ID3D11InputLayout* layout = nullptr;
  ASSERT_EQ(D3D11Api_CreateInputLayout(elements, 6, nullptr, 0, &layout), kS_OK);
  g_D3D11VertexKinds[5] = {layout, nullptr};
  ResetTransformState();  // Lights are moved into view space by the graphics core's view matrix.
  Matrix4 identity;
  (void)SetMatrixIdentity(&identity);  // writes its output; 0 for a real one
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetWorldMatrix(identity);
  (void)Graphics_D3D11_StateCache_SetViewMatrix(identity);
  (void)Graphics_D3D11_StateCache_SetProjectionMatrix(identity);
  (void)Graphics_D3D11_StateCache_SetDiffuseMaterialSource(0);
  (void)Graphics_D3D11_StateCache_SetSpecularEnable(0);
  const D3D11MATERIAL material{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 20.0f};
  (void)Graphics_D3D11_StateCache_SetMaterial(material);  // The device made by the fixture is there.
  LIGHTPARAM light{};
  light.type = 3;
  light.diffuse[0] = 1.0f;
  light.diffuse[1] = 0.5f;
  light.diffuse[2] = 0.25f;
  light.direction[2] = 1.0f;  // Into the screen, onto a quad that faces the viewer.
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLight(0, light);
  (void)Graphics_D3D11_StateCache_SetLightEnable(0, 1);
  (void)Graphics_D3D11_StateCache_SetLightingEnable(1);
  (void)Graphics_D3D11_StateCache_SetBlend(0, 0, 0, 0, 0, 0, 0, 0, 0);
  Clear(0x000000FF);

  const Vertex3D a{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0, 0},
      b{1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1, 0, 0, 0}, c{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 1, 0, 0},
      d{1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 1, 1, 0, 0};
  const Vertex3D quad[] = {a, b, c, b, d, c};
  const uint64_t draws = D3D11Api_GetDrawCount();
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(5, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad, 6, 1), 0);
  EXPECT_EQ(D3D11Api_GetDrawCount(), draws + 1);
  const uint32_t pixel = d3d11_test::ReadPixels(target_)[27];
  EXPECT_NEAR(static_cast<double>(pixel >> 24), 0.8 * 255, 2.0);
  EXPECT_NEAR(static_cast<double>(pixel >> 16 & 0xFF), 0.4 * 255, 2.0);
  EXPECT_NEAR(static_cast<double>(pixel >> 8 & 0xFF), 0.2 * 255, 2.0);

  // A shadow map whose stored depth lies in front of the quad holds the light back; one behind it lets it through.
  // The lookup matrix is the identity, so the map sees the quad at depth 0.5.
  g_ShadowMaps.useCount = 1;
  float* lookup = D3D11ConstantBuffer(D3D11_CB_VS_SHADOWTEX)->Register(0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) lookup[r * 4 + c] = r == c ? 1.0f : 0.0f;
  D3D11ConstantBuffer(D3D11_CB_VS_SHADOWTEX)->changed = 1;
  float* params = D3D11ConstantBuffer(D3D11_CB_PS_SHADOW)->Register(0);
  const float cast_by_light_0[8] = {0.002f, 0.0007f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(params, cast_by_light_0, sizeof cast_by_light_0);
  D3D11ConstantBuffer(D3D11_CB_PS_SHADOW)->changed = 1;
  const auto shaded = [&](float stored) {
    const D3D11_TEXTURE2D_DESC desc{
        1, 1, 1, 1, DXGI_FORMAT::R32_FLOAT, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{&stored, 4, 0};
    ID3D11Texture2D* map = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, &data, &map), kS_OK);
    EXPECT_EQ(D3D11Api_CreateShaderResourceView(map, nullptr, &view), kS_OK);
    (void)Graphics_D3D11_StateCache_SetPSShaderResources(8, 1, &view);  // The device made by the fixture is there.
    Clear(0x000000FF);
    EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(5, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad, 6, 1), 0);
    ID3D11ShaderResourceView* none = nullptr;
    (void)Graphics_D3D11_StateCache_SetPSShaderResources(8, 1, &none);  // The device made by the fixture is there.
    // The reference count left is the other holders' business.
    (void)D3D11Api_ReleaseShaderResourceView(view);
    (void)D3D11Api_ReleaseTexture2D(map);
    return d3d11_test::ReadPixels(target_)[27];
  };
  EXPECT_EQ(shaded(0.25f) >> 8, 0u);
  const uint32_t open = shaded(1.0f);
  EXPECT_NEAR(static_cast<double>(open >> 24), 0.8 * 255, 2.0);
  EXPECT_NEAR(static_cast<double>(open >> 16 & 0xFF), 0.4 * 255, 2.0);
  g_ShadowMaps = {};

  // Unlit drawing takes the fog too: linear fog that ends in front of the quad leaves only the fog colour.
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLightingEnable(0);
  (void)Graphics_D3D11_StateCache_SetFogEnable(1);
  (void)Graphics_D3D11_StateCache_SetFogMode(3);
  (void)Graphics_D3D11_StateCache_SetFogColor(0x00FF00);
  (void)Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 0.25f);
  Clear(0x000000FF);
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(5, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad, 6, 1), 0);
  EXPECT_EQ(d3d11_test::ReadPixels(target_)[27] >> 8, 0x00FF00u);
  (void)Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 1000.0f);  // The device made by the fixture is there.
  Clear(0x000000FF);
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(5, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad, 6, 1), 0);
  EXPECT_GT(d3d11_test::ReadPixels(target_)[27] >> 24, 0xF0u);  // Nearly no fog: the white quad.
  (void)Graphics_D3D11_StateCache_SetFogEnable(0);              // The device made by the fixture is there.
  g_D3D11VertexKinds[5] = {};
  (void)Graphics_D3D11_StateCache_SetInputLayout(nullptr);  // The device made by the fixture is there.
  (void)D3D11Api_ReleaseInputLayout(layout);                // The reference count left is the other holders' business.
}

TEST_F(D3D11State, TheBlendRefreshChoosesShaderAlphaTestAndModeFromTheDrawCache) {
  ID3D11ShaderResourceView* faint = TextureOf(0xFF000010);  // Red, alpha 16.
  D3D11DRAWCACHE& d = g_D3D11DrawCache;
  d = {};
  d.alphaTestMode = -1;
  d.drawTexture = faint;

  // The transparent-colour switch drops pixels of alpha 16 and below.
  d.transparentColour = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
  EXPECT_EQ(g_D3D11DeviceState.alphaTestRef, 16);
  EXPECT_EQ(d.batchTextureKind, 1);
  Clear(0x000000FF);
  const auto quad = d3d11_test::Quad(0, 0, kSize, kSize);
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad.data(), 6, 1), 0);
  EXPECT_EQ(d3d11_test::ReadPixels(target_)[0], 0x000000FFu);

  // With an alpha channel, mode 0 blends by alpha: a faint red over black.
  d.transparentColour = 0;
  d.alphaChannel = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
  EXPECT_EQ(g_D3D11DeviceState.blend.mode, 1);
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, quad.data(), 6, 1), 0);
  EXPECT_NEAR(static_cast<double>(d3d11_test::ReadPixels(target_)[0] >> 24), 255 * 16 / 255.0, 2.0);

  // Subtraction is drawn as its reverse-subtract row; a wipe at its end draws nothing.
  d.alphaChannel = 0;
  d.drawTexture = nullptr;
  d.blendMode = 3;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
  EXPECT_EQ(g_D3D11DeviceState.blend.mode, 16);
  d.blendMode = 0;
  d.drawTexture = faint;
  d.blendTexture = faint;
  d.blendKind = 1;
  d.blendPosition = 255;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
  EXPECT_EQ(d.batchSkipDraw, 1);
  EXPECT_EQ(d.batchTextureKind, 2);

  // A soft wipe blends by alpha when drawing without blending, and keeps a mode the caller chose; a sharp one
  // draws unblended under its alpha test whatever the mode.
  const struct { int mode, range, blended; } kWipes[] = {{0, 64, 1}, {2, 64, 2}, {17, 200, 17}, {2, 1, 0}, {0, 0, 0}};
  for (const auto& wipe : kWipes) {
    d.blendMode = wipe.mode;
    d.blendPosition = 100;
    d.blendRange = wipe.range;
    ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
    EXPECT_EQ(g_D3D11DeviceState.blend.mode, wipe.blended) << wipe.mode << " over " << wipe.range;
  }

  d = {};
  std::array<ID3D11ShaderResourceView*, 2> none{};
  (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, 2, none.data());  // The device made by the fixture is there.
  (void)D3D11Api_ReleaseShaderResourceView(faint);  // The reference count left is the other holders' business.
}

TEST_F(D3D11State, ReapplyingEverythingRefreshesTheBlendFromTheDrawCache) {
  // The draw cache asks for an alpha test that no refresh has passed on yet.
  D3D11DRAWCACHE& d = g_D3D11DrawCache;
  d.alphaTestMode = static_cast<int>(D3D11_COMPARISON_FUNC::GREATER_EQUAL);
  d.alphaTestRef = 100;
  ASSERT_EQ(Graphics_D3D11_StateCache_ReapplyAll(), 0);
  EXPECT_EQ(g_D3D11DeviceState.alphaTestMode, static_cast<int>(D3D11_COMPARISON_FUNC::GREATER_EQUAL));
  EXPECT_EQ(g_D3D11DeviceState.alphaTestRef, 100);
  EXPECT_EQ(g_D3D11DeviceState.pixelShader, d.refreshedShader);
  EXPECT_EQ(g_D3D11DeviceState.force, 0);
}

TEST_F(D3D11State, TheDefaultStateStartsTheDrawCacheOverAndClampsUnsetAddressModes) {
  ID3D11ShaderResourceView* texture = TextureOf(0xFFFFFFFF);
  D3D11DRAWCACHE& d = g_D3D11DrawCache;
  d.blendMode = 5;
  d.custom.source = 4;
  d.alphaTestMode = static_cast<int>(D3D11_COMPARISON_FUNC::LESS);
  d.pixelVariant = d.pixelIntSwitch = 1;
  d.drawTexture = d.blendTexture = texture;
  const DRAWSETTINGS saved = g_DrawSettings;
  g_DrawSettings.addressModeU[4] = 0;
  g_DrawSettings.addressModeW[15] = 0;
  g_DrawSettings.addressModeV[2] = static_cast<int>(D3D11_TEXTURE_ADDRESS_MODE::WRAP);

  ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
  EXPECT_EQ(d.blendMode, 0);
  EXPECT_EQ(d.custom.source, 0);
  EXPECT_EQ(d.alphaTestMode, -1);
  EXPECT_EQ(d.alphaTestRef, 0);
  EXPECT_EQ(d.pixelVariant, 0);
  EXPECT_EQ(d.pixelIntSwitch, 0);
  EXPECT_EQ(d.drawTexture, nullptr);
  EXPECT_EQ(d.blendTexture, nullptr);
  EXPECT_EQ(g_D3D11DeviceState.alphaTestRef, -1);  // What the refresh made of it.
  EXPECT_EQ(g_DrawSettings.addressModeU[4], 3);
  EXPECT_EQ(g_DrawSettings.addressModeW[15], 3);
  EXPECT_EQ(g_DrawSettings.addressModeV[2], static_cast<int>(D3D11_TEXTURE_ADDRESS_MODE::WRAP));  // Set: kept.
  g_DrawSettings = saved;
  (void)D3D11Api_ReleaseShaderResourceView(texture);  // The reference count left is the other holders' business.
}

}  // namespace
}  // namespace ReZev
