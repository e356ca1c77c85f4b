#include "library/d3d11/d3d11_filter_pass.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_pipeline.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/filter/graph_filter.h"
#include "library/filter/shader_constants.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/image/color_code.h"

namespace ReZev {
namespace {

// The shader objects of the passes, by descriptor, made on first use.
struct D3D11FilterShaders {
  ID3D11VertexShader* vertex = nullptr;
  std::map<std::string, ID3D11PixelShader*> pixel;
};
D3D11FilterShaders g_D3D11FilterShaders;

ID3D11PixelShader* PixelShader(const std::string& descriptor, const std::string& fileName, bool precompiledMix) {
  if (auto found = g_D3D11FilterShaders.pixel.find(descriptor); found != g_D3D11FilterShaders.pixel.end())
    return found->second;
  ID3D11PixelShader* shader = nullptr;
  if (descriptor.empty() ||
      D3D11Api_CreatePixelShader(descriptor.data(), descriptor.size(), nullptr, &shader) != kS_OK) {
    LogFilterShaderFailure(fileName, precompiledMix);
    return nullptr;
  }
  g_D3D11FilterShaders.pixel.emplace(descriptor, shader);
  return shader;
}

ID3D11VertexShader* VertexShader() {
  if (!g_D3D11FilterShaders.vertex &&
      D3D11Api_CreateVertexShader(kFilterVertexDescriptor, std::strlen(kFilterVertexDescriptor), nullptr,
                                  &g_D3D11FilterShaders.vertex) != kS_OK)
    g_D3D11FilterShaders.vertex = nullptr;
  return g_D3D11FilterShaders.vertex;
}

// The pass's shader file and its descriptor; both empty when the request has none.
struct PassShader {
  std::string file, descriptor;
  bool swap = false;
  bool precompiledMix = false;  // an entry of the channel mix's table
};

PassShader ChooseShader(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  PassShader out;
  const bool mix = info.blend && (info.type == kGraphBlendRgbaMix ||
                                  info.type == kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset);
  if (mix) {
    const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
    const ChannelMixShader choice = ChooseChannelMixShader(selectors, args.premultiplied != 0);
    out.swap = choice.swap;
    out.precompiledMix = choice.name.empty();
    out.file = choice.name.empty() ? "RGBAMix_" + std::to_string(choice.codeIndex) : choice.name;
    out.descriptor = choice.name.empty() ? ChannelMixDescriptor(choice.codeIndex) : FilterShaderDescriptor(choice.name);
    return out;
  }
  if (const char* name = GraphFilterShaderName(kGraphicsD3D11, info, args)) {
    out.file = name;
    out.descriptor = FilterShaderDescriptor(name);
  }
  return out;
}

D3D11STRETCHVERTEX Stretch(const GRAPHFILTERVERTEX& v) {
  D3D11STRETCHVERTEX out{};
  out.x = v.x, out.y = v.y;
  std::memcpy(out.uv, v.uv, sizeof out.uv);
  return out;
}

// The channel mix's selectors as the shader reads them once the two textures have been exchanged.
GRAPHFILTERARGS SwappedSelectors(const GRAPHFILTERARGS& args) {
  GRAPHFILTERARGS out = args;
  const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
  const ChannelMixShader choice = ChooseChannelMixShader(selectors, args.premultiplied != 0);
  std::copy_n(choice.selectors, 4, out.values);
  return out;
}

void WriteConstants(const FilterPassConstants& constants, D3D11CONSTANTBUFFER* buffer) {
  std::memcpy(buffer->data, constants.values.data(),
              std::min(sizeof(constants.values), static_cast<size_t>(buffer->size)));
  buffer->changed = 1;
  Graphics_D3D11_ConstantBuffer_Update(buffer);
}

// Ambient occlusion takes its constants from the projection of 3D drawing and the caller's values.
FilterPassConstants SsaoConstants(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                  const FilterPassTextures& textures) {
  FilterPassConstants c;
  const float* f = args.reals;
  if (info.passIndex == 0) {
    const float values[4] = {f[1], f[2], f[3], f[4]};
    const SsaoOcclusionConstants o =
        MakeSsaoOcclusionConstants(values, g_Transform.nearZ, g_Transform.farZ, textures.sourceWidth,
                                   textures.sourceHeight, g_Transform.projectionF);
    std::copy(std::begin(o.values), std::end(o.values), c.values.begin());
  } else if (info.passIndex == 1) {
    c.values[0] = 0.1f;
    c.values[4] = static_cast<float>(textures.sourceWidth), c.values[5] = static_cast<float>(textures.sourceHeight);
  } else {
    int red = 0, green = 0, blue = 0;
    GetColorComponents(static_cast<uint32_t>(args.values[5]), &red, &green, &blue);
    c.values[0] = red / 255.0f, c.values[1] = green / 255.0f, c.values[2] = blue / 255.0f;
    c.values[4] = f[6];
  }
  return c;
}

}  // namespace

int Graphics_D3D11_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                       const D3D11FilterPassSurfaces& s) {
  if (D3D11Api_IsDeviceCreated() <= 0) return -1;
  const PassShader shader = ChooseShader(info, args);
  if (shader.descriptor.empty() || !FilterPassArgumentsValid(info, args)) return -1;
  ID3D11PixelShader* pixel = PixelShader(shader.descriptor, shader.file, shader.precompiledMix);
  ID3D11VertexShader* vertex = VertexShader();
  D3D11CONSTANTBUFFER* buffer = D3D11ConstantBuffer(kD3D11CbPsFilter);
  if (!pixel || !vertex || !buffer || !s.source.view || !s.destination.target) return -1;

  const bool blend = info.blend != 0;
  const int base = blend                               ? info.type % kGraphBlendPremultipliedOffset
                   : info.type >= kFilterBrightClipPma ? info.type - kFilterPremultipliedOffset
                                                       : info.type;
  const bool ssao = !blend && base == kFilterSsao;
  const GRAPHFILTERARGS passArgs = shader.swap ? SwappedSelectors(args) : args;
  WriteConstants(ssao ? SsaoConstants(info, args, s.textures) : MakeFilterPassConstants(info, passArgs, s.textures),
                 buffer);
  Graphics_D3D11_StateCache_SetPSConstantBufferRecords(3, 1, &buffer);

  const PassRect r = GraphFilterPassSourceRect(info);
  D3D11RECT source{r.x1 + s.source.x, r.y1 + s.source.y, r.x2 + s.source.x, r.y2 + s.source.y};
  const int d = info.factor > 0 ? info.factor : 1;
  const D3D11RECT destination{info.destX + s.destination.x, info.destY + s.destination.y,
                              info.destX + (info.x2 - info.x1) / d + s.destination.x,
                              info.destY + (info.y2 - info.y1) / d + s.destination.y};
  // The blend graph is read at its blend place, or at the source rectangle as the software blend reads it; any
  // other second graph as a whole.
  D3D11RECT second{s.second.x, s.second.y, s.second.x + s.textures.secondWidth, s.second.y + s.textures.secondHeight};
  if (blend && !info.blendPosition)
    second = {info.x1 + s.second.x, info.y1 + s.second.y, info.x2 + s.second.x, info.y2 + s.second.y};
  if (blend && info.blendPosition) {
    const int x2 = info.blendRectangle ? info.blendX2 : info.blendX + (info.x2 - info.x1);
    const int y2 = info.blendRectangle ? info.blendY2 : info.blendY + (info.y2 - info.y1);
    second = {info.blendX + s.second.x, info.blendY + s.second.y, x2 + s.second.x, y2 + s.second.y};
  }
  if (blend && !s.second.view) return -1;
  // The swapped channel mix reads the blend graph as its source.
  const D3D11FilterSurface& first = shader.swap ? s.second : s.source;
  const D3D11FilterSurface& other = shader.swap ? s.source : s.second;
  if (shader.swap) std::swap(source, second);
  const D3D11RECT* secondRect = other.view ? &second : nullptr;

  // The scalers draw the whole source texture over (0, 0)-(width, height) with their own coordinate pairs.
  D3D11STRETCHVERTEX corners[4];
  const D3D11STRETCHVERTEX* explicitCorners = nullptr;
  if (!blend && (base == kFilterBicubic || base == kFilterLanczos3)) {
    const auto v = base == kFilterBicubic ? MakeBicubicVertices(args.values[0], args.values[1], s.textures.sourceWidth,
                                                                s.textures.sourceHeight, false)
                                          : MakeLanczosVertices(args.values[0], args.values[1], s.textures.sourceWidth,
                                                                s.textures.sourceHeight, false);
    for (int i = 0; i < 4; ++i) {
      corners[i] = Stretch(v[static_cast<size_t>(i)]);
      corners[i].x += static_cast<float>(s.destination.x), corners[i].y += static_cast<float>(s.destination.y);
    }
    explicitCorners = corners;
  }
  // A pass that draws nothing fails, or a work target's earlier contents would be taken for its result.
  return Graphics_D3D11_StretchTextureRect(first.texture, first.view, &source, s.destination.texture,
                                           s.destination.target, &destination, ssao ? 1 : 0, 0, vertex, pixel,
                                           other.texture, other.view, secondRect, explicitCorners, s.third.texture,
                                           s.third.view, s.thirdWrap ? 1 : 0);
}

