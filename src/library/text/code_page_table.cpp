/*
 * Converts character values between code pages through lookup tables that meet in UTF-16. Each
 * table code has one slot, filled on request by asking the system's converter about candidate
 * values and recording each answer in both directions. Mapping between two code pages is then two
 * lookups, forward in the source's table and reverse in the destination's. Mapping never fills a
 * table itself, so BuildCharCodeTable has to run first for the codes involved; until then their
 * lookups give 0.
 */
#include "library/text/code_page_table.h"

#include <array>
#include <mutex>

#include "library/text/char_code.h"
#include "platform/system/code_page.h"

namespace ReZev {
namespace {

constexpr int kTableCodes[] = {kCharCodeShiftJis, kCharCodeGb2312,      kCharCodeUhc,
                               kCharCodeBig5,     kCharCodeWindows1252, kCharCodeIso8859_15};
constexpr int kTableCount = static_cast<int>(std::size(kTableCodes));

struct CodePageTables {
  std::array<std::once_flag, kTableCount> built;
  std::array<CodePageTable, kTableCount> tables;
};

// Static storage starts zeroed, so a slot that is not filled yet reads as a code page without
// characters.
[[nodiscard]] CodePageTables& Tables() {
  static CodePageTables tables;
  return tables;
}

[[nodiscard]] int TableIndex(int code) {
  for (int i = 0; i < kTableCount; ++i) {
    if (kTableCodes[i] == code) return i;
  }
  return -1;
}

[[nodiscard]] bool IsSingleByteCode(int code) { return code == kCharCodeWindows1252 || code == kCharCodeIso8859_15; }

// Shift-JIS has single-byte katakana between its two lead ranges, so 0xB1 is decoded alone and
// 0xB141 is never tried. For the other codes each lead from 0x80 up is tried, and pairs the
// decoder rejects keep their 0 entries.
[[nodiscard]] bool StartsTwoByteCharacter(int code, unsigned lead) {
  if (code == kCharCodeShiftJis) return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  return lead >= 0x80;
}

// The eight places where ISO 8859-15 differs from Latin-1, and the letters it puts there.
struct EuroLetter {
  uint8_t byte;
  char16_t letter;
};
constexpr EuroLetter kEuroLetters[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                       {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

void Fill(int code, CodePageTable& table) {
  platform::CodePageDecoder decoder{code == kCharCodeIso8859_15 ? kCharCodeWindows1252 : code};
  const unsigned last = IsSingleByteCode(code) ? 0xFF : 0xFFFF;
  // Ascending order, so that the largest of several code values for one Unicode value is the one kept.
  for (unsigned value = 0; value <= last; ++value) {
    std::optional<char16_t> unit;
    if (value < 0x100) {
      const uint8_t single[] = {static_cast<uint8_t>(value)};
      unit = decoder.DecodeOne(single);
    } else if (StartsTwoByteCharacter(code, value >> 8)) {
      const uint8_t pair[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
      unit = decoder.DecodeOne(pair);
    }
    if (!unit) continue;
    table.forward[value] = *unit;
    table.reverse[*unit] = static_cast<uint16_t>(value);
  }
  // The letters go in after the 1252 pass so that they replace its entries: reverse[0x20AC] is
  // 0x80 from 1252 and becomes 0xA4 here.
  if (code != kCharCodeIso8859_15) return;
  for (const auto [byte, letter] : kEuroLetters) {
    table.forward[byte] = letter;
    table.reverse[letter] = byte;
  }
}

[[nodiscard]] bool IsUnicodeCode(int code) {
  return code == kCharCodeUtf16Le || code == kCharCodeUtf16Be || code == kCharCodeUtf32Le || code == kCharCodeUtf32Be ||
         code == kCharCodeUtf8;
}

[[nodiscard]] uint32_t ToCodePage(uint32_t unicode, int destination_code) {
  // The reverse table ends at 0xFFFF. Callers must have checked IsTableCode, as the table pointer
  // is not tested for null.
  if (unicode > 0xFFFF) return 0;
  return GetCodePageTable(destination_code)->reverse[unicode];
}

constexpr uint32_t kLastByte = 0xFF;

}  // namespace

bool IsTableCode(int code) { return TableIndex(code) >= 0; }

void BuildCharCodeTable(int code) {
  const int index = TableIndex(code);
  if (index < 0) return;
  auto& tables = Tables();
  // A second thread asking for the same code waits here until the fill ends, so the table is
  // complete on return.
  std::call_once(tables.built[index], [&] { Fill(code, tables.tables[index]); });
}

const CodePageTable* GetCodePageTable(int code) {
  const int index = TableIndex(code);
  return index < 0 ? nullptr : &Tables().tables[index];
}

uint32_t MapCodeValue(uint32_t value, int source_code, int destination_code) {
  if (source_code == destination_code) return value;
  if (IsTableCode(source_code)) {
    if (destination_code == kCharCodeAscii) return value <= kLastByte ? value : 0;
    if (value > 0xFFFF) return 0;
    const uint32_t unicode = GetCodePageTable(source_code)->forward[value];
    if (IsUnicodeCode(destination_code)) return unicode;
    // Unicode is the middle step: Shift-JIS 0x82A0 gives U+3042, which GB 2312 holds as 0xA4A2.
    if (IsTableCode(destination_code)) return ToCodePage(unicode, destination_code);
    return 0;
  }
  if (IsUnicodeCode(source_code)) {
    if (IsUnicodeCode(destination_code)) return value;
    if (destination_code == kCharCodeAscii) return value <= kLastByte ? value : 0;
    if (IsTableCode(destination_code)) return ToCodePage(value, destination_code);
    return 0;
  }
  if (source_code == kCharCodeAscii) return value;
  return 0;
}

}  // namespace ReZev
