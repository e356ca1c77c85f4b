#include "library/d3d9/d3d9_blend_refresh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/d3d9/d3d9_fixed_function.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/border_wipe.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

D3D9DRAWCACHE g_D3D9DrawCache;
D3D9APPLIEDBLEND g_D3D9AppliedBlend;

namespace {

// The refresh's decision before it reaches the device.
struct Choice {
  D3D9USERBLEND blend;
  std::array<IDirect3DBaseTexture9*, kD3D9MaxStages> textures{};
  std::array<D3D9StageTexture, kD3D9MaxStages> roles{};
  int texture_count = 0;
  IDirect3DPixelShader9* pixel_shader = nullptr;
  bool shader_mode = false;

  void Bind(int stage, IDirect3DBaseTexture9* texture, D3D9StageTexture role) {
    textures[static_cast<size_t>(stage)] = texture;
    roles[static_cast<size_t>(stage)] = role;
  }
};

constexpr int kFirstShadowMapStage = 8;
constexpr uint32_t kFirstVertexSampler = 257;
constexpr int kVertexSamplers = 4;

// The device texture of a graph's first tile, or none.
[[nodiscard]] IDirect3DBaseTexture9* GraphTextureOf(HandleValue handle) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1 || !graph->orig->tiles) return nullptr;
  const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
  return objects ? objects->texture : nullptr;
}

// A description's texture field with handles: a graph's texture or a shadow map's depth texture.
[[nodiscard]] IDirect3DBaseTexture9* HandleTexture(int32_t handle) {
  if (IDirect3DBaseTexture9* texture = GraphTextureOf(handle)) return texture;
  return Graphics_D3D9_ShadowMap_Texture(GetShadowMapData(handle));
}

// A stage's texture, on its pixel sampler and, for the first four stages, on the matching vertex sampler.
void SetStageTexture(int stage, IDirect3DBaseTexture9* texture) {
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetTexture(static_cast<uint32_t>(stage), texture);
  if (stage < kVertexSamplers) (void)D3D9Api_SetTexture(kFirstVertexSampler + static_cast<uint32_t>(stage), texture);
}

void UseProgram(Choice& c, const D3D9StageProgram& program) {
  c.blend.stage_count = program[0].texture;
  for (int i = 0; i < c.blend.stage_count; ++i)
    c.blend.stages[static_cast<size_t>(i)] = program[static_cast<size_t>(i)];
  if (c.blend.stage_count > 0) c.blend.stages[0].texture = -1;
}

// Mode after the draw target's alpha, the texture's alpha and the subtraction support have had their say.
[[nodiscard]] int EffectiveMode(const D3D9DRAWCACHE& d) {
  int m = d.blend_mode;
  if (m == 0 && g_GraphicsCore.drawTargetAlpha) m = 14;
  // A texture's own alpha (or its cut-out colour under a blend graph) is blended on every target, an alpha
  // target included.
  if (d.blend_mode == 0 && d.texture) {
    const bool graph = d.blend_texture != nullptr;
    if ((graph && (d.blend_graph_kind == 0 || d.blend_graph_kind == 2) && (d.transparent_colour || d.alpha_channel)) ||
        (graph && d.blend_graph_kind == 1) || (!graph && d.alpha_channel))
      m = 1;
  }
  if (m == 3 && g_GraphicsDeviceCaps.blendOperationSupported) m = 16;
  return m;
}

// What every case reads of the draw cache and the blend row.
struct Inputs {
  int mode, category;
  int v, bl, h;  // Vertex colour, alpha blending, alpha source.
  bool default_alpha_test;
};

// The blend values of the row of `m`, mode 32 taking the draw cache's own.
void DecideBlending(D3D9USERBLEND& b, const D3D9BlendRow& row, int m, const D3D9DRAWCACHE& d) {
  b.blend_enable = row.enable;
  b.src = row.src, b.dest = row.dest, b.op = row.op;
  b.separate_alpha = row.separate_alpha;
  b.src_alpha = row.src_alpha, b.dest_alpha = row.dest_alpha, b.op_alpha = row.op_alpha;
  if (m != kD3D9BlendCustom) return;
  b.blend_enable = d.custom[0];
  b.src = D3D9CustomBlendFactor(d.custom[1]), b.dest = D3D9CustomBlendFactor(d.custom[2]);
  b.op = D3D9CustomBlendOp(d.custom[3]);
  b.src_alpha = D3D9CustomBlendFactor(d.custom[4]), b.dest_alpha = D3D9CustomBlendFactor(d.custom[5]);
  b.op_alpha = D3D9CustomBlendOp(d.custom[6]);
}

