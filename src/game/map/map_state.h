#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/data/event_data.h"
#include "game/data/tileset.h"

class Game_Event;
class Game_EventInterpreter;

// Map units: a cell is half a tile; a character at cell (x, y) covers cells x and x + 1 and stands with its feet in
// row y + 1. Display and scroll positions are in quarter pixels (4 per pixel, 2T per cell), shake offsets in whole
// pixels.

/// Tile indexes: 0 the empty cell, 1 to 31 the autotiles, 32 + k chip k of the tileset's base image.
inline constexpr int32_t kAutotileCellBase = 100000;
inline constexpr int32_t kFirstChipTileIndex = TilesetData::kFirstChip;

/// The tile index of a layer's cell value: below 100000 a plain chip (value + 32), else autotile value / 100000 - 1.
[[nodiscard]] constexpr int32_t TileIndexOfCell(int32_t value) {
  return value < kAutotileCellBase ? value + kFirstChipTileIndex : value / kAutotileCellBase - 1;
}

/// A common event with a parallel trigger and its interpreter while its condition holds (none or one). A copy (a
/// save snapshot's) has interpreters of its own, cleared to run from the first line.
struct ParallelCommonEvent {
  int32_t commonIndex = 0;
  /// On the heap, so that a running interpreter stays where it is when the slot list moves.
  std::vector<std::unique_ptr<Game_EventInterpreter>> interpreters;

  ParallelCommonEvent();
  ParallelCommonEvent(const ParallelCommonEvent&);
  ParallelCommonEvent(ParallelCommonEvent&&) noexcept;
  ParallelCommonEvent& operator=(const ParallelCommonEvent&);
  ParallelCommonEvent& operator=(ParallelCommonEvent&&) noexcept;
  ~ParallelCommonEvent();
};
/// The running parallel common events, each with its interpreter.
using ParallelCommonEventList = std::vector<ParallelCommonEvent>;

/// The current map: the map file with its three layers and event records, a copy of its tileset's settings, the
/// live events, the parallel common events, the display scroll with its automatic scroll, the shake, the zoom and
/// the wrapping. The game's tileset list is `g_Tilesets`: there is one, and neither the map nor a save snapshot
/// holds a copy of it.
class Game_MapState {
 public:
  static constexpr int32_t kFrameCounterPeriod = 2'400'000;
  static constexpr int32_t kEndlessShake = 100'000;
  static constexpr int32_t kAutotileNameCount = 32;  // Entries 0 to 30 name autotiles 1 to 31.

  TilesetData tileset;
  MapData map;
  /// The data index of the map in system database type 0; -1 no map.
  int32_t mapId = -1;
  /// The map point shown at the top-left corner of the screen, in quarter pixels.
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  int32_t scrollDirX = 0;  // 4 left, 6 right.
  int32_t scrollDirY = 0;  // 8 up, 2 down.
  int32_t scrollRestX = 0;
  int32_t scrollRestY = 0;
  int32_t scrollStepX = 4;
  int32_t scrollStepY = 4;
  std::string tileImageName;
  std::array<std::string, kAutotileNameCount> autotileImageNames;
  /// Set by whoever changed a value that page conditions read; the next `Update` refreshes every event.
  bool refreshRequested = false;
  /// Per tile index.
  std::vector<int32_t> terrainTags;
  std::vector<int32_t> passFlags;
  std::vector<int32_t> initialPassFlags;
  /// The live events in the order of the map file's records (sorted by id).
  std::vector<Game_Event> events;
  /// One slot per common event with a parallel trigger; they outlive map changes and are rebuilt after `Reset`.
  ParallelCommonEventList parallelCommons;
  int32_t frameCounter = 0;
  bool wrapX = false;
  bool wrapY = false;
  int32_t shakeOffsetX = 0;  // Pixels.
  int32_t shakeOffsetY = 0;
  int32_t shakePowerX = 0;
  int32_t shakeSpeedX = 0;
  int32_t shakePowerY = 0;
  int32_t shakeSpeedY = 0;
  int32_t shakeTimeX = 0;  // Frames left; 100000 or more never runs out.
  int32_t shakeTimeY = 0;
  int32_t shakeValueX = 0;
  int32_t shakeValueY = 0;
  int32_t shakeDirX = 0;  // +1 or -1 while shaking.
  int32_t shakeDirY = 0;
  std::vector<int32_t> reservedList;
  int32_t zoomTargetX = 0;
  int32_t zoomStartX = 0;
  int32_t zoomTargetY = 0;
  int32_t zoomStartY = 0;
  int32_t zoomTarget = 100;
  int32_t zoomStart = 100;
  int32_t zoomDuration = 0;
  int32_t zoomTimeLeft = 0;
  int32_t zoomX = 0;
  int32_t zoomY = 0;
  int32_t zoomPercent = 100;  // 100 = no zoom.
  std::map<std::string, int32_t> eventIdByName;

