#include "library/d3d9/d3d9_draw_settings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/shaders.h"
#include "library/graphics/transform.h"

namespace ReZev {

namespace {

[[nodiscard]] D3D9DRAWCACHE& D() { return g_D3D9DrawCache; }
[[nodiscard]] D3D9DEVICESTATE& S() { return g_D3D9DeviceState; }
[[nodiscard]] bool Device() { return D3D9Api_IsDeviceCreated() != 0; }
[[nodiscard]] bool Forced() { return S().force != 0; }
void Flush() {
  // A batch the device refuses is dropped; the next draw starts anew.
  (void)Graphics_Hardware_FlushVertexBatch(0);
}

// The common course of a draw-cache setter: -1 without a device; nothing when the value is cached and nothing is
// forced; else draw what is pending (unless forced), store and mark.
template <typename Same, typename Store>
[[nodiscard]] int Setter(Same same, Store store) {
  if (!Device()) return -1;
  if (!Forced() && same()) return 0;
  if (!Forced()) Flush();
  store();
  S().changed = 1;
  return 0;
}

[[nodiscard]] int SwitchSetter(int32_t& cached, int on) {
  return Setter([&] { return cached == on; },
                [&] {
                  cached = on;
                  D().shader_refresh = 1;
                });
}

// State-cache values that the cache's own setters do not cover; each follows the same course.
template <typename Issue>
void CachedState(int32_t& cached, int value, Issue issue) {
  if (!Forced() && cached == value) return;
  if (!Forced()) Flush();
  issue();
  cached = value;
  S().changed = 1;
}

[[nodiscard]] int AddressMode(int library_mode) { return library_mode <= 0 ? D3DTADDRESS::CLAMP : library_mode; }

// Step 9 of the preparation: the two switches from the graph's format, then the blend record.
void PrepareBlendRecord(int flags, int x) {
  const auto& ds = g_DrawSettings;
  auto& d = D();
  int alpha_channel = 0, transparent_colour = 0;
  const bool graph_bits = (flags & (kD3D9PrepAlphaChannel | kD3D9PrepTransparentColour)) != 0;
  if ((flags & kD3D9PrepTransparent) && (flags & kD3D9PrepTextured) && graph_bits) {
    if ((ds.blendMode != kBlendNone && ds.blendMode != kBlendKeep) ||
        (!(flags & kD3D9PrepWholePixels) && ds.drawMode == 1)) {
      alpha_channel = 1;
    } else {
      alpha_channel = (flags & kD3D9PrepAlphaChannel) ? 1 : 0;
      transparent_colour = (flags & kD3D9PrepTransparentColour) ? 1 : 0;
    }
  }
  const int vertex_colour =
      (flags & kD3D9PrepVertexColour) || (ds.brightColor & 0xffffffu) != 0xffffffu || textDrawingActive ? 1 : 0;
  const int alpha_blend = (flags & kD3D9PrepAlphaBlend) || ds.blendMode != kBlendNone || ds.forcedAlphaBlend ? 1 : 0;
  // The caches refuse only without a device, and then nothing is drawn.
  if (d.vertex_colour != vertex_colour) (void)Graphics_D3D9_SetDrawVertexColorSwitch(vertex_colour);
  if (d.alpha_blend != alpha_blend) (void)Graphics_D3D9_SetDrawAlphaBlendSwitch(alpha_blend);
  if (d.pixel_variant != ds.pixelVariant) (void)Graphics_D3D9_SetDrawPixelVariantSwitch(ds.pixelVariant);
  if (d.keep_dest_alpha != ds.keepDestAlpha) (void)Graphics_D3D9_SetDrawKeepDestAlpha(ds.keepDestAlpha);
  const std::array<int32_t, 7> custom{ds.customBlendEnable, ds.customBlendSrc,      ds.customBlendDest,
                                      ds.customBlendOp,     ds.customBlendSrcAlpha, ds.customBlendDestAlpha,
                                      ds.customBlendOpAlpha};
  if (d.blend_mode != ds.blendMode || d.custom != custom || d.alpha_channel != alpha_channel ||
      d.transparent_colour != transparent_colour)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_SetDrawBlendMode(ds.blendMode, custom.data(), transparent_colour, alpha_channel);
  if (d.alpha_test_mode != ds.alphaTestMode || d.alpha_test_ref != ds.alphaTestRef)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_SetDrawAlphaTest(ds.alphaTestMode, ds.alphaTestRef);
  const bool shader_disagrees = g_GraphicsCore.shadersUsable && (S().pixel_shader_kept != 0) != (x != 0);
  if (d.shader_refresh || d.texture_changed || shader_disagrees)
    // -1 without a device, or when nothing changed since the last refresh: nothing to do either way.
    (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, x);
}

}  // namespace

void Graphics_D3D9_PrepareWhenNeeded(int flags) {
  if (g_DrawSettingsChanged || g_GraphicsCore.settingsChanged || S().changed || flags != g_D3D9Resources.last_flags)
    Graphics_D3D9_ApplyDrawSettings(flags);
}

void Graphics_D3D9_ApplyDrawSettings(int flags) {
  const auto& ds = g_DrawSettings;
  auto& s = S();
  // 1. What follows is prepared from here on.
  s.changed = 0;
  g_DrawSettingsChanged = 0;
  g_GraphicsCore.settingsChanged = 0;
  // 2. Built-in shaders go; a caller's pixel shader stays.
  if (!(flags & kD3D9PrepKeepShaders)) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_ClearVertexShader(1);
    (void)Graphics_D3D9_StateCache_ClearPixelShader(1);
  }
  // 3. Model and buffer drawing bind their buffers again.
  s.index_buffer = nullptr;
  s.vertex_buffer = nullptr;
  // 4. Lighting.
  if ((flags & kD3D9PrepLighting) && !g_GraphicsCore.lightingOff) {
    if (g_GraphicsCore.lightsChanged)
      (void)RefreshLightsToDevice();  // Always 0: the lights are sent as they are.
    else if (!s.lighting)
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetLightingEnable(1);
    if (g_GraphicsCore.materialChanged) {
      g_GraphicsCore.materialChanged = 0;
      const GRAPHICSMATERIAL& m = g_GraphicsCore.material;
      D3DMATERIAL9 material;
      std::copy_n(m.diffuse, 4, material.Diffuse.begin());
      std::copy_n(m.ambient, 4, material.Ambient.begin());
      std::copy_n(m.specular, 4, material.Specular.begin());
      std::copy_n(m.emissive, 4, material.Emissive.begin());
      material.Power = m.power;
      (void)Graphics_D3D9_StateCache_SetMaterial(material);  // The cache keeps it even when the device refuses.
    }
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(ds.noVertexDiffuse ? 0 : 1);
    (void)Graphics_D3D9_StateCache_SetSpecularMaterialSource(ds.noVertexSpecular ? 0 : 1);
  } else if (s.lighting) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetLightingEnable(0);
  }
  // 5. Specular.
  const int specular = (flags & kD3D9PrepSpecular) && !ds.specularOff ? 1 : 0;
  // The caches refuse only without a device, and then nothing is drawn.
  if (s.specular != specular) (void)Graphics_D3D9_StateCache_SetSpecularEnable(specular);
  // 6. Depth, from the 2D or the 3D set.
  const bool second = (flags & kD3D9PrepSecondZ) != 0;
  const int enable = second ? ds.zEnable3D : ds.zEnable2D;
  if (enable) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetZEnable(enable);
    (void)Graphics_D3D9_StateCache_SetZWriteEnable(second ? ds.zWrite3D : ds.zWrite2D);
    (void)Graphics_D3D9_StateCache_SetZFunc(second ? ds.zFunc3D : ds.zFunc2D);
    (void)Graphics_D3D9_StateCache_SetDepthBias(second ? ds.zBias3D : ds.zBias2D);
  } else {
    // The caches refuse only without a device, and then nothing is drawn.
    if (s.z_enable) (void)Graphics_D3D9_StateCache_SetZEnable(0);
    if (!second && s.z_write) (void)Graphics_D3D9_StateCache_SetZWriteEnable(0);
  }
  D().z_enabled = enable ? 1 : 0;
  // 7, 8. Fill mode and fog.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetFillMode(ds.fillMode);
  (void)Graphics_D3D9_StateCache_SetFogEnable((flags & kD3D9PrepFog) ? ds.fogEnable : 0);
  // 9. The blend record, unless the caller keeps its own.
  const int x = second && specular ? 0 : 1;
  if (!(flags & kD3D9PrepSkipBlend)) {
    PrepareBlendRecord(flags, x);
  } else if (g_GraphicsCore.shadersUsable && (s.pixel_shader_kept != 0) != (x != 0)) {
    // -1 without a device, or when nothing changed since the last refresh: nothing to do either way.
    (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, x);
  }
  // 10. Shape and graph drawing run flat: a triangle takes its first vertex's colour.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetShadeMode((flags & kD3D9PrepGouraud) ? D3DSHADE::GOURAUD : D3DSHADE::FLAT);
  // 11. Filtering.
  // The caches refuse only without a device, and then nothing is drawn.
  if (s.draw_mode != ds.drawMode) (void)Graphics_D3D9_StateCache_SetDrawMode(ds.drawMode);
  if (s.max_anisotropy != ds.maxAnisotropy) (void)Graphics_D3D9_StateCache_SetMaxAnisotropy(ds.maxAnisotropy);
  // 12. Culling.
  if (flags & kD3D9PrepCull) {
    // The caches refuse only without a device, and then nothing is drawn.
    if (s.cull_code != ds.cullMode) (void)Graphics_D3D9_StateCache_SetCullMode(ds.cullMode);
  } else if (s.cull_code != 0 && Device()) {
    if (!Forced()) Flush();
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::NONE);
    s.cull_code = 0;
    s.changed = 1;
  }
  // 13. The texture-coordinate transform, once after each change.
  if (!g_Transform.textureTransformApplied) {
    D3DMATRIX matrix;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        matrix.m[static_cast<size_t>(row * 4 + column)] = g_Transform.textureTransform.m[row][column];
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureTransform(g_Transform.textureTransformUse, matrix, -1);
    g_Transform.textureTransformApplied = 1;
    s.changed = 1;
  }
  // 14. Sampler addressing.
  if (flags & kD3D9PrepSamplerAddress) {
    // The caches refuse only without a device, and then nothing is drawn.
    for (int i = 0; i < 8; ++i) (void)Graphics_D3D9_StateCache_SetTextureAddressU(AddressMode(ds.addressModeU[i]), i);
    for (int i = 0; i < 8; ++i) (void)Graphics_D3D9_StateCache_SetTextureAddressV(AddressMode(ds.addressModeV[i]), i);
  } else {
    for (int i = 0; i < 4; ++i) {
      const auto& c = s.samplers[static_cast<size_t>(i)];
      if (c.address_u != D3DTADDRESS::CLAMP || c.address_v != D3DTADDRESS::CLAMP)
        // The caches refuse only without a device, and then nothing is drawn.
        (void)Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, i);
    }
  }
  // 15.
  g_D3D9Resources.last_flags = flags;
}

