#include "library/d3d9/d3d9_state_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"

namespace ReZev {

D3D9DEVICESTATE g_D3D9DeviceState;

namespace {

[[nodiscard]] D3D9DEVICESTATE& S() { return g_D3D9DeviceState; }
[[nodiscard]] bool Device() { return D3D9Api_IsDeviceCreated() != 0; }
[[nodiscard]] bool Forced() { return S().force != 0; }

void Flush() { Graphics_D3D9_FlushPendingDrawing(); }

// The common shape: compare unless forced, flush (not while forced, when `flush_forced` is false), issue, store.
template <typename T, typename Issue>
[[nodiscard]] int Set(T& cached, T value, Issue issue, bool flush_forced = true) {
  if (!Forced() && cached == value) return 0;
  if (!Forced() || flush_forced) Flush();
  const HRESULT result = issue();
  cached = value;
  S().changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

[[nodiscard]] int RenderState(int32_t& cached, int value, int state, uint32_t device_value, bool flush_forced = false) {
  return Set(
      cached, value, [&] { return D3D9Api_SetRenderState(state, device_value); }, flush_forced);
}

void Constant(int kind, int reg, const void* values) {
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, kind, 0, reg, values, 1, 1);
}

void FogConstants() {
  const auto& s = S();
  const float range = s.fog_end - s.fog_start;
  const float values[4] = {range != 0 ? s.fog_end / range : 0.0f, range != 0 ? -1.0f / range : 0.0f, s.fog_density,
                           2.71828f};
  Constant(0, 10, values);
}

void FogModeBools() {
  if (!g_GraphicsCore.GraphicsShaderValid) return;
  const int mode = S().fog_vertex_mode;
  const int32_t bools[3] = {mode == 3, mode == 1, mode == 2};
  for (int i = 0; i < 3; ++i) Constant(2, i, &bools[i]);
}

void SamplerState(int sampler, int state, int32_t& cached, int value) {
  if (!Forced() && cached == value) return;
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetSamplerState(static_cast<uint32_t>(sampler), state, static_cast<uint32_t>(value));
  cached = value;
}

[[nodiscard]] int SamplerCount() { return std::max(kD3D9CacheSamplers, S().stage_count); }

// The built-in shaders' registers for lighting: vertex shaders see lights 0..3, pixel shaders 0..5.
constexpr int kVertexFloat = 0, kVertexBool = 2, kPixelFloat = 3;
constexpr int kVertexLights = 4, kShaderLights = 6;
using Vec4 = std::array<float, 4>;

[[nodiscard]] Vec4 Times(const Vec4& a, const Vec4& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }

// A row vector (x, y, z, w) through a matrix of the library (rows for row vectors).
[[nodiscard]] Vec4 Through(const D3DMATRIX& m, float x, float y, float z, float w) {
  Vec4 out{};
  for (size_t c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + w * m.m[12 + c];
  return out;
}

// One register per column.
void MatrixConstants(int first, const D3DMATRIX& m) {
  for (int column = 0; column < 4; ++column) {
    const auto c = static_cast<size_t>(column);
    const Vec4 values{m.m[c], m.m[4 + c], m.m[8 + c], m.m[12 + c]};
    Constant(kVertexFloat, first + column, values.data());
  }
}

void MaterialSourceConstants() {
  const Vec4 sources{S().diffuse_material_source ? 1.0f : 0.0f, S().specular_material_source ? 1.0f : 0.0f, 0, 0};
  Constant(kVertexFloat, 43, sources.data());
}

// Position (a point) and direction (no translation) of light i in view space.
void LightPlacement(int i) {
  const auto& s = S();
  const auto& l = s.lights[static_cast<size_t>(i)];
  Vec4 position = Through(s.view, l.Position[0], l.Position[1], l.Position[2], 1.0f);
  Vec4 direction = Through(s.view, l.Direction[0], l.Direction[1], l.Direction[2], 0.0f);
  position[3] = 1.0f, direction[3] = 0.0f;
  if (i < kVertexLights) {
    Constant(kVertexFloat, 14 + 7 * i, position.data());
    Constant(kVertexFloat, 15 + 7 * i, direction.data());
  }
  Constant(kPixelFloat, 32 + 7 * i, position.data());
  Constant(kPixelFloat, 33 + 7 * i, direction.data());
}

// The seven registers of light i: placement, colours, range and attenuation, cone.
void LightConstants(int i) {
  const auto& s = S();
  const auto& l = s.lights[static_cast<size_t>(i)];
  LightPlacement(i);
  const Vec4 ambient = Times(l.Ambient, s.material.Ambient);
  const Vec4 range{l.Range * l.Range, l.Falloff, l.Attenuation0, l.Attenuation1};
  const float inner = std::cos(l.Theta / 2), outer = std::cos(l.Phi / 2);
  const Vec4 cone{l.Attenuation2, outer, inner - outer < 1e-7f ? 100000.0f : 1.0f / (inner - outer), 0.0f};
  const Vec4* rest[5] = {&l.Diffuse, &l.Specular, &ambient, &range, &cone};
  for (int r = 0; r < 5; ++r) {
    if (i < kVertexLights) Constant(kVertexFloat, 16 + 7 * i + r, rest[r]->data());
    Constant(kPixelFloat, 34 + 7 * i + r, rest[r]->data());
  }
  if (i < kVertexLights)
    for (int r = 0; r < 3; ++r) Constant(kPixelFloat, 9 + 3 * i + r, rest[r]->data());
}

}  // namespace

int Graphics_D3D9_StateCache_SetZEnable(int value) {
  if (!Device()) return -1;
  return RenderState(S().z_enable, value, D3DRS::ZENABLE, value == 1 ? 1 : 0);
}

int Graphics_D3D9_StateCache_SetZWriteEnable(int value) {
  if (!Device()) return -1;
  return RenderState(S().z_write, value, D3DRS::ZWRITEENABLE, static_cast<uint32_t>(value));
}

int Graphics_D3D9_StateCache_SetZFunc(int func) {
  if (!Device()) return -1;
  return RenderState(S().z_func, func, D3DRS::ZFUNC, static_cast<uint32_t>(func));
}

int Graphics_D3D9_StateCache_SetFillMode(int mode) {
  if (!Device()) return -1;
  return RenderState(S().fill_mode, mode, D3DRS::FILLMODE, static_cast<uint32_t>(mode));
}

int Graphics_D3D9_StateCache_SetShadeMode(int mode) {
  if (!Device()) return 0;
  return RenderState(S().shade_mode, mode, D3DRS::SHADEMODE, static_cast<uint32_t>(mode));
}

int Graphics_D3D9_StateCache_SetCullMode(int code) {
  if (!Device()) return 0;
  const uint32_t cull = code == 0 ? D3DCULL::NONE : code == 2 ? D3DCULL::CW : D3DCULL::CCW;
  return RenderState(S().cull_code, code, D3DRS::CULLMODE, cull);
}

int Graphics_D3D9_StateCache_SetDepthBias(int bias) {
  if (!Device()) return -1;
  return RenderState(S().depth_bias, bias, D3DRS::DEPTHBIAS, static_cast<uint32_t>(bias));
}

int Graphics_D3D9_StateCache_SetLightingEnable(int on) {
  if (!Device()) return 0;
  auto& s = S();
  if (!Forced() && s.lighting == on) return 0;
  const HRESULT result = D3D9Api_SetRenderState(D3DRS::LIGHTING, static_cast<uint32_t>(on));
  s.lighting = on;
  s.changed = 1;
  // The selection is made again before the next draw.
  (void)Graphics_Hardware_RefreshShaderSelection();  // Unlit, the lit shaders' numbers take no light.
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetSpecularEnable(int on) {
  if (!Device()) return 0;
  return RenderState(S().specular, on, D3DRS::SPECULARENABLE, static_cast<uint32_t>(on));
}

int Graphics_D3D9_StateCache_SetFogEnable(int on) {
  if (!Device()) return 0;
  const int result = RenderState(S().fog, on, D3DRS::FOGENABLE, static_cast<uint32_t>(on), true);
  if (g_GraphicsCore.GraphicsShaderValid) {
    const int32_t value = on;
    Constant(2, 3, &value);
  }
  (void)Graphics_Hardware_RefreshShaderSelection();  // The selection is made again before the next draw.
  return result;
}

int Graphics_D3D9_StateCache_SetFogVertexMode(int mode) {
  if (!Device()) return 0;
  const int result = RenderState(S().fog_vertex_mode, mode, D3DRS::FOGVERTEXMODE, static_cast<uint32_t>(mode), true);
  FogModeBools();
  (void)Graphics_Hardware_RefreshShaderSelection();  // The selection is made again before the next draw.
  return result;
}

int Graphics_D3D9_StateCache_SetFogColor(uint32_t rgb) {
  if (!Device()) return 0;
  auto& s = S();
  if (!Forced() && s.fog_colour == rgb) return 0;
  Flush();
  const HRESULT result = D3D9Api_SetRenderState(D3DRS::FOGCOLOR, rgb);
  s.fog_colour = rgb;
  s.changed = 1;
  const float values[4] = {static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                           static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f,
                           1.0f};
  Constant(3, 8, values);
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end) {
  if (!Device()) return 0;
  auto& s = S();
  Flush();
  bool ok = true;
  if (Forced() || s.fog_start != start) {
    ok &= D3D9Api_SetRenderState(D3DRS::FOGSTART, std::bit_cast<uint32_t>(start)) == kD3D_OK;
    s.fog_start = start;
    s.changed = 1;
    FogConstants();
  }
  if (Forced() || s.fog_end != end) {
    ok &= D3D9Api_SetRenderState(D3DRS::FOGEND, std::bit_cast<uint32_t>(end)) == kD3D_OK;
    s.fog_end = end;
    s.changed = 1;
    FogConstants();
  }
  return ok ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetFogDensity(float density) {
  if (!Device()) return 0;
  auto& s = S();
  if (!Forced() && s.fog_density == density) return 0;
  Flush();
  const HRESULT result = D3D9Api_SetRenderState(D3DRS::FOGDENSITY, std::bit_cast<uint32_t>(density));
  s.fog_density = density;
  s.changed = 1;
  FogConstants();
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetDrawMode(int mode) {
  if (mode < 0 || mode > 2) return -1;
  if (!Device()) return 0;
  auto& s = S();
  if (!Forced() && s.draw_mode == mode) return 0;
  if (!Forced()) Flush();
  constexpr int kFilters[3][3] = {{D3DTEXF::POINT, D3DTEXF::POINT, D3DTEXF::POINT},
                                  {D3DTEXF::LINEAR, D3DTEXF::LINEAR, D3DTEXF::LINEAR},
                                  {D3DTEXF::ANISOTROPIC, D3DTEXF::ANISOTROPIC, D3DTEXF::LINEAR}};
  const auto& f = kFilters[mode];
  for (int i = 0; i < std::min(SamplerCount(), kD3D9CacheSamplers); ++i) {
    auto& sampler = s.samplers[static_cast<size_t>(i)];
    SamplerState(i, D3DSAMP::MAGFILTER, sampler.mag_filter, f[0]);
    SamplerState(i, D3DSAMP::MINFILTER, sampler.min_filter, f[1]);
    SamplerState(i, D3DSAMP::MIPFILTER, sampler.mip_filter, f[2]);
  }
  s.draw_mode = mode;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter) {
  if (!Device() || sampler < 0 || sampler >= kD3D9CacheSamplers || kind < 16 || kind > 18) return 0;
  auto& cached = S().samplers[static_cast<size_t>(sampler)];
  int32_t* field = kind == 16 ? &cached.mag_filter : kind == 17 ? &cached.min_filter : &cached.mip_filter;
  SamplerState(sampler,
               kind == 16   ? D3DSAMP::MAGFILTER
               : kind == 17 ? D3DSAMP::MINFILTER
                            : D3DSAMP::MIPFILTER,
               *field, filter);
  S().draw_mode = 3;
  S().changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler) {
  if (sampler > 15) return -1;
  if (!Device()) return 0;
  auto& s = S();
  if (sampler >= 0) {
    auto& c = s.samplers[static_cast<size_t>(sampler)];
    if (!Forced() && c.address_u == mode && c.address_v == mode && c.address_w == mode) return 0;
    Flush();
    SamplerState(sampler, D3DSAMP::ADDRESSU, c.address_u, mode);
    SamplerState(sampler, D3DSAMP::ADDRESSV, c.address_v, mode);
    SamplerState(sampler, D3DSAMP::ADDRESSW, c.address_w, mode);
    s.changed = 1;
    return 0;
  }
  bool all = true;
  for (const auto& c : s.samplers) all &= c.address_u == mode && c.address_v == mode && c.address_w == mode;
  if (!Forced() && all) return 0;
  Flush();
  for (int i = 0; i < kD3D9CacheSamplers; ++i) {
    auto& c = s.samplers[static_cast<size_t>(i)];
    for (const int state : {D3DSAMP::ADDRESSU, D3DSAMP::ADDRESSV, D3DSAMP::ADDRESSW})
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetSamplerState(static_cast<uint32_t>(i), state, static_cast<uint32_t>(mode));
    c.address_u = c.address_v = c.address_w = mode;
  }
  s.changed = 1;
  return 0;
}

namespace {

/// Sets one address axis of one sampler (all with -1); -1 above 15.
[[nodiscard]] int SetAddressAxis(int mode, int sampler, int state, int32_t D3D9SAMPLERSTATE::*axis) {
  if (sampler > 15) return -1;
  if (!Device()) return 0;
  auto& s = S();
  const int first = sampler >= 0 ? sampler : 0, last = sampler >= 0 ? sampler : kD3D9CacheSamplers - 1;
  bool same = true;
  for (int i = first; i <= last; ++i) same &= s.samplers[static_cast<size_t>(i)].*axis == mode;
  if (!Forced() && same) return 0;
  Flush();
  for (int i = first; i <= last; ++i) SamplerState(i, state, s.samplers[static_cast<size_t>(i)].*axis, mode);
  s.changed = 1;
  return 0;
}

}  // namespace

int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler) {
  return SetAddressAxis(mode, sampler, D3DSAMP::ADDRESSU, &D3D9SAMPLERSTATE::address_u);
}

int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler) {
  return SetAddressAxis(mode, sampler, D3DSAMP::ADDRESSV, &D3D9SAMPLERSTATE::address_v);
}

int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler) {
  return SetAddressAxis(mode, sampler, D3DSAMP::ADDRESSW, &D3D9SAMPLERSTATE::address_w);
}

int Graphics_D3D9_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler) {
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetTextureAddressU(u, sampler);
  (void)Graphics_D3D9_StateCache_SetTextureAddressV(v, sampler);
  return Graphics_D3D9_StateCache_SetTextureAddressW(w, sampler);
}

int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
  if (!Device()) return 0;
  auto& s = S();
  // The stage records are what the blend refresh compares with, so each index sent is stored there too.
  for (int stage = 0; stage < std::min(s.stage_count, kD3D9MaxStages); ++stage) {
    int32_t& cached = g_D3D9AppliedBlend.stages[static_cast<size_t>(stage)].texcoord_index;
    if (!Forced() && cached == stage) continue;
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetTextureStageState(static_cast<uint32_t>(stage), D3DTSS::TEXCOORDINDEX,
                                       static_cast<uint32_t>(stage));
    cached = stage;
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
  if (!Device() || sampler > 15) return 0;
  auto& s = S();
  D3DCAPS9 caps;
  (void)D3D9Api_Device_GetDeviceCaps(&caps);  // The device was checked above.
  value = value <= 0 ? 1 : std::min(value, static_cast<int>(std::max(caps.MaxAnisotropy, 1u)));
  if (sampler >= 0) {
    SamplerState(sampler, D3DSAMP::MAXANISOTROPY, s.samplers[static_cast<size_t>(sampler)].max_anisotropy, value);
    s.max_anisotropy = -1;
    s.changed = 1;
    return 0;
  }
  if (!Forced() && s.max_anisotropy == value) return 0;
  Flush();
  const int samplers = std::min(std::max(4, s.stage_count), kD3D9CacheSamplers);
  for (int i = 0; i < samplers; ++i)
    SamplerState(i, D3DSAMP::MAXANISOTROPY, s.samplers[static_cast<size_t>(i)].max_anisotropy, value);
  s.max_anisotropy = value;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetDiffuseMaterialSource(int from_vertex) {
  if (!Device()) return 0;
  const int result =
      RenderState(S().diffuse_material_source, from_vertex, D3DRS::DIFFUSEMATERIALSOURCE, from_vertex ? 1u : 0u);
  MaterialSourceConstants();
  return result;
}

int Graphics_D3D9_StateCache_SetSpecularMaterialSource(int from_vertex) {
  if (!Device()) return 0;
  const int result =
      RenderState(S().specular_material_source, from_vertex, D3DRS::SPECULARMATERIALSOURCE, from_vertex ? 2u : 0u);
  MaterialSourceConstants();
  return result;
}

void Graphics_D3D9_StateCache_RefreshLightColors() {
  const auto& s = S();
  const auto& m = s.material;
  for (int i = 0; i <= s.highest_light && i < kShaderLights; ++i) {
    if (!s.light_enabled[static_cast<size_t>(i)]) continue;
    const Vec4 ambient = Times(s.lights[static_cast<size_t>(i)].Ambient, m.Ambient);
    if (i < kVertexLights) {
      Constant(kVertexFloat, 18 + 7 * i, ambient.data());
      Constant(kPixelFloat, 11 + 3 * i, ambient.data());
    }
    Constant(kPixelFloat, 36 + 7 * i, ambient.data());
  }
  Vec4 scene = Times(s.ambient, m.Ambient);
  for (size_t c = 0; c < 4; ++c) scene[c] += m.Emissive[c];
  Constant(kVertexFloat, 1, scene.data());
  Constant(kPixelFloat, 1, scene.data());
}

int Graphics_D3D9_StateCache_SetAmbientColor(uint32_t argb) {
  if (!Device()) return 0;
  Flush();
  auto& s = S();
  const HRESULT result = D3D9Api_SetRenderState(D3DRS::AMBIENT, argb);
  s.ambient = {static_cast<float>((argb >> 16) & 0xff) / 255.0f, static_cast<float>((argb >> 8) & 0xff) / 255.0f,
               static_cast<float>(argb & 0xff) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
  Graphics_D3D9_StateCache_RefreshLightColors();
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetLightEnable(int light, int on) {
  if (!Device() || light < 0) return -1;
  Flush();
  auto& s = S();
  if (light < kD3D9CacheLights) {
    s.light_enabled[static_cast<size_t>(light)] = on ? 1 : 0;
    if (on) {
      s.highest_light = std::max(s.highest_light, light);
    } else if (light == s.highest_light) {
      int index = light;
      while (index > 0 && !s.light_enabled[static_cast<size_t>(index)]) --index;
      s.highest_light = index;
    }
    Graphics_D3D9_StateCache_RefreshLightColors();
  }
  if (light < kVertexLights && g_GraphicsCore.GraphicsShaderValid) {
    const int32_t flag = on ? 1 : 0;
    Constant(kVertexBool, 4 + 3 * light, &flag);
  }
  (void)Graphics_Hardware_RefreshShaderSelection();  // The selection is made again before the next draw.
  const HRESULT result = D3D9Api_LightEnable(static_cast<uint32_t>(light), on);
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetLight(int light, const D3DLIGHT9& record) {
  if (!Device() || light < 0) return -1;
  Flush();
  auto& s = S();
  if (light < kD3D9CacheLights) s.lights[static_cast<size_t>(light)] = record;
  if (light < kShaderLights) LightConstants(light);
  if (light < kD3D9CacheLights) Graphics_D3D9_StateCache_RefreshLightColors();
  if (light < kVertexLights) {
    const int32_t point_or_spot = record.Type == 1 || record.Type == 2, spot = record.Type == 2;
    Constant(kVertexBool, 5 + 3 * light, &point_or_spot);
    Constant(kVertexBool, 6 + 3 * light, &spot);
  }
  (void)Graphics_Hardware_RefreshShaderSelection();  // The selection is made again before the next draw.
  const HRESULT result = D3D9Api_SetLight(static_cast<uint32_t>(light), &record);
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9& material) {
  if (!Device()) return 0;
  auto& s = S();
  const auto& m = s.material;
  std::array<float, 4> global{};
  std::copy_n(g_GraphicsCore.globalAmbient, 4, global.begin());
  const bool same = m.Diffuse == material.Diffuse && m.Ambient == material.Ambient && m.Specular == material.Specular &&
                    m.Emissive == material.Emissive && m.Power == material.Power && s.global_ambient == global;
  if (same && !Forced()) return 0;
  if (!Forced()) Flush();
  s.material = material;
  s.global_ambient = global;
  const Vec4 power{material.Power, global[0], global[1], global[2]};
  Constant(kVertexFloat, 11, material.Diffuse.data());
  Constant(kVertexFloat, 12, material.Specular.data());
  Constant(kVertexFloat, 13, power.data());
  Constant(kPixelFloat, 2, material.Diffuse.data());
  Constant(kPixelFloat, 3, material.Specular.data());
  Constant(kPixelFloat, 4, power.data());
  Graphics_D3D9_StateCache_RefreshLightColors();
  const HRESULT result = D3D9Api_SetMaterial(&material);
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetViewMatrix(const D3DMATRIX& matrix) {
  if (!Device()) return -1;
  auto& s = S();
  const HRESULT result = D3D9Api_SetTransform(kD3DTS_VIEW, &matrix);
  s.view = matrix;
  MatrixConstants(6, matrix);
  for (int i = 0; i < kShaderLights; ++i) LightPlacement(i);
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetWorldMatrix(const D3DMATRIX& matrix) {
  if (!Device()) return -1;
  const HRESULT result = D3D9Api_SetTransform(kD3DTS_WORLD, &matrix);
  MatrixConstants(94, matrix);
  S().changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetTextureTransform(int use, const D3DMATRIX& matrix, int stage) {
  if (!Device()) return -1;
  auto& s = S();
  const bool on = use == 1;
  const auto flags = [](bool enabled) { return enabled ? kD3DTTFF_COUNT3 : kD3DTTFF_DISABLE; };
  if (stage < 0) {
    Flush();
    for (int i = 0; i < kD3D9CacheSamplers; ++i) {
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetTextureStageState(static_cast<uint32_t>(i), D3DTSS::TEXTURETRANSFORMFLAGS, flags(on));
      if (on && i < 4) (void)D3D9Api_SetTransform(kD3DTS_TEXTURE0 + i, &matrix);
    }
    for (size_t i = 0; i < 4; ++i) {
      s.texture_transform_use[i] = use;
      s.texture_transform[i] = matrix;
    }
    s.changed = 1;
    return 0;
  }
  if (stage >= std::min(s.stage_count, kD3D9CacheSamplers)) return 0;
  const auto index = static_cast<size_t>(stage);
  const bool was_on = s.texture_transform_use[index] == 1;
  if (!was_on && !on) return 0;
  Flush();
  if (!on) {
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetTextureStageState(static_cast<uint32_t>(stage), D3DTSS::TEXTURETRANSFORMFLAGS, kD3DTTFF_DISABLE);
  } else {
    // A forced pass sends the flags too: a new device starts with every stage's transform off.
    if (!was_on || Forced())
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetTextureStageState(static_cast<uint32_t>(stage), D3DTSS::TEXTURETRANSFORMFLAGS, kD3DTTFF_COUNT3);
    (void)D3D9Api_SetTransform(kD3DTS_TEXTURE0 + stage, &matrix);
  }
  s.texture_transform_use[index] = use;
  s.texture_transform[index] = matrix;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9& viewport) {
  if (!Device()) return -1;
  auto& s = S();
  const auto& v = s.viewport;
  if (!Forced() && v.X == viewport.X && v.Y == viewport.Y && v.Width == viewport.Width && v.Height == viewport.Height)
    return 0;
  if (!Forced()) Flush();
  (void)Graphics_D3D9_EndScene();  // The next drawing opens a new scene and prepares in full.
  const HRESULT result = D3D9Api_SetViewport(&viewport);
  if (result != kD3D_OK) {
    (void)LogPrintfUtf16(u"ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(result));
    return -1;
  }
  s.viewport = viewport;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2) {
  // Unsigned: corners at the two ends of the int range give a size the device refuses instead of an overflow.
  const auto ux1 = static_cast<uint32_t>(x1), uy1 = static_cast<uint32_t>(y1);
  D3DVIEWPORT9 viewport{ux1, uy1, static_cast<uint32_t>(x2) - ux1, static_cast<uint32_t>(y2) - uy1, 0.0f, 1.0f};
  return Graphics_D3D9_StateCache_SetViewport(viewport);
}

int Graphics_D3D9_StateCache_SetScissorRect(const RECT& rect) {
  if (!Device()) return -1;
  auto& s = S();
  const auto& r = s.scissor;
  if (!Forced() && r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom)
    return 0;
  if (!Forced()) Flush();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const HRESULT result = D3D9Api_SetScissorRect(&rect);
  s.scissor = rect;
  s.changed = 1;
  return result == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int target) {
  if (!Device() || target < 0 || target >= kD3D9CacheTargets) return -1;
  auto& s = S();
  auto& cached = s.targets[static_cast<size_t>(target)];
  if (!Forced() && cached == surface) return 0;
  Flush();
  if (D3D9Api_SetRenderTarget(static_cast<uint32_t>(target), surface) != kD3D_OK) return -1;
  cached = surface;
  s.changed = 1;
  if (target == 0 && surface) {
    D3DSURFACE_DESC desc;
    (void)D3DApi_GetDesc(surface, &desc);                      // Of the surface in hand.
    s.viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};  // The device set it with the target.
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetFVF(uint32_t fvf) {
  if (!Device()) return -1;
  auto& s = S();
  if (s.declaration || Forced()) {
    (void)D3D9Api_SetVertexDeclaration(nullptr);  // The device refuses only once it is gone, or a stage out of range.
    s.declaration = nullptr;
  }
  s.fvf = 0;
  if (fvf == 0 && !Forced()) return 0;
  if (D3D9Api_SetFVF(fvf) != kD3D_OK) return -1;
  s.fvf = fvf;
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (!Device()) return -1;
  auto& s = S();
  s.fvf = 0;
  if (!Forced() && s.declaration == declaration) return 0;
  if (D3D9Api_SetVertexDeclaration(declaration) != kD3D_OK) return -1;
  s.declaration = declaration;
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int kept) {
  auto& s = S();
  if (!Forced() && s.vertex_shader == shader) return 0;
  if (!Device()) return -1;
  if (D3D9Api_SetVertexShader(shader) != kD3D_OK) return -1;
  s.vertex_shader = shader;
  s.vertex_shader_kept = kept;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int kept) {
  auto& s = S();
  if (!Forced() && s.pixel_shader == shader) return 0;
  if (!Device()) return -1;
  if (D3D9Api_SetPixelShader(shader) != kD3D_OK) return -1;
  s.pixel_shader = shader;
  s.pixel_shader_kept = kept;
  if (!kept) s.changed = 1;
  return 0;
}

namespace {

// The device object of a Shader handle, or null.
[[nodiscard]] IDirect3DShader9* ShaderOfHandle(int handle) {
  if (handle <= 0) return nullptr;
  SHADERDATA* shader = GetShaderData(handle);
  if (shader == nullptr || shader->platform == nullptr) return nullptr;
  return static_cast<IDirect3DShader9*>(shader->platform->objects[0]);
}

}  // namespace

int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle) {
  IDirect3DShader9* shader = ShaderOfHandle(handle);
  return shader ? Graphics_D3D9_StateCache_SetVertexShader(shader, 1) : -1;
}

int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle) {
  IDirect3DShader9* shader = ShaderOfHandle(handle);
  return shader ? Graphics_D3D9_StateCache_SetPixelShader(shader, 1) : -1;
}

int Graphics_D3D9_StateCache_SetVertexDeclarationOfKind(int tangent_space, int skin, int texcoords) {
  IDirect3DVertexDeclaration9* declaration =
      g_D3D9VertexDecls.model[static_cast<size_t>(D3D9ModelDeclarationNumber(tangent_space, skin, texcoords))];
  if (!declaration) return -1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetVertexDeclaration(declaration);
  return 0;
}

int Graphics_D3D9_StateCache_ClearVertexShader(int keep) {
  if (!Device()) return -1;
  auto& s = S();
  if (!Forced() && ((s.vertex_shader_kept && keep) || !s.vertex_shader)) return 0;
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetVertexShader(nullptr);
  (void)D3D9Api_SetVertexDeclaration(nullptr);
  s.vertex_shader = nullptr;
  s.vertex_shader_kept = 0;
  s.declaration = nullptr;
  s.fvf = 0;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_ClearPixelShader(int keep) {
  if (!Device()) return -1;
  auto& s = S();
  if (!Forced() && ((s.pixel_shader_kept && keep) || !s.pixel_shader)) return 0;
  (void)D3D9Api_SetPixelShader(nullptr);  // The device refuses only once it is gone, or a stage out of range.
  s.pixel_shader = nullptr;
  s.pixel_shader_kept = 0;
  s.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, uint32_t stride) {
  auto& s = S();
  if (!Forced() && s.vertex_buffer == buffer && s.vertex_stride == stride) return 0;
  if (!Device()) return -1;
  if (buffer && D3D9Api_SetStreamSource(0, buffer, 0, stride) != kD3D_OK) return -1;
  s.vertex_buffer = buffer;
  s.vertex_stride = stride;
  return 0;
}

int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer) {
  auto& s = S();
  if (!Forced() && s.index_buffer == buffer) return 0;
  if (!Device()) return -1;
  if (buffer && D3D9Api_SetIndices(buffer) != kD3D_OK) return -1;
  s.index_buffer = buffer;
  return 0;
}

int Graphics_D3D9_StateCache_SetBaseState() {
  if (!Device()) return -1;
  auto& s = S();
  if (!Forced()) Flush();
  for (int i = 0; i < 4; ++i) {
    const auto& c = s.samplers[static_cast<size_t>(i)];
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetSamplerState(static_cast<uint32_t>(i), D3DSAMP::ADDRESSU, static_cast<uint32_t>(c.address_u));
    (void)D3D9Api_SetSamplerState(static_cast<uint32_t>(i), D3DSAMP::ADDRESSV, static_cast<uint32_t>(c.address_v));
  }
  constexpr uint32_t kCoordinateSets[4] = {0, 1, 1, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetTextureStageState(i, D3DTSS::TEXCOORDINDEX, kCoordinateSets[i]);
    (void)D3D9Api_SetTextureStageState(i, D3DTSS::RESULTARG, D3DTA::CURRENT);
    // The stage records say what the device now has, so that the blend refresh sends what differs from it.
    D3D9USERBLENDSTAGE& applied = g_D3D9AppliedBlend.stages[i];
    applied.texcoord_index = static_cast<int32_t>(kCoordinateSets[i]);
    applied.result_temp = 0;
  }
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetRenderState(D3DRS::SHADEMODE, static_cast<uint32_t>(s.shade_mode));
  (void)D3D9Api_SetRenderState(D3DRS::LIGHTING, static_cast<uint32_t>(s.lighting));
  (void)D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::NONE);
  (void)D3D9Api_SetRenderState(D3DRS::DITHERENABLE, 0);
  const float vertex_base[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pixel_base[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  Constant(0, 0, vertex_base);
  Constant(3, 0, pixel_base);
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetVertexShader(nullptr);
  (void)D3D9Api_SetPixelShader(nullptr);
  (void)D3D9Api_SetStreamSource(0, nullptr, 0, 0);
  (void)D3D9Api_SetIndices(nullptr);
  s.vertex_shader = nullptr, s.pixel_shader = nullptr;
  s.vertex_buffer = nullptr, s.index_buffer = nullptr;
  return 0;
}

int Graphics_D3D9_StateCache_SetDefault(int screen_width, int screen_height, IDirect3DSurface9* screen,
                                        std::array<std::array<int, 3>, kD3D9CacheSamplers>& address) {
  if (!Device()) return -1;
  auto& s = S();
  constexpr int kFilters[3][3] = {{D3DTEXF::POINT, D3DTEXF::POINT, D3DTEXF::POINT},
                                  {D3DTEXF::LINEAR, D3DTEXF::LINEAR, D3DTEXF::LINEAR},
                                  {D3DTEXF::ANISOTROPIC, D3DTEXF::ANISOTROPIC, D3DTEXF::LINEAR}};
  const int mode = s.draw_mode >= 0 && s.draw_mode <= 2 ? s.draw_mode : 0;
  for (int i = 0; i < kD3D9CacheSamplers; ++i) {
    auto& a = address[static_cast<size_t>(i)];
    for (int& value : a) {
      if (value == 0) value = D3DTADDRESS::CLAMP;
    }
    auto& c = s.samplers[static_cast<size_t>(i)];
    c = {a[0], a[1], a[2], kFilters[mode][0], kFilters[mode][1], kFilters[mode][2], 1};
    const auto u = static_cast<uint32_t>(i);
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::ADDRESSU, static_cast<uint32_t>(c.address_u));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::ADDRESSV, static_cast<uint32_t>(c.address_v));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::ADDRESSW, static_cast<uint32_t>(c.address_w));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::MAGFILTER, static_cast<uint32_t>(c.mag_filter));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::MINFILTER, static_cast<uint32_t>(c.min_filter));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::MIPFILTER, static_cast<uint32_t>(c.mip_filter));
    (void)D3D9Api_SetSamplerState(u, D3DSAMP::MAXANISOTROPY, 1);
  }
  const std::pair<int, uint32_t> states[] = {{D3DRS::CULLMODE, D3DCULL::NONE},
                                             {D3DRS::LIGHTING, 1},
                                             {D3DRS::SHADEMODE, D3DSHADE::FLAT},
                                             {D3DRS::DITHERENABLE, 0},
                                             {D3DRS::SPECULARENABLE, 1},
                                             {D3DRS::AMBIENTMATERIALSOURCE, 0},
                                             {D3DRS::NORMALIZENORMALS, 1},
                                             {D3DRS::FOGENABLE, 0},
                                             {D3DRS::FOGVERTEXMODE, 0},
                                             {D3DRS::FOGCOLOR, 0},
                                             {D3DRS::FOGSTART, std::bit_cast<uint32_t>(0.0f)},
                                             {D3DRS::FOGEND, std::bit_cast<uint32_t>(1.0f)}};
  // The device refuses only once it is gone, or a stage out of range.
  for (const auto& [state, value] : states) (void)D3D9Api_SetRenderState(state, value);
  D3DCAPS9 caps;
  (void)D3D9Api_Device_GetDeviceCaps(&caps);  // Its defaults stand in without a device.
  s = D3D9DEVICESTATE{};
  s.draw_mode = 3;
  s.stage_count = static_cast<int32_t>(std::min<uint32_t>(caps.MaxTextureBlendStages, kD3D9CacheSamplers));
  for (int i = 0; i < kD3D9CacheSamplers; ++i) {
    auto& a = address[static_cast<size_t>(i)];
    s.samplers[static_cast<size_t>(i)] = {a[0], a[1], a[2], kFilters[mode][0], kFilters[mode][1], kFilters[mode][2], 1};
  }
  s.viewport = {0, 0, static_cast<uint32_t>(screen_width), static_cast<uint32_t>(screen_height), 0.0f, 1.0f};
  s.scissor = {0, 0, screen_width, screen_height};
  s.targets[0] = screen;
  (void)D3D9Api_GetMaterial(&s.material);       // Without a device the cache keeps the default material.
  (void)Graphics_D3D9_StateCache_ReapplyAll();  // The caches refuse only without a device, and then nothing is drawn.
  Graphics_D3D9_BeginScene();
  // The draw settings as plain drawing finds them, and a batch back at its start with nothing pending: a vertex
  // left in it would be drawn by the first flush, over whatever the first drawing's target holds.
  Graphics_D3D9_ApplyDrawSettings(0);
  Graphics_D3D9_VertexBatch_Reset();
  Graphics_D3D9_VertexBatch_Drop();
  Graphics_D3D9_UpdateBaseDiffuseColor();
  return 0;
}

int Graphics_D3D9_StateCache_ReapplyAll() {
  if (!Device()) return 0;
  auto& s = S();
  s.force = 1;
  s.changed = 1;
  const D3D9DEVICESTATE copy = s;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetFogEnable(copy.fog);
  (void)Graphics_D3D9_StateCache_SetViewport(copy.viewport);
  (void)Graphics_D3D9_StateCache_SetScissorRect(copy.scissor);
  (void)Graphics_D3D9_SetDrawTexture(g_D3D9DrawCache.texture);
  (void)Graphics_D3D9_StateCache_SetBaseState();
  // A device made again starts from its own sampler defaults, which the setters below would not replace where the
  // cache already agrees with what they are given: the samplers past the first four, the third axis, and the
  // filters set one sampler at a time (draw mode 3) get back what the cache holds.
  for (int i = 0; i < kD3D9CacheSamplers; ++i) {
    const auto& c = copy.samplers[static_cast<size_t>(i)];
    const std::pair<int, int32_t> states[] = {
        {D3DSAMP::ADDRESSU, c.address_u},          {D3DSAMP::ADDRESSV, c.address_v},
        {D3DSAMP::ADDRESSW, c.address_w},          {D3DSAMP::MAGFILTER, c.mag_filter},
        {D3DSAMP::MINFILTER, c.min_filter},        {D3DSAMP::MIPFILTER, c.mip_filter},
        {D3DSAMP::MAXANISOTROPY, c.max_anisotropy}};
    for (const auto& [state, value] : states)
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetSamplerState(static_cast<uint32_t>(i), state, static_cast<uint32_t>(value));
  }
  if (copy.draw_mode <= 2) (void)Graphics_D3D9_StateCache_SetDrawMode(copy.draw_mode);
  // The stages, blending and built-in pixel shader of the draw cache, without and with a pixel shader asked for.
  // -1 without a device, or when nothing changed since the last refresh: nothing to do either way.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 0);
  (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1);
  (void)Graphics_D3D9_StateCache_SetZEnable(copy.z_enable);
  (void)Graphics_D3D9_StateCache_SetZWriteEnable(copy.z_write);
  (void)Graphics_D3D9_StateCache_SetZFunc(copy.z_func);
  (void)Graphics_D3D9_StateCache_SetDepthBias(copy.depth_bias);
  (void)Graphics_D3D9_StateCache_SetFillMode(copy.fill_mode);
  (void)Graphics_D3D9_StateCache_SetCullMode(copy.cull_code);
  (void)Graphics_D3D9_StateCache_SetShadeMode(copy.shade_mode);
  (void)Graphics_D3D9_StateCache_SetMaterial(copy.material);
  (void)Graphics_D3D9_StateCache_SetSpecularEnable(copy.specular);
  (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(copy.diffuse_material_source);
  (void)Graphics_D3D9_StateCache_SetSpecularMaterialSource(copy.specular_material_source);
  // The whole constant arrays of the store go to the device again.
  const auto& store = g_D3D9ShaderConstStore;
  constexpr int kCounts[6] = {256, 16, 16, 224, 16, 16};
  for (int kind = 0; kind < 6; ++kind) {
    const auto& values = store.sent[static_cast<size_t>(kind)].values;
    std::vector<uint32_t> packed;
    const int width = kind == 2 || kind == 5 ? 1 : 4;
    for (int r = 0; r < kCounts[kind]; ++r)
      packed.insert(packed.end(), values[static_cast<size_t>(r)].begin(),
                    values[static_cast<size_t>(r)].begin() + width);
    const auto* f = reinterpret_cast<const float*>(packed.data());
    const auto* i = reinterpret_cast<const int32_t*>(packed.data());
    const auto n = static_cast<uint32_t>(kCounts[kind]);
    switch (kind) {
      case 0:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetVertexShaderConstantF(0, f, n);
        break;
      case 1:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetVertexShaderConstantI(0, i, n);
        break;
      case 2:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetVertexShaderConstantB(0, i, n);
        break;
      case 3:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetPixelShaderConstantF(0, f, n);
        break;
      case 4:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetPixelShaderConstantI(0, i, n);
        break;
      default:
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetPixelShaderConstantB(0, i, n);
        break;
    }
  }
  s.force = 0;
  return 0;
}

}  // namespace ReZev
