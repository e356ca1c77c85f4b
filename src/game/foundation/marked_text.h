#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Marked text carries formatting as marker blocks inside 8-bit text: the byte 0x01, a length byte L counting the
// bytes after the 0x01 (itself included, at most 15), a code byte and L - 2 argument bytes. 0x01 0x02 0x01 is a
// backslash that the author typed as text. Older saves and data carry a two-byte form (0x01, code) that
// `UpgradeTextMarkers` brings up to date. A block cut short by the end of a damaged text ends the text there.

constexpr char kMarkerStart = 0x01;
constexpr int kLongestMarkerLength = 15;
enum MarkerCode : uint8_t {
  kMarkerBackslash = 0x01,
  kMarkerRuby = 0x09,        // followed in the text by "first part,second part]"
  kMarkerImage = 0x17,       // followed by "argument]"
  kMarkerImageSized = 0x22,  // followed by "argument]"
};
constexpr std::string_view kEscapedBackslash = "\x01\x02\x01";

/// Position of the first match at or after `start`, or -1. A pattern of 1 to 3 bytes that does not begin with
/// 0x01 steps over blocks, so it never matches inside their arguments; a longer one is searched as plain bytes.
[[nodiscard]] int32_t FindInMarkedText(std::string_view text, std::string_view pattern, int32_t start);

/// The text without its blocks; a ruby block keeps its first part, and an image block drops its argument.
[[nodiscard]] std::string MarkedTextToPlain(std::string_view text);

/// Text in the charset's code page to UTF-8 with every block unchanged. A length byte above 15 makes the whole
/// text count as unmarked.
[[nodiscard]] std::string MarkedTextToUtf8(std::string_view text, std::string_view locale_name);

/// Display width of zero-terminated UTF-8 text in half-width cells: 1 for an ASCII character and for the half- and
/// full-width forms (U+FF00 to U+FFFF), 2 for any other character.
[[nodiscard]] int32_t CountTextWidth(const char* text);

/// The text with two-byte blocks of the older form replaced by the current form.
[[nodiscard]] std::string UpgradeTextMarkers(std::string text);

/// The text with every escaped backslash turned back into a backslash.
[[nodiscard]] std::string RestoreBackslashes(std::string text);
