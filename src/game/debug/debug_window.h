#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The debug window: a small tool window beside the game window that shows the end of the debug text (the error
// reports and the lines that scripts write), with a button that saves the whole text to "DebugLog.txt".

/// The debug text, in the game charset's code page, lines ending in CR LF. Error reports are always added; script
/// lines only while the window is open (`DebugTextWanted`). Opening the window empties it.
extern std::string DebugLogText;
/// Set by whoever adds to `DebugLogText`; the next `RefreshDebugWindow` shows the new text and clears it.
extern bool DebugTextChanged;
/// True while the debug window exists.
extern bool DebugWindowOpen;

/// Whether scripts' debug lines are kept: while the window is open, and always on a tour, which reads them.
[[nodiscard]] bool DebugTextWanted();
/// Adds one line (UTF-8 text, converted to the game charset's code page) when `DebugTextWanted`.
void AppendDebugLine(std::string_view utf8_line);

/// Opens the window beside the game window and empties the debug text. Nothing when it is open already or no
/// window can be made.
void OpenDebugWindow();
/// Serves the window's clicks, wheel and close box, and shows the end of the text when it changed. Called every
/// frame; nothing without the window, except that the change flag is cleared.
void RefreshDebugWindow();
/// Destroys the window. The text stays.
void CloseDebugWindow();
/// Writes the whole debug text to "DebugLog.txt" in the current folder (LF line ends there become CR LF) and opens
/// it; the saved notice follows only a write that succeeded. False when the file could not be written.
[[nodiscard]] bool SaveDebugLog();

/// The part of the debug text that the pane shows: its last 2000 bytes (the cut may fall inside a line or a
/// character), backslash markers restored.
[[nodiscard]] std::string DebugPaneTail(std::string_view text);

/// Where the window goes: just right of the game window, but no further right than 200 pixels before the right
/// edge of the game's display; level with the game window's top.
struct DebugWindowPlace {
  int x, y;
};
[[nodiscard]] DebugWindowPlace PlaceDebugWindow(int main_right, int main_top, int display_right);

/// The handler of the function keys and the test-play keys; see function_keys.cpp.
void HandleDebugKeys();
