/*
 * Checks the code page tables in both directions against what Python's codecs decode, then pins
 * single values and the mapping between two codes. Python prints pairs of value and unit, which
 * become a map; the test adjusts that map where the system's converter or ISO 8859-15 differs,
 * derives the reverse table from it and compares all 0x10000 entries each way. Each test builds
 * the tables of the codes it needs before it reads or maps through them.
 */
#include "library/text/code_page_table.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

// Every candidate of a code page that Python's codec decodes to one UTF-16 unit, as "value unit" lines.
constexpr const char* kDecodeAll = R"(
import sys
name, code = sys.argv[1], int(sys.argv[2])
def lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC if code == 932 else b >= 0x80
for v in range(1, 0x100 if code in (1252, 32764) else 0x10000):
    if v < 0x100:
        data = bytes([v])
    elif lead(v >> 8):
        data = bytes([v >> 8, v & 0xFF])
    else:
        continue
    try:
        text = data.decode(name)
    except UnicodeDecodeError:
        # Windows' code page 1252 reads the five bytes it has no letter for as the C1 controls of the same
        # number, as the web's windows-1252 does.
        if code not in (1252, 32764) or v not in (0x81, 0x8D, 0x8F, 0x90, 0x9D):
            continue
        text = data.decode('latin-1')
    if len(text) == 1 and ord(text) < 0x10000:
        print(v, ord(text))
)";

using Forward = std::map<unsigned, unsigned>;

// Values Python cannot decode to one unit are simply absent from the map, and so is 0, since the
// script counts from 1. The comparison later reads an absent value as 0, the table's mark for no
// character.
Forward PythonForward(const char* codec, int code) {
  // The arguments go in through the source.
  const std::string source =
      "import sys\nsys.argv = ['', '" + std::string{codec} + "', '" + std::to_string(code) + "']\n" + kDecodeAll;
  std::istringstream lines{test::RunPython(source)};
  Forward forward;
  for (unsigned value, unit; lines >> value >> unit;) forward[value] = unit;
  return forward;
}

