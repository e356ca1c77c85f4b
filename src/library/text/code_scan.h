#pragma once

// The library's own scanf, and decimal text to integers, in any character code. The scanner departs from the
// C library's: a literal that does not match consumes the differing character and the scan goes on; a '+'
// sign is not accepted; %[ skips white space first; %lld is not a 64-bit conversion (%I64d is); and an unknown
// conversion (%n, %p) stores nothing, is counted, and its letter is then matched as text. It receives no
// destination sizes: the width of %s, %c and %[ must fit the caller's buffer.

#include <cstdarg>
#include <cstdint>

namespace ReZev {

/// `code` is the code of both `input` and `format`. %s and %c store in the narrow-result code when
/// `wide_input` is 0 and in the wide-result code when it is 1, %S and %C the other way round; %[ stores in
/// `code`. Returns the conversions counted; 0 when a working copy could not be had.
[[nodiscard]] int CodeScanFormatV(int code, int wide_input, int narrow_result_code, int wide_result_code,
                                  const void* input, const void* format, va_list arguments);
[[nodiscard]] int CodeSScanf(int code, int wide_input, int narrow_result_code, int wide_result_code, const void* input,
                             const void* format, ...);

/// Decimal text after white space and an optional sign; 0 for null or no digits. Wraps on overflow; -1 for 256
/// digits or more.
[[nodiscard]] int64_t CodeStrToInt64(int code, const void* text);
/// As `CodeStrToInt64`, but saturates at the 32-bit limits and takes any number of digits.
[[nodiscard]] int CodeStrToInt(int code, const void* text);

}  // namespace ReZev