int Graphics_D3D9_SetDrawTexture(IDirect3DTexture9* texture) {
  auto& d = D();
  return Setter([&] { return d.texture == texture; },
                [&] {
                  if ((d.texture == nullptr) != (texture == nullptr)) d.shader_refresh = 1;
                  d.texture = texture;
                  d.texture_changed = 1;
                });
}

int Graphics_D3D9_SetDrawBlendTexture(IDirect3DTexture9* texture, int width, int height) {
  auto& d = D();
  return Setter([&] { return d.blend_texture == texture; },
                [&] {
                  if ((d.blend_texture == nullptr) != (texture == nullptr)) d.shader_refresh = 1;
                  d.blend_texture = texture;
                  if (texture != nullptr) {
                    d.blend_width = static_cast<float>(width);
                    d.blend_height = static_cast<float>(height);
                    d.blend_inv_width = 1.0f / d.blend_width;
                    d.blend_inv_height = 1.0f / d.blend_height;
                  }
                  d.texture_changed = 1;
                });
}

int Graphics_D3D9_SetDrawBlendGraphParam(int kind, const int* values) {
  if (!Device()) return -1;
  auto& d = D();
  if (kind < 0 || kind > 2) {
    d.blend_graph_kind = kind;
    return 0;
  }
  const bool same =
      d.blend_graph_kind == kind && (kind == 2 || (kind == 0 && d.blend_value == values[0]) ||
                                     (kind == 1 && d.border_param == values[0] && d.border_range == values[1]));
  if (Forced()) {
    // The values are stored even while everything is re-issued.
    if (kind == 0) d.blend_value = values[0];
    if (kind == 1) d.border_param = values[0], d.border_range = values[1];
  }
  return Setter([&] { return same; },
                [&] {
                  if (kind == 0) d.blend_value = values[0];
                  if (kind == 1) d.border_param = values[0], d.border_range = values[1];
                  d.blend_graph_kind = kind;
                  d.shader_refresh = 1;
                });
}

