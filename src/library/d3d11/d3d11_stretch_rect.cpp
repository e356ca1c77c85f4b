/*
 * Copies one texture onto another by drawing a four-vertex quad, and keeps an off-screen back
 * buffer that relies on that copy. Graphics_D3D11_StretchTextureRect sets its own states straight
 * on the device context, draws, and then puts back the bindings the state cache holds, so the
 * cache never learns of the change. It binds the objects in g_D3D11StretchRectStates without
 * testing them, so Graphics_D3D11_StretchRectStates_Create has to succeed first. Setting up the
 * sub back buffer makes its textures and views, moves the window's picture over with a stretch,
 * and then directs drawing to the new target through the cache.
 */
#include "library/d3d11/d3d11_stretch_rect.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_control.h"

namespace ReZev {

// A non-null texture member marks the buffer as set up, so a failed setup must not leave one
// behind.
D3D11SUBBACKBUFFER g_D3D11SubBackBuffer{};
// Owns the transfer's state objects and layouts, apart from those of the state cache; they are
// null until created.
D3D11STRETCHRECTSTATES g_D3D11StretchRectStates{};

namespace {

// Clip-space position, then one coordinate pair for the source and one for the second texture. The
// layout in CreateLayouts names the offsets 0, 8 and 16, so the order and size of these fields are
// fixed.
struct PlainVertex {
  float x, y, u, v, u2, v2;
};
static_assert(sizeof(PlainVertex) == 24);
// The position is followed by eight coordinate pairs: 8 + 16 x 4 = 72 bytes, which is also the
// stride of the draw.
struct ExplicitVertex {
  float x, y;
  float uv[16];
};
static_assert(sizeof(ExplicitVertex) == 72);

constexpr float kNoBlendFactor[4] = {0, 0, 0, 0};
constexpr uint32_t kAllSamples = 0xFFFFFFFFu;

// Without alpha the factors ONE and ZERO replace the target by the source. With alpha, target 0
// mixes by source alpha, and this applies to the alpha channel too: a source alpha of 0.5 over a
// target alpha of 1 gives 0.25 + 0.5 = 0.75. Changing the first target is enough, as the transfer
// binds a single one.
[[nodiscard]] D3D11_BLEND_DESC TransferBlend(bool alpha) {
  D3D11_BLEND_DESC desc{};
  const D3D11_RENDER_TARGET_BLEND_DESC plain{1,
                                             D3D11_BLEND::ONE,
                                             D3D11_BLEND::ZERO,
                                             D3D11_BLEND_OP::ADD,
                                             D3D11_BLEND::ONE,
                                             D3D11_BLEND::ZERO,
                                             D3D11_BLEND_OP::ADD,
                                             15};
  desc.RenderTarget.fill(plain);
  if (alpha) {
    desc.RenderTarget[0] = {1,
                            D3D11_BLEND::SRC_ALPHA,
                            D3D11_BLEND::INV_SRC_ALPHA,
                            D3D11_BLEND_OP::ADD,
                            D3D11_BLEND::SRC_ALPHA,
                            D3D11_BLEND::INV_SRC_ALPHA,
                            D3D11_BLEND_OP::ADD,
                            15};
  }
  return desc;
}

// One address mode serves U, V and W. The anisotropy of 16 has no effect on the point and linear
// filters used here.
[[nodiscard]] D3D11_SAMPLER_DESC TransferSampler(uint32_t filter, D3D11_TEXTURE_ADDRESS_MODE address) {
  return {filter, address, address, address, 0, 16, D3D11_COMPARISON_FUNC::ALWAYS, {0, 0, 0, 0}, -FLT_MAX, FLT_MAX};
}

[[nodiscard]] D3D11RECT WholeOf(const D3D11_TEXTURE2D_DESC& desc) {
  return {0, 0, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height)};
}

// Maps pixels 0 to width onto -1 to 1: x 160 of 640 gives 0.25 x 2 - 1 = -0.5.
[[nodiscard]] float ClipX(float x, float width) { return x / width * 2 - 1; }
// The sign is turned because clip space points up while pixel rows count down: y 120 of 480 gives
// 0.5, and the top row's edge gives 1.
[[nodiscard]] float ClipY(float y, float height) { return -(y / height * 2 - 1); }

// The layouts of the quad's two forms: clip-space x, y, then the texture-coordinate pairs.
[[nodiscard]] int CreateLayouts(D3D11STRETCHRECTSTATES& s) {
  // Each layout is tested by itself, so a call after a failure makes just the one that is still
  // missing.
  if (!s.layout) {
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT::R32G32_FLOAT, 0, 0, 0, 0},
        {"TEXCOORD", 0, DXGI_FORMAT::R32G32_FLOAT, 0, 8, 0, 0},
        {"TEXCOORD", 1, DXGI_FORMAT::R32G32_FLOAT, 0, 16, 0, 0},
    };
    if (D3D11Api_CreateInputLayout(elements, 3, nullptr, 0, &s.layout) != kS_OK) return -1;
  }
  if (!s.layout8) {
    // The templates read at most four coordinate sets; the rest of the record is skipped by the stride.
    D3D11_INPUT_ELEMENT_DESC elements[5] = {{"POSITION", 0, DXGI_FORMAT::R32G32_FLOAT, 0, 0, 0, 0}};
    // Set i starts after the 8 bytes of the position: set 0 at 8, set 3 at 32.
    for (uint32_t i = 0; i < 4; ++i) elements[i + 1] = {"TEXCOORD", i, DXGI_FORMAT::R32G32_FLOAT, 0, 8 + i * 8, 0, 0};
    if (D3D11Api_CreateInputLayout(elements, 5, nullptr, 0, &s.layout8) != kS_OK) return -1;
  }
  return 0;
}

