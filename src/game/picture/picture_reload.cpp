#include "game/picture/picture_reload.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/screen_mask.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"

namespace {

[[nodiscard]] bool IsKeyword(const std::string& name) { return !name.empty() && name.front() == '<'; }

/// The capture a keyword entry stands for, or null for a file.
[[nodiscard]] const ScreenCapture* CaptureOf(const std::string& name) {
  if (name == kScreenshotSource) return &g_SystemState.screen_copy;
  if (name == kMapScreenshotSource) return &g_SystemState.map_screen_copy;
  return nullptr;
}

[[nodiscard]] std::vector<int32_t> CutEntry(int32_t graph, int32_t columns, int32_t rows) {
  int32_t w = 0, h = 0;
  (void)ReZev::GetGraphDimensions(graph, &w, &h);  // -1 leaves the zeros: what is not there measures nothing.
  if (columns < 1 || rows < 1 || columns > w || rows > h) columns = rows = 1;
  std::vector<int32_t> patterns;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      patterns.push_back(ReZev::CreateSubGraph(c * (w / columns), r * (h / rows), w / columns, h / rows, graph));
    }
  }
  return patterns;
}

void ReloadCacheEntries(int flag) {
  PictureImageCache& cache = g_PictureImageCache;
  for (size_t n = 0; n < cache.names.size(); ++n) {
    const std::string& name = cache.names[n];
    // Capture entries are pointed at the new capture graphs once those are made.
    if (CaptureOf(name)) continue;
    const std::string path = DataFolderPath + name;
    if (flag == kReloadPixels) {
      (void)ReZev::ReloadGraphFromFile(path.c_str(), cache.graphs[n], 0);  // -1 keeps the graph as it was.
      continue;
    }
    for (const int32_t pattern : cache.patternGraphs[n])
      (void)ReZev::DeleteGraphHandle(pattern);        // A handle already gone is nothing to delete.
    (void)ReZev::DeleteGraphHandle(cache.graphs[n]);  // A handle already gone is nothing to delete.
    cache.graphs[n] = ReZev::LoadGraphFile(path.c_str(), 0);
    cache.patternGraphs[n] = CutEntry(cache.graphs[n], cache.columnCounts[n], cache.rowCounts[n]);
  }
}

/// Makes each capture held as a soft image a new graph; the graphs it replaced.
[[nodiscard]] std::vector<int32_t> RemakeCaptures() {
  std::vector<int32_t> replaced;
  for (ScreenCapture* capture : {&g_SystemState.screen_copy, &g_SystemState.map_screen_copy}) {
    if (capture->soft_image == -1) continue;
    const int32_t old = capture->graph;
    capture->graph = ReZev::CreateGraphFromSoftImageHandle(capture->soft_image);
    if (old != -1 && capture->graph != -1 && old != capture->graph) replaced.push_back(old);
  }
  PictureImageCache& cache = g_PictureImageCache;
  for (size_t n = 0; n < cache.names.size(); ++n) {
    const ScreenCapture* capture = CaptureOf(cache.names[n]);
    if (!capture || capture->graph == cache.graphs[n]) continue;
    // The old capture graph is the system state's, not the cache's; only the pieces cut from it are.
    const std::vector<int32_t> old = std::move(cache.patternGraphs[n]);
    for (const int32_t pattern : old)
      (void)ReZev::DeleteGraphHandle(pattern);  // A handle already gone is nothing to delete.
    cache.graphs[n] = capture->graph;
    cache.patternGraphs[n] = CutEntry(capture->graph, cache.columnCounts[n], cache.rowCounts[n]);
    // The pictures that show the entry hold copies of its pieces; they take the new ones rather than keep deleted
    // handles.
    for (Game_PictureSlot& p : g_PictureList.pictures) {
      if (old.empty()) break;
      if (p.patternGraphs == old) p.graph = capture->graph, p.patternGraphs = cache.patternGraphs[n];
      if (p.sharedPatternGraphs == old) p.sharedGraph = capture->graph, p.sharedPatternGraphs = cache.patternGraphs[n];
    }
  }
  return replaced;
}

/// Deletes the capture graphs that the new captures replaced, once no cache entry and no picture shows them.
void DeleteReplacedCaptures(const std::vector<int32_t>& replaced) {
  for (const int32_t old : replaced) {
    const auto& graphs = g_PictureImageCache.graphs;
    if (std::find(graphs.begin(), graphs.end(), old) != graphs.end()) continue;
    const auto& pictures = g_PictureList.pictures;
    if (std::any_of(pictures.begin(), pictures.end(),
                    [old](const Game_PictureSlot& p) { return p.graph == old || p.sharedGraph == old; })) {
      continue;
    }
    (void)ReZev::DeleteGraphHandle(old);  // A handle already gone is nothing to delete.
  }
}

void ReloadPicture(Game_PictureSlot& p) {
  if (!p.sourceName.empty() && !IsKeyword(p.sourceName)) {
    // Only the graphs are new: a cut-out keeps its rectangle's size and a glide between pattern sizes goes on.
    const int32_t columns = p.columns, rows = p.rows;
    const int32_t width = p.patternWidth, height = p.patternHeight;
    const int32_t startWidth = p.startPatternWidth, startHeight = p.startPatternHeight;
    // A file that has gone was shown on the error screen; the picture keeps its place and shows nothing.
    (void)LoadPictureSource(p, p.isWindow ? 3 : columns, p.isWindow ? 3 : rows, p.sourceName);
    if (p.isWindow) p.columns = columns, p.rows = rows;
    p.patternWidth = width, p.patternHeight = height;
    p.startPatternWidth = startWidth, p.startPatternHeight = startHeight;
  }
  // A screenshot picture that already took the new capture's pieces from its cache entry keeps them.
  if (p.specialSourceState == 2 && p.graph != g_SystemState.screen_copy.graph) {
    p.graph = g_SystemState.screen_copy.graph;
    p.patternGraphs.clear();
    for (int32_t r = 0; r < p.rows; ++r) {
      for (int32_t c = 0; c < p.columns; ++c) {
        p.patternGraphs.push_back(
            ReZev::CreateSubGraph(c * p.patternWidth, r * p.patternHeight, p.patternWidth, p.patternHeight, p.graph));
      }
    }
  }
}

}  // namespace

void ReloadAllPictureGraphics(int flag) {
  const bool reloads = flag == kReloadPixels || flag == kRecreateGraphs;
  auto& pictures = g_PictureList.pictures;
  // Private copies are render targets or private loads: both are made again from the fresh shared image, so the
  // old ones go first, before their handles could be mistaken for the cache's.
  if (reloads) {
    for (Game_PictureSlot& p : pictures) ForgetPrivatePictureCopy(p);
    ReloadCacheEntries(flag);
  }
  for (Game_PictureSlot& p : pictures) {
    if (p.moviePositionMs >= 0) p.movieReapplyPending = 1;
  }
  const std::vector<int32_t> replacedCaptures = RemakeCaptures();
  for (Game_PictureSlot& p : pictures) {
    if (flag == kRecreateGraphs) ReloadPicture(p);
    if (reloads && !p.filters.empty()) ReplayPictureFilters(p);
  }
  DeleteReplacedCaptures(replacedCaptures);
  g_ScreenMask.RebuildScreenMask();
}
