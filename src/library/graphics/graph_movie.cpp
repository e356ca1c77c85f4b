#include "library/graphics/graph_movie.h"

#include <cstdint>

#include "library/base/log.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_decode.h"

namespace ReZev {

namespace {

constexpr int kFallbackBitDepth = 16;

[[nodiscard]] bool SideBySide(const MOVIEHANDLE& movie) { return movie.settings[0] != 0; }

/// The GPU converts a Theora movie's planes while shaders are in use and the third movie-load setting allows it.
[[nodiscard]] bool ConvertsOnGpu(const MOVIEHANDLE& movie) {
  return g_GraphicsCore.GraphicsShaderValid != 0 && movie.settings[2] == 0;
}

/// Colour from the plane graphs into the graph: `left`, `top` is the picture's corner in the Y graph. A
/// side-by-side movie converts the left half with its alpha from the right half.
[[nodiscard]] bool PlanesToGraph(const MOVIEHANDLE& movie, HandleValue graph, HandleValue yGraph, HandleValue uvGraph,
                                 int left, int top) {
  const double uv[] = {static_cast<double>(uvGraph)};
  const bool halves = SideBySide(movie);
  const int width = halves ? movie.width / 2 : movie.width;
  const int type = halves ? kFilterY2uv1ToRgbRra : kFilterY2uv1ToRgb;
  return ApplyGraphFilterRectBlt(yGraph, graph, left, top, left + width, top + movie.height, 0, 0, type, uv) == 0;
}

/// The frame image into the graph; a side-by-side movie gives its left half as colour, its right half as alpha.
void ImageToGraph(const MOVIEHANDLE& movie, HandleValue graph, const GRAPHDATA& data, const BASEIMAGE& image) {
  if (!SideBySide(movie)) {
    const int source[4] = {data.x, data.y, data.x + data.width, data.y + data.height};
    // A frame that cannot be copied leaves the last one shown; the next frame is copied again.
    (void)BltBmpOrBaseImageToGraph3(source, 0, 0, graph, &image, nullptr, 0, 0, kTransferIntoGraph, 0);
    return;
  }
  // The halves of the picture, which may be narrower than the image.
  BASEIMAGE colour = image, alpha = image;
  colour.width = alpha.width = movie.width / 2;
  alpha.pixels = static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(colour.width) * 4;
  const int source[4] = {0, 0, colour.width, movie.height};
  (void)BltBmpOrBaseImageToGraph3(source, 0, 0, graph, &colour, &alpha, 0, 0, kTransferIntoGraph, 0);  // As above.
}

/// A Theora frame into a hardware graph: the frame surface, else the plane graphs, else the frame image.
void TheoraFrameToHardwareGraph(MOVIEHANDLE& movie, HandleValue graph, GRAPHDATA& data) {
  THEORADECODE* decoder = movie.decoder;
  const bool planes = ConvertsOnGpu(movie);
  const int fresh = FetchTheoraDecodeFrame(decoder, planes ? 0 : 1, planes ? 1 : 0, 1);
  if (fresh == 0 && movie.frame_updated) return;
  if (!SideBySide(movie) && GetTheoraDecodeSurface(decoder) != nullptr &&
      Graphics_Hardware_CopyTheoraFrameToGraph(&movie, &data) == 0) {
    movie.frame_updated = 1;
    return;
  }
  // Set first: the filter brings its destination, this movie graph, up to date, which calls back here.
  movie.frame_updated = 1;
  TheoraPlanes placed{};
  if (planes && TheoraDecodePlaneGraphsReady(decoder) && GetTheoraDecodePlanes(decoder, &placed) &&
      PlanesToGraph(movie, graph, GetTheoraDecodeYGraph(decoder), GetTheoraDecodeUvGraph(decoder), placed.picture_x,
                    placed.picture_y))
    return;
  // No plane graphs (or their conversion failed): the CPU's picture.
  ImageToGraph(movie, graph, data, *GetTheoraDecodeImage(decoder));
}

}  // namespace

int Graphics_Hardware_CopyTheoraFrameToGraph(MOVIEHANDLE* movie, GRAPHDATA* graph) {
  // Software drawing and a back end without the copy have copied nothing: a success would leave the graph with the
  // frame before.
  if (movie == nullptr || graph == nullptr || !movie->theora || g_ActiveGraphicsSystem == kGraphicsSoftware) return -1;
  return CallBackEndBody<&GraphicsBackEndInterface::CopyMovieFrame>(GetTheoraDecodeSurface(movie->decoder), graph);
}

int SetupMovieGraph(GRAPHLOADPARAM* request, int onLoaderThread) {
  int settings[3];
  FillMovieLoadSettings(settings);
  int width = 0, height = 0;
  const HandleValue movie = OpenMovieHandle(request->handle, settings, request->fileName, request->fileImage,
                                            request->fileImageSize, &width, &height, onLoaderThread);
  const char16_t* name = request->fileName ? request->fileName : u"";
  if (movie == -1) {
    (void)LogPrintfUtf16(u"Image File Load Error : %s \n", name);
    return -1;
  }
  const MOVIEHANDLE* record = GetMovieHandleData(movie);
  const bool sideBySide = settings[0] != 0;
  GRAPHCREATEPARAM create = request->create;
  create.bitDepth = GetScreenBitDepth() != 0 ? GetScreenBitDepth() : kFallbackBitDepth;
  create.alphaChannel = sideBySide ? 1 : 0;  // A movie's own frames report no alpha.
  create.channelCount = create.channelBits = create.oneBitAlpha = create.cubeMap = 0;
  create.texturePlacement = create.backendFormat = create.mipCount = 0;
  create.reservedValue = 1;
  create.reservedFlag = 1;
  // The GPU conversion draws into the graph.
  const bool theoraOnD3D9 = record && record->theora && g_ActiveGraphicsSystem == kGraphicsD3D9;
  create.drawValid = theoraOnD3D9 || (g_GraphicsCore.GraphicsShaderValid != 0 && !sideBySide) ? 1 : 0;
  create.depthBuffer = create.multiSampleCount = create.multiSampleQuality = 0;
  // A drawable side-by-side graph keeps the alpha it is given.
  create.drawValidAlpha = create.drawValid && sideBySide ? 1 : 0;
  const int graphWidth = sideBySide ? width / 2 : width;
  if (SetupGraphHandle(&create, request->handle, graphWidth, height, create.alphaChannel, 0, 0, 0, -1,
                       onLoaderThread) != 0) {
    (void)LogPrintfUtf16(u"Graph Handle Setup Error : %s", name);
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  GRAPHDATA* graph = GetGraphData(request->handle, onLoaderThread);
  if (graph == nullptr || graph->orig == nullptr) {
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  graph->orig->movieHandle = movie;
  // The movie was opened just now, so the handle is good.
  static_cast<void>(SetMovieHandleUpdateCallback(movie, MovieFrameToGraph,
                                                 reinterpret_cast<void*>(static_cast<intptr_t>(request->handle))));
  (void)FillGraph(request->handle, 0, 0, 0, 0, onLoaderThread);  // Black until the first frame, which fills it anyway.
  return 0;
}

void MovieFrameToGraph(MOVIEHANDLE* movie, void* user) {
  const auto graph = static_cast<HandleValue>(reinterpret_cast<intptr_t>(user));
  GRAPHDATA* data = GetGraphData(graph);
  if (data == nullptr || data->orig == nullptr) return;
  const bool hardware = data->orig->format.textureFlag != 0;

  if (movie->theora) {
    if (hardware) {
      TheoraFrameToHardwareGraph(*movie, graph, *data);
      return;
    }
    const int fresh = FetchTheoraDecodeFrame(movie->decoder, 1, 0, 0);
    if (fresh == 0 && movie->frame_updated) return;
    movie->frame_updated = 1;
    ImageToGraph(*movie, graph, *data, *GetTheoraDecodeImage(movie->decoder));
    return;
  }
  if (movie->frame_updated) return;  // The player clears the flag whenever it has another frame.
  movie->frame_updated = 1;          // Before the filter, which brings this graph up to date first.
  if (hardware && movie->conversion.y != -1 && movie->conversion.uv != -1 &&
      PlanesToGraph(*movie, graph, movie->conversion.y, movie->conversion.uv, 0, 0))
    return;
  if (movie->current_image) ImageToGraph(*movie, graph, *data, *movie->current_image);
}

}  // namespace ReZev