// A texture alone: a built-in pixel shader, or the stage program whose first stage may take the factor's colour.
void DecideTexture(Choice& c, const D3D9DRAWCACHE& d, const Inputs& in) {
  auto& b = c.blend;
  if (c.shader_mode) {
    c.pixel_shader = Graphics_D3D9_Shader_Textured(in.h, in.category, d.pixel_variant);
  } else {
    auto program = D3D9StageProgramOf(D3D9StageProgramIndex(in.category, -1, in.v, in.bl, in.h));
    if (d.pixel_variant) {
      auto& arg = program[0].colour_arg1;
      if (arg == D3DTA::TEXTURE) arg = D3DTA::TFACTOR;
      if (arg == (D3DTA::TEXTURE | D3DTA::COMPLEMENT)) arg = D3DTA::TFACTOR | D3DTA::COMPLEMENT;
    }
    UseProgram(c, program);
  }
  if (d.transparent_colour) {
    b.alpha_test_enable = 1, b.alpha_ref = 16;
  } else if (b.blend_enable && in.default_alpha_test) {
    b.alpha_test_enable = 1;
  }
  c.Bind(0, d.texture, D3D9StageTexture::Draw);
}

// A cross-fade: the blend graph on stage 0 weighs the texture on stage 1 by the factor's alpha.
void DecideCrossFade(Choice& c, const D3D9DRAWCACHE& d, const Inputs& in) {
  auto& b = c.blend;
  auto program = D3D9StageProgramOf(D3D9StageProgramIndex(in.category, 0, in.v, in.bl, in.h));
  if (d.pixel_variant) {
    program[0].colour_op = D3DTOP::SELECTARG1, program[0].colour_arg1 = D3DTA::DIFFUSE;
    program[1].colour_op = D3DTOP::SELECTARG1, program[1].colour_arg1 = D3DTA::CURRENT;
    if (program[0].texture == 3) program[2].colour_op = D3DTOP::SELECTARG1, program[2].colour_arg1 = D3DTA::CURRENT;
  }
  UseProgram(c, program);
  b.alpha_test_enable = d.transparent_colour || b.blend_enable || d.alpha_channel;
  b.texture_factor = static_cast<int32_t>((static_cast<uint32_t>(d.blend_value & 0xff) << 24) | 0xffffffu);
  c.Bind(0, d.blend_texture, D3D9StageTexture::Blend);
  c.Bind(1, d.texture, D3D9StageTexture::Draw);
}

