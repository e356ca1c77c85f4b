/*
 * Runs the library's printf engine into a string sized from the limit, then trims it to the count
 * returned; zero or less gives an empty string.
 */
#include "library/base/log_format.h"

#include "library/text/char_code.h"
#include "library/text/code_format.h"

namespace ReZev {

std::u16string FormatLogText(const char16_t* format, va_list arguments, bool wide_output, int narrow_code,
                             size_t limit) {
  if (!format) return {};
  std::u16string text(limit + 1, u'\0');
  va_list list;
  // The engine consumes a copy, so the caller's list stays usable.
  va_copy(list, arguments);
  const int units = CodeFormatV(kCharCodeUtf16Le, wide_output ? 1 : 0, narrow_code, kCharCodeUtf16Le, text.data(),
                                static_cast<int>(text.size()), format, list);
  va_end(list);
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

}  // namespace ReZev
