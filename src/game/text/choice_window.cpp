#include "game/text/choice_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_lookup.h"
#include "game/picture/graphic_registry.h"
#include "game/script/event_interpreter.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/sound/sound_manager.h"
#include "game/state/system_state.h"
#include "game/text/message_window.h"
#include "game/text/window_requests.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"

Game_ChoiceWindow g_ChoiceWindow;

namespace {

constexpr int32_t kWindowGraphicsType = 10;
constexpr int32_t kSkinData = 1;
constexpr int32_t kCursorData = 2;
constexpr int32_t kFramesPerPattern = 5;
/// No image is that tall: the bound keeps 3 x 3 and 5 x the rows (pieces and animation steps) in range.
constexpr int32_t kMaxCursorRows = std::numeric_limits<int32_t>::max() / (3 * 3 * kFramesPerPattern);
constexpr int32_t kBlinkPeriod = 140;
constexpr int32_t kOpenDelay = 4;
constexpr int32_t kLeftExit = 98;
constexpr int32_t kRightExit = 99;
constexpr int32_t kClosedByRequest = 100;
constexpr int32_t kBranchOffset = 2;
constexpr int32_t kMarginVersion = 230;

struct Rect {
  int32_t left, top, right, bottom;
};

/// Edges worked in 64 bits, held to the int range.
[[nodiscard]] Rect HeldRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {Saturate(left), Saturate(top), Saturate(right), Saturate(bottom)};
}

/// Tile-size class: 3 for 48-pixel tiles, 2 for 40, 1 for 32, 0 otherwise.
[[nodiscard]] int32_t TileClass() {
  switch (g_GameSettings.tile_size) {
    case 48:
      return 3;
    case 40:
      return 2;
    case 32:
      return 1;
    default:
      return 0;
  }
}

[[nodiscard]] int32_t LineValue(const std::vector<int32_t>& values, int32_t line) {
  return line >= 0 && static_cast<size_t>(line) < values.size() ? values[static_cast<size_t>(line)] : 0;
}

[[nodiscard]] bool Disabled(const Game_TextBox& box, int32_t choice) { return LineValue(box.lineHeights, choice) == 0; }

/// Nine stretched pieces around `rect`, corners first: `pieces[first]` onwards in row order (top-left, top,
/// top-right, left, centre, right, bottom-left, bottom, bottom-right), each `width` x `height` at the corners.
/// A frame at an end of the int range keeps its pieces' edges there on the screen.
void DrawNinePieces(const std::vector<int32_t>& pieces, size_t first, Rect rect, int32_t width, int32_t height) {
  if (pieces.size() < first + 9) return;
  const int64_t s = g_GameSettings.screen_scale;
  const auto piece = [&](size_t row_order, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const auto at = [s](int64_t v) { return Saturate(Saturate(v) * s); };
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawStretchGraph(at(x1), at(y1), at(x2), at(y2), pieces[first + row_order], 1);
  };
  const int64_t l = rect.left;
  const int64_t t = rect.top;
  const int64_t r = rect.right;
  const int64_t b = rect.bottom;
  const int64_t w = width;
  const int64_t h = height;
  piece(0, l, t, l + w, t + h);          // top-left
  piece(2, r - w, t, r, t + h);          // top-right
  piece(1, l + w, t, r - w, t + h);      // top edge
  piece(3, l, t + h, l + w, b - h);      // left edge
  piece(5, r - w, t + h, r, b - h);      // right edge
  piece(4, l + w, t + h, r - w, b - h);  // centre
  piece(6, l, b - h, l + w, b);          // bottom-left
  piece(8, r - w, b - h, r, b);          // bottom-right
  piece(7, l + w, b - h, r - w, b);      // bottom edge
}

