#include "library/filter/filter_frame.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

namespace {

constexpr int kSizeExponents = 18;

// Work render targets by float type, 32-bit float channels (the older back end only), width and height exponent
// and slot. A slot turns back to -1 when its graph is deleted.
struct FilterFrameState {
  int work[2][2][kSizeExponents][kSizeExponents][2];
  FilterFrameState() {
    for (auto& a : work)
      for (auto& b : a)
        for (auto& c : b)
          for (auto& d : c)
            for (int& slot : d) slot = -1;
  }
};
FilterFrameState g_FilterFrame;

GraphFilterBackEnd* ActiveBackEnd() {
  return g_ActiveGraphicsSystem == kGraphicsD3D9    ? &g_D3D9FilterBackEnd
         : g_ActiveGraphicsSystem == kGraphicsD3D11 ? &g_D3D11FilterBackEnd
                                                    : nullptr;
}

bool ShadersInUse() { return g_GraphicsCore.GraphicsShaderValid == 1; }

int Exponent(int size) { return size <= 1 ? 0 : std::bit_width(static_cast<unsigned>(size - 1)); }

// The cached work target of a combination, made on first use at the power-of-two size that holds the request.
int WorkTarget(int floatType, int bits, int width, int height, int slot) {
  const int i = Exponent(width), j = Exponent(height);
  // A size beyond the cache's largest cannot be had either, and says so in the same words.
  const auto fail = [i, j] {
    (void)LogPrintfUtf16(u"作業用描画可能テクスチャの作成に失敗しました Size:%ux%u", 1u << i, 1u << j);
    return -1;
  };
  if (i >= kSizeExponents || j >= kSizeExponents) return fail();
  const int wide = g_ActiveGraphicsSystem == kGraphicsD3D9 && floatType == 1 && bits == 32 ? 1 : 0;
  int& handle = g_FilterFrame.work[floatType ? 1 : 0][wide][i][j][slot];
  if (handle >= 0 && IsValidGraphHandle(handle)) return handle;
  GRAPHCREATEPARAM param{};
  InitRenderTargetCreateParam(&param, 32, 1);
  param.drawValidFloat = floatType;
  if (g_ActiveGraphicsSystem == kGraphicsD3D9 && floatType) {
    param.drawValidChannelCount = 4;
    param.channelBits = bits;
  }
  handle = CreateEmptyGraphHandle(&param, 1 << i, 1 << j, 0, 0, 0, 0, 0);
  if (handle < 0) return handle = fail();
  (void)SetHandleDeleteNotify(handle, &handle);  // fails only for a handle already gone, which has nothing to notify
  return handle;
}

struct Surface {
  bool valid = false, graph = false, screen = false;
  int floatType = 0, bits = 32;
  GRAPHDATA* data = nullptr;
};

Surface Describe(int handle) {
  Surface s;
  if (handle == kFilterScreen) {
    s.valid = s.screen = true;
    s.bits = g_ActiveGraphicsSystem == kGraphicsD3D9 ? g_GraphicsSystem.colorBits : 32;
    return s;
  }
  if (GRAPHDATA* graph = GetGraphData(handle); graph && graph->orig) {
    s.valid = s.graph = true;
    s.data = graph;
    s.floatType = graph->orig->format.floatFlag ? 1 : 0;
    s.bits = s.floatType ? (graph->orig->format.channelBits >= 32 ? 32 : 16) : 32;
    return s;
  }
  if (GetShadowMapData(handle)) {
    // Shadow maps hold depth in 16-bit float channels.
    s.valid = true;
    s.floatType = 1;
    s.bits = 16;
  }
  return s;
}

bool SingleTileAtOrigin(const GRAPHDATA* graph) {
  const GRAPHORIG* orig = graph->orig;
  if (!orig->format.textureFlag) return true;
  return orig->tileCount == 1 && graph->x == 0 && graph->y == 0 && orig->tiles[0].x == 0 && orig->tiles[0].y == 0;
}

// The size of a destination: a graph, the screen or a shadow map; 0 x 0 for anything else.
void DestinationSize(int handle, int& width, int& height) {
  width = height = 0;
  if (handle == kFilterScreen) {
    if (GetMainScreenSizeSetting(&width, &height) != 0) width = height = 0;
  } else if (const SHADOWMAPDATA* shadow = GetShadowMapData(handle)) {
    width = shadow->width, height = shadow->height;
  } else if (GetGraphDimensions(handle, &width, &height) != 0) {
    width = height = 0;
  }
}

// The scalers draw the whole picture over (0, 0)-(width, height) of the destination, whatever rectangle the call
// named. That area, held to the destination, becomes the run's rectangle, so that a work target holds all of it and
// the finish copies all of it.
void TakeScalerArea(GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (info.blend) return;
  const int type = GraphFilterBaseType(info);
  if (type != kFilterBicubic && type != kFilterLanczos3) return;
  int width = 0, height = 0;
  DestinationSize(info.destination, width, height);
  info.x1 = info.y1 = info.destX = info.destY = 0;
  info.x2 = std::clamp(args.values[0], 0, width);
  info.y2 = std::clamp(args.values[1], 0, height);
}

}  // namespace

