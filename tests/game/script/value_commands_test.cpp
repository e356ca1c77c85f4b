// Numbers, strings and database cells set by scripts.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/script/escape_codes.h"
#include "game/script/event_interpreter.h"
#include "game/state/variable_store.h"
#include "script_builder.h"
#include "support/files.h"

namespace {

using namespace script_test;
using namespace std::string_literals;

// Each Run makes a new interpreter, updates it once and drops it, so a script has to finish within
// that one update. Just the globals, such as the variables, the database and the error log file,
// carry over to the next Run.
class ValueCommands : public testing::Test {
 protected:
  void SetUp() override { ResetGame(); }

  void Run(std::vector<EventCommand> commands) {
    Game_EventInterpreter interpreter;
    interpreter.Setup(1, commands, 3, -1, 0);
    interpreter.Update();
  }
};

// The position of a name is the number sent in the command, so kAssign is 0 and kKeepSmaller is 7;
// the order must not change.
enum { kAssign, kAddTo, kSubtractFrom, kMultiplyBy, kDivideBy, kRemainderOf, kKeepLarger, kKeepSmaller };
// How the two operands are combined before the result meets the target. kFirst takes the first
// operand alone.
enum { kFirst, kPlus, kMinus, kTimes, kOver, kModulo, kBitAnd, kRandomBetween };

TEST_F(ValueCommands, SetNumberCalculatesThenAssigns) {
  struct Case {
    int32_t assignment, first, calculation, second, before, after;
  };
  // A row reads as: before (assignment) (first (calculation) second) gives after. For kMultiplyBy
  // with 6, kMinus, 1 and 10 before, 6 - 1 is 5 and 10 * 5 is 50. Division cuts toward 0, so 21 /
  // -7 is -3, and a remainder keeps the sign of the target, so -9 by 4 leaves -1. The random case
  // has equal bounds, which leaves 4 as its one possible result.
  const Case cases[] = {
      {kAssign, 7, kPlus, 5, 100, 12},
      {kAddTo, 3, kFirst, 0, 10, 13},
      {kSubtractFrom, 4, kTimes, 2, 10, 2},
      {kMultiplyBy, 6, kMinus, 1, 10, 50},
      {kDivideBy, -7, kFirst, 0, 21, -3},
      {kRemainderOf, 4, kFirst, 0, -9, -1},
      {kKeepLarger, 3, kFirst, 0, 10, 10},
      {kKeepSmaller, 3, kFirst, 0, 10, 3},
      {kAssign, 12, kBitAnd, 10, 0, 8},
      {kAssign, INT_MAX, kPlus, 1, 0, INT_MIN},  // wraps as 32-bit numbers do
      {kAssign, INT_MIN, kOver, -1, 0, INT_MIN},
      {kAssign, 5, kOver, 0, 9, 0},  // a division by 0 gives 0
      {kDivideBy, 0, kFirst, 0, 9, 0},
      {kAssign, 5, kModulo, 0, 9, 0},
      {kAssign, 4, kRandomBetween, 4, 0, 4},
  };
  // A normal variable takes the interpreter's fast form, a spare set's variable the general one.
  constexpr VariableCallId kSpare = call_id::kVariableSet + call_id::kSetSize;
  for (const VariableCallId target : {Var(0), kSpare}) {
    for (const auto& c : cases) {
      // Set anew for each case, as the target still holds the result of the case before.
      g_VariableStore.SetNumber(target, c.before);
      // The command takes the second operand before the calculation, the other way round from
      // Case. The flags keep operands such as INT_MAX from being read as ids.
      Run({Line({kCommandSetNumber, target, c.assignment, c.first, c.second, c.calculation, kBothAsTheyStand})});
      EXPECT_EQ(g_VariableStore.GetNumber(target), c.after)
          << target << ": " << c.assignment << " " << c.first << " " << c.calculation;
    }
  }
  // Operands that are ids are read; a target below 1,000,000 is refused, down to the lowest numbers.
  g_VariableStore.normal[1] = 30;
  // The closing 2 marks the second operand alone as a plain number. Var(1) is therefore read as
  // 30, and 30 / 4 gives 7.
  Run({Line({kCommandSetNumber, Var(2), kAssign, Var(1), 4, kOver, 2}), Line({kCommandSetNumber, 12, kAssign, 1})});
  EXPECT_EQ(g_VariableStore.normal[2], 7);
  EXPECT_NE(ErrorLog().find("変数操作エラーD：999999以下の場所に格納しようとしました > 12\r\n"), std::string::npos);
  // A range check that subtracted from these numbers first would overflow. The log still holds the
  // earlier refusal, so the search includes the target's own number.
  for (const int32_t target : {INT_MIN, INT_MIN + 1}) {
    Run({Line({kCommandSetNumber, target, kAssign, 1, 0, kFirst, kBothAsTheyStand})});
    EXPECT_NE(ErrorLog().find("> " + std::to_string(target) + "\r\n"), std::string::npos) << target;
  }
}

TEST_F(ValueCommands, SetStringWorksWithTheTextHelpers) {
  // These are the operation numbers 0 to 9 of the string command; the file operations 10 and 11
  // are named in the next test.
  enum { kSet, kAppend, kCopy, kNumber, kReplace, kFind, kWidth, kPlain, kBase64, kUrl };
  g_VariableStore.normal[5] = -42;
  g_VariableStore.strings[2] = "\x01\x03\x07]a]"s;  // a bracket inside a marker, one after it
  g_VariableStore.strings[3] = "a\nあｱＡ";
  g_VariableStore.strings[4] = "\\r[漢字,かんじ]です";
  // The lines run in order and build on each other: the copy to Str(1) is made after the append to
  // Str(0). For kFind and kWidth the string is what gets examined, and the result goes to the
  // number variable named after it.
  Run({
      Line({kCommandSetString, Str(0), kSet}, 0, {"abc"}),
      Line({kCommandSetString, Str(0), kAppend}, 0, {"\\c[1]d"}),
      Line({kCommandSetString, Str(1), kCopy, Str(0)}),
      Line({kCommandSetString, Str(5), kNumber, Var(5)}),
      Line({kCommandSetString, Str(6), kSet}, 0, {"aaa"}),
      Line({kCommandSetString, Str(6), kReplace}, 0, {"a", "aa"}),
      Line({kCommandSetString, Str(2), kFind, Var(0)}, 0, {"]"}),
      Line({kCommandSetString, Str(3), kWidth, Var(1)}),
      Line({kCommandSetString, Str(4), kSet}, 0, {"\\r[漢字,かんじ]です"}),
      Line({kCommandSetString, Str(4), kPlain}),
      Line({kCommandSetString, Str(7), kBase64}, 0, {"abc"}),
      Line({kCommandSetString, Str(8), kUrl}, 0, {"a b&c=d\xE3"}),
  });
  // The literal is split before the d because a hex escape takes in every hex digit that follows:
  // unsplit, \x01d would be the single character 0x1D.
  EXPECT_EQ(g_VariableStore.strings[0],
            "abc\x01\x06\x02\x0E\x0E\x0F\x01"
            "d"s);
  EXPECT_EQ(g_VariableStore.strings[1], g_VariableStore.strings[0]);
  EXPECT_EQ(g_VariableStore.strings[5], "-42");
  // Each of the three letters becomes two, giving six. Inserted text is not searched again, or the
  // replacing would never end.
  EXPECT_EQ(g_VariableStore.strings[6], "aaaaaa");
  // Positions count bytes from 0: three control bytes, the marker's bracket at 3, the a at 4 and
  // the wanted bracket at 5.
  EXPECT_EQ(g_VariableStore.normal[0], 5);              // the bracket inside the marker is stepped over
  EXPECT_EQ(g_VariableStore.normal[1], 1 + 2 + 1 + 1);  // line breaks dropped; full- and half-width forms count 1
  EXPECT_EQ(g_VariableStore.strings[4], "漢字です");
  EXPECT_EQ(g_VariableStore.strings[7], "YWJj");
  // A space turns into a plus sign, & and = stay as they are, and the lone byte 0xE3 is escaped
  // although it is not complete UTF-8.
  EXPECT_EQ(g_VariableStore.strings[8], "a+b&c=d%E3");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ValueCommands, TextFilesStayInsideTheGameFolder) {
  enum { kRead = 10, kWrite = 11 };
  g_VariableStore.strings[0] = ExpandEscapeCodes("first \\c[2]line\nsecond");
  // One script holds both the accepted and the refused paths: a refused line is logged and the
  // lines after it still run.
  Run({
      Line({kCommandSetString, Str(0), kWrite}, 0, {"notes/today.txt"}),
      Line({kCommandSetString, Str(1), kRead}, 0, {"notes/today.txt"}),
      Line({kCommandSetString, Str(0), kWrite}, 0, {"../outside.txt"}),
      Line({kCommandSetString, Str(0), kWrite}, 0, {"notes/./x.txt"}),
      Line({kCommandSetString, Str(0), kWrite}, 0, {"Data/BasicData/Game.dat"}),
      Line({kCommandSetString, Str(2), kRead}, 0, {"C:x.txt"}),
  });
  // Writing turns the expanded colour marker back into its typed code and the line break into CR
  // LF.
  EXPECT_EQ(test::ReadText("notes/today.txt"), "first \\c[2]line\r\nsecond");
  // Reading expands the codes again, as any text a script sets.
  EXPECT_EQ(g_VariableStore.strings[1], ExpandEscapeCodes("first \\c[2]line\r\nsecond"));
  EXPECT_FALSE(std::filesystem::exists("../outside.txt"));
  EXPECT_FALSE(std::filesystem::exists("Data/BasicData/Game.dat"));
  const std::string log = ErrorLog();
  const std::string refused = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\r\n";
  EXPECT_NE(log.find(refused + "../outside.txt\r\n"), std::string::npos);
  EXPECT_NE(log.find(refused + "notes/./x.txt\r\n"), std::string::npos);
  EXPECT_NE(log.find(refused + "C:x.txt\r\n"), std::string::npos);
  // This path lies inside the game folder, so it is refused by a rule of its own, with another
  // message.
  EXPECT_NE(
      log.find("【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。\r\n"
               "Data/BasicData/Game.dat\r\n"),
      std::string::npos);
}

// Adds a user database whose type 1 has two rows, slime as 0 and bat as 1, and two items, the
// number hp as 0 and the string title as 1.
class DatabaseCommands : public ValueCommands {
 protected:
  void SetUp() override {
    ValueCommands::SetUp();
    DatabaseType monsters;
    monsters.info.name = "monsters";
    // Numbers and strings are kept in separate lists: title is item 1, yet its value comes first
    // in a row's strings.
    monsters.info.item_ids = {kFirstNumberItemId, kFirstStringItemId};
    monsters.info.item_names = {"hp", "title"};
    monsters.info.number_defaults = {0};
    monsters.info.string_defaults = {""};
    monsters.rows = {DatabaseRow{"slime", {5}, {"Slime"}}, DatabaseRow{"bat", {3}, {"Bat"}}};
    g_UserDatabase.types = {DatabaseType{}, monsters};
    // The name index is built from the types, so they have to be in place first.
    BuildDatabaseNameIndex(g_UserDatabase);
  }
};

TEST_F(DatabaseCommands, CellsAreReadAndWrittenByNumberOrByName) {
  // A -1 hands the lookup to the string in the same place: type, data, then item. The first line
  // stores the bat's hp, 3, in Var(0), and the last line's \v[0] needs it there to write "Vampire
  // 3".
  Run({
      Line({kCommandDatabaseRead, kUserDatabase, 1, 1, 0, Var(0)}),
      Line({kCommandDatabaseRead, kUserDatabase, -1, -1, -1, Str(0)}, 0, {"monsters", "slime", "title"}),
      Line({kCommandDatabaseWrite, kUserDatabase, 1, 0, 0, 40, kAsItStands}),
      Line({kCommandDatabaseWrite, kUserDatabase, -1, 1, -1, 0}, 0, {"monsters", "", "title", "Vampire \\v[0]"}),
  });
  EXPECT_EQ(g_VariableStore.normal[0], 3);
  EXPECT_EQ(g_VariableStore.strings[0], "Slime");
  EXPECT_EQ(GetDatabaseNumber(g_UserDatabase, 1, 0, 0), 40);
  EXPECT_EQ(GetDatabaseString(g_UserDatabase, 1, 1, 1), "Vampire 3");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(DatabaseCommands, MissingNamesAndNegativeNumbersAreReported) {
  // Each line fails for a different reason. A data number of -1 asks for a name, while -5 is
  // reported as a negative number.
  Run({
      Line({kCommandDatabaseRead, kUserDatabase, -1, 0, 0, Var(0)}, 0, {"items"}),
      Line({kCommandDatabaseRead, kUserDatabase, 1, -1, 0, Var(0)}, 0, {"", "dragon"}),
      Line({kCommandDatabaseRead, kUserDatabase, 1, -5, 0, Var(0)}),
      Line({kCommandDatabaseWrite, kUserDatabase, 1, 9, 0, 1, kAsItStands}),
      Line({kCommandDatabaseRead, 3, 0, 0, 0, Var(0)}),
  });
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("【DB操作】 以下のタイプ名は存在しません\r\nitems\r\n"), std::string::npos);
  EXPECT_NE(log.find("【DB操作】 タイプ1  には以下のデータ名は存在しません\r\ndragon\r\n"), std::string::npos);
  EXPECT_NE(log.find("DB操作：データ番号がマイナスです！ => データ -5\r\n"), std::string::npos);
  EXPECT_NE(log.find("DBの存在しない場所には書き込めません タイプ1 データ9 項目0\r\n"), std::string::npos);
  EXPECT_NE(log.find("イベントコマンド 1102 の引数 1 の値 3 は使えません\r\n"), std::string::npos);
  // The refused write to row 9 must not have grown the table.
  EXPECT_EQ(g_UserDatabase.types[1].rows.size(), 2u);
}

}  // namespace
