// The string converter. The pairs between the Unicode codes, Shift-JIS and ASCII each get a converter of their
// own, chosen once per call; every other pair goes character by character through the code-page tables.
#include "library/text/char_code.h"
#include "library/text/code_page_table.h"
#include "library/text/code_units.h"

namespace ReZev {
namespace {

// A source read up to its terminator, or up to `count` code units when that is not negative. A character that
// the count or the terminator cuts short ends the source; a byte that starts no character, or a damaged one,
// reads as '?' and the text goes on after it, so that nothing after it is lost.
struct Source {
  const uint8_t* at;
  int count;
  int consumed = 0;
};

// Bytes that may still be read; -1 up to the terminator.
[[nodiscard]] int64_t Limit(const Source& source, int unit) {
  return source.count < 0 ? -1 : int64_t{source.count - source.consumed} * unit;
}

[[nodiscard]] bool Ended(const Source& source) { return source.count >= 0 && source.consumed >= source.count; }

// Steps over the character read; false at the end of the source.
[[gnu::always_inline]] [[nodiscard]] inline bool Take(Source& source, const units::Character& character, int unit,
                                                      uint32_t& value, bool& unreadable) {
  unreadable = character.length == 0;
  if (unreadable) [[unlikely]] {
    if (character.cut) return false;
    value = units::kReplacement;
    source.at += unit;
    source.consumed += 1;
    return true;
  }
  if (character.value == 0) return false;
  value = character.value;
  source.at += character.length;
  source.consumed += character.length / unit;
  return true;
}

// The next character of a source in `Code`, whose units are `Unit` bytes; false at its end.
template <int Code, int Unit>
[[gnu::always_inline]] [[nodiscard]] inline bool ReadSource(Source& source, uint32_t& value, bool& unreadable) {
  if (Ended(source)) return false;
  return Take(source, units::DecodeAs<Code>(source.at, Limit(source, Unit)), Unit, value, unreadable);
}

// The same for a code known only at run time; an unrecognised one has no characters.
[[nodiscard]] bool ReadSource(Source& source, int code, uint32_t& value, bool& unreadable) {
  const int unit = GetCharCodeUnitSize(code);
  if (unit < 0 || Ended(source)) return false;
  return Take(source, units::Decode(source.at, code, Limit(source, unit)), unit, value, unreadable);
}

template <int Code>
[[gnu::always_inline]] [[nodiscard]] inline bool ReadNext(Source& source, uint32_t& value, const CodePageTable* table) {
  constexpr int kUnit = Code == kCharCodeUtf16Le || Code == kCharCodeUtf16Be   ? 2
                        : Code == kCharCodeUtf32Le || Code == kCharCodeUtf32Be ? 4
                                                                               : 1;
  bool unreadable = false;
  if (!ReadSource<Code, kUnit>(source, value, unreadable)) return false;
  if constexpr (Code == kCharCodeShiftJis) {
    if (!unreadable) value = table->forward[value];
    if (value == 0) value = units::kReplacement;
  }
  return true;
}

// Bytes that the value takes as the destination stores it, which `value` becomes; 0 when the destination cannot
// hold it at all.
template <int Code>
[[gnu::always_inline]] [[nodiscard]] inline int Prepare(uint32_t& value, const CodePageTable* table) {
  if constexpr (Code == kCharCodeShiftJis) {
    if (value > 0xFFFF) return 0;
    value = table->reverse[value];
    if (value == 0) value = units::kReplacement;
    return value < 0x100 ? 1 : 2;
  } else if constexpr (Code == kCharCodeAscii) {
    return value > 0xFF ? 0 : 1;
  } else {
    return units::EncodedLength(value, Code);
  }
}

template <int From, int To>
[[nodiscard]] int ConvertPair(const uint8_t* source_bytes, int count, uint8_t* destination, int size) {
  constexpr int kTerminator = units::UnitSize(To);
  if (destination && size < kTerminator) return 0;
  const CodePageTable* from_table = GetCodePageTable(From);
  const CodePageTable* to_table = GetCodePageTable(To);
  Source source{source_bytes, count};
  int written = 0;
  for (uint32_t value = 0; ReadNext<From>(source, value, from_table);) {
    const int length = Prepare<To>(value, to_table);
    if (length == 0) continue;
    if (!destination) {
      written += length;
    } else if (size - written >= length + kTerminator) {  // What does not fit is left out; a shorter one may.
      units::EncodeAs<To>(value, length, destination + written);
      written += length;
    }
  }
  if (destination) units::Encode(0, To, destination + written);
  return written + kTerminator;
}

using PairConverter = int (*)(const uint8_t*, int, uint8_t*, int);

template <int From>
PairConverter ChooseTo(int to) {
  auto pick = []<int To>() -> PairConverter {
    if constexpr (From == To) {
      return nullptr;
    } else {
      return &ConvertPair<From, To>;
    }
  };
  switch (to) {
    case kCharCodeShiftJis:
      return pick.template operator()<kCharCodeShiftJis>();
    case kCharCodeUtf16Le:
      return pick.template operator()<kCharCodeUtf16Le>();
    case kCharCodeUtf16Be:
      return pick.template operator()<kCharCodeUtf16Be>();
    case kCharCodeAscii:
      return pick.template operator()<kCharCodeAscii>();
    case kCharCodeUtf32Le:
      return pick.template operator()<kCharCodeUtf32Le>();
    case kCharCodeUtf32Be:
      return pick.template operator()<kCharCodeUtf32Be>();
    case kCharCodeUtf8:
      return pick.template operator()<kCharCodeUtf8>();
    default:
      return nullptr;
  }
}

[[nodiscard]] PairConverter ChooseDedicated(int from, int to) {
  switch (from) {
    case kCharCodeShiftJis:
      return ChooseTo<kCharCodeShiftJis>(to);
    case kCharCodeUtf16Le:
      return ChooseTo<kCharCodeUtf16Le>(to);
    case kCharCodeUtf16Be:
      return ChooseTo<kCharCodeUtf16Be>(to);
    case kCharCodeUtf32Le:
      return ChooseTo<kCharCodeUtf32Le>(to);
    case kCharCodeUtf32Be:
      return ChooseTo<kCharCodeUtf32Be>(to);
    case kCharCodeUtf8:
      return ChooseTo<kCharCodeUtf8>(to);
    default:
      return nullptr;
  }
}

// Equal codes: unit by unit, blind to characters, so the size limit or the count can cut one.
[[nodiscard]] int CopyUnits(const uint8_t* source, int count, int code, uint8_t* destination, int size) {
  const int unit = GetCharCodeUnitSize(code);
  if (unit < 0) return -1;
  if (destination && size < unit) return 0;
  int copied = 0;
  for (; (count < 0 || copied < count) && !units::IsZeroUnit(source + copied * unit, unit); ++copied) {
    if (!destination) continue;
    if (copied * unit >= size - unit) break;
    for (int i = 0; i < unit; ++i) destination[copied * unit + i] = source[copied * unit + i];
  }
  if (destination) {
    for (int i = 0; i < unit; ++i) destination[copied * unit + i] = 0;
  }
  return (copied + 1) * unit;
}

// Every other pair. Unlike the dedicated converters this stops at the first character that does not fit, and
// the size bounds the count even when only measuring.
[[nodiscard]] int ConvertByCharacter(const uint8_t* source, int count, int from, uint8_t* destination, int size,
                                     int to) {
  const int terminator = PutCodePoint(0, to, destination, size);
  if (terminator == 0) return 0;
  int written = 0;
  Source reader{source, count};
  for (uint32_t value = 0;;) {
    bool unreadable = false;
    if (!ReadSource(reader, from, value, unreadable)) break;
    uint32_t mapped = unreadable ? value : MapCodeValue(value, from, to);
    if (mapped == 0) mapped = units::kReplacement;
    const int room = size - written;
    const int put = PutCodePoint(mapped, to, destination ? destination + written : nullptr, room);
    if (put == 0) break;
    if (destination && room < put + terminator) break;  // The terminator goes over what was just put.
    written += put;
    if (destination && size - written <= terminator) break;
  }
  return written + PutCodePoint(0, to, destination ? destination + written : nullptr, size - written);
}

}  // namespace

int ConvertCharCodeString(const void* source, int source_count, int source_code, void* destination,
                          int destination_size, int destination_code) {
  BuildCharCodeTable(source_code);
  BuildCharCodeTable(destination_code);
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // A size that is not a whole number of units holds only the whole units in it.
  if (const int unit = GetCharCodeUnitSize(destination_code); unit > 1) destination_size -= destination_size % unit;
  if (source_code == destination_code) return CopyUnits(from, source_count, source_code, to, destination_size);
  if (const PairConverter convert = ChooseDedicated(source_code, destination_code)) {
    return convert(from, source_count, to, destination_size);
  }
  return ConvertByCharacter(from, source_count, source_code, to, destination_size, destination_code);
}

}  // namespace ReZev
