#pragma once

#include <cstdint>

namespace ReZev {

/// The library's log, "Log.txt" in the current folder, UTF-8 with a byte-order mark. Every entry returns 0, or -1
/// when it carried a non-zero error code or could not be converted. A text without a final LF leaves its line
/// open for the next entry. The result lets a failure path end in `return LogWriteUtf16WithError(...)`; a caller
/// that only reports progress casts it away, since a line that cannot be written stops nothing it does.
[[nodiscard]] int LogWriteCore(int error_code, const char16_t* text);
[[nodiscard]] int LogWriteWide(const char16_t* text);
[[nodiscard]] int LogWriteApiChar(const char* text);
[[nodiscard]] int LogWriteApiCharError(const char* text);
[[nodiscard]] int LogWriteShiftJis(const char* text);
[[nodiscard]] int LogWriteUtf16(const char16_t* text);
[[nodiscard]] int LogWriteUtf16WithError(int error_code, const char16_t* text);
/// The printf forms run the library's own engine and append a line end.
[[nodiscard]] int LogPrintfShiftJis(const char* format, ...);
[[nodiscard]] int LogPrintfUtf16(const char16_t* format, ...);
[[nodiscard]] int LogPrintfUtf16WithError(int error_code, const char16_t* format, ...);
[[nodiscard]] int LogPrintfWide(const char16_t* format, ...);

[[nodiscard]] int SetLogOutputEnabled(int flag);
[[nodiscard]] int LogIndentIncrease();
[[nodiscard]] int LogIndentDecrease();
[[nodiscard]] int OpenLogFile();
[[nodiscard]] int CloseLogFile();

/// Brackets a nested step of the log.
class LogIndentScope {
 public:
  LogIndentScope() { (void)LogIndentIncrease(); }
  ~LogIndentScope() { (void)LogIndentDecrease(); }
  LogIndentScope(const LogIndentScope&) = delete;
  LogIndentScope& operator=(const LogIndentScope&) = delete;
};

}  // namespace ReZev