int Graphics_D3D9_SetDrawBlendMode(int mode, const int32_t* custom, int transparent_colour, int alpha_channel) {
  auto& d = D();
  std::array<int32_t, 7> values{};
  if (custom != nullptr) std::copy(custom, custom + 7, values.begin());
  return Setter(
      [&] {
        return d.blend_mode == mode && d.custom == values && d.transparent_colour == transparent_colour &&
               d.alpha_channel == alpha_channel;
      },
      [&] {
        d.blend_mode = mode;
        d.custom = values;
        d.transparent_colour = transparent_colour;
        d.alpha_channel = alpha_channel;
        d.shader_refresh = 1;
      });
}

int Graphics_D3D9_SetDrawAlphaTest(int mode, int ref) {
  auto& d = D();
  return Setter([&] { return d.alpha_test_mode == mode && d.alpha_test_ref == ref; },
                [&] {
                  d.alpha_test_mode = mode;
                  d.alpha_test_ref = ref;
                  d.shader_refresh = 1;
                });
}

int Graphics_D3D9_SetDrawKeepDestAlpha(int on) { return SwitchSetter(D().keep_dest_alpha, on); }
int Graphics_D3D9_SetDrawPixelVariantSwitch(int on) { return SwitchSetter(D().pixel_variant, on); }
int Graphics_D3D9_SetDrawVertexColorSwitch(int on) { return SwitchSetter(D().vertex_colour, on); }
int Graphics_D3D9_SetDrawAlphaBlendSwitch(int on) { return SwitchSetter(D().alpha_blend, on); }

