#pragma once

#include "library/base/handle.h"
#include "library/graphics/graph_create.h"

namespace ReZev {

struct MOVIEHANDLE;
struct GRAPHDATA;

/// Makes `request->handle` a graph that shows the movie in the requested file or file image; the graph takes
/// the frame size and starts out transparent black. 0, or -1 when the data is no movie that can be played.
int SetupMovieGraph(GRAPHLOADPARAM* request, int onLoaderThread);
/// The movie's update callback: copies the current frame into the graph whose handle is `graph`, once per new
/// frame. On a GPU back end with shaders the frame's planes are converted on the GPU from the plane graphs
/// (unless the third movie-load setting forbids it); otherwise the CPU's colour image is copied. A side-by-side
/// alpha movie shows its left half, with the alpha taken from its right half.
void MovieFrameToGraph(MOVIEHANDLE* movie, void* graph);
/// The older GPU back end's copy of a Theora frame surface into the graph's first texture: 0, or -1 when there is
/// no surface to copy (no back end makes one). The newer back end has nothing to do and reports 0.
int Graphics_Hardware_CopyTheoraFrameToGraph(MOVIEHANDLE* movie, GRAPHDATA* graph);

}  // namespace ReZev
