#pragma once

#include <string>

/// The debug window's text, in the game charset's code page.
extern std::string DebugLogText;

/// Shows the end of `DebugLogText` in the debug window; nothing without the window.
void RefreshDebugWindow();

/// The frame loop's handler of the function keys and the test-play keys.
void HandleDebugKeys();
