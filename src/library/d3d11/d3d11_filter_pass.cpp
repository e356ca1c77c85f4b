/*
 * Draws image-filter passes on Direct3D 11, each as one textured quad through a pixel shader
 * picked for the request. The table filled near the end sends the filter bodies to
 * GraphFilter_D3D11_DrawPass, which turns handles into textures and views, measures them and
 * passes them to Graphics_D3D11_Filter_DrawSurfaces. That function gets the shaders, writes the
 * constants, shifts the rectangles to their place in the textures and draws. A multisampled
 * destination is resolved after a successful draw, so the next pass can read it. Shader objects
 * are shared by all passes in one global holder and stay there until they are released.
 */
#include "library/d3d11/d3d11_filter_pass.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_targets.h"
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

// The shader objects of the passes, made on first use.
struct D3D11FilterShaders {
  // One vertex shader serves all the passes; null means that it has not been made yet, that making
  // it failed or that it was released.
  ID3D11VertexShader* vertex = nullptr;
  FilterShaderCache<ID3D11PixelShader> pixel;
};
D3D11FilterShaders g_D3D11FilterShaders;

// Creation is tried again on each call while the pointer is null. After a failure the pointer is
// set back to null, so a failed attempt is not taken for a finished shader.
[[nodiscard]] ID3D11VertexShader* VertexShader() {
  if (!g_D3D11FilterShaders.vertex &&
      D3D11Api_CreateVertexShader(kFilterVertexDescriptor, std::strlen(kFilterVertexDescriptor), nullptr,
                                  &g_D3D11FilterShaders.vertex) != kS_OK)
    g_D3D11FilterShaders.vertex = nullptr;
  return g_D3D11FilterShaders.vertex;
}

// Carries position and texture coordinates over to the vertex type of the quad drawing; the fields
// not set here keep their initial values from the empty braces.
[[nodiscard]] D3D11STRETCHVERTEX Stretch(const GRAPHFILTERVERTEX& v) {
  D3D11STRETCHVERTEX out{};
  out.x = v.x, out.y = v.y;
  // The byte count is that of the destination array, so both uv arrays must have the same layout.
  std::memcpy(out.uv, v.uv, sizeof out.uv);
  return out;
}

// Copies no more than the smaller of the two sizes: 128 bytes of values into a 64-byte buffer
// would copy 64. In a larger buffer the bytes past the values keep what they held before.
void WriteConstants(const FilterPassConstants& constants, D3D11CONSTANTBUFFER* buffer) {
  std::memcpy(buffer->data, constants.values.data(),
              std::min(sizeof(constants.values), static_cast<size_t>(buffer->size)));
  // Set after the copy and before the update call, so that the update finds the new bytes and the
  // flag together.
  buffer->changed = 1;
  (void)Graphics_D3D11_ConstantBuffer_Update(buffer);  // Always 0: the copy goes to the GPU as it is.
}

// Ambient occlusion takes its constants from the projection of 3D drawing and the caller's values.
[[nodiscard]] FilterPassConstants SsaoConstants(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                                const FilterPassTextures& textures) {
  FilterPassConstants c;
  const float* f = args.reals;
  // The three steps of ambient occlusion need different constants: step 0 computes the occlusion,
  // step 1 needs the source size, and later steps take a colour and one more value.
  if (info.passIndex == 0) {
    const float values[4] = {f[1], f[2], f[3], f[4]};
    // The projection and the near and far distances are read from the global transform at the time
    // of the pass, so a change to them before the draw changes the result.
    const SsaoOcclusionConstants o =
        MakeSsaoOcclusionConstants(values, g_Transform.nearZ, g_Transform.farZ, textures.sourceWidth,
                                   textures.sourceHeight, g_Transform.projectionF);
    std::copy(std::begin(o.values), std::end(o.values), c.values.begin());
  } else if (info.passIndex == 1) {
    c.values[0] = 0.1f;
    // A shader constant register holds four floats, so index 4 starts the second register: a 640
    // by 480 source puts 640.0 and 480.0 in its first two components.
    c.values[4] = static_cast<float>(textures.sourceWidth), c.values[5] = static_cast<float>(textures.sourceHeight);
  } else {
    int red = 0, green = 0, blue = 0;
    (void)GetColorComponents(static_cast<uint32_t>(args.values[5]), &red, &green,
                             &blue);  // Splits the colour; cannot fail.
    // Components from 0 to 255 become 0.0 to 1.0: 255 gives 1.0 and 51 gives 0.2.
    c.values[0] = red / 255.0f, c.values[1] = green / 255.0f, c.values[2] = blue / 255.0f;
    c.values[4] = f[6];
  }
  return c;
}

}  // namespace

