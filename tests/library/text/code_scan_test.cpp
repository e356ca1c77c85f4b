/*
 * Pins down how CodeSScanf reads integers, floating values, text and sets in each supported code,
 * and how CodeStrToInt and CodeStrToInt64 treat odd or oversized numbers. Most scans go through
 * the Scan helper, which keeps input, format and narrow results in UTF-8. Destinations are usually
 * filled beforehand with a marker such as -99 or '~', so a conversion that fails must be seen to
 * leave them alone, while the returned count is checked separately.
 */
#include "library/text/code_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

// The first code is that of input and format. With the second argument 0, %s stores in the third
// argument's code and %S in the fourth's; with 1 the two swap.
template <typename... Destinations>
int Scan(const char* input, const char* format, Destinations... destinations) {
  return CodeSScanf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, input, format, destinations...);
}

TEST(CodeScanFormatV, AgreesWithGlibcWhereBothReadTheSame) {
  struct Case {
    const char *input, *format;
  };
  const Case cases[] = {
      {"VID_046D&PID_C21D", "VID_%4X&PID_%4X"},
      {"  12   -34", "%d %d"},
      {"ff 17 777", "%x %o %u"},
      {"abc 42", "abc %d"},
      {"7,8", "%d,%d"},
      {"123456", "%3d%3d"},
      {"0x1A 017 17", "%i %i %i"},
      {"100 -5", "%*d %d"},
  };
  for (const auto& c : cases) {
    // Three destinations are passed to every format, even one that reads a single number. Spare
    // ones must keep -99 on both sides, which also shows that a suppressed %*d uses up no
    // destination: "100 -5" puts -5 into the first.
    int ours[2] = {-99, -99}, glibc[2] = {-99, -99};
    int ours_extra = -99, glibc_extra = -99;
    const int ours_count = Scan(c.input, c.format, &ours[0], &ours[1], &ours_extra);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int glibc_count = std::sscanf(c.input, c.format, &glibc[0], &glibc[1], &glibc_extra);
#pragma GCC diagnostic pop
    EXPECT_EQ(ours_count, glibc_count) << c.format;
    EXPECT_EQ(ours[0], glibc[0]) << c.format;
    EXPECT_EQ(ours[1], glibc[1]) << c.format;
    EXPECT_EQ(ours_extra, glibc_extra) << c.format;
  }
}

TEST(CodeScanFormatV, ReadsIntegersByItsOwnRules) {
  int value = -99;
  EXPECT_EQ(Scan("VID_ZZZZ", "VID_%4X", &value), 0);
  EXPECT_EQ(value, -99);
  int first = 0, second = 0;
  EXPECT_EQ(Scan("1;2", "%d,%d", &first, &second), 2);  // The ';' is consumed by the failed literal.
  EXPECT_EQ(second, 2);
  struct Case {
    const char *input, *format;
    int count, value;
  };
  // The width includes the sign, so %2d takes "-4" from "-42" and %1d takes a bare '-' and fails.
  // Only %i accepts a 0x prefix: %x on "0X1A" reads the 0 and stops at the X. A leading '+' is
  // refused, and so is a width of 0.
  const Case cases[] = {
      {"-42", "%d", 1, -42}, {"+42", "%d", 0, -99}, {"-42", "%2d", 1, -4}, {"-42", "%1d", 0, -99},
      {"0x1A", "%i", 1, 26}, {"017", "%i", 1, 15},  {"17", "%i", 1, 17},   {"0", "%i", 1, 0},
      {"0x", "%i", 0, -99},  {"0X1A", "%x", 1, 0},  {"%5", "%%%d", 1, 5},  {"ab", "%d", 0, -99},
      {"   ", "%d", 0, -99}, {"12", "%0d", 0, -99},
  };
  for (const auto& c : cases) {
    int out = -99;
    EXPECT_EQ(Scan(c.input, c.format, &out), c.count) << c.input << " with " << c.format;
    EXPECT_EQ(out, c.value) << c.input << " with " << c.format;
  }
  int16_t small = 0;
  EXPECT_EQ(Scan("70000", "%hd", &small), 1);
  // %hd keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(small, 4464);
  int64_t large = 0;
  EXPECT_EQ(Scan("9999999999", "%I64d", &large), 1);
  EXPECT_EQ(large, 9999999999);
  // %lld is %l with the conversion letter l, which stores nothing and is counted, then 'd' as text.
  int plain = -99;
  EXPECT_EQ(Scan("5ld", "%lld%d", &plain), 1);
  EXPECT_EQ(plain, -99);
}

