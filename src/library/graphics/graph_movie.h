#pragma once

#include "library/base/handle.h"
#include "library/graphics/graph_create.h"

namespace ReZev {

struct MOVIEHANDLE;

/// Makes `request->handle` a graph that shows the movie in the requested file or file image; the graph takes
/// the frame size and starts out transparent black. 0, or -1 when the data is no movie that can be played.
int SetupMovieGraph(GRAPHLOADPARAM* request, int onLoaderThread);
/// The movie's update callback: copies the current frame into the graph whose handle is `graph`.
void MovieFrameToGraph(MOVIEHANDLE* movie, void* graph);

}  // namespace ReZev
