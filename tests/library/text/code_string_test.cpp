/*
 * Checks copying, appending, comparing, searching and case changes on strings whose code is passed
 * in, along with the Wide and Api wrappers. Buffers are often filled with '~' and compared beyond
 * the terminator, so a write past the limit shows up. Sizes given to the S functions are bytes,
 * while the counts of the N functions are units of the code. The Api wrappers take their code from
 * SetApiCharCode, which must therefore run before them.
 */
#include "library/text/code_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

TEST(CodeStrCopyS, AlwaysTerminatesAndCanCutACharacter) {
  // Sizes are in bytes and a unit takes two: 4 bytes hold 'a' and the terminator, 2 hold the
  // terminator alone, and 1 or 0 hold no unit, so the buffer stays as it was.
  for (const auto& [size, expected] : {std::pair{4, u"a\0~~"s}, {2, u"\0~~~"s}, {1, u"~~~~"s}, {0, u"~~~~"s}}) {
    std::u16string out = u"~~~~";
    CodeStrCopyS(kCharCodeUtf16Le, out.data(), size, u"abc");
    EXPECT_EQ(out, expected) << size;
  }
  std::vector<char16_t> odd(2, u'~');  // Three bytes hold one unit: the terminator.
  CodeStrCopyS(kCharCodeUtf16Le, odd.data(), 3, u"abc");
  EXPECT_EQ(odd[0], 0);
  EXPECT_EQ(odd[1], u'~');
  std::string out = "~~~~";
  // One of the three bytes goes to the terminator, which leaves the first two bytes of a
  // three-byte character. The call with the unknown code 1000 then changes nothing.
  CodeStrCopyS(kCharCodeUtf8, out.data(), 3, "\xE3\x81\x82");
  EXPECT_EQ(out, "\xE3\x81\0~"s);
  CodeStrCopyS(1000, out.data(), 4, "xyz");
  EXPECT_EQ(out, "\xE3\x81\0~"s);
}

TEST(CodeStrCatS, AppendsOnlyWhereThereIsRoom) {
  std::string full = "abcd\0~~"s;
  // "abcd" and its terminator already fill 5 bytes. A size of 6 leaves room for 'x' but not 'y'.
  CodeStrCatS(kCharCodeShiftJis, full.data(), 5, "x");
  EXPECT_EQ(full, "abcd\0~~"s);
  CodeStrCatS(kCharCodeShiftJis, full.data(), 6, "xy");
  EXPECT_EQ(full, "abcdx\0~"s);
  char16_t wide[8] = u"ab";
  WideStrCat(wide, u"cd");
  // 16 bytes are 8 units: four are taken and one is kept for the terminator, so "efg" fits.
  WideStrCatS(wide, sizeof wide, u"efghij");
  EXPECT_EQ(std::u16string{wide}, u"abcdefg");
}

TEST(CodeStrNCopy, PadsAShortSourceAndLeavesALongOneUnterminated) {
  std::string out = "~~~~~~";
  CodeStrNCopy(kCharCodeShiftJis, out.data(), "ab", 4);
  EXPECT_EQ(out, "ab\0\0~~"s);
  out = "~~~~~~";
  CodeStrNCopy(kCharCodeShiftJis, out.data(), "abcdef", 4);
  EXPECT_EQ(out, "abcd~~");
  std::u16string wide = u"~~~~";
  // The 6 bytes allow 3 units and override the count of 10. As with the plain copy, a source that
  // fills the room gets no terminator.
  CodeStrNCopyS(kCharCodeUtf16Le, wide.data(), 6, u"abcdef", 10);
  EXPECT_EQ(wide, u"abc~");
  WideStrNCopyS(wide.data(), 1, u"xyz", 3);
  EXPECT_EQ(wide, u"abc~");
}