int Graphics_D3D9_ApplyDrawSettingsForUserShader(int flags, int declaration, int pre_transformed, int layers) {
  auto& d = D();
  auto& s = S();
  // 1. A caller's shaders bind their textures through the user texture list.
  if (d.texture != nullptr && Device()) {
    if (!Forced()) Flush();
    d.texture = nullptr;
    d.texture_changed = d.shader_refresh = 1;
    s.changed = 1;
  }
  // 2, 3.
  Graphics_D3D9_PrepareWhenNeeded(flags | 0x7500);
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, layers != 0 ? 3 : 9);
  // 4. Drawing sets its own input.
  if (Device()) {
    if (s.declaration != nullptr || Forced()) {
      (void)D3D9Api_SetVertexDeclaration(nullptr);  // The device refuses only once it is gone, or a stage out of range.
      s.declaration = nullptr;
    }
    s.fvf = 0;
    s.changed = 1;
  }
  // 5. The blend from the draw settings' row of the blend table, the alpha test from their mode.
  D3D9USERBLEND blend{};
  const auto& ds = g_DrawSettings;
  blend.alpha_test_enable = 1;
  blend.alpha_func = ds.alphaTestMode == -1 ? D3DCMP::GREATER : ds.alphaTestMode;
  blend.alpha_ref = ds.alphaTestMode == -1 ? 0 : ds.alphaTestRef;
  const auto& row = D3D9BlendTableRow(std::clamp(ds.blendMode, 0, kBlendModeCount - 1));
  blend.blend_enable = row.enable;
  blend.separate_alpha = row.separate_alpha;
  blend.src = row.src, blend.dest = row.dest, blend.op = row.op;
  blend.src_alpha = row.src_alpha, blend.dest_alpha = row.dest_alpha, blend.op_alpha = row.op_alpha;
  if (ds.blendMode == kBlendSub && g_GraphicsDeviceCaps.blendOperationSupported) {
    blend.src = D3DBLEND::SRCALPHA, blend.dest = D3DBLEND::ONE, blend.op = D3DBLENDOP::REVSUBTRACT;
  }
  blend.texture_factor = -1;
  // Each entry of the user texture list is a stage reading its own coordinate set, up to the last one set.
  for (int stage = 0; stage < kD3D9MaxStages; ++stage) {
    const int handle = g_GraphicsCore.userTextures[stage];
    auto& entry = blend.stages[static_cast<size_t>(stage)];
    entry.texture = handle;
    entry.texcoord_index = stage;
    if (handle > 0) blend.stage_count = stage + 1;
  }
  // 6. Flushed and applied, the handles resolved to their textures; the next built-in drawing refreshes again.
  Flush();
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(&blend, 1, 1, 1);
  d.shader_refresh = d.texture_changed = 1;
  s.changed = 1;
  // 7. Each stage reads its own coordinate set.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_ResetTexCoordIndex();
  // 8. Input: one of the two 3D layouts for a caller's vertex shader, or screen-space or 3D vertices by FVF.
  if (declaration >= 0 && declaration < kD3D9UserShader3DLayouts) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetVertexDeclaration(g_D3D9VertexDecls.user_3d[static_cast<size_t>(declaration)]);
    s.fvf = 0;
    s.changed = 1;
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetVertexShaderHandle(g_GraphicsCore.userVertexShader);
  } else {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_ClearVertexShader(1);
    (void)Graphics_D3D9_StateCache_SetFVF(pre_transformed ? 0x2C4 : 0x2D2);
  }
  // 9. The caller's pixel shader, marked as theirs so that the next built-in preparation keeps it.
  return Graphics_D3D9_StateCache_SetPixelShaderHandle(g_GraphicsCore.userPixelShader);
}

