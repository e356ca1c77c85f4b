#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/window/message_queue.h"

class BasicGameData;
class Database;
struct CommonEventData;
struct TilesetData;
class Game_VariableStore;
class Game_MapState;
class Game_Player;
class Game_SystemState;
class Game_ScreenState;
class Game_SoundManager;
class Game_ScreenMask;
class Game_PictureList;
class Game_Downloader;
class Game_SaveManager;
class ReplayRecord;

// The game's long-lived objects, one each, built before the entry point in the order below and destroyed in the
// reverse order at exit.
extern ReplayRecord g_ReplayRecord;
extern Game_VariableStore g_VariableStore;
/// The data folder as the game writes it in file names ("Data/" unless "-f" names another): relative to the game
/// folder, which is the current folder, with a trailing "/"; and the game folder followed by it. Start-up sets both.
extern std::string DataFolderPath;
extern std::string DataFolderFullPath;
/// The archives' extension, with its dot; the data probe may replace it.
extern std::string ArchiveExtension;
/// Indexed by the game charset index; the number after the "." is the code page of the game's 8-bit text, and
/// an empty name selects the system's default.
extern const std::array<std::string, 10> CharsetLocaleNames;
extern BasicGameData g_BasicGameData;
extern Database g_SystemDatabase;
extern Database g_UserDatabase;
extern Database g_VariableDatabase;
extern std::vector<CommonEventData> g_CommonEvents;
extern std::vector<TilesetData> g_Tilesets;
extern Game_MapState g_MapState;
extern Game_Player g_Player;
extern Game_SystemState g_SystemState;
extern Game_ScreenState g_ScreenState;
extern Game_SoundManager g_SoundManager;
extern Game_ScreenMask g_ScreenMask;
extern Game_PictureList g_PictureList;
extern Game_Downloader g_Downloader;
extern Game_SaveManager g_SaveManager;

/// The database of a kind (0 user, 1 variable, 2 system), null for any other number.
[[nodiscard]] Database* GlobalDatabase(int32_t kind);

/// The locale name for a charset index; empty (the system's default) for an index outside the table, which a
/// damaged "Game.dat" can give.
[[nodiscard]] const std::string& CharsetLocaleName(int32_t charset_index);
/// The locale name of the game's own charset.
[[nodiscard]] const std::string& GameCharsetLocaleName();

/// 1 after the player maximised the main window, 0 after a restore.
extern int32_t WindowMaximized;

/// The gate to the outside MIDI library, made on first use and kept until exit.
class MidiPlayer {};
[[nodiscard]] MidiPlayer* CreateMidiPlayerInstance();
/// Clears the outside MIDI library's play list when start-up loaded it; nothing otherwise.
void ClearMidiPlayList();

/// Window messages that the game's hook looks at.
constexpr uint32_t kMessageSystemCommand = ReZev::kMessageSystemCommand;
constexpr uintptr_t kSystemCommandMask = 0xFFF0;  // The low four bits are the system's own.
constexpr uintptr_t kSystemCommandMaximize = ReZev::kSystemCommandMaximize;
constexpr uintptr_t kSystemCommandRestore = ReZev::kSystemCommandRestore;

/// The main window's message hook: follows maximising and restoring. Always 0, and never marks a message as
/// handled, so the library goes on with its own handling.
[[nodiscard]] intptr_t GameWindowHook(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct MonitorRect {
  int32_t left, top, right, bottom;
};
/// The monitors found by the display enumeration: `rects` holds `capacity` entries of which `count` are used.
struct MonitorRectList {
  MonitorRect* rects;
  int32_t count;
  int32_t capacity;
};
/// The display enumeration's callback with a `MonitorRectList` as its data: stores the rectangle while there is
/// room. Always true, so the enumeration goes over every monitor.
[[nodiscard]] int CollectMonitorRect(void* monitor, void* device_context, const MonitorRect* monitor_rect,
                                     MonitorRectList* list);

/// Releases a variable store's containers, last declared first.
void DestroyVariableStore(Game_VariableStore& store);

/// Does nothing: the base character's refresh and scene 0 of the scene table.
void DoNothing();
