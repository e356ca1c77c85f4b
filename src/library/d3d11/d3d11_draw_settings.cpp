#include "library/d3d11/d3d11_draw_settings.h"

#include <algorithm>
#include <cstring>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/transform.h"

namespace ReZev {
namespace {

using Address = D3D11_TEXTURE_ADDRESS_MODE;
constexpr int kClampedSamplers = 4;

[[nodiscard]] D3D11DRAWCACHE& Cache() { return g_D3D11DrawCache; }
[[nodiscard]] D3D11DEVICESTATE& State() { return g_D3D11DeviceState; }
[[nodiscard]] bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

// A setter goes on when the value changed or the force flag asks for every value again.
[[nodiscard]] bool Unchanged(bool same) { return same && !State().force; }

void FlushBeforeChange() { Graphics_D3D11_StateCache_FlushPending(); }

void MarkShaderRefresh() {
  Cache().shaderRefresh = 1;
  State().changed = 1;
}

[[nodiscard]] float* PixelBase(int reg) {
  D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(D3D11_CB_PS_BASE);
  return record ? record->Register(reg) : nullptr;
}
void MarkPixelBaseChanged() {
  if (D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(D3D11_CB_PS_BASE)) record->changed = 1;
}

void ApplyLighting(int flags) {
  const D3D11DEVICESTATE& s = State();
  if ((flags & kD3D11DrawLighting) && !g_GraphicsCore.lightingOff) {
    if (g_GraphicsCore.lightsChanged) {
      (void)RefreshLightsToDevice();  // Always 0: the lights are sent as they are.
    } else if (s.lighting == 0) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetLightingEnable(1);
    }
  } else if (s.lighting == 1) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetLightingEnable(0);
  }
}

// A model draw leaves its own material on the device; ordinary drawing takes the graphics core's again.
void ApplyMaterial() {
  if (!g_GraphicsCore.materialChanged) return;
  g_GraphicsCore.materialChanged = 0;
  const GRAPHICSMATERIAL& m = g_GraphicsCore.material;
  const auto colour = [](const float(&c)[4]) { return D3D11COLOR{c[0], c[1], c[2], c[3]}; };
  (void)Graphics_D3D11_StateCache_SetMaterial(
      {colour(m.diffuse), colour(m.ambient), colour(m.specular), colour(m.emissive), m.power});
}

void ApplyMaterialSources(int flags) {
  const DRAWSETTINGS& d = g_DrawSettings;
  const D3D11DEVICESTATE& s = State();
  const int diffuse = d.noVertexDiffuse ? 0 : 1, specular = d.noVertexSpecular ? 0 : 1;
  // The cache refuses only without a device, when there is nothing to draw.
  if (s.diffuseFromVertex != diffuse) (void)Graphics_D3D11_StateCache_SetDiffuseMaterialSource(diffuse);
  if (s.specularFromVertex != specular) (void)Graphics_D3D11_StateCache_SetSpecularMaterialSource(specular);
  (void)Graphics_D3D11_StateCache_SetSpecularEnable((flags & kD3D11DrawSpecular) && !d.specularOff ? 1 : 0);
}

void ApplyDepth(int flags) {
  const DRAWSETTINGS& d = g_DrawSettings;
  const bool two_d = flags & kD3D11DrawDepth2D;
  const int enable = two_d ? d.zEnable2D : d.zEnable3D, write = two_d ? d.zWrite2D : d.zWrite3D;
  const int func = two_d ? d.zFunc2D : d.zFunc3D, bias = two_d ? d.zBias2D : d.zBias3D;
  D3D11DEVICESTATE& s = State();
  if (enable) {
    // The cache refuses only without a device, when there is nothing to draw.
    if (s.depthStencil.DepthEnable != enable) (void)Graphics_D3D11_StateCache_SetZEnable(enable);
    if (static_cast<int>(s.depthStencil.DepthWriteMask) != write)
      (void)Graphics_D3D11_StateCache_SetZWriteEnable(write);
    const auto comparison = static_cast<D3D11_COMPARISON_FUNC>(func);
    // The cache refuses only without a device, when there is nothing to draw.
    if (s.depthStencil.DepthFunc != comparison) (void)Graphics_D3D11_StateCache_SetZFunc(comparison);
    if (s.rasterizer.DepthBias != bias) (void)Graphics_D3D11_StateCache_SetDepthBias(bias);
    return;
  }
  // The cache refuses only without a device, when there is nothing to draw.
  if (s.depthStencil.DepthEnable) (void)Graphics_D3D11_StateCache_SetZEnable(0);
  if (s.depthStencil.DepthWriteMask) {
    FlushBeforeChange();
    s.depthStencil.DepthWriteMask = 0;
    s.depthStencilDirty = 1;
    s.changed = 1;
  }
}