// A border wipe: a hard border is an alpha test on the blend graph; a soft one scales and shifts its value in the
// stages, so that the band below the border fades in.
void DecideBorderWipe(Choice& c, D3D9DRAWCACHE& d, const Inputs& in) {
  auto& b = c.blend;
  auto program = D3D9StageProgramOf(D3D9StageProgramIndex(in.category, 1, in.v, in.bl, in.h));
  d.batch_draw_nothing = d.border_param == 255;
  const int graph_stage = d.alpha_channel ? 2 : 1;
  c.Bind(0, d.blend_texture, D3D9StageTexture::Blend);
  c.Bind(graph_stage, d.texture, D3D9StageTexture::Draw);
  const int r = d.border_range;
  if (r <= 1) {
    b.alpha_test_enable = 1, b.alpha_func = D3DCMP::GREATEREQUAL;
    b.alpha_ref = d.border_param == 0 && (d.transparent_colour || d.alpha_channel) ? 1 : d.border_param;
    b.blend_enable = 0;
    b.texture_factor = 0xffffff;
  } else {
    const int scale = BorderWipeBandOf(r).scale;
    const int offset = BorderWipeOffset(d.border_param, r);
    program[1].alpha_op = static_cast<int16_t>(scale == 4   ? D3DTOP::MODULATE4X
                                               : scale == 2 ? D3DTOP::MODULATE2X
                                                            : D3DTOP::MODULATE);
    program[0].alpha_op = static_cast<int16_t>(offset >= 0 ? D3DTOP::ADD : D3DTOP::SUBTRACT);
    const auto factor_alpha = static_cast<uint32_t>(std::min(offset >= 0 ? offset : -offset, 255));
    b.texture_factor = static_cast<int32_t>((factor_alpha << 24) | 0xffffffu);
    b.blend_enable = 1;
  }
  if (d.pixel_variant) {
    // The stage that takes the graph's colour takes what is already there instead.
    auto& stage = program[static_cast<size_t>(graph_stage)];
    const int op = stage.colour_op, arg = stage.colour_arg1;
    if (op == D3DTOP::SELECTARG1 && arg == D3DTA::TEXTURE) {
      stage.colour_arg1 = D3DTA::CURRENT;
    } else if (op == D3DTOP::SELECTARG1 && arg == (D3DTA::TEXTURE | D3DTA::COMPLEMENT)) {
      stage.colour_arg1 = D3DTA::CURRENT | D3DTA::COMPLEMENT;
    } else if ((op == D3DTOP::MODULATE || op == D3DTOP::MODULATE2X || op == D3DTOP::MODULATE4X) &&
               arg == D3DTA::TEXTURE) {
      stage.colour_op = D3DTOP::SELECTARG2;
    }
  }
  UseProgram(c, program);
}

// A masking graph: the texture on stage 0, the mask on stage 1.
void DecideMask(Choice& c, const D3D9DRAWCACHE& d, const Inputs& in) {
  auto program = D3D9StageProgramOf(D3D9StageProgramIndex(in.category, 2, in.v, in.bl, in.h));
  if (d.pixel_variant) program[0].colour_arg1 = D3DTA::DIFFUSE;
  UseProgram(c, program);
  c.blend.alpha_test_enable = c.blend.blend_enable;
  c.Bind(0, d.texture, D3D9StageTexture::Draw);
  c.Bind(1, d.blend_texture, D3D9StageTexture::Blend);
}

// No texture: the untextured pixel shader of the category, or one stage built from the vertex colour.
void DecideUntextured(Choice& c, const Inputs& in) {
  if (c.shader_mode) {
    c.pixel_shader = g_D3D9Shaders.untextured[static_cast<size_t>(in.category)][0];
    return;
  }
  if (in.mode == 3) {
    // Subtraction draws the vertex colour itself.
    D3D9StageProgram program{};
    auto& s = program[0];
    s.texture = 1, s.texcoord_index = 0, s.result_temp = 0;
    s.alpha_op = D3DTOP::SELECTARG2, s.alpha_arg2 = D3DTA::DIFFUSE;
    s.colour_op = D3DTOP::SELECTARG1, s.colour_arg1 = D3DTA::DIFFUSE;
    UseProgram(c, program);
    return;
  }
  UseProgram(c, D3D9UntexturedStageProgram(in.category));
  if (in.category == 3 || in.category == 6) {
    if (IDirect3DBaseTexture9* white = GraphTextureOf(GetWhiteGraph())) {
      c.Bind(0, white, D3D9StageTexture::Fixed);
    } else {
      // Before the graphics core can make its white graph, white is the still empty temporary, complemented.
      c.blend.stages[0].colour_arg1 = D3DTA::TEMP | D3DTA::COMPLEMENT;
    }
  }
}

