/*
 * Converts text between UTF-8, UTF-16 and code pages, with UTF-16 as the middle step between two
 * byte encodings. Inputs are cut at their first zero, and a conversion that the platform layer
 * cannot do yields an empty text. The pointer-returning functions store results in thread-local
 * rings, while the others return strings or plain values. The integer parser below also reads the
 * code page number out of a locale name.
 */
#include "game/foundation/text_conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>

#include "platform/system/code_page_text.h"

namespace {

constexpr size_t kRingSize = 10;
constexpr int kUtf8 = 65001;
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kSwappedByteOrderMark = 0xFFFE;

template <typename Text>
class StringRing {
 public:
  [[nodiscard]] const typename Text::value_type* Put(Text text) {
    index_ = (index_ + 1) % kRingSize;
    // The new text is complete before it replaces the oldest one. The pointer is taken after the
    // move, since a short string may hold its characters inside the slot itself.
    slots_[index_] = std::move(text);
    return slots_[index_].c_str();
  }

 private:
  std::array<Text, kRingSize> slots_;
  size_t index_ = 0;
};

template <typename Char>
[[nodiscard]] std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> text) {
  return text.substr(0, text.find(Char{0}));
}

[[nodiscard]] std::u16string Decode(int code_page, std::string_view text) {
  return platform::DecodeCodePage(code_page, UpToZero(text)).value_or(std::u16string{});
}

[[nodiscard]] std::string Encode(int code_page, std::u16string_view text) {
  return platform::EncodeCodePage(code_page, UpToZero(text)).value_or(std::string{});
}

}  // namespace

int CodePageFromLocaleName(std::string_view locale_name) {
  const size_t dot = locale_name.find('.');
  // "jpn_jpn.932" and a plain "932" both give 932; a name without a number, such as "C", gives 0.
  const std::string number{dot == std::string_view::npos ? locale_name : locale_name.substr(dot + 1)};
  return LeadingInteger(number, kCSpaces);
}

const char* WideToCodePage(std::u16string_view text, std::string_view locale_name) {
  thread_local StringRing<std::string> ring;
  text = UpToZero(text);
  // Tested after the cut at the first zero, so a byte order mark with nothing behind it counts as
  // lone and stays in the text.
  if (text.size() >= 2 && (text[0] == kByteOrderMark || text[0] == kSwappedByteOrderMark)) text.remove_prefix(1);
  return ring.Put(Encode(CodePageFromLocaleName(locale_name), text));
}

const char16_t* CodePageToWide(std::string_view text, std::string_view locale_name) {
  thread_local StringRing<std::u16string> ring;
  return ring.Put(Decode(CodePageFromLocaleName(locale_name), text));
}

const char16_t* Utf8ToWide(std::string_view text) {
  thread_local StringRing<std::u16string> ring;
  return ring.Put(Decode(kUtf8, text));
}

const char* WideToUtf8(std::u16string_view text) {
  thread_local StringRing<std::string> ring;
  return ring.Put(Encode(kUtf8, text));
}

const char* Utf8ToCodePage(std::string_view text, std::string_view locale_name) {
  thread_local StringRing<std::string> ring;
  return ring.Put(Encode(CodePageFromLocaleName(locale_name), Decode(kUtf8, text)));
}

const char* IntToText(int32_t value) {
  // Far more than needed: the longest value, -2147483648, takes 11 characters. `to_chars`
  // therefore cannot run out of room, but it writes no terminator, so one byte is held back for
  // it.
  constexpr size_t kBufferSize = 256;
  thread_local std::array<std::array<char, kBufferSize>, kRingSize> ring{};
  thread_local size_t index = 0;
  index = (index + 1) % kRingSize;
  char* buffer = ring[index].data();
  *std::to_chars(buffer, buffer + kBufferSize - 1, value).ptr = '\0';
  return buffer;
}

std::string CodePageToUtf8(std::string_view text, int32_t* length, std::string_view locale_name) {
  std::string utf8;
  if (!text.empty() && text[0] != '\0') utf8 = Encode(kUtf8, Decode(CodePageFromLocaleName(locale_name), text));
  // Written for an empty result too, so the caller never keeps an old count.
  if (length) *length = static_cast<int32_t>(utf8.size());
  return utf8;
}

std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement) {
  // An empty pattern matches at every position without moving `from` on, and the loop below would
  // not end.
  if (search.empty()) return text;
  size_t position = text.find(search);
  if (position == std::string::npos) return text;
  // Built anew in one pass: replacing in place moves the rest of a long text once for every match.
  std::string result;
  size_t from = 0;
  for (; position != std::string::npos; position = text.find(search, from)) {
    result.append(text, from, position - from).append(replacement);
    // Continues behind the match in the source text, so matches do not overlap: replacing "aa" by
    // "b" in "aaa" gives "ba".
    from = position + search.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

bool IsValidUtf8(const char* text) {
  if (!text) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    const unsigned lead = *bytes++;
    int follow = 0;
    if (lead < 0x80) {
      follow = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      follow = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3;
    } else {
      // A stray follow byte (0x80 to 0xBF) or a lead of 0xF8 and above ends up here.
      return false;
    }
    for (; follow > 0; --follow, ++bytes) {
      if ((*bytes & 0xC0) != 0x80) return false;  // The terminator fails this test too.
    }
  }
  return true;
}

int32_t LeadingInteger(std::string_view text, std::string_view skipped) {
  size_t at = 0;
  return LeadingInteger(text, at, skipped);
}

// `at` moves past skipped characters and a sign even when no digit follows: "-x" gives 0 and
// leaves `at` at 1. From 0, "12,34" gives 12 and leaves it at 2, on the comma.
int32_t LeadingInteger(std::string_view text, size_t& at, std::string_view skipped) {
  while (at < text.size() && skipped.find(text[at]) != std::string_view::npos) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  // The magnitude is held one past the largest int, which is the smallest int's.
  constexpr int64_t kLargestMagnitude = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Capping at each digit keeps any run of digits inside 64 bits while `at` still passes all of
    // them. "2147483648" ends as 2147483647, and "-2147483649" as -2147483648.
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), kLargestMagnitude);
  }
  return static_cast<int32_t>(negative ? -value : std::min<int64_t>(value, INT32_MAX));
}