// Which of the texture's two ways of being transparent the pixel stage uses. A transparent colour is cut out by
// the alpha test only when nothing blends it and no filter spreads it over neighbouring pixels.
void ChooseTransparencySwitches(int flags, int* alphaChannel, int* transparentColour) {
  *alphaChannel = *transparentColour = 0;
  if (!(flags & kD3D11DrawTransparent) || !(flags & kD3D11DrawTextured)) return;
  if (!(flags & (kD3D11DrawAlphaChannel | kD3D11DrawTransparentColour))) return;
  const DRAWSETTINGS& d = g_DrawSettings;
  const bool blended = d.blendMode != kBlendNone && d.blendMode != kBlendKeep;
  if (blended || (!(flags & kD3D11DrawWholePixels) && d.drawMode == 1)) {
    *alphaChannel = 1;
    return;
  }
  *alphaChannel = (flags & kD3D11DrawAlphaChannel) ? 1 : 0;
  *transparentColour = (flags & kD3D11DrawTransparentColour) ? 1 : 0;
}

void CustomValues(int out[7]) {
  const DRAWSETTINGS& d = g_DrawSettings;
  const int values[7] = {d.customBlendEnable,   d.customBlendSrc,       d.customBlendDest,   d.customBlendOp,
                         d.customBlendSrcAlpha, d.customBlendDestAlpha, d.customBlendOpAlpha};
  std::copy_n(values, 7, out);
}

[[nodiscard]] bool SameCustom(const D3D11BLENDSETTING& b, const int c[7]) {
  return b.enable == c[0] && b.source == c[1] && b.destination == c[2] && b.operation == c[3] &&
         b.alphaSource == c[4] && b.alphaDestination == c[5] && b.alphaOperation == c[6];
}

void ApplyPixelStage(int flags) {
  int alpha_channel = 0, transparent_colour = 0;
  ChooseTransparencySwitches(flags, &alpha_channel, &transparent_colour);
  const DRAWSETTINGS& d = g_DrawSettings;
  D3D11DRAWCACHE& c = Cache();
  // The cache refuses only without a device, when there is nothing to draw.
  if (c.pixelVariant != d.pixelVariant) (void)Graphics_D3D11_SetDrawPixelVariantSwitch(d.pixelVariant);
  if (c.custom.keepDestinationAlpha != d.keepDestAlpha) (void)Graphics_D3D11_SetDrawKeepDestAlpha(d.keepDestAlpha);
  int custom[7];
  CustomValues(custom);
  if (c.blendMode != d.blendMode || !SameCustom(c.custom, custom) || c.alphaChannel != alpha_channel ||
      c.transparentColour != transparent_colour) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawBlendMode(d.blendMode, custom, transparent_colour, alpha_channel);
  }
  if (c.alphaTestMode != d.alphaTestMode || c.alphaTestRef != d.alphaTestRef)
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawAlphaTest(d.alphaTestMode, d.alphaTestRef);
  const auto builtin_shader_replaced = [&c] {
    const ID3D11PixelShader* current = State().pixelShader;
    return !current || current != c.refreshedShader;
  };
  const HandleValue user = g_GraphicsCore.userPixelShader;
  if (c.shaderRefresh || c.textureChanged || (user <= 0 && builtin_shader_replaced()))
    (void)Graphics_D3D11_RefreshDrawBlend();  // The cache refuses only without a device, when there is nothing to draw.
  if (user <= 0) return;
  // The caller's pixel shader takes the place of the built-in one; the textures and the blending that the refresh
  // set stay. A handle that no longer holds a pixel shader draws with the built-in one.
  if (Graphics_D3D11_StateCache_SetPixelShaderHandle(user) != 0 && builtin_shader_replaced())
    (void)Graphics_D3D11_RefreshDrawBlend();  // The cache refuses only without a device, when there is nothing to draw.
}

