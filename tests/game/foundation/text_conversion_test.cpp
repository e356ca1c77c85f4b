/*
 * Checks conversions between UTF-16, UTF-8 and the code pages named by locale strings, along with
 * small helpers for numbers, replacement and UTF-8 checking. Python's codecs serve as the
 * independent reference for the code pages. Many of the converters return pointers into a ring of
 * ten results, kept per function and per thread, so the tests also pin down how long such a
 * pointer stays good.
 */
#include "game/foundation/text_conversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "game/foundation/globals.h"
#include "support/files.h"

namespace {

// Python's codecs give the expected bytes for each code page.
std::string PythonEncode(std::string_view python_text, std::string_view codec) {
  // python_text is pasted in as Python source, so it must bring its own quotes. Writing to the
  // buffer object sends the encoded bytes out untouched.
  return test::RunPython("import sys\nsys.stdout.buffer.write(" + std::string{python_text} + ".encode('" +
                         std::string{codec} + "'))\n");
}

TEST(TextConversion, CodePagesAgreeWithPythonBothWays) {
  struct Case {
    std::string_view locale;
    std::string_view codec;
    std::u16string_view text;
    std::string_view python_text;
  };
  const Case cases[] = {
      {"jpn_jpn.932", "cp932", u"日本語のテキスト、ｶﾅ①", "'日本語のテキスト、ｶﾅ①'"},
      {"KOR_KOR.949", "cp949", u"한국어 텍스트", "'한국어 텍스트'"},
      {"cht_hkg.950", "cp950", u"繁體中文", "'繁體中文'"},
      {"chs_chn.936", "gbk", u"简体中文", "'简体中文'"},
      {"ENU_USA.1252", "cp1252", u"café €", "'café €'"},
  };
  for (const auto& c : cases) {
    const std::string expected = PythonEncode(c.python_text, c.codec);
    EXPECT_EQ(WideToCodePage(c.text, c.locale), expected) << c.locale;
    EXPECT_EQ(std::u16string_view{CodePageToWide(expected, c.locale)}, c.text) << c.locale;
    const std::string utf8 = WideToUtf8(c.text);
    EXPECT_EQ(Utf8ToCodePage(utf8, c.locale), expected) << c.locale;
    // Starts at a value no conversion can report, so a length left unwritten is noticed.
    int32_t length = -1;
    EXPECT_EQ(CodePageToUtf8(expected, &length, c.locale), utf8) << c.locale;
    EXPECT_EQ(length, static_cast<int32_t>(utf8.size()));
  }
}

// Towards a code page, a character without a place becomes "?"; towards UTF-16, bad bytes become
// U+FFFD. The overlong pair gives two of them, one per byte.
TEST(TextConversion, UnrepresentableAndBrokenTextBecomesReplacements) {
  EXPECT_STREQ(WideToCodePage(u"a한b", "jpn_jpn.932"), "a?b");
  EXPECT_EQ(std::u16string_view{Utf8ToWide("a\xFF"
                                           "b")},
            u"a\uFFFDb");
  EXPECT_EQ(std::u16string_view{Utf8ToWide("\xC0\xAE")}, u"\uFFFD\uFFFD");  // Overlong forms are not decoded.
}

TEST(TextConversion, WideToCodePageSkipsALeadingByteOrderMarkOnlyBeforeText) {
  EXPECT_STREQ(WideToCodePage(u"\uFEFFA", "jpn_jpn.932"), "A");
  // The mark in swapped byte order is skipped as well.
  EXPECT_STREQ(WideToCodePage(u"\uFFFEA", "ENU_USA.1252"), "A");
  EXPECT_STREQ(WideToUtf8(u"\uFEFF"), "\xEF\xBB\xBF");
  EXPECT_STREQ(WideToCodePage(u"\uFEFF", "ENU_USA.1252"), "?");  // One unit alone is converted as it is.
}

TEST(TextConversion, EachFunctionsRingKeepsTenResults) {
  std::vector<const char16_t*> results;
  for (int i = 0; i < 10; ++i) results.push_back(Utf8ToWide(std::to_string(i)));
  const char* other = WideToUtf8(u"other");  // Another function's ring.
  // The eleventh result reuses the slot of the first, so results[0] now reads "b" while entries 1
  // to 9 keep their digits.
  const char16_t* eleventh = Utf8ToWide("b");
  EXPECT_EQ(eleventh, results[0]);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(std::u16string_view{results[i]}, std::u16string(1, u'0' + i));
  EXPECT_STREQ(other, "other");
}

TEST(TextConversion, AnotherThreadsConversionsLeaveThisThreadsResultsAlone) {
  const char* mine = Utf8ToCodePage("日本", "jpn_jpn.932");
  std::thread worker{[] {
    // Fifty calls would go round a shared ring of ten five times.
    for (int i = 0; i < 50; ++i) (void)Utf8ToCodePage("other", "ENU_USA.1252");  // only the ring turns
  }};
  worker.join();
  EXPECT_STREQ(mine, "\x93\xFA\x96\x7B");
}

TEST(TextConversion, CodePageToUtf8OfEmptyAndPlainText) {
  int32_t length = -1;
  EXPECT_EQ(CodePageToUtf8("", &length, "jpn_jpn.932"), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(CodePageToUtf8("abc", &length, "jpn_jpn.932"), "abc");
  EXPECT_EQ(length, 3);
  // The length pointer may be null when the caller does not need it.
  EXPECT_EQ(CodePageToUtf8("abc", nullptr, ""), "abc");
}

// The number is read after the first dot, or from the start when there is none. Leading spaces are
// skipped and trailing letters end it, so "a. 65001z" gives 65001, while "a.b.9" gives 0 because
// "b" follows the first dot.
TEST(TextConversion, CodePageFromLocaleName) {
  const std::pair<std::string_view, int> cases[] = {
      {"ENU_USA.1252", 1252}, {"KOR_KOR.949", 949}, {"jpn_jpn.932", 932}, {"", 0},      {"x.", 0},
      {"a. 65001z", 65001},   {"a.-5", -5},         {"437", 437},         {"a.b.9", 0},
  };
  for (const auto& [name, code_page] : cases) EXPECT_EQ(CodePageFromLocaleName(name), code_page) << name;
  EXPECT_EQ(CodePageFromLocaleName(CharsetLocaleName(0)), 932);
  // Indexes 7 to 9 are entries without a code page; the rest lie outside the table, and both kinds
  // give 0.
  for (const int index : {7, 8, 9, 10, 127, -1}) EXPECT_EQ(CodePageFromLocaleName(CharsetLocaleName(index)), 0);
}

TEST(TextConversion, IntToText) {
  // The smallest value has no positive counterpart in 32 bits, so it cannot be printed by negating
  // it first.
  EXPECT_STREQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_STREQ(IntToText(0), "0");
  EXPECT_STREQ(IntToText(2147483647), "2147483647");
}

// Values out of range stop at the nearest limit instead of wrapping: 2147483648 gives INT32_MAX.
// Text without a leading number gives 0.
TEST(TextConversion, LeadingIntegerIsHeldToTheIntRangeAtBothEnds) {
  const std::pair<std::string_view, int32_t> cases[] = {
      {"-2147483648", INT32_MIN},
      {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {" \t+12x", 12},
      {"-0", 0},
      {"", 0},
      {"x1", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingInteger(text), value) << text;
}

TEST(TextConversion, ReplaceAllNeverSearchesItsOwnReplacements) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("one\r\ntwo\r\n", "\r\n", ""), "onetwo");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  // Matches are taken from the left without overlap: two pairs become "b" each and the fifth "a"
  // stays.
  EXPECT_EQ(ReplaceAll("aaaaa", "aa", "b"), "bba");
}

// Checks only that each lead byte has its full count of follow bytes, not whether the decoded
// value is legal. Code that needs strict UTF-8 cannot rely on it.
TEST(TextConversion, IsValidUtf8LooksAtLeadAndFollowBytesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xE3\x81\x82", true},
      {"\xC0\x80", true},  // Overlong, but whole.
      {"\xF7\xBF\xBF\xBF", true},
      {"\xE3\x81", false},
      {"\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"a\xC3", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
  EXPECT_FALSE(IsValidUtf8(nullptr));
}

}  // namespace
