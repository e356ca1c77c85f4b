#pragma once

// The device-state cache: a mirror of every state the back end set on the device. A setter does nothing when the
// value is already there; otherwise it draws what is pending, sets the device and stores the value. The force
// flag makes every setter act, for re-issuing the whole cache after the device was made again.

#include <array>
#include <cstdint>

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

inline constexpr int kD3D9CacheSamplers = 16;
inline constexpr int kD3D9CacheTargets = 8;
inline constexpr int kD3D9CacheLights = 256;

struct D3D9SAMPLERSTATE {
  int32_t address_u = 0, address_v = 0, address_w = 0;
  int32_t mag_filter = 0, min_filter = 0, mip_filter = 0;
  int32_t max_anisotropy = 0;
};

struct D3D9DEVICESTATE {
  // Render-state mirrors.
  int32_t cull_code = 0;  // The library's numbering: 0 none, 2 clockwise, others counter-clockwise.
  int32_t depth_bias = 0;
  int32_t fill_mode = 3, shade_mode = 1;
  int32_t z_enable = 1, z_write = 0, z_func = 4;
  int32_t lighting = 1, specular = 1;
  int32_t fog = 0, fog_vertex_mode = 0;
  uint32_t fog_colour = 0;
  float fog_start = 0.0f, fog_end = 1.0f, fog_density = 1.0f;
  int32_t diffuse_material_source = 0, specular_material_source = 0;  // 1: from the vertex colours.
  int32_t draw_mode = 3;       // 0 nearest, 1 bilinear, 2 anisotropic, 3 set per sampler.
  int32_t max_anisotropy = 1;  // Of all samplers; -1 when set per sampler.
  std::array<D3D9SAMPLERSTATE, kD3D9CacheSamplers> samplers{};
  int32_t stage_count = 0;  // Texture stages the device has.
  // The texture-coordinate transform of each stage: its use value (1 on) and matrix, as last set.
  std::array<int32_t, kD3D9CacheSamplers> texture_transform_use{};
  std::array<D3DMATRIX, kD3D9CacheSamplers> texture_transform{};
  // Lighting: the lights as set, their switches and the highest one on; the ambient colour (red, green, blue,
  // alpha / 255); the material; the view matrix the lights are placed by.
  std::array<D3DLIGHT9, kD3D9CacheLights> lights{};
  std::array<uint8_t, kD3D9CacheLights> light_enabled{};
  int32_t highest_light = 0;
  std::array<float, 4> ambient{};
  D3DMATERIAL9 material{};
  std::array<float, 4> global_ambient{};  // The graphics core's, as it was when the material was last set.
  D3DMATRIX view{};
  // Bindings.
  D3DVIEWPORT9 viewport{};
  RECT scissor{};
  std::array<IDirect3DSurface9*, kD3D9CacheTargets> targets{};  // Not held: the owners keep them.
  // A shader marked kept stays bound through the draw preparations that clear the others: a built-in shader the
  // blend refresh chose, or the caller's own.
  IDirect3DVertexShader9* vertex_shader = nullptr;
  int32_t vertex_shader_kept = 0;
  IDirect3DPixelShader9* pixel_shader = nullptr;
  int32_t pixel_shader_kept = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  uint32_t fvf = 0;
  IDirect3DVertexBuffer9* vertex_buffer = nullptr;
  uint32_t vertex_stride = 0;
  IDirect3DIndexBuffer9* index_buffer = nullptr;
  // Shared with the draw cache: re-issue everything, and something the drawing depends on changed.
  int32_t force = 0;
  int32_t changed = 0;
};
extern D3D9DEVICESTATE g_D3D9DeviceState;

// Render states. Each returns 0, or -1 when the device call failed (and, where said, without a device).
[[nodiscard]] int Graphics_D3D9_StateCache_SetZEnable(int value);  // Only 1 enables; -1 without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_SetZWriteEnable(int value);
[[nodiscard]] int Graphics_D3D9_StateCache_SetZFunc(int func);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFillMode(int mode);
[[nodiscard]] int Graphics_D3D9_StateCache_SetShadeMode(int mode);
/// 0 none, 2 clockwise, any other counter-clockwise.
[[nodiscard]] int Graphics_D3D9_StateCache_SetCullMode(int code);
[[nodiscard]] int Graphics_D3D9_StateCache_SetDepthBias(int bias);
[[nodiscard]] int Graphics_D3D9_StateCache_SetLightingEnable(int on);
[[nodiscard]] int Graphics_D3D9_StateCache_SetSpecularEnable(int on);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFogEnable(int on);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFogVertexMode(int mode);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFogColor(uint32_t rgb);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFogDensity(float density);
/// 1: the diffuse (or specular) colour comes from the vertices, 0: from the material.
[[nodiscard]] int Graphics_D3D9_StateCache_SetDiffuseMaterialSource(int from_vertex);
[[nodiscard]] int Graphics_D3D9_StateCache_SetSpecularMaterialSource(int from_vertex);

