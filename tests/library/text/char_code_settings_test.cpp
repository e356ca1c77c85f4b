#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

// Each test runs in a process of its own, so the settings start unset.

TEST(CharCodeSettings, DefaultsComeFromTheSystemCodePageWhichIsJapaneseHere) {
  EXPECT_EQ(GetCharSetIndex(), 0);
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Le);
  EXPECT_EQ(GetApiCharCode(), kCharCodeShiftJis);
  EXPECT_EQ(GetCharSetIndex(), 1);
}

TEST(CharCodeSettings, TheGamesChoiceStaysAndAnUnknownCodeKeepsAnIndex) {
  SetApiCharCode(kCharCodeUtf8);
  SetDefaultCharCodes();
  EXPECT_EQ(GetApiCharCode(), kCharCodeUtf8);
  EXPECT_EQ(GetCharSetIndex(), 7);
  SetApiCharCode(1000);
  EXPECT_EQ(GetApiCharCode(), 1000);
  EXPECT_EQ(GetCharSetIndex(), 7);
  ApplyApiCharCode(kCharCodeUhc);
  EXPECT_EQ(GetCharSetIndex(), 2);
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Le);
}

TEST(CharCodeSettings, AnUnknownFirstCodeGivesTheJapaneseIndex) {
  ApplyApiCharCode(1000);
  EXPECT_EQ(GetApiCharCode(), 1000);
  EXPECT_EQ(GetCharSetIndex(), 1);
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Le);
}

TEST(CharCodeSettings, AStoredCharsetIndexCountsAsAChoiceMade) {
  SetWideCharCode(kCharCodeUtf16Be);
  SetCharSetIndex(5);
  SetDefaultCharCodes();  // a choice was made: nothing changes
  EXPECT_EQ(GetCharSetIndex(), 5);
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Be);
}

TEST(CurrentDirectory, ChangesAndReportsInTheWideCode) {
  const test::TempFolder folder;
  const auto target = folder.Path() / "ディレクトリ";
  std::filesystem::create_directory(target);
  const std::u16string wide = target.u16string();
  ASSERT_EQ(SetCurrentDirWide(wide.c_str()), 0);
  char16_t buffer[1024];
  EXPECT_EQ(GetCurrentDirWide(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::u16string{buffer}, std::filesystem::current_path().u16string());
  EXPECT_EQ(std::u16string{buffer}, wide);

  EXPECT_EQ(SetCurrentDirWide(u"/no/such/folder"), -1);
  EXPECT_EQ(std::filesystem::current_path(), target);
  // A path too long to pass whole is refused rather than cut to some other folder.
  const std::u16string deep = wide + u"/" + std::u16string(1100, u'x');
  EXPECT_EQ(SetCurrentDirWide(deep.c_str()), -1);
  EXPECT_EQ(std::filesystem::current_path(), target);
}

}  // namespace
}  // namespace ReZev
