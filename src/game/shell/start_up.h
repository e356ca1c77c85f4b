#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/foundation/globals.h"

/// The game folder (UTF-8), ending with "/": the folder that holds the program as it was called.
extern std::string GameFolderPath;
/// The same as wide text, for the calls that take the library's wide paths.
extern std::u16string GameFolderPathWide;

/// Set while a return to the title, or the application of a loaded game, waits for the frame loop.
extern uint8_t ResetPending;

/// The outside MIDI library's play-list clearing, when the start-up loaded that library; null otherwise.
extern void (*MidiClearListEntry)();

/// The monitors found at start-up (capacity 32), and the rectangle of the one the game runs on.
struct MonitorRect;
struct MonitorRectList;
extern MonitorRectList g_MonitorRects;
extern MonitorRect GameMonitorRect;

/// Start-up, the reset loop, the main loop and shutdown: the whole run. `words` are the command-line words after
/// the program's name. The process's exit code: 0 after a normal end, 1 when the game data is missing or damaged
/// or the library could not start.
[[nodiscard]] int RunGame(std::string_view program_path, std::span<const std::string_view> words);

/// Shows a start-up failure in a message box (which also writes it to the standard error stream).
void ShowStartUpError(const std::string& text);

/// Writes one of the start's progress lines, looked up in the message language, to the library's log. The log is
/// on in test play only, so elsewhere this writes nothing.
void LogStartUpProgress(std::u16string_view message);

/// Gives the screen state its graphics calls: transition work graphs at the size of the draw screen and the rule
/// graphic from the data folder. The cursor lock only records its setting, since the window cannot hold the cursor.
void InstallScreenServices();

/// The message language the system asks for: 0 when its locale's language is Japanese, else 1.
[[nodiscard]] int32_t SystemMessageLanguage();

/// Copies the per-game settings of `g_BasicGameData` into `g_GameSettings`: language, charset, tile size, frames
/// per update, texture filter, screen size and scale.
void ApplyBasicDataSettings();
