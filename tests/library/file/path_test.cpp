/*
 * Checks how paths are made absolute and split into folder, name and extension, in UTF-16 and in
 * the narrow code set for the API. A full path is built from a base, or from the current folder
 * when the base is null, and comes out with backslashes. The destination size is given in bytes,
 * and a result that does not fit whole gives -1 and an empty string. Some tests change the API
 * code, the stream table or the current folder, which belong to the whole process.
 */
#include "library/file/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/file/plain_file.h"
#include "library/file/stream.h"
#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

// sizeof gives the 512 bytes of the buffer, not its 256 units, which is what the call expects.
std::u16string Full(const char16_t* source, const char16_t* base) {
  char16_t out[256] = {};
  EXPECT_EQ(MakeFullPath(source, out, sizeof out, base), 0);
  return out;
}

TEST(MakeFullPath, ResolvesAgainstTheBaseWithoutClimbingAboveTheDrive) {
  struct Case {
    const char16_t* source;
    const char16_t* base;
    const char16_t* expected;
  };
  // A leading separator keeps the drive of the base, a drive in the source replaces the base, and
  // a null source gives the base itself. Steps up beyond the root are ignored: in "/etc/../../x"
  // the first one removes etc, the second finds nothing left, and "\\x" remains.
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
    // The message shows the source's length in units, because a UTF-16 string cannot be written to
    // a narrow stream.
    EXPECT_EQ(Full(source, base), expected) << (source ? std::u16string{source} : u"(null)").size();
  }
}

// Cut to the destination, "C:\\abcdef" would be "C:\\a", another file; the base alone likewise.
TEST(MakeFullPath, RefusesAResultThatDoesNotFitWhole) {
  // The buffer starts out filled, so an empty string afterwards proves that the failing call wrote
  // a terminator.
  char16_t out[5] = {u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(MakeFullPath(u"abcdef", out, sizeof out, u"C:"), -1);
  EXPECT_EQ(std::u16string{out}, u"");
  EXPECT_EQ(MakeFullPath(nullptr, out, sizeof out, u"C:\\GAME"), -1);
  EXPECT_EQ(std::u16string{out}, u"");
  EXPECT_EQ(MakeFullPath(u"a", out, sizeof out, u"C:"), 0) << "four units and the terminator fit";
  EXPECT_EQ(std::u16string{out}, u"C:\\a");
  // "C:\\" takes three bytes and "あ" three more in UTF-8, which fills all six and leaves no room
  // for the terminator.
  char narrow[6] = {};
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  EXPECT_EQ(MakeFullPathCharCode("あ", narrow, sizeof narrow, "C:"), -1) << "a character is never cut either";
  EXPECT_STREQ(narrow, "");
}

// A current folder longer than the stream table's buffer is never taken cut short as the base.
TEST(MakeFullPath, RefusesACurrentFolderThatTheTableCannotGiveWhole) {
  const test::TempFolder folder;
  std::filesystem::path deep = folder.Path();
  // Eight names of 200 characters make a current folder of more than 1600.
  for (int i = 0; i < 8; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  (void)SetStreamFunctionTable(&kPlainFileFunctions);  // always 0
  char16_t small[64] = {u'#'};
  EXPECT_EQ(PlainFileGetDirS(small, sizeof small), -1);
  EXPECT_EQ(std::u16string{small}, u"");
  // 8192 units would hold the whole result, so the failure below comes from fetching the current
  // folder and not from the destination.
  std::vector<char16_t> out(8192, u'#');
  EXPECT_EQ(MakeFullPath(u"x", out.data(), out.size() * 2, nullptr), -1);
  EXPECT_EQ(std::u16string{out.data()}, u"");
  std::vector<char> narrow(8192, '#');
  EXPECT_EQ(MakeFullPathCharCode("x", narrow.data(), narrow.size(), nullptr), -1);
  EXPECT_STREQ(narrow.data(), "");
  EXPECT_EQ(MakeFullPath(u"x", out.data(), out.size() * 2, u"C:\\A"), 0) << "a base given needs no current folder";
  EXPECT_EQ(std::u16string{out.data()}, u"C:\\A\\x");
  EXPECT_EQ(MakeFullPath(u"C:\\x", out.data(), out.size() * 2, nullptr), 0) << "nor does a path with its drive";
  EXPECT_EQ(MakeFullPathCharCode("C:\\x", narrow.data(), narrow.size(), nullptr), 0);
  EXPECT_STREQ(narrow.data(), "C:\\x");
  (void)SetStreamFunctionTable(nullptr);  // always 0
  // The process leaves the deep folder before the temporary folder object goes out of scope.
  std::filesystem::current_path(before);
}

TEST(MakeFullPathCharCode, StepsOverWholeCharactersOfTheApiCode) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  // The last byte of "あ" (E3 81 82) would be a Shift-JIS lead byte and swallow the separator after it.
  char out[256] = {};
  EXPECT_EQ(MakeFullPathCharCode("フォルダあ\\..\\b.txt", out, sizeof out, "C:\\ゲーム"), 0);
  EXPECT_STREQ(out, "C:\\ゲーム\\b.txt");
  EXPECT_EQ(MakeFullPathCharCode("あ/い", out, sizeof out, "/ルート"), 0);
  EXPECT_STREQ(out, "\\ルート\\あ\\い");
}

TEST(SplitFileName, SplitsAtTheLastSeparatorAndTheLastDot) {
  char16_t name[64], dir[64], base[64], ext[64];
  (void)SplitFileNameAndDir(u"C:\\a/b\\c.png", name, sizeof name, dir, sizeof dir);  // always 0
  EXPECT_EQ(std::u16string{name}, u"c.png");
  // Both kinds of separator count, and the last one belongs to neither part. Those before it stay
  // as they were written.
  EXPECT_EQ(std::u16string{dir}, u"C:\\a/b");
  (void)SplitFileNameAndDir(u"plain", name, sizeof name, dir, sizeof dir);  // always 0
  EXPECT_EQ(std::u16string{name}, u"plain");
  EXPECT_EQ(std::u16string{dir}, u"");
  (void)SplitFileNameAndExt(u"C:\\a\\b.tar.gz", base, sizeof base, ext, sizeof ext);  // always 0
  // The folder is left out of the base name, and the dot between the two parts is in neither.
  EXPECT_EQ(std::u16string{base}, u"b.tar");
  EXPECT_EQ(std::u16string{ext}, u"gz");
  (void)SplitFileNameAndExt(u"x.d/noext", base, sizeof base, ext, sizeof ext);  // always 0
  // The dot in the folder "x.d" does not count, since only the part after the last separator is
  // searched for an extension.
  EXPECT_EQ(std::u16string{base}, u"noext");
  EXPECT_EQ(std::u16string{ext}, u"");
}

}  // namespace
}  // namespace ReZev
