#pragma once

// A quiet 20 x 15 map with the player alone on it, and the game options the characters read, for the character,
// event, player and route tests.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/map/event.h"
#include "game/map/player.h"
#include "game/shell/settings.h"
#include "game/state/save_stream.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "library/window/window_state.h"
#include "map_fixture.h"
#include "support/files.h"

namespace character_test {

/// Wall tiles: chip 1 refuses every side.
inline constexpr int32_t kWallChip = 1;
inline constexpr int32_t kAllSidesBlocked = 0xF;

/// Four directions, three walking columns, 60 updates a second, 32-pixel tiles and both move-speed tables at
/// 1, 2, 4, 8, 16, 32, 64 quarter pixels per frame.
inline void ResetGame() {
  BasicGameData fresh;
  g_BasicGameData = fresh;
  g_GameSettings.tile_size = 32;
  g_GameSettings.frames_per_update = 1;
  g_SystemState = Game_SystemState{};
  Game_MapState& map = map_test::MakeMap(20, 15);
  map.passFlags[map_test::ChipTile(kWallChip)] = kAllSidesBlocked;
  map.events.clear();
  map.map.events.clear();
  g_Player = Game_Player{};
  g_Player.SetPosition(0, 14, 0);
  g_VariableStore.Resize(10, {}, 10);
  g_VariableStore.current_map = 0;
}

/// A map event record on tile (x, y) with `pages` pages, each a default page.
inline MapEventData EventRecord(int32_t id, int32_t x, int32_t y, size_t pages = 1) {
  MapEventData record;
  record.id = id;
  record.x = x;
  record.y = y;
  record.pages.assign(pages, EventPageData{});
  return record;
}

/// Adds a live event built from `record` to the map, as its set-up does, and returns it.
inline Game_Event& AddEvent(const MapEventData& record) {
  g_MapState.map.events.push_back(record);
  g_MapState.events.emplace_back(g_MapState.mapId, record);
  return g_MapState.events.back();
}

/// The call id of normal variable `index`.
constexpr int32_t Variable(int32_t index) { return 2'000'000 + index; }

/// A start condition on a normal variable: holds while it equals `value`.
inline EventCondition WhenVariableIs(int32_t index, int32_t value) {
  constexpr uint8_t kUsed = 1;
  constexpr uint8_t kEqual = 2 << 4;
  return EventCondition{static_cast<uint8_t>(kUsed | kEqual), Variable(index), value};
}

/// Gives the system database a text item 0 in row `data` of `type`.
inline void SetSystemText(int32_t type, int32_t data, const std::string& text) {
  auto& types = g_SystemDatabase.types;
  if (types.size() <= static_cast<size_t>(type)) types.resize(static_cast<size_t>(type) + 1);
  DatabaseType& entry = types[static_cast<size_t>(type)];
  entry.info.item_ids = {kFirstStringItemId};
  entry.info.item_names = {"name"};
  entry.info.string_defaults = {""};
  if (entry.rows.size() <= static_cast<size_t>(data)) entry.rows.resize(static_cast<size_t>(data) + 1);
  for (auto& row : entry.rows) row.strings.resize(1);
  entry.rows[static_cast<size_t>(data)].strings[0] = text;
}

/// Walls whole tiles, on layer 0.
inline void PutWall(int32_t tileX, int32_t tileY) { map_test::SetCell(g_MapState, 0, tileX, tileY, kWallChip); }

/// Runs `frames` character updates.
inline void RunFrames(Game_Character& c, int frames) {
  for (int i = 0; i < frames; ++i) c.Update();
}

inline std::vector<std::byte> Bytes(const std::string& text) {
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

/// Lets the next error report reach the error log; the window counts as closing, so the screen does not wait for
/// a player.
inline void ShowErrors() {
  g_GameSettings.message_language = 0;  // Japanese, as the messages are written.
  g_ScreenState.scene_number = kSceneFrameLoop;
  ReZev::g_WindowModuleState.close_posted = 1;
}
inline std::string ErrorLog() {
  return std::filesystem::exists("Game_ErrorLog.txt") ? test::ReadText("Game_ErrorLog.txt") : std::string{};
}

/// Bytes that Python's struct module packs from `expression`.
inline std::vector<std::byte> Packed(const std::string& expression) {
  return Bytes(test::RunPython("import sys,struct\nsys.stdout.buffer.write(" + expression + ")\n"));
}

/// What a record writes in the two passes.
template <class Record>
std::vector<std::byte> Saved(const Record& record) {
  SaveStream& stream = g_SaveStream;
  stream.BeginCountPass();
  EXPECT_TRUE(record.Save(stream));
  stream.BeginWritePass();
  EXPECT_TRUE(record.Save(stream));
  return {stream.buffer.begin(), stream.buffer.begin() + static_cast<std::ptrdiff_t>(stream.position)};
}

}  // namespace character_test
