#include "game/debug/test_play_viewers.h"

#include <algorithm>
#include <cmath>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_list.h"
#include "game/script/escape_codes.h"
#include "game/script/event_interpreter.h"
#include "game/shell/game_flow.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "library/base/clock.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/image/color_code.h"
#include "library/system/library.h"

namespace {

constexpr int kPollMilliseconds = 16;
constexpr int kColumnWidth = 320;
constexpr int kRowHeight = 10;
constexpr size_t kShownTextBytes = 32;
constexpr int kViewerHoldPolls = 30;
constexpr int kListHoldPolls = 12;

// Database types of the system database that name the variables.
constexpr int32_t kFirstVariableSetType = 14;
constexpr int32_t kStringVariableType = 4;
constexpr int32_t kSystemVariableType = 6;
constexpr int32_t kSystemStringType = 5;

constexpr int32_t kVariableBase = 2'000'000, kVariableSetStride = 100'000, kStringBase = 3'000'000,
                  kSystemBase = 9'000'000, kSystemStringBase = 9'900'000;

int32_t horizontal_scroll = 0;
int32_t remembered_page = 0;

[[nodiscard]] unsigned Color(int r, int g, int b) { return ReZev::GetColorCode(r, g, b); }

[[nodiscard]] int Scale() { return std::max(1, g_GameSettings.screen_scale); }

void UseViewerFont() {
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontFace(GetLocalizedText(u"Meiryo"), -1);
  (void)ReZev::SetDefaultFontSize(11);
  (void)ReZev::SetDefaultFontType(2);
  (void)ReZev::SetDefaultFontThickness(5);
}

void RestoreFont() { (void)ReZev::SetDefaultFontSize(g_SystemState.message_font_size); }  // Always succeeds.

void Darken() {
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 190);
  (void)ReZev::DrawRectangle(0, 0, g_GameSettings.screen_width, g_GameSettings.screen_height, Color(0, 0, 0), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
}

// One turn of a page's wait: the message step, 16 ms, the input. False when the program must end.
[[nodiscard]] bool Poll() {
  if (ReZev::ProcessLibraryMessages() == -1) {
    g_ScreenState.scene_number = kSceneQuit;
    return false;
  }
  (void)ReZev::WaitMilliSeconds(kPollMilliseconds);  // always 0
  UpdateInputState();
  return true;
}

// Waits for the author to go on. False when the program ends.
[[nodiscard]] bool WaitToGoOn() {
  int held = 0;
  for (;;) {
    if (!Poll()) return false;
    if (ViewerGoesOn(g_InputState, held)) return true;
  }
}

void DrawProgressBar(int before, int shown, int total) {
  const int width = g_GameSettings.screen_width;
  const int height = g_GameSettings.screen_height;
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 190);
  (void)ReZev::DrawRectangle(5, height - 10, width - 5, height, Color(225, 225, 255), 0);
  const BarSpan span = ProgressBarSpan(5, width - 10, before, shown, total);
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  if (span.end > span.begin)
    (void)ReZev::DrawRectangle(span.begin, height - 9, span.end, height - 1, Color(125, 125, 255), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
}

[[nodiscard]] std::string Cut(std::string text) {
  if (text.size() > kShownTextBytes) text.resize(kShownTextBytes);
  return text;
}

// " Map3 / MapEv5 / コモン12 / 行 7" from a last-shown or last-moved record (map, map event, common, line).
[[nodiscard]] std::string EventOrigin(const std::array<int32_t, 4>& by) {
  const auto part = [](int32_t value) { return value == -1 ? std::string{} : std::to_string(value); };
  const bool map = by[0] != -1, event = by[1] != -1, common = by[2] != -1, line = by[3] != -1;
  return FormatMessage("%s%s%s%s%s%s%s%s%s", map ? " Map" : "", part(by[0]).c_str(),
                       event ? (map ? " MapEv" : " Ev") : "", part(by[1]).c_str(), common || line ? " / " : "",
                       common ? GetLocalizedText(u" コモン") : "", part(by[2]).c_str(),
                       line ? GetLocalizedText(u"行 ") : "", part(by[3]).c_str());
}

[[nodiscard]] const char* AnchorName(int anchor) {
  constexpr const char16_t* kNames[] = {u"左上", u"中心", u"左下", u"右上", u"右下", u"中央上", u"中央下"};
  return anchor >= 0 && anchor < 7 ? GetLocalizedText(kNames[anchor]) : "";
}

// A text picture's text lives in its text box; its line breaks become blanks, so the entry stays one line.
[[nodiscard]] std::string SourceText(const Game_PictureSlot& picture) {
  if (!picture.isText) return picture.sourceName;
  std::string text =
      RestoreEscapeCodes(MarkedTextToPlain(picture.textBox ? picture.textBox->sourceText : picture.sourceName));
  text = ReplaceAll(std::move(text), "\r\n", " ");
  std::ranges::replace(text, '\n', ' ');
  return text;
}

// The picture's place on a small outline of the screen, right of its first line.
void DrawScreenDiagram(const Game_PictureSlot& picture, int x, int y) {
  const int screen_w = std::max(1, g_GameSettings.screen_width), screen_h = std::max(1, g_GameSettings.screen_height);
  constexpr int kBoxHeight = 30;
  const int box_w = screen_w * kBoxHeight / screen_h;
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawRectangle(x, y, x + box_w, y + kBoxHeight, Color(155, 155, 155), 0);
  const auto px = [&](double v) { return ScreenDiagramPlace(v, x, box_w, screen_w); };
  const auto py = [&](double v) { return ScreenDiagramPlace(v, y, kBoxHeight, screen_h); };
  if (picture.cornerMode) {
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
      cx[i] = px(GetPictureInfo(picture, kInfoCorner1X + 2 * i));
      cy[i] = py(GetPictureInfo(picture, kInfoCorner1X + 2 * i + 1));
    }
    // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
    (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 120);
    (void)ReZev::DrawTriangle(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], Color(205, 105, 105), 1);
    (void)ReZev::DrawTriangle(cx[1], cy[1], cx[3], cy[3], cx[2], cy[2], Color(205, 105, 105), 1);
    (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
    const int order[] = {0, 1, 3, 2, 0};
    for (int i = 0; i < 4; ++i) {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawLine(cx[order[i]], cy[order[i]], cx[order[i + 1]], cy[order[i + 1]], Color(255, 105, 105));
    }
    return;
  }
  if (picture.lastDrawnLeft == kNeverDrawn) return;
  const int left = px(picture.lastDrawnLeft), right = px(picture.lastDrawnRight);
  const int top = py(picture.lastDrawnTop), bottom = py(picture.lastDrawnBottom);
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 120);
  (void)ReZev::DrawRectangle(left, top, right, bottom, Color(205, 105, 105), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  (void)ReZev::DrawRectangle(left, top, right, bottom, Color(255, 105, 105), 0);
}

