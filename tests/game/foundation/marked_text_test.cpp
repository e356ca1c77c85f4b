#include "game/foundation/marked_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"

namespace {

using namespace std::string_literals;

TEST(FindInMarkedText, ShortPatternsStepOverBlocks) {
  const std::string text = "\x01\x03\x07]a]"s;
  EXPECT_EQ(FindInMarkedText(text, "]", 0), 5);
  EXPECT_EQ(FindInMarkedText(text, "a]", 0), 4);
  EXPECT_EQ(FindInMarkedText(text, "]", 6), -1);
  EXPECT_EQ(FindInMarkedText(text, "", 0), -1);

  const std::string backslashes = "C:\x01\x02\x01x\x01\x02\x01"s;
  EXPECT_EQ(FindInMarkedText(backslashes, "\x01\x02\x01", 0), 2);  // A pattern starting with 0x01 finds blocks.
  EXPECT_EQ(FindInMarkedText(backslashes, "\x01\x02\x01", 3), 6);

  // Four bytes and more are searched as plain bytes, inside arguments too.
  const std::string arguments = "\x01\x06\x02wxyz!wxyz"s;
  EXPECT_EQ(FindInMarkedText(arguments, "wxyz", 0), 3);
  EXPECT_EQ(FindInMarkedText(arguments, "xyz", 0), 9);
}

TEST(FindInMarkedText, ABlockCutShortEndsTheSearch) {
  EXPECT_EQ(FindInMarkedText("ab\x01\x0F"s, "b", 0), 1);
  EXPECT_EQ(FindInMarkedText("a\x01\x0F"s, "c", 0), -1);
  EXPECT_EQ(FindInMarkedText("a\x01"s, "\x01", 0), 1);
}

TEST(MarkedTextToPlain, DropsBlocksAndKeepsARubysFirstPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x01\x02\x09kanji,reading]after"s, "kanjiafter"},
      {"a\x01\x02\x17pic.png]b"s, "ab"},
      {"a\x01\x02\x22pic.png]b"s, "ab"},
      {"a\x01\x05\x03xyzb"s, "ab"},
      {"a\x01\x02\x01"
       "b"s,
       "ab"},
      {"\x01\x02\x09no comma"s, "no comma"},
      {"x\x01\x02\x17no bracket"s, "x"},
      {"x\x01\x09"s, "x"},  // Cut short.
  };
  for (const auto& [marked, plain] : cases) EXPECT_EQ(MarkedTextToPlain(marked), plain);
}

TEST(MarkedTextToUtf8, ConvertsTheTextAroundBlocksUnchanged) {
  const std::string shift_jis = test::RunPython(
      "import sys\nsys.stdout.buffer.write('日本'.encode('cp932') + b'\\x01\\x02\\x01' + '語だ'.encode('cp932'))");
  EXPECT_EQ(MarkedTextToUtf8(shift_jis, "jpn_jpn.932"), "日本\x01\x02\x01語だ"s);
  EXPECT_EQ(MarkedTextToUtf8("\x01\x05\x03\x81\x40\x82\x0A"s, "jpn_jpn.932"), "\x01\x05\x03\x81\x40\x82\x0A"s);
  EXPECT_EQ(MarkedTextToUtf8("", "jpn_jpn.932"), "");
  // A length above 15 means the text was never marked: all of it is converted.
  EXPECT_EQ(MarkedTextToUtf8("a\x01\x10\x82\xA0"s, "jpn_jpn.932"), "a\x01\x10あ"s);
}

TEST(CountTextWidth, CountsHalfAndFullWidthCells) {
  const std::pair<std::string, int> cases[] = {
      {"a", 1},
      {"あ", 2},
      {"ｱ", 1},    // half-width katakana U+FF71
      {"Ａ", 1},   // full-width Latin U+FF21
      {"\na", 2},  // a line feed joins the next character's run
      {"é", 2},
      {"😀", 2},
      {"ab\x01\x02", 2},  // bytes that start nothing, with nothing after them, add nothing
      {"\xE3\x81", 2},    // a character cut short by the end
      {"\x01\x01\x01\x01\x01\x01\x01x", 2},
      {"", 0},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(CountTextWidth(text.c_str()), width) << text;
}

TEST(UpgradeTextMarkers, TurnsOldPairsIntoCurrentBlocks) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x01\x1F"
       "abc"s,
       "\x01\x05\x1F"
       "abc"s},
      {"\x01\x01"s, "\x01\x02\x01"s},
      {"x\x01\x02"
       "abcd\x01\x01y"s,
       "x\x01\x06\x02"
       "abcd\x01\x02\x01y"s},
      {"\x01\x08\x01\x21"s, "\x01\x08\x01\x21"s},  // codes without an entry stay
      {"plain"s, "plain"s},
      {"a\x01"s, "a\x01"s},
  };
  for (const auto& [old_form, current] : cases) EXPECT_EQ(UpgradeTextMarkers(old_form), current);
  // The walk goes on after the whole block, so an argument byte that looks like 0x01 is not read as a block.
  EXPECT_EQ(UpgradeTextMarkers("\x01\x03\x01\x01\x01"s), "\x01\x05\x03\x01\x01\x01"s);
}

TEST(RestoreBackslashes, TurnsEscapedBackslashesBack) {
  EXPECT_EQ(RestoreBackslashes("C:\x01\x02\x01x"s), "C:\\x");
  EXPECT_EQ(RestoreBackslashes("\x01\x02\x02"s), "\x01\x02\x02"s);
}

}  // namespace