GraphFilterBackEnd g_D3D9FilterBackEnd{};
GraphFilterBackEnd g_D3D11FilterBackEnd{};

int GraphFilterBaseType(const GRAPHFILTERINFO& info) {
  if (info.blend)
    return info.type >= kGraphBlendPremultipliedOffset ? info.type - kGraphBlendPremultipliedOffset : info.type;
  return info.type >= kFilterBrightClipPma ? info.type - kFilterPremultipliedOffset : info.type;
}

int GraphFilter_D3D9_GetWorkRenderTarget(int floatType, int bits, int width, int height, int slot) {
  return WorkTarget(floatType, bits, width, height, slot);
}

int GraphFilter_D3D11_GetWorkRenderTarget(int floatType, int width, int height, int slot) {
  return WorkTarget(floatType, 32, width, height, slot);
}

namespace {

// A work target of the active back end with the float type (and on the older one the channel bits) of `like`.
int WorkTargetLike(const Surface& like, int width, int height, int slot) {
  if (g_ActiveGraphicsSystem == kGraphicsD3D9)
    return GraphFilter_D3D9_GetWorkRenderTarget(like.floatType, like.bits, width, height, slot);
  return GraphFilter_D3D11_GetWorkRenderTarget(like.floatType, width, height, slot);
}

}  // namespace

GraphFilterPassPlan PlanGraphFilterPasses(int system, bool shaders, const GRAPHFILTERINFO& info,
                                          const GRAPHFILTERARGS& args) {
  const int moved = info.x1 != info.destX || info.y1 != info.destY ? 1 : 0;
  if (!shaders || (system != kGraphicsD3D9 && system != kGraphicsD3D11)) return {1, moved};
  if (info.blend) return {1, system == kGraphicsD3D9 ? 1 : moved};
  const int type = GraphFilterBaseType(info);
  if (system == kGraphicsD3D9) {
    if (type == kFilterGauss) return {2, 1};
    if (type == kFilterHsb) return {args.hsbKind == 1 ? 1 : 2, 1};
    return {1, 1};
  }
  if (type == kFilterGauss) return {2, 1};
  if (type == kFilterSsao) return {3, 1};
  return {1, moved};
}

PassRoute RouteGraphFilterPass(const PassRouteQuery& q) {
  const bool needsWork = q.sourceIsGraph && !q.destinationIsScreen &&
                         (!q.destinationDrawable || (q.sameHandle && (q.system != kGraphicsD3D9 || q.work)));
  // Every pass after which an odd number of passes remain writes work slot 0.
  const bool pingPong = q.work && q.passIndex % 2 == q.passCount % 2;
  PassRoute route{};
  route.destination = pingPong ? PassTarget::Work0 : needsWork ? PassTarget::Work1 : PassTarget::Caller;
  route.sourceCopy = q.sourceIsGraph && q.passIndex == 0 && !q.sourceSingleTileAtOrigin;
  route.sourceCopySlot = route.destination == PassTarget::Work0 ? PassTarget::Work1 : PassTarget::Work0;
  return route;
}

PassRect GraphFilterPassSourceRect(const GRAPHFILTERINFO& info) {
  if (info.passIndex == 0) return {info.x1, info.y1, info.x2, info.y2};
  // Every pass writes at the destination position, so a later pass reads there.
  return {info.destX, info.destY, info.destX + (info.x2 - info.x1), info.destY + (info.y2 - info.y1)};
}

