#include "game/debug/test_play_reload.h"

#include <utility>

#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/script/event_interpreter.h"
#include "game/script/script_program.h"
#include "game/shell/game_flow.h"
#include "game/shell/map_scene.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_manager.h"

namespace {

[[nodiscard]] std::string BasicDataPath(const char* name) { return DataFolderPath + "BasicData/" + name; }

// A file that could not be read keeps the old data; the author is told which.
void ReportUnread(const std::string& path) {
  ShowErrorScreen(FormatMessage(GetLocalizedText(u"%s が見つかりません"), path.c_str()), "", "");
}

}  // namespace

void StopAndResetGameSound() {
  for (const int32_t kind : {kSoundBgm, kSoundBgs}) g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
  MidiStop();
  (void)g_SoundManager.Reset();  // always 1
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    SoundRowCount[static_cast<size_t>(kind)] = GetDatabaseDataCount(g_SystemDatabase, kind + 1) - kSpareSoundRows;
  }
}

void ReloadTestPlayData() {
  const int32_t scroll_x = g_MapState.scrollX;
  const int32_t scroll_y = g_MapState.scrollY;

  // Calls by name are resolved from the list itself, so the new list brings its own name index.
  if (g_CommonEvents.empty()) g_CommonEvents.push_back(CommonEventData{});
  if (!LoadCommonEventData(g_CommonEvents, BasicDataPath("CommonEvent.dat"))) {
    ReportUnread(BasicDataPath("CommonEvent.dat"));
  }
  // The map is set up again below and loads its images afresh, an edited tileset or sheet among them; the layers
  // forget their registry entries with the registry.
  (void)DeleteAllGraphic();  // always true
  g_MapScene.ForgetScrollLayerSettings();
  // A database that cannot be read is named to the author by the loader itself, which has emptied it by then: the
  // game goes on with the databases it had.
  Database system = g_SystemDatabase, user = g_UserDatabase;
  if (!LoadAllDatabases(DataFolderPath, /*skip_variable_database=*/true)) {
    g_SystemDatabase = std::move(system);
    g_UserDatabase = std::move(user);
  }
  OptimizeCommonEvents();
  if (!LoadTilesetData(g_Tilesets, BasicDataPath("TileSetData.dat"))) ReportUnread(BasicDataPath("TileSetData.dat"));
  StopAndResetGameSound();

  g_MapState.parallelCommons.clear();
  Game_EventInterpreter& main = MainInterpreter();
  main.Clear();
  main.Setup(/*auto_run=*/true);

  g_MapState.Setup(g_MapState.mapId);
  g_MapState.PlayAutoMusic();
  g_MapState.scrollX = scroll_x;
  g_MapState.scrollY = scroll_y;
}
