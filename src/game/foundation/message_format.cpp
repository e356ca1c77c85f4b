#include "game/foundation/message_format.h"

#include <cstdarg>

#include "library/text/char_code.h"
#include "library/text/code_format.h"

namespace {

constexpr int kFirstSize = 512;
constexpr int kLargestSize = 1 << 22;
// The engine writes a character only with room for it and the terminator, and goes on after one that does not fit;
// a result with room left for the longest UTF-8 character was therefore not cut.
constexpr int kLongestCharacter = 4;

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
    if (written < size - kLongestCharacter) {
      text.resize(static_cast<size_t>(written));
      return text;
    }
  }
  return text.substr(0, text.find('\0'));
}
