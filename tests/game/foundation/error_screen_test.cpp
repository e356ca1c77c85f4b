/*
 * Checks how an error is reported: its paths are shortened, it goes to the log file, the debug log
 * and the last-error text, and it stays on screen until the player answers. ShowErrorScreen reads
 * global state such as the scene, a pending reset, a close request and the input, so the fixture
 * sets that state before each of its tests and a test then changes the part it is about. The wait
 * rule, path cutting, line splitting and log writing are also tested alone.
 */
#include "game/foundation/error_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/debug/debug_window.h"
#include "game/foundation/globals.h"
#include "game/script/interpreter_state.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace {

class ErrorScreen : public testing::Test {
 protected:
  void SetUp() override {
    g_GameSettings.message_language = 1;
    g_GameSettings.charset_index = 1;
    g_ScreenState.scene_number = kSceneFrameLoop;
    ResetPending = 0;
    GameFolderPath = "/games/quest/";
    // -1 stands for no map event and no common event, so the position text shrinks to the line
    // number, [0line].
    LastEventPosition = {-1, -1, 0};
    g_InputState = {};
    g_InputState.confirm_pressed = true;  // The player confirms at the first look.
  }
};

TEST_F(ErrorScreen, WhileNoFrameLoopRunsNothingIsLoggedOrRecorded) {
  for (const int32_t scene : {kSceneReset, kSceneQuit}) {
    g_ScreenState.scene_number = scene;
    ShowErrorScreen("message", "detail", "");
  }
  // Back in the frame loop, so the pending reset alone must hold the error back.
  g_ScreenState.scene_number = kSceneFrameLoop;
  ResetPending = 1;
  ShowErrorScreen("message", "detail", "");
  EXPECT_FALSE(std::filesystem::exists("Game_ErrorLog.txt"));
  EXPECT_EQ(DebugLogText, "");
  EXPECT_EQ(LastErrorText, "");
}

TEST_F(ErrorScreen, LogsRecordsAndWaitsForThePlayer) {
  LastEventPosition = {3, 12, 45};
  ShowErrorScreen("Cannot find /games/quest/Data/a.png\nfor picture 1", "/games/quest/Data/b.png", "");
  ShowErrorScreen("second", "", "x");
  // An error is three lines, empty ones included, and then the dashes, so an empty third part
  // leaves a blank line.
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"),
            "Cannot find Data/a.png\r\nfor picture 1\r\nData/b.png\r\n\r\n--------------------\r\n"
            "second\r\n\r\nx\r\n--------------------\r\n");
  // Here the message keeps its bare line feed; CR LF stands between the three parts and after the
  // position.
  EXPECT_EQ(DebugLogText,
            "Cannot find Data/a.png\nfor picture 1\r\nData/b.png\r\n -->[MapEv3/Common12/45line]\r\n"
            "second\r\n\r\nx -->[MapEv3/Common12/45line]\r\n");
  // Holds the latest error alone, without the position.
  EXPECT_EQ(LastErrorText, "second\n\nx");
  EXPECT_EQ(g_ScreenState.scene_number, kSceneFrameLoop);
}

TEST_F(ErrorScreen, AWindowAskedToCloseLogsTheErrorAndQuitsWithoutWaiting) {
  ReZev::g_WindowModuleState.close_posted = 1;
  g_InputState.confirm_pressed = false;  // Nobody confirms: a wait would never end.
  CommandsThisFrame = 0;
  ShowErrorScreen("closing", "", "");
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"), "closing\r\n\r\n\r\n--------------------\r\n");
  EXPECT_EQ(g_ScreenState.scene_number, kSceneQuit);
  EXPECT_EQ(CommandsThisFrame, kCommandsPerFrameLimit);  // No further command runs in this frame.
  EXPECT_EQ(DebugLogText, "");
  EXPECT_EQ(LastErrorText, "");
}

