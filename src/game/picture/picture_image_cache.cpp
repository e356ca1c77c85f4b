#include "game/picture/picture_image_cache.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/path_check.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_list.h"
#include "game/script/script_location.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "library/file/file_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/mask.h"

PictureImageCache g_PictureImageCache;

namespace {

constexpr int32_t kFailedGraph = -1;
constexpr int32_t kMoviePlayOnce = 1;  // To the end, then stop; the update restarts a "_loop." picture.
constexpr int32_t kFullMoviePercent = 100;

[[nodiscard]] std::string DataPath(const std::string& name) { return DataFolderPath + name; }

[[nodiscard]] bool IsScreenCaptureName(std::string_view name) { return !name.empty() && name.front() == '<'; }

/// The capture graph a keyword stands for, or -1 for a keyword that names no source.
[[nodiscard]] int32_t ScreenCaptureGraph(std::string_view name) {
  if (name == kScreenshotSource) return g_SystemState.screen_copy.graph;
  if (name == kMapScreenshotSource) return g_SystemState.map_screen_copy.graph;
  return kFailedGraph;
}

[[nodiscard]] bool EndsWithMovieExtensionUpper(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail{path.substr(path.size() - 4)};
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

/// A file name as the file layer resolves it: letter case aside, and "\" separating as "/" does.
[[nodiscard]] std::string FileNameKey(std::string_view text) {
  std::string key{text};
  for (char& c : key) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

constexpr char16_t kNotFoundFormat[] = u"%s が見つかりません";
constexpr char16_t kNotAnImageFormat[] =
    u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。";

void ReportNotFound(const std::string& path) {
  ShowErrorScreen(GetLocalizedText(u"【ピクチャ表示】ファイル読み込みエラー"),
                  FormatMessage(GetLocalizedText(kNotFoundFormat), path.c_str()), FormatScriptLocation());
}

/// Opens and decodes the file at `path`; -1 after the failure was reported.
[[nodiscard]] int32_t LoadImageFile(Game_PictureSlot& picture, const std::string& path) {
  const ReZev::HandleValue file = ReZev::OpenFileForRead(path.c_str(), 0);
  if (file == 0) {
    ReportNotFound(path);
    return kFailedGraph;
  }
  picture.isMovie = IsMovieFileName(path) ? 1 : 0;
  int32_t graph = kFailedGraph;
  if (TestPlayMode != 0 && !EndsWithMovieExtensionUpper(path)) {
    // Read through the open handle, so that a file being rewritten by the editor is read as one image.
    const int64_t size = std::max<int64_t>(ReZev::GetFileSizeByPath(path.c_str()), 0) & 0xFFFFFFFF;
    std::vector<std::byte> image(static_cast<size_t>(size));
    const int64_t read = ReZev::ReadFileHandle(image.data(), image.size(), file);
    image.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
    if (!image.empty()) {
      graph = ReZev::LoadGraphFromFileWithParams(image.data(), static_cast<int>(image.size()), nullptr, 0, 1, 0);
    }
  } else {
    graph = ReZev::LoadGraphFile(path.c_str(), 0);
  }
  (void)ReZev::DeleteMaskHandle(file);  // A handle already gone is nothing to delete.
  if (graph == kFailedGraph) {
    ShowErrorScreen(GetLocalizedText(u"【ピクチャ表示】ファイル読み込みエラー"),
                    FormatMessage(GetLocalizedText(kNotAnImageFormat), path.c_str()), FormatScriptLocation());
  }
  return graph;
}

/// False after the refusal was reported: an empty name names no file, and is missing like one; any other name must
/// stay below the data folder.
[[nodiscard]] bool CheckImageFileName(const std::string& name) {
  if (name.empty()) {
    ReportNotFound(DataPath(name));
    return false;
  }
  return CheckImageName(name, FormatScriptLocation());
}

void StartMovie(Game_PictureSlot& picture, int32_t graph, const std::string& path) {
  if (ReZev::PlayGraphMovie(graph, kMoviePlayOnce, 0) == -1) {
    picture.movieLoop = -1;
    return;
  }
  (void)ReZev::SeekGraphMovie(graph, 0);                                         // -1 for a graph without a movie.
  (void)ReZev::PlayGraphMovie(graph, kMoviePlayOnce, 0);                         // -1 for a graph without a movie.
  (void)ReZev::SetGraphMovieVolume(MovieVolumeLevel(kFullMoviePercent), graph);  // -1 for a graph without a movie.
  picture.movieLoop = (path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos) ? 1 : 0;
  picture.moviePositionMs = 0;
  picture.movieState = 1;
  picture.movieVolume = kFullMoviePercent;
  picture.movieSpeed = 100;
}

struct Division {
  int32_t columns;
  int32_t rows;
  int32_t patternWidth;
  int32_t patternHeight;
  bool fellBack;
};

/// Checks the division against the graph's size, falling back to one pattern (with a report) when it does not fit.
[[nodiscard]] Division DivideGraph(int32_t graph, int32_t columns, int32_t rows) {
  int width = 0;
  int height = 0;
  (void)ReZev::GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  Division division{columns, rows, 0, 0, false};
  if (columns > width || rows > height) {
    ShowErrorScreen(
        FormatMessage(GetLocalizedText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                      columns, rows, width, height),
        FormatScriptLocation(), "");
    division.columns = 1;
    division.rows = 1;
    division.fellBack = true;
  }
  division.patternWidth = width / std::max(1, division.columns);
  division.patternHeight = height / std::max(1, division.rows);
  return division;
}

[[nodiscard]] std::vector<int32_t> CutPatterns(int32_t graph, const Division& division) {
  std::vector<int32_t> patterns;
  if (division.columns < 1 || division.rows < 1) return patterns;
  patterns.reserve(static_cast<size_t>(division.columns) * static_cast<size_t>(division.rows));
  for (int32_t r = 0; r < division.rows; ++r) {
    for (int32_t c = 0; c < division.columns; ++c) {
      patterns.push_back(ReZev::CreateSubGraph(c * division.patternWidth, r * division.patternHeight,
                                               division.patternWidth, division.patternHeight, graph));
    }
  }
  return patterns;
}

void GivePicture(Game_PictureSlot& picture, int32_t graph, std::vector<int32_t> patterns, int32_t patternWidth,
                 int32_t patternHeight, int32_t columns, int32_t rows) {
  picture.graph = graph;
  picture.patternGraphs = std::move(patterns);
  picture.startPatternWidth = picture.patternWidth;
  picture.startPatternHeight = picture.patternHeight;
  picture.patternWidth = patternWidth;
  picture.patternHeight = patternHeight;
  picture.shapeMode = -1;
  picture.shapeFilled = 1;
  picture.columns = columns;
  picture.rows = rows;
}

void DeleteEntry(PictureImageCache& cache, size_t n) {
  // Capture graphs belong to the system state, which deletes and replaces them on every new capture.
  for (const int32_t pattern : cache.patternGraphs[n])
    (void)ReZev::DeleteGraphHandle(pattern);  // A handle already gone is nothing to delete.
  if (!IsScreenCaptureName(cache.names[n]))
    (void)ReZev::DeleteGraphHandle(cache.graphs[n]);  // A handle already gone is nothing to delete.
  const auto at = [n](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(n)); };
  at(cache.names);
  at(cache.graphs);
  at(cache.columnCounts);
  at(cache.rowCounts);
  at(cache.patternGraphs);
  at(cache.patternWidths);
  at(cache.patternHeights);
}

/// Gives a picture whose cache entry was just dropped the image again, touching nothing but its graphs (a cut
/// picture keeps its narrowed pattern size). Without the image it shows nothing rather than a deleted graph.
void TakeImageBack(Game_PictureSlot& picture) {
  Game_PictureSlot fresh;
  const bool window = picture.isWindow;
  if (!LoadPictureSource(fresh, window ? 3 : picture.columns, window ? 3 : picture.rows, picture.heldImageName)) {
    fresh.graph = kNoPictureGraph;
    fresh.patternGraphs.clear();
  }
  if (picture.privateGraph != kNoPrivateGraph) {
    picture.sharedGraph = fresh.graph;
    picture.sharedPatternGraphs = std::move(fresh.patternGraphs);
  } else {
    picture.graph = fresh.graph;
    picture.patternGraphs = std::move(fresh.patternGraphs);
  }
}

}  // namespace

bool LoadPictureSource(Game_PictureSlot& picture, int columns, int rows, std::string name) {
  PictureImageCache& cache = g_PictureImageCache;
  for (size_t n = 0; n < cache.names.size(); ++n) {
    if (cache.names[n] == name && cache.columnCounts[n] == columns && cache.rowCounts[n] == rows) {
      // The flag follows the source now shown, not the one this picture loaded last, so that a movie is never
      // filtered and a still image shown after a movie can be.
      picture.isMovie = IsMovieFileName(DataPath(name)) ? 1 : 0;
      GivePicture(picture, cache.graphs[n], cache.patternGraphs[n], cache.patternWidths[n], cache.patternHeights[n],
                  columns, rows);
      return true;
    }
  }

  const std::string path = DataPath(name);
  int32_t graph = kFailedGraph;
  if (IsScreenCaptureName(name)) {
    graph = ScreenCaptureGraph(name);
    picture.isMovie = 0;
    if (graph == kFailedGraph) {
      // A keyword with no source, or a capture not taken yet: nothing to show, reported like a missing file.
      ReportNotFound(path);
      return false;
    }
  } else {
    if (!CheckImageFileName(name)) return false;
    graph = LoadImageFile(picture, path);
    if (graph == kFailedGraph) return false;
  }

  StartMovie(picture, graph, path);
  const Division division = DivideGraph(graph, columns, rows);
  cache.names.push_back(name);
  cache.graphs.push_back(graph);
  cache.columnCounts.push_back(columns);
  cache.rowCounts.push_back(rows);
  cache.patternGraphs.push_back(CutPatterns(graph, division));
  cache.patternWidths.push_back(division.patternWidth);
  cache.patternHeights.push_back(division.patternHeight);
  GivePicture(picture, graph, cache.patternGraphs.back(), division.patternWidth, division.patternHeight,
              division.fellBack ? 1 : columns, division.fellBack ? 1 : rows);
  return true;
}

bool LoadPictureSourcePrivate(Game_PictureSlot& picture, int columns, int rows, std::string name) {
  if (!CheckImageFileName(name)) return false;
  const int32_t graph = LoadImageFile(picture, DataPath(name));
  if (graph == kFailedGraph) return false;
  const Division division = DivideGraph(graph, columns, rows);
  GivePicture(picture, graph, CutPatterns(graph, division), division.patternWidth, division.patternHeight,
              division.fellBack ? 1 : columns, division.fellBack ? 1 : rows);
  return true;
}

void ReleaseUnusedPictureImages() {
  PictureImageCache& cache = g_PictureImageCache;
  for (const auto& [name, mark] : cache.releaseMarks) {
    const auto by = cache.releasedBy.find(name);
    const bool excludes = by != cache.releasedBy.end();
    const bool inUse = std::ranges::any_of(g_PictureList.pictures, [&](const Game_PictureSlot& picture) {
      if (excludes && picture.id == by->second) return false;
      return picture.sourceName == name;
    });
    if (inUse) continue;
    for (auto found = std::ranges::find(cache.names, name); found != cache.names.end();
         found = std::ranges::find(cache.names, name)) {
      DeleteEntry(cache, static_cast<size_t>(found - cache.names.begin()));
    }
    // The picture that let go and took the name back within the frame would now hold deleted graphs. One that was
    // released holds none: it stays without, so that its next show fades it in anew.
    if (excludes) {
      for (Game_PictureSlot& picture : g_PictureList.pictures) {
        if (picture.id == by->second && !picture.released && picture.heldImageName == name) TakeImageBack(picture);
      }
    }
  }
  cache.releaseMarks.clear();
  cache.releasedBy.clear();
}

void ReloadPictureFile(std::string name) {
  PictureImageCache& cache = g_PictureImageCache;
  const std::string key = FileNameKey(name);
  for (size_t n = 0; n < cache.names.size();) {
    if (FileNameKey(cache.names[n]) == key) {
      DeleteEntry(cache, n);
    } else {
      ++n;
    }
  }
  for (Game_PictureSlot& picture : g_PictureList.pictures) {
    if (FileNameKey(picture.sourceName) != key) continue;
    const bool hadPrivateCopy = picture.privateGraph != kNoPrivateGraph;
    if (hadPrivateCopy) {
      ForgetPrivatePictureCopy(picture);
      picture.sharedPatternGraphs.clear();
    }
    // Its graphs are gone with the entry; should the file no longer load, it shows nothing rather than them.
    picture.graph = kNoPictureGraph;
    picture.patternGraphs.clear();
    if (picture.isWindow) {
      const int32_t frameWidth = picture.columns;
      const int32_t frameHeight = picture.rows;
      // A file that no longer loads was shown on the error screen; the picture then shows nothing.
      (void)LoadPictureSource(picture, 3, 3, picture.sourceName);
      picture.columns = frameWidth;
      picture.rows = frameHeight;
    } else {
      (void)LoadPictureSource(picture, picture.columns, picture.rows, picture.sourceName);  // As above.
    }
    // A cut-out keeps the size of its rectangle, as when it was shown, so that its anchor does not move.
    if (picture.cutActive != 0) {
      picture.patternWidth = std::min(picture.patternWidth, picture.cutWidth);
      picture.patternHeight = std::min(picture.patternHeight, picture.cutHeight);
    }
    if (hadPrivateCopy) ReplayPictureFilters(picture);  // A new private copy from the fresh image.
  }
}

void ClearPictureImageCache() {
  PictureImageCache& cache = g_PictureImageCache;
  while (!cache.names.empty()) DeleteEntry(cache, cache.names.size() - 1);
}

void MarkPictureImageForRelease(const std::string& name, std::optional<int32_t> id) {
  PictureImageCache& cache = g_PictureImageCache;
  cache.releaseMarks[name] = 1;
  if (id) cache.releasedBy[name] = *id;
}
