#pragma once

// The library's own printf. It writes into a buffer sized in code units of the output code, never past it, and
// always terminates what it wrote. String and character arguments carry their code: %s and %c are in the
// narrow-argument code in a narrow call and in the wide-argument code in a wide call, %S and %C the other way
// round. It departs from the C library in a few ways the library's text relies on:
// - %ld and %lw are 32-bit; %lld and %I64d are 64-bit; %p shows 32 bits as eight upper-case digits;
// - flags, width and precision come before the length modifier: %ll016x prints "016x" and takes no argument;
// - an unknown conversion is dropped and its letter printed (%y prints "y"); %n and %Z print nothing and take
//   no argument;
// - floating text keeps three-digit exponents (1.500000e+000), %a has six hexadecimal places by default,
//   infinities and NaNs read 1.#INF and 1.#QNAN, an exact half rounds down, and -0.0 has no sign.

#include <cstdarg>
#include <cstdint>

namespace ReZev {

/// Returns the code units written, terminator not counted; 0 when not even a terminator fits (a size of 0, or
/// an unrecognised output code); -1 when a very long format could not be copied for reading.
[[nodiscard]] int CodeFormatV(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code,
                              void* buffer, int size, const void* format, va_list arguments);

[[nodiscard]] int CodeSNPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code,
                               void* buffer, int size, const void* format, ...);
/// Without a size: the buffer must hold the whole result.
[[nodiscard]] int CodeSPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code,
                              void* buffer, const void* format, ...);
[[nodiscard]] int CodeVSPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code,
                               void* buffer, const void* format, va_list arguments);

/// In the API char code; string arguments in the API char code (%s) and the wide code (%S).
[[nodiscard]] int ApiSNPrintf(char* buffer, int size, const char* format, ...);
/// In the wide code; string arguments in the wide code (%s) and the API char code (%S).
[[nodiscard]] int WideSNPrintf(char16_t* buffer, int size, const char16_t* format, ...);
[[nodiscard]] int WideSPrintf(char16_t* buffer, const char16_t* format, ...);
[[nodiscard]] int WideVSNPrintf(char16_t* buffer, int size, const char16_t* format, va_list arguments);

/// Writes `value` in `radix` (2 to 36, lower-case digits) and a terminator, with no bound. Returns
/// `destination`.
[[nodiscard]] void* CodeIntToStr(int code, int value, void* destination, int radix);
[[nodiscard]] char16_t* WideIntToStr(int value, char16_t* destination, int radix);

/// One of the classes below for a double.
enum FloatClass : int {
  kFloatSignallingNan = 1,
  kFloatQuietNan = 2,
  kFloatNegativeInfinity = 4,
  kFloatNegativeNormal = 8,
  kFloatNegativeDenormal = 16,
  kFloatNegativeZero = 32,
  kFloatPositiveZero = 64,
  kFloatPositiveDenormal = 128,
  kFloatPositiveNormal = 256,
  kFloatPositiveInfinity = 512,
};
[[nodiscard]] int GetFloatClass(double value);

}  // namespace ReZev