int Graphics_D3D11_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                       const D3D11FilterPassSurfaces& s) {
  if (D3D11Api_IsDeviceCreated() <= 0) return -1;
  // An empty descriptor means that the request has no shader. The choice also returns its own
  // arguments, which the constants below are made from in place of the caller's.
  const FilterPassShader shader = ChooseFilterPassShader(kGraphicsD3D11, info, args);
  if (shader.descriptor.empty() || !FilterPassArgumentsValid(info, args)) return -1;
  ID3D11PixelShader* pixel = GraphFilter_D3D11_CreateShader(shader);
  ID3D11VertexShader* vertex = VertexShader();
  D3D11CONSTANTBUFFER* buffer = D3D11ConstantBuffer(D3D11_CB_PS_FILTER);
  // The second and third surfaces are not tested here, because many passes have none; a blend
  // tests its second one further down.
  if (!pixel || !vertex || !buffer || !s.source.view || !s.destination.target) return -1;

  // The blend flag is tested first, so the base filter type counts only for runs that are not
  // blends.
  const bool ssao = !info.blend && GraphFilterBaseType(info) == kFilterSsao;
  WriteConstants(ssao ? SsaoConstants(info, args, s.textures) : MakeFilterPassConstants(info, shader.args, s.textures),
                 buffer);
  (void)Graphics_D3D11_StateCache_SetPSConstantBufferRecords(3, 1, &buffer);  // Device tested above; slot 3 in range.

  // Pass rectangles are relative to the graph's image, while drawing needs places in the texture.
  // A source rectangle from (0, 0) to (100, 50) whose image sits at (16, 8) becomes (16, 8) to
  // (116, 58).
  const PassRect r = GraphFilterPassSourceRect(info);
  D3D11RECT source{r.x1 + s.source.x, r.y1 + s.source.y, r.x2 + s.source.x, r.y2 + s.source.y};
  const PassRect to = GraphFilterPassDestinationRect(info);
  const D3D11RECT destination{to.x1 + s.destination.x, to.y1 + s.destination.y, to.x2 + s.destination.x,
                              to.y2 + s.destination.y};
  const PassRect with = GraphFilterPassSecondRect(info, s.textures);
  // A blend place is the caller's and may lie near the end of the int range: its edges are held there.
  D3D11RECT second{FarEdge(with.x1, s.second.x), FarEdge(with.y1, s.second.y), FarEdge(with.x2, s.second.x),
                   FarEdge(with.y2, s.second.y)};
  // Other filters may go on without a second texture. Returning here leaves the constant buffer
  // rewritten, but nothing has been drawn yet.
  if (info.blend && !s.second.view) return -1;
  // The swapped channel mix reads the blend graph as its source.
  const D3D11FilterSurface& first = shader.swap ? s.second : s.source;
  const D3D11FilterSurface& other = shader.swap ? s.source : s.second;
  // The rectangles change places together with the surfaces, so each one still describes its own
  // texture; the destination is not affected.
  if (shader.swap) std::swap(source, second);

  // Filled only when the filter supplies its own vertices. Otherwise the draw call gets a null
  // pointer and the destination rectangle places the quad.
  D3D11STRETCHVERTEX corners[4];
  const auto scaler = GraphFilterExplicitVertices(info, args, s.textures, false);
  if (scaler)
    for (int i = 0; i < 4; ++i) {
      corners[i] = Stretch((*scaler)[static_cast<size_t>(i)]);
      // The vertices are relative to the destination image, so they need the same shift as the
      // rectangle: x of 10 with the image at 32 becomes 42.
      corners[i].x += static_cast<float>(s.destination.x), corners[i].y += static_cast<float>(s.destination.y);
    }
  // The down-scale reads its blocks through bilinear samples; the scalers, ambient occlusion and the float colour
  // scale sample every texture at its nearest texel.
  const bool bilinear = !info.blend && GraphFilterBaseType(info) == kFilterDownScale;
  // A pass that draws nothing fails, or a work target's earlier contents would be taken for its result.
  return Graphics_D3D11_StretchTextureRect({
      .source = {first.texture, first.view, source},
      .destination = {s.destination.texture, s.destination.target, destination},
      .bilinear = bilinear,
      .vertexShader = vertex,
      .pixelShader = pixel,
      .second = {other.texture, other.view, other.view ? std::optional(second) : std::nullopt},
      .explicitVertices = scaler ? corners : nullptr,
      .third = {s.third.texture, s.third.view},
      .thirdWrap = s.thirdWrap,
  });
}

