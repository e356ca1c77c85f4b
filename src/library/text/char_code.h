#pragma once

#include <cstdint>

namespace ReZev {

/// Code identifiers of the text that crosses the library. Any other number is an unrecognised code: it has no
/// unit size, and no character can be read from or written in it.
enum CharCodeId : int {
  kCharCodeShiftJis = 932,
  kCharCodeGb2312 = 936,
  kCharCodeUhc = 949,
  kCharCodeBig5 = 950,
  kCharCodeUtf16Le = 1200,
  kCharCodeUtf16Be = 1201,
  kCharCodeWindows1252 = 1252,
  kCharCodeIso8859_15 = 32764,  ///< 1252 with the eight letters of ISO 8859-15 in their places.
  kCharCodeAscii = 32765,
  kCharCodeUtf32Le = 32766,
  kCharCodeUtf32Be = 32767,
  kCharCodeUtf8 = 65001,
};

// A character value is the Unicode scalar value in the Unicode codes, the code's own value (a byte, or first
// byte x 256 + second byte) in 932, 936, 949 and 950, and the byte in 1252, 32764 and 32765. 0 is the
// terminator, or a character that could not be read.

/// Converts a string. Counts are in code units (negative: up to the terminator); sizes in bytes, terminator
/// included, of which only whole units of the destination are used. Returns the bytes written, or that would be written
/// when `destination` is null; 0 when not even a terminator fits or the destination code is unrecognised; -1
/// when both codes are the same unrecognised one. A character that the destination's code page lacks, and a
/// source byte that starts no character or a damaged one, becomes '?'; one that the destination cannot hold at
/// all (U+1F600 in Shift-JIS) is left out. Between equal codes the units are copied as they are.
[[nodiscard]] int ConvertCharCodeString(const void* source, int source_count, int source_code, void* destination,
                                        int destination_size, int destination_code);

/// 1, 2 or 4 bytes; -1 for an unrecognised code.
[[nodiscard]] int GetCharCodeUnitSize(int code);
/// Bytes of the character at `text` (1 to 6); -1 when no character starts there or the code is unrecognised.
[[nodiscard]] int GetCodeCharBytes(const void* text, int code);
/// The character at `text`. `bytes` receives its length: the unit size for the terminator, 0 when unreadable
/// (a byte that starts no character, a damaged or overlong UTF-8 form, or one cut short by the terminator).
[[nodiscard]] uint32_t GetCodePoint(const void* text, int code, int* bytes);
/// As `GetCodePoint`, and adds the code units the character spans to `*unit_counter`.
[[nodiscard]] uint32_t ReadCodePoint(const void* text, int code, int* bytes, int* unit_counter);
/// Writes one character into `buffer` (null: measure only). Returns its bytes, 0 when it needs more than `size`
/// or cannot be written in the code. The value 0 writes the terminator.
[[nodiscard]] int PutCodePoint(uint32_t value, int code, void* buffer, int size);
[[nodiscard]] int PutCodePointUnbounded(uint32_t value, int code, void* buffer);

/// The character after the first `count` ones (the terminator for a string of exactly `count`), or null.
[[nodiscard]] const void* CodeStrCharPointer(const void* text, int code, int count);
/// Characters before the terminator or the first unreadable one, held at the int range's top.
[[nodiscard]] int CodeStrCharCount(const void* text, int code);
/// Stores the string's character values and a closing 0 into `values` (null: measure only). Returns the bytes
/// that takes: 4 per character and 4 for the closing 0; -1 for a text of more than 2^29 characters, whose bytes
/// an int cannot tell (the values are stored all the same; `units::CountCharacters` counts any text).
[[nodiscard]] int CodeStrToCodePoints(const void* text, int code, uint32_t* values);

/// The code of the library's 8-bit text arguments and results, its wide code (1200), and the charset index
/// (1 for 932, 2 for 949, 3 for 950, 4 for 936, 5 for 1252, 6 for 32764, 7 for 65001). The getters choose the
/// defaults first when nothing was chosen yet.
[[nodiscard]] int GetApiCharCode();
[[nodiscard]] int GetWideCharCode();
[[nodiscard]] int GetCharSetIndex();
/// Sets the API char code and derives the charset index; sets the wide code to 1200 when it is still unset.
/// The code is not checked: an unrecognised one makes every narrow-string wrapper do nothing. Returns 0.
[[nodiscard]] int SetApiCharCode(int code);
/// Store the charset index and the wide code as they are; `SetDefaultCharCodes` keeps a charset index once set.
void SetCharSetIndex(int index);
void SetWideCharCode(int code);
void ApplyApiCharCode(int code);
/// When no API char code was chosen, chooses it from the system's default code page (932 unless that is 936,
/// 949, 950, 1252 or 32764) and sets the wide code to 1200. Does nothing afterwards.
void SetDefaultCharCodes();

/// The current directory in the wide code, always terminated. Whole or empty: a folder longer than 1023 UTF-16
/// units, or one that does not fit `size` bytes, gives an empty text, since cut short it would name another folder.
/// Returns `buffer`.
[[nodiscard]] void* GetCurrentDirWide(void* buffer, int size);
/// 0 on success, -1 when the system refuses the directory (it stays unchanged).
[[nodiscard]] int SetCurrentDirWide(const void* path);

}  // namespace ReZev
