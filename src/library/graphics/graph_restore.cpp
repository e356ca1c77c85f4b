#include "library/graphics/graph_restore.h"

#include <string>

#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/font/font_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/image/image_loaders.h"
#include "library/movie/movie_system.h"

namespace ReZev {
namespace {

constexpr int kFirstBlockFormat = 12, kLastBlockFormat = 18;

GraphRestoreHandler restore_handler = nullptr;

void RestoreBuiltInAsHandler() { (void)RestoreGraphImagesBuiltIn(); }  // Graphs that cannot be made again draw nothing.

/// The images loaded for the graph restored last, kept for the next graph of the same source.
struct HeldImages {
  BASEIMAGE colour{}, alpha{};
  bool loaded = false, has_alpha = false;
  std::u16string file_name;
  const void* file_image = nullptr;
  const void* alpha_file_image = nullptr;
  int mirror = 0, premultiply = 0;

  void Release() {
    // Frees and clears the record; cannot fail.
    if (loaded) (void)ReleaseBaseImage(&colour);
    if (has_alpha) (void)ReleaseBaseImage(&alpha);
    colour = alpha = BASEIMAGE{};
    loaded = has_alpha = false;
    file_name.clear();
    file_image = alpha_file_image = nullptr;
  }
  ~HeldImages() { Release(); }

  [[nodiscard]] bool Holds(const GRAPHRESTOREDATA& record) const {
    if (!loaded || record.mirror != mirror || record.premultiply != premultiply) return false;
    if (record.fileName) return file_name == record.fileName;
    return record.fileImage == file_image && record.alphaFileImage == alpha_file_image;
  }

