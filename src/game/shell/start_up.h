#pragma once

#include <cstdint>
#include <string>

/// The game folder (UTF-8), ending with a separator: the folder that holds the program as it was called.
extern std::string GameFolderPath;

/// The data folder as the game writes it in file names ("Data/"), relative, with a trailing separator; and the
/// game folder followed by it.
extern std::string DataFolderPath;
extern std::string DataFolderFullPath;

/// Set while a return to the title, or the application of a loaded game, waits for the frame loop.
extern uint8_t ResetPending;

/// The outside MIDI library's play-list clearing, when the start-up loaded that library; null otherwise.
extern void (*MidiClearListEntry)();