namespace {

// The objects of a shadow map, in the order they sit in its platform part.
constexpr int kShadowMapTexture = 0, kShadowMapView = 1, kShadowMapTarget = 2;

// The screen, a graph's first texture tile, a shadow map, or nothing; `alternate` takes a graph's depth view.
[[nodiscard]] bool Resolve(int handle, bool target, bool alternate, D3D11FilterSurface& out) {
  // Clearing first keeps views of an earlier lookup from surviving. After a false return the
  // surface may still be partly filled, so callers must not draw with it.
  out = {};
  if (handle == kFilterScreen) {
    // The screen can be drawn into but not read as a source.
    if (!target) return false;
    // The sub back buffer takes precedence over the window's own back buffer once it exists.
    if (g_D3D11SubBackBuffer.texture) {
      out.texture = g_D3D11SubBackBuffer.texture, out.target = g_D3D11SubBackBuffer.targetView;
    } else {
      const int index = g_D3D11WindowTargets.screenTarget;
      // The index is checked before it reaches the array; a negative one means that there is no
      // screen target to use.
      if (index < 0 || index >= kD3D11WindowTargets) return false;
      const D3D11WINDOWTARGET& screen = g_D3D11WindowTargets.targets[static_cast<size_t>(index)];
      out.texture = screen.backBuffer, out.target = screen.targetView;
    }
    return out.texture && out.target;
  }
  // Shadow maps are tried before graphs. One without a platform part falls through to the graph
  // lookup, and the image offset stays 0 for those found here.
  if (SHADOWMAPDATA* shadow = GetShadowMapData(handle); shadow && shadow->platform) {
    void** objects = shadow->platform->objects;
    out.texture = static_cast<ID3D11Texture2D*>(objects[kShadowMapTexture]);
    out.view = static_cast<ID3D11ShaderResourceView*>(objects[kShadowMapView]);
    out.target = static_cast<ID3D11RenderTargetView*>(objects[kShadowMapTarget]);
    // Only the view for the requested role is tested: a destination may lack a readable view, and
    // a source may lack a target.
    return target ? out.target != nullptr : out.view != nullptr;
  }
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return false;
  // Only the first tile is taken, so a graph split over several tiles has to go through
  // AssembleTiles to be read whole.
  const GRAPHTEXTILE& tile = graph->orig->tiles[0];
  const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(tile);
  if (!objects) return false;
  // A multisampled render target is drawn in its multisampled texture and resolved after the pass.
  out.texture = target && objects->multisampleTexture ? objects->multisampleTexture : objects->texture;
  // A graph without a depth view leaves this null, and the last test then refuses it as a source.
  out.view = alternate ? objects->depthView : objects->view;
  // A graph without target views cannot be a destination; element 0 is the view used for drawing.
  out.target = objects->targetViews ? objects->targetViews[0] : nullptr;
  // The graph may be a part of a larger image, so its place is taken relative to the tile: a graph
  // at x 40 in a tile that starts at 32 has offset 8.
  out.x = graph->x - tile.x, out.y = graph->y - tile.y;
  return target ? out.target != nullptr : out.view != nullptr;
}

// What was drawn into a multisampled graph, by a pass or before a run, reaches the texture that passes and drawing
// read.
void ResolveMultisampled(int handle) {
  // Handles without graph data, and graphs that are not multisampled, return quietly, so callers
  // need not ask first what kind of destination they have.
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return;
  const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(graph->orig->tiles[0]);
  if (!objects || !objects->multisampleTexture || !objects->texture) return;
  // Work the state cache still holds back has to go out first, or the resolve could run ahead of
  // it.
  Graphics_D3D11_StateCache_FlushPending();
  Graphics_D3D11_ResolveTileMultisample(*objects, 0, *graph->orig);
}

// Every texture tile of the graph drawn into the target at the tile's place in the graph.
[[nodiscard]] int AssembleTiles(int graph, int target) {
  GRAPHDATA* data = GetGraphData(graph);
  D3D11FilterSurface into;
  // The target is looked up once, before any tile is drawn, and must be usable for drawing.
  if (!data || !data->orig || !Resolve(target, true, false, into)) return -1;
  return ForEachGraphFilterTile(*data, [&into](const GRAPHTEXTILE& tile, int x, int y) {
    const D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(tile);
    if (!objects || !objects->view) return -1;
    // The used size leaves out a tile's padding. A tile at x 256 with 44 used columns, drawn into
    // a target with offset 10, covers 266 to 310.
    const D3D11RECT to{x + into.x, y + into.y, x + into.x + tile.usedWidth, y + into.y + tile.usedHeight};
    return Graphics_D3D11_StretchTextureRect(
        {.source = {objects->texture, objects->view, D3D11RECT{0, 0, tile.usedWidth, tile.usedHeight}},
         .destination = {into.texture, into.target, to}});
  });
}

}  // namespace