// ISO 8859-15's letters, which 32764 puts over those bytes of 1252.
const std::pair<unsigned, unsigned> kEuroLetters[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                                      {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

struct TableCase {
  int code;
  // Names the Python codec that gives the expected values. ISO 8859-15 borrows cp1252 here, and
  // kEuroLetters is laid over the result afterwards.
  const char* codec;
  // Where the system's converter, which the tables are built from, and Python's codec disagree, the values
  // below are the system's: the euro at 0x80 of 936, 0x80 of 950, and the private-use rows C6A1-C8FE of 950.
  bool (*system_differs)(unsigned value);
};

const TableCase kTables[] = {
    {kCharCodeShiftJis, "cp932", [](unsigned) { return false; }},
    {kCharCodeGb2312, "gbk", [](unsigned v) { return v == 0x80; }},
    {kCharCodeUhc, "cp949", [](unsigned) { return false; }},
    {kCharCodeBig5, "cp950", [](unsigned v) { return v == 0x80 || (v >= 0xC6A1 && v <= 0xC8FE); }},
    {kCharCodeWindows1252, "cp1252", [](unsigned) { return false; }},
    {kCharCodeIso8859_15, "cp1252", [](unsigned) { return false; }},
};

TEST(CodePageTable, AgreesWithPythonCodecsAndKeepsTheLargestDuplicate) {
  for (const auto& table_case : kTables) {
    BuildCharCodeTable(table_case.code);
    const CodePageTable& table = *GetCodePageTable(table_case.code);
    Forward expected = PythonForward(table_case.codec, table_case.code);
    for (unsigned value = 0; value < 0x10000; ++value) {
      // For these values the table's own entry becomes the expected one, so the forward check
      // cannot fail on them, but the reverse check still covers them. A zero entry has to stay out
      // of the map, or it would claim reverse[0].
      if (!table_case.system_differs(value)) continue;
      expected.erase(value);
      if (table.forward[value] != 0) expected[value] = table.forward[value];
    }
    uint16_t reverse[0x10000] = {};
    // The map iterates by ascending value, so a later, larger value overwrites a smaller one with
    // the same unit: 0x81E0 and 0x8790 both decode to 0x2252, and 0x8790 remains.
    for (const auto& [value, unit] : expected) reverse[unit] = static_cast<uint16_t>(value);  // Largest stays.
    if (table_case.code == kCharCodeIso8859_15) {
      // This has to follow the loop that fills the reverse table. 0xA4 now decodes to 0x20AC, yet
      // reverse[0xA4] keeps the 0xA4 it got from 1252; with the letters laid in earlier that entry
      // would be lost.
      for (const auto& [byte, letter] : kEuroLetters) {
        expected[byte] = letter;
        reverse[letter] = static_cast<uint16_t>(byte);
      }
    }
    int wrong_forward = 0;
    int wrong_reverse = 0;
    for (unsigned value = 0; value < 0x10000; ++value) {
      const unsigned want = expected.count(value) ? expected[value] : 0;
      // The counter moves only on a mismatch, and each direction reports its first five, so a
      // badly wrong table does not flood the log.
      if (table.forward[value] != want && wrong_forward++ < 5) {
        ADD_FAILURE() << table_case.codec << " forward " << std::hex << value << ": " << table.forward[value] << " not "
                      << want;
      }
      if (table.reverse[value] != reverse[value] && wrong_reverse++ < 5) {
        ADD_FAILURE() << table_case.codec << " reverse " << std::hex << value << ": " << table.reverse[value] << " not "
                      << reverse[value];
      }
    }
  }
}

TEST(CodePageTable, WorkedValues) {
  for (const int code : {kCharCodeShiftJis, kCharCodeIso8859_15, kCharCodeWindows1252}) BuildCharCodeTable(code);
  const auto& japanese = *GetCodePageTable(kCharCodeShiftJis);
  EXPECT_EQ(japanese.forward[0x82A0], 0x3042);
  EXPECT_EQ(japanese.reverse[0x3042], 0x82A0);
  // 0x81 is only the first byte of a two-byte character, so alone it has no unit.
  EXPECT_EQ(japanese.forward[0x81], 0);
  EXPECT_EQ(japanese.reverse[0x2252], 0x8790);  // Also 0x81E0.
  EXPECT_EQ(japanese.reverse[0xFFE2], 0xFA54);  // Also 0x81CA and 0xEEF9.
  const auto& euro = *GetCodePageTable(kCharCodeIso8859_15);
  EXPECT_EQ(euro.forward[0xA4], 0x20AC);
  EXPECT_EQ(euro.forward[0x80], 0x20AC);
  EXPECT_EQ(euro.reverse[0x20AC], 0xA4);
  // Encoding 0x00A4 still gives 0xA4, although that byte decodes to 0x20AC, so this unit does not
  // survive a round trip.
  EXPECT_EQ(euro.reverse[0x00A4], 0xA4);
  EXPECT_EQ(GetCodePageTable(kCharCodeWindows1252)->reverse[0x20AC], 0x80);
}

TEST(MapCodeValue, FollowsTheCodesOnBothSides) {
  BuildCharCodeTable(kCharCodeShiftJis);
  BuildCharCodeTable(kCharCodeUhc);
  struct Case {
    uint32_t value;
    int from, to;
    uint32_t mapped;
  };
  // Zero means no counterpart: 0x1F600 exceeds 16 bits, and 0xB0A1 is a Korean syllable that
  // Shift-JIS lacks. 0x824F passes through U+FF10 to reach 0xA3B0. An unknown code such as 1000
  // gives 0 unless both sides are equal, when the value comes back unchanged.
  const Case cases[] = {
      {0x82A0, kCharCodeShiftJis, kCharCodeUtf8, 0x3042},
      {0xB1, kCharCodeShiftJis, kCharCodeAscii, 0xB1},
      {0x1F600, kCharCodeUtf16Le, kCharCodeShiftJis, 0},
      {0x41, kCharCodeAscii, kCharCodeShiftJis, 0x41},
      {5, kCharCodeShiftJis, 1000, 0},
      {5, 1000, 1000, 5},
      {0x1F600, kCharCodeUtf8, kCharCodeUtf32Be, 0x1F600},
      {0x100, kCharCodeUtf8, kCharCodeAscii, 0},
      {0xB0A1, kCharCodeUhc, kCharCodeShiftJis, 0},
      {0x824F, kCharCodeShiftJis, kCharCodeUhc, 0xA3B0},
      {7, 1000, kCharCodeUtf8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapCodeValue(c.value, c.from, c.to), c.mapped) << std::hex << c.value << ' ' << c.from << "->" << c.to;
  }
}

}  // namespace
}  // namespace ReZev
