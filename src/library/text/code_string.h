#pragma once

// C-style string functions that take the character code first and work in that code directly. Lengths and
// counts are in code units, sizes in bytes (a whole number of units). Only the case-folding comparison, the
// character search and the case changes look at whole characters; the rest work unit by unit and can cut a
// character. For an unrecognised code every function does nothing: lengths and comparisons give 0, searches
// give null, nothing is written.

#include <cstdint>

namespace ReZev {

/// Bytes of the character at `text` (1 to 6); -1 when no character starts there or the code is unrecognised.
[[nodiscard]] int GetCharByteCount(int code, const void* text);

[[nodiscard]] int CodeStrLength(int code, const void* text);
/// No bound: the caller gives room for the source and its terminator.
void CodeStrCopy(int code, void* destination, const void* source);
/// Copies at most size / unit - 1 units and always terminates; writes nothing when `size` is below one unit.
void CodeStrCopyS(int code, void* destination, int size, const void* source);
void CodeStrCat(int code, void* destination, const void* source);
/// Appends nothing to a destination that is already full.
void CodeStrCatS(int code, void* destination, int size, const void* source);
/// Copies at most `count` units and pads a shorter source with zero units; adds no terminator after `count`.
void CodeStrNCopy(int code, void* destination, const void* source, int count);
/// As `CodeStrNCopy` with `count` lowered to what `size` holds, so a long source fills the destination without
/// a terminator.
void CodeStrNCopyS(int code, void* destination, int size, const void* source, int count);
/// -1, 0 or 1, units compared as unsigned numbers.
[[nodiscard]] int CodeStrCompare(int code, const void* a, const void* b);
/// Compares the units of `a` with the bytes of `b`, which is 8-bit text whatever the code.
[[nodiscard]] int CodeStrCompareAscii(int code, const void* a, const char* b);
[[nodiscard]] int CodeStrNCompare(int code, const void* a, const void* b, int count);
/// ASCII letters folded. A character of fewer bytes sorts first, whatever its value.
[[nodiscard]] int CodeStrCompareNoCase(int code, const void* a, const void* b);
/// The first character whose value is `value`, or null.
[[nodiscard]] const void* CodeStrChr(int code, const void* text, uint32_t value);
/// The first occurrence of `part`; null in an empty text, `text` itself for an empty `part`.
[[nodiscard]] const void* CodeStrStr(int code, const void* text, const void* part);
/// ASCII letters only, in place.
void CodeStrLower(int code, void* text);
void CodeStrUpper(int code, void* text);

/// One character value in another code; 0 when the destination has none.
[[nodiscard]] uint32_t ConvertCodePoint(uint32_t value, int source_code, int destination_code);

/// The same functions in the API char code.
void ApiStrCatS(char* destination, int size, const char* source);
[[nodiscard]] int ApiStrCompare(const char* a, const char* b);
void ApiStrCopy(char* destination, const char* source);
void ApiStrCopyS(char* destination, int size, const char* source);
[[nodiscard]] int ApiStrLength(const char* text);

/// The same functions in the wide code.
void WideStrCat(char16_t* destination, const char16_t* source);
void WideStrCatS(char16_t* destination, int size, const char16_t* source);
/// Only 16-bit characters can be searched for.
[[nodiscard]] const char16_t* WideStrChr(const char16_t* text, char16_t value);
[[nodiscard]] int WideStrCompare(const char16_t* a, const char16_t* b);
[[nodiscard]] int WideStrCompareNoCase(const char16_t* a, const char16_t* b);
void WideStrCopy(char16_t* destination, const char16_t* source);
void WideStrCopyS(char16_t* destination, int size, const char16_t* source);
void WideStrNCopyS(char16_t* destination, int size, const char16_t* source, int count);
[[nodiscard]] const char16_t* WideStrStr(const char16_t* text, const char16_t* part);
void WideStrUpper(char16_t* text);

/// 16-bit units before the first zero unit, whatever the wide code.
[[nodiscard]] int GetWideStrLength(const char16_t* text);

}  // namespace ReZev