int GraphFilter_D3D11_DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  D3D11FilterPassSurfaces s;
  // Both ends of the pass must resolve before anything else is prepared; a failure returns with
  // nothing drawn.
  if (!Resolve(info.passSource, false, false, s.source) || !Resolve(info.passDestination, true, false, s.destination))
    return -1;
  bool alternate = false;
  // A negative result means that the pass reads no second graph, and the second surface stays
  // empty. The call also sets `alternate` when the graph's depth view is wanted instead of its
  // colour view.
  const int second = GraphFilterSecondGraph(info, args, alternate);
  if (second >= 0 && !Resolve(second, false, alternate, s.second)) return -1;
  s.textures = MeasureFilterPass(info, second);
  // The first ambient occlusion step also reads the noise graph. Wrapped sampling repeats it
  // across the source instead of stretching its edge.
  if (!info.blend && info.type == kFilterSsao && info.passIndex == 0) {
    if (!Resolve(GetSsaoNoiseGraph(), false, false, s.third)) return -1;
    s.thirdWrap = true;
  }
  const int drawn = Graphics_D3D11_Filter_DrawSurfaces(info, args, s);
  // Resolved only after a successful draw; a failed pass leaves the readable texture as it was.
  if (drawn == 0) ResolveMultisampled(info.passDestination);
  return drawn;
}

// The cache calls the lambda when it has to make an object; any result other than success is
// turned into null, which DrawSurfaces answers with -1.
ID3D11PixelShader* GraphFilter_D3D11_CreateShader(const FilterPassShader& shader) {
  return g_D3D11FilterShaders.pixel.Get(shader, [](const std::string& descriptor) {
    ID3D11PixelShader* made = nullptr;
    // The length comes from the string itself, so zero bytes inside the descriptor do not cut it
    // short.
    return D3D11Api_CreatePixelShader(descriptor.data(), descriptor.size(), nullptr, &made) == kS_OK ? made : nullptr;
  });
}

