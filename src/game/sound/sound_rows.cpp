/*
 * Reaches the sound rows of the system database by kind, row and item position, and answers what
 * the sound setting and the data version allow. Each lookup turns the kind into a database type
 * first, so kind 0 reads type 1. Reads go through the database's own getters, while the one write
 * checks its bounds here and stores straight into the row.
 */
#include "game/sound/sound_rows.h"

#include <algorithm>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/shell/settings.h"

namespace sound_rows {

namespace {

constexpr int32_t kSoundEffectsOnly = 1;
constexpr int32_t kMusicOnly = 2;
constexpr int32_t kAllSound = 3;
constexpr uint16_t kLastOldDataVersion = 210;

// Null when the type or the row does not exist. The pointer leads into the row vector, so it holds
// only until those rows are resized or replaced.
[[nodiscard]] DatabaseRow* Row(int32_t kind, int32_t id) {
  const int32_t type = TypeOf(kind);
  if (type < 0 || type >= static_cast<int32_t>(g_SystemDatabase.types.size())) return nullptr;
  auto& rows = g_SystemDatabase.types[static_cast<size_t>(type)].rows;
  if (id < 0 || id >= static_cast<int32_t>(rows.size())) return nullptr;
  return &rows[static_cast<size_t>(id)];
}

}  // namespace

int32_t RowCount(int32_t kind) { return std::max(0, GetDatabaseDataCount(g_SystemDatabase, TypeOf(kind))); }

int32_t ItemNumber(int32_t kind, int32_t id, int32_t item) {
  return GetDatabaseNumber(g_SystemDatabase, TypeOf(kind), id, item);
}

std::string ItemText(int32_t kind, int32_t id, int32_t item) {
  return GetDatabaseString(g_SystemDatabase, TypeOf(kind), id, item);
}

void SetItemNumber(int32_t kind, int32_t id, int32_t item, int32_t value) {
  DatabaseRow* const row = Row(kind, id);
  if (!row) return;
  const auto& ids = g_SystemDatabase.types[static_cast<size_t>(TypeOf(kind))].info.item_ids;
  if (item < 0 || item >= static_cast<int32_t>(ids.size())) return;
  // The position is not the slot: the item's id tells whether it is a number and, less the first
  // number id, where in the row it lies.
  const int32_t item_id = ids[static_cast<size_t>(item)];
  if (item_id < kFirstNumberItemId || item_id >= kFirstNumberItemId + kItemIdSpan) return;
  const auto slot = static_cast<size_t>(item_id - kFirstNumberItemId);
  // A row may hold fewer numbers than the slot needs. Writing slot 5 of a row with 3 numbers also
  // makes slots 3 and 4, both 0.
  if (row->numbers.size() <= slot) row->numbers.resize(slot + 1, 0);
  row->numbers[slot] = value;
}

// Any setting outside 1 to 3, 0 included, silences music and effects alike.
bool MusicEnabled() { return g_GameSettings.se_and_bgm == kMusicOnly || g_GameSettings.se_and_bgm == kAllSound; }

bool EffectsEnabled() {
  return g_GameSettings.se_and_bgm == kSoundEffectsOnly || g_GameSettings.se_and_bgm == kAllSound;
}

bool IsOldGameData() { return g_BasicGameData.version <= kLastOldDataVersion; }

}  // namespace sound_rows
