#include "library/filter/filter_pass_frame.h"

#include "library/filter/graph_filter.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

FilterPassShader ChooseFilterPassShader(int system, const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  FilterPassShader out;
  out.args = args;
  if (info.blend && GraphFilterBaseType(info) == kGraphBlendRgbaMix) {
    const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
    const ChannelMixShader choice = ChooseChannelMixShader(selectors, args.premultiplied != 0);
    out.swap = choice.swap;
    out.precompiledMix = choice.name.empty();
    for (int i = 0; i < 4; ++i) out.args.values[i] = choice.selectors[i];
    out.file = choice.name.empty() ? "RGBAMix_" + std::to_string(choice.codeIndex) : choice.name;
    out.descriptor = choice.name.empty() ? ChannelMixDescriptor(choice.codeIndex) : FilterShaderDescriptor(choice.name);
    return out;
  }
  if (const char* name = GraphFilterShaderName(system, info, args)) {
    out.file = name;
    out.descriptor = FilterShaderDescriptor(name);
  }
  return out;
}

FilterPassTextures MeasureFilterPass(const GRAPHFILTERINFO& info, int secondGraph) {
  FilterPassTextures t;
  if (const SHADOWMAPDATA* shadow = GetShadowMapData(info.passSource))
    t.sourceWidth = shadow->width, t.sourceHeight = shadow->height;
  else if (GetGraphTextureDims(info.passSource, &t.sourceWidth, &t.sourceHeight) != 0)
    t.sourceWidth = t.sourceHeight = 1;
  // The chroma forms and the scalers read the image size; a shadow map has none.
  if (GetGraphDimensions(info.source, &t.imageWidth, &t.imageHeight) != 0) t.imageWidth = t.imageHeight = 0;
  // The screen and shadow maps measure nothing here: the pass's viewport is their whole texture.
  if (GetGraphData(info.passDestination) &&
      GetGraphDimensions(info.passDestination, &t.destinationWidth, &t.destinationHeight) != 0)
    t.destinationWidth = t.destinationHeight = 0;
  if (secondGraph >= 0 && GetGraphDimensions(secondGraph, &t.secondWidth, &t.secondHeight) != 0)
    t.secondWidth = t.secondHeight = 0;
  // A graph cut from a larger image starts inside the texture of its first tile, where the pass binds it.
  if (const GRAPHDATA* second = secondGraph >= 0 ? GetGraphData(secondGraph) : nullptr;
      second && second->orig && second->orig->tileCount > 0 && second->orig->tiles) {
    t.secondX = second->x - second->orig->tiles[0].x;
    t.secondY = second->y - second->orig->tiles[0].y;
  }
  return t;
}

PassRect GraphFilterPassDestinationRect(const GRAPHFILTERINFO& info) {
  const int d = info.factor > 0 ? info.factor : 1;
  // A caller's place may lie near the end of the int range: the far edges are held there.
  return {info.destX, info.destY, FarEdge(info.destX, (info.x2 - info.x1) / d),
          FarEdge(info.destY, (info.y2 - info.y1) / d)};
}

PassRect GraphFilterPassSecondRect(const GRAPHFILTERINFO& info, const FilterPassTextures& textures) {
  // Without a blend place the whole blend graph is spread over the area, as any other second graph is.
  if (!info.blend || !info.blendPosition) return {0, 0, textures.secondWidth, textures.secondHeight};
  const int x2 = info.blendRectangle ? info.blendX2 : FarEdge(info.blendX, info.x2 - info.x1);
  const int y2 = info.blendRectangle ? info.blendY2 : FarEdge(info.blendY, info.y2 - info.y1);
  return {info.blendX, info.blendY, x2, y2};
}

namespace {

// The scalers' quad (top-left, top-right, bottom-left, bottom-right, from the destination's corner) held to
// (0, 0)-(width, height) of a destination graph, which may be cut from a larger texture that the viewport does not
// end: its far edges move in, and their coordinates with them, so that every pixel kept samples where it did.
void HoldScalerQuad(std::array<GRAPHFILTERVERTEX, 4>& quad, int width, int height) {
  const auto hold = [&quad](int axis, int limit) {
    const auto at = [axis](GRAPHFILTERVERTEX& v) -> float& { return axis == 0 ? v.x : v.y; };
    const size_t step = axis == 0 ? 1 : 2;  // from a near corner to its far one
    const float span = at(quad[step]) - at(quad[0]);
    if (limit <= 0 || !(span > static_cast<float>(limit))) return;
    const float share = static_cast<float>(limit) / span;
    for (const size_t near : {size_t{0}, 3 - step}) {
      GRAPHFILTERVERTEX& far = quad[near + step];
      at(far) = at(quad[near]) + static_cast<float>(limit);
      for (int k = 0; k < 8; ++k)
        far.uv[k][axis] = quad[near].uv[k][axis] + (far.uv[k][axis] - quad[near].uv[k][axis]) * share;
    }
  };
  hold(0, width);
  hold(1, height);
}

}  // namespace

std::optional<std::array<GRAPHFILTERVERTEX, 4>> GraphFilterExplicitVertices(const GRAPHFILTERINFO& info,
                                                                            const GRAPHFILTERARGS& args,
                                                                            const FilterPassTextures& textures,
                                                                            bool older) {
  if (info.blend) return std::nullopt;
  const int width = args.values[0], height = args.values[1];
  const ScalerPicture picture = ScalerPictureOf(textures);
  std::array<GRAPHFILTERVERTEX, 4> quad;
  switch (GraphFilterBaseType(info)) {
    case kFilterBicubic:
      quad = MakeBicubicVertices(width, height, picture.width, picture.height, older);
      break;
    case kFilterLanczos3:
      quad = MakeLanczosVertices(width, height, picture.width, picture.height, older);
      break;
    default:
      return std::nullopt;
  }
  HoldScalerQuad(quad, textures.destinationWidth, textures.destinationHeight);
  return quad;
}

}  // namespace ReZev