// The refresh's decision from the draw cache: the blend values of the effective mode's row, then the case of
// what is drawn, which also tells the vertex batch its kind.
void Decide(Choice& c, D3D9DRAWCACHE& d, bool pixel_shader_wanted) {
  const int m = EffectiveMode(d);
  const auto& row = D3D9BlendTableRow(m);
  auto& b = c.blend;
  DecideBlending(b, row, m, d);
  const bool graph = d.blend_texture != nullptr;
  const int h = d.alpha_channel ? 1 : (d.transparent_colour || (!d.alpha_channel && d.z_enabled && !graph)) ? 2 : 0;
  const Inputs in{d.blend_mode, row.category, d.vertex_colour, d.alpha_blend, h, row.default_alpha_test != 0};
  c.shader_mode = pixel_shader_wanted && g_GraphicsCore.GraphicsShaderValid && !graph;
  b.texture_factor = static_cast<int32_t>(0xffffffffu);
  b.alpha_test_enable = 0, b.alpha_func = D3DCMP::GREATER, b.alpha_ref = 0;
  d.batch_draw_nothing = 0;
  d.batch_kind = !d.texture ? 0 : graph ? 2 : 1;
  if (!d.texture) return DecideUntextured(c, in);
  if (!graph) return DecideTexture(c, d, in);
  if (d.blend_graph_kind == 0) return DecideCrossFade(c, d, in);
  if (d.blend_graph_kind == 1) return DecideBorderWipe(c, d, in);
  DecideMask(c, d, in);
}

void RenderState(int32_t& applied, int value, int state, bool forced) {
  if (value == -1) {
    // The device refuses only once it is gone, or a stage out of range.
    if (forced && applied > 1) (void)D3D9Api_SetRenderState(state, static_cast<uint32_t>(applied));
    return;
  }
  if (!forced && applied == value) return;
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetRenderState(state, static_cast<uint32_t>(value));
  applied = value;
}

void StageState(int16_t& applied, int16_t value, uint32_t stage, int state, bool forced) {
  if (value < 0 || (!forced && applied == value)) return;
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetTextureStageState(stage, state, static_cast<uint32_t>(value));
  applied = value;
}

