/*
 * Checks ConvertCharCodeString and the code point helpers against text that Python encodes at run
 * time and against literal bytes written into the cases. Most conversions go through Convert,
 * which pads the source, sizes the output block and cuts the terminator from what it returns. Hex
 * and Unhex carry bytes to and from the Python scripts, and Hex also keeps failure messages
 * readable. Tests that need a null output or an unpadded source call the library directly. The
 * results of ConvertCharCodeString are byte counts that include the terminator, whatever the unit
 * of the destination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

// Given as the size together with a null output, so that measuring runs to the end of the text; a
// size of 0 would stop it at once.
constexpr int kUnbounded = 0x7FFFFFFF;

// The result is kept exactly as returned, so it still counts the terminator, while the bytes do
// not.
struct Converted {
  int result;
  std::string bytes;  // What lies before the terminator that was written.
};

// Converts into a block of exactly `size` bytes, so that a write past it is caught by the address checker.
Converted Convert(const std::string& source, int from, int to, int size = 4096, int count = -1) {
  // The terminator is one unit of the destination wide. A destination without a positive unit size
  // falls back to 1, so that the subtraction below still has a meaning.
  const int unit = GetCharCodeUnitSize(to) > 0 ? GetCharCodeUnitSize(to) : 1;
  // With a count of -1 the source must end in a zero unit. Four zero bytes are enough for the
  // widest one, UTF-32; the single zero that std::string adds itself would not be.
  std::string padded = source + std::string(4, '\0');
  std::vector<char> out(static_cast<size_t>(size));
  const int result = ConvertCharCodeString(padded.data(), count, from, out.data(), size, to);
  // A result of 0, -1 or a bare terminator leaves nothing to keep. For three UTF-16 units the
  // result is 8 and the unit 2, so 6 bytes remain.
  const int kept = result > unit ? result - unit : 0;
  return {result, std::string(out.data(), static_cast<size_t>(kept))};
}

std::string Hex(const std::string& bytes) {
  std::string text;
  // The bytes are read as unsigned because a signed 0xE3 would be negative, and its shifted value
  // would index before the digits.
  for (const unsigned char byte : bytes) text += "0123456789abcdef"[byte >> 4], text += "0123456789abcdef"[byte & 15];
  return text;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // An odd character at the end is ignored, such as the newline that Python's print adds: for
  // "82a0\n" the loop stops at i = 4. Text that is not hexadecimal makes std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The Python name is pasted into the script as a codec name, except in the ISO 8859-15 row, which
// is recognised by its code and uses the name only in failure messages.
struct CodecCase {
  int code;
  const char* python;  // The codec, or the model of the code written out in Python.
  const char* text;    // UTF-8; every character is one the code holds, unless the case says otherwise.
};

// 32764 is code page 1252 with the eight ISO 8859-15 letters in their places.
constexpr const char* kEuroModel = R"(
EURO = {0xA4: 0x20AC, 0xA6: 0x160, 0xA8: 0x161, 0xB4: 0x17D, 0xB8: 0x17E, 0xBC: 0x152, 0xBD: 0x153, 0xBE: 0x178}
def encode_32764(text):
    back = {chr(v): k for k, v in EURO.items()}
    return b''.join(bytes([back[c]]) if c in back else c.encode('cp1252', 'replace') for c in text)
def decode_32764(data):
    return ''.join(chr(EURO[b]) if b in EURO else bytes([b]).decode('cp1252') for b in data)
)";

// One test picks rows 0 and 4 by position, so new rows belong after those. Each text must survive
// the way there and back unchanged. The 1252 row includes the eight signs whose bytes the ISO
// 8859-15 row gives to letters, so confusing the two codes would show.
const CodecCase kCodecs[] = {
    {kCharCodeShiftJis, "cp932", "Aｱ日本語のテキスト①ＡＢ～―"},
    {kCharCodeGb2312, "gbk", "A简体中文字符"},
    {kCharCodeUhc, "cp949", "A한국어 텍스트똠"},
    {kCharCodeBig5, "cp950", "A繁體中文字元"},
    {kCharCodeWindows1252, "cp1252", "Café €uro Œuvre ŠšŽžŸ ¤¦¨´¸¼½¾"},
    {kCharCodeIso8859_15, "32764", "Café €uro Œuvre ŠšŽžŸ"},
    {kCharCodeAscii, "ascii", "Plain text, 100% ~"},
    {kCharCodeUtf16Le, "utf-16-le", "Aあ😀\U0010FFFF"},
    {kCharCodeUtf16Be, "utf-16-be", "Aあ😀\U0010FFFF"},
    {kCharCodeUtf32Le, "utf-32-le", "Aあ😀"},
    {kCharCodeUtf32Be, "utf-32-be", "Aあ😀"},
    {kCharCodeUtf8, "utf-8", "Aあ😀"},
};

std::string PythonEncode(const CodecCase& codec, const std::string& utf8) {
  // Python has no codec named 32764, so that code calls the function defined in the model, which
  // is put in front of each script.
  const std::string encode =
      codec.code == kCharCodeIso8859_15 ? "encode_32764(t)"s : "t.encode('"s + codec.python + "', 'replace')";
  // The text travels as hexadecimal in both directions, so neither quoting nor the console's
  // encoding can change it.
  return Unhex(test::RunPython(kEuroModel + "t = bytes.fromhex('"s + Hex(utf8) + "').decode('utf-8')\nprint(" + encode +
                               ".hex())\n"));
}

TEST(ConvertCharCodeString, AgreesWithPythonCodecsBothWays) {
  for (const auto& codec : kCodecs) {
    const std::string encoded = PythonEncode(codec, codec.text);
    const auto to_code = Convert(codec.text, kCharCodeUtf8, codec.code);
    EXPECT_EQ(Hex(to_code.bytes), Hex(encoded)) << codec.python;
    const auto back = Convert(encoded, codec.code, kCharCodeUtf8);
    EXPECT_EQ(back.bytes, codec.text) << codec.python;
    // Through UTF-16, which takes the other converters of each code.
    const auto wide = Convert(encoded, codec.code, kCharCodeUtf16Le);
    // The UTF-16 text goes back in without its terminator, which Convert's padding supplies again.
    EXPECT_EQ(Hex(Convert(wide.bytes, kCharCodeUtf16Le, codec.code).bytes), Hex(encoded)) << codec.python;
  }
}

TEST(ConvertCharCodeString, ACharacterTheCodePageLacksBecomesAQuestionMarkAndTheTextGoesOn) {
  // Korean in Shift-JIS goes through a dedicated converter, in 1252 character by character; both agree with the
  // codecs' replacement.
  for (const auto& codec : {kCodecs[0], kCodecs[4]}) {
    const std::string text = "a한b";
    EXPECT_EQ(Hex(Convert(text, kCharCodeUtf8, codec.code).bytes), Hex(PythonEncode(codec, text))) << codec.python;
  }
  // 82 62 is a full-width C, and what follows it is read on.
  EXPECT_EQ(Convert("a\x82\x62"
                    "b",
                    kCharCodeShiftJis, kCharCodeUtf8)
                .bytes,
            "aＣb");
  // Shift-JIS codes that the code page leaves undefined read as '?' too.
  EXPECT_EQ(Convert("a\x85\x40"
                    "b",
                    kCharCodeShiftJis, kCharCodeUtf8)
                .bytes,
            "a?b");
  // The literals are split after the escape because a following b is itself a hexadecimal digit
  // and would be taken into it. The expected text needs the s suffix, or it would end at its first
  // zero byte.
  EXPECT_EQ(Convert("a\x85\x40"
                    "b",
                    kCharCodeShiftJis, kCharCodeUtf16Le)
                .bytes,
            "a\0?\0b\0"s);
  // The two bytes are taken together as one character, so they give one question mark and not two.
  EXPECT_EQ(Convert("a\xFE\xFE"
                    "b",
                    kCharCodeGb2312, kCharCodeUtf8)
                .bytes,
            "a?b");
}

TEST(ConvertCharCodeString, RoomAndRangeRules) {
  const std::string smile = "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    std::string source;
    // The size is in bytes even where the destination has wider units.
    int from, to, size;
    int result;
    // Bytes with zeros inside need the s suffix, as a plain literal would be cut at the first one.
    std::string bytes;
  };
  // Room for the terminator is set aside before any character is placed. In 4 bytes of UTF-16, 2
  // are reserved, the 4-byte pair is skipped and the A takes the other 2. In 6 bytes the pair
  // fills all that is left. The last case needs 3 bytes plus 1 for its first character, has 3, and
  // so returns just the terminator's 1.
  const Case cases[] = {
      {"empty into a terminator", "", kCharCodeUtf8, kCharCodeUtf16Le, 2, 2, ""},
      {"no room for a terminator", "", kCharCodeUtf8, kCharCodeUtf16Le, 1, 0, ""},
      {"a byte that starts no character reads as '?' and the text goes on",
       "A\xFF"
       "B",
       kCharCodeUtf8, kCharCodeUtf16Le, 64, 8, "A\0?\0B\0"s},
      {"so it does character by character",
       "A\xFF"
       "B",
       kCharCodeUtf8, kCharCodeWindows1252, 64, 4, "A?B"},
      {"an overlong form is not a character",
       "x\xC0\xAE"
       "y",
       kCharCodeUtf8, kCharCodeUtf16Le, 64, 10, "x\0?\0?\0y\0"s},
      {"nor is a form whose continuation is plain text",
       "\xE3\x41"
       "B",
       kCharCodeUtf8, kCharCodeUtf16Le, 64, 8, "?\0A\0B\0"s},
      {"a byte that cannot follow a lead byte is read on its own",
       "a\x82\n"
       "b",
       kCharCodeShiftJis, kCharCodeUtf8, 64, 5, "a?\nb"},
      {"a lone high surrogate keeps the unit after it",
       "\x00\xD8"
       "b\0"s,
       kCharCodeUtf16Le, kCharCodeUtf8, 64, 5,
       "\xED\xA0\x80"
       "b"},
      {"a pair that does not fit is left out, a later unit still fits", smile + "A", kCharCodeUtf8, kCharCodeUtf16Le, 4,
       4, "A\0"s},
      {"the pair fits, the A no longer does", smile + "A", kCharCodeUtf8, kCharCodeUtf16Le, 6, 6, "\x3D\xD8\x00\xDE"s},
      {"beyond Shift-JIS's range is left out", smile + "A", kCharCodeUtf8, kCharCodeShiftJis, 64, 2, "A"},
      {"beyond one byte is left out of ASCII", "aあb", kCharCodeUtf8, kCharCodeAscii, 64, 3, "ab"},
      {"equal codes copy units and may cut a character", "\xE3\x81\x82", kCharCodeUtf8, kCharCodeUtf8, 3, 3,
       "\xE3\x81"},
      {"the other UTF-16 order keeps a lone high surrogate as it is", "\xD8\x3D\x00\x41"s, kCharCodeUtf16Be,
       kCharCodeUtf16Le, 64, 6, "\x3D\xD8\x41\x00"s},
      {"the other UTF-32 order reverses the bytes", "\x12\x34\x56\x78"s, kCharCodeUtf32Be, kCharCodeUtf32Le, 64, 8,
       "\x78\x56\x34\x12"},
      {"an unrecognised source gives only the terminator", "abc", 1000, kCharCodeUtf8, 64, 1, ""},
      {"an unrecognised destination gives 0", "abc", kCharCodeGb2312, 1000, 64, 0, ""},
      {"one unrecognised code on both sides gives -1", "abc", 1000, 1000, 64, -1, ""},
      {"a lead byte before the terminator is not read past", "A\x82", kCharCodeShiftJis, kCharCodeUtf16Le, 64, 4,
       "A\0"s},
      {"a cut UTF-8 character is not read past", "A\xE3\x81", kCharCodeUtf8, kCharCodeUtf16Le, 64, 4, "A\0"s},
      {"a size of three bytes holds one UTF-16 unit", "ab\0\0"s, kCharCodeUtf16Be, kCharCodeUtf16Be, 3, 2, ""},
      {"character by character stops at what does not fit", "\xC4\xE3", kCharCodeGb2312, kCharCodeUtf8, 3, 1, ""},
  };
  for (const auto& c : cases) {
    const auto out = Convert(c.source, c.from, c.to, c.size);
    EXPECT_EQ(out.result, c.result) << c.what;
    // For results of 0 and -1 Convert keeps no bytes, so the number alone decides those cases.
    if (c.result > 0) {
      EXPECT_EQ(Hex(out.bytes), Hex(c.bytes)) << c.what;
    }
  }
}

TEST(ConvertCharCodeString, ACountedSourceEndsBeforeACharacterItWouldCut) {
  const std::string text = "\x82\xA0\x82\xA2";  // あい
  // The count takes in 82 A0 82. The second lead byte has lost its trail byte, so only the first
  // character comes out.
  EXPECT_EQ(Convert(text, kCharCodeShiftJis, kCharCodeUtf8, 64, 3).bytes, "\xE3\x81\x82");
  // A count of 0 is an empty source, not a request to look for the terminator, which is what -1
  // means.
  EXPECT_EQ(Convert(text, kCharCodeShiftJis, kCharCodeUtf8, 64, 0).result, 1);
  EXPECT_EQ(Convert("abcdef", kCharCodeUtf8, kCharCodeUtf8, 64, 2).bytes, "ab");
  EXPECT_EQ(Convert("abcdef", kCharCodeWindows1252, kCharCodeUtf16Le, 64, 2).bytes, "a\0b\0"s);
}

TEST(ConvertCharCodeString, ACountedSourceIsNotReadPast) {
  // Each source sits in a block of exactly its counted units, so a read past it is caught by the address checker.
  const std::vector<char16_t> high{0xD800};
  char out[16];
  EXPECT_EQ(ConvertCharCodeString(high.data(), 1, kCharCodeUtf16Le, out, sizeof out, kCharCodeUtf8), 4);
  EXPECT_EQ(std::string(out), "\xED\xA0\x80");
  const std::vector<char> lead{'\x82'};
  EXPECT_EQ(ConvertCharCodeString(lead.data(), 1, kCharCodeShiftJis, out, sizeof out, kCharCodeUtf8), 1);
  EXPECT_EQ(ConvertCharCodeString(lead.data(), 1, kCharCodeGb2312, out, sizeof out, kCharCodeUtf8), 1);
  // The a becomes one UTF-16 unit and the cut character gives nothing, not even a question mark,
  // so the result is 2 + 2 bytes.
  const std::vector<char> first{'a', '\xE3', '\x81'};
  EXPECT_EQ(ConvertCharCodeString(first.data(), 3, kCharCodeUtf8, out, sizeof out, kCharCodeUtf16Le), 4);
}

TEST(ConvertCharCodeString, MeasuringCharacterByCharacterIsBoundedByTheSize) {
  const std::string text = "\xC4\xE3\xBA\xC3";  // 你好 in 936
  EXPECT_EQ(ConvertCharCodeString(text.c_str(), -1, kCharCodeGb2312, nullptr, 0, kCharCodeUtf8), 0);
  // Two characters of 3 bytes each and the terminator make 7.
  EXPECT_EQ(ConvertCharCodeString(text.c_str(), -1, kCharCodeGb2312, nullptr, kUnbounded, kCharCodeUtf8), 7);
  // The dedicated converters measure without looking at the size.
  EXPECT_EQ(ConvertCharCodeString(u"あい", -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8), 7);
}

TEST(ConvertCharCodeString, TwoThreadsThatNeedATableFirstBothSeeItWhole) {
  const std::string text = "\x82\xA0\x82\xA2\x82\xA4";  // あいう
  // Each thread writes its own string and both are read only after the joins, so the test itself
  // shares no changing data between the threads.
  std::string results[2];
  std::thread first{[&] { results[0] = Convert(text, kCharCodeShiftJis, kCharCodeUtf8).bytes; }};
  std::thread second{[&] { results[1] = Convert(text, kCharCodeShiftJis, kCharCodeUtf8).bytes; }};
  first.join();
  second.join();
  EXPECT_EQ(results[0], "あいう");
  EXPECT_EQ(results[1], "あいう");
}

TEST(CodePoint, WritesEachFormAndRefusesWhatDoesNotFit) {
  unsigned char out[8] = {};
  // The return value is the number of bytes written, or 0 for a refusal. A surrogate pair needs 4,
  // so the same value is refused with room for 3.
  EXPECT_EQ(PutCodePoint(0x10000, kCharCodeUtf16Be, out, 4), 4);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 4)), "d800dc00");
  EXPECT_EQ(PutCodePoint(0x10000, kCharCodeUtf16Be, out, 3), 0);
  // A surrogate pair reaches no further than 0x10FFFF.
  EXPECT_EQ(PutCodePoint(0x110000, kCharCodeUtf16Le, out, 8), 0);
  EXPECT_EQ(PutCodePoint(0x80000000, kCharCodeUtf8, out, 8), 0);
  // The six-byte form holds 1 bit in its lead byte and 6 in each of five others, 31 in all, which
  // makes this the largest value it can carry.
  EXPECT_EQ(PutCodePoint(0x7FFFFFFF, kCharCodeUtf8, out, 8), 6);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 6)), "fdbfbfbfbfbf");
  // For Shift-JIS the value is the character's own code, lead byte first, and not its Unicode
  // number.
  EXPECT_EQ(PutCodePoint(0x82A0, kCharCodeShiftJis, out, 8), 2);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 2)), "82a0");
  // A null output only measures.
  EXPECT_EQ(PutCodePoint(0, kCharCodeUtf32Le, nullptr, 8), 4);
  EXPECT_EQ(PutCodePoint('a', 1000, out, 8), 0);

  // The five- and six-byte forms read back.
  int bytes = 0;
  EXPECT_EQ(GetCodePoint(out, kCharCodeUtf8, &bytes), 0u);  // The Shift-JIS bytes 82 A0 do not start UTF-8.
  EXPECT_EQ(bytes, 0);
  // Written again because the Shift-JIS bytes above replaced the start of the earlier six.
  EXPECT_EQ(PutCodePoint(0x7FFFFFFF, kCharCodeUtf8, out, 8), 6);
  EXPECT_EQ(GetCodePoint(out, kCharCodeUtf8, &bytes), 0x7FFFFFFFu);
  EXPECT_EQ(bytes, 6);
  int counter = 10;
  // The counter moves on by the bytes read, here from 10 to 13, and an unreadable character leaves
  // it where it was.
  EXPECT_EQ(ReadCodePoint("\xE3\x81\x82", kCharCodeUtf8, &bytes, &counter), 0x3042u);
  EXPECT_EQ(counter, 13);
  EXPECT_EQ(ReadCodePoint("\xC1\x81", kCharCodeUtf8, &bytes, &counter), 0u);  // Overlong: unreadable.
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(counter, 13);
  EXPECT_EQ(ReadCodePoint(u"\xDC00", kCharCodeUtf16Le, &bytes, &counter), 0xDC00u);
  EXPECT_EQ(GetCodePoint(u"", kCharCodeUtf16Le, &bytes), 0u);
  EXPECT_EQ(bytes, 2);  // The terminator, told apart from an unreadable character by its length.
}

TEST(CodePoint, CharacterLengths) {
  struct Case {
    const char* bytes;
    int code, length;
  };
  // The length follows from the first unit alone, so a lead byte needs no trail byte after it
  // here. The bytes 00 D8 are the high surrogate D800 in little-endian order, hence 4, but the
  // plain unit 00D8 in big-endian order, hence 2. A byte that starts no character and an unknown
  // code both give -1.
  const Case cases[] = {
      {"\x80", kCharCodeGb2312, 2},      {"\xA0", kCharCodeShiftJis, 1}, {"\x81", kCharCodeShiftJis, 2},
      {"\xFD", kCharCodeShiftJis, 1},    {"\x80", kCharCodeUtf8, -1},    {"\xE3", kCharCodeUtf8, 3},
      {"\xFC", kCharCodeUtf8, 6},        {"\xFE", kCharCodeUtf8, -1},    {"\x00\xD8", kCharCodeUtf16Le, 4},
      {"\x00\xD8", kCharCodeUtf16Be, 2}, {"a", kCharCodeUtf32Be, 4},     {"a", 1000, -1}};
  for (const auto& c : cases) EXPECT_EQ(GetCodeCharBytes(c.bytes, c.code), c.length) << Hex(c.bytes) << '/' << c.code;
}

TEST(CodePoint, WalksStringsByCharacter) {
  const char* text = "abc";
  EXPECT_EQ(CodeStrCharPointer(text, kCharCodeUtf8, 0), text);
  // An index equal to the number of characters is still valid and points at the terminator; one
  // more gives null.
  EXPECT_EQ(CodeStrCharPointer(text, kCharCodeUtf8, 3), text + 3);
  EXPECT_EQ(CodeStrCharPointer(text, kCharCodeUtf8, 4), nullptr);
  EXPECT_EQ(CodeStrCharPointer(text, kCharCodeUtf8, -1), nullptr);
  const char* mixed =
      "a\xE3\x81\x82"
      "b\x80z";
  // Character 2 is the b, after 1 byte for the a and 3 for the kana.
  EXPECT_EQ(CodeStrCharPointer(mixed, kCharCodeUtf8, 2), mixed + 4);
  // Counting ends at the 80, which starts no character, so the z after it is not reached.
  EXPECT_EQ(CodeStrCharCount(mixed, kCharCodeUtf8), 3);
  EXPECT_EQ(CodeStrCharCount(u"a😀b", kCharCodeUtf16Le), 3);

  // Filled with nines so that the zero checked in the third place must have been written by the
  // call. The result counts bytes: two characters and a terminator of 4 each make 12.
  uint32_t values[4] = {9, 9, 9, 9};
  EXPECT_EQ(CodeStrToCodePoints("ab", kCharCodeUtf8, values), 12);
  EXPECT_EQ(values[0], 0x61u);
  EXPECT_EQ(values[1], 0x62u);
  EXPECT_EQ(values[2], 0u);
  EXPECT_EQ(CodeStrToCodePoints("\x82\xA0", kCharCodeShiftJis, nullptr), 8);
}

}  // namespace
}  // namespace ReZev
