#include "game/shell/start_up.h"

std::string GameFolderPath;
uint8_t ResetPending = 0;
void (*MidiClearListEntry)() = nullptr;
