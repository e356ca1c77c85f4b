/*
 * Runs small scripts built in memory through the event interpreter and judges them by the game's
 * global state: number variables, the error log, the map's events, the start lock and the command
 * count of the frame. A frame here is simply one Update call, so tests that go on for several
 * frames clear CommandsThisFrame between them. The fixture runs scripts directly as a map event or
 * common event, while the main interpreter tests let it pick up requested or automatic events by
 * itself. Nearly all of this state is global and outlives a test, which is why tests begin with
 * ResetGame and some put values back at their end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/script_location.h"
#include "game/script/script_program.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "script_builder.h"

namespace {

using namespace script_test;

// Comparison numbers for a branch. Event conditions use the same numbers in the upper four bits of
// their first byte, so 1 | (2 << 4) further down means "used, and equal".
constexpr int32_t kGreater = 0, kEqual = 2;

int32_t V(int32_t index) { return g_VariableStore.normal[static_cast<size_t>(index)]; }

class Interpreter : public testing::Test {
 protected:
  void SetUp() override { ResetGame(); }

  // Runs `commands` as map event 3 until the script ends or `frames` frames have passed.
  void Run(const std::vector<EventCommand>& commands, int frames = 1) {
    interpreter.Setup(1, commands, 3, -1, 0);
    for (int i = 0; i < frames && interpreter.IsRunning(); ++i) {
      // The limit counts the commands of a whole frame, so each pass has to start again from 0 to
      // stand for a new frame.
      CommandsThisFrame = 0;
      interpreter.Update();
    }
  }

  Game_EventInterpreter interpreter;
};

TEST_F(Interpreter, LoopsBranchesAndBreaksGiveTheirWorkedResults) {
  // Odd numbers 1 to 9 summed into v1, even ones counted in v3; a 3 x 4 counted loop in v5; a loop of 0 passes.
  Run({
      Forever(0),
      Add(0, 1, 1),
      If(0, kGreater, 9, 1),
      Break(2),
      EndBranch(1),
      Line({kCommandSetNumber, Var(2), 0, Var(0), 2, 5, 2}, 1),  // v2 = v0 % 2
      If(2, kEqual, 1, 1),
      Line({kCommandSetNumber, Var(1), 1, Var(0), 0, 0, 0}, 2),  // v1 += v0
      Else(1),
      Add(3, 1, 2),
      EndBranch(1),
      LoopEnd(0),
      Loop(3, 0),
      Loop(4, 1),
      Add(5, 1, 2),
      LoopEnd(1),
      LoopEnd(0),
      Loop(0, 0),
      Add(6, 1, 1),
      LoopEnd(0),
      Set(4, 7),
  });
  EXPECT_FALSE(interpreter.IsRunning());
  // The pass that raises v0 to 10 breaks before the odd or even test. The odd sum therefore ends
  // with 9, giving 25, and the even numbers counted are 2, 4, 6 and 8.
  EXPECT_EQ(V(0), 10);
  EXPECT_EQ(V(1), 1 + 3 + 5 + 7 + 9);
  EXPECT_EQ(V(3), 4);
  EXPECT_EQ(V(5), 12);
  EXPECT_EQ(V(6), 0);
  EXPECT_EQ(V(4), 7);
  EXPECT_EQ(ErrorLog(), "");
}

// The second If sits inside the first Else, one indent deeper. With v0 = 1 the whole Else block
// has to be skipped, inner Else included, or v1 would end as 30; with v0 = 3 both conditions fail
// and only the inner Else runs.
TEST_F(Interpreter, AnElseChainTakesOnlyItsFirstHoldingBranch) {
  for (const auto& [value, expected] : {std::pair{1, 10}, {2, 20}, {3, 30}}) {
    g_VariableStore.normal[0] = value;
    Run({
        If(0, kEqual, 1),
        Set(1, 10, 1),
        Else(),
        If(0, kEqual, 2, 1),
        Set(1, 20, 2),
        Else(1),
        Set(1, 30, 2),
        EndBranch(1),
        EndBranch(),
    });
    EXPECT_EQ(V(1), expected) << value;
  }
}

TEST_F(Interpreter, ChoiceCasesRunTheBlockOfTheAnswer) {
  const std::vector<EventCommand> script = {
      Line({kCommandChoiceCase, 0}),
      Set(0, 10, 1),
      Line({kCommandChoiceCase, 1}),
      Set(0, 11, 1),
      Line({kCommandChoiceCase, 2}),
      Set(0, 12, 1),
      EndBranch(),
      Set(1, 1),
  };
  for (const auto& [answer, expected] : {std::pair{0, 10}, {1, 11}, {2, 12}, {3, 0}}) {
    // Cleared for each answer: 3 matches no case, and without this v0 would still hold the 12 from
    // the answer before.
    g_VariableStore.normal[0] = 0;
    interpreter.Setup(1, script, 3, -1, 0);
    interpreter.branch_slots = {answer};  // What the choice window writes into the slot of the choice's indent.
    interpreter.Update();
    EXPECT_EQ(V(0), expected) << answer;
    EXPECT_EQ(V(1), 1);
  }
}

// Wait(2) ends the frame it is met in and holds the next one as well; the line after it runs in
// the third update.
TEST_F(Interpreter, AWaitHoldsTheScriptForItsFrames) {
  Run({Set(0, 1), Wait(2), Set(0, 2)});
  EXPECT_EQ(V(0), 1);
  CommandsThisFrame = 0;
  interpreter.Update();
  EXPECT_EQ(V(0), 1);
  CommandsThisFrame = 0;
  interpreter.Update();
  EXPECT_EQ(V(0), 2);
  EXPECT_FALSE(interpreter.IsRunning());
}

TEST_F(Interpreter, CommonEventCallsNestFiveHundredDeep) {
  // The event calls itself with no condition, so only the depth limit ends it. v0 counts the
  // levels entered and v1 the levels that went on after their call, including the one whose call
  // was refused.
  LoadCommonEvents({Common("recurse", {Add(0, 1), Call(0), Add(1, 1)})});
  ASSERT_TRUE(interpreter.SetupCommonEvent(0));
  interpreter.Update();
  // The outermost run and 500 nested calls; the 501st call is refused and every level finishes in the frame.
  EXPECT_EQ(V(0), 501);
  EXPECT_EQ(V(1), 501);
  EXPECT_FALSE(interpreter.IsRunning());
  const std::string log = ErrorLog();
  EXPECT_NE(
      log.find("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。\r\n"
               "コモンイベント 0 [recurse]\r\n処理地点:【コモンEv 0 行 1 】       <=[ Common0 line1 <- "),
      std::string::npos)
      << log.substr(0, 300);
  EXPECT_EQ(CurrentInterpreter, &interpreter);  // The children are gone; the outermost ran last.
}

TEST_F(Interpreter, ACalledEventThatWaitsHoldsItsCallerToo) {
  LoadCommonEvents({Common("pause", {Wait(1), Set(1, 5)})});
  Run({Call(0), Set(0, 1)});
  // The called event lives on as a child of its caller while it waits. The caller's line has
  // already moved past the call, so once the child ends the caller goes on instead of calling it
  // again.
  EXPECT_EQ(interpreter.children.size(), 1u);
  EXPECT_EQ(V(0), 0);
  EXPECT_EQ(interpreter.line, 1);  // Past the call.
  CommandsThisFrame = 0;
  // One update finishes the child, removes it and runs the rest of the caller, with no frame lost
  // between them.
  interpreter.Update();
  EXPECT_EQ(V(1), 5);
  EXPECT_EQ(V(0), 1);
  EXPECT_TRUE(interpreter.children.empty());
}

TEST_F(Interpreter, CallsByNameAreResolvedWhenTheCommonEventsAreOptimised) {
  LoadCommonEvents({
      Common("main", {Set(0, 3), CallByName("double"), CallByName("double"), CallByName("nobody")}),
      Common("double", {Line({kCommandSetNumber, Var(0), 3, 2, 0, 0, kAsItStands})}),
  });
  OptimizeCommonEvents();
  // The name has been replaced by the event's index in the list, here 1 for "double". A name that
  // matches nothing becomes -1 and is reported only when the call runs.
  EXPECT_EQ(g_CommonEventPrograms[0]->commands[1].numbers[1], 1);
  ASSERT_TRUE(interpreter.SetupCommonEvent(0));
  interpreter.Update();
  // Both calls by name reached the event: 3 x 2 x 2.
  EXPECT_EQ(V(0), 12);
  EXPECT_NE(ErrorLog().find("存在しないコモンEv-1を呼び出そうとしました\r\nnobody\r\n"), std::string::npos);
}

TEST_F(Interpreter, AFrameRunsFiveMillionCommandsAndTheNextGoesOn) {
  Run({Forever(), Add(0, 1, 1), LoopEnd()});
  // The loop header, then an add and a loop end per pass: the 5,000,000th command is the 2,500,000th add.
  EXPECT_EQ(CommandsThisFrame, kCommandsPerFrameLimit);
  EXPECT_EQ(V(0), 2'500'000);
  EXPECT_NE(ErrorLog().find("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります\r\n\r\n"
                            "処理地点:【マップEv 3 行 2 】"),
            std::string::npos);
  CommandsThisFrame = 0;
  interpreter.Update();
  // The second frame begins with that loop end, so its 5,000,000 commands are 2,500,000 loop ends
  // and as many adds.
  EXPECT_EQ(V(0), 5'000'000);
  EXPECT_TRUE(interpreter.IsRunning());
}

TEST_F(Interpreter, TheErrorScreenStopsTheFramesScripts) {
  interpreter.Setup(1, {Set(0, 1), Set(0, 2)}, 3, -1, 0);
  // With the count already at the limit when the update begins, the script is kept for a later
  // frame rather than ended.
  CommandsThisFrame = kCommandsPerFrameLimit;
  interpreter.Update();
  EXPECT_TRUE(interpreter.IsRunning());
  EXPECT_EQ(ErrorLog(), "");  // Stopped from outside, so no report of a runaway script.
}

TEST_F(Interpreter, ReturnToTitleResetsOrEndsTheGameAndStopsTheFrame) {
  struct Case {
    std::vector<int32_t> numbers;
    int32_t reset_pending;
    int32_t scene;
  };
  // A missing argument counts as 0: both ask for a reset and leave the scene alone, while 1 asks
  // for none and changes the scene to quitting.
  for (const Case& c :
       {Case{{kCommandReturnToTitle}, 1, kSceneFrameLoop}, Case{{kCommandReturnToTitle, 0}, 1, kSceneFrameLoop},
        Case{{kCommandReturnToTitle, 1}, 0, kSceneQuit}}) {
    // Both globals are set for each case, because the command of the case before has changed them.
    ResetPending = 0;
    g_ScreenState.scene_number = kSceneFrameLoop;
    Run({Line(c.numbers), Set(0, 1)});
    EXPECT_EQ(ResetPending, c.reset_pending) << c.numbers.size();
    EXPECT_EQ(g_ScreenState.scene_number, c.scene) << c.numbers.size();
    EXPECT_EQ(V(0), 0) << "no command runs after it in the frame";
  }
  g_ScreenState.scene_number = kSceneFrameLoop;
  ResetPending = 0;
}

TEST_F(Interpreter, UnknownCodesAndBadParametersGoToTheErrorScreenAndTheScriptGoesOn) {
  Run({Set(0, 1), Line({4321, 7}), Line({kCommandSetNumber, Var(1), 99, 5}), Line({kCommandSetNumber}), Set(2, 1)});
  EXPECT_EQ(V(2), 1);
  // Arguments are numbered from 1 after the command code, so in the third line Var(1) is argument
  // 1 and the refused 99 is argument 2. Each bad line gives one report and is passed over.
  EXPECT_EQ(
      ErrorLog(),
      "不明なイベントコマンドです（コード 4321）\r\n\r\n処理地点:【マップEv 3 行 1 】\r\n--------------------\r\n"
      "イベントコマンド 1100 の引数 2 の値 99 は使えません\r\n\r\n処理地点:【マップEv 3 行 2 】\r\n"
      "--------------------\r\n"
      "イベントコマンド 1100 の引数が足りません\r\n\r\n処理地点:【マップEv 3 行 3 】\r\n--------------------\r\n");
}

TEST_F(Interpreter, TheDownloadCommandStartsItsDownloadAndTheScriptGoesOn) {
  // Port 1 on loopback refuses the connection, so the download fails and writes nothing.
  Run({Line({kCommandDownload, 0, 0, 0}, 0, {"http://127.0.0.1:1/a.txt", "a.txt"}), Set(0, 1)});
  EXPECT_EQ(V(0), 1);
  EXPECT_EQ(ErrorLog().find("不明なイベントコマンド"), std::string::npos);
  // The script has ended but its download has not. Polling it to its end lets the test check that
  // no file was left, and keeps the next test from finding the downloader busy.
  for (int frame = 0; frame < 20000 && g_Downloader.busy(); ++frame) {
    g_Downloader.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(g_Downloader.busy());
  EXPECT_FALSE(std::filesystem::exists("a.txt"));
}

TEST_F(Interpreter, ScriptsNameTheirOwnSelfVariablesRelatively) {
  g_VariableStore.current_map = 1;
  Run({Line({kCommandSetNumber, 1'100'003, 0, 9, 0, 0, kAsItStands})});
  // The relative number 1,100,003 means variable 3 of the running map event. That event is 3, and
  // each event has a block of 10, so the value lands at offset 3 x 10 + 3 = 33.
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kEventSelf + 3 * 10 + 3), 9);

  LoadCommonEvents({Common("a", {}), Common("b", {}),
                    Common("own", {Line({kCommandSetNumber, 1'600'003, 0, 5, 0, 0, kAsItStands}),
                                   Line({kCommandSetNumber, 1'100'000, 0, 5, 0, 0, kAsItStands})})});
  ASSERT_TRUE(interpreter.SetupCommonEvent(2));
  interpreter.Update();
  // For common events the block is 100 wide: event 2, variable 3 gives offset 203. The second line
  // of "own" names a map event's variable, which has no owner when no map event is running, so it
  // is reported.
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kCommonSelf + 2 * 100 + 3), 5);
  EXPECT_NE(
      ErrorLog().find("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100000"),
      std::string::npos);
}

TEST_F(Interpreter, TheMainInterpreterStartsAutomaticEventsAndHoldsTheStartLockMeanwhile) {
  constexpr uint8_t kAutomaticWhenAtLeast = 1 | (1 << 4);  // automatic; variable >= value
  LoadCommonEvents({
      Common("called", {Set(9, 1)}),
      Common("auto", {Add(0, 1), Wait(1)}, kAutomaticWhenAtLeast, Var(1), 1),
  });
  g_VariableStore.normal[1] = 1;
  interpreter.Setup(true);
  interpreter.Update();
  EXPECT_EQ(V(0), 1);
  // The event is still in its Wait, and the lock stays set until the script has ended.
  EXPECT_EQ(g_SystemState.event_start_lock, 1);
  CommandsThisFrame = 0;
  interpreter.Update();  // The event ends; the queue is empty, so nothing starts again.
  EXPECT_EQ(g_SystemState.event_start_lock, 0);
  EXPECT_FALSE(interpreter.IsRunning());
  // "called" was given no start condition, so only a call could have run it.
  EXPECT_EQ(V(9), 0);
}

TEST_F(Interpreter, ParallelCommonEventsRunWhileTheirConditionHolds) {
  constexpr uint8_t kParallelWhenEqual = 2 | (2 << 4);
  LoadCommonEvents({Common("tick", {Add(0, 1)}, kParallelWhenEqual, Var(1), 1)});
  g_MapState.parallelCommons.clear();
  g_MapState.parallelCommons.emplace_back().commonIndex = 0;
  g_VariableStore.normal[1] = 1;
  UpdateParallelCommonEvents();
  UpdateParallelCommonEvents();
  // The event ends within each update and is started again by the next, which makes two runs for
  // two updates.
  EXPECT_EQ(V(0), 2);
  g_VariableStore.normal[1] = 0;
  UpdateParallelCommonEvents();
  EXPECT_EQ(V(0), 2);
  ASSERT_EQ(g_MapState.parallelCommons.size(), 1u);
  // Once the condition fails, the entry for the event stays in the list and only its interpreters
  // are dropped, so it can start again later.
  EXPECT_TRUE(g_MapState.parallelCommons[0].interpreters.empty());
}

TEST(InterpreterLifetime, ADestroyedInterpreterIsNoLongerCurrentNorAwaited) {
  Game_EventInterpreter* window_slot = nullptr;
  // Registers the address of the pointer, not the interpreter. When an interpreter is destroyed, a
  // registered slot that points at it is set to null.
  RegisterInterpreterSlot(&window_slot);
  {
    auto interpreter = std::make_unique<Game_EventInterpreter>();
    window_slot = interpreter.get();
    CurrentInterpreter = interpreter.get();
  }
  EXPECT_EQ(window_slot, nullptr);
  EXPECT_EQ(CurrentInterpreter, nullptr);
  // The slot is a local variable, so its address must leave the register before the test returns.
  UnregisterInterpreterSlot(&window_slot);

  // The main interpreter is cleared, not destroyed, when a game is loaded: the location text then comes from the
  // last position until a script runs again.
  Game_EventInterpreter main;
  main.map_event = 4;
  CurrentInterpreter = &main;
  LastEventPosition = {7, -1, 2};
  main.Clear();
  EXPECT_EQ(CurrentInterpreter, nullptr);
  g_GameSettings.message_language = 0;
  // The text names event 7 from LastEventPosition and not event 4, which the cleared interpreter
  // had been running.
  EXPECT_EQ(FormatScriptLocation(), "処理地点:【マップEv 7 行 2 】");
}

}  // namespace

namespace {

using namespace script_test;

TEST(MainInterpreter, AMapEventThatTransfersDoesNotStartAgainBeforeTheMapChanges) {
  ResetGame();
  MapEventData record;
  record.id = 2;
  record.pages[0].commands = {Add(0, 1), Line({kCommandTransfer, -2, 2, 5, 6})};
  g_MapState.mapId = 1;
  g_MapState.events.clear();
  g_MapState.events.emplace_back(1, record);
  Game_Event& event = g_MapState.events.back();
  event.RefreshPage();
  event.startRequested = true;

  Game_EventInterpreter main;
  main.Setup(false);
  main.Update();
  ASSERT_EQ(g_VariableStore.normal[0], 1);
  ASSERT_TRUE(g_MapScene.TransferPending());
  event.startRequested = true;  // An automatic event asks again in the next frame's map update.
  CommandsThisFrame = 0;
  // The request is set again, but while a transfer is pending no event is started, so v0 stays at
  // 1 instead of rising to 2.
  main.Update();
  EXPECT_EQ(g_VariableStore.normal[0], 1);
  EXPECT_FALSE(main.IsRunning());
  // The map scene is global, so the empty request takes the place of the pending one; left there,
  // it would hold back event starts in later tests.
  g_MapScene.RequestTransfer({});
}

TEST(MainInterpreter, StartsARequestedMapEventTurnedTowardThePlayerAndTurnsItBack) {
  ResetGame();
  MapEventData record;
  record.id = 5;
  record.x = 4;
  record.y = 4;
  record.pages[0].commands = {Set(0, 1), Wait(1)};
  g_MapState.mapId = 1;
  g_MapState.events.clear();
  g_MapState.events.emplace_back(1, record);
  Game_Event& event = g_MapState.events.back();
  event.RefreshPage();
  event.direction = kDirectionDown;
  g_Player.x = 0;
  // On the same row with x 0 against 4, the player is exactly to the left, so left is the one
  // facing that looks toward the player.
  g_Player.y = event.y;
  event.startRequested = true;

  Game_EventInterpreter main;
  main.Setup(false);
  main.Update();
  EXPECT_EQ(g_VariableStore.normal[0], 1);
  EXPECT_FALSE(event.startRequested);
  EXPECT_EQ(event.direction, kDirectionLeft);
  EXPECT_TRUE(event.turnedForStart);
  EXPECT_EQ(g_SystemState.event_start_lock, 1);
  // The interpreter holds the event's id, 5, and not its index in the list, which is 0.
  EXPECT_EQ(main.map_event, 5);

  CommandsThisFrame = 0;
  main.Update();
  EXPECT_FALSE(main.IsRunning());
  EXPECT_EQ(event.direction, kDirectionDown);
  EXPECT_FALSE(event.turnedForStart);
  EXPECT_EQ(g_SystemState.event_start_lock, 0);
}

TEST(MainInterpreter, AnEventTakesThePageThatAScriptMadeHoldWhenTheNextEventIsLookedFor) {
  ResetGame();
  MapEventData record;
  record.id = 5;
  record.pages.resize(2);
  record.pages[0].commands = {Set(0, 1)};
  constexpr uint8_t kUsedAndEqual = 1 | (2 << 4);
  // The second page holds only while v0 equals 1, which the first page's own script brings about.
  record.pages[1].conditions[0] = EventCondition{kUsedAndEqual, Var(0), 1};
  record.pages[1].graphic_name = "elder.png";
  g_VariableStore.normal[0] = 0;
  g_MapState.mapId = 1;
  g_MapState.events.clear();
  g_MapState.events.emplace_back(1, record);
  Game_Event& event = g_MapState.events.back();
  ASSERT_EQ(event.pageIndex, 0);

  // The talk sets the variable and ends; the interpreter then looks for the next event to start, and the event
  // shows its second page without the map being entered again.
  Game_EventInterpreter main;
  main.Setup(false);
  event.startRequested = true;
  for (int frame = 0; frame < 2; ++frame) {
    CommandsThisFrame = 0;
    main.Update();
  }
  ASSERT_EQ(g_VariableStore.normal[0], 1);
  EXPECT_FALSE(main.IsRunning());
  EXPECT_EQ(event.pageIndex, 1);
  EXPECT_EQ(event.graphicName, "elder.png");
}

TEST(MainInterpreter, TurnsAnEventBackOnlyToAFacingThatIsStillItsOwn) {
  ResetGame();
  MapEventData record;
  record.id = 5;
  record.x = 4;
  record.y = 4;
  record.pages.resize(2);
  record.pages[0].commands = {Set(0, 1), Wait(1)};
  constexpr uint8_t kUsedAndEqual = 1 | (2 << 4);
  record.pages[1].conditions[0] = EventCondition{kUsedAndEqual, Var(0), 1};
  record.pages[1].direction = kDirectionUp;
  g_VariableStore.normal[0] = 0;
  g_MapState.mapId = 1;
  g_MapState.events.clear();
  g_MapState.events.emplace_back(1, record);
  Game_Event& event = g_MapState.events.back();
  g_Player.x = 0;
  g_Player.y = event.y;
  Game_EventInterpreter main;
  main.Setup(false);
  const auto runToEnd = [&] {
    // Frame 0 runs in any case, since the interpreter is not running until an update has taken up
    // the requested start.
    for (int frame = 0; frame < 3 && (frame == 0 || main.IsRunning()); ++frame) {
      CommandsThisFrame = 0;
      main.Update();
    }
  };

  // The script gives the event its second page, which faces up: the end of the script keeps that facing.
  event.startRequested = true;
  CommandsThisFrame = 0;
  main.Update();
  ASSERT_EQ(event.direction, kDirectionLeft);
  // Stands for a page change in the middle of the script. The new page brings its own facing, so
  // the facing remembered at the start no longer applies and must not be put back.
  event.RefreshPage();
  ASSERT_EQ(event.pageIndex, 1);
  runToEnd();
  ASSERT_FALSE(main.IsRunning());
  EXPECT_EQ(event.direction, kDirectionUp);
  EXPECT_FALSE(event.turnedForStart);

  // Still turned from a start that a save was made in: started again, it is not turned a second time, and the end
  // brings back the facing it had before that first start.
  event.turnedForStart = true;
  // The three facings tell the outcomes apart: left would mean a second turn toward the player,
  // down that the restart had remembered the facing anew, and right that the first one was kept.
  event.directionBeforeStart = kDirectionRight;
  event.direction = kDirectionDown;
  event.startRequested = true;
  runToEnd();
  ASSERT_FALSE(main.IsRunning());
  EXPECT_EQ(event.direction, kDirectionRight);
  EXPECT_FALSE(event.turnedForStart);
}

TEST(SoundCommands, AFileOutsideTheGameFolderOrAChannelThatDoesNotExistIsRefused) {
  ResetGame();
  Game_EventInterpreter interpreter;
  interpreter.Setup(
      1, {Line({kCommandSoundByFile, 0, 0, 0, 100, 100, 0}, 0, {"../music.ogg\n80"}), Line({kCommandSoundById, 7, 1})},
      3, -1, 0);
  interpreter.Update();
  const std::string log = ErrorLog();
  // The string holds the name and, after a line break, an 80; only the part before the break is
  // taken as the file and shown in the report.
  EXPECT_NE(
      log.find("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\r\n../music.ogg\r\n"),
      std::string::npos);
  EXPECT_NE(log.find("イベントコマンド 1200 の引数 1 の値 7 は使えません\r\n"), std::string::npos);
}

}  // namespace

namespace {

using namespace script_test;

TEST(MapCommands, PlaceAnEventAndReadItsCellBackRefusingWhatCannotBeDone) {
  ResetGame();
  MapEventData record;
  record.id = 2;
  g_MapState.mapId = 1;
  g_MapState.map = MapData{};
  g_MapState.map.events = {record};  // The live events follow the map's records.
  g_MapState.events.clear();
  g_MapState.events.emplace_back(1, record);
  LoadCommonEvents({Common("erase", {Line({kCommandEraseEvent, -1})})});

  Game_EventInterpreter interpreter;
  interpreter.Setup(
      1,
      {Line({kCommandEventPlace, 2, 7, 5, 1}), Line({kCommandPositionQuery, 2, Var(0), Var(1)}),
       Line({kCommandPositionQuery, -1, Var(2), Var(3)}), Line({kCommandPositionQuery, 99, Var(2), Var(3)}),
       Line({kCommandCharacterGraphic, -1}, 0, {"../hero.png"}), Call(0)},
      2, -1, 0);
  interpreter.Update();
  EXPECT_EQ(g_VariableStore.normal[0], 7);
  EXPECT_EQ(g_VariableStore.normal[1], 5);
  // The query for event 99 also names v2 and v3, but a refused command writes nothing, so they
  // keep the 7 and 5 of the query before it.
  EXPECT_EQ(g_VariableStore.normal[2], 7);  // "this event" is the running map event
  EXPECT_EQ(g_VariableStore.normal[3], 5);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("イベントコマンド 1612 の引数 1 の値 99 は使えません\r\n"), std::string::npos);
  EXPECT_NE(
      log.find("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\r\n../hero.png\r\n"),
      std::string::npos);
  EXPECT_NE(log.find("【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。\r\n"),
            std::string::npos);
  // The erase runs inside the called common event, where -1 means that common event and not the
  // map event that called it. It is refused, and event 2 stays on the map.
  EXPECT_FALSE(g_MapState.events[0].erased);
}

}  // namespace

namespace {

using namespace script_test;

TEST(MapCommands, ThePartyGathersSpreadsAndTakesShadowsAndGraphicsOnlyFromInsideTheGame) {
  ResetGame();
  g_Player.followers.resize(5);
  // Starts away from 0, so that the check after gathering shows the command resetting it.
  g_Player.togetherDirection = 6;
  Game_EventInterpreter interpreter;
  interpreter.Setup(1, {Line({kCommandParty, 0})}, 3, -1, 0);
  interpreter.Update();
  EXPECT_TRUE(g_Player.followersTogether);
  EXPECT_EQ(g_Player.togetherDirection, 0);

  interpreter.Setup(1,
                    {Line({kCommandParty, 1}), Line({kCommandParty, 3, 0, 4}), Line({kCommandParty, 3, 2, 7}),
                     Line({kCommandParty, 2, 1}, 0, {"../hero.png"}), Line({kCommandParty, 2, 6}, 0, {"a.png"})},
                    3, -1, 0);
  interpreter.Update();
  EXPECT_FALSE(g_Player.followersTogether);
  EXPECT_EQ(g_SystemState.party_shadow, 4);
  // Number 0 in the shadow command sets party_shadow, while number 2 sets the follower entry at
  // index 1, one less than the number given.
  EXPECT_EQ(g_SystemState.follower_shadows[1], 7);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("../hero.png\r\n"), std::string::npos);
  EXPECT_NE(log.find("イベントコマンド 1603 の引数 2 の値 6 は使えません\r\n"), std::string::npos);
}

}  // namespace
