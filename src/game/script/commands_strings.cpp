// Setting strings, with the text helpers: search and replace, width, plain text, Base64 and URL forms, text files
// and the clipboard.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "game/data/data_envelope.h"
#include "game/foundation/clipboard.h"
#include "game/foundation/file_helpers.h"
#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/foundation/web_text.h"
#include "game/script/command_support.h"
#include "game/script/escape_codes.h"
#include "game/shell/start_up.h"
#include "game/state/variable_store.h"

namespace {

// Only kNumberText looks at this bit of the flags; it goes to ReadOperand as the last argument
// there.
constexpr int32_t kOperandLiteral = 1 << 0;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The values are the operation numbers that commands carry, counted from 0: kSetText is 0 and
// kCopyToClipboard 12, which makes kStringOperationCount 13. A new operation belongs just before
// the count, since one placed further up would renumber those below it in existing commands.
enum StringOperation : int32_t {
  kSetText,
  kAppendText,
  kCopyString,
  kNumberText,
  kReplaceText,
  kFindText,
  kTextWidth,
  kPlainText,
  kBase64Text,
  kUrlEncodedText,
  kReadTextFile,
  kWriteTextFile,
  kCopyToClipboard,
  kStringOperationCount,
};

// Works byte by byte. The lambda takes an unsigned char because std::tolower is undefined for
// negative values, which the bytes of non-ASCII text would give where char is signed.
[[nodiscard]] std::string Lowered(std::string_view text) {
  std::string lowered{text};
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

// The game's own data files are not a script's to overwrite: no ".dat" or ".project" inside a folder whose name
// holds "basicdata".
[[nodiscard]] bool WritesIntoBasicData(std::string_view path) {
  const std::string lowered = Lowered(path);
  const size_t last_separator = lowered.find_last_of("/\\");
  // A bare file name has no folder part to match.
  if (last_separator == std::string::npos) return false;
  // The folder part alone is searched, at any depth and for any part of a name:
  // "Data/BasicData/x/A.DAT" matches, while "Save/basicdata.dat" does not.
  if (lowered.substr(0, last_separator).find("basicdata") == std::string::npos) return false;
  return lowered.ends_with(".dat") || lowered.ends_with(".project");
}

// Gives nothing when the path is refused, the file can't be read or its text can't be decoded,
// each of the last two after an error message. An empty file is no failure and gives an empty
// text.
[[nodiscard]] std::optional<std::string> ReadTextFile(const Game_EventInterpreter& interpreter,
                                                      const std::string& path) {
  if (!CheckScriptPath(path)) return std::nullopt;
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) {
    ReportScriptError(GetLocalizedText(u"ファイル読み込みエラー"), path);
    return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  // Cut at the first NUL, because the UTF-8 test below takes a C string and would not see the
  // bytes behind it. Without a NUL, find gives npos and the whole text stays.
  text = text.substr(0, text.find('\0'));
  // Text that is not UTF-8 is converted once from the game's code page and tested again before it
  // is given up.
  if (!IsValidUtf8(text.c_str())) {
    text = CodePageToUtf8(text, nullptr, GameCharsetLocaleName());
    if (!IsValidUtf8(text.c_str())) {
      ReportScriptError(GetLocalizedText(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性"
                                         u"があります(内部処理はUTF-8)"),
                        path);
      return std::nullopt;
    }
  }
  return ExpandText(interpreter, text);
}

// Both path checks come before the folders are made, so a refused path leaves no new folder
// behind. Markers are written as escape codes, which ReadTextFile expands again.
void WriteTextFileFor(const std::string& path, const std::string& text) {
  if (!CheckScriptPath(path)) return;
  if (WritesIntoBasicData(path)) {
    ReportScriptError(
        GetLocalizedText(
            u"【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
        path);
    return;
  }
  // The folders are made below the game folder, which is the current folder again afterwards.
  (void)CreateFoldersForFile(path, GameFolderPath.empty()  // The whole path is written; its file name is not needed.
                                       ? std::filesystem::current_path().string() + "/"
                                       : GameFolderPath);
  (void)WriteTextFile(RestoreEscapeCodes(text), path);  // A failure is told to the player in its own message box.
}

// The text as CountTextWidth measures it: without markers and on one line, so "ab\ncd" counts as
// "abcd". "\r\n" has to go before "\n", or its "\r" would stay in the text.
[[nodiscard]] std::string WidthText(const std::string& text) {
  const std::string plain = ReplaceAll(ReplaceAll(MarkedTextToPlain(text), "\r\n", ""), "\n", "");
  return plain;
}

}  // namespace

// [code, target string, operation, operand, flags], texts 0 and 1. docs/scripting.md lists the operations.
Step RunSetString(Game_EventInterpreter& interpreter, const EventCommand& command) {
  // Covers the direct reads of numbers 1 and 2 below. The operand and flags may be absent and are
  // therefore read through Parameter.
  if (!HasParameters(command, 3)) return Step::Next;
  const int32_t operation = command.numbers[2];
  if (operation < 0 || operation >= kStringOperationCount) {
    ReportBadParameter(command, 2);
    return Step::Next;
  }
  const auto target = interpreter.ResolveId(command.numbers[1]);
  if (!target) return Step::Next;
  // These helpers run only in the operations that call them, so a command such as kSetText never
  // resolves an operand.
  const auto operand_id = [&] { return interpreter.ResolveId(Parameter(command, 3)); };
  const auto text = [&](size_t index) { return ExpandText(interpreter, TextParameter(command, index)); };
  const auto current = [&] { return g_VariableStore.GetString(*target); };
  // For operations with a number as result, the target string is the input and stays unchanged;
  // the number goes to the variable that the operand names.
  const auto store_number = [&](int32_t value) {
    if (const auto id = operand_id()) g_VariableStore.SetNumber(*id, value);
  };

  switch (operation) {
    case kSetText:
      g_VariableStore.SetString(*target, text(0));
      break;
    case kAppendText:
      g_VariableStore.SetString(*target, current() + text(0));
      break;
    case kCopyString:
      if (const auto id = operand_id()) g_VariableStore.SetString(*target, g_VariableStore.GetString(*id));
      break;
    case kNumberText:
      g_VariableStore.SetString(*target, IntToText(ReadOperand(interpreter, Parameter(command, 3),
                                                               (Parameter(command, 4) & kOperandLiteral) != 0)));
      break;
    case kReplaceText:
      // An empty search text leaves the target as it is. Both texts are expanded first, so a code
      // in the search text is looked for as the marker that a stored string holds.
      if (const std::string search = text(0); !search.empty()) {
        g_VariableStore.SetString(*target, ReplaceAll(current(), search, text(1)));
      }
      break;
    case kFindText:
      store_number(FindInMarkedText(current(), text(0), 0));
      break;
    case kTextWidth:
      store_number(CountTextWidth(WidthText(current()).c_str()));
      break;
    case kPlainText:
      g_VariableStore.SetString(*target, MarkedTextToPlain(current()));
      break;
    case kBase64Text: {
      // Kept in a variable because the encoder gets a pointer into the text and its size, which
      // must come from the same string. The text is encoded after expansion.
      const std::string source = text(0);
      g_VariableStore.SetString(*target,
                                EncodeBase64({reinterpret_cast<const uint8_t*>(source.data()), source.size()}));
      break;
    }
    case kUrlEncodedText:
      g_VariableStore.SetString(*target, UrlEncode(text(0)));
      break;
    case kReadTextFile:
      // A failed read leaves the target string with its former value.
      if (auto read = ReadTextFile(interpreter, ScriptPath(interpreter, TextParameter(command, 0)))) {
        g_VariableStore.SetString(*target, *read);
      }
      break;
    case kWriteTextFile:
      // Here the target string is what gets written, and text 0 is the path.
      WriteTextFileFor(ScriptPath(interpreter, TextParameter(command, 0)), current());
      break;
    case kCopyToClipboard:
      // An empty text or an unreachable clipboard leaves the clipboard as it was; the command gives no result.
      (void)SetClipboardText(MarkedTextToPlain(current()));
      break;
  }
  return Step::Next;
}
