#pragma once

#include <cstdint>

namespace ReZev {

/// The library's log, "Log.txt" in the current folder, UTF-8 with a byte-order mark. Every entry returns 0, or -1
/// when it carried a non-zero error code or could not be converted. A text without a final LF leaves its line
/// open for the next entry.
int LogWriteCore(int error_code, const char16_t* text);
int LogWriteWide(const char16_t* text);
int LogWriteApiChar(const char* text);
int LogWriteApiCharError(const char* text);
int LogWriteShiftJis(const char* text);
int LogWriteUtf16(const char16_t* text);
int LogWriteUtf16WithError(int error_code, const char16_t* text);
/// The printf forms run the library's own engine and append a line end.
int LogPrintfShiftJis(const char* format, ...);
int LogPrintfUtf16(const char16_t* format, ...);
int LogPrintfUtf16WithError(int error_code, const char16_t* format, ...);
int LogPrintfWide(const char16_t* format, ...);

int SetLogOutputEnabled(int flag);
int LogIndentIncrease();
int LogIndentDecrease();
int OpenLogFile();
int CloseLogFile();

/// Brackets a nested step of the log.
class LogIndentScope {
 public:
  LogIndentScope() { LogIndentIncrease(); }
  ~LogIndentScope() { LogIndentDecrease(); }
  LogIndentScope(const LogIndentScope&) = delete;
  LogIndentScope& operator=(const LogIndentScope&) = delete;
};

}  // namespace ReZev