// The window's position and size and the margins come from scripts and saves: the rectangles are summed in 64 bits
// and held to the int range.
[[nodiscard]] Rect FrameRect(const Game_ChoiceWindow& window) {
  const Game_SystemState& state = g_SystemState;
  const int32_t version = g_BasicGameData.version;
  const int64_t x = window.windowX;
  const int64_t y = window.windowY;
  if (version >= kMarginVersion) {
    return HeldRect(x, y, x + window.contentWidth + 2 * int64_t{state.choice_margin_x},
                    y + window.contentHeight + 2 * int64_t{state.choice_margin_y});
  }
  const int32_t z = TileClass();
  static constexpr std::array<int32_t, 4> kRight{-8, 3, 13, 16};
  static constexpr std::array<int32_t, 4> kBottom{-10, 2, 8, 12};
  static constexpr std::array<int32_t, 4> kBottomBefore228{-10, 2, 2, 12};
  const auto& bottom = version >= 228 ? kBottom : kBottomBefore228;
  return HeldRect(z == 0 ? x - 1 : x, y, x + window.contentWidth + kRight[static_cast<size_t>(z)],
                  y + window.contentHeight + bottom[static_cast<size_t>(z)]);
}

[[nodiscard]] Rect CursorRect(const Game_ChoiceWindow& window, int32_t top, int32_t height) {
  const Game_SystemState& state = g_SystemState;
  const int32_t s = g_GameSettings.screen_scale;
  const int64_t x = window.windowX;
  const int64_t y = int64_t{window.windowY} + top;
  if (g_BasicGameData.version >= kMarginVersion) {
    const int64_t a = std::min(state.choice_margin_x, 4) / s;
    const int64_t b = 3 / s;
    const int64_t mx = state.choice_margin_x;
    const int64_t my = state.choice_margin_y;
    return HeldRect(x + mx - a, y + my - b, x + window.contentWidth + mx + a, y + my + height + b);
  }
  const int32_t z = TileClass();
  const int64_t t1 = int64_t{g_GameSettings.tile_size} * 4 / 10;
  const int64_t t2 = int64_t{g_GameSettings.tile_size} * 2 / 10;
  static constexpr std::array<int32_t, 4> kLeft{-3, -8, -8, -13};
  static constexpr std::array<int32_t, 4> kRight{-9, 3, 13, 21};
  return HeldRect(x + t1 + t2 + kLeft[static_cast<size_t>(z)], y + t1 + (z == 0 ? 1 : 0),
                  x + window.contentWidth - t1 + kRight[static_cast<size_t>(z)], y + height + t1 + 3);
}

void MoveSelection(Game_ChoiceWindow& window, int32_t step) {
  const int32_t count = choiceCount;
  if (count > 0) {
    const auto next = [&](int32_t from) { return ((from + step) % count + count) % count; };
    window.selected = next(window.selected);
    for (int32_t tries = 0; tries < count && Disabled(window.textBox, window.selected); ++tries) {
      window.selected = next(window.selected);
    }
  }
  PlaySoundEffectIfSet(g_SystemState.choice_cursor_sound);
}

void Answer(Game_ChoiceWindow& window, int32_t selected, int32_t sound) {
  window.selected = selected;
  CloseChoiceWindow();
  PlaySoundEffectIfSet(sound);
}

/// The first choice whose line the mouse is strictly inside, or -1. The edges are compared in 64 bits, where the
/// window's and the lines' sums stay exact.
[[nodiscard]] int32_t ChoiceUnderMouse(const Game_ChoiceWindow& window) {
  const int64_t t = int64_t{g_GameSettings.tile_size} * 4 / 10;
  const int64_t k = g_GameSettings.tile_size == 16 ? -9 : 14;  // Small tiles have a narrower right margin.
  const int64_t x = g_InputState.mouse_x;
  const int64_t y = g_InputState.mouse_y;
  const int64_t left = int64_t{window.windowX} - 3 + t;
  const int64_t right = int64_t{window.windowX} + window.contentWidth - t + k;
  if (!(x > left && x < right)) return -1;
  for (int32_t i = 0; i < choiceCount; ++i) {
    const int64_t top = int64_t{window.windowY} + LineValue(window.textBox.lineTops, i) + t + 1;
    const int64_t bottom = top + LineValue(window.textBox.lineHeights, i);
    if (y > top && y < bottom) return i;
  }
  return -1;
}