namespace {

// The objects of a shadow map, in the order they sit in its platform part.
constexpr int kShadowMapTexture = 0, kShadowMapView = 1, kShadowMapTarget = 2;

// The screen, a graph's first texture tile, a shadow map, or nothing; `alternate` takes a graph's depth view.
bool Resolve(int handle, bool target, bool alternate, D3D11FilterSurface& out) {
  out = {};
  if (handle == kFilterScreen) {
    if (!target) return false;
    if (g_D3D11SubBackBuffer.texture) {
      out.texture = g_D3D11SubBackBuffer.texture, out.target = g_D3D11SubBackBuffer.targetView;
    } else {
      const int index = g_D3D11WindowTargets.screenTarget;
      if (index < 0 || index >= kD3D11WindowTargets) return false;
      const D3D11WINDOWTARGET& screen = g_D3D11WindowTargets.targets[static_cast<size_t>(index)];
      out.texture = screen.backBuffer, out.target = screen.targetView;
    }
    return out.texture && out.target;
  }
  if (SHADOWMAPDATA* shadow = GetShadowMapData(handle); shadow && shadow->platform) {
    void** objects = shadow->platform->objects;
    out.texture = static_cast<ID3D11Texture2D*>(objects[kShadowMapTexture]);
    out.view = static_cast<ID3D11ShaderResourceView*>(objects[kShadowMapView]);
    out.target = static_cast<ID3D11RenderTargetView*>(objects[kShadowMapTarget]);
    return target ? out.target != nullptr : out.view != nullptr;
  }
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return false;
  const GRAPHTEXTILE& tile = graph->orig->tiles[0];
  const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(tile);
  if (!objects) return false;
  // A multisampled render target is drawn in its multisampled texture and resolved after the pass.
  out.texture = target && objects->multisampleTexture ? objects->multisampleTexture : objects->texture;
  out.view = alternate ? objects->depthView : objects->view;
  out.target = objects->targetViews ? objects->targetViews[0] : nullptr;
  out.x = graph->x - tile.x, out.y = graph->y - tile.y;
  return target ? out.target != nullptr : out.view != nullptr;
}

// What a pass drew into a multisampled graph reaches the texture that later passes and drawing read.
void ResolveMultisampled(int handle) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return;
  const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(graph->orig->tiles[0]);
  const int format = graph->orig->formatIndex;
  if (!objects || !objects->multisampleTexture || !objects->texture || format < 0 || format >= kD3D11FormatIndexes)
    return;
  D3D11Api_ResolveSubresource(objects->texture, 0, objects->multisampleTexture, 0,
                              g_D3D11TextureFormats.formats[static_cast<size_t>(format)]);
}

int DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  D3D11FilterPassSurfaces s;
  if (!Resolve(info.passSource, false, false, s.source) || !Resolve(info.passDestination, true, false, s.destination))
    return -1;
  if (const SHADOWMAPDATA* shadow = GetShadowMapData(info.passSource))
    s.textures.sourceWidth = shadow->width, s.textures.sourceHeight = shadow->height;
  else
    // -1 leaves the zeros: what is not there measures nothing.
    (void)GetGraphTextureDims(info.passSource, &s.textures.sourceWidth, &s.textures.sourceHeight);
  // -1 leaves the zeros: what is not there measures nothing.
  (void)GetGraphDimensions(info.source, &s.textures.imageWidth, &s.textures.imageHeight);
  bool alternate = false;
  if (const int second = GraphFilterSecondGraph(info, args, alternate); second >= 0) {
    if (!Resolve(second, false, alternate, s.second)) return -1;
    // -1 leaves the zeros: what is not there measures nothing.
    (void)GetGraphDimensions(second, &s.textures.secondWidth, &s.textures.secondHeight);
  }
  const bool ssao = !info.blend && info.type == kFilterSsao;
  if (ssao && info.passIndex == 0) {
    if (!Resolve(GetSsaoNoiseGraph(), false, false, s.third)) return -1;
    s.thirdWrap = true;
  }
  const int drawn = Graphics_D3D11_Filter_DrawSurfaces(info, args, s);
  if (drawn == 0) ResolveMultisampled(info.passDestination);
  return drawn;
}

