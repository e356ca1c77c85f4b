#include "game/script/escape_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/script/event_interpreter.h"
#include "game/state/variable_store.h"
#include "script_builder.h"

namespace {

using namespace script_test;
using namespace std::string_literals;

class EscapeCodes : public testing::Test {
 protected:
  void SetUp() override { ResetGame(); }
};

// The marker bytes that the text renderer reads: 0x01, the length, the code, then base-64 digits each stored as
// digit + 14 (the top digit takes what is left), and for some codes a closing 0x01.
TEST_F(EscapeCodes, FormattingCodesBecomeTheRenderersMarkers) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\c[3]", "\x01\x06\x02\x0E\x0E\x11\x01"s},     // colour 3
      {"\\c[9999]", "\x01\x06\x02\x10\x2A\x1D\x01"s},  // 2 x 4096 + 28 x 64 + 15
      {"\\f[24]", "\x01\x05\x03\x0E\x26\x01"s},        // font size
      {"\\m[30]", "\x01\x05\x04\x0E\x2C\x01"s},        // line height
      {"\\-[-5]", "\x01\x03\x07\x73"s},                // letter adjustment, one byte biased by 120
      {"\\sp[60]", "\x01\x06\x0C\x0E\x0E\x4A\x01"s},   // typing speed
      {"\\font[2]", "\x01\x04\x11\x10\x01"s},          // font slot
      {"\\space[3]", "\x01\x04\x12\x1D\x39"s},         // line spacing + 1000 = 15 x 64 + 43
      {"\\i[7]", "\x01\x05\x16\x0E\x0E\x15"s},         // icon
      {"\\mx[10]", "\x01\x05\x18\x5C\x20\x01"s},       // x shift + 5000 = 78 x 64 + 18
      {"\\ay[-3]", "\x01\x05\x1E\x5C\x13\x01"s},       // y position + 5000 = 78 x 64 + 5
      {"\\iS[300]", "\x01\x05\x1F\x0E\x12\x3A"s},      // sharp icon: 4 x 64 + 44
      {"\\cE[0]", "\x01\x05\x21\x0E\x0E\x0F"s},        // edge colour + 1
      {"\\wE[2]", "\x01\x05\x23\x0E\x10\x01"s},        // edge width
      {"\\isize[150]", "\x01\x05\x25\x0E\x10\x24"s},   // image size: 2 x 64 + 22
      {"\\f+[-3]", "\x01\x05\x27\x5C\x13\x01"s},       // size change + 5000
      {"\\edge\\noedge\\center", "\x01\x02\x05\x01\x02\x06\x01\x02\x14"s},
      {"\\r[漢字,かんじ]", "\x01\x02\x09漢字,かんじ]"s},  // the ruby's parts stay text
      {"\\imgS[a.png]",
       "\x01\x02\x22"
       "a.png]"s},
      {"a\\\\b\\q",
       "a\x01\x02\x01"
       "b\x01\x02\x01q"s},  // "\\" and a backslash that starts no code are text
  };
  for (const auto& [typed, marked] : cases) EXPECT_EQ(ExpandEscapeCodes(typed), marked) << typed;
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(EscapeCodes, DigitsThatLookLikeABackslashOrBracketAreNeverRescanned) {
  // 4992 = 78 x 64 + 0: the top digit byte is "\"; 5056 = 79 x 64: it is "]".
  const std::string backslash_digit = ExpandEscapeCodes("\\mx[-8]x");
  const std::string bracket_digit = ExpandEscapeCodes("\\c[1]\\f+[56]]");
  ASSERT_EQ(backslash_digit, "\x01\x05\x18\\\x0E\x01x"s);
  ASSERT_EQ(bracket_digit.substr(7), "\x01\x05\x27]\x0E\x01]"s);
  // Expanding again changes nothing, and a marker inside a code's brackets does not close them early.
  EXPECT_EQ(ExpandEscapeCodes(backslash_digit), backslash_digit);
  EXPECT_EQ(ExpandEscapeCodes(bracket_digit), bracket_digit);
  g_VariableStore.normal[3] = 5;
  EXPECT_EQ(ExpandEscapeCodes("\\v[3" + bracket_digit.substr(7, 6) + "]"), "5");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(EscapeCodes, RestoringGivesBackWhatWasTyped) {
  const std::string typed =
      "\\c[3]a\\f[24]\\m[30]\\-[-5]\\sp[60]\\font[2]\\space[3]\\i[7]\\mx[-8]\\my[4]\\ax[12]\\ay[-3]\\iS[300]"
      "\\cE[2]\\wE[2]\\cS[0]\\isize[150]\\bx[10]\\f+[-3]\\edge\\noedge\\nofast\\fast\\pause\\key\\close\\left\\center"
      "\\right\\smooth\\sharp\\shadow\\noshadow\\r[漢字,かんじ]\\img[pic\\a.png]";
  EXPECT_EQ(RestoreEscapeCodes(ExpandEscapeCodes(typed)), typed);
  // The escaped backslash comes back as the backslash it stands for, as a file name needs it.
  EXPECT_EQ(RestoreEscapeCodes("Pictures\x01\x02\x01"
                               "a.png"),
            "Pictures\\a.png");
  // A block cut short by the end of the text is dropped.
  EXPECT_EQ(RestoreEscapeCodes("ab\x01\x06\x02\x0E"s), "ab");
}

TEST_F(EscapeCodes, ValueCodesExpandToTheirValues) {
  g_VariableStore.normal[3] = 42;
  g_VariableStore.normal[0] = 3;
  g_VariableStore.spare_sets[0][2] = -7;
  g_VariableStore.system[5] = 99;
  g_VariableStore.strings[1] = "\\v[3] stays as it is, with its marker \x01\x02\x05";
  g_VariableStore.system_strings[10] = "sys";
  g_UserDatabase.types.resize(1);
  auto& type = g_UserDatabase.types[0];
  type.info.item_ids = {kFirstNumberItemId, kFirstStringItemId};
  type.rows = {DatabaseRow{"slime", {5}, {"Slime"}}};
  const std::pair<std::string, std::string> cases[] = {
      {"v=\\v[3]", "v=42"},
      {"\\v[\\v[0]]", "42"},  // the inner code gives the argument its value first
      {"\\v1[2]", "-7"},
      {"\\sys[5]", "99"},
      {"\\s[1]", g_VariableStore.strings[1]},
      {"\\sysS[10]", "sys"},
      {"\\udb[0:0:0]/\\udb[0:0:1]", "5/Slime"},
  };
  for (const auto& [typed, expanded] : cases) EXPECT_EQ(ExpandEscapeCodes(typed), expanded) << typed;

  // Self variables are those of the interpreter's own event.
  g_VariableStore.current_map = 1;
  g_VariableStore.SetNumber(call_id::kEventSelf + 4 * 10 + 2, 8);
  g_VariableStore.SetString(call_id::kCommonSelf + 6 * 100 + 7, "own text");
  Game_EventInterpreter map_event, common_event;
  map_event.map_event = 4;
  common_event.common_event = 6;
  EXPECT_EQ(ExpandEscapeCodes("\\self[2]", &map_event), "8");
  EXPECT_EQ(ExpandEscapeCodes("\\cself[7]", &common_event), "own text");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(EscapeCodes, MalformedCodesAreReportedAndLeftAsText) {
  EXPECT_EQ(ExpandEscapeCodes("\\v[3"), "\x01\x02\x01v[3"s);
  EXPECT_EQ(ExpandEscapeCodes("a\\c[10000]b\\font[4]\\-[101]"), "ab");
  EXPECT_EQ(ExpandEscapeCodes("\\self[1]"), "");  // no running map event to own it
  EXPECT_EQ(ErrorLog(),
            "エラー：\\v[の「]」が見つかりません\r\n\r\n処理地点:【行 0 】\r\n--------------------\r\n"
            "エラー：\\cの[]内は9999以下までしか受け付けません\r\n指定色 > 10000\r\n処理地点:【行 0 】\r\n"
            "--------------------\r\n"
            "エラー：\\fontの[ ]内の値が0～3の範囲を超えています\r\n4\r\n処理地点:【行 0 】\r\n--------------------\r\n"
            "エラー：\\-の数値が-100～100の範囲を超えています\r\n101\r\n処理地点:【行 0 】\r\n--------------------\r\n"
            "マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100001\r\n\r\n"
            "処理地点:【行 0 】\r\n--------------------\r\n");
}

TEST_F(EscapeCodes, NumbersOutsideAValuesRangeNameNothingAndHugeArgumentsAreHeld) {
  g_VariableStore.normal[0] = 6;
  // -1 and 100000 would name values of other kinds; the biggest number overflows no id.
  EXPECT_EQ(ExpandEscapeCodes("[\\v[-1]][\\v[100000]][\\s[2147483647]][\\v[0]]"), "[][][][6]");
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("エスケープ文字 \\v[] の番号 -1 は範囲外です"), std::string::npos) << log;
  EXPECT_NE(log.find("エスケープ文字 \\s[] の番号 2147483647 は範囲外です"), std::string::npos) << log;
  // The smallest int is read as itself, not one above it.
  EXPECT_EQ(ExpandEscapeCodes("[\\v[-2147483648]]"), "[]");
  EXPECT_NE(ErrorLog().find("エスケープ文字 \\v[] の番号 -2147483648 は範囲外です"), std::string::npos) << ErrorLog();
  // A marker holds the largest value its digits can: top digit 241, then 63.
  EXPECT_EQ(ExpandEscapeCodes("\\mx[2147483647]"), "\x01\x05\x18\xFF\x4D\x01"s);
}

}  // namespace