void ApplyCulling(int flags) {
  D3D11DEVICESTATE& s = State();
  if (flags & kD3D11DrawCull) {
    const int cached = s.rasterizer.CullMode == D3D11_CULL_MODE::BACK    ? 1
                       : s.rasterizer.CullMode == D3D11_CULL_MODE::FRONT ? 2
                                                                         : 0;
    // The cache refuses only without a device, when there is nothing to draw.
    if (cached != g_DrawSettings.cullMode) (void)Graphics_D3D11_StateCache_SetCullMode(g_DrawSettings.cullMode);
    return;
  }
  if (s.rasterizer.CullMode != D3D11_CULL_MODE::NONE) {
    FlushBeforeChange();
    s.rasterizer.CullMode = D3D11_CULL_MODE::NONE;
    s.rasterizerDirty = 1;
    s.changed = 1;
  }
}

void ApplySamplers(int flags) {
  const DRAWSETTINGS& d = g_DrawSettings;
  const D3D11DEVICESTATE& s = State();
  if (!(flags & kD3D11DrawAddressModes)) {
    for (int i = 0; i < kClampedSamplers; ++i) {
      const D3D11_SAMPLER_DESC& sampler = s.samplers[static_cast<size_t>(i)];
      if (sampler.AddressU != Address::CLAMP || sampler.AddressV != Address::CLAMP)
        // The cache refuses only without a device, when there is nothing to draw.
        (void)Graphics_D3D11_StateCache_SetTextureAddressUVW(Address::CLAMP, Address::CLAMP, Address::CLAMP, i);
    }
    return;
  }
  for (int i = 0; i < kD3D11Samplers; ++i) {
    const D3D11_SAMPLER_DESC& sampler = s.samplers[static_cast<size_t>(i)];
    const auto u = static_cast<Address>(d.addressModeU[i]), v = static_cast<Address>(d.addressModeV[i]);
    if (u == v) {
      // The cache refuses only without a device, when there is nothing to draw.
      if (sampler.AddressU != u || sampler.AddressV != v)
        (void)Graphics_D3D11_StateCache_SetTextureAddressUVW(u, u, u, i);
      continue;
    }
    // The cache refuses only without a device, when there is nothing to draw.
    if (sampler.AddressU != u) (void)Graphics_D3D11_StateCache_SetTextureAddressU(u, i);
    if (sampler.AddressV != v) (void)Graphics_D3D11_StateCache_SetTextureAddressV(v, i);
  }
}

}  // namespace

int Graphics_D3D11_RefreshDrawBlend() {
  const int result = Graphics_D3D11_StateCache_RefreshBlendState();
  Cache().refreshedShader = State().pixelShader;
  return result;
}

void Graphics_D3D11_ApplyDrawSettings(int flags) {
  const DRAWSETTINGS& d = g_DrawSettings;
  State().changed = 0;
  g_DrawSettingsChanged = 0;
  ApplyLighting(flags);
  ApplyMaterial();
  ApplyMaterialSources(flags);
  ApplyDepth(flags);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(d.fillMode));
  (void)Graphics_D3D11_StateCache_SetFogEnable((flags & kD3D11DrawFog) ? d.fogEnable : 0);
  if (!(flags & kD3D11DrawKeepPixelStage)) ApplyPixelStage(flags);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetDrawMode(d.drawMode);
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(d.maxAnisotropy, -1);
  ApplyCulling(flags);
  if (!g_Transform.textureTransformApplied) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetTextureTransform(g_Transform.textureTransformUse, g_Transform.textureTransform);
    g_Transform.textureTransformApplied = 1;
    State().changed = 1;
  }
  ApplySamplers(flags);
  Cache().lastFlags = flags;
  // The setters above mark the cache changed as they go; what they changed is now what the next drawing wants.
  State().changed = 0;
  g_DrawSettingsChanged = 0;
}

bool Graphics_D3D11_DrawSettingsStale(int flags) {
  return g_DrawSettingsChanged || State().changed || Cache().lastFlags != flags;
}

void Graphics_D3D11_PrepareDraw(int flags) {
  if (Graphics_D3D11_DrawSettingsStale(flags)) Graphics_D3D11_ApplyDrawSettings(flags);
}