void RespondToInput(Game_ChoiceWindow& window) {
  const InputState& input = g_InputState;
  const Game_SystemState& state = g_SystemState;
  if (input.menu_direction == 8) MoveSelection(window, -1);
  if (input.menu_direction == 2) MoveSelection(window, +1);
  if (input.confirm_pressed) Answer(window, window.selected, state.choice_decide_sound);
  if (input.cancel_pressed && cancelResult != -1) Answer(window, cancelResult, state.choice_cancel_sound);
  if (input.left_pressed && (choiceOptions & kChoiceLeftExit)) Answer(window, kLeftExit, state.choice_cancel_sound);
  if (input.right_pressed && (choiceOptions & kChoiceRightExit)) {
    Answer(window, kRightExit, state.choice_cancel_sound);
  }
  if (state.mouse_operation == 1) {
    const int32_t hovered = ChoiceUnderMouse(window);
    if (hovered != -1) window.selected = hovered;
    if (input.mouse_left_pressed) Answer(window, window.selected, state.choice_decide_sound);
    if (input.mouse_right_pressed && cancelResult != -1) Answer(window, cancelResult, state.choice_cancel_sound);
  }
}

void OpenWindow(Game_ChoiceWindow& window) {
  const Game_SystemState& state = g_SystemState;
  const int32_t scale = g_GameSettings.screen_scale;
  const int32_t tile = g_GameSettings.tile_size;
  window.isOpen = 1;
  // A close request made while no choice was open has nothing to close: kept, it would answer this one at once.
  choiceCloseRequest = 0;
  g_SceneFlags.messageWindowBusy = 1;
  window.isShowing = 1;
  window.openDelay = kOpenDelay;
  OpenChoiceWindow();
  if (state.choice_frame_mode == 0) {
    window.fadeEnabled = 0;
    window.fadeAlpha = 0;
  } else if (state.choice_frame_mode == 1) {
    window.fadeEnabled = 1;
  }
  // A script places the window and sets the margins: the place and the text's origin are held to the int range.
  window.windowX = Saturate((state.choice_x == -1 ? int64_t{tile} * 10 : state.choice_x) - window.contentWidth / 2);
  window.windowY = state.choice_y == -1 ? Saturate(int64_t{170 / scale} - window.contentHeight / 2) : state.choice_y;
  Game_TextBox& box = window.textBox;
  const auto origin = [scale](int64_t v) { return static_cast<float>(Saturate(int64_t{Saturate(v)} * scale)); };
  if (g_BasicGameData.version >= kMarginVersion) {
    box.originX = origin(int64_t{window.windowX} + state.choice_margin_x);
    box.originY = origin(int64_t{window.windowY} + state.choice_margin_y);
  } else {
    box.originX = origin(int64_t{tile} * 4 / 10 + 2 + window.windowX);
    box.originY = origin(int64_t{tile} * 4 / 10 + 2 + window.windowY);
  }
  window.isShowing = 1;
}

}  // namespace

void FreeWindowSkinGraphics() {
  Game_ChoiceWindow& window = g_ChoiceWindow;
  std::vector<int32_t> graphs = window.skinGraphs;
  graphs.insert(graphs.end(), window.cursorGraphs.begin(), window.cursorGraphs.end());
  std::sort(graphs.begin(), graphs.end());
  graphs.erase(std::unique(graphs.begin(), graphs.end()), graphs.end());
  for (const int32_t graph : graphs) {
    if (graph != -1) (void)ReZev::DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  }
  window.skinGraphs.clear();
  window.cursorGraphs.clear();
  window.cursorGraph = -1;
  window.cursorLoaded = 0;
  window.skinLoaded = 0;
}

