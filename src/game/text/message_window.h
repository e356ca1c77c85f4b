#pragma once

#include <cstdint>

#include "game/text/text_box.h"

/// The window of the script's message command: it types the text out, honours the text's pause, key-wait and
/// auto-close markers, shows an animated cursor once the text is complete, and closes on confirm, cancel or a click
/// (with the mouse switch on), or when the script asks. It draws the text and the cursor, no frame. The
/// interpreter reaches it only through the request values of window_requests.h.
class Game_MessageWindow {
 public:
  Game_MessageWindow() = default;
  ~Game_MessageWindow();
  Game_MessageWindow(const Game_MessageWindow&) = delete;
  Game_MessageWindow& operator=(const Game_MessageWindow&) = delete;

  Game_TextBox textBox;
  uint8_t isOpen = 0;
  uint8_t cursorShown = 0;
  int32_t cursorGraph = -1;
  int32_t positioned = 0;
  /// Frames left before a newly opened message starts typing and is drawn.
  int32_t openDelay = 0;
  /// 0 .. 5 x `cursorRows` - 1: each cursor pattern shows for 5 frames.
  int32_t cursorFrame = 0;
  /// Cursor patterns stacked vertically in the cursor image, at least 1.
  int32_t cursorRows = 1;
  int32_t cursorWidth = 0;
  int32_t cursorHeight = 0;
  uint8_t cursorLoaded = 0;
};

extern Game_MessageWindow g_MessageWindow;

/// Loads the key-wait cursor named by the system database (type 10, data 0: item 0 the file, item 1 the rows) in
/// place of the current one, and closes the window's view of any message.
void LoadMessageCursorGraphic();
/// Ends the current message and lets the interpreter waiting on it go on.
void CloseMessageWindow();
/// Once per frame, after `UpdateChoiceWindow`.
void UpdateMessageWindow();
/// Once per frame, before `DrawChoiceWindow`.
void DrawMessageWindow();

/// Advances a box's typing by one update, as both windows type: not while a key wait or a pause holds it; a pause
/// counts down by the frames per update.
void AdvanceTyping(Game_TextBox& box);
/// The confirm key, the cancel key, or with the mouse switch on the left button, pressed in this frame.
[[nodiscard]] bool MessageClosePressed();
