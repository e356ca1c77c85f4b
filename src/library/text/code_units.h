#pragma once

// Reading and writing single characters in each code, shared by the converters, the string functions and the
// printf and scanf engines of this folder.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "library/text/char_code.h"

namespace ReZev::units {

constexpr uint32_t kLastUtf16 = 0x10FFFF;
constexpr uint32_t kLastUtf8 = 0x7FFFFFFF;
constexpr uint32_t kReplacement = '?';

[[nodiscard]] inline bool IsShiftJisLead(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
[[nodiscard]] inline bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

[[nodiscard]] inline uint32_t Load16(const uint8_t* at, bool big_endian) {
  return big_endian ? uint32_t{at[0]} << 8 | at[1] : uint32_t{at[1]} << 8 | at[0];
}
[[nodiscard]] inline uint32_t Load32(const uint8_t* at, bool big_endian) {
  return big_endian ? uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3]
                    : uint32_t{at[3]} << 24 | uint32_t{at[2]} << 16 | uint32_t{at[1]} << 8 | at[0];
}
inline void Store16(uint32_t unit, uint8_t* at, bool big_endian) {
  at[big_endian ? 0 : 1] = static_cast<uint8_t>(unit >> 8);
  at[big_endian ? 1 : 0] = static_cast<uint8_t>(unit);
}
inline void Store32(uint32_t unit, uint8_t* at, bool big_endian) {
  for (int i = 0; i < 4; ++i) at[big_endian ? 3 - i : i] = static_cast<uint8_t>(unit >> (8 * i));
}

/// Bytes of a UTF-8 character by its first byte, the early five- and six-byte forms included; -1 for a byte
/// that cannot start one.
[[nodiscard]] inline int Utf8Length(uint8_t first) {
  if (first < 0x80) return 1;
  if (first < 0xC0) return -1;
  if (first < 0xE0) return 2;
  if (first < 0xF0) return 3;
  if (first < 0xF8) return 4;
  if (first < 0xFC) return 5;
  if (first < 0xFE) return 6;
  return -1;
}

[[nodiscard]] inline uint32_t CombineSurrogates(uint32_t high, uint32_t low) {
  return ((high & 0x3FF) << 10 | (low & 0x3FF)) + 0x10000;
}

[[nodiscard]] inline bool IsZeroUnit(const uint8_t* at, int unit_size) {
  for (int i = 0; i < unit_size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

[[nodiscard]] constexpr int UnitSize(int code) {
  switch (code) {
    case kCharCodeShiftJis:
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
    case kCharCodeUtf8:
      return 1;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
      return 2;
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
      return 4;
    default:
      return -1;
  }
}

/// Bytes of the character that starts at `at`; -1 when none can start there.
[[nodiscard]] inline int CharBytes(const uint8_t* at, int code) {
  switch (code) {
    case kCharCodeShiftJis:
      return IsShiftJisLead(at[0]) ? 2 : 1;
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
      return at[0] >= 0x80 ? 2 : 1;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
      return IsHighSurrogate(Load16(at, code == kCharCodeUtf16Be)) ? 4 : 2;
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
      return 1;
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
      return 4;
    case kCharCodeUtf8:
      return Utf8Length(at[0]);
    default:
      return -1;
  }
}

/// One character as read: its value and bytes. Value 0 with the unit size is the terminator; value 0 with
/// length 0 is a character that cannot be read, and `cut` tells that the end of the text came inside it.
struct Character {
  uint32_t value = 0;
  int length = 0;
  bool cut = false;
};

[[nodiscard]] constexpr bool IsUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
// The smallest value of each UTF-8 length; a smaller one written longer is an overlong form.
constexpr uint32_t kUtf8Least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
// The marks of a UTF-8 first byte by the length of its form.
constexpr uint8_t kUtf8FirstMark[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
// No byte below this continues a two-byte character of 932, 936, 949 or 950.
constexpr uint8_t kLeastTrailByte = 0x40;

/// The UTF-8 character at `at`, reading at most `limit` bytes (negative: up to the terminator). Only a whole
/// form as short as its value allows is read; the early five- and six-byte forms are taken.
[[gnu::always_inline]] [[nodiscard]] inline Character ReadUtf8Char(const uint8_t* at, int64_t limit) {
  const uint8_t first = at[0];
  if (first < 0x80) return {first, 1};
  const int bytes = Utf8Length(first);
  if (bytes < 0) return {};
  // Only whole forms are read; the terminator, or the end of a counted source, inside one cuts it.
  const bool within = limit < 0 || bytes <= limit;
  // The two- and three-byte forms of most text at once; anything amiss takes the careful walk below.
  if (within && bytes <= 3 && IsUtf8Continuation(at[1]) && (bytes == 2 || IsUtf8Continuation(at[2]))) {
    const uint32_t value = bytes == 2 ? (first & 0x1Fu) << 6 | (at[1] & 0x3Fu)
                                      : (first & 0x0Fu) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu);
    if (value < kUtf8Least[bytes]) return {};
    return {value, bytes};
  }
  const int readable = within ? bytes : static_cast<int>(limit);
  static constexpr uint8_t kFirstMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  uint32_t value = first & kFirstMask[bytes];
  for (int i = 1; i < readable; ++i) {
    const uint8_t byte = at[i];
    if (!IsUtf8Continuation(byte)) return {0, 0, byte == 0};
    value = value << 6 | (byte & 0x3F);
  }
  if (!within) return {0, 0, true};
  if (value < kUtf8Least[bytes]) return {};
  return {value, bytes};
}

/// The character at `at` in `Code`, reading at most `limit` bytes (negative: up to the terminator). A UTF-8
/// form must be whole and as short as its value allows; a UTF-16 high surrogate not followed by a low one, and a
/// lead byte followed by a byte that cannot follow it, are read alone, as their own value.
template <int Code>
[[gnu::always_inline]] [[nodiscard]] inline Character DecodeAs(const uint8_t* at, int64_t limit) {
  constexpr int kUnit = UnitSize(Code);
  if constexpr (kUnit < 0) {
    return {};
  } else if constexpr (Code == kCharCodeShiftJis || Code == kCharCodeGb2312 || Code == kCharCodeUhc ||
                       Code == kCharCodeBig5) {
    const uint8_t lead = at[0];
    if (lead == 0) return {0, 1};
    if (Code == kCharCodeShiftJis ? !IsShiftJisLead(lead) : lead < 0x80) return {lead, 1};
    if (limit >= 0 && limit < 2) return {0, 0, true};
    const uint8_t trail = at[1];
    if (trail < kLeastTrailByte) return trail == 0 ? Character{0, 0, true} : Character{lead, 1};
    return {uint32_t{lead} << 8 | trail, 2};
  } else if constexpr (Code == kCharCodeUtf16Le || Code == kCharCodeUtf16Be) {
    constexpr bool kBig = Code == kCharCodeUtf16Be;
    const uint32_t first = Load16(at, kBig);
    if (first == 0) return {0, 2};
    if (!IsHighSurrogate(first) || (limit >= 0 && limit < 4)) return {first, 2};
    const uint32_t second = Load16(at + 2, kBig);
    if (second < 0xDC00 || second > 0xDFFF) return {first, 2};
    return {CombineSurrogates(first, second), 4};
  } else if constexpr (Code == kCharCodeUtf32Le || Code == kCharCodeUtf32Be) {
    return {Load32(at, Code == kCharCodeUtf32Be), 4};
  } else if constexpr (Code == kCharCodeUtf8) {
    return ReadUtf8Char(at, limit);
  } else {
    return {at[0], 1};  // One byte a character; 0 is the terminator.
  }
}

/// Calls `visit` with the code as a compile-time constant (`std::integral_constant`): the one-byte code pages
/// as `kCharCodeAscii`, an unrecognised code as -1.
template <class Visit>
[[gnu::always_inline]] [[nodiscard]] inline decltype(auto) WithCode(int code, Visit&& visit) {
  switch (code) {
    case kCharCodeShiftJis:
      return visit(std::integral_constant<int, kCharCodeShiftJis>{});
    case kCharCodeGb2312:
      return visit(std::integral_constant<int, kCharCodeGb2312>{});
    case kCharCodeUhc:
      return visit(std::integral_constant<int, kCharCodeUhc>{});
    case kCharCodeBig5:
      return visit(std::integral_constant<int, kCharCodeBig5>{});
    case kCharCodeUtf16Le:
      return visit(std::integral_constant<int, kCharCodeUtf16Le>{});
    case kCharCodeUtf16Be:
      return visit(std::integral_constant<int, kCharCodeUtf16Be>{});
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
      return visit(std::integral_constant<int, kCharCodeAscii>{});
    case kCharCodeUtf32Le:
      return visit(std::integral_constant<int, kCharCodeUtf32Le>{});
    case kCharCodeUtf32Be:
      return visit(std::integral_constant<int, kCharCodeUtf32Be>{});
    case kCharCodeUtf8:
      return visit(std::integral_constant<int, kCharCodeUtf8>{});
    default:
      return visit(std::integral_constant<int, -1>{});
  }
}

/// `DecodeAs` for a code known only at run time.
[[nodiscard, gnu::always_inline]] inline Character Decode(const uint8_t* at, int code, int64_t limit) {
  return WithCode(
      code, [&](auto known) __attribute__((always_inline)) { return DecodeAs<known.value>(at, limit); });
}

/// The character at `at`, up to the terminator. `length` becomes its bytes: the unit size at the terminator, 0
/// when no character can be read there (an unrecognised code, a byte that starts none, a damaged or overlong
/// UTF-8 form, or a character cut short by the terminator, which is never read past).
[[nodiscard]] inline uint32_t ReadCharacter(const uint8_t* at, int code, int& length) {
  const Character character = Decode(at, code, -1);
  length = character.length;
  return character.value;
}

/// Characters before the terminator or the first unreadable one, counted in size_t: a text may hold more than an
/// int can count.
[[nodiscard]] inline size_t CountCharacters(const uint8_t* at, int code) {
  size_t count = 0;
  for (int length = 0; ReadCharacter(at, code, length) != 0; at += length) ++count;
  return count;
}

/// Bytes that `value` takes in `code`; 0 when the code cannot hold it or is unrecognised.
[[nodiscard]] inline int EncodedLength(uint32_t value, int code) {
  switch (code) {
    case kCharCodeShiftJis:
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
      return value < 0x100 ? 1 : 2;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
      return value > kLastUtf16 ? 0 : value < 0x10000 ? 2 : 4;
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
      return 1;
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
      return 4;
    case kCharCodeUtf8:
      if (value < 0x80) return 1;
      if (value < 0x800) return 2;
      if (value < 0x10000) return 3;
      if (value <= 0x1FFFFF) return 4;
      if (value <= 0x3FFFFFF) return 5;
      return value <= kLastUtf8 ? 6 : 0;
    default:
      return 0;
  }
}

/// Writes `value` as UTF-8 at `at` in the `length` bytes that `EncodedLength` gave for it.
[[gnu::always_inline]] inline void AppendUtf8(uint32_t value, int length, uint8_t* at) {
  switch (length) {
    case 1:
      at[0] = static_cast<uint8_t>(value);
      return;
    case 2:
      at[0] = static_cast<uint8_t>(0xC0 | value >> 6);
      at[1] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      return;
    case 3:
      at[0] = static_cast<uint8_t>(0xE0 | value >> 12);
      at[1] = static_cast<uint8_t>(0x80 | (value >> 6 & 0x3F));
      at[2] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      return;
    default:
      for (int i = length - 1; i > 0; --i, value >>= 6) at[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      at[0] = static_cast<uint8_t>(kUtf8FirstMark[length] | value);
      return;
  }
}

/// Writes `value` as one UTF-16 unit (`length` 2) or a surrogate pair (4) at `at`.
[[gnu::always_inline]] inline void StoreUtf16(uint32_t value, int length, uint8_t* at, bool big_endian) {
  if (length == 2) {
    Store16(value, at, big_endian);
  } else {
    Store16(0xD800 + ((value - 0x10000) >> 10), at, big_endian);
    Store16(0xDC00 + (value & 0x3FF), at + 2, big_endian);
  }
}
[[gnu::always_inline]] inline void AppendUtf16LE(uint32_t value, int length, uint8_t* at) {
  StoreUtf16(value, length, at, false);
}
[[gnu::always_inline]] inline void AppendUtf16BE(uint32_t value, int length, uint8_t* at) {
  StoreUtf16(value, length, at, true);
}

/// Writes `value` in `Code` at `at`, in the `length` bytes that `EncodedLength` gave for it.
template <int Code>
[[gnu::always_inline]] inline void EncodeAs(uint32_t value, int length, uint8_t* at) {
  if constexpr (Code == kCharCodeUtf8) {
    AppendUtf8(value, length, at);
  } else if constexpr (Code == kCharCodeUtf16Le) {
    AppendUtf16LE(value, length, at);
  } else if constexpr (Code == kCharCodeUtf16Be) {
    AppendUtf16BE(value, length, at);
  } else if constexpr (Code == kCharCodeUtf32Le || Code == kCharCodeUtf32Be) {
    Store32(value, at, Code == kCharCodeUtf32Be);
  } else if constexpr (UnitSize(Code) == 1) {
    if (length == 2) *at++ = static_cast<uint8_t>(value >> 8);
    *at = static_cast<uint8_t>(value);
  }
}

/// Writes `value`, which `EncodedLength` accepted, at `at`: `EncodeAs` for a code known only at run time.
inline void Encode(uint32_t value, int code, uint8_t* at) {
  WithCode(
      code, [&](auto known) __attribute__((always_inline)) {
        if constexpr (known.value < 0) {
          at[0] = static_cast<uint8_t>(value);
        } else {
          EncodeAs<known.value>(value, EncodedLength(value, code), at);
        }
      });
}

}  // namespace ReZev::units