  Game_MapState();
  // Events own their parallel interpreters, so a map state moves but is not copied.
  Game_MapState(const Game_MapState&) = delete;
  Game_MapState& operator=(const Game_MapState&) = delete;
  Game_MapState(Game_MapState&&) noexcept;
  Game_MapState& operator=(Game_MapState&&) noexcept;
  ~Game_MapState();

  /// Back to no map: scroll, shake and zoom at rest, no events, no parallel slots. The map data, tileset copy,
  /// tile lists, wrap flags and scroll automation stay.
  void Reset();
  /// Sets up map `id` from its file. A map that cannot be read ends the run (scene -1) and changes nothing else; so
  /// does a map whose tileset the game does not have.
  void Setup(int32_t id);
  /// The map takes tileset `id` (which the game has): its record, image names, passability (also as the flags that
  /// tile commands restore from) and terrain tags.
  void TakeTileset(int32_t id);
  /// Sets `mapId` and replaces only the layers (and the size) by those of that map's file.
  void LoadTileLayers(int32_t id);
  /// Writes the map section into the save stream (both passes). Always true.
  [[nodiscard]] bool Save();
  /// Reads the map section; false, with the stream's read error set, when it ends early or a count does not fit.
  /// A section without cells sets the scene flags' `layers_from_file`, so the frame loop reads them from the file.
  [[nodiscard]] bool Load(bool setUp);
  /// One frame: refresh when asked, scroll, shake, zoom, events, frame counter.
  void Update();
  /// Refreshes every event and parallel slot.
  void RefreshEvents();
  /// Starts the map's BGM and BGS.
  void PlayAutoMusic();
  /// Starts an automatic scroll by (dx, dy) quarter pixels at speed 0 to 15 (8 at once).
  void StartScroll(int32_t dx, int32_t dy, int32_t speed);
  void UpdateShake();

  [[nodiscard]] int32_t GetWidth() const { return map.width; }
  [[nodiscard]] int32_t GetHeight() const { return map.height; }
  /// The tile index of layer 0..2 at cell (x, y), the coordinates wrapped into the map whatever their sign.
  [[nodiscard]] int32_t GetTileIndex(int32_t x, int32_t y, int32_t layer) const;
  /// The layer's cell value (not the tile index) under cell (x, y), wrapped as in `GetTileIndex`.
  [[nodiscard]] int32_t GetCellValue(int32_t x, int32_t y, int32_t layer) const;

  // Passability and terrain (passability.cpp).

  /// May a character at cell (x, y) cross the edges that a move in `direction` crosses: mode 1 half-tile rules, 2
  /// whole-tile rules, other values only the blocks that do not depend on the direction. `spare` is ignored.
  [[nodiscard]] bool IsPassable(int32_t x, int32_t y, int32_t direction, int32_t spare, int32_t mode) const;
  /// Can cell (x, y) be stood on.
  [[nodiscard]] bool IsCellPassable(int32_t x, int32_t y) const;
  /// Is a counter tile under or beside a character at cell (x, y).
  [[nodiscard]] bool IsCounterNear(int32_t x, int32_t y) const;
  /// The larger non-zero terrain tag under the feet of a character at cell (x, y), on the topmost layer that has
  /// one; 0 without.
  [[nodiscard]] uint8_t GetTerrainTag(int32_t x, int32_t y) const;
};

/// No event that blocks (not pass-through, with a graphic) covers cell (x, y) of the live map.
[[nodiscard]] bool IsFreeOfEvents(int32_t x, int32_t y);