TEST_F(ErrorScreen, TheDebugLogIsInTheGameCharsetsCodePage) {
  g_GameSettings.message_language = 0;
  ShowErrorScreen("エラー", "", "");
  // In the Japanese code page 83 47, 83 89 and 81 5B are the three characters of the message, and
  // 8D 73 is the word that replaces "line" in this language.
  EXPECT_EQ(DebugLogText, "\x83\x47\x83\x89\x81\x5B\r\n\r\n -->[0\x8D\x73]\r\n");
}

TEST_F(ErrorScreen, AHeldButtonEndsTheWaitToo) {
  g_InputState.confirm_pressed = false;
  g_InputState.confirm_held = true;
  ShowErrorScreen("held", "", "");
  // Let go, so that the second wait can end by the function key alone.
  g_InputState.confirm_held = false;
  g_InputState.f11_held = g_InputState.function_held[11] = g_InputState.function_pressed[11] = true;
  ShowErrorScreen("function key", "", "");
  EXPECT_EQ(LastErrorText, "function key\n\n");
}

TEST(ErrorWait, AHeldButtonLeavesOnTheEleventhTurnAndAPressAtOnce) {
  InputState held{};
  held.confirm_held = true;
  int turns = 0;
  // turns is passed by reference and counts across the calls: ten held turns wait, the eleventh
  // leaves.
  for (int turn = 1; turn <= 10; ++turn) EXPECT_EQ(NextErrorWaitStep(held, turns), ErrorWaitStep::Wait) << turn;
  EXPECT_EQ(NextErrorWaitStep(held, turns), ErrorWaitStep::Leave);

  // Letting go starts the count again; a new press leaves at once.
  turns = 0;
  for (int turn = 0; turn < 5; ++turn) (void)NextErrorWaitStep(held, turns);  // only the count matters here
  // Five turns were counted; a look with nothing held sets turns back to 0.
  EXPECT_EQ(NextErrorWaitStep(InputState{}, turns), ErrorWaitStep::Wait);
  EXPECT_EQ(turns, 0);
  InputState pressed{};
  pressed.mouse_left_held = pressed.mouse_left_pressed = true;
  EXPECT_EQ(NextErrorWaitStep(pressed, turns), ErrorWaitStep::Leave);
}

TEST(ErrorWait, CancelNeverLeavesAndAFreshFunctionKeyGoesToItsHandler) {
  InputState cancel{};
  cancel.cancel_held = true;
  int turns = 0;
  for (int turn = 0; turn < 100; ++turn) ASSERT_EQ(NextErrorWaitStep(cancel, turns), ErrorWaitStep::Wait);
  for (const size_t key : {11u, 12u}) {
    InputState keys{};
    keys.function_held[key] = keys.function_pressed[key] = true;
    keys.f11_held = key == 11;
    keys.f12_held = key == 12;
    // A confirm in the same turn loses to the function key: the result is FunctionKeys and not
    // Leave.
    keys.confirm_pressed = true;
    EXPECT_EQ(NextErrorWaitStep(keys, turns), ErrorWaitStep::FunctionKeys) << key;

    // Held from before the error (the F11 that reloaded the data): the screen stays until a fresh press.
    keys.function_pressed[key] = keys.confirm_pressed = false;
    // 100 turns go far past the eleven that a held confirm needs, so a held function key does not
    // run the count out.
    for (int turn = 0; turn < 100; ++turn) ASSERT_EQ(NextErrorWaitStep(keys, turns), ErrorWaitStep::Wait) << key;
  }
}

TEST(ErrorPaths, OnlyTheGameFolderIsCut) {
  const std::string folder = "/g/";
  const auto lines = ShortenErrorPaths({"File /g/Data/x.png not found", "x/g/y", "/g/Save/1.sav"}, folder);
  EXPECT_EQ(lines.line1, "File Data/x.png not found");
  EXPECT_EQ(lines.line2, "x/g/y");  // Only at the start of lines 2 and 3.
  EXPECT_EQ(lines.line3, "Save/1.sav");
  EXPECT_EQ(ShortenErrorPaths({"/g/", "", ""}, "").line1, "/g/");
}

