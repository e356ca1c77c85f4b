#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Game_PictureSlot;

/// The images that pictures show, shared by every picture that shows the same source with the same division.
///
/// Entry n is position n of each list; entries are appended at the end and removed from anywhere, from all lists
/// at once. The same name may stand in several entries with different divisions. The cache owns every graph in
/// `graphs` and `patternGraphs`, except the screen captures, which the system state owns and replaces on each
/// capture: those entries are only forgotten, never deleted here.
struct PictureImageCache {
  std::vector<std::string> names;  // As the show command gave them, compared byte by byte.
  std::vector<int32_t> graphs;
  std::vector<int32_t> columnCounts;  // The division as requested, also when the image fell back to one pattern.
  std::vector<int32_t> rowCounts;
  std::vector<std::vector<int32_t>> patternGraphs;  // Row by row.
  std::vector<int32_t> patternWidths;
  std::vector<int32_t> patternHeights;
  /// Names that a picture let go of since the last release pass (value always 1), and who let go last.
  std::map<std::string, int32_t> releaseMarks;
  std::map<std::string, int32_t> releasedBy;
};

extern PictureImageCache g_PictureImageCache;

/// Screen-copy keywords that a picture can show.
inline constexpr const char* kScreenshotSource = "<SCREENSHOT>";
inline constexpr const char* kMapScreenshotSource = "<MAP_SCREENSHOT>";

/// Gives `picture` the cached image `name` (below the data folder, or a screenshot keyword) cut into
/// columns x rows, loading and caching it on first use. A new entry starts its movie; a reused one is left as it
/// is. False after the failure was shown on the error screen; the cache is then unchanged.
[[nodiscard]] bool LoadPictureSource(Game_PictureSlot& picture, int columns, int rows, std::string name);
/// The same for an uncached copy that the picture owns (its `graph` and `patternGraphs`); no screenshot keywords,
/// no movie start.
[[nodiscard]] bool LoadPictureSourcePrivate(Game_PictureSlot& picture, int columns, int rows, std::string name);
/// Drops the images that pictures let go of this frame and that no other picture shows. Once a frame, after the
/// update of every picture.
void ReleaseUnusedPictureImages();
/// Forgets every cached image of `name` (compared without case, "\" as "/") and loads it again into every picture that
/// shows it, replaying the filters of those that had a private copy. For a file rewritten or a screenshot retaken.
void ReloadPictureFile(std::string name);
/// Deletes every cached graph and pattern graph and empties the lists; the release marks stay.
void ClearPictureImageCache();
/// A picture is cut into fewer patterns than this (columns x rows): a show asking for more is refused, and a save
/// holding more loads the picture without its image.
constexpr int64_t kMostPicturePatterns = 10000;
/// Marks `name` as let go of by picture `id`, any ID a script gives; without an ID (a text show, a picture replaced
/// by a copy) no `releasedBy` entry is written.
void MarkPictureImageForRelease(const std::string& name, std::optional<int32_t> id);