TEST(CodeScanFormatV, ReadsFloatingValues) {
  struct Case {
    const char *input, *format;
    int count;
    double value;
  };
  // A digit must come before any exponent, so "e5" fails while ".5" and "5." pass. The width
  // counts the point as well: %4f takes "123." and yields 123. Reading stops at the first
  // character that no longer fits, such as the second point of "1.5.5", and a value too small for
  // a double counts as 0.
  const Case cases[] = {
      {"1.5e2", "%f", 1, 150.0},
      {".5", "%f", 1, 0.5},
      {"5.", "%f", 1, 5.0},
      {"e5", "%f", 0, -1},
      {"-2.25", "%f", 1, -2.25},
      {"+1", "%f", 0, -1},
      {"12.5e-1x", "%f", 1, 1.25},
      {"1.5.5", "%f", 1, 1.5},
      {"123.45", "%4f", 1, 123},
      {"2E+3", "%f", 1, 2000},
      {"-", "%f", 0, -1},
      // Zero with an exponent beyond the range of a double is still zero.
      {"0e400", "%f", 1, 0.0},
      {"-0.0e99999", "%f", 1, 0.0},
      {"1e-400", "%f", 1, 0.0},
  };
  for (const auto& c : cases) {
    // Starts at -1, the value expected in the failing rows, so those rows also prove that nothing
    // was stored.
    float out = -1;
    EXPECT_EQ(Scan(c.input, c.format, &out), c.count) << c.input;
    EXPECT_FLOAT_EQ(out, static_cast<float>(c.value)) << c.input;
  }
  double precise = 0;
  EXPECT_EQ(Scan("1.5e2", "%lf", &precise), 1);
  EXPECT_EQ(precise, 150.0);
}

TEST(CodeScanFormatV, ReadsTextIntoTheResultCodes) {
  char word[16] = "~~~~~~~~~~~~~~~";
  EXPECT_EQ(Scan("abcdef", "%3s", word), 1);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(Scan("two words", "%s", word), 1);
  EXPECT_STREQ(word, "two");
  char letters[4] = "~~~";
  EXPECT_EQ(Scan("xyz", "%2c", letters), 1);
  // The third '~' survives because %2c writes exactly two bytes; the zero that ends the string
  // here comes from the array's initialiser.
  EXPECT_EQ(std::string(letters), "xy~");  // No terminator.
  EXPECT_EQ(Scan("", "%c", letters), 1);   // Counted at the end of the input.
  // %S stores in the wide code, and %s of a wide call too.
  char16_t wide[8] = {};
  EXPECT_EQ(Scan("日本 語", "%S", wide), 1);
  EXPECT_EQ(std::u16string{wide}, u"日本");
  char16_t wide_input[8] = {};
  EXPECT_EQ(CodeSScanf(kCharCodeUtf16Le, 1, kCharCodeShiftJis, kCharCodeUtf16Le, u"あいう", u"%s", wide_input), 1);
  EXPECT_EQ(std::u16string{wide_input}, u"あいう");
  char japanese[8] = {};
  // The second character has no Shift-JIS form and is stored as '?'.
  EXPECT_EQ(CodeSScanf(kCharCodeUtf16Le, 1, kCharCodeShiftJis, kCharCodeUtf16Le, u"あ한", u"%S", japanese), 1);
  EXPECT_EQ(std::string{japanese}, "\x82\xA0?");
  // The width of %S counts units of the result code, tested after each character.
  char16_t cut[8] = {};
  // After 'a' one unit is used, which is below 2, so the emoji is still read whole and brings the
  // total to 3 units. The destination therefore needs room beyond the stated width.
  EXPECT_EQ(Scan("a😀b", "%2S", cut), 1);
  EXPECT_EQ(std::u16string{cut}, u"a😀");
}

TEST(CodeScanFormatV, ReadsSets) {
  struct Case {
    const char *input, *format;
    int count;
    std::string stored;
  };
  // White space is skipped before a set, unlike in standard scanf. The first ']' closes the set
  // even directly after '[', so "%[]a]" has an empty set, which counts and stores an empty string.
  // A '-' at either end is an ordinary character, and a range may run backwards. An unclosed set,
  // or one after 'l', stores nothing.
  const Case cases[] = {
      {"cab1", "%[a-c]", 1, "cab"},
      {"x,y", "%[^,]", 1, "x"},
      {"abc", "%[]", 1, ""},
      {"  ab", "%[ab]", 1, "ab"},
      {"ab-c", "%[-ab]", 1, "ab-"},
      {"zyx", "%[z-x]", 1, "zyx"},
      {"abcd", "%2[a-d]", 1, "ab"},
      {"abc", "%l[a]", 0, "~"},
      {"abc", "%[abc", 0, "~"},
      {"a]b", "%[]a]", 1, ""},
      // A range starts at the character before its '-', also where an earlier range ended on it.
      {"edcba!", "%[e-c-a]", 1, "edcba"},
      {"edcba!", "%[a-e-c]", 1, "edcba"},
      {"b-x", "%[a-c-]", 1, "b-"},
  };
  for (const auto& c : cases) {
    // The '~' tells an untouched buffer from one that received an empty string.
    char out[16] = "~";
    EXPECT_EQ(Scan(c.input, c.format, out), c.count) << c.format;
    EXPECT_EQ(std::string{out}, c.stored) << c.format;
  }
  char first[8] = {}, rest[8] = {};
  EXPECT_EQ(Scan("key=value", "%[^=]=%s", first, rest), 2);
  EXPECT_EQ(std::string{first} + "|" + rest, "key|value");
}

