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
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  SetDefaultCharCodes();
  EXPECT_EQ(GetApiCharCode(), kCharCodeUtf8);
  EXPECT_EQ(GetCharSetIndex(), 7);
  (void)SetApiCharCode(1000);  // the code is set or refused; the tests read what follows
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

TEST(CharCodeSettings, StoredIndexAndWideCodeAreKept) {
  SetWideCharCode(kCharCodeUtf16Be);
  SetCharSetIndex(5);
  SetDefaultCharCodes();  // An index says that a choice was made: nothing is chosen over it.
  EXPECT_EQ(GetCharSetIndex(), 5);
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Be);
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  EXPECT_EQ(GetWideCharCode(), kCharCodeUtf16Be);
  EXPECT_EQ(GetCharSetIndex(), 7);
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
  // A path too long to pass whole is refused rather than cut to some other folder: here its first 1023 units
  // name a folder that exists.
  std::u16string cut = wide;
  while (cut.size() + 111 < 1023) cut += u"/" + std::u16string(100, u'x');
  cut += u"/" + std::u16string(1022 - cut.size(), u'y');
  ASSERT_EQ(cut.size(), 1023u);
  std::filesystem::create_directories(std::filesystem::path{cut});
  EXPECT_EQ(SetCurrentDirWide((cut + u"/z").c_str()), -1);
  EXPECT_EQ(std::filesystem::current_path(), target);
  EXPECT_EQ(SetCurrentDirWide(cut.c_str()), 0);  // Whole, it is taken.
}

// A folder that the reader cannot give whole, or that the caller's buffer cannot hold, comes back empty: cut short
// it would name another folder, here one that exists.
TEST(CurrentDirectory, ComesWholeOrEmpty) {
  const test::TempFolder folder;
  std::u16string deep = folder.Path().u16string();
  while (deep.size() + 111 < 1023) deep += u"/" + std::u16string(100, u'x');
  deep += u"/" + std::u16string(1022 - deep.size(), u'y');
  ASSERT_EQ(deep.size(), 1023u);
  const std::u16string longer = deep + u"/z";
  std::filesystem::create_directories(std::filesystem::path{longer});
  struct Case {
    const std::u16string* folder;
    size_t buffer_units;
    bool whole;
  };
  for (const Case c : {Case{&deep, 1024, true}, Case{&deep, 1023, false}, Case{&longer, 4096, false}}) {
    std::filesystem::current_path(std::filesystem::path{*c.folder});
    std::u16string buffer(c.buffer_units, u'#');
    EXPECT_EQ(GetCurrentDirWide(buffer.data(), static_cast<int>(c.buffer_units * 2)), buffer.data());
    EXPECT_EQ(std::u16string{buffer.c_str()}, c.whole ? *c.folder : u"") << c.folder->size() << " " << c.buffer_units;
  }
}

}  // namespace
}  // namespace ReZev
