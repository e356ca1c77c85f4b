// Interim log to standard error, until the log file and the formatting engine take its place.
#include "library/base/log.h"

#include <cstdio>
#include <string>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

int indent = 0;
bool off = false;

std::string ToUtf8(const char16_t* text) {
  std::string out(ConvertCharCodeString(text, -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8), '\0');
  ConvertCharCodeString(text, -1, kCharCodeUtf16Le, out.data(), static_cast<int>(out.size()), kCharCodeUtf8);
  out.pop_back();
  return out;
}

}  // namespace

int LogWriteCore(int error_code, const char16_t* text) {
  if (!off && text) std::fprintf(stderr, "%*s%s", indent, "", ToUtf8(text).c_str());
  return error_code ? -1 : 0;
}
int LogWriteWide(const char16_t* text) { return LogWriteCore(0, text); }
int LogWriteUtf16(const char16_t* text) { return LogWriteCore(0, text); }
int LogWriteUtf16WithError(int error_code, const char16_t* text) { return LogWriteCore(error_code, text); }
int LogPrintfUtf16(const char16_t* format, ...) {
  LogWriteCore(0, format);
  return LogWriteCore(0, u"\n");
}
int LogPrintfUtf16WithError(int error_code, const char16_t* format, ...) {
  LogWriteCore(0, format);
  return LogWriteCore(error_code, u"\n");
}
int LogPrintfWide(const char16_t* format, ...) {
  LogWriteCore(0, format);
  return LogWriteCore(0, u"\n");
}
int SetLogOutputEnabled(int flag) {
  off = flag == 0;
  return 0;
}
int LogIndentIncrease() {
  ++indent;
  return 0;
}
int LogIndentDecrease() {
  if (indent > 0) --indent;
  return 0;
}

}  // namespace ReZev