TEST(CodeStrCompare, ComparesUnitsAsUnsignedNumbersInTheCodesByteOrder) {
  struct Case {
    int code;
    std::string a, b;
    int result;
  };
  // Comparing raw bytes would get the UTF-32 row wrong: its first byte 0x00 is below 0xFF, yet the
  // unit is 0x10000 and so the greater. Under an unknown code even different strings compare as 0.
  const Case cases[] = {
      {kCharCodeShiftJis, "a", "b", -1},
      {kCharCodeShiftJis, "\x82", "a", 1},
      {kCharCodeShiftJis, "ab", "abc", -1},
      {kCharCodeShiftJis, "abc", "abc", 0},
      {kCharCodeUtf16Be, "\x01\x00\0\0"s, "\x00\x02\0\0"s, 1},  // 0x0100 against 0x0002.
      {kCharCodeUtf32Le, "\x00\x00\x01\x00\0\0\0\0"s, "\xFF\0\0\0\0\0\0\0"s, 1},
      {1000, "a", "b", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeStrCompare(c.code, c.a.c_str(), c.b.c_str()), c.result) << c.a;
  EXPECT_EQ(CodeStrNCompare(kCharCodeUtf8, "abcx", "abcy", 3), 0);
  EXPECT_EQ(CodeStrNCompare(kCharCodeUtf8, "abcx", "abcy", 4), -1);
  EXPECT_EQ(CodeStrCompareAscii(kCharCodeUtf16Be, "\0A\0B\0\0"s.c_str(), "AB"), 0);
  EXPECT_EQ(CodeStrCompareAscii(kCharCodeUtf16Le, u"AB", "AC"), -1);
  EXPECT_EQ(CodeStrCompareAscii(kCharCodeUtf8, "\xE9", "e"), 1);
}

TEST(CodeStrCompareNoCase, FoldsOnlyAsciiAndSortsShorterCharactersFirst) {
  struct Case {
    const char *a, *b;
    int result;
  };
  // Letters fold to upper case, as the last row shows: '[' is 0x5B, above 'A' (0x41) but below 'a'
  // (0x61), and the result is 1. A two-byte character sorts after 'z' by its length.
  const Case cases[] = {{"abc", "ABD", -1},          {"abc", "ABC", 0}, {"\xC3\xA9", "z", 1},
                        {"\xC3\xA9", "\xC3\x89", 1}, {"abc", "ab", 1},  {"[", "a", 1}};
  for (const auto& c : cases) EXPECT_EQ(CodeStrCompareNoCase(kCharCodeUtf8, c.a, c.b), c.result) << c.a;
  EXPECT_EQ(WideStrCompareNoCase(u"Straße", u"STRASSE"), 1);
}

TEST(CodeStrChr, FindsWholeCharacters) {
  const char* text =
      "a\xE3\x81\x82"
      "b";
  EXPECT_EQ(CodeStrChr(kCharCodeUtf8, text, 0x3042), text + 1);
  EXPECT_EQ(CodeStrChr(kCharCodeUtf8, text, 'b'), text + 4);
  EXPECT_EQ(CodeStrChr(kCharCodeUtf8, text, 0x82), nullptr);  // A byte inside a character is not one.
  const char* japanese =
      "\x82\x61"
      "a";  // A Shift-JIS character whose second byte is 'a'.
  EXPECT_EQ(CodeStrChr(kCharCodeShiftJis, japanese, 'a'), japanese + 2);
  const char16_t* wide = u"x😀\xF600";
  // The cast cuts 0x1F600 to 0xF600, so the search must pass over the emoji, which takes two units
  // after the 'x', and find the single unit 0xF600 at index 3.
  EXPECT_EQ(WideStrChr(wide, static_cast<char16_t>(0x1F600)), wide + 3);
}

TEST(CodeStrStr, FindsUnitRuns) {
  const char* text = "abcabd";
  EXPECT_EQ(CodeStrStr(kCharCodeUtf8, text, "abd"), text + 3);
  EXPECT_EQ(CodeStrStr(kCharCodeUtf8, text, ""), text);
  // An empty search text matches at the start of a string, but not in a string that is itself
  // empty.
  EXPECT_EQ(CodeStrStr(kCharCodeUtf8, "", ""), nullptr);
  EXPECT_EQ(CodeStrStr(kCharCodeUtf8, text, "abx"), nullptr);
  const char16_t* wide = u"path/to/file";
  EXPECT_EQ(WideStrStr(wide, u"to"), wide + 5);
}

TEST(CodeStrCase, ChangesAsciiLettersInPlace) {
  std::string text = "a\xC3\xA9z[";
  CodeStrUpper(kCharCodeUtf8, text.data());
  EXPECT_EQ(text, "A\xC3\xA9Z[");
  CodeStrLower(kCharCodeUtf8, text.data());
  EXPECT_EQ(text, "a\xC3\xA9z[");
  std::string japanese =
      "\x82\x61"
      "b";  // The second byte of the character stays.
  CodeStrUpper(kCharCodeShiftJis, japanese.data());
  EXPECT_EQ(japanese,
            "\x82\x61"
            "B");
  std::string big = "\0a\0b\0\0"s;
  CodeStrUpper(kCharCodeUtf16Be, big.data());
  EXPECT_EQ(big, "\0A\0B\0\0"s);
  std::u16string wide = u"mixed Case";
  WideStrUpper(wide.data());
  EXPECT_EQ(wide, u"MIXED CASE");
}

TEST(CodeStringWrappers, WorkInTheChosenCodes) {
  // The length follows from the first byte alone, so 0xE3 promises 3 although no more bytes follow
  // it. 0x80 can only continue a character and gives -1.
  EXPECT_EQ(GetCharByteCount(kCharCodeUtf8, "\xE3"), 3);
  EXPECT_EQ(GetCharByteCount(kCharCodeUtf8, "\x80"), -1);
  EXPECT_EQ(GetCharByteCount(1000, "a"), -1);
  EXPECT_EQ(CodeStrLength(kCharCodeUtf32Le, U"ab😀"), 3);
  // Units are counted here, not characters, so the emoji adds two.
  EXPECT_EQ(GetWideStrLength(u"ab😀"), 4);
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  char out[8];
  ApiStrCopyS(out, sizeof out, "abcdefghij");
  EXPECT_STREQ(out, "abcdefg");
  ApiStrCopy(out, "ab");
  ApiStrCatS(out, sizeof out, "cd");
  EXPECT_EQ(ApiStrLength(out), 4);
  EXPECT_EQ(ApiStrCompare(out, "abcd"), 0);
  // the code is set or refused; the tests read what follows
  (void)SetApiCharCode(1000);  // Every narrow wrapper now does nothing.
  EXPECT_EQ(ApiStrLength(out), 0);
}

TEST(ConvertCodePoint, BuildsTheTablesItNeeds) {
  // No table is built beforehand, unlike in the tests of MapCodeValue; the conversion sees to that
  // itself.
  EXPECT_EQ(ConvertCodePoint(0x82A0, kCharCodeShiftJis, kCharCodeUtf16Le), 0x3042u);
  EXPECT_EQ(ConvertCodePoint(0x3042, kCharCodeUtf8, kCharCodeShiftJis), 0x82A0u);
  EXPECT_EQ(ConvertCodePoint(0x20AC, kCharCodeUtf8, kCharCodeIso8859_15), 0xA4u);
  EXPECT_EQ(ConvertCodePoint(0xD55C, kCharCodeUtf8, kCharCodeShiftJis), 0u);
}

}  // namespace
}  // namespace ReZev
