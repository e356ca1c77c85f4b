/*
 * Reports script errors and turns a command's raw parameters into values, texts, paths and store
 * targets. Reports go through ReportScriptError, which adds the current script location. Operands
 * and targets pass through the interpreter's ResolveId before the variable store is touched, so an
 * id that cannot be resolved reads as 0 and stores nothing. A path is expanded by ScriptPath
 * first, so that CheckScriptPath can judge the finished text.
 */
#include "game/script/command_support.h"

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/path_check.h"
#include "game/script/escape_codes.h"
#include "game/script/script_location.h"
#include "game/shell/settings.h"
#include "game/state/variable_store.h"

namespace {
constexpr int32_t kJapanese = 0;
}  // namespace

// Any language setting other than kJapanese gives the English text. Both texts must take the same
// format arguments in the same order, since callers pass one argument list for either.
const char* ScriptText(const char* japanese, const char* english) {
  return g_GameSettings.message_language == kJapanese ? japanese : english;
}

void ReportScriptError(const std::string& message, const std::string& detail) {
  ShowErrorScreen(message, detail, FormatScriptLocation());
}

bool HasParameters(const EventCommand& command, size_t numbers, size_t strings) {
  if (command.numbers.size() >= numbers && command.strings.size() >= strings) return true;
  ReportScriptError(
      FormatMessage(ScriptText("イベントコマンド %d の引数が足りません", "Event command %d lacks parameters"),
                    command.numbers.empty() ? 0 : command.numbers[0]));
  return false;
}

// The command must hold at least its code in `numbers`, which is read unchecked here; a parameter
// past the end is shown as 0.
void ReportBadParameter(const EventCommand& command, int32_t position) {
  ReportScriptError(FormatMessage(
      ScriptText("イベントコマンド %d の引数 %d の値 %d は使えません", "Event command %d: parameter %d cannot be %d"),
      command.numbers[0], position, Parameter(command, static_cast<size_t>(position))));
}

Step ReportUnknownCommand(int32_t code) {
  ReportScriptError(
      FormatMessage(ScriptText("不明なイベントコマンドです（コード %d）", "Unknown event command (code %d)"), code));
  return Step::Next;
}

int32_t ReadOperand(const Game_EventInterpreter& interpreter, int32_t raw, bool literal) {
  if (literal) return raw;
  const auto id = interpreter.ResolveId(raw);
  return id ? g_VariableStore.GetNumber(*id) : 0;
}

std::string ExpandText(const Game_EventInterpreter& interpreter, std::string_view text) {
  return ExpandEscapeCodes(text, &interpreter);
}

std::string ScriptPath(const Game_EventInterpreter& interpreter, std::string_view text) {
  // Restoring has to come after the expansion, because it works on the expanded text; ExpandText
  // leaves this step out.
  return RestoreEscapeCodes(ExpandEscapeCodes(text, &interpreter));
}

void Store(const Game_EventInterpreter& interpreter, int32_t raw_target, int32_t value) {
  if (const auto target = interpreter.ResolveId(raw_target)) g_VariableStore.SetNumber(*target, value);
}

bool CheckScriptPath(const std::string& path) {
  // An empty text names no file: no graphic, or the game folder itself as a download's target. A command that needs
  // a file then finds none, as before.
  if (path.empty() || IsSafeRelativePath(path, /*strict=*/true)) return true;
  ReportScriptError(GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    path);
  return false;
}