namespace {

// Every filter family draws one pass of the run through the same frame; the pass index picks the step of a
// multi-pass filter.
[[nodiscard]] int Graphics_D3D11_Filter_Mono(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  // The body does not say which filter it stands for: the pass drawn depends on `info` alone.
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Gauss(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
// The one family sampled bilinearly; DrawSurfaces recognises it by its base type, not by this
// entry.
[[nodiscard]] int Graphics_D3D11_Filter_DownScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_BrightClip(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_BrightnessScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Hsb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Invert(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Level(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_TwoColor(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_GradientMap(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Replacement(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_PremultipliedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_InterpolatedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_YuvToRgb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Bicubic(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_Lanczos3(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
// The pass index decides the constants, and on step 0 the noise graph is bound as well.
[[nodiscard]] int Graphics_D3D11_Filter_SSAO(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_FloatColorScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
// A blend needs a second graph that can be read; DrawSurfaces returns -1 without one.
[[nodiscard]] int Graphics_D3D11_Filter_Blend(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}
[[nodiscard]] int Graphics_D3D11_Filter_RGBAMix(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return GraphFilter_D3D11_DrawPass(info, args);
}

}  // namespace

// The whole table is replaced at once. The bodies are matched by position, not by name, so a new
// family must go in at its own index and the order must not change. Begin and End are null, as
// this back end supplies no function for them.
void Graphics_D3D11_Filter_FillBackEnd() {
  g_D3D11FilterBackEnd = {.Begin = nullptr,
                          .End = nullptr,
                          .ResolveMultisampled = &ResolveMultisampled,
                          .AssembleTiles = &AssembleTiles,
                          .ResetShaders = &Graphics_D3D11_Filter_ReleaseShaders,
                          .bodies = {&Graphics_D3D11_Filter_Mono,
                                     &Graphics_D3D11_Filter_Gauss,
                                     &Graphics_D3D11_Filter_DownScale,
                                     &Graphics_D3D11_Filter_BrightClip,
                                     &Graphics_D3D11_Filter_BrightnessScale,
                                     &Graphics_D3D11_Filter_Hsb,
                                     &Graphics_D3D11_Filter_Invert,
                                     &Graphics_D3D11_Filter_Level,
                                     &Graphics_D3D11_Filter_TwoColor,
                                     &Graphics_D3D11_Filter_GradientMap,
                                     &Graphics_D3D11_Filter_Replacement,
                                     &Graphics_D3D11_Filter_PremultipliedAlpha,
                                     &Graphics_D3D11_Filter_InterpolatedAlpha,
                                     &Graphics_D3D11_Filter_YuvToRgb,
                                     &Graphics_D3D11_Filter_Bicubic,
                                     &Graphics_D3D11_Filter_Lanczos3,
                                     &Graphics_D3D11_Filter_SSAO,
                                     &Graphics_D3D11_Filter_FloatColorScale,
                                     &Graphics_D3D11_Filter_Blend,
                                     &Graphics_D3D11_Filter_RGBAMix}};
}

// Also installed as the table's ResetShaders entry, so it can run while the back end stays in use;
// later passes make their shaders anew.
void Graphics_D3D11_Filter_ReleaseShaders() {
  g_D3D11FilterShaders.pixel.ReleaseAll(D3D11Api_ReleasePixelShader);
  // The reference count left is the other holders' business.
  if (g_D3D11FilterShaders.vertex) (void)D3D11Api_ReleaseVertexShader(g_D3D11FilterShaders.vertex);
  // Without this, VertexShader would go on returning the released object and the count would still
  // include it.
  g_D3D11FilterShaders.vertex = nullptr;
}

// The shared vertex shader counts as one: three pixel shaders and the vertex shader give 4.
int Graphics_D3D11_Filter_ShaderCount() {
  return g_D3D11FilterShaders.pixel.Count() + (g_D3D11FilterShaders.vertex ? 1 : 0);
}

}  // namespace ReZev