// Takes the pointer by reference and nulls it, so a second release skips it and the creation code
// sees that it has to be made again.
template <typename T, typename Release>
void ReleaseInto(T*& object, Release release) {
  if (object) release(object);
  object = nullptr;
}

// What the stretch set on the device goes back to what the state cache holds.
void RestoreCachedBindings(bool second, bool third) {
  // Reads the shaders, layout, buffer, viewport and textures from the device state and the state
  // objects from the current record. The arguments tell whether slots 1 and 2 were given a view;
  // slot 0 goes back in any case.
  const D3D11DEVICESTATE& state = g_D3D11DeviceState;
  const D3D11STATEOBJECTS& objects = Graphics_D3D11_CurrentStateObjects();
  const uint32_t stride = state.vertexStride, offset = 0;
  ID3D11Buffer* buffer = state.vertexBuffer;
  D3D11Api_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  D3D11Api_VSSetShader(state.vertexShader, nullptr, 0);
  D3D11Api_PSSetShader(state.pixelShader, nullptr, 0);
  D3D11Api_IASetInputLayout(state.inputLayout);
  D3D11Api_IASetPrimitiveTopology(state.topology);
  D3D11Api_OMSetBlendState(objects.blend, kNoBlendFactor, kAllSamples);
  D3D11Api_OMSetDepthStencilState(objects.depthStencil, 0);
  D3D11Api_RSSetState(objects.rasterizer);
  D3D11Api_PSSetSamplers(0, 1, &objects.samplers[0]);
  if (second) D3D11Api_PSSetSamplers(1, 1, &objects.samplers[1]);
  if (third) D3D11Api_PSSetSamplers(2, 1, &objects.samplers[2]);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_ApplyRenderTargets();
  D3D11Api_RSSetViewports(1, &state.viewport);
  // The textures go back after the render targets. Direct3D puts null in a shader slot whose
  // texture is still bound as a target, so a cached texture that was just drawn into would
  // otherwise be lost from its slot.
  D3D11Api_PSSetShaderResources(0, 1, &state.psShaderResources[0]);
  if (second) D3D11Api_PSSetShaderResources(1, 1, &state.psShaderResources[1]);
  if (third) D3D11Api_PSSetShaderResources(2, 1, &state.psShaderResources[2]);
}

}  // namespace

