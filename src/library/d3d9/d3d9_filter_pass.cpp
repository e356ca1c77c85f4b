#include "library/d3d9/d3d9_filter_pass.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "library/base/log.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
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

// Blend mode 14 writes the pass's colour and alpha as they are; alpha test 8 passes every pixel.
constexpr int kFilterOutputBlend = 14, kFilterAlphaTest = 8;
// The objects of a shadow map, in the order they sit in its platform part.
constexpr int kShadowMapSurface = 1, kShadowMapTexture = 2;
// The plain copy the tile assembly draws with.
constexpr const char* kCopyDescriptor = "filter.ps";

std::map<std::string, IDirect3DPixelShader9*> g_D3D9FilterShaders;

IDirect3DPixelShader9* PixelShader(const std::string& descriptor, const std::string& fileName,
                                   bool precompiledMix = false) {
  if (auto found = g_D3D9FilterShaders.find(descriptor); found != g_D3D9FilterShaders.end()) return found->second;
  IDirect3DPixelShader9* shader = nullptr;
  if (descriptor.empty() || D3D9Api_CreatePixelShader(descriptor.data(), descriptor.size(), &shader) != kD3D_OK) {
    LogFilterShaderFailure(fileName, precompiledMix);
    return nullptr;
  }
  g_D3D9FilterShaders.emplace(descriptor, shader);
  return shader;
}

struct PassShader {
  std::string file, descriptor;
  bool swap = false;
  bool precompiledMix = false;  // an entry of the channel mix's table
  GRAPHFILTERARGS args;
};

PassShader ChooseShader(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  PassShader out;
  out.args = args;
  const bool mix = info.blend && (info.type == kGraphBlendRgbaMix ||
                                  info.type == kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset);
  if (mix) {
    const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
    const ChannelMixShader choice = ChooseChannelMixShader(selectors, args.premultiplied != 0);
    out.swap = choice.swap;
    out.precompiledMix = choice.name.empty();
    for (int i = 0; i < 4; ++i) out.args.values[i] = choice.selectors[i];
    out.file = choice.name.empty() ? "RGBAMix_" + std::to_string(choice.codeIndex) : choice.name;
    out.descriptor = choice.name.empty() ? ChannelMixDescriptor(choice.codeIndex) : FilterShaderDescriptor(choice.name);
    return out;
  }
  if (const char* name = GraphFilterShaderName(kGraphicsD3D9, info, args)) {
    out.file = name;
    out.descriptor = FilterShaderDescriptor(name);
  }
  return out;
}

struct Rect {
  float x1, y1, x2, y2;
};

// The render states a pass needs off, put back as they were afterwards.
class PlainWrites {
 public:
  PlainWrites() {
    for (auto& [state, value] : saved_) {
      value = D3D9Api_GetRenderState(state);
      D3D9Api_SetRenderState(state, 0);
    }
  }
  ~PlainWrites() {
    for (const auto& [state, value] : saved_) D3D9Api_SetRenderState(state, value);
  }
  PlainWrites(const PlainWrites&) = delete;
  PlainWrites& operator=(const PlainWrites&) = delete;

 private:
  std::pair<int, uint32_t> saved_[3] = {{D3DRS::ALPHABLENDENABLE, 0}, {D3DRS::ALPHATESTENABLE, 0}, {D3DRS::ZENABLE, 0}};
};

