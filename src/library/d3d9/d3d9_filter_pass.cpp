#include "library/d3d9/d3d9_filter_pass.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "library/base/log.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/filter/graph_filter.h"
#include "library/filter/shader_constants.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {
namespace {

constexpr int kPixelFloat = 3, kFilterLayer = 1, kBothLayers = 3;
constexpr uint32_t kBuiltFvf = D3DFVF::XYZRHW | D3DFVF::DIFFUSE | D3DFVF::SPECULAR | (2u << D3DFVF::TEXCOUNT_SHIFT);
constexpr uint32_t kExplicitFvf = D3DFVF::XYZRHW | D3DFVF::DIFFUSE | (8u << D3DFVF::TEXCOUNT_SHIFT);

// The built vertex: position, rhw, two colours and two coordinate pairs.
struct BuiltVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(BuiltVertex) == 40);
// The explicit vertex: position, rhw, one colour and eight coordinate pairs.
struct ExplicitVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float uv[8][2];
};
static_assert(sizeof(ExplicitVertex) == 84);

// Blend mode 14 writes the pass's colour and alpha as they are; alpha test 8
// passes every pixel.
constexpr int kFilterOutputBlend = 14, kFilterAlphaTest = 8;
// The objects of a shadow map, in the order they sit in its platform part.
constexpr int kShadowMapSurface = 1, kShadowMapTexture = 2;
// The plain copy the tile assembly draws with.
constexpr const char* kCopyDescriptor = "filter.ps";

FilterShaderCache<IDirect3DPixelShader9> g_D3D9FilterShaders;

struct Rect {
  float x1, y1, x2, y2;
};

// The render states a pass needs off, put back as they were afterwards.
class PlainWrites {
 public:
  PlainWrites() {
    for (auto& [state, value] : saved_) {
      value = D3D9Api_GetRenderState(state);
      (void)D3D9Api_SetRenderState(state,
                                   0);  // The device refuses only once it is
                                        // gone, or a stage out of range.
    }
  }
  ~PlainWrites() {
    // The device refuses only once it is gone, or a stage out of range.
    for (const auto& [state, value] : saved_) (void)D3D9Api_SetRenderState(state, value);
  }
  PlainWrites(const PlainWrites&) = delete;
  PlainWrites& operator=(const PlainWrites&) = delete;

 private:
  std::pair<int, uint32_t> saved_[3] = {{D3DRS::ALPHABLENDENABLE, 0}, {D3DRS::ALPHATESTENABLE, 0}, {D3DRS::ZENABLE, 0}};
};

// The shaders, vertex input and the textures of the first two stages that the
// drawing code set, taken before a pass and put back after it by
// `GraphFilter_D3D9_RestoreShaderState`, so that the next draw finds the device
// as it left it. The pass draws screen-space corners without a vertex shader.
struct D3D9FilterShaderState {
  IDirect3DVertexShader9* vertex;
  IDirect3DPixelShader9* pixel;
  IDirect3DVertexDeclaration9* declaration;
  int vertexByLibrary, pixelByLibrary;
  uint32_t fvf;
};

[[nodiscard]] D3D9FilterShaderState SaveShaderState() {
  const D3D9DEVICESTATE& state = g_D3D9DeviceState;
  const D3D9FilterShaderState saved{state.vertex_shader,      state.pixel_shader,      state.declaration,
                                    state.vertex_shader_kept, state.pixel_shader_kept, state.fvf};
  // The caches refuse only without a device, and then nothing is drawn.
  if (saved.vertex) (void)Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
  return saved;
}

void GraphFilter_D3D9_RestoreShaderState(const D3D9FilterShaderState& saved) {
  // The device refuses only once it is gone, or a stage out of range.
  for (uint32_t stage = 0; stage < 2; ++stage) (void)D3D9Api_SetTexture(stage, g_D3D9AppliedBlend.textures[stage]);
  if (saved.pixel)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetPixelShader(saved.pixel, saved.pixelByLibrary);
  else
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  if (saved.vertex) (void)Graphics_D3D9_StateCache_SetVertexShader(saved.vertex, saved.vertexByLibrary);
  if (saved.declaration)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetVertexDeclaration(saved.declaration);
  else if (saved.fvf)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetFVF(saved.fvf);
}

// The shader state of a pass, put back when the pass ends, however it ends.
class KeptBindings {
 public:
  KeptBindings() : saved_(SaveShaderState()) {}
  ~KeptBindings() { GraphFilter_D3D9_RestoreShaderState(saved_); }
  KeptBindings(const KeptBindings&) = delete;
  KeptBindings& operator=(const KeptBindings&) = delete;

