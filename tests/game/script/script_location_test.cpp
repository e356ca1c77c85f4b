/*
 * Checks the text that tells where a script is running, for the current interpreter with its
 * callers and for a chain walked up or down. Chained builds the interpreters without running a
 * script: the fixture owns the outermost, each further one is owned by its caller's children, and
 * a raw pointer leads back up. SetUp clears the current interpreter, so no pointer from an earlier
 * test is followed.
 */
#include "game/script/script_location.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/settings.h"

namespace {

// An interpreter of `map` and `common` at `line`, called by `caller` when given.
Game_EventInterpreter& Chained(Game_EventInterpreter* caller, int32_t map, int32_t common, int32_t line,
                               std::unique_ptr<Game_EventInterpreter>& owner) {
  auto made = std::make_unique<Game_EventInterpreter>();
  made->map_event = map;
  made->common_event = common;
  made->line = line;
  // Taken before the move leaves `made` empty; the object itself stays in place, so the reference
  // holds.
  Game_EventInterpreter& result = *made;
  if (caller == nullptr) {
    owner = std::move(made);
  } else {
    made->caller = caller;
    caller->children.push_back(std::move(made));
  }
  return result;
}

class ScriptLocation : public testing::Test {
 protected:
  void SetUp() override {
    g_GameSettings.message_language = 0;
    CurrentInterpreter = nullptr;
  }
  std::unique_ptr<Game_EventInterpreter> outermost;
};

TEST_F(ScriptLocation, NamesTheRunningEventAndItsCallers) {
  Game_EventInterpreter& map_event = Chained(nullptr, 3, -1, 12, outermost);
  CurrentInterpreter = &map_event;
  EXPECT_EQ(FormatScriptLocation(), "処理地点:【マップEv 3 行 12 】");

  map_event.line = 11;
  Game_EventInterpreter& common = Chained(&map_event, -1, 25, 4, outermost);
  CurrentInterpreter = &common;
  // The caller has a child, so its line, already past the call, is shown one lower.
  EXPECT_EQ(FormatScriptLocation(), "処理地点:【コモンEv 25 行 4 】       <=[ Ev3  line10 ]");

  g_GameSettings.message_language = 1;
  EXPECT_EQ(FormatScriptLocation(),
            "Process mark:[CommonEv 25 Line 4] "
            "       <=[ Ev3  line10 ]");
}

TEST_F(ScriptLocation, WithoutACurrentInterpreterTheLastPositionIsUsed) {
  LastEventPosition = {7, 12, 5};
  EXPECT_EQ(FormatScriptLocation(), "処理地点:【マップEv 7 コモンEv 12 行 5 】");
}

TEST_F(ScriptLocation, TheChainGoesUpThroughCallersOrDownThroughFirstChildren) {
  Game_EventInterpreter& top = Chained(nullptr, 7, 12, 5, outermost);
  Game_EventInterpreter& middle = Chained(&top, 7, -1, 9, outermost);
  Game_EventInterpreter& bottom = Chained(&middle, -1, -1, 2, outermost);
  EXPECT_EQ(FormatInterpreterChain(&bottom, true), " line2 <- \r\nEv7  line8 <- \r\nEv7 Common12 line4");
  const std::string downward = "Ev7 Common12 line4 -> \r\nEv7  line8 -> \r\n line2";
  EXPECT_EQ(FormatInterpreterChain(&middle, false), downward);
  // Downward text begins at the outermost caller whichever link is passed in.
  EXPECT_EQ(FormatInterpreterChain(&bottom, false), downward);
  EXPECT_EQ(FormatInterpreterChain(nullptr, true), "");
}

}  // namespace