TEST(CodeScanFormatV, CountsAnUnknownConversionAndMatchesItsLetter) {
  int value = 0;
  // The 'n' matches the input's 'n' and counts as one, then %d reads 5 and makes it two.
  EXPECT_EQ(Scan("n5", "%n%d", &value), 2);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(Scan("12", "%*d"), 0);  // Suppressed conversions are not counted.
  EXPECT_EQ(Scan("12", "%"), 0);
}

TEST(CodeScanFormatV, WorksInEveryCode) {
  const std::pair<int, std::string> codes[] = {
      {kCharCodeShiftJis, "日本"}, {kCharCodeGb2312, "简体"},       {kCharCodeUhc, "한국"},
      {kCharCodeBig5, "繁體"},     {kCharCodeWindows1252, "Œuvre"}, {kCharCodeIso8859_15, "€uro"},
      {kCharCodeAscii, "plain"},   {kCharCodeUtf16Le, "あ😀"},       {kCharCodeUtf16Be, "あ😀"},
      {kCharCodeUtf32Le, "あ😀"},   {kCharCodeUtf32Be, "あ😀"},       {kCharCodeUtf8, "あ😀"},
  };
  // The zero-filled buffer leaves a terminator after the text whether the code's unit takes one,
  // two or four bytes.
  auto in_code = [](const std::string& utf8, int code) {
    std::string out(256, '\0');
    (void)ConvertCharCodeString(utf8.c_str(), -1, kCharCodeUtf8, out.data(), 256, code);  // Room for the whole text.
    return out;
  };
  for (const auto& [code, text] : codes) {
    const std::string input = in_code("x=-12 " + text + " 2.5", code);
    const std::string format = in_code("x=%d %s %f", code);
    int number = 0;
    char word[32] = {};
    float real = 0;
    // Only input and format change code; %s still stores UTF-8, so the word can be compared with
    // the original text.
    EXPECT_EQ(CodeSScanf(code, 0, kCharCodeUtf8, kCharCodeUtf16Le, input.data(), format.data(), &number, word, &real),
              3)
        << code;
    EXPECT_EQ(number, -12) << code;
    EXPECT_EQ(std::string{word}, text) << code;
    EXPECT_EQ(real, 2.5f) << code;
  }
}

TEST(CodeScanFormatV, WorksInTheWideCodes) {
  int vendor = 0, product = 0;
  // The literals are split before '7' because "\0" followed by 7 would be read as one octal
  // escape. The s suffix keeps the embedded zeros, which a plain char pointer would take as the
  // end.
  EXPECT_EQ(CodeSScanf(kCharCodeUtf32Be, 0, kCharCodeUtf8, kCharCodeUtf16Le,
                       "\0\0\0V\0\0\0=\0\0\0"
                       "7\0\0\0f\0\0\0 \0\0\0"
                       "9\0\0\0\0"s.c_str(),
                       "\0\0\0V\0\0\0=\0\0\0%\0\0\0x\0\0\0 \0\0\0%\0\0\0d\0\0\0\0"s.c_str(), &vendor, &product),
            2);
  EXPECT_EQ(vendor, 0x7f);
  EXPECT_EQ(product, 9);
}

TEST(CodeStrToInt, ReadsDecimalText) {
  struct Case {
    const char* text;
    int value;
    int64_t value64;
  };
  // The 32-bit reader clamps to the range of int, while the 64-bit one wraps. The last row shows
  // that the first does not just narrow the second's result: 2^64 + 1 gives INT_MAX in one and 1
  // in the other.
  const Case cases[] = {
      {"2147483648", 2147483647, 2147483648},
      {"-99999999999", INT_MIN, -99999999999},
      {"12abc", 12, 12},
      {"abc", 0, 0},
      {" \t\v\f-7", -7, -7},
      {"+15", 15, 15},
      {"-2147483648", INT_MIN, -2147483648LL},
      {"000000000000000000000042", 42, 42},
      {"18446744073709551617", INT_MAX, 1},  // Wraps in 64 bits.
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeStrToInt(kCharCodeUtf8, c.text), c.value) << c.text;
    EXPECT_EQ(CodeStrToInt64(kCharCodeUtf8, c.text), c.value64) << c.text;
  }
  EXPECT_EQ(CodeStrToInt64(kCharCodeUtf8, nullptr), 0);
  EXPECT_EQ(CodeStrToInt(kCharCodeUtf8, nullptr), 0);
  const std::string many(300, '9');
  // The text is 10^300 - 1, and 10^300 is a multiple of 2^64, so the wrapped result is -1.
  EXPECT_EQ(CodeStrToInt64(kCharCodeUtf8, many.c_str()), -1);
  EXPECT_EQ(CodeStrToInt(kCharCodeUtf8, many.c_str()), INT_MAX);
  EXPECT_EQ(CodeStrToInt(kCharCodeUtf16Le, u"  -123"), -123);
}

}  // namespace
}  // namespace ReZev