 private:
  D3D9FilterShaderState saved_;
};

constexpr int kNoSlotTexture = 0;

// The caller's shaders and shader textures, set aside while a pass draws with
// its own and put back after it, so that the preparation for shader drawing
// binds none of them.
class CallersShaders {
 public:
  CallersShaders()
      : vertex_(std::exchange(g_GraphicsCore.userVertexShader, 0)),
        pixel_(std::exchange(g_GraphicsCore.userPixelShader, 0)) {
    std::copy(std::begin(g_GraphicsCore.userTextures), std::end(g_GraphicsCore.userTextures), textures_.begin());
    std::fill(std::begin(g_GraphicsCore.userTextures), std::end(g_GraphicsCore.userTextures), kNoSlotTexture);
  }
  ~CallersShaders() {
    g_GraphicsCore.userVertexShader = vertex_;
    g_GraphicsCore.userPixelShader = pixel_;
    std::copy(textures_.begin(), textures_.end(), std::begin(g_GraphicsCore.userTextures));
  }
  CallersShaders(const CallersShaders&) = delete;
  CallersShaders& operator=(const CallersShaders&) = delete;

 private:
  int vertex_, pixel_;
  std::array<int, std::size(GRAPHICSCORESTATE{}.userTextures)> textures_{};
};

}  // namespace

[[nodiscard]] int Graphics_D3D9_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                                    const D3D9FilterPassSurfaces& s) {
  if (D3D9Api_IsDeviceCreated() <= 0) return -1;
  const FilterPassShader shader = ChooseFilterPassShader(kGraphicsD3D9, info, args);
  if (shader.descriptor.empty() || !FilterPassArgumentsValid(info, args)) return -1;
  IDirect3DPixelShader9* pixel = GraphFilter_D3D9_CreateShader(shader);
  if (!pixel || !s.source.texture || !s.destination.surface) return -1;
  if (info.blend && !s.second.texture) return -1;

  // Where the pass reads, in texture coordinates, and where it writes, in
  // pixels less half a pixel.
  const float tw = static_cast<float>(s.textures.sourceWidth), th = static_cast<float>(s.textures.sourceHeight);
  const PassRect r = GraphFilterPassSourceRect(info);
  Rect from{(r.x1 + s.source.x) / tw, (r.y1 + s.source.y) / th, (r.x2 + s.source.x) / tw, (r.y2 + s.source.y) / th};
  const PassRect d = GraphFilterPassDestinationRect(info);
  const float dx = static_cast<float>(s.destination.x) - 0.5f, dy = static_cast<float>(s.destination.y) - 0.5f;
  const Rect to{static_cast<float>(d.x1) + dx, static_cast<float>(d.y1) + dy, static_cast<float>(d.x2) + dx,
                static_cast<float>(d.y2) + dy};
  Rect with{};
  if (s.second.texture) {
    const D3D9Level& level = s.second.texture->level.front();
    const float sw = static_cast<float>(level.width), sh = static_cast<float>(level.height);
    const PassRect w = GraphFilterPassSecondRect(info, s.textures);
    // A blend place is the caller's and may lie near the end of the int range: its edges are held there.
    with = {static_cast<float>(FarEdge(w.x1, s.second.x)) / sw, static_cast<float>(FarEdge(w.y1, s.second.y)) / sh,
            static_cast<float>(FarEdge(w.x2, s.second.x)) / sw, static_cast<float>(FarEdge(w.y2, s.second.y)) / sh};
  }
  IDirect3DTexture9* first = s.source.texture;
  IDirect3DTexture9* other = s.second.texture;
  if (shader.swap) std::swap(first, other), std::swap(from, with);

  const FilterPassConstants constants = MakeFilterPassConstants(info, shader.args, s.textures);
  D3D9SHADERCONSTSTORE& store = g_D3D9ShaderConstStore;
  // The store refuses only a kind or range out of bounds, none of which are
  // passed here.
  (void)Graphics_D3D9_ShaderConst_SetActiveLayers(store, kBothLayers);
  (void)Graphics_D3D9_ShaderConst_Set(store, kPixelFloat, kFilterLayer, 0, constants.values.data(), constants.registers,
                                      1);

  const KeptBindings kept;
  const CallersShaders callers;
  // Blending, alpha test, constant layers and stage coordinates as for any
  // drawing with a caller's shaders; the pass's own shader object and textures
  // are bound after it.
  (void)Graphics_D3D9_ApplyDrawSettingsForUserShader(0, 0, 1, 1);  // -1: no caller's pixel shader, as set aside
  const PlainWrites plain;
  // The caches and the device refuse only without a device, and then nothing is
  // drawn.
  (void)Graphics_D3D9_StateCache_SetRenderTarget(s.destination.surface, 0);
  (void)Graphics_D3D9_StateCache_SetPixelShader(pixel, 1);
  (void)D3D9Api_SetTexture(0, first);
  (void)D3D9Api_SetTexture(1, other);
  HRESULT drawn = kD3D_OK;
  if (const auto corners = GraphFilterExplicitVertices(info, args, s.textures, true)) {
    ExplicitVertex v[4]{};
    for (int i = 0; i < 4; ++i) {
      const GRAPHFILTERVERTEX& c = (*corners)[static_cast<size_t>(i)];
      v[i] = {c.x + static_cast<float>(s.destination.x), c.y + static_cast<float>(s.destination.y), 0.0f, 1.0f, 0, {}};
      std::copy(&c.uv[0][0], &c.uv[0][0] + 16, &v[i].uv[0][0]);
    }
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetFVF(kExplicitFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(ExplicitVertex));
  } else {
    const BuiltVertex v[4] = {{to.x1, to.y1, 0, 1, 0, 0, from.x1, from.y1, with.x1, with.y1},
                              {to.x2, to.y1, 0, 1, 0, 0, from.x2, from.y1, with.x2, with.y1},
                              {to.x1, to.y2, 0, 1, 0, 0, from.x1, from.y2, with.x1, with.y2},
                              {to.x2, to.y2, 0, 1, 0, 0, from.x2, from.y2, with.x2, with.y2}};
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetFVF(kBuiltFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(BuiltVertex));
  }
  // The store refuses only a kind or range out of bounds, none of which are
  // passed here.
  (void)Graphics_D3D9_ShaderConst_Reset(store, kPixelFloat, kFilterLayer, 0, constants.registers);
  if (drawn != kD3D_OK) return -1;
  ++g_GraphicsSystem.drawCallCount;
  return 0;
}

