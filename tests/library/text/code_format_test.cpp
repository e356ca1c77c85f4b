#include "library/text/code_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

// Formats in UTF-8, with 8-bit string arguments in UTF-8 and wide ones in UTF-16.
template <typename... Arguments>
std::string Ours(const char* format, Arguments... arguments) {
  char out[2048];
  (void)CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, out, sizeof out, format,
                     arguments...);  // The text is what is compared.
  return out;
}

template <typename... Arguments>
std::string Glibc(const char* format, Arguments... arguments) {
  char out[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, sizeof out, format, arguments...);
#pragma GCC diagnostic pop
  return out;
}

// Where the engine departs from the C library on purpose, by format and argument.
struct Departure {
  const char* format;
  double value;
  const char* ours;
};

const Departure kIntegerDepartures[] = {
    {"%#x", 0, "0x0"},                                             // The prefix is added for zero too.
    {"%#X", 0, "0X0"},    {"%#o", 0, "00"},     {"%.0d", 0, "0"},  // A precision of 0 still shows a zero.
    {"%.0x", 0, "0"},     {"%#5x", 0, "  0x0"}, {"%-#8o", 0, "00      "},
    {"%#.3o", 8, "0010"},  // The octal prefix comes before the precision zeros, not in their place.
    {"%#.3o", 0, "0000"}, {"%#.3o", 7, "0007"}, {"%#.3o", 42, "0052"},
};

TEST(CodeFormatV, AgreesWithGlibcOnIntegersApartFromItsDepartures) {
  const char* formats[] = {"%d",    "%5d", "%-5d", "%05d", "%+d", "% d",  "%.0d",  "%.3d",    "%08.3d",
                           "%-+6d", "%u",  "%+u",  "%x",   "%#x", "%#X",  "%o",    "%#o",     "%#u",
                           "%hd",   "%hu", "%hx",  "%.0x", "%i",  "%#5x", "%-#8o", "%010.4x", "%#.3o"};
  const int values[] = {0, 7, 8, 42, -1, 255, 70000, INT_MIN, INT_MAX};
  for (const char* format : formats) {
    for (const int value : values) {
      std::string expected = Glibc(format, value);
      for (const auto& departure : kIntegerDepartures) {
        if (std::string{departure.format} == format && departure.value == value) expected = departure.ours;
      }
      EXPECT_EQ(Ours(format, value), expected) << format << " of " << value;
    }
  }
  for (const char* format : {"%lld", "%llx", "%llu", "%20lld", "%-+24lld", "%.30llo"}) {
    for (const long long value : {0LL, -1LL, LLONG_MIN, LLONG_MAX, 9999999999LL}) {
      EXPECT_EQ(Ours(format, value), Glibc(format, value)) << format << " of " << value;
    }
  }
}

TEST(CodeFormatV, HasTheLengthModifiersOfItsOwnPlatform) {
  EXPECT_EQ(Ours("%I64d|%I64x", -9223372036854775807LL - 1, -1LL), "-9223372036854775808|ffffffffffffffff");
  EXPECT_EQ(Ours("%ld %lu %I32d %wd", -5, 4000000000u, 6, 7), "-5 4000000000 6 7");  // Long is 32-bit.
  EXPECT_EQ(Ours("%hd", 70000), "4464");
  EXPECT_EQ(Ours("%lhd", 70000), "4464");  // A later length modifier replaces an earlier one.
  // Pointers show 32 bits.
  EXPECT_EQ(Ours("%p|%#p|%12p", reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF87654321}),
                 reinterpret_cast<void*>(uintptr_t{0xAB}), reinterpret_cast<void*>(uintptr_t{1})),
            "87654321|0X000000AB|    00000001");
}