  [[nodiscard]] bool Load(const GRAPHRESTOREDATA& record) {
    Release();
    IMAGELOADPARAM param;
    (void)InitImageLoadParam(&param, 0);  // Fills the record; cannot fail.
    param.premultiplied_alpha = record.premultiply;
    if (record.noTransparentColor) param.transparent_colour_enabled = 0;
    int result;
    if (record.fileName) {
      result = LoadImageWithAlphaFile(&param, record.fileName, nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile,
                                      &colour, &alpha, record.mirror);
    } else {
      result = LoadImageWithAlphaFile(&param, nullptr, record.fileImage, static_cast<size_t>(record.fileImageSize),
                                      kImageFromMemory, record.alphaFileImage,
                                      static_cast<size_t>(record.alphaFileImageSize),
                                      record.alphaFileImage ? kImageFromMemory : -1, &colour, &alpha, record.mirror);
    }
    if (result < 0) return false;
    loaded = true;
    has_alpha = result == 0;
    if (record.fileName) file_name = record.fileName;
    file_image = record.fileImage;
    alpha_file_image = record.alphaFileImage;
    mirror = record.mirror;
    premultiply = record.premultiply;
    return true;
  }
};

struct RestoreWalk {
  HeldImages held;
};

RestoreWalk* current_walk = nullptr;

[[nodiscard]] int ClearRestored(HANDLEHEAD* block) {
  if (GRAPHORIG* orig = reinterpret_cast<GRAPHDATA*>(block)->orig) orig->restored = 0;
  return 0;
}

[[nodiscard]] int RestoreOne(HANDLEHEAD* block) {
  auto* graph = reinterpret_cast<GRAPHDATA*>(block);
  const GRAPHRESTOREDATA* record = graph->restoreData;
  if (!record || !graph->orig || graph->orig->restored) return 0;
  HeldImages& held = current_walk->held;
  const BASEIMAGE* colour = nullptr;
  const BASEIMAGE* alpha = nullptr;
  if (record->fileName || record->fileImage) {
    if (!held.Holds(*record) && !held.Load(*record)) {
      if (record->fileName) {
        (void)LogPrintfUtf16(u"Image File Load Error : %s", record->fileName);
      } else {
        (void)LogPrintfUtf16(u"メモリからの画像データのローができませんでした");
      }
      return 0;
    }
    colour = &held.colour;
    alpha = held.has_alpha ? &held.alpha : nullptr;
  } else if (record->baseImage) {
    colour = record->baseImage;
    alpha = record->alphaBaseImage;
  } else {
    return 0;
  }
  const HandleValue handle = block->handle;
  const int format = graph->orig->formatIndex;
  if (format >= kFirstBlockFormat && format <= kLastBlockFormat) {
    const int whole[4] = {0, 0, colour->width, colour->height};
    // The walk keeps a graph only when this says 0: one that cannot be refilled keeps its handle, unfilled.
    (void)BltBmpOrBaseImageToGraph3(whole, 0, 0, handle, colour, alpha, graph->orig->format.blendGraphFlag, 0,
                                    kTransferIntoWholeImage, 0);
    graph->orig->restored = 1;
  } else {
    (void)BltBaseImageToGraph(colour, alpha, graph->imageOffsetX, graph->imageOffsetY, handle,  // As above.
                              g_GraphicsSystem.noTransparentColor ? 0 : 1, 0);
  }
  return 0;
}

}  // namespace

int SetGraphRestoreHandler(GraphRestoreHandler handler) {
  restore_handler = handler ? handler : RestoreBuiltInAsHandler;
  return 0;
}

int HasGraphRestoreHandler() { return restore_handler ? 1 : 0; }

int RestoreGraphHandles() {
  // Every reload lands before drawing goes on.
  const int async = GetASyncLoadEnabled();
  (void)SetASyncLoadEnabled(0);  // always 0
  if (restore_handler) {
    restore_handler();
  } else {
    (void)RestoreGraphImagesBuiltIn();  // Graphs that cannot be made again draw nothing.
  }
  // A font that cannot be restored is deleted, and its users make it again.
  (void)RestoreAllFonts();
  (void)SetASyncLoadEnabled(async);  // always 0
  return 0;
}

int RestoreGraphImagesBuiltIn() {
  (void)LogWriteUtf16(u"グラフィックを復帰します\n");
  // The walk's predicate never selects a graph, so it visits each live graph once, lowest slot first.
  (void)DeleteHandlesOfType(kHandleTypeGraph, ClearRestored);  // fails only for a type never set up
  RestoreWalk walk;
  current_walk = &walk;
  (void)DeleteHandlesOfType(kHandleTypeGraph, RestoreOne);  // fails only for a type never set up
  current_walk = nullptr;
  walk.held.Release();
  return LogWriteUtf16(u"グラフィックの復帰が完了しました\n");
}

namespace {

/// Runs `call` on the movie of `graph`: -1 for an invalid graph, 0 when it shows no movie.
template <typename Result, typename Call>
[[nodiscard]] Result ForGraphMovie(HandleValue graph, Call&& call) {
  const GRAPHDATA* data = GetGraphData(graph);
  if (data == nullptr || data->orig == nullptr) return -1;
  if (data->orig->movieHandle < 0) return 0;
  return call(data->orig->movieHandle);
}

}  // namespace

int GetGraphMovieState(HandleValue graph) { return ForGraphMovie<int>(graph, GetMovieHandleState); }
int GetGraphMovieTotalFrames(HandleValue graph) { return ForGraphMovie<int>(graph, GetMovieHandleTotalFrames); }
int64_t GetGraphMovieFrameTimeUs(HandleValue graph) { return ForGraphMovie<int64_t>(graph, GetMovieHandleFrameTimeUs); }
int StopGraphMovie(HandleValue graph, int keepFlag) {
  return ForGraphMovie<int>(graph, [&](HandleValue movie) { return StopMovieHandle(movie, keepFlag); });
}
int PlayGraphMovie(HandleValue graph, int playType, int flag) {
  return ForGraphMovie<int>(graph, [&](HandleValue movie) { return PlayMovieHandle(movie, playType, flag); });
}
int SeekGraphMovie(HandleValue graph, int milliseconds) {
  return ForGraphMovie<int>(graph, [&](HandleValue movie) { return SeekMovieHandle(movie, milliseconds); });
}
int SetGraphMovieVolume(int volume, HandleValue graph) {
  return ForGraphMovie<int>(graph, [&](HandleValue movie) { return SetMovieHandleVolume(volume, movie); });
}
int SetGraphMoviePlaySpeed(HandleValue graph, double speed) {
  return ForGraphMovie<int>(graph, [&](HandleValue movie) { return SetMovieHandlePlaySpeed(movie, speed); });
}
int TellGraphMovieTime(HandleValue graph) { return ForGraphMovie<int>(graph, TellMovieHandleTime); }

}  // namespace ReZev