int Graphics_D3D11_SetDrawTexture(ID3D11ShaderResourceView* view, ID3D11Texture2D* texture) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  const bool force = State().force != 0;
  if (c.drawTexture == view && !force) return 0;
  if (!force) FlushBeforeChange();
  if ((c.drawTexture == nullptr) != (view == nullptr)) c.shaderRefresh = 1;
  c.drawTexture = view;
  c.drawTextureResource = texture;
  c.textureChanged = 1;
  State().changed = 1;
  return 0;
}

int Graphics_D3D11_SetDrawBlendTexture(ID3D11ShaderResourceView* view, ID3D11Texture2D* texture, int width,
                                       int height) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  const bool force = State().force != 0;
  if (c.blendTexture == view && !force) return 0;
  if (!force) FlushBeforeChange();
  if ((c.blendTexture == nullptr) != (view == nullptr)) c.shaderRefresh = 1;
  c.blendTexture = view;
  c.blendTextureResource = texture;
  if (view) {
    c.blendWidth = static_cast<float>(width);
    c.blendHeight = static_cast<float>(height);
    c.blendInvWidth = 1.0f / c.blendWidth;
    c.blendInvHeight = 1.0f / c.blendHeight;
  }
  c.textureChanged = 1;
  State().changed = 1;
  return 0;
}

int Graphics_D3D11_SetDrawBlendGraphParam(int kind, const int* values) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  const bool force = State().force != 0;
  switch (kind) {
    case 0:
      if (!force && c.blendKind == 0 && c.blendParam == values[0]) return 0;
      if (!force) FlushBeforeChange();
      c.blendParam = values[0];
      break;
    case 1:
      if (!force && c.blendKind == 1 && c.blendPosition == values[0] && c.blendRange == values[1]) return 0;
      if (!force) FlushBeforeChange();
      c.blendPosition = values[0];
      c.blendRange = values[1];
      break;
    case 2:
      if (!force && c.blendKind == 2) return 0;
      if (!force) FlushBeforeChange();
      break;
    default:
      break;
  }
  c.blendKind = kind;
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_SetDrawBlendMode(int mode, const int custom[7], int transparentColour, int alphaChannel) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  if (Unchanged(c.blendMode == mode && SameCustom(c.custom, custom) && c.transparentColour == transparentColour &&
                c.alphaChannel == alphaChannel))
    return 0;
  FlushBeforeChange();
  c.blendMode = mode;
  c.custom.enable = custom[0];
  c.custom.source = custom[1];
  c.custom.destination = custom[2];
  c.custom.operation = custom[3];
  c.custom.alphaSource = custom[4];
  c.custom.alphaDestination = custom[5];
  c.custom.alphaOperation = custom[6];
  c.transparentColour = transparentColour;
  c.alphaChannel = alphaChannel;
  g_D3D11Shader3DInputs.blendMode = mode;
  g_D3D11Shader3DInputs.alphaChannel = alphaChannel;
  g_D3D11Shader3DInputs.transparentColour = transparentColour;
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_SetDrawAlphaTest(int mode, int reference) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  if (Unchanged(c.alphaTestMode == mode && c.alphaTestRef == reference)) return 0;
  FlushBeforeChange();
  c.alphaTestMode = mode;
  c.alphaTestRef = reference;
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_SetDrawKeepDestAlpha(int keep) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  if (Unchanged(c.custom.keepDestinationAlpha == keep)) return 0;
  FlushBeforeChange();
  c.custom.keepDestinationAlpha = keep;
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_SetDrawPixelVariantSwitch(int on) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  if (Unchanged(c.pixelVariant == on)) return 0;
  FlushBeforeChange();
  c.pixelVariant = on;
  g_D3D11Shader3DInputs.pixelVariant = on ? 1 : 0;
  if (float* r = PixelBase(kPsBaseVariants)) {
    std::fill_n(r, 3, on ? 1.0f : 0.0f);
    MarkPixelBaseChanged();
  }
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_SetDrawPixelIntSwitch(int on) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& c = Cache();
  if (Unchanged(c.pixelIntSwitch == on)) return 0;
  FlushBeforeChange();
  c.pixelIntSwitch = on;
  if (float* r = PixelBase(kPsBaseIntegers)) {
    const int32_t value = on ? 1 : 0;
    std::memcpy(&r[1], &value, sizeof value);
    MarkPixelBaseChanged();
  }
  MarkShaderRefresh();
  return 0;
}

