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

/// What a GPU back end offers the filters. Each back end fills its own table when it starts; a null entry of the
/// active back end is a failure.
struct GraphFilterBackEnd {
  /// Opens a run: brings a multisampled draw screen's picture into its texture, and on the older back end saves
  /// and sets the draw state.
  int (*Begin)(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
  int (*End)();
  /// Draws the pass `info` describes with its shader; 0 or -1.
  int (*DrawPass)(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
  /// Draws every texture tile of `graph` into `target` at the tile's place in the graph.
  int (*AssembleTiles)(int graph, int target);
  /// Forgets every cached shader: called when a device is set up.
  void (*ResetShaders)();
};
extern GraphFilterBackEnd g_D3D9FilterBackEnd;
extern GraphFilterBackEnd g_D3D11FilterBackEnd;

/// The frame steps of the core. In software drawing they do only the plan.
[[nodiscard]] int GraphFilter_HwBegin(GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
[[nodiscard]] int GraphFilter_HwEnd();
/// Chooses the current pass's source (the caller's for the first pass, else `previousDestination`) and
/// destination into `info`; -1 when a work target cannot be had.
[[nodiscard]] int GraphFilter_HwPassBegin(GRAPHFILTERINFO& info, int previousDestination);
/// Copies the last pass's output into the caller's destination when it went to a work target.
[[nodiscard]] int GraphFilter_HwFinish(const GRAPHFILTERINFO& info, int lastDestination, int lastResult);
/// The hardware body of any request: the active back end's pass, or -1 without one.
[[nodiscard]] int Graphics_Hardware_Filter(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
/// Forgets the filter shaders of both back ends (the next pass makes its shader again); the work targets live on.
[[nodiscard]] int ResetFilterShaderHandles();

}  // namespace ReZev