namespace {

// The screen (as a target only), a graph's first texture tile (its multisampled
// surface when it is a multisampled render target and the pass writes it), or a
// shadow map's texture.
[[nodiscard]] bool Resolve(int handle, bool target, D3D9FilterSurface& out) {
  out = {};
  if (handle == kFilterScreen) {
    if (!target) return false;
    out.surface = Graphics_D3D9_ScreenSurface();
    return out.surface != nullptr;
  }
  if (GRAPHDATA* graph = GetGraphData(handle)) {
    if (!graph->orig || graph->orig->tileCount < 1) return false;
    const GRAPHTEXTILE& tile = graph->orig->tiles[0];
    const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(tile);
    if (!objects || !objects->texture || objects->texture->kind != IDirect3DBaseTexture9::Kind::Plain) return false;
    out.texture = objects->texture;
    out.surface = objects->multisample ? objects->multisample : objects->surfaces[0];
    out.x = graph->x - tile.x, out.y = graph->y - tile.y;
    return target ? out.surface != nullptr : true;
  }
  if (SHADOWMAPDATA* shadow = GetShadowMapData(handle); shadow && shadow->platform) {
    out.texture = static_cast<IDirect3DTexture9*>(shadow->platform->objects[kShadowMapTexture]);
    out.surface = static_cast<IDirect3DSurface9*>(shadow->platform->objects[kShadowMapSurface]);
    return target ? out.surface != nullptr : out.texture != nullptr;
  }
  return false;
}

// A multisampled graph is resolved into its texture, so that what was drawn
// into it, by a pass or before a run, can be read.
void ResolveMultisampled(int handle) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return;
  D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
  if (!objects || !objects->multisample) return;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();                      // Closing no scene is no failure: the next
                                                       // drawing opens one again.
  (void)Graphics_D3D9_ResolveMSAASurface(objects, 0);  // A failed resolve leaves the texture as it was.
}