void DrawListScrollBar(int before, int shown, int total) {
  const int width = g_GameSettings.screen_width, height = g_GameSettings.screen_height;
  int left = 0, top = 5, bottom = 0;
  if (width <= 640) {
    left = 620;
    bottom = 475;
  } else if (width >= 800) {
    left = 780;
    bottom = height - 5;
  } else {
    return;
  }
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawRectangle(left, top, left + 16, bottom, Color(225, 225, 255), 0);
  const BarSpan span = ProgressBarSpan(top, bottom - top, before, shown, total);
  // What fails to draw is missing from this frame only; the next frame draws it again.
  if (span.end > span.begin)
    (void)ReZev::DrawRectangle(left + 1, span.begin, left + 15, span.end, Color(125, 125, 255), 1);
}

}  // namespace

int32_t ViewerPageWidth(int32_t screen_width, int32_t scale) {
  scale = std::max(1, scale);
  const int32_t width = (screen_width / scale * scale + 20) / kColumnWidth * kColumnWidth;
  return std::max(kColumnWidth, width);
}

std::vector<ViewerPlace> LayOutViewerLines(const std::vector<ViewerLine>& lines, int32_t screen_height,
                                           int32_t page_width, int32_t scroll) {
  std::vector<ViewerPlace> places;
  places.reserve(lines.size());
  ViewerPlace at{0, 0, kRowHeight};
  for (const ViewerLine& line : lines) {
    if (at.y >= screen_height - (line.header ? 8 : 28)) {
      at.x += kColumnWidth;
      at.y = kRowHeight;
      if (at.x - scroll >= page_width) at = {at.page + 1, 0, kRowHeight};
    }
    places.push_back(at);
    at.y += kRowHeight;
  }
  return places;
}