void Graphics_D3D9_DrawState_Reset() {
  auto& d = D();
  d = D3D9DRAWCACHE{};
  d.border_param = -1;
  S().changed = 1;
  g_D3D9Resources.last_flags = 0;
  Graphics_D3D9_VertexBatch_Reset();
  Graphics_D3D9_UpdateBaseDiffuseColor();
}

int Graphics_D3D9_ApplyFogEnable() {
  if (g_DrawSettings.fogEnable != g_D3D9DeviceState.fog)
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D9_StateCache_SetFogEnable(g_DrawSettings.fogEnable);
  return 0;
}

int Graphics_D3D9_ReapplyDrawSettings() {
  if (!Device()) return -1;
  auto& d = D();
  auto& s = S();
  // 1. A new device starts from its own defaults: every value below goes to it even where the cache agrees.
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetRenderState(D3DRS::DITHERENABLE, 0);
  s.force = 1;
  s.changed = 1;
  d.texture = nullptr;
  Graphics_D3D9_VertexBatch_Drop();
  const D3D9DEVICESTATE cached = s;
  // 2. The draw cache.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_SetDrawBlendMode(d.blend_mode, d.custom.data(), d.transparent_colour, d.alpha_channel);
  (void)Graphics_D3D9_SetDrawPixelVariantSwitch(d.pixel_variant);
  (void)Graphics_D3D9_SetDrawKeepDestAlpha(d.keep_dest_alpha);
  // 3. Rasterising, filtering, addressing, texture transforms and fog.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetCullMode(cached.cull_code);
  if (cached.draw_mode <= 2) (void)Graphics_D3D9_StateCache_SetDrawMode(cached.draw_mode);
  (void)Graphics_D3D9_StateCache_SetShadeMode(cached.shade_mode);
  if (cached.max_anisotropy >= 1) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetMaxAnisotropy(cached.max_anisotropy, -1);
  } else {
    for (int i = 0; i < kD3D9CacheSamplers; ++i)
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetMaxAnisotropy(cached.samplers[static_cast<size_t>(i)].max_anisotropy, i);
  }
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetCullMode(cached.cull_code);
  for (int i = 0; i < 8; ++i) {
    const auto& sampler = cached.samplers[static_cast<size_t>(i)];
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureAddressUVW(AddressMode(sampler.address_u), AddressMode(sampler.address_v),
                                                        AddressMode(sampler.address_w), i);
  }
  for (int stage = 0; stage < 8; ++stage)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureTransform(cached.texture_transform_use[static_cast<size_t>(stage)],
                                                       cached.texture_transform[static_cast<size_t>(stage)], stage);
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetFogEnable(cached.fog);
  (void)Graphics_D3D9_StateCache_SetFogVertexMode(cached.fog_vertex_mode);
  (void)Graphics_D3D9_StateCache_SetFogColor(cached.fog_colour);
  (void)Graphics_D3D9_StateCache_SetFogStartEnd(cached.fog_start, cached.fog_end);
  (void)Graphics_D3D9_StateCache_SetFogDensity(cached.fog_density);
  // 4. Depth and fill.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetZEnable(cached.z_enable);
  (void)Graphics_D3D9_StateCache_SetZWriteEnable(cached.z_write);
  (void)Graphics_D3D9_StateCache_SetZFunc(cached.z_func);
  (void)Graphics_D3D9_StateCache_SetDepthBias(cached.depth_bias);
  (void)Graphics_D3D9_StateCache_SetFillMode(cached.fill_mode);
  // 5. The graphics core's matrices through its own setters, which send them on.
  const TransformState t = g_Transform;
  const int transform_2d = g_DrawSettings.transform2DActive;
  // Matrices are always taken.
  (void)SetWorldMatrixD(t.world);
  (void)SetViewMatrixD(t.view);
  (void)SetProjectionMatrix(t.projection);
  (void)SetViewportMatrixD(t.viewport);
  if (transform_2d) {
    // The projection setter leaves screen-space drawing; the device goes back to it.
    g_DrawSettings.transform2DActive = 1;
    MarkTransformNotOnDevice();
    (void)Graphics_D3D9_SetProjection();  // The caches and the device refuse only without a device, and then nothing is
                                          // drawn.
  }
  // 6. Material, lighting and the lights.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetMaterial(cached.material);
  (void)Graphics_D3D9_StateCache_SetSpecularEnable(cached.specular);
  (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(cached.diffuse_material_source);
  (void)Graphics_D3D9_StateCache_SetSpecularMaterialSource(cached.specular_material_source);
  const auto byte = [](float value) { return static_cast<uint32_t>(value * 255.0f) & 0xffu; };
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetAmbientColor(byte(cached.ambient[3]) << 24 | byte(cached.ambient[0]) << 16 |
                                                 byte(cached.ambient[1]) << 8 | byte(cached.ambient[2]));
  // The selection is made again before the next draw.
  (void)Graphics_Hardware_RefreshShaderSelection();  // The lit shaders' numbers follow the lights.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetLightingEnable(cached.lighting);
  const D3DLIGHT9 unset{};
  for (int i = 0; i < kD3D9CacheLights; ++i) {
    const auto slot = static_cast<size_t>(i);
    const D3DLIGHT9& light = cached.lights[slot];
    const bool held = cached.light_enabled[slot] || std::memcmp(&light, &unset, sizeof(D3DLIGHT9)) != 0;
    if (!held) continue;
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetLight(i, light);
    (void)Graphics_D3D9_StateCache_SetLightEnable(i, cached.light_enabled[slot]);
  }
  // 7. Viewport and scissor over the draw area.
  const int* area = g_DrawSettings.drawArea;
  if (area[2] > area[0] && area[3] > area[1]) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetViewportRect(area[0], area[1], area[2], area[3]);
    (void)Graphics_D3D9_StateCache_SetScissorRect(RECT{area[0], area[1], area[2], area[3]});
  }
  // 8. Each stage reads its own coordinate set.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_ResetTexCoordIndex();
  // 9. The whole cache, the texture and both blend refreshes with it.
  (void)Graphics_D3D9_StateCache_ReapplyAll();  // The caches refuse only without a device, and then nothing is drawn.
  s.force = 0;
  return 0;
}

}  // namespace ReZev
