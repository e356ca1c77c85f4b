#pragma once

#include <cstdarg>
#include <string>

namespace ReZev {

/// Formats a UTF-16 format with the library's printf for the log, at most `limit` units. With `wide_output` %s and %c
/// take UTF-16 arguments and %S and %C text in `narrow_code`; without it the other way round.
[[nodiscard]] std::u16string FormatLogText(const char16_t* format, va_list arguments, bool wide_output, int narrow_code,
                                           size_t limit);

}  // namespace ReZev
