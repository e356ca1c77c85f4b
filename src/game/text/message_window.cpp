#include "game/text/message_window.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/picture/graphic_registry.h"
#include "game/script/event_interpreter.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "game/text/window_requests.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"

Game_MessageWindow g_MessageWindow;

namespace {

constexpr int32_t kWindowGraphicsType = 10;  // system database type of the window graphics
constexpr int32_t kMessageCursorData = 0;
constexpr int32_t kFramesPerPattern = 5;
/// No image is that tall: the bound keeps 5 x the rows (the animation steps) in range.
constexpr int32_t kMaxCursorRows = std::numeric_limits<int32_t>::max() / kFramesPerPattern;
constexpr double kMaxProgress = 50000000.0;

void SetPosition(Game_MessageWindow& window) {
  const Game_SystemState& state = g_SystemState;
  const int32_t scale = g_GameSettings.screen_scale;
  // A script sets the position: the scaled origin is held to the int range.
  window.textBox.originX = static_cast<float>(state.message_x == -1 ? (g_GameSettings.screen_width / 2) / 20
                                                                    : Saturate(int64_t{state.message_x} * scale));
  window.textBox.originY =
      static_cast<float>(state.message_y == -1 ? static_cast<int32_t>(g_GameSettings.screen_height * 9.5 / 15)
                                               : Saturate(int64_t{state.message_y} * scale));
  window.positioned = 1;
}

[[nodiscard]] bool TextComplete(const Game_TextBox& box) {
  return static_cast<int64_t>(box.typingProgress) + box.uncountedBytes >= static_cast<int64_t>(box.text.size());
}

void DrawCursorPattern(const Game_MessageWindow& window, int32_t left, int32_t top, int32_t bottom_or_zero,
                       bool default_position) {
  const int64_t scale = g_GameSettings.screen_scale;
  const int32_t pattern_height = window.cursorHeight / window.cursorRows;
  const int32_t source_y = window.cursorFrame / kFramesPerPattern * pattern_height;
  if (scale < 2) {
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawGraphPart(left, top, 0, source_y, window.cursorWidth, pattern_height, window.cursorGraph, 1, 0, 0);
    return;
  }
  const int32_t pattern = ReZev::CreateSubGraph(0, source_y, window.cursorWidth, pattern_height, window.cursorGraph);
  if (pattern == -1) return;
  if (default_position) {
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawStretchGraph(Saturate(left * scale), top, Saturate((int64_t{left} + window.cursorWidth) * scale),
                                  bottom_or_zero, pattern, 1);
  } else {
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawStretchGraph(Saturate(left * scale), Saturate(top * scale),
                                  Saturate((int64_t{left} + window.cursorWidth) * scale),
                                  Saturate(top * scale + window.cursorHeight * scale / window.cursorRows), pattern, 1);
  }
  (void)ReZev::DeleteGraphHandle(pattern);  // A handle already gone is nothing to delete.
}

}  // namespace

Game_MessageWindow::~Game_MessageWindow() {
  if (cursorGraph != -1) (void)ReZev::DeleteGraphHandle(cursorGraph);  // A handle already gone is nothing to delete.
}

void LoadMessageCursorGraphic() {
  Game_MessageWindow& window = g_MessageWindow;
  if (window.cursorGraph != -1)
    (void)ReZev::DeleteGraphHandle(window.cursorGraph);  // A handle already gone is nothing to delete.
  const std::string file = GetDatabaseString(g_SystemDatabase, kWindowGraphicsType, kMessageCursorData, 0);
  window.cursorGraph = LoadDivGraphic(1, 1, nullptr, /*quiet=*/false, file);
  window.cursorRows =
      std::clamp(GetDatabaseNumber(g_SystemDatabase, kWindowGraphicsType, kMessageCursorData, 1), 1, kMaxCursorRows);
  window.cursorLoaded = window.cursorGraph != -1;
  window.cursorWidth = 0;
  window.cursorHeight = 0;
  // -1 leaves the zeros: what is not there measures nothing.
  if (window.cursorLoaded)
    (void)ReZev::GetGraphDimensions(window.cursorGraph, &window.cursorWidth, &window.cursorHeight);
  window.cursorFrame = 0;
  window.isOpen = 0;
  window.cursorShown = 0;
  window.positioned = 0;
  window.openDelay = 0;
  window.textBox.colourTableStale = 1;
}

