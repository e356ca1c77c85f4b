// The library's log: "Log.txt" in the current folder at the first entry, every line appended on its own.
//
// The log never allocates from the tracked heaps: the allocator logs its own failures under its lock, and an
// out-of-memory report must not need the memory it reports missing. Short texts are built in fixed buffers of
// the writer's own and reach the C heap only when they are long.
#include "library/base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "library/base/clock.h"
#include "library/base/last_error.h"
#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/text/char_code.h"
#include "library/text/code_format.h"
#include "library/text/code_string.h"

namespace ReZev {
namespace {

constexpr char kLogFileName[] = "Log.txt";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr size_t kConvertUnits = 512;      // A converting entry's own buffer.
constexpr size_t kConvertSlack = 16;       // Units beyond the source length that a conversion is given.
constexpr size_t kLineUnits = 1024;        // The core writer's own line buffer.
constexpr size_t kStampRoom = 16;          // The time stamp and its colon, with room to spare.
constexpr size_t kUtf8PerUnit = 3;         // One UTF-16 unit never takes more than three bytes of UTF-8.
constexpr size_t kPrintfUnits = 1024;      // LogPrintfUtf16's buffer.
constexpr size_t kWidePrintfUnits = 2048;  // LogPrintfWide's.
constexpr size_t kShiftJisBytes = 2048;    // LogPrintfShiftJis's.

struct LogState {
  std::atomic<int> output_off{0};
  std::atomic<int> opened{0};
  std::atomic<int> indent{0};
  int start_time = 0;
  int line_open = 0;
  std::string path;  // UTF-8, fixed once the current folder could be read.
  TracedLock lock;
};

[[nodiscard]] LogState& State() {
  static LogState state;
  return state;
}

[[nodiscard]] int Result(int error_code) { return error_code != 0 ? -1 : 0; }

// Working room for a text: fixed units of its own while they suffice, the C heap beyond.
template <typename Unit, size_t kFixed>
class TextRoom {
 public:
  /// False when a longer text's room cannot be had.
  [[nodiscard]] bool Reserve(size_t units) {
    if (units <= kFixed) return true;
    heap_.reset(new (std::nothrow) Unit[units]);
    return heap_ != nullptr;
  }
  Unit* data() { return heap_ ? heap_.get() : fixed_; }

