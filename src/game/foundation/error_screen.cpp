#include "game/foundation/error_screen.h"

#include <cstdio>

#include "game/debug/debug_window.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/script/interpreter_state.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/base/clock.h"
#include "library/font/default_font.h"
#include "library/graphics/draw.h"
#include "library/image/color_code.h"
#include "library/system/library.h"
#include "library/window/close_request.h"
#include "platform/system/text_file.h"

namespace {

constexpr char kErrorLogName[] = "Game_ErrorLog.txt";
constexpr std::string_view kErrorSeparator = "--------------------";

constexpr size_t kF11 = 11, kF12 = 12;  // Indexes of `InputState::function_pressed`.

// The band and its text, in screen pixels.
constexpr int kFontSize = 11;
constexpr int kFontType = 2;
constexpr int kFontThickness = 5;
constexpr int kBandOpacity = 240;
constexpr int kBandTop = 192;
constexpr int kBandBottom = 288;
constexpr int kTextLeft = 10;
constexpr int kLine1Top = 200;
constexpr int kLine2Top = 234;
constexpr int kSecondPartOffset = 10;
constexpr int kLine3Top = 260;

// A held button ends the wait on its 11th turn, so a button still down from whatever caused the error lets go of
// the screen quickly without making it flash by.
constexpr int kHeldTurnsToLeave = 10;
constexpr int kTurnMilliseconds = 16;

enum class WaitEnd { Confirmed, Quit };

void DrawLine(const std::string& line, int top, bool may_split, unsigned color) {
  const int width = ReZev::GetTextWidthWithDefaultFont(line.c_str(), static_cast<int>(line.size()), 0);
  const ErrorLineParts parts = SplitErrorLine(line, width, g_GameSettings.screen_width, may_split);
  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(kTextLeft, top, std::string{parts.first}.c_str(), color, 0);
  if (!parts.rest.empty()) {
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextWithDefaultFont(kTextLeft, top + kSecondPartOffset, std::string{parts.rest}.c_str(), color, 0);
  }
}

void DrawBand(const ErrorLines& lines) {
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontFace(GetLocalizedText(u"Meiryo"), -1);
  (void)ReZev::SetDefaultFontSize(kFontSize);
  (void)ReZev::SetDefaultFontType(kFontType);
  (void)ReZev::SetDefaultFontThickness(kFontThickness);

  const int scale = g_GameSettings.screen_scale > 0 ? g_GameSettings.screen_scale : 1;
  const int right = g_GameSettings.screen_width / scale * scale;
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, kBandOpacity);
  (void)ReZev::DrawRectangle(0, kBandTop, right, kBandBottom, ReZev::GetColorCode(0, 50, 0), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  (void)ReZev::SetDrawBrightness(255, 255, 255);

  const unsigned white = ReZev::GetColorCode(255, 255, 255);
  DrawLine(lines.line1, kLine1Top, /*may_split=*/true, white);
  DrawLine(lines.line2, kLine2Top, /*may_split=*/true, white);
  DrawLine(lines.line3, kLine3Top, /*may_split=*/false, white);
  (void)ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.
}

void RecordInDebugLog(const ErrorLines& lines) {
  const std::string& locale = GameCharsetLocaleName();
  DebugLogText += Utf8ToCodePage(lines.line1, locale);
  DebugLogText += "\r\n";
  DebugLogText += Utf8ToCodePage(lines.line2, locale);
  DebugLogText += "\r\n";
  DebugLogText += Utf8ToCodePage(lines.line3, locale);  // The position continues this line.
  DebugLogText += Utf8ToCodePage(RunningPositionText(), locale);
  DebugLogText += "\r\n";
  DebugTextChanged = true;
  RefreshDebugWindow();
}

// Two message steps, as every turn of the wait runs them; true when the program must end.
[[nodiscard]] bool RunMessageSteps() {
  (void)ReZev::ProcessLibraryMessages();  // An end request stays, so the second step reports it too.
  return ReZev::ProcessLibraryMessages() == -1;
}

void RestoreFontSize() { (void)ReZev::SetDefaultFontSize(g_SystemState.message_font_size); }  // Always succeeds.

[[nodiscard]] WaitEnd WaitForPlayer() {
  int held_turns = 0;
  for (;;) {
    UpdateInputState();
    switch (NextErrorWaitStep(g_InputState, held_turns)) {
      case ErrorWaitStep::FunctionKeys:
        HandleDebugKeys();
        RestoreFontSize();
        return WaitEnd::Confirmed;
      case ErrorWaitStep::Leave:
        RestoreFontSize();
        return WaitEnd::Confirmed;
      case ErrorWaitStep::Wait:
        break;
    }
    (void)ReZev::WaitMilliSeconds(kTurnMilliseconds);  // always 0
    if (RunMessageSteps()) return WaitEnd::Quit;
  }
}

void Quit() {
  CommandsThisFrame = kCommandsPerFrameLimit;  // No further command runs in this frame.
  g_ScreenState.scene_number = kSceneQuit;
}

}  // namespace

