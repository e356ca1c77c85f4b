#include "library/base/system_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace ReZev {
namespace {

TEST(SystemFunctions, LoadsOnFirstUseAndAgainAfterBeingFreed) {
  EXPECT_EQ(g_WinAPI.loaded, 0);
  EXPECT_NE(WinAPI().append_to_file, nullptr);
  EXPECT_EQ(g_WinAPI.loaded, 1);
  EXPECT_EQ(g_WinAPI.wide_functions_work, 1);
  EXPECT_EQ(FreeWinAPIFunctions(), 0);
  EXPECT_EQ(g_WinAPI.loaded, 0);
  EXPECT_EQ(g_WinAPI.append_to_file, nullptr);
  EXPECT_EQ(g_WinAPI.poll_sockets, nullptr);
  EXPECT_NE(WinAPI().poll_sockets, nullptr);
}

TEST(SystemFunctions, BoundedCopyAlwaysTerminates) {
  struct Case {
    const char16_t* source;
    int count;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"abcdef", 4, u"abc"},  // Cut to count - 1 units and terminated.
      {u"ab", 8, u"ab"},
      {u"abc", 1, u""},
  };
  for (const Case& c : cases) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(WinLstrcpynW(buffer, c.source, c.count), buffer);
    EXPECT_EQ(std::u16string{buffer}, c.expected) << c.count;
  }
  char16_t untouched[2] = {u'#', u'\0'};
  WinLstrcpynW(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], u'#');
}

TEST(SystemFunctions, WideTextHelpersWorkWithoutTheSystem) {
  EXPECT_EQ(WinLstrlenW(u"日本語"), 3);
  EXPECT_LT(WinLstrcmpW(u"abc", u"abd"), 0);
  EXPECT_EQ(WinLstrcmpW(u"abc", u"abc"), 0);
  EXPECT_GT(WinLstrcmpW(u"abcd", u"abc"), 0);
  char16_t copy[8];
  EXPECT_EQ(std::u16string{WinLstrcpyW(copy, u"copy")}, u"copy");
  char16_t text[] = u"MiXeD Ä TEXT";
  EXPECT_EQ(WinCharLowerBuffW(text, 7), 7);
  EXPECT_EQ(std::u16string{text}, u"mixed Ä TEXT");  // Only ASCII letters, only the first seven units.
}

}  // namespace
}  // namespace ReZev