 private:
  Unit fixed_[kFixed];
  std::unique_ptr<Unit[]> heap_;
};

// The log's path. The folder is the current one at the first entry; one that cannot be read leaves the name
// relative, so the log stays in the current folder rather than at the root, and is asked for again next time.
[[nodiscard]] const char* MakeLogFilePath() {
  LogState& state = State();
  if (state.path.empty()) {
    const auto& table = WinAPI();
    std::string folder = table.current_directory ? table.current_directory() : std::string{};
    if (folder.empty()) return kLogFileName;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    state.path = folder + kLogFileName;
  }
  return state.path.c_str();
}

void CreateLogFile(const char* path) {
  const auto& table = WinAPI();
  if (table.recreate_file) table.recreate_file(path, kByteOrderMark, sizeof kByteOrderMark);
}

// Appends one finished line. -1 when the file service is absent or the line's UTF-8 room cannot be had.
[[nodiscard]] int AppendLogFileLine(const char* path, std::u16string_view line) {
  const auto& table = WinAPI();
  if (!table.append_to_file) return -1;
  TextRoom<char, kLineUnits * kUtf8PerUnit + 1> utf8;
  const size_t room = line.size() * kUtf8PerUnit + 1;
  if (!utf8.Reserve(room)) return -1;
  const int bytes = ConvertCharCodeString(line.data(), static_cast<int>(line.size()), kCharCodeUtf16Le, utf8.data(),
                                          static_cast<int>(room), kCharCodeUtf8);
  const std::string_view text{utf8.data(), bytes > 1 ? static_cast<size_t>(bytes) - 1 : 0};
  if (!table.append_to_file(path, text.data(), text.size())) return 0;  // The line is dropped.
  if (table.write_debugger_output) table.write_debugger_output(text);
  return 0;
}

// Bare LFs become CR LF up to the first CR LF that the text already holds; from there it is copied unchanged.
// Returns the units in `line` after the text.
[[nodiscard]] size_t AppendWithLineEnds(char16_t* line, size_t used, std::u16string_view text) {
  auto append = [&](std::u16string_view piece) {
    std::char_traits<char16_t>::copy(line + used, piece.data(), piece.size());
    used += piece.size();
  };
  size_t from = 0;
  for (size_t lf = text.find(u'\n'); lf != std::u16string_view::npos; lf = text.find(u'\n', from)) {
    if (lf > 0 && text[lf - 1] == u'\r') break;
    append(text.substr(from, lf - from));
    append(u"\r\n");
    from = lf + 1;
  }
  append(text.substr(from));
  return used;
}

// The stamp "%d:" with the milliseconds since the log was opened, then one TAB per indent level.
[[nodiscard]] size_t WriteLinePrefix(char16_t* line, int milliseconds, int indent) {
  char stamp[kStampRoom];
  const int length = std::snprintf(stamp, sizeof stamp, "%d:", milliseconds);
  size_t used = 0;
  for (int i = 0; i < length; ++i) line[used++] = static_cast<char16_t>(stamp[i]);
  for (int i = 0; i < indent; ++i) line[used++] = u'\t';
  return used;
}

// Passes a text of another code on to the core writer in the wide code.
[[nodiscard]] int WriteConverted(int error_code, const void* text, int code) {
  if (!text || code == kCharCodeUtf16Le) return LogWriteCore(error_code, static_cast<const char16_t*>(text));
  const size_t length = static_cast<size_t>(CodeStrLength(code, text));
  TextRoom<char16_t, kConvertUnits> wide;
  if (!wide.Reserve(length + kConvertSlack)) return -1;
  (void)ConvertCharCodeString(text, -1, code, wide.data(),
                              static_cast<int>((length + kConvertSlack) * sizeof(char16_t)),
                              kCharCodeUtf16Le);  // Room is reserved for the whole text.
  return LogWriteCore(error_code, wide.data());
}

// Formats a UTF-16 format into `units` of its own, keeping room for the line end it adds, so that a full
// buffer never leaves the line open.
template <size_t kUnits>
[[nodiscard]] int WriteFormatted(int error_code, const char16_t* format, va_list arguments) {
  char16_t text[kUnits];
  int length = 0;
  if (format) {
    va_list list;
    va_copy(list, arguments);
    length = CodeFormatV(kCharCodeUtf16Le, 1, GetApiCharCode(), kCharCodeUtf16Le, text, kUnits - 1, format, list);
    va_end(list);
  }
  length = length > 0 ? length : 0;
  text[length] = u'\n';
  text[length + 1] = u'\0';
  return LogWriteCore(error_code, text);
}

}  // namespace

int OpenLogFile() {
  LogState& state = State();
  if (state.opened.load() || state.output_off.load()) return 0;
  const char* path = MakeLogFilePath();
  (void)TracedLockInit(state.lock);  // always 0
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
  (void)TracedLockDelete(state.lock);  // always 0
  return 0;
}

int LogWriteCore(int error_code, const char16_t* text) {
  if (error_code != 0) (void)SetLastErrorInfo(error_code, text);  // always 0
  LogState& state = State();
  if (state.output_off.load()) return Result(error_code);
  if (!text) return Result(error_code);           // Nothing to write; not even a time stamp.
  if (!state.opened.load()) (void)OpenLogFile();  // opens once; a file it cannot make is not reported
  const std::u16string_view body = text;

  TracedLockScope hold{state.lock};
  if (body.empty() && state.line_open) return Result(error_code);
  const int indent = state.indent.load();
  TextRoom<char16_t, kLineUnits> line;
  if (!line.Reserve(static_cast<size_t>(indent) + 2 * body.size() + kStampRoom)) return -1;
  size_t used =
      state.line_open
          ? 0
          : WriteLinePrefix(line.data(), MilliSecondsBetween(state.start_time, GetMilliSecondCounter()), indent);
  used = AppendWithLineEnds(line.data(), used, body);
  state.line_open = used == 0 || line.data()[used - 1] != u'\n';
  // A line that cannot be written is lost; the entry reports only its error code.
  (void)AppendLogFileLine(MakeLogFilePath(), {line.data(), used});
  return Result(error_code);
}

int LogWriteWide(const char16_t* text) { return LogWriteCore(0, text); }

int LogWriteUtf16(const char16_t* text) { return LogWriteCore(0, text); }

int LogWriteUtf16WithError(int error_code, const char16_t* text) { return LogWriteCore(error_code, text); }

int LogWriteApiChar(const char* text) { return WriteConverted(0, text, GetApiCharCode()); }

int LogWriteApiCharError(const char* text) {
  (void)LogWriteApiChar(text);  // the result is -1 whatever was written
  return -1;
}

int LogWriteShiftJis(const char* text) { return WriteConverted(0, text, kCharCodeShiftJis); }

int LogPrintfShiftJis(const char* format, ...) {
  // Formatted in Shift-JIS: the format and %s text are Shift-JIS, %S text is in the wide code.
  char text[kShiftJisBytes];
  int length = 0;
  if (format) {
    va_list arguments;
    va_start(arguments, format);
    length = CodeFormatV(kCharCodeShiftJis, 0, kCharCodeShiftJis, kCharCodeUtf16Le, text, kShiftJisBytes - 1, format,
                         arguments);
    va_end(arguments);
  }
  length = length > 0 ? length : 0;
  text[length] = '\n';
  text[length + 1] = '\0';
  return LogWriteShiftJis(text);
}

int LogPrintfUtf16(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = WriteFormatted<kPrintfUnits>(0, format, arguments);
  va_end(arguments);
  return result;
}

int LogPrintfUtf16WithError(int error_code, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = WriteFormatted<kPrintfUnits>(error_code, format, arguments);
  va_end(arguments);
  return result;
}

int LogPrintfWide(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = WriteFormatted<kWidePrintfUnits>(0, format, arguments);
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