int32_t NextViewerScroll(int32_t scroll, int32_t last_column_x, int32_t screen_height, int32_t page_width,
                         int32_t step) {
  if (scroll > last_column_x - screen_height) return -1;
  return std::min(last_column_x + step, page_width + scroll);
}

BarSpan ProgressBarSpan(int32_t left, int32_t width, int32_t before, int32_t shown, int32_t total) {
  if (total <= 0) return {left, left};
  const auto at = [&](int32_t count) {
    return left + static_cast<int32_t>(static_cast<int64_t>(width) * std::clamp(count, 0, total) / total);
  };
  return {at(before), at(shown)};
}

std::vector<ViewerLine> VariableViewerLines() {
  std::vector<ViewerLine> lines;
  const Database& names = g_SystemDatabase;
  const auto rows = [&](int32_t type) { return std::max(0, GetDatabaseDataCount(names, type)); };
  lines.push_back({true, GetLocalizedText(u"■通常変数-----")});
  for (int32_t n = 0; n < g_VariableStore.VariableSetCount(); ++n) {
    for (int32_t i = 0; i < rows(kFirstVariableSetType + n); ++i) {
      const int32_t value = g_VariableStore.GetNumber(kVariableBase + n * kVariableSetStride + i);
      lines.push_back({false, FormatMessage(GetLocalizedText(u"■V%d-%.2i:%5d(%s)"), n, i, value,
                                            GetDatabaseDataName(names, kFirstVariableSetType + n, i).c_str())});
    }
  }
  lines.push_back({true, GetLocalizedText(u"■文字列変数---")});
  for (int32_t i = 0; i < rows(kStringVariableType); ++i) {
    lines.push_back({false, FormatMessage(GetLocalizedText(u"●S%.2i:%s(%s)"), i,
                                          Cut(g_VariableStore.GetString(kStringBase + i)).c_str(),
                                          GetDatabaseDataName(names, kStringVariableType, i).c_str())});
  }
  lines.push_back({true, GetLocalizedText(u"■ｼｽﾃﾑ変数-----")});
  for (int32_t i = 0; i < rows(kSystemVariableType); ++i) {
    lines.push_back(
        {false, FormatMessage(GetLocalizedText(u"★Sys%.2i:%5d(%s)"), i, g_VariableStore.GetNumber(kSystemBase + i),
                              GetDatabaseDataName(names, kSystemVariableType, i).c_str())});
  }
  lines.push_back({true, GetLocalizedText(u"■ｼｽﾃﾑ文字列(読み取り専用)---")});
  for (int32_t i = 0; i < rows(kSystemStringType); ++i) {
    lines.push_back({false, FormatMessage(GetLocalizedText(u"※SysS%.2i:%s(%s)"), i,
                                          Cut(g_VariableStore.GetString(kSystemStringBase + i)).c_str(),
                                          GetDatabaseDataName(names, kSystemStringType, i).c_str())});
  }
  return lines;
}