ErrorWaitStep NextErrorWaitStep(const InputState& input, int& held_turns) {
  // A fresh press only: the F11 that reloaded the data, still held, must not close the error the reload raised.
  if (input.function_pressed[kF11] || input.function_pressed[kF12]) return ErrorWaitStep::FunctionKeys;
  if (input.confirm_pressed || input.mouse_left_pressed) return ErrorWaitStep::Leave;
  if (!input.confirm_held && !input.mouse_left_held) {
    held_turns = 0;
    return ErrorWaitStep::Wait;
  }
  return ++held_turns > kHeldTurnsToLeave ? ErrorWaitStep::Leave : ErrorWaitStep::Wait;
}

bool ErrorScreenCanShow() { return ResetPending == 0 && g_ScreenState.scene_number > 0; }

ErrorLines ShortenErrorPaths(ErrorLines lines, std::string_view game_folder) {
  if (game_folder.empty()) return lines;
  // Only the folder goes: the message's words before it stay.
  if (const size_t at = lines.line1.find(game_folder); at != std::string::npos)
    lines.line1.erase(at, game_folder.size());
  for (std::string* line : {&lines.line2, &lines.line3}) {
    if (line->starts_with(game_folder)) line->erase(0, game_folder.size());
  }
  return lines;
}

ErrorLineParts SplitErrorLine(std::string_view line, int width, int screen_width, bool may_split) {
  if (!may_split || width < screen_width) return {line, {}};
  const size_t split = ErrorLineSplitPoint(line);
  return {line.substr(0, split), line.substr(split)};
}

size_t ErrorLineSplitPoint(std::string_view line) {
  size_t split = line.size() / 2;
  while (split > 0 && (static_cast<uint8_t>(line[split]) & 0xC0) == 0x80) --split;
  return split;
}

std::string RunningPositionText() {
  std::string text = " -->[";
  if (LastEventPosition.map_event != -1) text += FormatMessage("MapEv%d/", LastEventPosition.map_event);
  if (LastEventPosition.common_event != -1) {
    text += FormatMessage(GetLocalizedText(u"ｺﾓﾝ%d/"), LastEventPosition.common_event);
  }
  text += FormatMessage(GetLocalizedText(u"%d行]"), LastEventPosition.line);
  return text;
}

bool AppendErrorLog(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bytes += "\r\n";
  bool logged = false;
  switch (platform::AppendToFileTelling(kErrorLogName, bytes.data(), bytes.size())) {
    case platform::AppendOutcome::Written:
      return true;
    case platform::AppendOutcome::NotOpened:
      logged = platform::RecreateFile(kErrorLogName, bytes.data(), bytes.size());
      break;
    case platform::AppendOutcome::NotWritten:
      break;  // A full disk: the errors logged so far stay.
  }
  // A read-only folder or a full disk: the line goes to standard error rather than nowhere.
  if (!logged) std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  return false;
}

void ShowErrorScreen(std::string line1, std::string line2, std::string line3) {
  if (!ErrorScreenCanShow()) return;
  const ErrorLines lines = ShortenErrorPaths({std::move(line1), std::move(line2), std::move(line3)}, GameFolderPath);

  // A log that cannot be written leaves the screen to tell it.
  (void)AppendErrorLog(lines.line1);
  (void)AppendErrorLog(lines.line2);
  (void)AppendErrorLog(lines.line3);
  (void)AppendErrorLog(kErrorSeparator);

  if (ReZev::GetCloseRequestedFlag() || g_ScreenState.scene_number == kSceneQuit) return Quit();

  DrawBand(lines);
  RecordInDebugLog(lines);
  LastErrorText = lines.line1 + '\n' + lines.line2 + '\n' + lines.line3;

  if (RunMessageSteps() || WaitForPlayer() == WaitEnd::Quit) Quit();
}