// Every texture tile of the graph copied into the target at the tile's place in
// the graph.
[[nodiscard]] int AssembleTiles(int graph, int target) {
  GRAPHDATA* data = GetGraphData(graph);
  D3D9FilterSurface into;
  if (!data || !data->orig || !Resolve(target, true, into)) return -1;
  FilterPassShader plainCopy;
  plainCopy.file = plainCopy.descriptor = kCopyDescriptor;
  IDirect3DPixelShader9* copy = GraphFilter_D3D9_CreateShader(plainCopy);
  if (!copy) return -1;
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  Graphics_D3D9_BeginScene();
  const PlainWrites plain;
  const KeptBindings kept;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetRenderTarget(into.surface, 0);
  (void)Graphics_D3D9_StateCache_SetPixelShader(copy, 1);
  (void)Graphics_D3D9_StateCache_SetFVF(kBuiltFvf);
  const int result = ForEachGraphFilterTile(*data, [&into](const GRAPHTEXTILE& tile, int x, int y) {
    const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(tile);
    if (!objects || !objects->texture) return -1;
    const float u = static_cast<float>(tile.usedWidth) / static_cast<float>(tile.textureWidth);
    const float v = static_cast<float>(tile.usedHeight) / static_cast<float>(tile.textureHeight);
    const float x1 = static_cast<float>(x + into.x) - 0.5f, y1 = static_cast<float>(y + into.y) - 0.5f;
    const float x2 = x1 + static_cast<float>(tile.usedWidth), y2 = y1 + static_cast<float>(tile.usedHeight);
    const BuiltVertex corners[4] = {{x1, y1, 0, 1, 0, 0, 0, 0, 0, 0},
                                    {x2, y1, 0, 1, 0, 0, u, 0, 0, 0},
                                    {x1, y2, 0, 1, 0, 0, 0, v, 0, 0},
                                    {x2, y2, 0, 1, 0, 0, u, v, 0, 0}};
    (void)D3D9Api_SetTexture(0, objects->texture);  // The device refuses only once it is gone, or
                                                    // a stage out of range.
    return D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, corners, sizeof(BuiltVertex)) == kD3D_OK ? 0
                                                                                                                : -1;
  });
  if (result == 0) ResolveMultisampled(target);
  return result;
}

// What a filter run changes of the draw state, put back at its end. Runs do not
// nest.
struct D3D9FilterDrawState {
  bool open = false;
  std::array<IDirect3DSurface9*, kD3D9CacheTargets> targets{};
  IDirect3DSurface9* depth = nullptr;
  int zEnable2D = 0, blendMode = 0, blendParam = 0, drawMode = 0, alphaTestMode = 0, alphaTestRef = 0, fog = 0;
  int lighting = 1;
};
D3D9FilterDrawState g_D3D9FilterDrawState;

void GraphFilter_D3D9_PushDrawState(int outputBlend) {
  D3D9FilterDrawState& saved = g_D3D9FilterDrawState;
  saved.targets = g_D3D9DeviceState.targets;
  for (int slot = 1; slot < kD3D9CacheTargets; ++slot)
    // The caches refuse only without a device, and then nothing is drawn.
    if (saved.targets[static_cast<size_t>(slot)]) (void)Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
  const DRAWSETTINGS& d = g_DrawSettings;
  saved.zEnable2D = d.zEnable2D;
  saved.blendMode = d.blendMode, saved.blendParam = d.blendParam;
  saved.drawMode = d.drawMode;
  saved.alphaTestMode = d.alphaTestMode, saved.alphaTestRef = d.alphaTestRef;
  saved.fog = d.fogEnable;
  saved.lighting = g_GraphicsCore.lightingOff ? 0 : 1;
  // Settings that are always taken: switches and modes are stored as given, the blend codes are the table's.
  (void)SetZBufferEnable2D(0);
  (void)SetBlendMode(outputBlend ? outputBlend : kFilterOutputBlend, 255);
  (void)SetTextureFilterMode(1);
  (void)SetAlphaTestMode(kFilterAlphaTest, 0);
  (void)SetFogSwitch(0);
  (void)SetLightingEnable(0);
  saved.depth = nullptr;
  if (D3D9Api_IsDeviceCreated() > 0 && D3D9Api_GetDepthStencilSurface(&saved.depth) != kD3D_OK) saved.depth = nullptr;
  // The device refuses only once it is gone, or a stage out of range.
  if (D3D9Api_IsDeviceCreated() > 0) (void)D3D9Api_SetDepthStencilSurface(nullptr);
  saved.open = true;
}

void GraphFilter_D3D9_PopDrawState() {
  D3D9FilterDrawState& saved = g_D3D9FilterDrawState;
  if (!saved.open) return;
  saved.open = false;
  if (D3D9Api_IsDeviceCreated() > 0) {
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetDepthStencilSurface(saved.depth);
    if (saved.depth) (void)D3DApi_Release(saved.depth);  // The reference count left is the other holders' business.
  }
  saved.depth = nullptr;
  for (int slot = 0; slot < kD3D9CacheTargets; ++slot)
    if (IDirect3DSurface9* target = saved.targets[static_cast<size_t>(slot)])
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetRenderTarget(target, slot);
  const DRAWSETTINGS& d = g_DrawSettings;
  const int forced = g_D3D9DeviceState.force;
  g_D3D9DeviceState.force = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetViewportRect(d.drawArea[0], d.drawArea[1], d.drawArea[2], d.drawArea[3]);
  g_D3D9DeviceState.force = forced;
  // Likewise always taken: the settings saved before the run.
  (void)SetLightingEnable(saved.lighting);
  (void)SetFogSwitch(saved.fog);
  (void)SetAlphaTestMode(saved.alphaTestMode, saved.alphaTestRef);
  (void)SetTextureFilterMode(saved.drawMode);
  (void)SetBlendMode(saved.blendMode, saved.blendParam);
  (void)SetZBufferEnable2D(saved.zEnable2D);
}

