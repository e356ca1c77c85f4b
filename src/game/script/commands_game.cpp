// The download, saving and loading, the debug text and the return to the title.

#include "game/debug/debug_window.h"
#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/interpreter_state.h"
#include "game/shell/start_up.h"
#include "game/state/save_manager.h"
#include "game/state/screen_state.h"
#include "platform/net/url_opener.h"

namespace {

constexpr int32_t kOpenUrlInstead = -4;
constexpr size_t kUrlText = 0, kTargetText = 1, kPostText = 2;
constexpr size_t kOptionsParameter = 1, kStringVariableParameter = 2, kFlagsParameter = 3;
constexpr int32_t kOptionNoFile = 1 << 0, kOptionWait = 1 << 1;
constexpr int32_t kFlagUtf8Url = 1 << 1, kFlagPost = 1 << 4, kFlagKeepText = 1 << 8;

// [260, options, string variable, flags], texts: URL, target path, post data. With string variable -4 the URL is
// opened instead of downloaded. The request names the URL in the game charset's code page unless flag bit 1 asks
// for UTF-8, and the text received is taken as that code page unless bit 8 says it is UTF-8 already; game data
// texts are UTF-8 here, so both choices are always the author's.
[[nodiscard]] Step Download(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const std::string url = ExpandText(interpreter, TextParameter(command, kUrlText));
  if (Parameter(command, kStringVariableParameter) == kOpenUrlInstead) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
      ReportScriptError(
          GetLocalizedText(u"【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
          url);
      return Step::Next;
    }
    (void)platform::OpenUrlInBrowser(url);  // Whether a browser came up is the desktop's business.
    return Step::Next;
  }
  const std::string target = ScriptPath(interpreter, TextParameter(command, kTargetText));
  if (!CheckScriptPath(target)) return Step::Next;

  const int32_t options = Parameter(command, kOptionsParameter);
  const int32_t flags = Parameter(command, kFlagsParameter);
  VariableCallId string_variable = Parameter(command, kStringVariableParameter);
  if (string_variable > 0) {
    const auto resolved = interpreter.ResolveId(string_variable);
    if (!resolved) return Step::Next;
    string_variable = *resolved;
  }
  const bool use_post = (flags & kFlagPost) != 0 && command.strings.size() > kPostText;
  const std::string post_data = use_post ? ExpandText(interpreter, TextParameter(command, kPostText)) : std::string{};
  if (!g_Downloader.Start(url, target, (options & kOptionNoFile) != 0, string_variable,
                          (options & kOptionWait) != 0 ? &interpreter : nullptr, use_post, post_data,
                          (flags & kFlagKeepText) == 0, (flags & kFlagUtf8Url) == 0)) {
    ReportScriptError(GetLocalizedText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"), url);
  }
  return interpreter.download_wait != 0 ? Step::Wait : Step::Next;
}

// [code, slot (operand)], text 0 a file name in place of the numbered one. The save manager reports its own
// failures. A load replaces the running game between two frames, so no script runs on in this one.
[[nodiscard]] Step SaveOrLoad(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const std::string& name = TextParameter(command, 0);
  const std::string path = name.empty()
                               ? Game_SaveManager::SlotPath(ReadOperand(interpreter, command.numbers[1], false))
                               : ScriptPath(interpreter, name);
  if (!CheckScriptPath(path)) return Step::Next;
  if (command.numbers[0] == kCommandSave) {
    (void)g_SaveManager.SaveGame(path);  // A save that fails is shown to the player by the save manager.
    return Step::Next;
  }
  if (g_SaveManager.RequestLoad(path) != SaveResult::kDone) return Step::Next;
  CommandsThisFrame = kCommandsPerFrameLimit;
  return Step::Wait;
}

// Text 0, as plain text in the game charset's code page, becomes a line of the debug window while it is open; the
// frame's end shows it.
[[nodiscard]] Step DebugText(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!DebugTextWanted()) return Step::Next;
  AppendDebugLine(MarkedTextToPlain(ExpandText(interpreter, TextParameter(command, 0))));
  return Step::Next;
}

constexpr int32_t kEndTheGame = 1;

// [1303, mode (optional)]: the frame loop goes back to the title, or with mode 1 the program ends after this
// frame; no further command runs in this frame.
[[nodiscard]] Step ReturnToTitle(const EventCommand& command) {
  if (Parameter(command, 1) == kEndTheGame) {
    g_ScreenState.scene_number = kSceneQuit;
  } else {
    ResetPending = 1;
  }
  CommandsThisFrame = kCommandsPerFrameLimit;
  return Step::Wait;
}

}  // namespace

Step RunGameCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandDownload:
      return Download(interpreter, command);
    case kCommandSave:
    case kCommandLoad:
      return SaveOrLoad(interpreter, command);
    case kCommandDebugText:
      return DebugText(interpreter, command);
    case kCommandReturnToTitle:
      return ReturnToTitle(command);
    default:
      return ReportUnknownCommand(command.numbers[0]);
  }
}