int GraphFilter_HwBegin(GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) TakeScalerArea(info, args);
  const GraphFilterPassPlan plan = PlanGraphFilterPasses(g_ActiveGraphicsSystem, ShadersInUse(), info, args);
  info.passCount = plan.passCount;
  info.work = plan.work;
  GraphFilterBackEnd* back = ShadersInUse() ? ActiveBackEnd() : nullptr;
  if (!back) return 0;
  // What was drawn into a multisampled draw screen reaches its texture first, so that a pass reading it as its
  // source, blend graph, gradient or chroma samples the picture as it now stands.
  const int drawScreen = g_DrawSettings.renderTarget[0];
  if (back->ResolveMultisampled && IsMultiSampleRenderTargetGraph(drawScreen) == 1)
    back->ResolveMultisampled(drawScreen);
  if (back->Begin) (void)back->Begin(info, args);  // Always 0: opening a run cannot fail.
  return 0;
}

int GraphFilter_HwEnd() {
  GraphFilterBackEnd* back = ShadersInUse() ? ActiveBackEnd() : nullptr;
  if (back && back->End) back->End();
  return 0;
}

int GraphFilter_HwPassBegin(GRAPHFILTERINFO& info, int previousDestination) {
  // Each pass after the first reads what the one before it wrote.
  info.passSource = info.passIndex > 0 ? previousDestination : info.source;
  info.passDestination = info.destination;
  GraphFilterBackEnd* back = ShadersInUse() ? ActiveBackEnd() : nullptr;
  if (!back) return 0;
  const Surface from = Describe(info.source), to = Describe(info.destination);
  if (!from.valid || !to.valid) return -1;
  PassRouteQuery query{};
  query.system = g_ActiveGraphicsSystem;
  query.sourceIsGraph = from.graph;
  query.destinationIsScreen = to.screen;
  // A shadow map is always drawn into; only a graph may lack a render target.
  query.destinationDrawable = !to.graph || to.data->orig->format.drawValidFlag;
  query.sameHandle = info.source == info.destination;
  query.sourceSingleTileAtOrigin = !from.graph || SingleTileAtOrigin(from.data);
  query.work = info.work;
  query.passIndex = info.passIndex;
  query.passCount = info.passCount;
  const PassRoute route = RouteGraphFilterPass(query);
  int width = 0, height = 0;
  if (from.graph && route.sourceCopy)
    (void)GetGraphDimensions(info.source, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  else if (from.graph)
    (void)GetGraphTextureDims(info.source, &width,
                              &height);  // -1 leaves the zeros: what is not there measures nothing.
  else if (const SHADOWMAPDATA* shadow = GetShadowMapData(info.source))
    width = shadow->width, height = shadow->height;
  // Every pass writes at the destination position, and the next one reads there: a run moved beyond the source's
  // size needs work targets that hold what it writes.
  width = std::max(width, info.destX + (info.x2 - info.x1) / info.factor);
  height = std::max(height, info.destY + (info.y2 - info.y1) / info.factor);
  if (route.destination != PassTarget::Caller) {
    const int target = WorkTargetLike(to, width, height, route.destination == PassTarget::Work0 ? 0 : 1);
    if (target < 0) return -1;
    info.passDestination = target;
  }
  if (route.sourceCopy) {
    int graphWidth = 0, graphHeight = 0;
    // -1 leaves the zeros: what is not there measures nothing.
    (void)GetGraphDimensions(info.source, &graphWidth, &graphHeight);
    const int copy = WorkTargetLike(from, graphWidth, graphHeight, route.sourceCopySlot == PassTarget::Work0 ? 0 : 1);
    if (copy < 0 || !back->AssembleTiles || back->AssembleTiles(info.source, copy) < 0) return -1;
    info.passSource = copy;
  }
  return 0;
}

int GraphFilter_HwFinish(const GRAPHFILTERINFO& info, int lastDestination, int lastResult) {
  if (lastResult < 0 || !ShadersInUse() || !ActiveBackEnd()) return 0;
  if (lastDestination == info.destination && !(info.work && info.source == info.destination)) return 0;
  const int x2 = info.destX + (info.x2 - info.x1) / info.factor, y2 = info.destY + (info.y2 - info.y1) / info.factor;
  if (x2 <= info.destX || y2 <= info.destY) return 0;  // a scaler's area of no pixels: nothing was drawn to copy
  // Copies only into a live graph that holds the rectangle; the screen and shadow maps take nothing. A graph that
  // does not take the copy has not received the filter.
  const bool copied = BltScreenAreaToGraph(lastDestination, 0, 0, info.destX, info.destY, x2, y2, info.destX,
                                           info.destY, info.destination) == 0;
  return copied || info.destination == kFilterScreen || GetShadowMapData(info.destination) ? 0 : -1;
}

namespace {

// The active back end's body of a filter family. Shader work needs a GPU back end with its device: without one the
// pass has not been drawn.
int HardwareBody(GraphFilterBody GraphFilterBodies::*family, const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  GraphFilterBackEnd* back = ActiveBackEnd();
  if (!back || !(back->bodies.*family) || Graphics_Hardware_IsDeviceCreated() <= 0) return -1;
  return (back->bodies.*family)(info, args);
}

}  // namespace

int Graphics_Hardware_Filter_Mono(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Mono, info, args);
}
int Graphics_Hardware_Filter_Gauss(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Gauss, info, args);
}
int Graphics_Hardware_Filter_DownScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::DownScale, info, args);
}
int Graphics_Hardware_Filter_BrightClip(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::BrightClip, info, args);
}
int Graphics_Hardware_Filter_BrightnessScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::BrightnessScale, info, args);
}
int Graphics_Hardware_Filter_Hsb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Hsb, info, args);
}
int Graphics_Hardware_Filter_Invert(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Invert, info, args);
}
int Graphics_Hardware_Filter_Level(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Level, info, args);
}
int Graphics_Hardware_Filter_TwoColor(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::TwoColor, info, args);
}
int Graphics_Hardware_Filter_GradientMap(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::GradientMap, info, args);
}
int Graphics_Hardware_Filter_Replacement(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Replacement, info, args);
}
int Graphics_Hardware_Filter_PremultipliedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::PremultipliedAlpha, info, args);
}
int Graphics_Hardware_Filter_InterpolatedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::InterpolatedAlpha, info, args);
}
int Graphics_Hardware_Filter_YuvToRgb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::YuvToRgb, info, args);
}
int Graphics_Hardware_Filter_Bicubic(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Bicubic, info, args);
}
int Graphics_Hardware_Filter_Lanczos3(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Lanczos3, info, args);
}
int Graphics_Hardware_Filter_SSAO(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  // The older back end has no such pass: its hook does nothing.
  if (g_ActiveGraphicsSystem == kGraphicsD3D9) return 0;
  return HardwareBody(&GraphFilterBodies::SSAO, info, args);
}
int Graphics_Hardware_Filter_FloatColorScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  // The older back end has no such pass: its hook does nothing.
  if (g_ActiveGraphicsSystem == kGraphicsD3D9) return 0;
  return HardwareBody(&GraphFilterBodies::FloatColorScale, info, args);
}
int Graphics_Hardware_Filter_Blend(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::Blend, info, args);
}
int Graphics_Hardware_Filter_RGBAMix(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return HardwareBody(&GraphFilterBodies::RGBAMix, info, args);
}