TEST(CodeFormatV, DropsAMalformedConversionAndPrintsTheRestAsText) {
  struct Case {
    std::string got, expected;
  };
  const Case cases[] = {
      {Ours("%ll016x|%d", 5), "016x|5"},  // Nothing after the length modifier but the letter.
      {Ours("%-%d", 5), "5"},
      {Ours("%y%d", 5), "y5"},
      {Ours("a%Zb%nc%d", 5), "abc5"},
      {Ours("50%"), "50"},
      {Ours("100%%"), "100%"},
      {Ours("%*d|%-*d|%.*d", -5, 3, 4, 1, -2, 9), "3|1   |9"},
      {Ours("%*d", 4, 3), "   3"},
      {Ours("%+-5d|", 3), "+3   |"},
      {Ours("%5+d", 3), "+d"},  // A flag after the width ends the conversion.
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The C library's text of a double, turned into the engine's conventions: three exponent digits, -0 shown as
// 0, six hexadecimal places by default and a lower-case x in %A.
std::string GlibcWithOwnConventions(const char* format, double value) {
  std::string conversion = format;
  if ((conversion.back() == 'a' || conversion.back() == 'A') && conversion.find('.') == std::string::npos) {
    conversion.insert(conversion.size() - 1, ".6");
  }
  const double shown = value == 0 ? 0.0 : value;
  const std::regex two_digit_exponent{"([eE][-+])([0-9][0-9])\\b"};
  std::string text = Glibc(conversion.c_str(), shown);
  if (std::regex_search(text, two_digit_exponent)) {
    // The exponent's third digit takes one place of the width.
    std::smatch width;
    if (std::regex_search(conversion, width, std::regex{"[1-9][0-9]*"}) &&
        static_cast<size_t>(width.position(0)) < conversion.find('.')) {
      conversion.replace(width.position(0), width.length(0), std::to_string(std::stoi(width.str(0)) - 1));
      text = Glibc(conversion.c_str(), shown);
    }
    text = std::regex_replace(text, two_digit_exponent, "$010$2");
  }
  text = std::regex_replace(text, std::regex{"0X"}, "0x");
  return text;
}

// The text is built with plain double arithmetic, so it may differ from the exactly rounded one by one unit
// in the last place.
bool SameUpToTheLastPlace(const std::string& ours, const std::string& exact) {
  if (ours == exact) return true;
  if (ours.size() != exact.size()) return false;
  unsigned __int128 a = 0, b = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ours[i]));
    if (digit != static_cast<bool>(std::isdigit(static_cast<unsigned char>(exact[i])))) return false;
    if (!digit && ours[i] != exact[i]) return false;
    if (!digit && (ours[i] == 'e' || ours[i] == 'E' || ours[i] == 'p')) break;
    if (digit) a = a * 10 + (ours[i] - '0'), b = b * 10 + (exact[i] - '0');
  }
  return a + 1 == b || b + 1 == a;
}

TEST(CodeFormatV, AgreesWithGlibcOnFloatingTextApartFromItsConventions) {
  const char* formats[] = {"%f",    "%.0f",   "%.2f",  "%.1f", "%#.0f", "%+.1f", "%08.2f",  "%-8.2f",  "%e",
                           "%E",    "%.0e",   "%#.0e", "%.3e", "%g",    "%G",    "%#g",     "%.0g",    "%.3g",
                           "%.10g", "%10.4f", "% f",   "%a",   "%A",    "%.3a",  "%-12.1e", "%012.3e", "%+g"};
  // No value here is an exact half at any of these precisions: those round down (next test).
  const double values[] = {0, -0.0, 0.126, 0.96, 1.0, 3.0, 0.1, 5.0, 100000, 1e6, 0.0001, 1e-5, 123456789, 12345.678,
                           1e-300, 6.02e23, -0.0001234, 2.0 / 3, 1e100, -7.123456, 99999.96, 0.000987654321,
                           // Whole and short numbers whose digits the double arithmetic reads just below them.
                           79528, 23802, 4902.5, 2504.125, 359720};
  for (const char* format : formats) {
    for (const double value : values) {
      // Beyond about 17 significant digits the fixed form shows what double arithmetic makes of the digits.
      if (std::string_view{format}.ends_with('f') && std::fabs(value) > 1e17) continue;
      const std::string ours = Ours(format, value);
      const std::string expected = GlibcWithOwnConventions(format, value);
      EXPECT_TRUE(SameUpToTheLastPlace(ours, expected))
          << format << " of " << value << ": " << ours << " not " << expected;
    }
  }
}

TEST(CodeFormatV, RoundingNextToTheLargestDoubleCarriesInTheDigits) {
  // Adding the rounding unit to these values leaves the doubles; the text still ends, with the C library's digits.
  const double largest = std::numeric_limits<double>::max();
  for (const char* format : {"%.0e", "%.3e", "%e", "%.1g", "%.0g", "%g", "%.3G", "%+.2E"}) {
    for (const double value : {largest, -largest, 1.7e308, 9.96e307}) {
      const std::string ours = Ours(format, value);
      const std::string expected = GlibcWithOwnConventions(format, value);
      EXPECT_TRUE(SameUpToTheLastPlace(ours, expected))
          << format << " of " << value << ": " << ours << " not " << expected;
    }
  }
  // In hexadecimal 1.fff... carries to 2.000...: the first digit is 1 a power of two further up.
  EXPECT_EQ(Ours("%a", largest), "0x1.000000p+1024");
  EXPECT_EQ(Ours("%.0A", largest), "0x1P+1024");
  EXPECT_EQ(Ours("%.3a", -largest), "-0x1.000p+1024");
  EXPECT_EQ(Ours("%.13a", largest), Glibc("%.13a", largest));  // Every place shown: nothing to round.
}