void ShowVariableViewer(bool reset_scroll) {
  if (!TestPlayMode) return;
  if (reset_scroll) horizontal_scroll = 0;
  (void)ReZev::SetDrawBrightness(255, 255, 255);  // Settings that are always taken: table blend codes, clamped values.
  UseViewerFont();
  const unsigned white = Color(255, 255, 255), yellow = Color(255, 255, 111);
  const int height = g_GameSettings.screen_height;
  for (;;) {
    const int32_t page_width = ViewerPageWidth(g_GameSettings.screen_width, g_GameSettings.screen_scale);
    const std::vector<ViewerLine> lines = VariableViewerLines();
    const int32_t total =
        static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [](const ViewerLine& l) { return !l.header; }));
    const auto begin_page = [&] {
      Darken();
      const Game_EventInterpreter& main = MainInterpreter();
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawFormattedText(-horizontal_scroll, 0, white, GetLocalizedText(u"Ev%d CommonEv%d %d行"),
                                     main.map_event, main.common_event, main.line);
    };
    const std::vector<ViewerPlace> places = LayOutViewerLines(lines, height, page_width, horizontal_scroll);
    begin_page();
    int page = 0, before = 0, shown = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (places[i].page != page) {
        DrawProgressBar(before, shown, total);
        (void)ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message
                                    // step.
        if (!WaitToGoOn()) return RestoreFont();
        before = shown;
        begin_page();
        page = places[i].page;
      }
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawTextWithDefaultFont(places[i].x - horizontal_scroll, places[i].y, lines[i].text.c_str(),
                                           lines[i].header ? yellow : white, 0);
      if (!lines[i].header) ++shown;
    }
    DrawProgressBar(before, shown, total);
    (void)
        ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.
    if (!WaitToGoOn()) return RestoreFont();
    const int32_t last_column_x = places.empty() ? 0 : places.back().x;
    const int32_t next =
        NextViewerScroll(horizontal_scroll, last_column_x, height, page_width, g_GameSettings.tile_size * Scale() * 6);
    if (next < 0) break;
    horizontal_scroll = next;
  }
  RestoreFont();
}

bool ViewerGoesOn(const InputState& in, int& held) {
  if (in.confirm_pressed || in.mouse_left_pressed) return true;
  held = in.confirm_held || in.mouse_left_held ? held + 1 : 0;
  return held > kViewerHoldPolls;
}

PictureListStep NextPictureListStep(const InputState& in, PictureListHold& hold, bool on_first_page,
                                    bool on_last_page) {
  if (in.ctrl_pressed || in.cancel_held || in.mouse_right_held) return PictureListStep::LeaveKeepingPage;
  hold.forward = in.confirm_held || in.mouse_left_held || in.down_held ? hold.forward + 1 : 0;
  hold.up = in.up_held ? hold.up + 1 : 0;
  const bool click = in.confirm_pressed || in.mouse_left_pressed;
  const bool held = hold.forward > kListHoldPolls;
  if (click || held || in.direction_pressed == 2 || in.mouse_wheel < 0) {
    if (!on_last_page) return PictureListStep::NextPage;
    if (click || (held && !in.down_held)) return PictureListStep::LeaveFromStart;
  }
  const bool back = in.direction_pressed == 8 || in.mouse_wheel > 0 || hold.up > kListHoldPolls;
  return back && !on_first_page ? PictureListStep::PreviousPage : PictureListStep::Wait;
}

int32_t ScreenDiagramPlace(double value, int32_t origin, int32_t box_size, int32_t screen_size) {
  return Saturate(int64_t{origin} + WholeInRange(value * box_size / screen_size));
}

int32_t PicturesPerPage(int32_t screen_height, int32_t line) {
  return std::max(1, (screen_height - 2 * line - 28) / (4 * line));
}

std::vector<const Game_PictureSlot*> ListedPictures(bool under_mouse) {
  std::vector<const Game_PictureSlot*> listed;
  for (const Game_PictureSlot& picture : g_PictureList.pictures) {
    if (picture.released) continue;
    if (under_mouse && GetPictureInfo(picture, kInfoMouseOver) != 1) continue;
    listed.push_back(&picture);
  }
  return listed;
}

