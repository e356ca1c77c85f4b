#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/event_data.h"

/// The map columns and rows visible this frame, in tiles relative to the tile under the display origin
/// (firstColumn <= c < endColumn, firstRow <= r < endRow); visible cell (c, r) uses entry
/// [r + rowOffset][c + columnOffset] of the tile map's 200 x 200 tables. The map scene sets `firstColumn` to
/// `kViewRangeStale` before the first pass of each frame, so that pass computes the range afresh.
struct TileViewRange {
  static constexpr int32_t kViewRangeStale = -99999;
  int32_t firstColumn = kViewRangeStale;
  int32_t firstRow = 0;
  int32_t endColumn = 0;
  int32_t endRow = 0;
  int32_t columnOffset = 1;
  int32_t rowOffset = 2;
};

extern TileViewRange g_TileViewRange;

/// The draw pass of a tile index: under every character, at the characters' depth (row by row), over them all.
enum TileDrawClass : uint8_t { kDrawUnder = 0, kDrawAtDepth = 1, kDrawOver = 2 };

/// A cell value that names no tile: the tile draw answers one in view with the error screen, then ends the program.
[[nodiscard]] constexpr bool NamesNoTile(int32_t cellValue) { return cellValue < 0; }

/// Draws the current map's three layers (`g_MapState`): chips of the tileset's base image and autotiles assembled
/// from quarter pieces, in three passes around the characters; or, in the custom chip mode, every tile index with an
/// image of its own. Images come from the graphic registry and are never freed here.
class Game_TileMap {
 public:
  static constexpr int32_t kTableSize = 200;
  static constexpr int32_t kAutotileCount = 31;
  static constexpr int32_t kAutotileRows = 5;

  const MapData* layers;
  std::string baseImageName;
  std::array<std::string, kAutotileCount> autotileImageNames;
  int32_t baseGraphic = -1;  // Registry index.
  std::array<int32_t, kAutotileCount> autotileGraphics{};
  std::array<int32_t, kAutotileCount> autotileFrameCounts{};
  /// Per tile index, built from the map's passability flags.
  std::vector<uint8_t> drawClasses;
  std::array<uint8_t, kAutotileCount> autotileLoaded{};
  int32_t animationStep = 0;
  std::vector<int32_t> layerProgress;
  std::vector<int32_t> customLayerProgress;
  std::vector<int32_t> customSkipTable;
  std::vector<int32_t> customChipGraphics;
  std::vector<std::vector<int32_t>> customChipFrames;
  /// The display origin in pixels for the frame being drawn; the frame loop writes it before pass 0.
  int32_t scrollX = 0;
  int32_t scrollY = 0;

  Game_TileMap();

  /// Loads the graphics, then the draw class of every tile index.
  void BuildDrawFlags();
  /// Loads the images of the current tile drawing mode.
  void LoadGraphics();
  /// One pass: 0 with row -1 (everything under the characters), 1 with a map row (that row's chips at the
  /// characters' depth), 2 with row -1 (everything left).
  void Draw(int32_t pass, int32_t row);
  void DrawCustomChips(int32_t pass, int32_t row);

 private:
  struct PassRows;
  [[nodiscard]] bool PrepareRows(int32_t pass, int32_t row, PassRows& rows) const;
  void DrawCell(int32_t pass, int32_t c, int32_t r, int32_t chipCount, const std::vector<int32_t>* chips);
  void DrawCustomCell(int32_t pass, int32_t c, int32_t r);
  void RebuildCustomSkipTable();
};

/// The tile map that drew last; `GetAutotilePiece` reads it.
extern Game_TileMap* currentTileMap;

/// What the variable command asks of the autotile cell of `layer` at cell (x, y): kind 0 its shape digits, 1 its
/// animation frame from 1, 2 its frame count, 3 the registry position of the quarter's piece now drawn, 4 the length
/// of one animation cycle in frames, 5 the autotile number itself; any other kind is returned as it is.
[[nodiscard]] int32_t GetAutotilePiece(int32_t kind, int32_t autotile, int32_t x, int32_t y, int32_t layer,
                                       bool quarter);