// The shaders, vertex input and the textures of the first two stages that the drawing code set, put back after a
// pass so that its next draw finds the device as it left it. The pass draws screen-space corners without a
// vertex shader.
class KeptBindings {
 public:
  KeptBindings()
      : state_(g_D3D9DeviceState),
        vertex_(state_.vertex_shader),
        pixel_(state_.pixel_shader),
        declaration_(state_.declaration),
        vertexByLibrary_(state_.vertex_shader_by_library),
        pixelByLibrary_(state_.pixel_shader_by_library),
        fvf_(state_.fvf) {
    if (vertex_) Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
  }
  ~KeptBindings() {
    for (uint32_t stage = 0; stage < 2; ++stage) D3D9Api_SetTexture(stage, g_D3D9AppliedBlend.textures[stage]);
    if (pixel_)
      Graphics_D3D9_StateCache_SetPixelShader(pixel_, pixelByLibrary_);
    else
      Graphics_D3D9_StateCache_ClearPixelShader(0);
    if (vertex_) Graphics_D3D9_StateCache_SetVertexShader(vertex_, vertexByLibrary_);
    if (declaration_)
      Graphics_D3D9_StateCache_SetVertexDeclaration(declaration_);
    else if (fvf_)
      Graphics_D3D9_StateCache_SetFVF(fvf_);
  }
  KeptBindings(const KeptBindings&) = delete;
  KeptBindings& operator=(const KeptBindings&) = delete;

 private:
  D3D9DEVICESTATE& state_;
  IDirect3DVertexShader9* vertex_;
  IDirect3DPixelShader9* pixel_;
  IDirect3DVertexDeclaration9* declaration_;
  int vertexByLibrary_, pixelByLibrary_;
  uint32_t fvf_;
};

}  // namespace

