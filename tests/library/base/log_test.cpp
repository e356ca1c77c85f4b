#include "library/base/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "library/base/last_error.h"
#include "library/base/system_functions.h"
#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The log with its time stamps replaced by "T", so lines can be compared whole.
std::string LogWithoutTimes(const std::filesystem::path& path = "Log.txt") {
  const std::string text = test::ReadText(path);
  EXPECT_TRUE(text.starts_with(kByteOrderMark));
  static const std::regex kStamp{"(^|\r\n)[0-9]+:"};
  return std::regex_replace(text.substr(3), kStamp, "$1T:");
}

TEST(Log, ReplacesAnEarlierLogAndStampsEachLineWithItsIndent) {
  test::WriteFile("Log.txt", "from an earlier run\r\n");
  (void)LogWriteUtf16(u"start\n");
  (void)LogIndentIncrease();
  (void)LogIndentIncrease();
  (void)LogWriteUtf16(u"first\nsecond\n");
  (void)LogIndentDecrease();
  (void)LogIndentDecrease();
  (void)LogIndentDecrease();  // Already at 0: stays there.
  (void)LogWriteUtf16(u"end\n");
  EXPECT_EQ(LogWithoutTimes(), "T:start\r\nT:\t\tfirst\r\nsecond\r\nT:end\r\n");
}

TEST(Log, ATextWithoutLineEndLeavesTheLineOpenForTheNext) {
  (void)LogWriteUtf16(u"loading... ");
  (void)LogWriteUtf16(u"");  // Nothing to add to an open line.
  (void)LogWriteUtf16(u"done\n");
  (void)LogWriteUtf16(u"");  // On a closed line: the stamp alone, and the line stays open.
  (void)LogWriteUtf16(u"next\n");
  (void)LogWriteUtf16(nullptr);  // Writes nothing at all.
  EXPECT_EQ(LogWithoutTimes(), "T:loading... done\r\nT:next\r\n");
}

TEST(Log, StopsTurningLineFeedsAtTheFirstLineEndTheTextAlreadyHolds) {
  (void)LogWriteUtf16(u"a\nb\r\nc\nd\n");
  EXPECT_EQ(LogWithoutTimes(), "T:a\r\nb\r\nc\nd\n");
}

TEST(Log, WithOutputOffAnErrorIsStillRecordedButNoFileIsMade) {
  (void)SetLogOutputEnabled(0);
  EXPECT_EQ(LogWriteUtf16WithError(0x1010001, u"failed\n"), -1);
  EXPECT_EQ(LogWriteUtf16(u"quiet\n"), 0);
  EXPECT_FALSE(std::filesystem::exists("Log.txt"));
  EXPECT_EQ(GetLastErrorCode(), 0x1010001);
  EXPECT_EQ(GetLastErrorText(), u"failed\n");
  EXPECT_EQ(LogWriteApiCharError("game line\n"), -1);
}

TEST(Log, LongTextsAreLoggedWhole) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  const std::u16string wide(600, u'w');
  const std::string narrow(600, 'n');
  std::string shift_jis, utf8;
  for (int i = 0; i < 300; ++i) shift_jis += "\x82\xA0", utf8 += "あ";  // Hiragana A in both codes.
  (void)LogWriteUtf16(wide.c_str());
  (void)LogWriteApiChar((narrow + "\n").c_str());
  (void)LogWriteShiftJis((shift_jis + "\n").c_str());
  (void)LogPrintfShiftJis("%s=%d", "\x82\xA0", 1);
  EXPECT_EQ(LogWithoutTimes(), "T:" + std::string(600, 'w') + narrow + "\r\nT:" + utf8 + "\r\nT:あ=1\r\n");
}

TEST(Log, PrintfFormsFormatAndEndTheLine) {
  // the code is set or refused; the tests read what follows
  (void)SetApiCharCode(kCharCodeUtf8);  // As the game sets it: narrow arguments are UTF-8.
  (void)LogPrintfUtf16(u"%s has %d of %5.2s|%-4x|%S", u"type", 42, u"abc", 255, "ü");
  (void)LogPrintfWide(u"%03d%%", 7);
  EXPECT_EQ(LogWithoutTimes(), "T:type has 42 of    ab|ff  |ü\r\nT:007%\r\n");
}

TEST(Log, TheFolderIsFixedAtTheFirstEntry) {
  const test::TempFolder other;
  (void)LogWriteUtf16(u"here\n");
  const auto first = std::filesystem::current_path();
  std::filesystem::current_path(other.Path());
  (void)LogWriteUtf16(u"still here\n");
  std::filesystem::current_path(first);
  EXPECT_EQ(LogWithoutTimes(), "T:here\r\nT:still here\r\n");
  EXPECT_FALSE(std::filesystem::exists(other.Path() / "Log.txt"));
}

TEST(Log, AFolderThatCannotBeReadKeepsTheLogInTheCurrentFolder) {
  (void)LoadWinAPIFunctions();  // a slot left null is a service that is absent
  g_WinAPI.current_directory = [] { return std::string{}; };
  (void)LogWriteUtf16(u"here\n");
  EXPECT_EQ(LogWithoutTimes(), "T:here\r\n");
}

TEST(Log, AnEntryAfterClosingStartsANewFile) {
  (void)LogWriteUtf16(u"first run\n");
  (void)CloseLogFile();
  (void)LogWriteUtf16(u"second run\n");
  EXPECT_EQ(LogWithoutTimes(), "T:second run\r\n");
}

}  // namespace
}  // namespace ReZev
