// The library's log: "Log.txt" in the current folder at the first entry, every line appended on its own.
//
// The log never allocates from the tracked heaps: the allocator logs its own failures under its lock, and an
// out-of-memory report must not need the memory it reports missing.
#include "library/base/log.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "library/base/clock.h"
#include "library/base/last_error.h"
#include "library/base/log_format.h"
#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr char16_t kLogFileName[] = u"Log.txt";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr size_t kPrintfUnits = 1024;      // LogPrintfUtf16's buffer.
constexpr size_t kWidePrintfUnits = 2048;  // LogPrintfWide's and LogPrintfShiftJis's.

struct LogState {
  std::atomic<int> output_off{0};
  std::atomic<int> opened{0};
  std::atomic<int> indent{0};
  int start_time = 0;
  int line_open = 0;
  std::u16string folder;  // Fixed at the first path built.
  TracedLock lock;
};

LogState& State() {
  static LogState state;
  return state;
}

int Result(int error_code) { return error_code != 0 ? -1 : 0; }

std::u16string ToUtf16(const void* text, int code) {
  const int bytes = ConvertCharCodeString(text, -1, code, nullptr, 0, kCharCodeUtf16Le);
  std::u16string out(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
  if (out.empty()) return out;
  ConvertCharCodeString(text, -1, code, out.data(), bytes, kCharCodeUtf16Le);
  out.pop_back();
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  const int bytes =
      ConvertCharCodeString(text.data(), static_cast<int>(text.size()), kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8);
  std::string out(static_cast<size_t>(bytes), '\0');
  if (out.empty()) return out;
  ConvertCharCodeString(text.data(), static_cast<int>(text.size()), kCharCodeUtf16Le, out.data(), bytes, kCharCodeUtf8);
  out.pop_back();
  return out;
}

std::u16string MakeLogFilePath() {
  LogState& state = State();
  if (state.folder.empty()) {
    const auto& table = WinAPI();
    if (table.current_directory) state.folder = ToUtf16(table.current_directory().c_str(), kCharCodeUtf8);
  }
  // A folder that cannot be read leaves the name relative, so the log stays in the current folder rather than
  // at the root.
  if (state.folder.empty()) return kLogFileName;
  std::u16string path = state.folder;
  if (path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + kLogFileName;
}

void CreateLogFile(const std::u16string& path) {
  const auto& table = WinAPI();
  if (table.recreate_file) table.recreate_file(ToUtf8(path).c_str(), kByteOrderMark, sizeof kByteOrderMark);
}

int AppendLogFileLine(const std::u16string& path, std::u16string_view line) {
  const auto& table = WinAPI();
  if (!table.append_to_file) return -1;
  const std::string bytes = ToUtf8(line);
  if (!table.append_to_file(ToUtf8(path).c_str(), bytes.data(), bytes.size())) return 0;  // The line is dropped.
  if (table.write_debugger_output) table.write_debugger_output(bytes);
  return 0;
}

// Bare LFs become CR LF up to the first CR LF that the text already holds; from there it is copied unchanged.
void AppendWithLineEnds(std::u16string& line, std::u16string_view text) {
  size_t from = 0;
  for (size_t lf = text.find(u'\n'); lf != std::u16string_view::npos; lf = text.find(u'\n', from)) {
    if (lf > 0 && text[lf - 1] == u'\r') break;
    line.append(text.substr(from, lf - from));
    line += u"\r\n";
    from = lf + 1;
  }
  line.append(text.substr(from));
}

}  // namespace

int OpenLogFile() {
  LogState& state = State();
  if (state.opened.load() || state.output_off.load()) return 0;
  const std::u16string path = MakeLogFilePath();
  TracedLockInit(state.lock);
  CreateLogFile(path);
  state.indent = 0;
  state.line_open = 0;
  state.start_time = GetMilliSecondCounter();
  state.opened = 1;
  return 0;
}

int CloseLogFile() {
  LogState& state = State();
  if (!state.opened.exchange(0)) return 0;
  TracedLockDelete(state.lock);
  return 0;
}

int LogWriteCore(int error_code, const char16_t* text) {
  if (error_code != 0) SetLastErrorInfo(error_code, text);
  LogState& state = State();
  if (state.output_off.load()) return Result(error_code);
  if (!text) return Result(error_code);  // Nothing to write; not even a time stamp.
  if (!state.opened.load()) OpenLogFile();
  const std::u16string_view body = text;

  TracedLockScope hold{state.lock};
  if (body.empty() && state.line_open) return Result(error_code);
  std::u16string line;
  if (!state.line_open) {
    const std::string stamp = std::to_string(GetMilliSecondCounter() - state.start_time) + ":";
    line.assign(stamp.begin(), stamp.end());
    line.append(static_cast<size_t>(state.indent.load()), u'\t');
  }
  AppendWithLineEnds(line, body);
  state.line_open = line.empty() || line.back() != u'\n';
  AppendLogFileLine(MakeLogFilePath(), line);
  return Result(error_code);
}

int LogWriteWide(const char16_t* text) { return LogWriteCore(0, text); }

int LogWriteUtf16(const char16_t* text) { return LogWriteCore(0, text); }

int LogWriteUtf16WithError(int error_code, const char16_t* text) { return LogWriteCore(error_code, text); }

int LogWriteApiChar(const char* text) {
  if (!text) return LogWriteCore(0, nullptr);
  return LogWriteCore(0, ToUtf16(text, GetApiCharCode()).c_str());
}

int LogWriteApiCharError(const char* text) {
  LogWriteApiChar(text);
  return -1;
}

int LogWriteShiftJis(const char* text) {
  if (!text) return LogWriteCore(0, nullptr);
  return LogWriteCore(0, ToUtf16(text, kCharCodeShiftJis).c_str());
}

namespace {

// The printf forms keep room for the line end they add, so a full buffer never leaves the line open.
int LogFormatted(int error_code, const char16_t* format, va_list arguments, int narrow_code, size_t units) {
  std::u16string text = FormatLogText(format, arguments, /*wide_output=*/true, narrow_code, units - 2);
  text += u'\n';
  return LogWriteCore(error_code, text.c_str());
}

}  // namespace

int LogPrintfShiftJis(const char* format, ...) {
  if (!format) return LogWriteCore(0, u"\n");
  const std::u16string wide_format = ToUtf16(format, kCharCodeShiftJis);
  va_list arguments;
  va_start(arguments, format);
  // The narrow form takes its %s text in Shift-JIS, and %S in the wide code.
  std::u16string text =
      FormatLogText(wide_format.c_str(), arguments, /*wide_output=*/false, kCharCodeShiftJis, kWidePrintfUnits - 2);
  va_end(arguments);
  text += u'\n';
  return LogWriteCore(0, text.c_str());
}

int LogPrintfUtf16(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = LogFormatted(0, format, arguments, GetApiCharCode(), kPrintfUnits);
  va_end(arguments);
  return result;
}

int LogPrintfUtf16WithError(int error_code, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = LogFormatted(error_code, format, arguments, GetApiCharCode(), kPrintfUnits);
  va_end(arguments);
  return result;
}

int LogPrintfWide(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = LogFormatted(0, format, arguments, GetApiCharCode(), kWidePrintfUnits);
  va_end(arguments);
  return result;
}

int SetLogOutputEnabled(int flag) {
  State().output_off = flag == 0;
  return 0;
}

int LogIndentIncrease() {
  ++State().indent;
  return 0;
}

int LogIndentDecrease() {
  int level = State().indent.load();
  while (level > 0 && !State().indent.compare_exchange_weak(level, level - 1)) {
  }
  return 0;
}

}  // namespace ReZev