TEST(ErrorPaths, ATooWideLineSplitsAtTheStartOfTheMiddleCharacter) {
  // Half the byte length, moved back to the start of a UTF-8 character: 7 / 2 is 3, and for the 4
  // bytes of "aあ" the middle, 2, falls inside the second character and becomes 1.
  EXPECT_EQ(ErrorLineSplitPoint("abcdefg"), 3u);
  EXPECT_EQ(ErrorLineSplitPoint("abcdef"), 3u);
  EXPECT_EQ(ErrorLineSplitPoint("aあい"), 1u);  // Byte 3 of 7 is inside "あ", which starts at byte 1.
  EXPECT_EQ(ErrorLineSplitPoint("ああ"), 3u);
  EXPECT_EQ(ErrorLineSplitPoint("aあ"), 1u);
  EXPECT_EQ(ErrorLineSplitPoint(""), 0u);
}

TEST(ErrorPaths, ALineAsWideAsTheScreenIsSplitAndOneNarrowerIsNot) {
  const std::string line = "abcdefgh";
  // A width equal to the screen's already splits, at byte 8 / 2 = 4. Without may_split even 5000
  // stays one line.
  const ErrorLineParts wide = SplitErrorLine(line, 640, 640, /*may_split=*/true);
  EXPECT_EQ(wide.first, "abcd");
  EXPECT_EQ(wide.rest, "efgh");
  const ErrorLineParts narrower = SplitErrorLine(line, 639, 640, true);
  EXPECT_EQ(narrower.first, line);
  EXPECT_EQ(narrower.rest, "");
  const ErrorLineParts third = SplitErrorLine(line, 5000, 640, /*may_split=*/false);
  EXPECT_EQ(third.first, line);
  EXPECT_EQ(third.rest, "");
}

TEST(ErrorPaths, PositionTextNamesOnlyTheRunningEvents) {
  g_GameSettings.message_language = 1;
  LastEventPosition = {-1, -1, 7};
  // A -1 leaves its part out, while the line number stays.
  EXPECT_EQ(RunningPositionText(), " -->[7line]");
  LastEventPosition = {2, -1, 7};
  EXPECT_EQ(RunningPositionText(), " -->[MapEv2/7line]");
  g_GameSettings.message_language = 0;
  LastEventPosition = {-1, 5, 7};
  EXPECT_EQ(RunningPositionText(), " -->[ｺﾓﾝ5/7行]");
}

TEST(AppendErrorLog, WritesCrLfLines) {
  // A CR LF is added after the text, so the empty second call becomes the blank line at the end.
  EXPECT_TRUE(AppendErrorLog("one\ntwo"));
  EXPECT_TRUE(AppendErrorLog(""));
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"), "one\r\ntwo\r\n\r\n");
}

TEST(AppendErrorLog, AFileThatWillNotOpenIsMadeAnewAndReportedFalse) {
  // The link leads into a folder that does not exist, so opening fails even when the file may be
  // created.
  std::filesystem::create_symlink("missing/folder/log.txt", "Game_ErrorLog.txt");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AppendErrorLog("line"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // The new log holds it.
  EXPECT_FALSE(std::filesystem::is_symlink("Game_ErrorLog.txt"));
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"), "line\r\n");
}

// A disk that takes no more bytes: the log opens but the line does not fit. It must not be deleted to make room.
TEST(AppendErrorLog, ALogOnAFullDiskKeepsWhatItHeld) {
  // /dev/full opens but refuses written bytes for lack of space. That sets this failure apart from
  // a log that will not open: the log is kept, not replaced.
  std::filesystem::create_symlink("/dev/full", "Game_ErrorLog.txt");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AppendErrorLog("line\ntwo"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "line\r\ntwo\r\n");  // Said where it can still be seen.
  EXPECT_TRUE(std::filesystem::is_symlink("Game_ErrorLog.txt"));
}

}  // namespace
