#pragma once

#include <cstdint>

namespace ReZev {

/// Code identifiers of the text that crosses the library.
enum CharCodeId : int {
  kCharCodeShiftJis = 932,
  kCharCodeGb2312 = 936,
  kCharCodeUhc = 949,
  kCharCodeBig5 = 950,
  kCharCodeUtf16Le = 1200,
  kCharCodeUtf16Be = 1201,
  kCharCodeWindows1252 = 1252,
  kCharCodeIso8859_15 = 32764,
  kCharCodeAscii = 32765,
  kCharCodeUtf32Le = 32766,
  kCharCodeUtf32Be = 32767,
  kCharCodeUtf8 = 65001,
};

/// Counts are in code units (negative: up to the terminator); sizes in bytes, terminator included. Returns the
/// bytes written, or that would be written when `destination` is null; 0 when not even a terminator fits.
int ConvertCharCodeString(const void* source, int source_count, int source_code, void* destination,
                          int destination_size, int destination_code);

/// The code of the library's 8-bit text arguments, and of its wide text (always 1200 here).
int GetApiCharCode();
int GetWideCharCode();
int SetApiCharCode(int code);
void SetDefaultCharCodes();

}  // namespace ReZev
