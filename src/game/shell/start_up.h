#pragma once

#include <cstdint>
#include <string>

/// The game folder (UTF-8), ending with a separator: the folder that holds the program as it was called.
extern std::string GameFolderPath;

/// Set while a return to the title, or the application of a loaded game, waits for the frame loop.
extern uint8_t ResetPending;

/// The outside MIDI library's play-list clearing, when the start-up loaded that library; null otherwise.
extern void (*MidiClearListEntry)();
