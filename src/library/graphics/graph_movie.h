#pragma once

#include "library/base/handle.h"
#include "library/graphics/graph_create.h"

namespace ReZev {

struct MOVIEHANDLE;
struct GRAPHDATA;

/// Makes `request->handle` a graph that shows the movie in the requested file or file image; the graph takes
/// the frame size and starts out transparent black. 0, or -1 when the data is no movie that can be played.
[[nodiscard]] int SetupMovieGraph(GRAPHLOADPARAM* request, int onLoaderThread);
/// The movie's update callback: copies the current frame into the graph whose handle is `graph`, once per new
/// frame. On a GPU back end with shaders the frame's planes are converted on the GPU from the plane graphs
/// (unless the third movie-load setting forbids it); otherwise the CPU's colour image is copied. A side-by-side
/// alpha movie shows its left half, with the alpha taken from its right half.
void MovieFrameToGraph(MOVIEHANDLE* movie, void* graph);
/// A copy of a Theora frame surface on the device into the graph's first texture: 0 once copied, else -1, so that
/// the caller shows the frame another way. No back end decodes into a device surface, so none copies one.
[[nodiscard]] int Graphics_Hardware_CopyTheoraFrameToGraph(MOVIEHANDLE* movie, GRAPHDATA* graph);

}  // namespace ReZev