// Draws the source, with up to two further textures, into the destination. A failure returns -1
// before any binding has changed. Once the render target is set there is no early return, so the
// restore at the end is always reached.
int Graphics_D3D11_StretchTextureRect(const D3D11STRETCHRECT& stretch) {
  // Comes before any binding is touched, so whatever the flush still has to issue meets the cached
  // bindings.
  Graphics_D3D11_StateCache_FlushPending();
  const D3D11STRETCHVERTEX* const explicitVertices = stretch.explicitVertices;
  ID3D11Texture2D* const secondTexture = stretch.second.texture;
  // The device takes arrays of views: these are the one-element arrays.
  ID3D11RenderTargetView* const destView = stretch.destination.view;
  ID3D11ShaderResourceView* const sourceView = stretch.source.view;
  ID3D11ShaderResourceView* const secondView = stretch.second.view;
  ID3D11ShaderResourceView* const thirdView = stretch.third.view;
  D3D11_TEXTURE2D_DESC source_desc{}, dest_desc{}, second_desc{};
  D3D11Api_Texture2D_GetDesc(stretch.source.texture, &source_desc);
  D3D11Api_Texture2D_GetDesc(stretch.destination.texture, &dest_desc);
  if (secondTexture) D3D11Api_Texture2D_GetDesc(secondTexture, &second_desc);
  // A missing rectangle stands for the whole texture. Without a second texture its description
  // stays zero, and the resulting empty rectangle is not used.
  const D3D11RECT src = stretch.source.rect.value_or(WholeOf(source_desc));
  const D3D11RECT dst = stretch.destination.rect.value_or(WholeOf(dest_desc));
  const D3D11RECT sec = stretch.second.rect.value_or(WholeOf(second_desc));
  const float width = static_cast<float>(dest_desc.Width), height = static_cast<float>(dest_desc.Height);

  const bool explicit_form = explicitVertices != nullptr;
  // Four vertices take 96 bytes in the plain form and 288 in the explicit one.
  const int bytes =
      explicit_form ? 4 * static_cast<int>(sizeof(ExplicitVertex)) : 4 * static_cast<int>(sizeof(PlainVertex));
  if (Graphics_D3D11_SharedVertexBuffer_Setup(bytes) != 0) return -1;
  ID3D11Buffer* buffer = Graphics_D3D11_SharedVertexBuffer();
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding gives memory whose old content is undefined, while earlier draws keep theirs. All
  // four vertices therefore have to be written below.
  if (D3D11Api_Map_ASync(buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped, 0) != kS_OK) return -1;
  // Explicit vertices bring positions in destination pixels and finished texture coordinates,
  // which are copied without scaling. The rectangles of the request play no part in this form.
  if (explicit_form) {
    auto* out = static_cast<ExplicitVertex*>(mapped.pData);
    for (int i = 0; i < 4; ++i) {
      out[i].x = ClipX(explicitVertices[i].x, width);
      out[i].y = ClipY(explicitVertices[i].y, height);
      std::memcpy(out[i].uv, explicitVertices[i].uv, sizeof out[i].uv);
    }
  } else {
    const float sw = static_cast<float>(source_desc.Width), sh = static_cast<float>(source_desc.Height);
    const float x1 = ClipX(static_cast<float>(dst.left), width), x2 = ClipX(static_cast<float>(dst.right), width);
    const float y1 = ClipY(static_cast<float>(dst.top), height), y2 = ClipY(static_cast<float>(dst.bottom), height);
    // Edges become fractions of the whole source: columns 64 to 128 of a texture 256 wide give
    // 0.25 to 0.5. Swapping left and right in the source rectangle mirrors the picture.
    const float u1 = static_cast<float>(src.left) / sw, u2 = static_cast<float>(src.right) / sw;
    const float v1 = static_cast<float>(src.top) / sh, v2 = static_cast<float>(src.bottom) / sh;
    // The plain layout reads a second coordinate pair in any case, so it gets zeros when there is
    // no second texture.
    float su1 = 0, su2 = 0, sv1 = 0, sv2 = 0;
    if (secondTexture) {
      const float w2 = static_cast<float>(second_desc.Width), h2 = static_cast<float>(second_desc.Height);
      su1 = static_cast<float>(sec.left) / w2;
      su2 = static_cast<float>(sec.right) / w2;
      sv1 = static_cast<float>(sec.top) / h2;
      sv2 = static_cast<float>(sec.bottom) / h2;
    }
    auto* out = static_cast<PlainVertex*>(mapped.pData);
    // The strip runs top left, top right, bottom left, bottom right, which makes the first
    // triangle clockwise. Exchanging the middle two, or swapping just one pair of destination
    // edges, turns the winding round, and the rasterizer state culls the quad.
    out[0] = {x1, y1, u1, v1, su1, sv1};
    out[1] = {x2, y1, u2, v1, su2, sv1};
    out[2] = {x1, y2, u1, v2, su1, sv2};
    out[3] = {x2, y2, u2, v2, su2, sv2};
  }
  (void)D3D11Api_Unmap_ASync(buffer, 0, 0);  // Run at once, not posted: always 0.

  const D3D11STRETCHRECTSTATES& s = g_D3D11StretchRectStates;
  // The target is bound before the source texture. If the source was the render target until now,
  // binding it for reading first would leave a null in the shader slot. No depth buffer is bound,
  // which suits the depth-stencil state used here.
  D3D11Api_OMSetRenderTargets(1, &destView, nullptr);
  D3D11Api_PSSetShaderResources(0, 1, &sourceView);
  if (secondView) D3D11Api_PSSetShaderResources(1, 1, &secondView);
  if (thirdView) D3D11Api_PSSetShaderResources(2, 1, &thirdView);
  // The viewport covers the whole destination, the same size the vertices were scaled by. A
  // smaller rectangle is reached through the vertex positions alone.
  const D3D11_VIEWPORT viewport{0, 0, width, height, 0, 1};
  D3D11Api_RSSetViewports(1, &viewport);
  // The sampler positions are set by the list in Graphics_D3D11_StretchRectStates_Create: 0 is
  // point, 1 is linear, 2 is point with wrapping.
  ID3D11SamplerState* sampler = s.sampler[stretch.bilinear ? 1 : 0];
  D3D11Api_PSSetSamplers(0, 1, &sampler);
  if (secondTexture) D3D11Api_PSSetSamplers(1, 1, &sampler);
  if (stretch.third.texture) {
    // Wrapping concerns the third texture alone and brings point sampling with it, even when the
    // transfer is bilinear.
    ID3D11SamplerState* third = stretch.thirdWrap ? s.sampler[2] : sampler;
    D3D11Api_PSSetSamplers(2, 1, &third);
  }
  D3D11Api_RSSetState(s.rasterizer);
  D3D11Api_OMSetDepthStencilState(s.depthStencil, 0);
  D3D11Api_OMSetBlendState(s.blend[stretch.alphaBlend ? 1 : 0], kNoBlendFactor, kAllSamples);
  D3D11Api_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLESTRIP);
  // The layout follows the vertex form, not the shader, so a caller's own vertex shader has to
  // read the form that the request uses.
  D3D11Api_IASetInputLayout(explicit_form ? s.layout8 : s.layout);
  const D3D11BASESHADERS& shaders = g_D3D11BaseShaders;
  D3D11Api_PSSetShader(stretch.pixelShader ? stretch.pixelShader : shaders.copyPixel, nullptr, 0);
  D3D11Api_VSSetShader(stretch.vertexShader ? stretch.vertexShader
                       : explicit_form      ? shaders.copyVertex8
                                            : shaders.copyVertex,
                       nullptr, 0);
  // The stride has to match the record written above, or the device would read the later vertices
  // from the wrong place.
  const uint32_t stride = explicit_form ? sizeof(ExplicitVertex) : sizeof(PlainVertex), offset = 0;
  D3D11Api_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);

  D3D11Api_Draw(4, 0);
  ++g_GraphicsSystem.drawCallCount;

  RestoreCachedBindings(secondView != nullptr, thirdView != nullptr);
  return 0;
}