int Graphics_D3D9_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                      const D3D9FilterPassSurfaces& s) {
  if (D3D9Api_IsDeviceCreated() <= 0) return -1;
  const PassShader shader = ChooseShader(info, args);
  if (shader.descriptor.empty() || !FilterPassArgumentsValid(info, args)) return -1;
  IDirect3DPixelShader9* pixel = PixelShader(shader.descriptor, shader.file, shader.precompiledMix);
  if (!pixel || !s.source.texture || !s.destination.surface) return -1;
  const bool blend = info.blend != 0;
  if (blend && !s.second.texture) return -1;
  const int base = blend                               ? info.type % kGraphBlendPremultipliedOffset
                   : info.type >= kFilterBrightClipPma ? info.type - kFilterPremultipliedOffset
                                                       : info.type;

  // Where the pass reads, in texture coordinates, and where it writes, in pixels less half a pixel.
  const float tw = static_cast<float>(s.textures.sourceWidth), th = static_cast<float>(s.textures.sourceHeight);
  const PassRect r = GraphFilterPassSourceRect(info);
  Rect from{(r.x1 + s.source.x) / tw, (r.y1 + s.source.y) / th, (r.x2 + s.source.x) / tw, (r.y2 + s.source.y) / th};
  const int d = info.factor > 0 ? info.factor : 1;
  const float dx = static_cast<float>(info.destX + s.destination.x) - 0.5f;
  const float dy = static_cast<float>(info.destY + s.destination.y) - 0.5f;
  const Rect to{dx, dy, dx + static_cast<float>((info.x2 - info.x1) / d),
                dy + static_cast<float>((info.y2 - info.y1) / d)};
  Rect with{};
  if (s.second.texture) {
    const D3D9Level& level = s.second.texture->level.front();
    const float sw = static_cast<float>(level.width), sh = static_cast<float>(level.height);
    // The blend graph is read at its blend place, or at the source rectangle as the software blend reads it; any
    // other second graph as a whole.
    int x1 = 0, y1 = 0, x2 = s.textures.secondWidth, y2 = s.textures.secondHeight;
    if (blend && !info.blendPosition) x1 = info.x1, y1 = info.y1, x2 = info.x2, y2 = info.y2;
    if (blend && info.blendPosition) {
      x1 = info.blendX, y1 = info.blendY;
      x2 = info.blendRectangle ? info.blendX2 : info.blendX + (info.x2 - info.x1);
      y2 = info.blendRectangle ? info.blendY2 : info.blendY + (info.y2 - info.y1);
    }
    with = {(x1 + s.second.x) / sw, (y1 + s.second.y) / sh, (x2 + s.second.x) / sw, (y2 + s.second.y) / sh};
  }
  IDirect3DTexture9* first = s.source.texture;
  IDirect3DTexture9* other = s.second.texture;
  if (shader.swap) std::swap(first, other), std::swap(from, with);

  const FilterPassConstants constants = MakeFilterPassConstants(info, shader.args, s.textures);
  D3D9SHADERCONSTSTORE& store = g_D3D9ShaderConstStore;
  Graphics_D3D9_ShaderConst_SetActiveLayers(store, kBothLayers);
  Graphics_D3D9_ShaderConst_Set(store, kPixelFloat, kFilterLayer, 0, constants.values.data(), constants.registers, 1);

  const PlainWrites plain;
  const KeptBindings kept;
  Graphics_D3D9_StateCache_SetRenderTarget(s.destination.surface, 0);
  Graphics_D3D9_StateCache_SetPixelShader(pixel, 1);
  D3D9Api_SetTexture(0, first);
  D3D9Api_SetTexture(1, other);
  HRESULT drawn = kD3D_OK;
  if (!blend && (base == kFilterBicubic || base == kFilterLanczos3)) {
    const auto corners =
        base == kFilterBicubic
            ? MakeBicubicVertices(args.values[0], args.values[1], s.textures.sourceWidth, s.textures.sourceHeight, true)
            : MakeLanczosVertices(args.values[0], args.values[1], s.textures.sourceWidth, s.textures.sourceHeight,
                                  true);
    ExplicitVertex v[4]{};
    for (int i = 0; i < 4; ++i) {
      const GRAPHFILTERVERTEX& c = corners[static_cast<size_t>(i)];
      v[i] = {c.x + static_cast<float>(s.destination.x), c.y + static_cast<float>(s.destination.y), 0.0f, 1.0f, 0, {}};
      std::copy(&c.uv[0][0], &c.uv[0][0] + 16, &v[i].uv[0][0]);
    }
    Graphics_D3D9_StateCache_SetFVF(kExplicitFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(ExplicitVertex));
  } else {
    const BuiltVertex v[4] = {{to.x1, to.y1, 0, 1, 0, 0, from.x1, from.y1, with.x1, with.y1},
                              {to.x2, to.y1, 0, 1, 0, 0, from.x2, from.y1, with.x2, with.y1},
                              {to.x1, to.y2, 0, 1, 0, 0, from.x1, from.y2, with.x1, with.y2},
                              {to.x2, to.y2, 0, 1, 0, 0, from.x2, from.y2, with.x2, with.y2}};
    Graphics_D3D9_StateCache_SetFVF(kBuiltFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(BuiltVertex));
  }
  Graphics_D3D9_ShaderConst_Reset(store, kPixelFloat, kFilterLayer, 0, constants.registers);
  if (drawn != kD3D_OK) return -1;
  ++g_GraphicsSystem.drawCallCount;
  return 0;
}