void Apply(const Choice& c, bool textures_only) {
  auto& a = g_D3D9AppliedBlend;
  const bool forced = g_D3D9DeviceState.force != 0;
  const auto& b = c.blend;
  RenderState(a.alpha_func, b.alpha_func, D3DRS::ALPHAFUNC, forced);
  RenderState(a.alpha_ref, b.alpha_ref, D3DRS::ALPHAREF, forced);
  RenderState(a.alpha_test_enable, b.alpha_test_enable, D3DRS::ALPHATESTENABLE, forced);
  RenderState(a.blend_enable, b.blend_enable, D3DRS::ALPHABLENDENABLE, forced);
  if (!c.shader_mode) {
    if (forced || a.texture_factor != b.texture_factor) {
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetRenderState(D3DRS::TEXTUREFACTOR, static_cast<uint32_t>(b.texture_factor));
      a.texture_factor = b.texture_factor;
    }
  }
  // The pixel shaders read the factor from float register 5: blue, green, red, alpha.
  const auto f = static_cast<uint32_t>(b.texture_factor);
  const float factor[4] = {static_cast<float>(f & 0xff) / 255.0f, static_cast<float>((f >> 8) & 0xff) / 255.0f,
                           static_cast<float>((f >> 16) & 0xff) / 255.0f, static_cast<float>(f >> 24) / 255.0f};
  // Sent again only when forced or when the back end's own layer holds other values.
  auto& store = g_D3D9ShaderConstStore;
  constexpr size_t kPixelFloat = 3, kFactorRegister = 5;
  const bool held =
      store.used_marks[kPixelFloat][0][kFactorRegister] &&
      std::memcmp(store.layers[kPixelFloat][0].values[kFactorRegister].data(), factor, sizeof factor) == 0;
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  if (forced || !held) (void)Graphics_D3D9_ShaderConst_Set(store, kPixelFloat, 0, kFactorRegister, factor, 1, 1);
  RenderState(a.src, b.src, D3DRS::SRCBLEND, forced);
  RenderState(a.dest, b.dest, D3DRS::DESTBLEND, forced);
  RenderState(a.op, b.op, D3DRS::BLENDOP, forced);
  RenderState(a.separate_alpha, b.separate_alpha, D3DRS::SEPARATEALPHABLENDENABLE, forced);
  RenderState(a.src_alpha, b.src_alpha, D3DRS::SRCBLENDALPHA, forced);
  RenderState(a.dest_alpha, b.dest_alpha, D3DRS::DESTBLENDALPHA, forced);
  RenderState(a.op_alpha, b.op_alpha, D3DRS::BLENDOPALPHA, forced);
  const int stages = c.shader_mode ? 0 : std::clamp(b.stage_count, 0, kD3D9MaxStages);
  const int textures = std::max(c.shader_mode ? (c.textures[0] ? 1 : 0) : stages, c.texture_count);
  if (c.shader_mode) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetPixelShader(c.pixel_shader, 1);
  } else if (!textures_only && g_D3D9DeviceState.pixel_shader) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  }
  for (int i = 0; i < kD3D9MaxStages; ++i) {
    const auto u = static_cast<uint32_t>(i);
    const auto at = static_cast<size_t>(i);
    auto& applied = a.stages[at];
    IDirect3DBaseTexture9* texture = i < textures ? c.textures[at] : nullptr;
    if (forced || a.textures[at] != texture) {
      SetStageTexture(i, texture);
      a.textures[at] = texture;
    }
    a.roles[at] = i < textures ? c.roles[at] : D3D9StageTexture::Fixed;
    if (c.shader_mode) continue;
    if (i >= stages) {
      if (forced && i < g_D3D9DeviceState.stage_count) {
        // Re-issued whole: no coordinate set, no arguments, disabled.
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::TEXCOORDINDEX, 0);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAOP, D3DTOP::DISABLE);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAARG1, 0);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAARG2, 0);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::COLOROP, D3DTOP::DISABLE);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::COLORARG1, 0);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::COLORARG2, 0);
        applied = D3D9USERBLENDSTAGE{};
        applied.texcoord_index = 0;
        applied.alpha_op = applied.colour_op = D3DTOP::DISABLE;
        applied.alpha_arg1 = applied.alpha_arg2 = applied.colour_arg1 = applied.colour_arg2 = 0;
      } else if ((i == stages || i < kD3D9FixedStages) && applied.colour_op != D3DTOP::DISABLE) {
        // The stage after the last one ends the program.
        // The device refuses only once it is gone, or a stage out of range.
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::COLOROP, D3DTOP::DISABLE);
        (void)D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAOP, D3DTOP::DISABLE);
        applied.colour_op = applied.alpha_op = D3DTOP::DISABLE;
      }
      continue;
    }
    const auto& s = b.stages[at];
    if (s.texcoord_index >= 0 && (forced || applied.texcoord_index != s.texcoord_index)) {
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetTextureStageState(u, D3DTSS::TEXCOORDINDEX, static_cast<uint32_t>(s.texcoord_index));
      applied.texcoord_index = s.texcoord_index;
    }
    if (textures_only) continue;
    if (s.result_temp >= 0 && (forced || applied.result_temp != s.result_temp)) {
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetTextureStageState(u, D3DTSS::RESULTARG, s.result_temp ? D3DTA::TEMP : D3DTA::CURRENT);
      applied.result_temp = s.result_temp;
    }
    StageState(applied.alpha_op, s.alpha_op, u, D3DTSS::ALPHAOP, forced);
    StageState(applied.alpha_arg1, s.alpha_arg1, u, D3DTSS::ALPHAARG1, forced);
    StageState(applied.alpha_arg2, s.alpha_arg2, u, D3DTSS::ALPHAARG2, forced);
    StageState(applied.colour_op, s.colour_op, u, D3DTSS::COLOROP, forced);
    StageState(applied.colour_arg1, s.colour_arg1, u, D3DTSS::COLORARG1, forced);
    StageState(applied.colour_arg2, s.colour_arg2, u, D3DTSS::COLORARG2, forced);
  }
  a.texture_count = textures;
}

// A new number of stages has its samplers' filters and anisotropy issued again.
void NoteStageCount(const Choice& c) {
  auto& a = g_D3D9AppliedBlend;
  const int stages = c.shader_mode ? 0 : std::clamp(c.blend.stage_count, 0, kD3D9MaxStages);
  if (stages == a.stage_count) return;
  a.stage_count = stages;
  auto& s = g_D3D9DeviceState;
  const int kept = s.force;
  s.force = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetDrawMode(s.draw_mode >= 0 && s.draw_mode <= 2 ? s.draw_mode
                                                                                  : g_DrawSettings.drawMode);
  (void)Graphics_D3D9_StateCache_SetMaxAnisotropy(s.max_anisotropy > 0 ? s.max_anisotropy
                                                                       : g_DrawSettings.maxAnisotropy);
  s.force = kept;
}