// The run's draw state is set once for all its passes.
[[nodiscard]] int Begin(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  Graphics_D3D9_BeginScene();
  GraphFilter_D3D9_PushDrawState(info.outputBlend);
  return 0;
}

[[nodiscard]] int End() {
  GraphFilter_D3D9_PopDrawState();
  return 0;
}

}  // namespace

[[nodiscard]] int GraphFilter_D3D9_DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  D3D9FilterPassSurfaces s;
  if (!Resolve(info.passSource, false, s.source) || !Resolve(info.passDestination, true, s.destination)) return -1;
  bool alternate = false;
  const int second = GraphFilterSecondGraph(info, args, alternate);
  if (second >= 0 && (!Resolve(second, false, s.second) || !GetGraphData(second))) return -1;
  s.textures = MeasureFilterPass(info, second);
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  Graphics_D3D9_BeginScene();
  const int drawn = Graphics_D3D9_Filter_DrawSurfaces(info, args, s);
  if (drawn == 0) ResolveMultisampled(info.passDestination);
  return drawn;
}

IDirect3DPixelShader9* GraphFilter_D3D9_CreateShader(const FilterPassShader& shader) {
  return g_D3D9FilterShaders.Get(shader, [](const std::string& descriptor) {
    IDirect3DPixelShader9* made = nullptr;
    return D3D9Api_CreatePixelShader(descriptor.data(), descriptor.size(), &made) == kD3D_OK ? made : nullptr;
  });
}

namespace {

// Every filter family draws its pass through the same frame; the pass index
// picks the step of a multi-pass filter.
[[nodiscard]] int Graphics_D3D9_Filter_Mono(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Gauss(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_DownScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_BrightClip(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_BrightnessScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Hsb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Invert(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Level(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_TwoColor(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_GradientMap(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Replacement(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_PremultipliedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_InterpolatedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_YuvToRgb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Bicubic(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Lanczos3(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_Blend(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D9_Filter_RGBAMix(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D9_DrawPass(info, args);
}

}  // namespace

void Graphics_D3D9_Filter_FillBackEnd() {
  g_D3D9FilterBackEnd = {.Begin = &Begin,
                         .End = &End,
                         .ResolveMultisampled = &ResolveMultisampled,
                         .AssembleTiles = &AssembleTiles,
                         .ResetShaders = &Graphics_D3D9_Filter_ReleaseShaders,
                         .bodies = {&Graphics_D3D9_Filter_Mono,
                                    &Graphics_D3D9_Filter_Gauss,
                                    &Graphics_D3D9_Filter_DownScale,
                                    &Graphics_D3D9_Filter_BrightClip,
                                    &Graphics_D3D9_Filter_BrightnessScale,
                                    &Graphics_D3D9_Filter_Hsb,
                                    &Graphics_D3D9_Filter_Invert,
                                    &Graphics_D3D9_Filter_Level,
                                    &Graphics_D3D9_Filter_TwoColor,
                                    &Graphics_D3D9_Filter_GradientMap,
                                    &Graphics_D3D9_Filter_Replacement,
                                    &Graphics_D3D9_Filter_PremultipliedAlpha,
                                    &Graphics_D3D9_Filter_InterpolatedAlpha,
                                    &Graphics_D3D9_Filter_YuvToRgb,
                                    &Graphics_D3D9_Filter_Bicubic,
                                    &Graphics_D3D9_Filter_Lanczos3,
                                    nullptr,
                                    nullptr,
                                    &Graphics_D3D9_Filter_Blend,
                                    &Graphics_D3D9_Filter_RGBAMix}};
}

void Graphics_D3D9_Filter_ReleaseShaders() { g_D3D9FilterShaders.ReleaseAll(D3DApi_Release); }

[[nodiscard]] int Graphics_D3D9_Filter_ShaderCount() { return g_D3D9FilterShaders.Count(); }

}  // namespace ReZev