// What was drawn into a multisampled draw screen reaches its texture first, so that a pass reading it samples the
// picture as it now stands.
int Begin(const GRAPHFILTERINFO&, const GRAPHFILTERARGS&) {
  const int drawScreen = g_DrawSettings.renderTarget[0];
  if (IsMultiSampleRenderTargetGraph(drawScreen) != 1) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  ResolveMultisampled(drawScreen);
  return 0;
}

// Every texture tile of the graph drawn into the target at the tile's place in the graph.
int AssembleTiles(int graph, int target) {
  GRAPHDATA* data = GetGraphData(graph);
  D3D11FilterSurface into;
  if (!data || !data->orig || !Resolve(target, true, false, into)) return -1;
  for (int i = 0; i < data->orig->tileCount; ++i) {
    const GRAPHTEXTILE& tile = data->orig->tiles[i];
    const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(tile);
    if (tile.usedWidth <= 0 || tile.usedHeight <= 0) continue;
    if (!objects || !objects->view) return -1;
    const D3D11RECT from{0, 0, tile.usedWidth, tile.usedHeight};
    const int x = tile.x - data->x + into.x, y = tile.y - data->y + into.y;
    const D3D11RECT to{x, y, x + tile.usedWidth, y + tile.usedHeight};
    if (Graphics_D3D11_StretchTextureRect(objects->texture, objects->view, &from, into.texture, into.target, &to, 0, 0,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          0) < 0) {
      return -1;
    }
  }
  return 0;
}

}  // namespace

void Graphics_D3D11_Filter_FillBackEnd() {
  g_D3D11FilterBackEnd = {&Begin, nullptr, &DrawPass, &AssembleTiles, &Graphics_D3D11_Filter_ReleaseShaders};
}

void Graphics_D3D11_Filter_ReleaseShaders() {
  for (auto& [descriptor, shader] : g_D3D11FilterShaders.pixel) D3D11Api_ReleasePixelShader(shader);
  g_D3D11FilterShaders.pixel.clear();
  if (g_D3D11FilterShaders.vertex) D3D11Api_ReleaseVertexShader(g_D3D11FilterShaders.vertex);
  g_D3D11FilterShaders.vertex = nullptr;
}

int Graphics_D3D11_Filter_ShaderCount() {
  return static_cast<int>(g_D3D11FilterShaders.pixel.size()) + (g_D3D11FilterShaders.vertex ? 1 : 0);
}

}  // namespace ReZev