void LoadWindowSkinGraphics() {
  Game_ChoiceWindow& window = g_ChoiceWindow;
  FreeWindowSkinGraphics();
  const std::string skin = GetDatabaseString(g_SystemDatabase, kWindowGraphicsType, kSkinData, 0);
  const std::string cursor = GetDatabaseString(g_SystemDatabase, kWindowGraphicsType, kCursorData, 0);
  window.cursorRows =
      std::clamp(GetDatabaseNumber(g_SystemDatabase, kWindowGraphicsType, kCursorData, 1), 1, kMaxCursorRows);

  const int32_t skin_graph = LoadDivGraphic(3, 3, &window.skinGraphs, /*quiet=*/false, skin);
  window.skinLoaded = skin_graph != -1;
  if (!window.skinLoaded) window.skinGraphs.clear();
  int width = 0;
  int height = 0;
  window.skinPieceWidth = 0;
  window.skinPieceHeight = 0;
  if (window.skinLoaded && ReZev::GetGraphDimensions(skin_graph, &width, &height) == 0) {
    window.skinPieceWidth = width / 3;
    window.skinPieceHeight = height / 3;
  }

  window.cursorGraph = LoadDivGraphic(3, 3 * window.cursorRows, &window.cursorGraphs, /*quiet=*/false, cursor);
  window.cursorLoaded = window.cursorGraph != -1;
  if (!window.cursorLoaded) window.cursorGraphs.clear();
  window.cursorPieceWidth = 0;
  window.cursorPieceHeight = 0;
  if (window.cursorLoaded && ReZev::GetGraphDimensions(window.cursorGraph, &width, &height) == 0) {
    window.cursorPieceWidth = width / 3;
    window.cursorPieceHeight = height / (3 * window.cursorRows);
  }
  // A missing file has been reported by the loader; this is for an image too short for its rows.
  if (window.cursorLoaded && window.cursorPieceHeight == 0) {
    ShowErrorScreen(
        GetLocalizedText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
        GetLocalizedText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
        GetLocalizedText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
  }
}

void OpenChoiceWindow() {
  Game_ChoiceWindow& window = g_ChoiceWindow;
  Game_TextBox& box = window.textBox;
  Game_SystemState& state = g_SystemState;
  window.selected = state.choice_cursor;
  state.choice_cursor = 0;
  window.selected = choiceCount > 0 ? std::clamp(window.selected, 0, choiceCount - 1) : 0;
  if (choiceFollowsMessage) window.openDelay = state.message_open_delay;
  if (!pendingChoiceText.empty()) {
    box.lastSourceText.clear();
    box.sourceText = pendingChoiceText;
  }
  const uint8_t show_all = box.showAll;
  box.showAll = 1;
  box.Draw(false, 0.0, 1.0, 1.0);
  box.showAll = show_all;

  if (box.lineWidths.empty()) {
    window.selected = cancelResult;
    CloseChoiceWindow();
    currentChoice = window.selected;
    return;
  }
  for (int32_t tries = 0; tries < choiceCount && Disabled(box, window.selected); ++tries) {
    window.selected = (window.selected + 1) % choiceCount;
  }
  window.contentWidth = *std::max_element(box.lineWidths.begin(), box.lineWidths.end());
  const int32_t last = static_cast<int32_t>(box.lineTops.size()) - 1;
  // The text box holds its line records to the int range: the last line can end past it.
  window.contentHeight = Saturate(int64_t{LineValue(box.lineTops, last)} + LineValue(box.lineHeights, last));
  if (g_BasicGameData.version < kMarginVersion) {
    Shift(window.contentWidth, 26);
    Shift(window.contentHeight, 26);
  }
}

void CloseChoiceWindow() {
  Game_ChoiceWindow& window = g_ChoiceWindow;
  window.textBox.sourceText.clear();
  window.isOpen = 0;
  window.isShowing = 0;
  if (choiceBranchSlot != -1 && choiceInterpreter) {
    Game_EventInterpreter& interpreter = *choiceInterpreter.get();
    const size_t slot = static_cast<size_t>(choiceBranchSlot);
    if (interpreter.branch_slots.size() <= slot) interpreter.branch_slots.resize(slot + 1, 0);
    // The cancel answer is the script's setting less the offset, wrapped: adding it back wraps too.
    interpreter.branch_slots[slot] =
        static_cast<int32_t>(static_cast<uint32_t>(window.selected) + uint32_t{kBranchOffset});
    interpreter.waiting = 0;
  }
  pendingChoiceText.clear();
  choiceBranchSlot = -1;
  choiceInterpreter = nullptr;
  g_SceneFlags.messageWindowBusy = 0;
  choiceCloseRequest = 0;
  messageCloseRequest = 0;
  window.fadeAlpha = 0;
  choiceAnswered = choiceFollowsMessage;
}

void UpdateChoiceWindow() {
  Game_ChoiceWindow& window = g_ChoiceWindow;
  window.blinkPhase = (window.blinkPhase + 3) % kBlinkPeriod;
  window.blinkAlpha = std::abs(window.blinkPhase - 70) + 185;
  window.cursorFrame = (window.cursorFrame + 1) % (kFramesPerPattern * window.cursorRows);
  if (choiceFollowsMessage != messageTextComplete) {
    currentChoice = -1;
    return;
  }
  if (window.openDelay > 0) {
    window.openDelay -= window.fadeAlpha == 255 ? 3 : 1;
    return;
  }
  AdvanceTyping(window.textBox);
  if (window.isShowing && window.fadeEnabled) {
    window.fadeAlpha = std::min(255, window.fadeAlpha + 64);
  } else {
    window.fadeAlpha = std::max(0, window.fadeAlpha - 60);
  }

  if (window.isOpen) {
    const Game_TextBox& box = window.textBox;
    if (static_cast<int64_t>(box.typingProgress) + box.uncountedBytes < static_cast<int64_t>(box.text.size())) return;
    if (choiceCloseRequest) {
      if (choiceOptions & kChoiceCloseAnswers) window.selected = kClosedByRequest;
      CloseChoiceWindow();
      return;
    }
    RespondToInput(window);
    currentChoice = window.selected;
    return;
  }

  if (pendingChoiceText.empty()) {
    if (window.isShowing) {
      window.isShowing = 0;
      g_SceneFlags.messageWindowBusy = 0;
    }
    currentChoice = -1;
    return;
  }
  OpenWindow(window);
}

void DrawChoiceWindow() {
  const Game_ChoiceWindow& window = g_ChoiceWindow;
  if (!window.isShowing) return;
  if (window.fadeAlpha != 0 && window.skinLoaded) {
    // Settings that are always taken: table blend codes, clamped values.
    (void)ReZev::SetBlendMode(window.fadeAlpha == 255 ? ReZev::kBlendNone : ReZev::kBlendAlpha, window.fadeAlpha);
    DrawNinePieces(window.skinGraphs, 1, FrameRect(window), window.skinPieceWidth, window.skinPieceHeight);
  }
  // The selection can be a side result or the cancel answer of an empty layout: only a laid-out line has a cursor.
  const Game_TextBox& box = window.textBox;
  const bool on_a_line = window.selected >= 0 && static_cast<size_t>(window.selected) < box.lineTops.size() &&
                         static_cast<size_t>(window.selected) < box.lineHeights.size();
  if ((window.fadeEnabled == 0 || window.fadeAlpha == 255) && on_a_line && window.cursorLoaded) {
    // A code outside the table (from a damaged save) leaves the window's blend for the cursor.
    (void)ReZev::SetBlendMode(Saturate(int64_t{g_SystemState.choice_cursor_blend} + 1), window.blinkAlpha);
    const int32_t frame = std::min(window.cursorRows, window.cursorFrame / kFramesPerPattern);
    const Rect rect =
        CursorRect(window, LineValue(box.lineTops, window.selected), LineValue(box.lineHeights, window.selected));
    DrawNinePieces(window.cursorGraphs, 1 + 9 * static_cast<size_t>(frame), rect, window.cursorPieceWidth,
                   window.cursorPieceHeight);
  }
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  if (window.openDelay <= 0) g_ChoiceWindow.textBox.Draw(true, 0.0, 1.0, 1.0);
}