// Makes the transfer's fixed objects one after another and returns -1 at the first failure. What
// was made before stays in g_D3D11StretchRectStates, where the release function finds it.
int Graphics_D3D11_StretchRectStates_Create() {
  (void)LogWriteUtf16(u"画像の単純転送処理の初期化... ");
  D3D11STRETCHRECTSTATES& s = g_D3D11StretchRectStates;
  if (!s.blend[0]) {
    const D3D11_BLEND_DESC plain = TransferBlend(false), alpha = TransferBlend(true);
    if (D3D11Api_CreateBlendState(&plain, &s.blend[0]) != kS_OK) {
      (void)LogPrintfUtf16(u"単純転送用の ID3D11BlendState の作成に失敗しました\n");
      return -1;
    }
    if (D3D11Api_CreateBlendState(&alpha, &s.blend[1]) != kS_OK) {
      (void)LogPrintfUtf16(u"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n");
      return -1;
    }
  }
  // The order is a contract with the draw, which picks its samplers by these positions. Clamping
  // keeps a linear read at the picture's border from mixing in the opposite edge.
  const struct {
    uint32_t filter;
    D3D11_TEXTURE_ADDRESS_MODE address;
    const char16_t* failure;
  } kSamplers[3] = {
      {kD3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_MODE::CLAMP,
       u"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {kD3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_MODE::CLAMP,
       u"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
      {kD3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_MODE::WRAP,
       u"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
  };
  for (int i = 0; i < 3; ++i) {
    // A sampler that already exists is kept; making it again would overwrite the pointer and lose
    // the old object.
    if (s.sampler[i]) continue;
    const D3D11_SAMPLER_DESC desc = TransferSampler(kSamplers[i].filter, kSamplers[i].address);
    if (D3D11Api_CreateSamplerState(&desc, &s.sampler[i]) != kS_OK) {
      (void)LogPrintfUtf16(kSamplers[i].failure);
      return -1;
    }
  }
  if (!s.rasterizer) {
    // The quad winds clockwise on the picture, so culling back faces keeps it.
    const D3D11_RASTERIZER_DESC desc{D3D11_FILL_MODE::SOLID, D3D11_CULL_MODE::BACK, 0, 0, 0, 0, 1, 0, 0, 0};
    if (D3D11Api_CreateRasterizerState(&desc, &s.rasterizer) != kS_OK) {
      (void)LogPrintfUtf16(u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n");
      return -1;
    }
  }
  if (!s.depthStencil) {
    const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP,
                                          D3D11_COMPARISON_FUNC::ALWAYS};
    // Depth test, depth writing and stencil are off, so the quad is drawn whatever depth it has.
    const D3D11_DEPTH_STENCIL_DESC desc{0, 0, D3D11_COMPARISON_FUNC::ALWAYS, 0, 0xFF, 0xFF, keep, keep};
    if (D3D11Api_CreateDepthStencilState(&desc, &s.depthStencil) != kS_OK) {
      (void)LogPrintfUtf16(u"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n");
      return -1;
    }
  }
  if (CreateLayouts(s) != 0) {
    (void)LogPrintfUtf16(u"単純転送用の ID3D11InputLayout の作成に失敗しました\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

// Skips what is null, so it also serves after a creation that stopped halfway, and a second call
// does nothing.
int Graphics_D3D11_StretchRectStates_Release() {
  D3D11STRETCHRECTSTATES& s = g_D3D11StretchRectStates;
  for (auto*& sampler : s.sampler) ReleaseInto(sampler, D3D11Api_ReleaseSamplerState);
  ReleaseInto(s.rasterizer, D3D11Api_ReleaseRasterizerState);
  ReleaseInto(s.depthStencil, D3D11Api_ReleaseDepthStencilState);
  for (auto*& blend : s.blend) ReleaseInto(blend, D3D11Api_ReleaseBlendState);
  ReleaseInto(s.layout, D3D11Api_ReleaseInputLayout);
  ReleaseInto(s.layout8, D3D11Api_ReleaseInputLayout);
  return 0;
}

// Returns 0 at once when the buffer exists, without reading the screen size again; a new size
// takes effect only after a release. Otherwise it makes the textures and views, moves the current
// picture over, and makes the buffer the render target.
int Graphics_D3D11_SubBackBuffer_Setup() {
  D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  if (sub.texture) return 0;
  if (!D3D11Api_IsDeviceCreated()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  sub.width = width;
  sub.height = height;
  constexpr DXGI_FORMAT kFormat = DXGI_FORMAT::R8G8B8A8_UNORM;
  // Whatever fails below, nothing half-made stays: the next call starts again from scratch.
  const auto fail = [&](const char16_t* what) {
    (void)LogPrintfUtf16(what, static_cast<int>(kFormat), width, height);
    (void)Graphics_D3D11_SubBackBuffer_Release();  // Tear-down goes on whatever one step reports.
    return -1;
  };
  // One mip level, one sample, and bound both for drawing and for reading, because the finished
  // picture is itself the source of a later transfer or is drawn into directly.
  D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height),
                            1,
                            1,
                            kFormat,
                            1,
                            0,
                            D3D11_USAGE::DEFAULT,
                            kD3D11_BIND_SHADER_RESOURCE | kD3D11_BIND_RENDER_TARGET,
                            0,
                            0};
  // Local copies, because the check below can lower them; the screen's own setting stays
  // unchanged.
  uint32_t samples = g_D3D11ScreenMultisample.count, quality = g_D3D11ScreenMultisample.quality;
  if (samples >= 2 && D3D11Api_GetFeatureLevel() >= 0xA000) {
    (void)D3D11Api_CheckMultisampleQualityLevels(kFormat, &samples, &quality, 0);  // Not strict: it only lowers them.
    // Tested again after the check: if 4 samples were lowered to 1, no multisample texture is made
    // and drawing goes to the plain one.
    if (samples >= 2) {
      D3D11_TEXTURE2D_DESC multisample = desc;
      multisample.SampleCount = samples;
      multisample.SampleQuality = quality;
      if (D3D11Api_CreateTexture2D(&multisample, nullptr, &sub.multisampleTexture) != kS_OK) {
        return fail(
            u"サブバックバッファマルチサンプリング用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
      }
    }
  }
  if (D3D11Api_CreateTexture2D(&desc, nullptr, &sub.texture) != kS_OK) {
    return fail(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }
  // Drawing goes to the multisample texture when there is one. The shader view made below reads
  // the single-sample texture, so the two are different textures in that case.
  ID3D11Texture2D* target = sub.multisampleTexture ? sub.multisampleTexture : sub.texture;
  // The view kind has to fit the texture: 6 for the multisample target, 4 for the plain one. The
  // shader view is 4 either way.
  const D3D11_VIEW_DESC target_desc{kFormat, sub.multisampleTexture ? 6u : 4u, 0, 0, 1};
  if (D3D11Api_CreateRenderTargetView(target, &target_desc, &sub.targetView) != kS_OK) {
    return fail(u"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }
  const D3D11_VIEW_DESC view_desc{kFormat, 4, 0, 0, 1};
  if (D3D11Api_CreateShaderResourceView(sub.texture, &view_desc, &sub.view) != kS_OK) {
    return fail(u"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
  }

  // What was drawn so far moves over, and the window's back buffer is left transparent black.
  const D3D11WINDOWTARGET& main = g_D3D11WindowTargets.targets[0];
  // The stretch needs the texture for its size and the view for reading, so both are tested.
  if (main.backBuffer && main.view) {
    // The area both buffers share. For a 640 x 480 buffer and an 800 x 600 window it is 640 x 480;
    // as source and destination use the same rectangle, pixels are copied one to one.
    const D3D11RECT kept{0, 0, std::min(width, static_cast<int>(main.backBufferDesc.Width)),
                         std::min(height, static_cast<int>(main.backBufferDesc.Height))};
    // Without the copy the frame drawn so far is lost, once; the sub back buffer itself is sound.
    (void)Graphics_D3D11_StretchTextureRect(
        {.source = {main.backBuffer, main.view, kept}, .destination = {target, sub.targetView, kept}});
  }
  // Has to follow the copy, which still reads the window's picture.
  if (main.targetView) {
    const float clear[4] = {0, 0, 0, 0};
    D3D11Api_ClearRenderTargetView(main.targetView, clear);
  }
  // The force flag overrides the cache's comparison of old and new values, so the new target is
  // set in any case. It goes back to 0 right after, or later setters would repeat values that have
  // not changed.
  g_D3D11DeviceState.force = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetRenderTarget(target, sub.targetView, 0);
  g_D3D11DeviceState.force = 0;
  return 0;
}

// Also cleans up after a setup that stopped halfway, as null members are skipped. Nulling the
// texture is what lets the next setup start over; the stored width and height stay.
int Graphics_D3D11_SubBackBuffer_Release() {
  D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  ReleaseInto(sub.view, D3D11Api_ReleaseShaderResourceView);
  ReleaseInto(sub.targetView, D3D11Api_ReleaseRenderTargetView);
  ReleaseInto(sub.multisampleTexture, D3D11Api_ReleaseTexture2D);
  ReleaseInto(sub.texture, D3D11Api_ReleaseTexture2D);
  return 0;
}

// Asks for the buffer only in full screen with a resolution mode other than 0. Repeated calls cost
// little, because the setup returns early once the texture exists. A buffer that is no longer
// wanted is not released here.
int Graphics_D3D11_SubBackBuffer_Ensure() {
  // Always 0: without a sub back buffer the screen's drawing stays on the window's back buffer.
  if (!IsWindowMode() && GetFullScreenResModeInUse() != 0) (void)Graphics_D3D11_SubBackBuffer_Setup();
  return 0;
}

}  // namespace ReZev
