#include "game/foundation/message_format.h"

#include <cstdarg>

#include "library/text/char_code.h"
#include "library/text/code_format.h"

namespace {

constexpr int kFirstSize = 512;
constexpr int kLargestSize = 1 << 22;

}  // namespace

std::string FormatMessage(const char* format, ...) {
  std::string text;
  for (int size = kFirstSize; size <= kLargestSize; size *= 2) {
    text.assign(static_cast<size_t>(size), '\0');
    va_list arguments;
    va_start(arguments, format);
    const int written = ReZev::CodeFormatV(ReZev::kCharCodeUtf8, 0, ReZev::kCharCodeUtf8, ReZev::kCharCodeUtf16Le,
                                           text.data(), size, format, arguments);
    va_end(arguments);
    if (written < 0) return {};
    // The engine stops one unit short of a full buffer, so a result that reaches it may have been cut.
    if (written < size - 1) {
      text.resize(static_cast<size_t>(written));
      return text;
    }
  }
  return text.substr(0, text.find('\0'));
}
