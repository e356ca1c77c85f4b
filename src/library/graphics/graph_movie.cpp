#include "library/graphics/graph_movie.h"

#include <cstdint>

#include "library/base/log.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/screen_mode.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_decode.h"

namespace ReZev {

namespace {

constexpr int kFallbackBitDepth = 16;

}  // namespace

int SetupMovieGraph(GRAPHLOADPARAM* request, int onLoaderThread) {
  const int settings[3] = {0, 0, 0};
  int width = 0, height = 0;
  const HandleValue movie = OpenMovieHandle(request->handle, settings, request->fileName, request->fileImage,
                                            request->fileImageSize, &width, &height);
  const char16_t* name = request->fileName ? request->fileName : u"";
  if (movie == -1) {
    LogPrintfUtf16(u"Image File Load Error : %s \n", name);
    return -1;
  }
  GRAPHCREATEPARAM create = request->create;
  create.bitDepth = GetScreenBitDepth() != 0 ? GetScreenBitDepth() : kFallbackBitDepth;
  create.alphaChannel = 0;  // A movie reports no alpha.
  create.channelCount = create.channelBits = create.oneBitAlpha = create.cubeMap = 0;
  create.texturePlacement = create.backendFormat = create.mipCount = 0;
  create.reservedValue = 1;
  create.reservedFlag = 1;
  if (SetupGraphHandle(&create, request->handle, width, height, 0, 0, 0, 0, -1, onLoaderThread) != 0) {
    LogPrintfUtf16(u"Graph Handle Setup Error : %s", name);
    DeleteHandle(movie);
    return -1;
  }
  GRAPHDATA* graph = GetGraphData(request->handle, onLoaderThread);
  if (graph == nullptr || graph->orig == nullptr) {
    DeleteHandle(movie);
    return -1;
  }
  graph->orig->movieHandle = movie;
  SetMovieHandleUpdateCallback(movie, MovieFrameToGraph,
                               reinterpret_cast<void*>(static_cast<intptr_t>(request->handle)));
  FillGraph(request->handle, 0, 0, 0, 0, onLoaderThread);
  return 0;
}

void MovieFrameToGraph(MOVIEHANDLE* movie, void* user) {
  const auto graph = static_cast<HandleValue>(reinterpret_cast<intptr_t>(user));
  const BASEIMAGE* image = movie->current_image;
  if (movie->theora) {
    const int fresh = FetchTheoraDecodeFrame(movie->decoder, 1, 0, 0);
    if (fresh == 0 && movie->frame_updated) return;
    image = GetTheoraDecodeImage(movie->decoder);
  } else if (movie->frame_updated) {
    return;  // The player clears the flag whenever it converts another frame.
  }
  if (image == nullptr) return;
  movie->frame_updated = 1;
  const int source[4] = {0, 0, movie->width, movie->height};
  BltBmpOrBaseImageToGraph3(source, 0, 0, graph, image, nullptr, 0, 0, kTransferIntoGraph, 0);
}

}  // namespace ReZev
