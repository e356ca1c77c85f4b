#pragma once

#include <cstdint>
#include <vector>

#include "game/text/text_box.h"

/// The window of the script's choice command: the choices in a frame drawn from the window skin, with a blinking,
/// animated cursor over the selected line. Up and down move the cursor past disabled (empty) choices; confirm or a
/// left click answers, cancel or a right click cancels when the command allows it, and the left and right keys
/// are optional side exits. The answer reaches the waiting interpreter's branch slot as the choice's index + 2.
/// After a message, the window waits until the message is typed, and the message closes once the choice is
/// answered.
class Game_ChoiceWindow {
 public:
  Game_ChoiceWindow() { textBox.choiceMode = 1; }
  Game_ChoiceWindow(const Game_ChoiceWindow&) = delete;
  Game_ChoiceWindow& operator=(const Game_ChoiceWindow&) = delete;

  Game_TextBox textBox;
  int32_t fadeEnabled = 0;
  uint8_t isOpen = 0;
  /// The whole skin image, then its 3 x 3 pieces row by row.
  std::vector<int32_t> skinGraphs;
  /// The whole cursor image, then its 3 x (3 x `cursorRows`) pieces; animation frame f uses pieces 9f + 1 on.
  std::vector<int32_t> cursorGraphs;
  int32_t skinPieceWidth = 0;
  int32_t cursorPieceWidth = 0;
  int32_t skinPieceHeight = 0;
  int32_t cursorPieceHeight = 0;
  int32_t cursorRows = 1;
  int32_t cursorFrame = 0;
  int32_t cursorGraph = -1;
  /// Frame opacity 0..255.
  int32_t fadeAlpha = 0;
  /// Cursor blink phase 0..139 and the opacity it gives, 185..255.
  int32_t blinkPhase = 0;
  int32_t blinkAlpha = 0;
  /// The selected choice, or one of the side results 98, 99, 100.
  int32_t selected = 0;
  int32_t isShowing = 0;
  int32_t windowX = 0;  // game pixels
  int32_t windowY = 0;
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
  /// Updates left before the cursor responds and the text is drawn.
  int32_t openDelay = 0;
  uint8_t skinLoaded = 0;
  uint8_t cursorLoaded = 0;
};

extern Game_ChoiceWindow g_ChoiceWindow;

/// Loads the skin and the cursor that the system database names (type 10: data 1 item 0 the skin, data 2 item 0
/// the cursor and item 1 its rows) in place of the current ones.
void LoadWindowSkinGraphics();
/// Deletes the skin and cursor graphs.
void FreeWindowSkinGraphics();
/// Lays out the pending choice and sizes the window; an empty layout answers the cancel setting at once.
void OpenChoiceWindow();
/// Ends the choice with the current selection and lets the waiting interpreter go on.
void CloseChoiceWindow();
/// Once per frame, before `UpdateMessageWindow`.
void UpdateChoiceWindow();
/// Once per frame, after `DrawMessageWindow`.
void DrawChoiceWindow();
