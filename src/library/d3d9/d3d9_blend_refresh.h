#pragma once

// The blend refresh: turns what the next drawing uses (texture, blend graph, blend mode, switches), or a caller's
// description of stages, into texture-stage states, alpha-test and blend render states, the texture factor and,
// with programmable shaders, a built-in pixel shader.

#include <array>
#include <cstdint>

#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_device.h"

namespace ReZev {

/// What the refresh reads of the draw cache; the draw preparation fills it.
struct D3D9DRAWCACHE {
  IDirect3DTexture9* texture = nullptr;        // The draw texture, or none for untextured drawing.
  IDirect3DTexture9* blend_texture = nullptr;  // The blend graph's texture, or none.
  int32_t blend_graph_kind = 0;                // 0 cross-fade, 1 border wipe, 2 mask.
  int32_t blend_value = 0;                     // 0..255, the cross-fade's weight.
  int32_t border_param = 0, border_range = 0;  // The border wipe's position and softness.
  int32_t blend_mode = 0;                      // 0..32.
  std::array<int32_t, 7> custom{};  // Mode 32: enable, src, dest, op, src alpha, dest alpha, op alpha (library codes).
  int32_t alpha_test_mode = -1, alpha_test_ref = 0;  // -1: the case's own alpha test.
  int32_t vertex_colour = 0, alpha_blend = 0, alpha_channel = 0, transparent_colour = 0, pixel_variant = 0;
  int32_t keep_dest_alpha = 0, z_enabled = 0;
  int32_t shader_refresh = 1, texture_changed = 1;
  // What the vertex batch takes from the refresh: its kind (0 untextured, 1 textured, 2 with a blend graph) and
  // whether to draw nothing (a border wipe fully past).
  int32_t batch_kind = 0, batch_draw_nothing = 0;
  // The blend texture's size in texels and its reciprocals, for blend-texture coordinates.
  float blend_width = 0, blend_height = 0, blend_inv_width = 0, blend_inv_height = 0;
};
extern D3D9DRAWCACHE g_D3D9DrawCache;

/// What a stage's texture is to the refresh, so that a change of the draw texture or the blend texture alone
/// goes back to the stages they were given.
enum class D3D9StageTexture : int8_t { Fixed, Draw, Blend };

/// The blend values and stages last put on the device.
struct D3D9APPLIEDBLEND {
  int32_t alpha_test_enable = 0, alpha_ref = 0, alpha_func = 0, blend_enable = 0, separate_alpha = 0;
  int32_t texture_factor = 0;
  int32_t src = 0, dest = 0, op = 0, src_alpha = 0, dest_alpha = 0, op_alpha = 0;
  int32_t stage_count = 0;    // Stages of the last program or description.
  int32_t texture_count = 0;  // Stages holding a texture: the stages, or up to the last shadow map.
  std::array<D3D9USERBLENDSTAGE, kD3D9MaxStages> stages{};
  std::array<IDirect3DBaseTexture9*, kD3D9MaxStages> textures{};
  std::array<D3D9StageTexture, kD3D9MaxStages> roles{};
  IDirect3DPixelShader9* pixel_shader = nullptr;
};
extern D3D9APPLIEDBLEND g_D3D9AppliedBlend;

/// The textures of a description's stages when they are given as objects rather than handles (index = stage).
using D3D9StageTextures = std::array<IDirect3DBaseTexture9*, kD3D9MaxStages>;

/// `user` null refreshes from the draw cache. With `handles` a description's stage texture fields are Graph
/// handles (their texture; one still loading is finished first) or ShadowMap handles (their depth texture), and
/// anything else binds none; without, the stages take `textures` (none when null). `textures_only` sets a
/// description's textures and coordinate sets but not its stage operations. 0; -1 without a device or when
/// nothing needs refreshing.
[[nodiscard]] int Graphics_D3D9_StateCache_RefreshBlendState(const D3D9USERBLEND* user, int textures_only, int handles,
                                                             int pixel_shader_wanted,
                                                             const D3D9StageTextures* textures = nullptr);
/// Draws what is pending, refreshes with the description, and marks the next drawing to refresh again. 0.
[[nodiscard]] int Graphics_D3D9_StateCache_SetUserBlend(const D3D9USERBLEND* user, int textures_only, int handles,
                                                        int pixel_shader_wanted,
                                                        const D3D9StageTextures* textures = nullptr);

/// Resets what was applied, so that the next refresh issues everything (device start).
void Graphics_D3D9_BlendRefresh_Reset();

}  // namespace ReZev
