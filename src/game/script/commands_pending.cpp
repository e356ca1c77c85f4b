// Commands whose work belongs to the pictures and the screen. Each checks
// what it can on its own (the paths it names), then tells the player that the part it needs is not there yet.

#include "game/foundation/globals.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/state/system_state.h"

namespace {

constexpr char kKeywordStart = '<';  // "<SCREENSHOT>", "<SQUARE>" and the other sources that are not files

// Text 0 names a file when the command takes one; false when the path was refused.
bool FileParameterIsSafe(const Game_EventInterpreter& interpreter, const EventCommand& command) {
  const std::string& source = TextParameter(command, 0);
  if (source.empty() || source.front() == kKeywordStart) return true;
  return CheckScriptPath(ScriptPath(interpreter, source));
}

// [1500, red, green, blue]: each an id, or the number itself below 1,000,000.
Step ScreenTone(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  for (size_t i = 0; i < g_SystemState.screen_tone.size(); ++i) {
    g_SystemState.screen_tone[i] = ReadOperand(interpreter, command.numbers[i + 1], false);
  }
  return Step::Next;
}

}  // namespace

Step RunPictureCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t code = command.numbers[0];
  if ((code == kCommandPictureShow || code == kCommandPictureShowCorners || code == kCommandScreenMask) &&
      !FileParameterIsSafe(interpreter, command)) {
    return Step::Next;
  }
  return ReportUnavailable(command);
}

Step RunScreenCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t code = command.numbers[0];
  if (code == kCommandScreenTone) return ScreenTone(interpreter, command);
  if ((code == kCommandScreenSaveRegion || code == kCommandScreenTransition) &&
      !FileParameterIsSafe(interpreter, command)) {
    return Step::Next;
  }
  return ReportUnavailable(command);
}
