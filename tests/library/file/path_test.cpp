#include "library/file/path.h"

#include <gtest/gtest.h>

#include <string>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

std::u16string Full(const char16_t* source, const char16_t* base) {
  char16_t out[256] = {};
  (void)MakeFullPath(source, out, sizeof out, base);  // always 0
  return out;
}

TEST(MakeFullPath, ResolvesAgainstTheBaseWithoutClimbingAboveTheDrive) {
  struct Case {
    const char16_t* source;
    const char16_t* base;
    const char16_t* expected;
  };
  for (const auto& [source, base, expected] : {
           Case{u"..\\a.txt", u"C:\\GAME\\DATA", u"C:\\GAME\\a.txt"},
           {u"a/./b.txt", u"C:\\X\\", u"C:\\X\\a\\b.txt"},
           {u"..\\..\\..\\x", u"C:\\A", u"C:\\x"},
           {u"\\dir\\f", u"D:\\W", u"D:\\dir\\f"},
           {u"E:f", u"C:\\ANY", u"E:\\f"},
           {u"\\\\server\\share\\f", u"C:\\A", u"\\\\server\\share\\f"},
           {nullptr, u"C:\\A", u"C:\\A"},
           // "/" is the one drive of this system.
           {u"Data/Map/../BasicData/Game.dat", u"/home/player/game",
            u"\\home\\player\\game\\Data\\BasicData\\Game.dat"},
           {u"/etc/../../x", u"/home", u"\\x"},
           {u"../../../..", u"/a/b", u"\\"},
       }) {
    EXPECT_EQ(Full(source, base), expected) << (source ? std::u16string{source} : u"(null)").size();
  }
}

TEST(MakeFullPath, CutsTheResultToTheDestination) {
  char16_t out[5] = {u'#', u'#', u'#', u'#', u'#'};
  (void)MakeFullPath(u"abcdef", out, sizeof out, u"C:");  // always 0
  EXPECT_EQ(std::u16string{out}, u"C:\\a");
}

TEST(MakeFullPathCharCode, StepsOverWholeCharactersOfTheApiCode) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  // The last byte of "あ" (E3 81 82) would be a Shift-JIS lead byte and swallow the separator after it.
  char out[256] = {};
  (void)MakeFullPathCharCode("フォルダあ\\..\\b.txt", out, sizeof out, "C:\\ゲーム");  // always 0
  EXPECT_STREQ(out, "C:\\ゲーム\\b.txt");
  (void)MakeFullPathCharCode("あ/い", out, sizeof out, "/ルート");  // always 0
  EXPECT_STREQ(out, "\\ルート\\あ\\い");
}

TEST(SplitFileName, SplitsAtTheLastSeparatorAndTheLastDot) {
  char16_t name[64], dir[64], base[64], ext[64];
  (void)SplitFileNameAndDir(u"C:\\a/b\\c.png", name, sizeof name, dir, sizeof dir);  // always 0
  EXPECT_EQ(std::u16string{name}, u"c.png");
  EXPECT_EQ(std::u16string{dir}, u"C:\\a/b");
  (void)SplitFileNameAndDir(u"plain", name, sizeof name, dir, sizeof dir);  // always 0
  EXPECT_EQ(std::u16string{name}, u"plain");
  EXPECT_EQ(std::u16string{dir}, u"");
  (void)SplitFileNameAndExt(u"C:\\a\\b.tar.gz", base, sizeof base, ext, sizeof ext);  // always 0
  EXPECT_EQ(std::u16string{base}, u"b.tar");
  EXPECT_EQ(std::u16string{ext}, u"gz");
  (void)SplitFileNameAndExt(u"x.d/noext", base, sizeof base, ext, sizeof ext);  // always 0
  EXPECT_EQ(std::u16string{base}, u"noext");
  EXPECT_EQ(std::u16string{ext}, u"");
}

}  // namespace
}  // namespace ReZev
