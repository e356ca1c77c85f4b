#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The images that the map, its characters, its scroll layers and message text draw: each file below the data
/// folder is read once, cut into a grid of equal pieces and kept under the name the caller gave.
///
/// Entry i is position i of each of the four lists. A handle list holds the base graph (the whole image) and then
/// the pieces row by row, piece (c, r) at 1 + r x columns + c; a cut with a count below 1, or with more columns or rows
/// than the image has pixels, holds the base graph only. Every piece is a sub-graph of its base graph, so reloading the
/// base graph's pixels updates them all. The registry owns every handle; entries are only ever removed all at once.
struct GraphicRegistry {
  /// The name exactly as the caller passed it (relative to the data folder, compared byte by byte).
  std::map<std::string, int32_t> nameToIndex;
  std::vector<std::vector<int32_t>> handleLists;
  std::vector<int32_t> columnCounts;
  std::vector<int32_t> rowCounts;

  /// The entry's handle list, or null for a name that is not registered.
  [[nodiscard]] const std::vector<int32_t>* Find(const std::string& name) const;
  /// The handle list of entry `index`, or null for an index that names no entry (-1 among them).
  [[nodiscard]] const std::vector<int32_t>* At(int32_t index) const;
};

extern GraphicRegistry g_GraphicRegistry;

/// True when an image may be opened under `name` below the data folder (`IsSafeRelativePath`, strict). Otherwise
/// shows the refusal on the error screen, `location` as its third line, and the caller opens nothing. Names come
/// from scripts, saves and data files alike, so every place that opens an image by a name asks this last, after
/// every change it makes to the name.
[[nodiscard]] bool CheckImageName(const std::string& name, const std::string& location);

/// What `LoadGraphic`'s two counts mean.
enum GraphicSizeMode : int32_t { kDivideByCount = 0, kDivideByPieceSize = 1 };

/// Registers `name`: with `sizeMode` 1, `divX` and `divY` are the size of one piece in pixels, otherwise the
/// numbers of columns and rows. A name already registered keeps its first cut and is not read again. True when the
/// name is registered afterwards, and for an empty name (which registers nothing); false after the failure has
/// been shown on the error screen. A cut that does not fit the image is shown there too, and the name is registered
/// uncut.
[[nodiscard]] bool LoadGraphic(int32_t divX, int32_t divY, int32_t sizeMode, const std::string& name);

/// After a device loss (mode 0) reloads every base graph's pixels into its handle; after a screen-mode change
/// (mode 1) deletes and recreates every handle with the stored cut; any other mode only reads each file. Walks the
/// names in byte order and stops, false, at the first file that cannot be opened.
[[nodiscard]] bool ReLoadGraphic(int32_t mode);

/// Deletes every handle and empties the registry. Always true.
[[nodiscard]] bool DeleteAllGraphic();

/// Loads `name` into a new graph that the caller owns and returns its handle, -1 on failure. When `pieces` is given
/// and `divX` or `divY` is above 1, its contents become the base graph followed by divX x divY pieces in the
/// registry's order (also the caller's), or the base graph alone when the pieces do not fit the image. `quiet`
/// suppresses the missing-file message.
[[nodiscard]] int32_t LoadDivGraphic(int32_t divX, int32_t divY, std::vector<int32_t>* pieces, bool quiet,
                                     const std::string& name);
