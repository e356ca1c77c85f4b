#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/database.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/picture_list.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

/// One saved game held in memory: the plain body of the save, and every section parsed from it. Parsing a save
/// fills a snapshot and nothing else, so a damaged or cut file is refused before the running game changes.
///
/// The map, player and picture sections are kept as their bytes too: the live map is set up from its file and the
/// live pictures fetch their images again, which parsing into the snapshot does not do, so applying reads those
/// sections once more into the live objects.
class Game_SaveSnapshot {
 public:
  int16_t version = 0;
  bool utf8 = true;
  /// The body as the header's check byte covers it: every section, unscrambled.
  std::vector<std::byte> body;
  size_t map_offset = 0;
  size_t player_offset = 0;
  size_t pictures_offset = 0;

  Game_MapState map;
  Game_Player player;
  Game_PictureList pictures;
  Game_VariableStore variables;
  /// The rows of each type of the variable database, in type order.
  std::vector<std::vector<DatabaseRow>> variable_database;
  Game_SystemState system;
  int32_t language = 0;
  uint32_t random_state = 0;

  /// Parses `body` (a save of `file_version`, texts UTF-8 or in the game's code page) into this snapshot. The
  /// number of bytes the sections took, or 0 when the body is damaged or cut short. Only the snapshot changes.
  [[nodiscard]] size_t Parse(std::vector<std::byte> plain_body, int16_t file_version, bool texts_are_utf8);
};

/// Writes the body of a save of the running game into the save stream: its measuring or its writing pass, as the
/// stream is set up.
void WriteSaveBody();

/// What `ApplySaveSnapshot` could bring back beyond the saved values themselves: false for a section that did
/// not read again into the live game.
struct SaveRestoreReport {
  bool map = false;
  bool player = false;
  bool pictures = false;
  bool sound = false;
  bool fonts = false;
  bool icons = false;

  [[nodiscard]] bool Complete() const { return map && player && pictures && sound && fonts && icons; }
};

/// Makes the running game the saved one: variables, the variable database, system state, language and random
/// state, then the map (set up from its file), the player and the pictures (their images fetched again), the
/// music and ambience, the fonts and the inline icons. A loaded game starts with the event-start lock released.
[[nodiscard]] SaveRestoreReport ApplySaveSnapshot(Game_SaveSnapshot& snapshot);