int GraphFilterSecondGraph(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args, bool& alternate) {
  alternate = false;
  if (info.blend) return info.blendGraph;
  switch (GraphFilterBaseType(info)) {
    case kFilterGradientMap:
      return args.gradientGraph;
    case kFilterY2uv1ToRgb:
    case kFilterY2uv1ToRgbRra:
      return args.uvGraph;
    case kFilterSsao:
      alternate = info.passIndex < 2;
      return args.values[0];
    default:
      return -1;
  }
}

int ResetFilterShaderHandles() {
  // One table serves both back ends: whichever made a shader, it is made again on the next device.
  for (GraphFilterBackEnd* back : {&g_D3D9FilterBackEnd, &g_D3D11FilterBackEnd})
    if (back->ResetShaders) back->ResetShaders();
  return 0;
}

const char* GraphFilterShaderName(int system, const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  const bool pma = args.premultiplied != 0;
  if (info.blend) {
    static const char* const kBlends[2][17] = {
        {"BasBF_Normal.pso", nullptr, "BasBF_Multiple.pso", "BasBF_Difference.pso", "BasBF_Add.pso", "BasBF_Screen.pso",
         "BasBF_Overlay.pso", "BasBF_Dodge.pso", "BasBF_Burn.pso", "BasBF_Darken.pso", "BasBF_Lighten.pso",
         "BasBF_SoftLight.pso", "BasBF_HardLight.pso", "BasBF_Exclusion.pso", "BasBF_Normal_AlphaCh.pso",
         "BasBF_Add_AlphaCh.pso", "BasBF_Multiple_AOnly.pso"},
        {"BasBF_Normal_PMA.pso", nullptr, "BasBF_Multiple_PMA.pso", "BasBF_Difference_PMA.pso", "BasBF_Add_PMA.pso",
         "BasBF_Screen_PMA.pso", "BasBF_Overlay_PMA.pso", "BasBF_Dodge_PMA.pso", "BasBF_Burn_PMA.pso",
         "BasBF_Darken_PMA.pso", "BasBF_Lighten_PMA.pso", "BasBF_SoftLight_PMA.pso", "BasBF_HardLight_PMA.pso",
         "BasBF_Exclusion_PMA.pso", "BasBF_Normal_AlphaCh_PMA.pso", "BasBF_Add_AlphaCh_PMA.pso",
         "BasBF_Multiple_AOnly_PMA.pso"}};
    const int type = GraphFilterBaseType(info);
    return type >= 0 && type < 17 ? kBlends[info.type >= kGraphBlendPremultipliedOffset][type] : nullptr;
  }
  const auto twin = [pma](const char* plain, const char* premultiplied) { return pma ? premultiplied : plain; };
  const bool older = system == kGraphicsD3D9;
  switch (GraphFilterBaseType(info)) {
    case kFilterMono:
      return "Mono.pso";
    case kFilterGauss: {
      const int p = args.values[0];
      return p <= 8 ? "Gauss_08Pixel_PS.pso" : p <= 16 ? "Gauss_16Pixel_PS.pso" : "Gauss_32Pixel_PS.pso";
    }
    case kFilterDownScale:
      return info.factor == 2 ? "DownScaleX2.pso" : info.factor == 4 ? "DownScaleX4.pso" : "DownScaleX8.pso";
    case kFilterBrightClip: {
      const bool greater = args.values[0] == 5, fill = args.values[2] == 1;
      if (greater)
        return fill ? twin("BrightClipFillGreater.pso", "BrightClipFillGreater_PMA.pso")
                    : twin("BrightClipGreater.pso", "BrightClipGreater_PMA.pso");
      return fill ? twin("BrightClipFillLess.pso", "BrightClipFillLess_PMA.pso")
                  : twin("BrightClipLess.pso", "BrightClipLess_PMA.pso");
    }
    case kFilterBrightnessScale:
      return twin("BrightnessScale.pso", "BrightnessScale_PMA.pso");
    case kFilterHsb:
      if (args.hsbKind == 1) return twin("Hsb_HSB_HLOCK.pso", "Hsb_HSB_HLOCK_PMA.pso");
      if (args.hsbKind != 0) return nullptr;
      if (!older) return twin("Hsb_HSB_BASE.pso", "Hsb_HSB_BASE_PMA.pso");
      return info.passIndex == 0 ? twin("Hsb_RGB_TO_HSB.pso", "Hsb_RGB_TO_HSB_PMA.pso")
                                 : twin("Hsb_HSB_TO_RGB.pso", "Hsb_HSB_TO_RGB_PMA.pso");
    case kFilterInvert:
      return twin("Invert.pso", "Invert_PMA.pso");
    case kFilterLevel:
      return twin("Level.pso", "Level_PMA.pso");
    case kFilterTwoColor:
      return twin("TwoColor.pso", "TwoColor_PMA.pso");
    case kFilterGradientMap:
      return args.values[1] ? twin("GradientMapRev.pso", "GradientMapRev_PMA.pso")
                            : twin("GradientMap.pso", "GradientMap_PMA.pso");
    case kFilterReplacement:
      return twin("Replacement.pso", "Replacement_PMA.pso");
    case kFilterPremultipliedAlpha:
      return "PremultipliedAlpha.pso";
    case kFilterInterpolatedAlpha:
      return "InterpolatedAlpha.pso";
    case kFilterY2uv2ToRgb:
      return "Y2uv2ToRgb.pso";
    case kFilterY2uv1ToRgb:
      return "Y2uv1ToRgb.pso";
    case kFilterY2uv2ToRgbRra:
      return "Y2uv2ToRgb_RRA.pso";
    case kFilterY2uv1ToRgbRra:
      return "Y2uv1ToRgb_RRA.pso";
    case kFilterBicubic:
      return "Bicubic.pso";
    case kFilterLanczos3:
      return "Lanczos3.pso";
    case kFilterSsao:
      if (older) return nullptr;
      return info.passIndex == 0 ? "SSAO.pso" : info.passIndex == 1 ? "SSAO_Blur.pso" : "SSAO_MIX.pso";
    case kFilterFloatColorScale:
      return older ? nullptr : "FloatColorScale.pso";
    default:
      return nullptr;
  }
}

}  // namespace ReZev
