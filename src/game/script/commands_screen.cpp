// The screen commands: the tone, the filters, transitions and saving a region of the screen.

#include <algorithm>
#include <array>
#include <string>

#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/picture/picture_image_cache.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/screen_effects.h"
#include "game/state/system_state.h"

namespace {

constexpr int32_t kLargestToneShift = 255;
constexpr int32_t kDefaultSoftness = 64;

/// A unit of a path as the file layer resolves it: letter case aside, and "\" separating as "/" does.
[[nodiscard]] char PathUnitKey(char c) {
  if (c == '\\') return '/';
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] int32_t Value(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t index) {
  return ReadOperand(interpreter, Parameter(command, index), false);
}

// [1500, red, green, blue]: each -255 (that channel dark) to 255 (that channel bright), 0 the screen as drawn.
[[nodiscard]] Step ScreenTone(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  for (size_t i = 0; i < g_SystemState.screen_tone.size(); ++i) {
    g_SystemState.screen_tone[i] =
        std::clamp(Value(interpreter, command, i + 1), -kLargestToneShift, kLargestToneShift);
  }
  return Step::Next;
}

// [1501, kind, value 1, value 2, value 3, frames (optional)].
[[nodiscard]] Step ScreenFilter(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const std::array<int32_t, 3> values{Value(interpreter, command, 2), Value(interpreter, command, 3),
                                      Value(interpreter, command, 4)};
  if (!SetScreenFilter(Value(interpreter, command, 1), values, Value(interpreter, command, 5))) {
    ReportBadParameter(command, 1);
  }
  return Step::Next;
}

// [1502, kind, frames, softness (optional)], text 0 the rule image of a wipe.
[[nodiscard]] Step Transition(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 3)) return Step::Next;
  const int32_t kind = Value(interpreter, command, 1);
  if (kind != kTransitionFade && kind != kTransitionRule) {
    ReportBadParameter(command, 1);
    return Step::Next;
  }
  std::string rule;
  if (kind == kTransitionRule) {
    rule = ScriptPath(interpreter, TextParameter(command, 0));
    if (!CheckScriptPath(rule)) return Step::Next;
  }
  const int32_t softness = command.numbers.size() > 3 ? Value(interpreter, command, 3) : kDefaultSoftness;
  if (!StartScreenTransition(kind, Value(interpreter, command, 2), rule, softness)) {
    ReportScriptError(ScriptText("トランジションを開始できませんでした", "The transition could not start"), rule);
  }
  return Step::Next;
}

// [1503, x, y, width, height], text 0 the image file.
[[nodiscard]] Step SaveRegion(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 5, 1)) return Step::Next;
  const std::string file = ScriptPath(interpreter, TextParameter(command, 0));
  if (!CheckScriptPath(file)) return Step::Next;
  if (!SaveScreenRegion(Value(interpreter, command, 1), Value(interpreter, command, 2), Value(interpreter, command, 3),
                        Value(interpreter, command, 4), file)) {
    ReportScriptError(GetLocalizedText(u"スクリーンショットの保存に失敗しました."), file);
    return Step::Next;
  }
  // Pictures name their files below the data folder: one that shows the file just written shows it anew, however
  // the script spelt the folder.
  if (file.size() > DataFolderPath.size() &&
      std::equal(DataFolderPath.begin(), DataFolderPath.end(), file.begin(),
                 [](char a, char b) { return PathUnitKey(a) == PathUnitKey(b); })) {
    ReloadPictureFile(file.substr(DataFolderPath.size()));
  }
  return Step::Next;
}

}  // namespace

Step RunScreenCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandScreenTone:
      return ScreenTone(interpreter, command);
    case kCommandScreenFilter:
      return ScreenFilter(interpreter, command);
    case kCommandScreenTransition:
      return Transition(interpreter, command);
    case kCommandScreenSaveRegion:
      return SaveRegion(interpreter, command);
    default:
      ReportBadParameter(command, 0);
      return Step::Next;
  }
}