// Lighting, with the built-in shaders' light, material and matrix registers. Lights are 0..255.
/// 0xAARRGGBB; always issued.
[[nodiscard]] int Graphics_D3D9_StateCache_SetAmbientColor(uint32_t argb);
[[nodiscard]] int Graphics_D3D9_StateCache_SetLightEnable(int light, int on);
[[nodiscard]] int Graphics_D3D9_StateCache_SetLight(int light, const D3DLIGHT9& record);
/// Nothing when the material and the graphics core's global ambient colour are the cached ones, unless forced.
[[nodiscard]] int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9& material);
[[nodiscard]] int Graphics_D3D9_StateCache_SetViewMatrix(const D3DMATRIX& matrix);
[[nodiscard]] int Graphics_D3D9_StateCache_SetWorldMatrix(const D3DMATRIX& matrix);
/// The ambient part of each light on and of the whole scene, after the material or a light changed.
void Graphics_D3D9_StateCache_RefreshLightColors();

// Samplers.
/// 0 nearest, 1 bilinear, 2 anisotropic for every sampler; other modes -1.
[[nodiscard]] int Graphics_D3D9_StateCache_SetDrawMode(int mode);
/// kind 16, 17, 18: MAGFILTER, MINFILTER, MIPFILTER of one sampler; the draw mode becomes 3.
[[nodiscard]] int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter);
/// sampler -1: all; above 15: -1.
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler);
/// One axis, with the same sampler rule.
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler);
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler);
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler);
/// The three axes in order; the result of the last.
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureAddressUVW(int u, int v, int w, int sampler);
/// Each of the device's stages reads the coordinate set of its own number.
[[nodiscard]] int Graphics_D3D9_StateCache_ResetTexCoordIndex();
/// The maximum anisotropy (1 for 0 or less, at most the device's) of every sampler for a negative `sampler`, else
/// of that one, which leaves no all-sampler value; samplers above 15 do nothing.
[[nodiscard]] int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler = -1);
/// The texture-coordinate transform (`use` 1 on, else off) of one stage, or of every stage for -1: three
/// transformed components are kept. A stage that is off and stays off is left alone; -1 without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_SetTextureTransform(int use, const D3DMATRIX& matrix, int stage);

// Bindings.
[[nodiscard]] int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9& viewport);
[[nodiscard]] int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2);
[[nodiscard]] int Graphics_D3D9_StateCache_SetScissorRect(const RECT& rect);
/// Target 0 also sets the viewport to the surface's size; -1 above 7 or without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int target);
[[nodiscard]] int Graphics_D3D9_StateCache_SetFVF(uint32_t fvf);
[[nodiscard]] int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
[[nodiscard]] int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int kept);
[[nodiscard]] int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int kept);
/// The device objects of Shader handles, marked kept; -1 when the handle holds none.
[[nodiscard]] int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle);
[[nodiscard]] int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle);
/// The built-in model declaration of (tangent space, skinning key, coordinate sets); -1 when it was not made.
[[nodiscard]] int Graphics_D3D9_StateCache_SetVertexDeclarationOfKind(int tangent_space, int skin, int texcoords);
/// With `keep`, a shader the library set stays unless forced.
[[nodiscard]] int Graphics_D3D9_StateCache_ClearVertexShader(int keep);
[[nodiscard]] int Graphics_D3D9_StateCache_ClearPixelShader(int keep);
[[nodiscard]] int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, uint32_t stride);
[[nodiscard]] int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer);

/// Re-issues the sampler addresses, stage coordinate sets, shading, lighting and culling, and unbinds the shaders
/// and buffers; -1 without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_SetBaseState();
/// The device's starting state: clamped samplers filtered by the draw mode, flat shading, no culling, fog off, the
/// screen as the only target; then everything is issued and the scene opened. `address` holds the graphics core's
/// per-sampler U, V, W settings (0 becomes clamp); -1 without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_SetDefault(int screen_width, int screen_height, IDirect3DSurface9* screen,
                                                      std::array<std::array<int, 3>, kD3D9CacheSamplers>& address);

/// Re-issues every cached state with the force flag on; nothing without a device.
[[nodiscard]] int Graphics_D3D9_StateCache_ReapplyAll();

}  // namespace ReZev