void CloseMessageWindow() {
  Game_MessageWindow& window = g_MessageWindow;
  window.cursorShown = 0;
  window.textBox.sourceText.clear();
  window.isOpen = 0;
  if (messageWaitKind == 1 && waitingInterpreter) waitingInterpreter.get()->waiting = 0;
  messageCloseRequest = 0;
  pendingMessageText.clear();
  messageWaitKind = -1;
  waitingInterpreter = nullptr;
  g_SceneFlags.messageWindowBusy = 0;
  choiceFollowsMessage = 0;
  choiceAnswered = 0;
}

void AdvanceTyping(Game_TextBox& box) {
  box.previousProgress = box.typingProgress;
  const int32_t frames = FramesPerUpdate();
  if (!box.keyWaitPending && box.pauseFrames <= 0) {
    box.typingProgress = std::min(kMaxProgress, box.typingProgress + frames * box.typingSpeed / 30.0);
  }
  if (box.pauseFrames >= 1) box.pauseFrames -= frames;
}

bool MessageClosePressed() {
  const InputState& input = g_InputState;
  return input.confirm_pressed || input.cancel_pressed ||
         (g_SystemState.mouse_operation == 1 && input.mouse_left_pressed);
}

void UpdateMessageWindow() {
  Game_MessageWindow& window = g_MessageWindow;
  Game_TextBox& box = window.textBox;
  messageTextComplete = 0;
  messageWindowOpenFlag = window.isOpen ? 1 : 0;
  window.cursorFrame = (window.cursorFrame + 1) % (kFramesPerPattern * window.cursorRows);
  if (window.openDelay > 0) {
    if (--window.openDelay == 0) SetPosition(window);
    return;
  }
  AdvanceTyping(box);

  if (window.isOpen) {
    if (!choiceFollowsMessage && messageCloseRequest) {
      CloseMessageWindow();
      return;
    }
    if (box.keyWaitPending) {
      window.cursorShown = 1;
      if (MessageClosePressed()) box.keyWaitPending = 0;
      return;
    }
    if (TextComplete(box)) {
      messageTextComplete = 1;
      window.cursorShown = 1;
      if (!choiceFollowsMessage) {
        if (MessageClosePressed() || box.autoClose) CloseMessageWindow();
      } else {
        window.cursorShown = 0;
        if (choiceAnswered) CloseMessageWindow();
      }
    }
    return;
  }

  if (pendingMessageText.empty()) {
    if (window.positioned) {
      window.positioned = 0;
      g_SceneFlags.messageWindowBusy = 0;
    }
    return;
  }
  window.isOpen = 1;
  // A close request made while no message was open has nothing to close: kept, it would close this one at once.
  messageCloseRequest = 0;
  g_SceneFlags.messageWindowBusy = 1;
  box.typingSpeed = g_SystemState.message_typing_speed;
  box.lastSourceText.clear();
  box.sourceText = pendingMessageText;
  window.openDelay = g_SystemState.message_open_delay;
  box.Draw(false, 0.0, 1.0, 1.0);
  SetPosition(window);
}

void DrawMessageWindow() {
  const Game_MessageWindow& window = g_MessageWindow;
  const Game_SystemState& state = g_SystemState;
  if (window.cursorLoaded && window.cursorShown && window.cursorGraph != -1) {
    if (g_GameSettings.soft_mode) {
      // Settings that are always taken: table blend codes, clamped values.
      (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 254);
    } else {
      // Settings that are always taken: table blend codes, clamped values.
      (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
    }
    const int32_t left = Saturate(int64_t{state.key_wait_cursor_x} - window.cursorWidth / 2);
    const int32_t height = g_GameSettings.screen_height;
    if (state.message_y == -1) {
      const int32_t top = static_cast<int32_t>(height * 14.2 / 15);
      const int32_t pattern_height = window.cursorHeight / window.cursorRows;
      const int32_t bottom =
          Saturate((int64_t{pattern_height} + static_cast<int32_t>(g_GameSettings.tile_size * 14.2)) *
                   g_GameSettings.screen_scale);
      DrawCursorPattern(window, left, top, bottom, /*default_position=*/true);
    } else {
      // The message position comes from a script: the sum is taken in 64 bits before the screen holds it.
      const int64_t below_text = int64_t{state.message_y} + state.key_wait_cursor_y;
      const int32_t top = static_cast<int32_t>(
          std::max<int64_t>(std::min<int64_t>(static_cast<int32_t>(height * 14.5 / 15), below_text), 0));
      DrawCursorPattern(window, left, top, 0, /*default_position=*/false);
    }
  }
  if (window.openDelay <= 0) {
    // Settings that are always taken: table blend codes, clamped values.
    (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
    g_MessageWindow.textBox.Draw(true, 0.0, 1.0, 1.0);
  }
}
