#pragma once

// The record of one filter run and the frame around its passes: how many passes a request takes on each graphics
// system, where each pass reads and writes (work render targets for in-place and multi-pass runs), the copy of
// the result into the destination, and the one way from a hardware pass to the active GPU back end.

#include <cstdint>

namespace ReZev {

/// One filter or blend run, filled by the core once per call.
struct GRAPHFILTERINFO {
  int bilinear = 1;     // the frame samples bilinearly when a body leaves the choice to it
  int outputBlend = 0;  // 0: a pass writes its target as a plain copy
  int blend = 0;        // 0 filter request, 1 blend request
  int type = 0;
  int passSource = -1, blendGraph = -1, passDestination = -1;
  int downScale = 0;
  float ratio = 0;  // 0 .. 1
  int passIndex = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // source rectangle after clipping, (x2, y2) exclusive
  int factor = 1;                      // 2, 4 or 8 for the down-scale
  int blendX = 0, blendY = 0, blendPosition = 0, blendX2 = 0, blendY2 = 0, blendRectangle = 0;
  int destX = 0, destY = 0;
  int passCount = 1;
  int work = 0;                       // passes go through work render targets
  int source = -1, destination = -1;  // the caller's handles
};

/// The variable arguments as the core parsed them.
struct GRAPHFILTERARGS {
  int premultiplied = 0;
  int hsbKind = 0;
  int gradientGraph = -1;
  int uvGraph = -1;
  int count = 0;
  int values[8] = {};    // the arguments in order, as integers
  float reals[12] = {};  // the same as floats, or the colours a body takes as four floats each
};

struct GraphFilterPassPlan {
  int passCount;
  int work;
};
/// Passes and the work flag of a request on `system` (0 software, 1 the older GPU back end, 2 the newer one).
/// Without shaders every request is one pass: the software bodies do all their work in one call.
[[nodiscard]] GraphFilterPassPlan PlanGraphFilterPasses(int system, bool shaders, const GRAPHFILTERINFO& info,
                                                        const GRAPHFILTERARGS& args);

/// Where a pass writes, and whether its source must first be assembled from texture tiles.
enum class PassTarget : uint8_t { Caller, Work0, Work1 };
struct PassRoute {
  PassTarget destination;
  bool sourceCopy;
  PassTarget sourceCopySlot;  // Work0 or Work1, the one the pass does not write
};
struct PassRouteQuery {
  int system;
  bool sourceIsGraph, destinationIsScreen, destinationDrawable, sameHandle, sourceSingleTileAtOrigin;
  int work, passIndex, passCount;
};
[[nodiscard]] PassRoute RouteGraphFilterPass(const PassRouteQuery& query);

/// The rectangle a pass reads: the caller's for the first pass, and where the previous pass wrote for the rest.
struct PassRect {
  int x1, y1, x2, y2;
};
[[nodiscard]] PassRect GraphFilterPassSourceRect(const GRAPHFILTERINFO& info);

/// The shader file a hardware pass of the request draws with, or null when the request has none (the channel
/// mix names its own). `system` as above.
[[nodiscard]] const char* GraphFilterShaderName(int system, const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);

/// The graph a pass reads beside its source (the blend graph, the gradient, the chroma, or the depth of the
/// occlusion passes, whose first two take the graph's depth view: `alternate`), or -1.
[[nodiscard]] int GraphFilterSecondGraph(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args, bool& alternate);

/// A hardware body: draws the pass of the run that `info` describes; 0 or -1.
using GraphFilterBody = int (*)(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
/// A back end's hardware body of each filter family (the premultiplied types share their twin's); null where the
/// back end has no pass for the family.
struct GraphFilterBodies {
  GraphFilterBody Mono, Gauss, DownScale, BrightClip, BrightnessScale, Hsb, Invert, Level, TwoColor, GradientMap,
      Replacement, PremultipliedAlpha, InterpolatedAlpha, YuvToRgb, Bicubic, Lanczos3, SSAO, FloatColorScale, Blend,
      RGBAMix;
};

/// What a GPU back end offers the filters. Each back end fills its own table when it starts; a null entry of the
/// active back end is a failure, or for `Begin`, `End` and `ResolveMultisampled` nothing to do.
struct GraphFilterBackEnd {
  /// Opens a run: on the older back end saves and sets the draw state.
  int (*Begin)(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
  int (*End)();
  /// Brings what was drawn into a multisampled graph into the texture that passes and drawing read.
  void (*ResolveMultisampled)(int graph);
  /// Draws every texture tile of `graph` into `target` at the tile's place in the graph.
  int (*AssembleTiles)(int graph, int target);
  /// Forgets every cached shader: called when a device is set up.
  void (*ResetShaders)();
  GraphFilterBodies bodies;
};
extern GraphFilterBackEnd g_D3D9FilterBackEnd;
extern GraphFilterBackEnd g_D3D11FilterBackEnd;

/// The filter type without its premultiplied twin's offset, or the blend type likewise.
[[nodiscard]] int GraphFilterBaseType(const GRAPHFILTERINFO& info);

/// The cached work render target of a float type (0 integer, 1 float), on the older back end also its channel bits,
/// of at least `width` x `height` (the next powers of two), in work slot 0 or 1; made on first use, and again after
/// its graph has been deleted. -1 when it cannot be made.
[[nodiscard]] int GraphFilter_D3D9_GetWorkRenderTarget(int floatType, int bits, int width, int height, int slot);
[[nodiscard]] int GraphFilter_D3D11_GetWorkRenderTarget(int floatType, int width, int height, int slot);

/// The frame steps of the core. In software drawing they do only the plan.
[[nodiscard]] int GraphFilter_HwBegin(GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int GraphFilter_HwEnd();
/// Chooses the current pass's source (the caller's for the first pass, else `previousDestination`) and
/// destination into `info`; -1 when a work target cannot be had.
[[nodiscard]] int GraphFilter_HwPassBegin(GRAPHFILTERINFO& info, int previousDestination);
/// Copies the last pass's output into the caller's destination when it went to a work target; -1 when a graph does
/// not take the copy.
[[nodiscard]] int GraphFilter_HwFinish(const GRAPHFILTERINFO& info, int lastDestination, int lastResult);
/// The hardware dispatchers of the filter families: the active back end's body, or -1 without a GPU back end and
/// its device. Ambient occlusion and the float colour scale have no pass on the older back end and give 0 there.
[[nodiscard]] int Graphics_Hardware_Filter_Mono(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Gauss(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_DownScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_BrightClip(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_BrightnessScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Hsb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Invert(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Level(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_TwoColor(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_GradientMap(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Replacement(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_PremultipliedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_InterpolatedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_YuvToRgb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Bicubic(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Lanczos3(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_SSAO(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_FloatColorScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_Blend(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int Graphics_Hardware_Filter_RGBAMix(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
/// Forgets the filter shaders of both back ends (the next pass makes its shader again); the work targets live on.
[[nodiscard]] int ResetFilterShaderHandles();

}  // namespace ReZev
