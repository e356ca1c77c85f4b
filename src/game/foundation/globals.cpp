/*
 * Holds the game's shared state as namespace-scope objects and adds a few small functions that
 * work on it. The objects are built before the entry point, some of them from helpers because
 * their start value needs code to run. Later code reaches them directly or through the lookups by
 * database kind and charset index. The window hook and the monitor callback are called from
 * outside and pass on what they learn only through WindowMaximized and the caller's list.
 */
#include "game/foundation/globals.h"

#include "game/data/basic_data.h"
#include "game/data/common_event.h"
#include "game/data/database.h"
#include "game/data/tileset.h"
#include "game/download/downloader.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/picture_list.h"
#include "game/picture/screen_mask.h"
#include "game/shell/replay.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "library/graphics/mask.h"

namespace {

// The list starts with one event numbered 0, so index 0 can be read before other common events are
// put in.
[[nodiscard]] std::vector<CommonEventData> OneDefaultCommonEvent() {
  std::vector<CommonEventData> events;
  events.resize(1);
  events[0].number = 0;
  return events;
}

// Both library calls act on state shared by the whole program, not on `mask`: calling this again
// later would also drop the masks then in use.
[[nodiscard]] Game_ScreenMask EmptyScreenMask() {
  Game_ScreenMask mask;
  mask.exists = false;
  // Before the library has started both fail harmlessly; the mask starts from a clean library state either way.
  (void)ReZev::ReleaseMaskScreen();  // -1 only before the masks start.
  (void)ReZev::DeleteAllMasks();     // -1 only before the masks start.
  mask.recording = true;
  return mask;
}

// Runs while the globals are still being built. Whatever Clear touches must be defined above
// g_PictureList; g_Downloader and g_SaveManager are not constructed yet.
[[nodiscard]] Game_PictureList EmptyPictureList() {
  Game_PictureList pictures;
  pictures.Clear(/*delete_cached_images=*/false);
  return pictures;
}

}  // namespace

// One translation unit, so the order of definition is the order of construction.
ReplayRecord g_ReplayRecord;
Game_VariableStore g_VariableStore;
std::string DataFolderPath = "Data/";
std::string DataFolderFullPath = "Data/";
std::string ArchiveExtension = ".zolt";
const std::array<std::string, 10> CharsetLocaleNames = {"jpn_jpn.932",
                                                        "jpn_jpn.932",
                                                        "KOR_KOR.949",
                                                        "cht_hkg.950",
                                                        "chs_chn.936",
                                                        "ENU_USA.1252",
                                                        "DEU_DEU.1252",
                                                        "",
                                                        "",
                                                        ""};
BasicGameData g_BasicGameData;
// Defined in another order than the kind numbers (0 user, 1 variable, 2 system), so look one up
// through GlobalDatabase and not by position.
Database g_SystemDatabase{kSystemDatabase};
Database g_UserDatabase{kUserDatabase};
Database g_VariableDatabase{kVariableDatabase};
std::vector<CommonEventData> g_CommonEvents = OneDefaultCommonEvent();
std::vector<TilesetData> g_Tilesets = InitTilesetList();
Game_MapState g_MapState;
Game_Player g_Player;
Game_SystemState g_SystemState;
Game_ScreenState g_ScreenState;
Game_SoundManager g_SoundManager;
Game_ScreenMask g_ScreenMask = EmptyScreenMask();
Game_PictureList g_PictureList = EmptyPictureList();
Game_Downloader g_Downloader;
Game_SaveManager g_SaveManager;

int32_t WindowMaximized = 0;

Database* GlobalDatabase(int32_t kind) {
  switch (kind) {
    case kUserDatabase:
      return &g_UserDatabase;
    case kVariableDatabase:
      return &g_VariableDatabase;
    case kSystemDatabase:
      return &g_SystemDatabase;
    default:
      return nullptr;
  }
}

const std::string& CharsetLocaleName(int32_t charset_index) {
  static const std::string kSystemDefault;
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. With ten
  // names, 9 is the last index accepted.
  if (charset_index < 0 || charset_index >= static_cast<int32_t>(CharsetLocaleNames.size())) return kSystemDefault;
  return CharsetLocaleNames[static_cast<size_t>(charset_index)];
}

const std::string& GameCharsetLocaleName() { return CharsetLocaleName(g_GameSettings.charset_index); }

// The static is set by the first call, and later calls return the same pointer. Callers share the
// object and must not delete it.
MidiPlayer* CreateMidiPlayerInstance() {
  static MidiPlayer* const player = new MidiPlayer;  // Kept until the process ends.
  return player;
}

void ClearMidiPlayList() {
  if (MidiClearListEntry) MidiClearListEntry();
}

intptr_t GameWindowHook(void*, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message != kMessageSystemCommand) return 0;
  // Without the mask, a command with low bits set would match neither constant: 0xF032 becomes
  // 0xF030. Other commands, minimising among them, leave the flag as it was.
  const uintptr_t command = wparam & kSystemCommandMask;
  if (command == kSystemCommandMaximize) WindowMaximized = 1;
  if (command == kSystemCommandRestore) WindowMaximized = 0;
  return 0;
}

int CollectMonitorRect(void*, void*, const MonitorRect* monitor_rect, MonitorRectList* list) {
  // Monitors beyond the capacity are dropped, so a full list may not be complete. The caller sets
  // `count` and `capacity` before the enumeration starts.
  if (list->count < list->capacity) list->rects[list->count++] = *monitor_rect;
  return 1;
}

// Swapping with an empty temporary gives the memory back at once, where clear() would keep the
// capacity. The store itself stays a valid, empty object.
void DestroyVariableStore(Game_VariableStore& store) {
  decltype(store.common_self_text){}.swap(store.common_self_text);
  decltype(store.common_self){}.swap(store.common_self);
  decltype(store.event_self){}.swap(store.event_self);
  std::vector<std::string>{}.swap(store.system_strings);
  std::vector<int32_t>{}.swap(store.system);
  std::vector<std::vector<int32_t>>{}.swap(store.spare_sets);
  std::vector<std::string>{}.swap(store.strings);
  std::vector<int32_t>{}.swap(store.normal);
}

void DoNothing() {}
