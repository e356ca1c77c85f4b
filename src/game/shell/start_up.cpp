#include "game/shell/start_up.h"

std::string GameFolderPath;
std::string DataFolderPath = "Data/";
std::string DataFolderFullPath = "Data/";
uint8_t ResetPending = 0;
void (*MidiClearListEntry)() = nullptr;