namespace {

// The screen (as a target only), a graph's first texture tile (its multisampled surface when it is a multisampled
// render target and the pass writes it), or a shadow map's texture.
bool Resolve(int handle, bool target, D3D9FilterSurface& out) {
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

// The texture size of a pass source: a graph's texture, or a shadow map's own size.
void TextureSize(int handle, int& width, int& height) {
  if (const SHADOWMAPDATA* shadow = GetShadowMapData(handle)) {
    width = shadow->width, height = shadow->height;
    return;
  }
  (void)GetGraphTextureDims(handle, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
}

// A multisampled destination graph is resolved into its texture, so that what the pass drew can be read.
void ResolveMultisampled(int handle) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return;
  D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
  if (!objects || !objects->multisample) return;
  Graphics_D3D9_FlushPendingDrawing();
  Graphics_D3D9_EndScene();
  Graphics_D3D9_ResolveMSAASurface(objects, 0);
}

int DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  D3D9FilterPassSurfaces s;
  if (!Resolve(info.passSource, false, s.source) || !Resolve(info.passDestination, true, s.destination)) return -1;
  TextureSize(info.passSource, s.textures.sourceWidth, s.textures.sourceHeight);
  // -1 leaves the zeros: what is not there measures nothing.
  (void)GetGraphDimensions(info.source, &s.textures.imageWidth, &s.textures.imageHeight);
  bool alternate = false;
  if (const int second = GraphFilterSecondGraph(info, args, alternate); second >= 0) {
    if (!Resolve(second, false, s.second) || !GetGraphData(second)) return -1;
    // -1 leaves the zeros: what is not there measures nothing.
    (void)GetGraphDimensions(second, &s.textures.secondWidth, &s.textures.secondHeight);
  }
  Graphics_Hardware_FlushVertexBatch(0);
  Graphics_D3D9_BeginScene();
  const int drawn = Graphics_D3D9_Filter_DrawSurfaces(info, args, s);
  if (drawn == 0) ResolveMultisampled(info.passDestination);
  return drawn;
}

// Every texture tile of the graph copied into the target at the tile's place in the graph.
int AssembleTiles(int graph, int target) {
  GRAPHDATA* data = GetGraphData(graph);
  D3D9FilterSurface into;
  if (!data || !data->orig || !Resolve(target, true, into)) return -1;
  IDirect3DPixelShader9* copy = PixelShader(kCopyDescriptor, "filter.ps");
  if (!copy) return -1;
  Graphics_Hardware_FlushVertexBatch(0);
  Graphics_D3D9_BeginScene();
  const PlainWrites plain;
  const KeptBindings kept;
  Graphics_D3D9_StateCache_SetRenderTarget(into.surface, 0);
  Graphics_D3D9_StateCache_SetPixelShader(copy, 1);
  Graphics_D3D9_StateCache_SetFVF(kBuiltFvf);
  int result = 0;
  for (int i = 0; i < data->orig->tileCount && result == 0; ++i) {
    const GRAPHTEXTILE& tile = data->orig->tiles[i];
    if (tile.usedWidth <= 0 || tile.usedHeight <= 0) continue;
    const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(tile);
    if (!objects || !objects->texture) {
      result = -1;
      break;
    }
    const float u = static_cast<float>(tile.usedWidth) / static_cast<float>(tile.textureWidth);
    const float v = static_cast<float>(tile.usedHeight) / static_cast<float>(tile.textureHeight);
    const float x1 = static_cast<float>(tile.x - data->x + into.x) - 0.5f;
    const float y1 = static_cast<float>(tile.y - data->y + into.y) - 0.5f;
    const float x2 = x1 + static_cast<float>(tile.usedWidth), y2 = y1 + static_cast<float>(tile.usedHeight);
    const BuiltVertex corners[4] = {{x1, y1, 0, 1, 0, 0, 0, 0, 0, 0},
                                    {x2, y1, 0, 1, 0, 0, u, 0, 0, 0},
                                    {x1, y2, 0, 1, 0, 0, 0, v, 0, 0},
                                    {x2, y2, 0, 1, 0, 0, u, v, 0, 0}};
    D3D9Api_SetTexture(0, objects->texture);
    if (D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, corners, sizeof(BuiltVertex)) != kD3D_OK)
      result = -1;
  }
  if (result == 0) ResolveMultisampled(target);
  return result;
}

// What a filter run changes of the draw state, put back at its end. Runs do not nest.
struct D3D9FilterDrawState {
  bool open = false;
  std::array<IDirect3DSurface9*, kD3D9CacheTargets> targets{};
  IDirect3DSurface9* depth = nullptr;
  int zEnable2D = 0, blendMode = 0, blendParam = 0, drawMode = 0, alphaTestMode = 0, alphaTestRef = 0, fog = 0;
  int lighting = 1;
};
D3D9FilterDrawState g_D3D9FilterDrawState;

