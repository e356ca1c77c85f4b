/*
 * Copies, joins, measures, compares, searches and case-changes zero-terminated text held in any
 * supported character code. Unit-based functions go through WithUnits, which turns the run-time
 * code into a Units type, so their loops are written once for one-, two- and four-byte units.
 * Functions that must see whole characters walk the bytes with ReadCharacter or StepOver instead.
 * The Api and Wide functions at the end look up their code and forward, except GetWideStrLength.
 * No state is kept here; the caller owns each buffer and supplies terminated text.
 */
#include "library/text/code_string.h"

#include <algorithm>

#include "library/text/char_code.h"
#include "library/text/code_page_table.h"
#include "library/text/code_units.h"

namespace ReZev {
namespace {

// Unit access in a code's size and byte order, chosen once per call.
template <int Size, bool BigEndian>
struct Units {
  static constexpr int kSize = Size;
  // Units are assembled from single bytes, so the text needs no alignment. The result is unsigned
  // and zero-extended, which gives the comparisons their order.
  [[nodiscard]] static uint32_t Get(const void* text, int index) {
    const auto* at = static_cast<const uint8_t*>(text) + index * Size;
    if constexpr (Size == 1) return at[0];
    if constexpr (Size == 2) return units::Load16(at, BigEndian);
    if constexpr (Size == 4) return units::Load32(at, BigEndian);
  }
  static void Copy(void* destination, int to, const void* source, int from) {
    std::copy_n(static_cast<const uint8_t*>(source) + from * Size, Size,
                static_cast<uint8_t*>(destination) + to * Size);
  }
  static void Zero(void* destination, int index) {
    std::fill_n(static_cast<uint8_t*>(destination) + index * Size, Size, uint8_t{0});
  }
  [[nodiscard]] static int Length(const void* text) {
    int length = 0;
    while (Get(text, length) != 0) ++length;
    return length;
  }
};

// Runs `work` with the unit access of `code`; `none` for an unrecognised code.
template <typename Work>
[[nodiscard]] int WithUnits(int code, int none, Work work) {
  switch (code) {
    case kCharCodeUtf16Le:
      return work(Units<2, false>{});
    case kCharCodeUtf16Be:
      return work(Units<2, true>{});
    case kCharCodeUtf32Le:
      return work(Units<4, false>{});
    case kCharCodeUtf32Be:
      return work(Units<4, true>{});
    default:
      // Byte order means nothing for one-byte units, so UTF-8 and the code pages, the two-byte
      // ones included, share this access and are seen byte by byte.
      return GetCharCodeUnitSize(code) == 1 ? work(Units<1, false>{}) : none;
  }
}

// Only for values already known to differ: equal ones would give 1.
[[nodiscard]] int Sign(uint32_t a, uint32_t b) { return a < b ? -1 : 1; }

// Bytes to step over the character at `at`: one unit for a byte or unit that starts none.
[[nodiscard]] int StepOver(const uint8_t* at, int code, uint32_t& value) {
  int length = 0;
  value = units::ReadCharacter(at, code, length);
  // A character that cannot be read has length 0; moving on by one unit instead keeps the callers'
  // loops from standing still.
  return length > 0 ? length : GetCharCodeUnitSize(code);
}

// Folding goes to upper case, which decides the order against the signs between the two alphabets:
// 'a' counts as 0x41 and so sorts before '_' (0x5F).
[[nodiscard]] uint32_t FoldLetter(uint32_t value) { return value >= 'a' && value <= 'z' ? value - 0x20 : value; }

// Walks whole characters, so a trail byte that looks like a letter is left alone: in Shift-JIS,
// 0x83 0x41 is read as the one value 0x8341 and not as an 'A'. A negative Shift wraps in the
// unsigned sum and still lands right: 0x61 - 0x20 gives 0x41.
template <uint32_t First, uint32_t Last, int Shift>
void ChangeCase(int code, void* text) {
  const int unit = GetCharCodeUnitSize(code);
  if (unit < 0) return;
  for (auto* at = static_cast<uint8_t*>(text); !units::IsZeroUnit(at, unit);) {
    uint32_t value = 0;
    const int step = StepOver(at, code, value);
    if (value >= First && value <= Last) (void)PutCodePointUnbounded(value + Shift, code, at);  // The same length.
    at += step;
  }
}

[[nodiscard]] int WideCode() { return GetWideCharCode(); }
[[nodiscard]] int ApiCode() { return GetApiCharCode(); }

}  // namespace

int GetCharByteCount(int code, const void* text) { return GetCodeCharBytes(text, code); }

int CodeStrLength(int code, const void* text) {
  return WithUnits(code, 0, [&](auto units) { return units.Length(text); });
}

void CodeStrCopy(int code, void* destination, const void* source) {
  (void)WithUnits(code, 0, [&](auto units) {  // the work writes its result; no count is wanted
    int i = 0;
    for (; units.Get(source, i) != 0; ++i) units.Copy(destination, i, source, i);
    units.Zero(destination, i);
    return 0;
  });
}

void CodeStrCopyS(int code, void* destination, int size, const void* source) {
  (void)WithUnits(code, 0, [&](auto units) {  // the work writes its result; no count is wanted
    // For UTF-16 a size of 7 becomes 6: at most two units are copied and the third place takes the
    // terminator. A negative size also ends at the check below.
    size -= size % units.kSize;               // Only whole units of the destination are used.
    if (size < units.kSize) return 0;
    int i = 0;
    // The source unit is read before the bound is tested, so the source must be readable one unit
    // beyond the last one copied.
    for (; units.Get(source, i) != 0 && i * units.kSize < size - units.kSize; ++i) {
      units.Copy(destination, i, source, i);
    }
    units.Zero(destination, i);
    return 0;
  });
}

void CodeStrCat(int code, void* destination, const void* source) {
  (void)WithUnits(code, 0, [&](auto units) {  // the work writes its result; no count is wanted
    // The end is found before copying starts, because the copy overwrites the old terminator.
    const int end = units.Length(destination);
    CodeStrCopy(code, static_cast<uint8_t*>(destination) + end * units.kSize, source);
    return 0;
  });
}

void CodeStrCatS(int code, void* destination, int size, const void* source) {
  (void)WithUnits(code, 0, [&](auto units) {  // the work writes its result; no count is wanted
    size -= size % units.kSize;
    if (size < units.kSize) return 0;
    // The destination is scanned without regard to size, so it must already hold a terminator.
    const int used = units.Length(destination) * units.kSize;
    // Past this check at least two units are left, one for text and one for the terminator. In
    // UTF-16 with size 10 and three units present, used is 6 and the remaining 4 bytes take one
    // more unit and the zero.
    if (used >= size - units.kSize) return 0;
    CodeStrCopyS(code, static_cast<uint8_t*>(destination) + used, size - used, source);
    return 0;
  });
}

void CodeStrNCopy(int code, void* destination, const void* source, int count) {
  (void)WithUnits(code, 0, [&](auto units) {  // the work writes its result; no count is wanted
    int i = 0;
    // The count is tested first, so no source unit beyond it is read. The second loop goes on from
    // the same index: "ab" with a count of 5 gives a, b and three zero units.
    for (; i < count && units.Get(source, i) != 0; ++i) units.Copy(destination, i, source, i);
    for (; i < count; ++i) units.Zero(destination, i);
    return 0;
  });
}

void CodeStrNCopyS(int code, void* destination, int size, const void* source, int count) {
  const int unit = GetCharCodeUnitSize(code);
  if (unit < 0 || size < unit) return;
  // The division drops a partial unit: a size of 7 in UTF-16 lowers a count of 10 to 3.
  CodeStrNCopy(code, destination, source, std::min(count, size / unit));
}

int CodeStrCompare(int code, const void* a, const void* b) {
  return WithUnits(code, 0, [&](auto units) {
    for (int i = 0;; ++i) {
      const uint32_t left = units.Get(a, i);
      const uint32_t right = units.Get(b, i);
      // A difference is looked for before the end, so a text that is a prefix of the other sorts
      // first: its terminator, 0, is below any other unit.
      if (left != right) return Sign(left, right);
      if (left == 0) return 0;
    }
  });
}

int CodeStrCompareAscii(int code, const void* a, const char* b) {
  return WithUnits(code, 0, [&](auto units) {
    for (int i = 0;; ++i) {
      const uint32_t left = units.Get(a, i);
      // Without the cast, a byte from 0x80 up could be sign-extended where char is signed, and
      // 0xE9 would no longer equal the unit 0xE9.
      const uint32_t right = static_cast<uint8_t>(b[i]);
      if (left != right) return Sign(left, right);
      if (left == 0) return 0;
    }
  });
}

int CodeStrNCompare(int code, const void* a, const void* b, int count) {
  return WithUnits(code, 0, [&](auto units) {
    for (int i = 0; i < count; ++i) {
      const uint32_t left = units.Get(a, i);
      const uint32_t right = units.Get(b, i);
      if (left != right) return Sign(left, right);
      if (left == 0) return 0;
    }
    return 0;
  });
}

int CodeStrCompareNoCase(int code, const void* a, const void* b) {
  if (GetCharCodeUnitSize(code) < 0) return 0;
  const auto* left_at = static_cast<const uint8_t*>(a);
  const auto* right_at = static_cast<const uint8_t*>(b);
  for (int offset = 0;;) {
    int left_bytes = 0;
    int right_bytes = 0;
    const uint32_t left = FoldLetter(units::ReadCharacter(left_at + offset, code, left_bytes));
    const uint32_t right = FoldLetter(units::ReadCharacter(right_at + offset, code, right_bytes));
    // One offset serves both texts because it moves only when both characters take the same number
    // of bytes.
    if (left == right && left_bytes == right_bytes && left != 0) {
      offset += left_bytes;
      continue;
    }
    // Length is judged before value, so in UTF-8 a one-byte 'z' sorts before any two-byte
    // character.
    if (left_bytes != right_bytes) return left_bytes < right_bytes ? -1 : 1;
    return left == right ? 0 : Sign(left, right);
  }
}

const void* CodeStrChr(int code, const void* text, uint32_t value) {
  const int unit = GetCharCodeUnitSize(code);
  if (unit < 0) return nullptr;
  for (const auto* at = static_cast<const uint8_t*>(text); !units::IsZeroUnit(at, unit);) {
    uint32_t found = 0;
    const int step = StepOver(at, code, found);
    // Value 0 is also what an unreadable character gives, so a search for 0 is refused here and
    // returns null.
    if (found == value && found != 0) return at;
    at += step;
  }
  return nullptr;
}

const void* CodeStrStr(int code, const void* text, const void* part) {
  int found = -1;
  const int unit = WithUnits(code, 0, [&](auto units) {
    // Each start is tried in turn by units, not characters, so in a multi-byte code a match may
    // begin on a trail byte. The inner loop cannot run past the text, as its terminator never
    // equals a non-zero unit of the part.
    for (int start = 0; units.Get(text, start) != 0; ++start) {
      int i = 0;
      while (units.Get(part, i) != 0 && units.Get(text, start + i) == units.Get(part, i)) ++i;
      if (units.Get(part, i) == 0) {
        found = start;
        break;
      }
    }
    return units.kSize;
  });
  // The index counts units and is scaled to bytes here: 3 in UTF-16 is byte 6. For an unrecognised
  // code found is still -1.
  return found < 0 ? nullptr : static_cast<const uint8_t*>(text) + found * unit;
}

void CodeStrLower(int code, void* text) { ChangeCase<'A', 'Z', 0x20>(code, text); }
void CodeStrUpper(int code, void* text) { ChangeCase<'a', 'z', -0x20>(code, text); }

uint32_t ConvertCodePoint(uint32_t value, int source_code, int destination_code) {
  BuildCharCodeTable(source_code);
  BuildCharCodeTable(destination_code);
  return MapCodeValue(value, source_code, destination_code);
}

void ApiStrCatS(char* destination, int size, const char* source) { CodeStrCatS(ApiCode(), destination, size, source); }
int ApiStrCompare(const char* a, const char* b) { return CodeStrCompare(ApiCode(), a, b); }
void ApiStrCopy(char* destination, const char* source) { CodeStrCopy(ApiCode(), destination, source); }
void ApiStrCopyS(char* destination, int size, const char* source) {
  CodeStrCopyS(ApiCode(), destination, size, source);
}
int ApiStrLength(const char* text) { return CodeStrLength(ApiCode(), text); }

void WideStrCat(char16_t* destination, const char16_t* source) { CodeStrCat(WideCode(), destination, source); }
// The size is in bytes although the pointer is to char16_t: an array of 8 elements has a size of
// 16.
void WideStrCatS(char16_t* destination, int size, const char16_t* source) {
  CodeStrCatS(WideCode(), destination, size, source);
}
const char16_t* WideStrChr(const char16_t* text, char16_t value) {
  return static_cast<const char16_t*>(CodeStrChr(WideCode(), text, value));
}
int WideStrCompare(const char16_t* a, const char16_t* b) { return CodeStrCompare(WideCode(), a, b); }
int WideStrCompareNoCase(const char16_t* a, const char16_t* b) { return CodeStrCompareNoCase(WideCode(), a, b); }
void WideStrCopy(char16_t* destination, const char16_t* source) { CodeStrCopy(WideCode(), destination, source); }
void WideStrCopyS(char16_t* destination, int size, const char16_t* source) {
  CodeStrCopyS(WideCode(), destination, size, source);
}
// The two limits differ in kind: size is in bytes, count in code units.
void WideStrNCopyS(char16_t* destination, int size, const char16_t* source, int count) {
  CodeStrNCopyS(WideCode(), destination, size, source, count);
}
const char16_t* WideStrStr(const char16_t* text, const char16_t* part) {
  return static_cast<const char16_t*>(CodeStrStr(WideCode(), text, part));
}
void WideStrUpper(char16_t* text) { CodeStrUpper(WideCode(), text); }

// Reads char16_t directly without asking for the wide code, so it can differ from CodeStrLength:
// "AB" in UTF-32LE gives 1 on a little-endian machine, since the upper half of the first character
// is a zero unit.
int GetWideStrLength(const char16_t* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace ReZev
