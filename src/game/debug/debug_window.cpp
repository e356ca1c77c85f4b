#include "game/debug/debug_window.h"

std::string DebugLogText;

// No debug window exists yet, and no key handling.
void RefreshDebugWindow() {}
void HandleDebugKeys() {}