std::vector<std::string> PictureEntryLines(const Game_PictureSlot& picture) {
  std::vector<std::string> lines;
  const char* kind = picture.isText     ? GetLocalizedText(u"文字列:")
                     : picture.isWindow ? GetLocalizedText(u"ウィンドウ:")
                                        : GetLocalizedText(u"ファイル:");
  if (picture.cornerMode) {
    int c[8];
    for (int i = 0; i < 8; ++i) c[i] = GetPictureInfo(picture, kInfoCorner1X + i);
    lines.push_back(FormatMessage(GetLocalizedText(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s"),
                                  picture.id, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                                  GetLocalizedText(u"自由変形:"), SourceText(picture).c_str()));
  } else {
    lines.push_back(FormatMessage(GetLocalizedText(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s"), picture.id,
                                  GetPictureInfo(picture, kInfoX), GetPictureInfo(picture, kInfoY),
                                  AnchorName(picture.anchor), GetPictureInfo(picture, kInfoWidth),
                                  GetPictureInfo(picture, kInfoHeight), kind, SourceText(picture).c_str()));
  }
  // The delay is the countdown of the queued command that runs next; 0 with none queued.
  int delay = -1;
  for (const std::vector<int32_t>& command : picture.delayedCommands) {
    if (!command.empty()) delay = delay < 0 ? std::max(0, command[0]) : std::min(delay, std::max(0, command[0]));
  }
  delay = std::max(0, delay);
  lines.push_back(FormatMessage(
      GetLocalizedText(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
      GetPictureInfo(picture, kInfoOpacity), GetPictureInfo(picture, kInfoAngle), GetPictureInfo(picture, kInfoZoomX),
      GetPictureInfo(picture, kInfoZoomY), std::max(0, picture.remainingFrames), delay));
  lines.push_back(FormatMessage(GetLocalizedText(u"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】"),
                                EventOrigin(picture.lastShownBy).c_str(), EventOrigin(picture.lastMovedBy).c_str()));
  return lines;
}

void ShowPictureDebugPage() {
  if (!TestPlayMode) return;
  // The mouse position of the opening is the one tested.
  const std::vector<const Game_PictureSlot*> shown =
      ListedPictures(g_InputState.shift_held || g_InputState.mouse_middle_held);
  UseViewerFont();
  const int width = g_GameSettings.screen_width, height = g_GameSettings.screen_height;
  const int line = g_GameSettings.tile_size == 16 && g_GameSettings.screen_scale == 1 ? 9 : 10;
  const int per_page = PicturesPerPage(height, line);
  const int total = static_cast<int>(shown.size());
  const int last_page = std::max(0, (total - 1) / per_page);
  int page = std::min(remembered_page, last_page);
  const unsigned white = Color(255, 255, 255), grey = Color(220, 220, 220), yellow = Color(255, 255, 111);
  for (;;) {
    Darken();
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextWithDefaultFont(
        0, 0, GetLocalizedText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
        yellow, 0);
    int y = 2 * line;
    int index = page * per_page;
    // A page holds `per_page` entries at most, so that no entry shows again at the top of the next page.
    const int page_end = std::min(total, (page + 1) * per_page);
    for (; index < page_end && y + 3 * line < height - 28; ++index) {
      const std::vector<std::string> texts = PictureEntryLines(*shown[static_cast<size_t>(index)]);
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawTextWithDefaultFont(0, y, texts[0].c_str(), white, 0);
      // The diagram is as tall as the three lines, so it stands right of the widest of them.
      int text_width = 0;
      for (const std::string& text : texts) {
        text_width =
            std::max(text_width, ReZev::GetTextWidthWithDefaultFont(text.c_str(), static_cast<int>(text.size()), 0));
      }
      DrawScreenDiagram(*shown[static_cast<size_t>(index)], std::min(text_width + 10, width - 60), y);
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawTextWithDefaultFont(0, y + line, texts[1].c_str(), grey, 0);
      (void)ReZev::DrawTextWithDefaultFont(0, y + 2 * line, texts[2].c_str(), grey, 0);
      const int separator = y + 3 * line + 4;
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawLine(0, separator, std::min(width - 30, 770), separator, Color(127, 127, 255));
      y += 4 * line;
    }
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawFormattedText(0, height - 20, yellow, GetLocalizedText(u"■■■■  %d / %d ■■■■"),
                                   std::min(index, total), total);
    DrawListScrollBar(page * per_page, index, total);
    (void)
        ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.

    PictureListHold hold;
    for (PictureListStep step = PictureListStep::Wait; step == PictureListStep::Wait;) {
      if (!Poll()) return RestoreFont();
      step = NextPictureListStep(g_InputState, hold, page == 0, page >= last_page);
      switch (step) {
        case PictureListStep::Wait:
          break;
        case PictureListStep::NextPage:
          ++page;
          break;
        case PictureListStep::PreviousPage:
          --page;
          break;
        case PictureListStep::LeaveKeepingPage:
          remembered_page = page;
          return RestoreFont();
        case PictureListStep::LeaveFromStart:
          remembered_page = 0;
          return RestoreFont();
      }
    }
  }
}