TEST(CodeFormatV, RoundsAnExactHalfDownAndShowsItsOwnForms) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"%f", 1.5, "1.500000"},
      {"%.0f", 2.5, "2"},
      {"%.0f", 3.5, "3"},
      {"%.0f", -3.5, "-3"},
      {"%.2f", 0.125, "0.12"},
      {"%.1f", 0.25, "0.2"},
      {"%.1f", 0.96, "1.0"},
      {"%#.0f", 2.0, "2."},
      {"%f", -0.0, "0.000000"},
      {"%+.1f", 2.25, "+2.2"},
      {"%08.2f", -3.5, "-0003.50"},
      {"%-8.2f", 3.5, "3.50    "},
      {"%e", 12345.678, "1.234568e+004"},
      {"%E", 0.0, "0.000000E+000"},
      {"%.0e", 5.0, "5e+000"},
      {"%.0e", 2.5, "2e+000"},
      {"%#.0e", 5.0, "5.e+000"},
      {"%g", 100000, "100000"},
      {"%g", 1e6, "1e+006"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 1e-5, "1e-005"},
      {"%g", 123456789, "1.23457e+008"},
      {"%#g", 1.5, "1.50000"},
      {"%G", 1e-5, "1E-005"},
      {"%.0g", 0.5, "0.5"},
      {"%.1g", 2.5, "2"},
      {"%a", 1.0, "0x1.000000p+0"},
      {"%A", 3.0, "0x1.800000P+1"},
      {"%a", 0.0, "0x0.000000p+0"},
      {"%a", 0.1, "0x1.99999ap-4"},
      {"%.0a", 1.5, "0x1p+0"},
      {"%g", 12345.678, "12345.7"},
      {"%.3g", 1.256, "1.26"},  // Rounded once, not again when the digits are laid out in the fixed form.
  };
  for (const auto& c : cases) EXPECT_EQ(Ours(c.format, c.value), c.text) << c.format << " of " << c.value;
}

TEST(CodeFormatV, WritesInfinitiesAndNansInTheStoredForm) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"%f", infinity, "1.#INF00"},
      {"%10f", infinity, "  1.#INF00"},
      {"%e", infinity, "1.#INF00e+000"},
      {"%g", infinity, "1.#INF"},
      {"%.0f", infinity, "1"},
      {"%#.0f", infinity, "1."},
      {"%.3f", infinity, "1.#IO"},
      {"%a", infinity, "001.#INF00p+0"},
      {"%f", -infinity, "-1.#INF00"},
      {"%.1f", infinity, "1.$"},
      {"%.2f", infinity, "1.#J"},
      {"%.4f", infinity, "1.#INF"},
      {"%f", nan, "1.#QNAN0"},
      {"%.2f", nan, "1.#R"},
      {"%+f", nan, "+1.#QNAN0"},
      {"%f", -nan, "1.#QNAN0"},
      {"%.3f", nan, "1.#QO"},
      {"%.4f", nan, "1.#QNB"},
      {"%G", nan, "1.#QNAN"},
      {"%E", -infinity, "-1.#INF00E+000"},
      {"%-10.2f|", nan, "1.#R      |"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ours(c.format, c.value), c.text) << c.format << " of " << c.value;
}

TEST(CodeFormatV, SizesAreInUnitsAndTheTextIsAlwaysTerminated) {
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), u'~');
  EXPECT_EQ(WideSNPrintf(out, 4, u"abcdef"), 3);
  EXPECT_EQ(std::u16string(out, 5), u"abc\0~"s);
  EXPECT_EQ(WideSNPrintf(out, 1, u"abcdef"), 0);
  EXPECT_EQ(out[0], 0);
  out[0] = u'~';
  EXPECT_EQ(WideSNPrintf(out, 0, u"abcdef"), 0);
  EXPECT_EQ(out[0], u'~');
  EXPECT_EQ(WideSNPrintf(out, 8, u"%d|%s", 123456, u"xyz"), 7);
  EXPECT_EQ(std::u16string{out}, u"123456|");

  // A character that does not fit is left out, and a shorter one after it still goes in.
  char narrow[8];
  EXPECT_EQ(CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, narrow, 6, "ab%Cc", u'あ'), 5);
  EXPECT_EQ(std::string{narrow}, "ab\xE3\x81\x82");
  EXPECT_EQ(CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, narrow, 5, "ab%Cc", u'あ'), 3);
  EXPECT_EQ(std::string{narrow}, "abc");
  // The character that does not fit ends its field: no padding follows it.
  EXPECT_EQ(CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, narrow, 5, "ab%-3Cc", u'あ'), 3);
  EXPECT_EQ(std::string{narrow}, "abc");
  // A string argument is cut to whole units of room.
  EXPECT_EQ(CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, narrow, 5, "%s|", "abcdef"), 4);
  EXPECT_EQ(std::string{narrow}, "abcd");
  EXPECT_EQ(CodeSNPrintf(1000, 0, kCharCodeUtf8, kCharCodeUtf16Le, narrow, 8, "x"), 0);
}