void PushDrawState(int outputBlend) {
  D3D9FilterDrawState& saved = g_D3D9FilterDrawState;
  saved.targets = g_D3D9DeviceState.targets;
  for (int slot = 1; slot < kD3D9CacheTargets; ++slot)
    if (saved.targets[static_cast<size_t>(slot)]) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
  const DRAWSETTINGS& d = g_DrawSettings;
  saved.zEnable2D = d.zEnable2D;
  saved.blendMode = d.blendMode, saved.blendParam = d.blendParam;
  saved.drawMode = d.drawMode;
  saved.alphaTestMode = d.alphaTestMode, saved.alphaTestRef = d.alphaTestRef;
  saved.fog = d.fogEnable;
  saved.lighting = g_GraphicsCore.lightingOff ? 0 : 1;
  SetZBufferEnable2D(0);
  SetBlendMode(outputBlend ? outputBlend : kFilterOutputBlend, 255);
  SetTextureFilterMode(1);
  SetAlphaTestMode(kFilterAlphaTest, 0);
  SetFogSwitch(0);
  SetLightingEnable(0);
  saved.depth = nullptr;
  if (D3D9Api_IsDeviceCreated() > 0 && D3D9Api_GetDepthStencilSurface(&saved.depth) != kD3D_OK) saved.depth = nullptr;
  if (D3D9Api_IsDeviceCreated() > 0) D3D9Api_SetDepthStencilSurface(nullptr);
  saved.open = true;
}

void PopDrawState() {
  D3D9FilterDrawState& saved = g_D3D9FilterDrawState;
  if (!saved.open) return;
  saved.open = false;
  if (D3D9Api_IsDeviceCreated() > 0) {
    D3D9Api_SetDepthStencilSurface(saved.depth);
    if (saved.depth) D3DApi_Release(saved.depth);
  }
  saved.depth = nullptr;
  for (int slot = 0; slot < kD3D9CacheTargets; ++slot)
    if (IDirect3DSurface9* target = saved.targets[static_cast<size_t>(slot)])
      Graphics_D3D9_StateCache_SetRenderTarget(target, slot);
  const DRAWSETTINGS& d = g_DrawSettings;
  const int forced = g_D3D9DeviceState.force;
  g_D3D9DeviceState.force = 1;
  Graphics_D3D9_StateCache_SetViewportRect(d.drawArea[0], d.drawArea[1], d.drawArea[2], d.drawArea[3]);
  g_D3D9DeviceState.force = forced;
  SetLightingEnable(saved.lighting);
  SetFogSwitch(saved.fog);
  SetAlphaTestMode(saved.alphaTestMode, saved.alphaTestRef);
  SetTextureFilterMode(saved.drawMode);
  SetBlendMode(saved.blendMode, saved.blendParam);
  SetZBufferEnable2D(saved.zEnable2D);
}

int Begin(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
  // What was drawn into a multisampled draw screen reaches its texture first, so that a pass reading it as its
  // source, blend graph, gradient or chroma samples the picture as it now stands.
  const int drawScreen = g_DrawSettings.renderTarget[0];
  if (IsMultiSampleRenderTargetGraph(drawScreen) == 1) ResolveMultisampled(drawScreen);
  Graphics_Hardware_FlushVertexBatch(0);
  Graphics_D3D9_BeginScene();
  PushDrawState(info.outputBlend);
  return 0;
}

int End() {
  PopDrawState();
  return 0;
}

}  // namespace

void Graphics_D3D9_Filter_FillBackEnd() {
  g_D3D9FilterBackEnd = {&Begin, &End, &DrawPass, &AssembleTiles, &Graphics_D3D9_Filter_ReleaseShaders};
}

void Graphics_D3D9_Filter_ReleaseShaders() {
  for (auto& [descriptor, shader] : g_D3D9FilterShaders) D3DApi_Release(shader);
  g_D3D9FilterShaders.clear();
}

int Graphics_D3D9_Filter_ShaderCount() { return static_cast<int>(g_D3D9FilterShaders.size()); }

}  // namespace ReZev
