// The shell's globals that the rest of the game reads, apart from the start-up code that sets them, so that
// reading them never pulls the whole start-up into a program.
#include "game/shell/start_up.h"

std::string GameFolderPath;
std::string DataFolderPath = "Data/";
std::string DataFolderFullPath = "Data/";
uint8_t ResetPending = 0;
void (*MidiClearListEntry)() = nullptr;