TEST(CodeFormatV, StringsAndCharactersCarryTheirCodes) {
  EXPECT_EQ(Ours("%s|%.2s|%5s|%-5s|", "abc", "abc", "abc", "abc"), "abc|ab|  abc|abc  |");
  EXPECT_EQ(Ours("%05s", "abc"), "00abc");  // Zero padding works for strings too.
  EXPECT_EQ(Ours("[%s]", static_cast<const char*>(nullptr)), "[]");
  EXPECT_EQ(Ours("%S and %C", u"日本", u'語'), "日本 and 語");
  EXPECT_EQ(Ours("%5c|%-3c|%03c", 'A', 'A', 'A'), "    A|A  |00A");
  // Width and precision count units of the output code, so a cut can fall inside a character.
  EXPECT_EQ(Ours("%.4S|%6S", u"日本", u"日"), "\xE6\x97\xA5\xE6|   日");
  // In a wide call %s is wide and %S narrow.
  char16_t wide[64];
  (void)WideSNPrintf(wide, 64, u"%s/%S/%c/%C", u"wide", "narrow", u'w', 'n');  // The text is what is checked.
  EXPECT_EQ(std::u16string{wide}, u"wide/narrow/w/n");
  // A narrow Shift-JIS argument in a UTF-16 result, and a character the result code has no place for.
  char16_t out[16];
  (void)CodeSNPrintf(kCharCodeUtf16Le, 1, kCharCodeShiftJis, kCharCodeUtf16Le, out, 16, u"%S%C", "\x82\xA0",
                     'a');  // The text is what is checked.
  EXPECT_EQ(std::u16string{out}, u"あa");
  char japanese[16];
  (void)CodeSNPrintf(kCharCodeShiftJis, 0, kCharCodeShiftJis, kCharCodeUtf16Le, japanese, 16, "%C%C|", u'한',
                     u'あ');  // The text is what is checked.
  EXPECT_EQ(std::string{japanese}, "?\x82\xA0|");
}

TEST(CodeFormatV, WorksInEveryCode) {
  const std::pair<int, std::string> codes[] = {
      {kCharCodeShiftJis, "日本"}, {kCharCodeGb2312, "简体"},       {kCharCodeUhc, "한국"},
      {kCharCodeBig5, "繁體"},     {kCharCodeWindows1252, "Œuvre"}, {kCharCodeIso8859_15, "€uro"},
      {kCharCodeAscii, "plain"},   {kCharCodeUtf16Le, "あ😀"},       {kCharCodeUtf16Be, "あ😀"},
      {kCharCodeUtf32Le, "あ😀"},   {kCharCodeUtf32Be, "あ😀"},       {kCharCodeUtf8, "あ😀"},
  };
  for (const auto& [code, text] : codes) {
    const std::string format_utf8 = text + " %+05d|%-4s|%.1f";
    std::vector<char> format(256), out(512), back(512);
    (void)ConvertCharCodeString(format_utf8.c_str(), -1, kCharCodeUtf8, format.data(), 256,
                                code);  // Room for the whole text.
    const int unit = GetCharCodeUnitSize(code);
    const int units =
        CodeSNPrintf(code, 0, kCharCodeUtf8, kCharCodeUtf16Le, out.data(), 512 / unit, format.data(), 42, "ab", 2.25);
    (void)ConvertCharCodeString(out.data(), -1, code, back.data(), 512, kCharCodeUtf8);  // Room for the whole text.
    EXPECT_EQ(std::string{back.data()}, text + " +0042|ab  |2.2") << code;
    EXPECT_EQ(units * unit, ConvertCharCodeString(back.data(), -1, kCharCodeUtf8, nullptr, 4096, code) - unit) << code;
  }
}

