#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Conversions between the game's UTF-8, wide (UTF-16) text and the code page of the game's charset, which data
// files, saves, downloads and the debug window use. A charset locale name such as "jpn_jpn.932" names the code
// page after its "."; an empty name is the system's default. Every text is read up to its first zero.
//
// The functions that return pointers keep their results in a ring of 10 per function and per thread: a result
// stays valid through the next 9 calls of the same function on the same thread, and no call of another function
// or on another thread disturbs it. Text that the target cannot hold becomes "?" (U+FFFD for broken input).

[[nodiscard]] const char* WideToCodePage(std::u16string_view text, std::string_view locale_name);
[[nodiscard]] const char16_t* CodePageToWide(std::string_view text, std::string_view locale_name);
[[nodiscard]] const char16_t* Utf8ToWide(std::string_view text);
[[nodiscard]] const char* WideToUtf8(std::u16string_view text);
[[nodiscard]] const char* Utf8ToCodePage(std::string_view text, std::string_view locale_name);
/// The decimal text of `value`.
[[nodiscard]] const char* IntToText(int32_t value);

/// The text in UTF-8; `length`, when given, receives its byte count.
[[nodiscard]] std::string CodePageToUtf8(std::string_view text, int32_t* length, std::string_view locale_name);

/// The code page that a charset locale name names: the number after the first "." (or from the start when there
/// is none), read as a leading integer after the C library's spaces; 0 when there is no number.
[[nodiscard]] int CodePageFromLocaleName(std::string_view locale_name);

/// Characters that a leading integer may follow: the layer texts' blanks, and what the C library's atoi skips.
inline constexpr std::string_view kLeadingBlanks = " \t";
inline constexpr std::string_view kCSpaces = " \t\n\v\f\r";

/// The decimal integer at the start of `text`: characters of `skipped` skipped, an optional sign, digits up to the
/// first other character, held to the int range; 0 when nothing is readable.
[[nodiscard]] int32_t LeadingInteger(std::string_view text, std::string_view skipped = kLeadingBlanks);
/// The same, from `at`, which is left after the last digit read.
[[nodiscard]] int32_t LeadingInteger(std::string_view text, size_t& at, std::string_view skipped = kLeadingBlanks);

/// `text` with every occurrence of `search` replaced; inserted replacements are not searched again. An empty
/// search text changes nothing.
[[nodiscard]] std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement);

/// True when the zero-terminated text is made of whole UTF-8 sequences by their lead and follow bytes; overlong
/// forms and surrogates are not looked for. Null gives false.
[[nodiscard]] bool IsValidUtf8(const char* text);