int Graphics_D3D11_ReapplyDrawSettings() {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& s = State();
  D3D11DRAWCACHE& c = Cache();
  s.force = 1;
  (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);  // Always 0: the device is there.
  c.alphaChannel = c.transparentColour = 0;
  // Whatever was batched was written for the device that is gone.
  g_D3D11VertexBatch.count = 0;
  g_D3D11VertexBatch.write = g_D3D11VertexBatch.mapped;

  const int custom[7] = {c.custom.enable,      c.custom.source,           c.custom.destination,   c.custom.operation,
                         c.custom.alphaSource, c.custom.alphaDestination, c.custom.alphaOperation};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_SetDrawBlendMode(c.blendMode, custom, 0, 0);
  (void)Graphics_D3D11_SetDrawPixelVariantSwitch(c.pixelVariant);
  (void)Graphics_D3D11_SetDrawPixelSwitch3D(g_D3D11Shader3DInputs.pixelSwitch3D);
  (void)Graphics_D3D11_SetDrawPixelIntSwitch(c.pixelIntSwitch);
  (void)Graphics_D3D11_SetDrawKeepDestAlpha(c.custom.keepDestinationAlpha);
  // The new device's pixel constants start empty; the add colour is the one the draw settings hold.
  const int32_t* add = g_DrawSettings.addColor;
  (void)Graphics_D3D11_SetDrawAddColor(add[0], add[1], add[2]);  // -1 only without the device checked above.
  // So is the alpha test the blend refresh chose, which it sends again only when its choice changes.
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetAlphaTestRef(s.alphaTestRef);
  (void)Graphics_D3D11_StateCache_SetAlphaTestMode(static_cast<D3D11_COMPARISON_FUNC>(s.alphaTestMode));
  // The blend graph's texture went with the old device and was made again with the graphs: the blend draws
  // through the new one, with the values the cache kept.
  if (GRAPHDATA* blend = g_DrawSettings.blendGraph > 0 ? GetGraphData(g_DrawSettings.blendGraph) : nullptr) {
    const int values[2] = {c.blendKind == 1 ? c.blendPosition : c.blendParam, c.blendRange};
    (void)Graphics_D3D11_SetBlendGraphTexture(blend, c.blendKind, values);  // As above: the device is there.
  }
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(s.maxAnisotropy < 1 ? 1 : s.maxAnisotropy, -1);
  for (int i = 0; i < kD3D11Samplers; ++i) {
    const D3D11_SAMPLER_DESC sampler = s.samplers[static_cast<size_t>(i)];
    if (Graphics_D3D11_StateCache_SetTextureAddressU(sampler.AddressU, i) == 0 &&
        Graphics_D3D11_StateCache_SetTextureAddressV(sampler.AddressV, i) == 0)
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetTextureAddressW(sampler.AddressW, i);
  }
  Matrix4 transform;
  std::memcpy(transform.m, s.textureTransform, sizeof transform.m);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetTextureTransform(s.textureTransformUse, transform);

  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPrimitiveTopology(s.topology);
  (void)Graphics_D3D11_StateCache_SetFogEnable(s.fog);
  (void)Graphics_D3D11_StateCache_SetFogMode(s.fogMode);
  (void)Graphics_D3D11_StateCache_SetFogColor(s.fogColor);
  (void)Graphics_D3D11_StateCache_SetFogStartEnd(s.fogStart, s.fogEnd);
  (void)Graphics_D3D11_StateCache_SetFogDensity(s.fogDensity);
  // Matrices are always taken.
  (void)SetWorldMatrixD(g_Transform.world);
  (void)SetViewMatrixD(g_Transform.view);
  (void)SetProjectionMatrix(g_Transform.projection);
  (void)SetViewportMatrixD(g_Transform.viewport);
  Graphics_D3D11_StateCache_RefreshLightColors();
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetLightingEnable(s.lighting);
  for (int i = 0; i < kD3D11Lights; ++i) {
    const LIGHTPARAM light = s.lights[static_cast<size_t>(i)];
    if (light.type == 0) continue;
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetLight(i, light);
    (void)Graphics_D3D11_StateCache_SetLightEnable(i, s.lightEnabled[static_cast<size_t>(i)]);
  }
  s.force = 0;
  return Graphics_D3D11_StateCache_ReapplyAll();
}

}  // namespace ReZev