TEST(CodeFormatV, CopiesALongFormatOnTheHeap) {
  const std::string format = std::string(3000, 'x') + "%d";
  std::vector<char> out(4000);
  EXPECT_EQ(CodeSNPrintf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, out.data(), 4000, format.c_str(), 7), 3001);
  EXPECT_EQ(std::string{out.data()}, std::string(3000, 'x') + "7");
  EXPECT_EQ(Ours("%.1100f", 1.0).size(), 1102u);
}

TEST(CodeFormatV, AHugePrecisionFillsTheRoomWithoutALargeArea) {
  EXPECT_EQ(Ours("%.2000000000f", 0.5), "0.5" + std::string(2044, '0'));  // As much as 2048 units hold.
  EXPECT_EQ(Ours("%-#.2000000000e|", 0.25).substr(0, 8), "2.500000");
  EXPECT_EQ(Ours("%#.2000000000g", 2.0).substr(0, 6), "2.0000");
  EXPECT_EQ(Ours("%.2000000000a", 1.0).substr(0, 8), "0x1.0000");
  EXPECT_EQ(Ours("%.4444444444d", 5).size(), 2047u);  // The precision wraps to 149477148 and fills the room.
}

int Relay(char16_t* buffer, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int units = CodeVSPrintf(kCharCodeUtf16Le, 1, kCharCodeUtf8, kCharCodeUtf16Le, buffer, format, arguments);
  va_end(arguments);
  return units;
}

TEST(CodeFormatFronts, UseTheCodeSettings) {
  // Nothing set: the API char code is the system's, Shift-JIS here.
  char narrow[16];
  EXPECT_EQ(ApiSNPrintf(narrow, 16, "%S%s%d", u"あ", "\x82\xA2", 5), 5);
  EXPECT_EQ(std::string{narrow},
            "\x82\xA0\x82\xA2"
            "5");
  char16_t wide[32];
  EXPECT_EQ(WideSPrintf(wide, u"%s|%S|%3d", u"wide", "\x82\xA4", 7), 10);
  EXPECT_EQ(std::u16string{wide}, u"wide|う|  7");
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  EXPECT_EQ(WideSNPrintf(wide, 32, u"%S", "\xE3\x81\x88"), 1);
  EXPECT_EQ(std::u16string{wide}, u"え");
  EXPECT_EQ(Relay(wide, u"%s=%.1f", u"x", 0.25), 5);
  EXPECT_EQ(std::u16string{wide}, u"x=0.2");
  char32_t wider[16];
  EXPECT_EQ(CodeSPrintf(kCharCodeUtf32Le, 0, kCharCodeUtf8, kCharCodeUtf16Le, wider, U"%s|%S", "\xE3\x81\x88", u"y"),
            3);
  EXPECT_EQ(std::u32string{wider}, U"え|y");
}

TEST(CodeIntToStr, WritesAnyRadix) {
  char out[40];
  EXPECT_STREQ(static_cast<char*>(CodeIntToStr(kCharCodeUtf8, -255, out, 16)), "-ff");
  EXPECT_STREQ(static_cast<char*>(CodeIntToStr(kCharCodeUtf8, INT_MIN, out, 10)), "-2147483648");
  EXPECT_STREQ(static_cast<char*>(CodeIntToStr(kCharCodeUtf8, 35, out, 36)), "z");
  EXPECT_STREQ(static_cast<char*>(CodeIntToStr(kCharCodeUtf8, 5, out, 2)), "101");
  char16_t wide[40];
  EXPECT_EQ(std::u16string{WideIntToStr(0, wide, 10)}, u"0");
  EXPECT_EQ(std::u16string{WideIntToStr(-1234, wide, 10)}, u"-1234");
  EXPECT_STREQ(static_cast<char*>(CodeIntToStr(kCharCodeUtf8, 5, out, 0)), "");  // No digits for that radix.
}

TEST(GetFloatClass, TellsEveryClass) {
  const double denormal = std::numeric_limits<double>::denorm_min();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::pair<double, int> cases[] = {
      {std::numeric_limits<double>::signaling_NaN(), kFloatSignallingNan},
      {std::numeric_limits<double>::quiet_NaN(), kFloatQuietNan},
      {-infinity, kFloatNegativeInfinity},
      {-1.5, kFloatNegativeNormal},
      {-denormal, kFloatNegativeDenormal},
      {-0.0, kFloatNegativeZero},
      {0.0, kFloatPositiveZero},
      {denormal, kFloatPositiveDenormal},
      {1.5, kFloatPositiveNormal},
      {infinity, kFloatPositiveInfinity},
  };
  for (const auto& [value, float_class] : cases) EXPECT_EQ(GetFloatClass(value), float_class) << value;
}

}  // namespace
}  // namespace ReZev