// The shadow maps set for drawing are read on stages 8 to 10, clamped and filtered linearly. A description that
// puts a texture of its own on one of those stages keeps it.
void BindShadowMaps(Choice& c) {
  if (g_ShadowMaps.useCount <= 0) return;
  for (int i = 0; i < kShadowMapUseSlots; ++i) {
    const int stage = kFirstShadowMapStage + i;
    const HandleValue handle = g_ShadowMaps.use[i];
    IDirect3DBaseTexture9* texture = handle > 0 ? Graphics_D3D9_ShadowMap_Texture(GetShadowMapData(handle)) : nullptr;
    if (!texture || c.textures[static_cast<size_t>(stage)]) continue;
    c.Bind(stage, texture, D3D9StageTexture::Fixed);
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS::CLAMP, D3DTADDRESS::CLAMP, D3DTADDRESS::CLAMP,
                                                        stage);
    for (const int kind : {16, 17, 18}) (void)Graphics_D3D9_StateCache_SetSamplerFilter(stage, kind, D3DTEXF::LINEAR);
    c.texture_count = std::max(c.texture_count, stage + 1);
  }
}

}  // namespace

void Graphics_D3D9_BlendRefresh_Reset() { g_D3D9AppliedBlend = D3D9APPLIEDBLEND{}; }

int Graphics_D3D9_StateCache_RefreshBlendState(const D3D9USERBLEND* user, int textures_only, int handles,
                                               int pixel_shader_wanted, const D3D9StageTextures* textures) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  auto& d = g_D3D9DrawCache;
  auto& a = g_D3D9AppliedBlend;
  Choice c;
  if (user) {
    c.blend = *user;
    for (int i = 0; i < std::clamp(user->stage_count, 0, kD3D9MaxStages); ++i) {
      const auto at = static_cast<size_t>(i);
      c.Bind(i,
             handles    ? HandleTexture(user->stages[at].texture)
             : textures ? (*textures)[at]
                        : nullptr,
             D3D9StageTexture::Fixed);
    }
  } else {
    const bool forced = g_D3D9DeviceState.force != 0;
    if (!forced && !d.shader_refresh) {
      if (!d.texture_changed) return -1;
      // Only a texture changed: the draw texture and the blend texture go back to the stages the last refresh
      // gave them.
      for (int i = 0; i < a.texture_count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (a.roles[at] == D3D9StageTexture::Fixed) continue;
        IDirect3DBaseTexture9* texture = a.roles[at] == D3D9StageTexture::Draw ? d.texture : d.blend_texture;
        SetStageTexture(i, texture);
        a.textures[at] = texture;
      }
      d.texture_changed = 0;
      g_D3D9DeviceState.changed = 1;
      return 0;
    }
    d.shader_refresh = d.texture_changed = 0;
    g_D3D9DeviceState.changed = 1;
    Decide(c, d, pixel_shader_wanted != 0);
  }
  // The draw settings' alpha test and kept destination alpha hold over a caller's description too.
  if (d.alpha_test_mode != -1) {
    c.blend.alpha_test_enable = 1;
    c.blend.alpha_func = d.alpha_test_mode;
    c.blend.alpha_ref = d.alpha_test_ref;
  }
  if (d.keep_dest_alpha) {
    c.blend.separate_alpha = 1;
    c.blend.src_alpha = D3DBLEND::ZERO, c.blend.dest_alpha = D3DBLEND::ONE, c.blend.op_alpha = D3DBLENDOP::ADD;
  }
  NoteStageCount(c);
  BindShadowMaps(c);
  Apply(c, textures_only != 0);
  return 0;
}

int Graphics_D3D9_StateCache_SetUserBlend(const D3D9USERBLEND* user, int textures_only, int handles,
                                          int pixel_shader_wanted, const D3D9StageTextures* textures) {
  Graphics_D3D9_FlushPendingDrawing();
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(user, textures_only, handles, pixel_shader_wanted, textures);
  g_D3D9DrawCache.shader_refresh = 1;
  g_D3D9DrawCache.texture_changed = 1;
  return 0;
}

}  // namespace ReZev
