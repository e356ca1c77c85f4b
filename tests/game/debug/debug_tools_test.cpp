// The debug tools without a window: the debug text and its log file, the function keys' state changes, the title
// texts and the viewers' lines.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/debug/debug_window.h"
#include "game/debug/function_keys.h"
#include "game/debug/test_play_viewers.h"
#include "game/debug/title_info.h"
#include "game/foundation/globals.h"
#include "game/picture/picture_list.h"
#include "game/script/interpreter_state.h"
#include "game/shell/game_ini.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "library/window/window_state.h"
#include "platform/system/file.h"
#include "support/files.h"

namespace {

// Covers the test-play debug tools in two ways: through HandleDebugKeys with one simulated key
// press per frame, and through helpers that get plain numbers and return a text, place or step.
// Both rest on globals that SetUp puts back before each test, with all the keys' option flags on.
// SetUp leaves g_PictureList, WindowMaximized, the window module's state and g_VariableStore
// alone, so a test that changes one of them restores it itself. The log tests read and write files
// in the current folder.
class DebugTools : public testing::Test {
 protected:
  void SetUp() override {
    g_GameSettings = GameSettingsBlock{};
    g_GameSettings.message_language = 0;  // Texts come out as written.
    g_GameSettings.charset_index = 1;
    g_ScreenState = Game_ScreenState{};
    g_ScreenState.scene_number = kSceneFrameLoop;
    g_SystemState = Game_SystemState{};
    g_FrameState = FrameState{};
    g_GameIni = GameIniSettings{};
    g_BasicGameData = BasicGameData{};
    // These are permission flags: a test sets a single one to 0 to see its key refused, 23 for F5
    // and 25 for F11.
    for (size_t option = 22; option <= 27; ++option) g_BasicGameData.options[option] = 1;
    g_InputState = {};
    g_InputState.confirm_pressed = true;  // Every notice is confirmed at once.
    ResetPending = 0;
    TestPlayMode = 0;
    DebugLogText.clear();
    DebugWindowOpen = false;
    ResetHistory = 0;
  }

  /// One frame's call with `key` pressed, at the frame loop's safe point or, like the error screen, inside a command.
  static void PressFunctionKey(int key, bool safe_point = true) {
    // Clearing the whole array first makes `key` the only function key that this call sees.
    g_InputState.function_pressed = {};
    g_InputState.function_pressed[static_cast<size_t>(key)] = true;
    if (safe_point) {
      // The guard has to be alive while HandleDebugKeys runs; that is what marks the call as the
      // frame loop's own. Without it, F11 and F12 put off their reload and picture release until a
      // later guarded call.
      const DebugKeysSafePoint point;
      HandleDebugKeys();
    } else {
      HandleDebugKeys();
    }
    g_InputState.function_pressed = {};
  }
};

TEST_F(DebugTools, ScriptLinesAreKeptOnlyWhileTheWindowIsOpen) {
  AppendDebugLine("closed");
  EXPECT_EQ(DebugLogText, "");
  DebugWindowOpen = true;
  // Starting from false makes the later true the work of this one append.
  DebugTextChanged = false;
  AppendDebugLine("ア\\b");
  EXPECT_EQ(DebugLogText, "\x83\x41\\b\r\n");  // The game charset's code page, CR LF.
  EXPECT_TRUE(DebugTextChanged);
}

TEST_F(DebugTools, ThePaneShowsTheLast2000BytesWithBackslashesRestored) {
  // These three bytes stand for one backslash in the stored text; the pane and the saved file turn
  // them back.
  const std::string marker = "\x01\x02\x01";
  const std::string text = std::string(2100, 'a') + "end" + marker + "x";
  const std::string tail = DebugPaneTail(text);
  // The cut comes before the marker is replaced. The last 2000 bytes are 1993 a's, 3 for "end", 3
  // for the marker and 1 for "x"; the marker then shrinks to one backslash, so 1998 bytes are
  // shown.
  EXPECT_EQ(tail, std::string(2000 - 3 - marker.size() - 1, 'a') + "end\\x");
  EXPECT_EQ(DebugPaneTail("short" + marker), "short\\");
}

TEST_F(DebugTools, TheWindowGoesRightOfTheGameButStays200PixelsBeforeTheDisplaysEdge) {
  // x is the smaller of main_right + 2 and display_right - 200. 840 gives 842; 1800 would give
  // 1802 and is held at 1720; 1719 would give 1721, one pixel too far, and is held as well. y is
  // the game's top unchanged.
  const struct {
    int main_right, main_top, display_right, x, y;
  } cases[] = {{840, 100, 1920, 842, 100}, {1800, 40, 1920, 1720, 40}, {1719, 0, 1920, 1720, 0}};
  for (const auto& c : cases) {
    const DebugWindowPlace place = PlaceDebugWindow(c.main_right, c.main_top, c.display_right);
    EXPECT_EQ(place.x, c.x) << c.main_right;
    EXPECT_EQ(place.y, c.y);
  }
}

TEST_F(DebugTools, SavingNeverWritesThroughALinkOut) {
  const test::TempFolder outside;
  test::WriteFile(outside.Path() / "victim.txt", "the user's");
  // DebugLog.txt starts as a link to a file in another folder. Saving has to put a plain file in
  // the link's place, since writing through it would overwrite victim.txt.
  std::filesystem::create_symlink(outside.Path() / "victim.txt", "DebugLog.txt");
  ASSERT_TRUE(platform::ConfineFilesTo(std::filesystem::current_path().string()));
  DebugLogText = "log\r\n";
  ASSERT_TRUE(SaveDebugLog());
  EXPECT_FALSE(std::filesystem::is_symlink("DebugLog.txt"));
  EXPECT_EQ(test::ReadText("DebugLog.txt"), "log\r\n");
  EXPECT_EQ(test::ReadText(outside.Path() / "victim.txt"), "the user's");
  EXPECT_TRUE(platform::ConfineFilesTo(""));
}

TEST_F(DebugTools, SavingWritesTheWholeTextAndNoticesOnlyAWriteThatWorked) {
  // At over 3000 bytes the text is longer than the pane's 2000, so a save that took the pane's
  // tail by mistake would fail here.
  DebugLogText = std::string(3000, 'z') + "\r\nline\x01\x02\x01two\r\n";
  ASSERT_TRUE(SaveDebugLog());
  EXPECT_EQ(test::ReadText("DebugLog.txt"), std::string(3000, 'z') + "\r\nline\\two\r\n");
  // The notice also leaves its text in Game_ErrorLog.txt, which is how a test without a window can
  // tell that it was shown.
  EXPECT_NE(test::ReadText("Game_ErrorLog.txt").find("デバッグウィンドウの内容をDebugLog.txtにセーブしました"),
            std::string::npos);

  // The first save's notice is removed so that the file's absence below proves that the failed
  // save gave none.
  std::filesystem::remove("Game_ErrorLog.txt");
  std::filesystem::remove("DebugLog.txt");
  std::filesystem::create_directory("DebugLog.txt");  // Cannot be written as a file.
  EXPECT_FALSE(SaveDebugLog());
  EXPECT_FALSE(std::filesystem::exists("Game_ErrorLog.txt"));
}

TEST_F(DebugTools, F5StepsThroughTheFrameSkipsAndBackWithTheSpeedFactor) {
  // Each press moves on one step and the third wraps round to no skip. The factor halves with each
  // step, and these powers of two are exact in a float, so comparing with EXPECT_EQ is sound.
  const std::pair<int32_t, float> steps[] = {{1, 0.5f}, {2, 0.25f}, {0, 1.0f}};
  for (const auto& [skip, factor] : steps) {
    PressFunctionKey(5);
    EXPECT_EQ(g_FrameState.frame_skip, skip);
    EXPECT_EQ(g_SystemState.speed_factor, factor);
  }
  // The loop ended at skip 0, so a press that still worked would show as 1.
  g_BasicGameData.options[23] = 0;  // The game does not allow F5.
  PressFunctionKey(5);
  EXPECT_EQ(g_FrameState.frame_skip, 0);
}

TEST_F(DebugTools, F8AlternatesTheTitleModesAndAPendingRebuildBecomesMinusOne) {
  // 0 and 1 are the plain toggle. -10 is the value with which the cursor lock and the screenshot
  // ask for the title to be rebuilt; F8 takes it to -1, and from -1 or -11 it returns to 0.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 0}, {-10, -1}, {-1, 0}, {-11, 0}};
  for (const auto& [before, after] : cases) {
    g_ScreenState.TitleInfoMode = before;
    PressFunctionKey(8);
    EXPECT_EQ(g_ScreenState.TitleInfoMode, after) << before;
  }
}

TEST_F(DebugTools, F12ResetsOnlyWhenGameIniAndTheGameAllowIt) {
  // The game's option flags are all still 1 here, so it is the ini value alone that refuses the
  // key.
  g_GameIni.F12_Reset = 0;
  PressFunctionKey(12);
  EXPECT_EQ(g_ScreenState.scene_number, kSceneFrameLoop);
  EXPECT_EQ(ResetHistory, 0);

  g_GameIni.F12_Reset = 1;
  // The list needs something in it, or its being empty after the reset would prove nothing.
  g_PictureList.pictures.resize(2);
  PressFunctionKey(12);
  EXPECT_EQ(g_ScreenState.scene_number, kSceneReset);
  EXPECT_TRUE(g_FrameState.reload_pending);
  EXPECT_EQ(ResetHistory, 1);
  EXPECT_TRUE(g_PictureList.pictures.empty());
}

TEST_F(DebugTools, F12InsideACommandLeavesItsPicturesUntilTheFrameLoopsNextCall) {
  g_PictureList.pictures.resize(3);
  // Starting at 0 shows that the key itself fills the count up to the limit.
  CommandsThisFrame = 0;
  PressFunctionKey(12, /*safe_point=*/false);
  EXPECT_EQ(g_ScreenState.scene_number, kSceneReset);
  EXPECT_EQ(g_PictureList.pictures.size(), 3u);  // The waiting command may still use them.
  EXPECT_EQ(CommandsThisFrame, kCommandsPerFrameLimit);

  g_InputState.function_pressed = {};
  // No key is pressed in this second call: the release was remembered from the first one and is
  // carried out because the guard is there.
  const DebugKeysSafePoint point;
  HandleDebugKeys();
  EXPECT_TRUE(g_PictureList.pictures.empty());
}

TEST_F(DebugTools, F11InTestPlayInsideACommandReloadsOnlyAtTheFrameLoopsNextCall) {
  TestPlayMode = 1;
  CommandsThisFrame = 0;
  PressFunctionKey(11, /*safe_point=*/false);
  EXPECT_FALSE(g_FrameState.reload_pending);  // Nothing the waiting command uses is reloaded under it.
  EXPECT_EQ(CommandsThisFrame, kCommandsPerFrameLimit);

  g_InputState.function_pressed = {};
  // As with F12, the request outlives the key press. This guarded call without a key does the
  // reload and sets both flags.
  const DebugKeysSafePoint point;
  HandleDebugKeys();
  EXPECT_TRUE(g_FrameState.reload_pending);
  EXPECT_TRUE(g_FrameState.ClearScreenAfterReload);
}

TEST_F(DebugTools, F11AndF12OnAnErrorScreenOfTheReloadItselfAreDoneAfterTheReloadInTheSameFrame) {
  // No game data here: the reload's error screens show, and each sees F11 and F12 pressed.
  TestPlayMode = 1;
  g_PictureList.pictures.resize(3);
  g_InputState.function_pressed = {};
  // PressFunctionKey is not used here because both keys must stay pressed throughout the reload,
  // for the error screens inside it to see them too.
  g_InputState.function_pressed[11] = g_InputState.function_pressed[12] = true;
  {
    const DebugKeysSafePoint point;
    HandleDebugKeys();
  }
  EXPECT_TRUE(g_FrameState.reload_pending);
  EXPECT_TRUE(g_PictureList.pictures.empty());

  // The title's first frame: nothing asked for back then is left to tear down what the title shows.
  g_ScreenState.scene_number = kSceneFrameLoop;
  // Both traces of the reset are wiped and two new pictures stand for the title's own. F1 then
  // serves as an ordinary frame; a request left over from before would empty the list or set the
  // flag again.
  g_FrameState.reload_pending = false;
  g_PictureList.pictures.resize(2);
  PressFunctionKey(1);
  EXPECT_EQ(g_PictureList.pictures.size(), 2u);
  EXPECT_FALSE(g_FrameState.reload_pending);
  g_PictureList.pictures.clear();
}

TEST_F(DebugTools, F11OutsideTestPlayWithoutPermissionAndF3OutsideTestPlayDoNothing) {
  g_BasicGameData.options[25] = 0;
  // With TestPlayMode at 0, F11 depends on option 25 alone, and F3 has no effect whatever the
  // options say.
  PressFunctionKey(11);
  PressFunctionKey(3);
  EXPECT_EQ(g_GameIni.WindowModeFlag, 1);
  EXPECT_FALSE(DebugWindowOpen);
  EXPECT_FALSE(g_FrameState.reload_pending);
}

TEST_F(DebugTools, F9TogglesTheCursorLockWhereTheGameAllowsItAlsoInTestPlay) {
  for (const int32_t test_play : {0, 1}) {
    TestPlayMode = test_play;
    g_ScreenState.cursor_locked = 0;
    // The lock key has its own permission in the screen state, apart from the option flags, and it
    // is needed in test play too.
    g_ScreenState.cursor_lock_key_allowed = 0;
    PressFunctionKey(9);
    EXPECT_EQ(g_ScreenState.cursor_locked, 0) << test_play;
    EXPECT_EQ(g_ScreenState.TitleInfoMode, 0);

    g_ScreenState.cursor_lock_key_allowed = 1;
    PressFunctionKey(9);
    EXPECT_EQ(g_ScreenState.cursor_locked, 1) << test_play;
    EXPECT_EQ(g_ScreenState.TitleInfoMode, -10);  // The title that names the lock is rebuilt.
    PressFunctionKey(9);
    EXPECT_EQ(g_ScreenState.cursor_locked, 0) << test_play;
    // The next round expects 0 after its refused press, so the rebuild request must not carry
    // over.
    g_ScreenState.TitleInfoMode = 0;
  }
}

TEST_F(DebugTools, F11InTestPlayChangesTheScreenModeOnlyWithShiftAndOtherwiseReloads) {
  TestPlayMode = 1;
  // The two results exclude each other: without Shift F11 only reloads, with Shift it only changes
  // the screen mode.
  const struct { bool shift, maximised, reloaded; } cases[] = {{false, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    // The error screens of the reload, which finds no game data here, stay away: they would see F11 still pressed.
    g_ScreenState.scene_number = kSceneReset;
    WindowMaximized = 0;
    g_FrameState.reload_pending = false;
    g_InputState.shift_held = c.shift;
    PressFunctionKey(11);
    EXPECT_EQ(WindowMaximized != 0, c.maximised) << c.shift;  // The virtual full screen of a framed window.
    EXPECT_EQ(g_FrameState.reload_pending, c.reloaded) << c.shift;
  }
  // The fixture does not reset this, so a maximised window would leak into later tests.
  WindowMaximized = 0;
}

TEST_F(DebugTools, AfterTheWindowsKeyTheNextActiveFrameInFullScreenRebuildsAtScaleOne) {
  ReZev::WindowModuleState& window = ReZev::g_WindowModuleState;
  const ReZev::WindowModuleState saved = window;
  window.windowed = 0;
  window.active = 1;
  // A scale of 2 serves as a tracer: a rebuild shows as the scale going to 1, and anything else
  // leaves it at 2.
  window.scale_x = window.scale_y = 2.0;
  g_InputState.windows_key_pressed = true;
  // F1 only provides an ordinary frame's call; the flag set above is what counts.
  PressFunctionKey(1);
  EXPECT_EQ(window.scale_x, 2.0);  // The key's own frame does not rebuild yet.
  g_InputState.windows_key_pressed = false;
  window.active = 0;
  PressFunctionKey(1);
  EXPECT_EQ(window.scale_x, 2.0);  // Not while the window is inactive.
  window.active = 1;
  PressFunctionKey(1);
  EXPECT_EQ(window.scale_x, 1.0);
  // The tracer is set again, since a second rebuild could not be seen on a scale that is already
  // 1.
  window.scale_x = window.scale_y = 2.0;
  PressFunctionKey(1);
  EXPECT_EQ(window.scale_x, 2.0);  // Once only.
  window = saved;
}

TEST_F(DebugTools, AScreenshotThatCannotBeWrittenShowsNoNoticeAndGivesTheTitleBack) {
  // Nothing is drawn here, so the screen cannot be saved. A wait for a key would find the program ending and quit.
  ReZev::g_WindowModuleState.quit = 1;
  EXPECT_FALSE(TakeScreenshot());
  ReZev::g_WindowModuleState.quit = 0;
  // The title is asked for again even though the save failed.
  EXPECT_EQ(g_ScreenState.TitleInfoMode, -10);
  EXPECT_EQ(g_ScreenState.scene_number, kSceneFrameLoop);  // No wait for a key ran.
  // The failed save must not leave an empty or partly written image behind either.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("ScreenShot_"));
  }
}

TEST_F(DebugTools, F4StepsAWindowUpToTheVirtualFullScreenAndBackAndAFullScreenToScaleOne) {
  ReZev::WindowModuleState& window = ReZev::g_WindowModuleState;
  const ReZev::WindowModuleState saved = window;
  const MonitorRect saved_monitor = GameMonitorRect;
  // On this monitor 640x480 fits at 2x as 1280x960, but 3x would need 1920x1440. The second press
  // therefore keeps scale 2 and sets WindowMaximized, and the third returns to a plain window at
  // 1x.
  GameMonitorRect = {0, 0, 1600, 1000};
  g_GameSettings.screen_width = 640;
  g_GameSettings.screen_height = 480;
  window.scale_x = window.scale_y = 1.0;
  WindowMaximized = 0;
  const struct {
    double scale;
    int32_t maximised;
  } steps[] = {{2.0, 0}, {2.0, 1}, {1.0, 0}};  // 3x would not fit: the virtual full screen, then 1x.
  for (const auto& step : steps) {
    PressFunctionKey(4);
    EXPECT_EQ(window.scale_x, step.scale);
    EXPECT_EQ(WindowMaximized, step.maximised);
  }

  // With the flag at 0 F4 takes no steps: it goes straight from 2x to 1x and does not touch the
  // virtual full screen.
  g_GameIni.WindowModeFlag = 0;  // A real full screen is set back to scale 1.
  window.scale_x = window.scale_y = 2.0;
  PressFunctionKey(4);
  EXPECT_EQ(window.scale_x, 1.0);
  EXPECT_EQ(WindowMaximized, 0);
  g_GameIni.WindowModeFlag = 1;
  GameMonitorRect = saved_monitor;
  window = saved;
}

TEST_F(DebugTools, ScriptsReadTheResetHistoryTheDrawnFramesAndTheScreenModeAndOthersStillAnswer) {
  g_VariableStore = Game_VariableStore{};
  // This source must be in place before InstallDebugSources, which still passes on to it the
  // variables it does not answer itself. The -7 would give away a debug variable that fell
  // through, and the 5 proves at the end that the old source is still reached.
  g_VariableStore.sources.read_owned = [](SystemVariable which) { return which == kSysCurrentChoice ? 5 : -7; };
  InstallDebugSources();
  constexpr int32_t kSystem = 9'000'000;
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysResetHistory), 0);
  PressFunctionKey(12);
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysResetHistory), 1);
  // A second of drawn frames gives a count.
  UpdateTitleInfo();
  // The count covers a full second between two title updates, so the wait has to be longer than
  // 1000 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  UpdateTitleInfo();
  ASSERT_GT(DrawnFramesPerSecond(), 0);
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysDrawnFps), DrawnFramesPerSecond());
  WindowMaximized = 0;
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysFullScreen), 0);
  WindowMaximized = 1;  // The virtual full screen counts as full screen.
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysFullScreen), 1);
  WindowMaximized = 0;
  EXPECT_EQ(g_VariableStore.GetNumber(kSystem + kSysCurrentChoice), 5);
  // A fresh store drops the sources installed above before the next test.
  g_VariableStore = Game_VariableStore{};
}

TEST_F(DebugTools, F4ChoosesTheNextWholeScaleWhileItFitsTheDisplayThenTheVirtualFullScreen) {
  // `next` is 0 when the next whole scale does not fit and the virtual full screen follows. A
  // window needs more room than its picture: 2x is 1280x960, and 1287x965 is enough while 1286
  // wide or 964 high is one pixel short. 2.999 at 1920x1440 gives 0 because 3x would fill the
  // display exactly, with no room left over.
  const struct {
    double scale;
    int32_t display_width, display_height, next;
  } cases[] = {{1.0, 1920, 1080, 2}, {2.0, 1920, 1080, 0},   {1.0, 1287, 965, 2}, {1.0, 1286, 965, 0},
               {1.0, 1287, 964, 0},  {2.999, 1920, 1440, 0}, {3.0, 2600, 1960, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(NextWindowScale(c.scale, 640, 480, c.display_width, c.display_height), c.next)
        << c.scale << " " << c.display_width << "x" << c.display_height;
  }
}

TEST_F(DebugTools, ScreenshotNamesCarryTheLocalTime) {
  EXPECT_EQ(ScreenshotFileName(2026, 3, 7, 9, 5, 1), "ScreenShot_2026_0307_09_05_01.png");
}

TEST_F(DebugTools, ThePlainTitleFillsTheTemplateUnlessTheOverrideIsSet) {
  // An empty template gives the title, the addition and the key hints. Otherwise each tag is
  // replaced wherever it stands, and a non-empty last argument wins over everything.
  EXPECT_EQ(PlainTitle("", "Quest", " II", ""), "Quest II 　　　　 F4:画面変更 / F8:情報変更");
  EXPECT_EQ(PlainTitle("<TITLE>-<TITLE>[<TITLE_PLUS>]", "Q", "+", ""), "Q-Q[+]");
  EXPECT_EQ(PlainTitle("<TITLE>", "Q", "", "Mine"), "Mine");
}

TEST_F(DebugTools, TheEventTimeBarGrowsBySymbolsUpTo21) {
  // Times are in microseconds. 40 ms gives 10 bars, 5 squares and 2 stars, 17 symbols in all; 200
  // ms reaches the limit with 10 + 5 + 6 = 21. A negative time counts as zero.
  const std::pair<int64_t, std::string> cases[] = {
      {0, "0.0ms"},
      {12'345, "12.3ms||||||||||"},
      {40'000, "40.0ms||||||||||■■■■■★★"},
      {200'000, "200.0ms||||||||||■■■■■★★★★★★"},
      {-5, "0.0ms"},
  };
  for (const auto& [us, text] : cases) EXPECT_EQ(EventTimeText(us), text) << us;
}

TEST_F(DebugTools, TheReplayClockCountsHoursMinutesAndSecondsOfFrames) {
  // At 60 frames a second an hour is 216000 frames. 2 * 3600 frames are two minutes, 3 * 60 are
  // three seconds, and the last 59 frames fall short of a second and are dropped.
  EXPECT_EQ(ReplayClockText(216000 + 2 * 3600 + 3 * 60 + 59), "01:02:03");
  EXPECT_EQ(ReplayClockText(0), "00:00:00");
}

TEST_F(DebugTools, ViewerBarsAreEmptyForAnEmptyTotalAndProportionalOtherwise) {
  // A total of 0 must not be divided by; both ends then stay at the bar's left edge.
  const BarSpan empty = ProgressBarSpan(5, 630, 0, 0, 0);
  EXPECT_EQ(empty.begin, 5);
  EXPECT_EQ(empty.end, 5);
  const BarSpan half = ProgressBarSpan(5, 630, 10, 20, 40);
  // Both ends scale with the width and are cut to whole pixels: 630 * 10 / 40 = 157.5 becomes 157,
  // and 630 * 20 / 40 = 315.
  EXPECT_EQ(half.begin, 5 + 157);
  EXPECT_EQ(half.end, 5 + 315);
}

TEST_F(DebugTools, TheViewerFillsColumnsDownToTheirEndsAndPagesWhenTheNextColumnPassesThePage) {
  // A screen 100 pixels high: entries from y 10 to 70, a header also at 80 and 90.
  std::vector<ViewerLine> lines{{true, "H"}};
  for (int i = 0; i < 6; ++i) lines.push_back({false, "e"});
  lines.push_back({true, "H"});   // At y 80, still in the first column.
  lines.push_back({false, "e"});  // At y 90 it would be too low: the top of the next column.
  for (int i = 0; i < 7; ++i) lines.push_back({false, "e"});  // The eighth goes on to a third column.
  const std::vector<ViewerPlace> places = LayOutViewerLines(lines, 100, 640, 0);
  ASSERT_EQ(places.size(), lines.size());
  const auto at = [&](size_t i) { return std::tuple{places[i].page, places[i].x, places[i].y}; };
  EXPECT_EQ(at(0), std::tuple(0, 0, 10));
  EXPECT_EQ(at(6), std::tuple(0, 0, 70));
  EXPECT_EQ(at(7), std::tuple(0, 0, 80));
  EXPECT_EQ(at(8), std::tuple(0, 320, 10));
  EXPECT_EQ(at(14), std::tuple(0, 320, 70));
  EXPECT_EQ(at(15), std::tuple(1, 0, 10));  // Column x 640 reaches the page: a new page at the first column.

  // Scrolled by one column, a page holds one column more.
  EXPECT_EQ(LayOutViewerLines(lines, 100, 640, 320)[15].page, 0);
  EXPECT_EQ(LayOutViewerLines(lines, 100, 640, 320)[15].x, 640);
}

TEST_F(DebugTools, TheViewerRunsAgainScrolledWhileItsLastColumnLiesFarEnoughRight) {
  // The viewer ends with -1 once the scroll is greater than last_column_x - height; equal still
  // goes on, as 480 against 960 - 480 shows. Otherwise the next scroll is last_column_x + 192, but
  // at most scroll + page_width: 1152 in the first case, and 0 + 640 in the second.
  const struct {
    int32_t scroll, last_column_x, height, page_width, next;
  } cases[] = {
      {0, 960, 480, 1280, 960 + 192},  // The scroll is at most 960 - 480.
      {0, 960, 100, 640, 640},         // No more than a page further.
      {0, 320, 480, 640, -1},          // 320 - 480 is below the scroll: the viewer ends.
      {600, 960, 480, 1280, -1},      {480, 960, 480, 1280, 960 + 192},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextViewerScroll(c.scroll, c.last_column_x, c.height, c.page_width, 192), c.next)
        << c.scroll << " " << c.last_column_x;
  }
}

TEST_F(DebugTools, TheViewerGoesOnAtAPressOrAfterMoreThan30PollsOfAHold) {
  InputState in{};
  // The caller keeps this count between polls, and ViewerGoesOn raises or clears it.
  int held = 0;
  in.mouse_left_pressed = true;
  EXPECT_TRUE(ViewerGoesOn(in, held));
  in = {};
  in.confirm_held = true;
  for (int poll = 1; poll <= 30; ++poll) ASSERT_FALSE(ViewerGoesOn(in, held)) << poll;
  in.confirm_held = false;
  // Without this reset the 30 polls already counted would make the left button's hold succeed at
  // its first poll.
  EXPECT_FALSE(ViewerGoesOn(in, held));  // Let go: the count starts again.
  in.mouse_left_held = true;
  for (int poll = 1; poll <= 30; ++poll) ASSERT_FALSE(ViewerGoesOn(in, held)) << poll;
  EXPECT_TRUE(ViewerGoesOn(in, held));
}

TEST_F(DebugTools, ThePictureListTurnsPagesAndLeavesByItsKeys) {
  using Step = PictureListStep;
  enum Page { kMiddle, kFirst, kLast };
  struct Case {
    const char* name;
    // The setters capture nothing, which is what lets a lambda become a plain function pointer
    // here.
    void (*set)(InputState&);
    Page page;
    Step step;
  };
  // Confirm and down differ only on the last page, where confirm or a click leaves the list while
  // down and the wheel wait. direction_pressed follows the numeric keypad: 2 is down, 8 is up.
  const Case cases[] = {
      {"ctrl", [](InputState& in) { in.ctrl_pressed = true; }, kMiddle, Step::LeaveKeepingPage},
      {"cancel", [](InputState& in) { in.cancel_held = true; }, kLast, Step::LeaveKeepingPage},
      {"right button", [](InputState& in) { in.mouse_right_held = true; }, kFirst, Step::LeaveKeepingPage},
      {"confirm", [](InputState& in) { in.confirm_pressed = true; }, kMiddle, Step::NextPage},
      {"confirm on the last", [](InputState& in) { in.confirm_pressed = true; }, kLast, Step::LeaveFromStart},
      {"click on the last", [](InputState& in) { in.mouse_left_pressed = true; }, kLast, Step::LeaveFromStart},
      {"down", [](InputState& in) { in.direction_pressed = 2; }, kFirst, Step::NextPage},
      {"down on the last", [](InputState& in) { in.direction_pressed = 2; }, kLast, Step::Wait},
      {"wheel towards", [](InputState& in) { in.mouse_wheel = -1; }, kMiddle, Step::NextPage},
      {"wheel towards on the last", [](InputState& in) { in.mouse_wheel = -1; }, kLast, Step::Wait},
      {"up", [](InputState& in) { in.direction_pressed = 8; }, kLast, Step::PreviousPage},
      {"up on the first", [](InputState& in) { in.direction_pressed = 8; }, kFirst, Step::Wait},
      {"wheel away", [](InputState& in) { in.mouse_wheel = 1; }, kMiddle, Step::PreviousPage},
      {"nothing", [](InputState&) {}, kMiddle, Step::Wait},
  };
  for (const auto& c : cases) {
    InputState in{};
    c.set(in);
    // Each case gets its own hold counters, or polls from one case would count towards the next.
    PictureListHold hold;
    EXPECT_EQ(NextPictureListStep(in, hold, c.page == kFirst, c.page == kLast), c.step) << c.name;
  }

  // A hold of more than 12 polls is a press; down held on the last page only waits.
  const Case holds[] = {
      {"confirm", [](InputState& in) { in.confirm_held = true; }, kMiddle, Step::NextPage},
      {"confirm on the last", [](InputState& in) { in.confirm_held = true; }, kLast, Step::LeaveFromStart},
      {"left button", [](InputState& in) { in.mouse_left_held = true; }, kFirst, Step::NextPage},
      {"down", [](InputState& in) { in.down_held = true; }, kMiddle, Step::NextPage},
      {"down on the last", [](InputState& in) { in.down_held = true; }, kLast, Step::Wait},
      {"up", [](InputState& in) { in.up_held = true; }, kLast, Step::PreviousPage},
      {"up on the first", [](InputState& in) { in.up_held = true; }, kFirst, Step::Wait},
  };
  for (const auto& c : holds) {
    InputState in{};
    c.set(in);
    PictureListHold hold;
    // Twelve polls of a held key must do nothing; the call after the loop is the thirteenth and
    // acts like a press.
    for (int poll = 1; poll <= 12; ++poll) {
      ASSERT_EQ(NextPictureListStep(in, hold, c.page == kFirst, c.page == kLast), Step::Wait) << c.name << poll;
    }
    EXPECT_EQ(NextPictureListStep(in, hold, c.page == kFirst, c.page == kLast), c.step) << c.name;
  }
}

TEST_F(DebugTools, TheViewerPageIsWholeColumnsOfTheScreenWidth) {
  // The width is rounded down to whole columns of 320 * scale, but never below one. 800 / 320
  // gives two columns, 640; 300 is less than one column and still gives 320; at scale 3 a column
  // is 960 and 961 holds just one.
  const struct {
    int32_t width, scale, page;
  } cases[] = {{640, 1, 640}, {800, 1, 640}, {300, 1, 320}, {1280, 2, 1280}, {961, 3, 960}};
  for (const auto& c : cases) EXPECT_EQ(ViewerPageWidth(c.width, c.scale), c.page) << c.width;
}

TEST_F(DebugTools, TheViewerListsEachGroupWithNamesAndCutsLongTexts) {
  g_SystemDatabase = Database{kSystemDatabase};
  g_SystemDatabase.types.resize(15);
  g_SystemDatabase.types[14].rows = {{"hp", {}, {}}, {"gold", {}, {}}};
  // A group without rows still shows its header, as the expected list has it.
  g_SystemDatabase.types[4].rows = {};  // No string variables.
  g_SystemDatabase.types[6].rows = {{"sys0", {}, {}}};
  g_SystemDatabase.types[5].rows = {{"name", {}, {}}};
  g_VariableStore = Game_VariableStore{};
  // The new game must start before any value is set, since it sets up the variables from the rows
  // above.
  g_VariableStore.StartNewGame(g_SystemDatabase);
  // 2000001 is number 1 of the ordinary variables' group 0, so it appears on the line V0-01.
  g_VariableStore.SetNumber(2000001, 1234);
  g_VariableStore.system_strings.resize(1);
  // Longer than the 32 characters the viewer shows, so the cut is visible.
  g_VariableStore.system_strings[0] = std::string(40, 'q');

  std::vector<std::string> texts;
  // The "# " marks headers, so one comparison checks texts, order and the header flag together.
  for (const ViewerLine& line : VariableViewerLines()) texts.push_back((line.header ? "# " : "") + line.text);
  const std::vector<std::string> expected = {
      "# ■通常変数-----",
      "■V0-00:    0(hp)",
      "■V0-01: 1234(gold)",
      "# ■文字列変数---",
      "# ■ｼｽﾃﾑ変数-----",
      "★Sys00:    0(sys0)",
      "# ■ｼｽﾃﾑ文字列(読み取り専用)---",
      "※SysS00:" + std::string(32, 'q') + "(name)",
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(DebugTools, WithShiftThePictureListHoldsOnlyThePicturesUnderTheMouse) {
  g_PictureList.pictures.resize(3);
  // The pictures are 50 pixels wide with gaps of 50: 0 to 50, 100 to 150 and 200 to 250. The mouse
  // at 120 is therefore over picture 2 alone, and at 260 it is right of them all.
  for (int i = 0; i < 3; ++i) {
    Game_PictureSlot& picture = g_PictureList.pictures[static_cast<size_t>(i)];
    picture.id = i + 1;
    picture.notShown = false;
    picture.lastDrawnLeft = 100.0 * i;
    picture.lastDrawnRight = 100.0 * i + 50;
    picture.lastDrawnTop = 0;
    picture.lastDrawnBottom = 50;
  }
  g_PictureList.pictures[2].released = true;
  const auto ids = [](bool under_mouse) {
    std::vector<int32_t> listed;
    for (const Game_PictureSlot* picture : ListedPictures(under_mouse)) listed.push_back(picture->id);
    return listed;
  };
  g_InputState.mouse_x = 120;
  g_InputState.mouse_y = 20;
  EXPECT_EQ(ids(false), (std::vector<int32_t>{1, 2}));  // Never a released one.
  EXPECT_EQ(ids(true), (std::vector<int32_t>{2}));
  g_InputState.mouse_x = 260;
  EXPECT_EQ(ids(true), (std::vector<int32_t>{}));
  g_PictureList.pictures.clear();
}

// A picture drawn zoomed far beyond the screen (a width and a zoom near the int ends) lies at the outline's ends.
TEST_F(DebugTools, TheScreenDiagramHoldsAPictureDrawnFarOffTheScreenToTheIntRange) {
  // About 4.6e16, far more than an int holds. Converting such a double straight to int is
  // undefined, so the place has to be limited first.
  const double far = 2147483647.0 * 2147483647.0 / 100;
  for (const auto& [value, expected] :
       {std::pair{320.0, 620}, {-100.0, 594}, {far, INT32_MAX}, {-far, INT32_MIN + 600}}) {
    // The place is 600 + value * 40 / 640: 320 gives 620, and -100 gives an offset of -6.25, cut
    // to -6, hence 594. On the negative side the offset is limited before 600 is added, which is
    // why the lower end is INT32_MIN + 600.
    EXPECT_EQ(ScreenDiagramPlace(value, 600, 40, 640), expected) << value;
  }
  // NaN compares false with everything and would slip through a plain range check; it has to count
  // as an offset of 0.
  EXPECT_EQ(ScreenDiagramPlace(std::nan(""), 600, 40, 640), 600);
}

TEST_F(DebugTools, APictureEntryNamesItsPlaceSourceValuesAndOrigins) {
  Game_PictureSlot picture;
  picture.id = 7;
  picture.notShown = false;
  // Start and target are equal, so the picture is at rest and the entry shows one settled value
  // for each, with 12.4 printed as 12.
  picture.targetX = picture.startX = 12.4;
  picture.targetY = picture.startY = 30;
  picture.anchor = 1;
  picture.patternWidth = 64;
  picture.patternHeight = 32;
  picture.targetOpacity = picture.startOpacity = 200;
  picture.sourceName = "Picture/a.png";
  picture.lastShownBy = {3, 5, -1, 12};
  picture.lastMovedBy = {-1, -1, 25, 4};
  const std::vector<std::string> lines = PictureEntryLines(picture);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "■ID: 7 / X:12 Y:30 [中心] サイズ=X:64 Y:32 / ファイル:Picture/a.png");
  EXPECT_EQ(lines[1], "　不透明度:200 / 角度:0 / 拡大率 横100％ 縦100％ /動作フレーム:残0(ディレイ:0)");
  // An origin of -1 is left out: the first has a map and a map event but no common event, the
  // second only the common event.
  EXPECT_EQ(lines[2], "　最後に[表示]したEv 【 Map3 MapEv5 / 行 12】 /  最後に[移動]したEv 【 /  コモン25行 4】");

  // The delay is the countdown of the queued command that runs next.
  picture.delayedCommands = {{5, 2, 0}, {2, 3}, {9, 2, 0}};
  picture.remainingFrames = 30;
  EXPECT_TRUE(PictureEntryLines(picture)[1].ends_with("/動作フレーム:残30(ディレイ:2)"))
      << PictureEntryLines(picture)[1];

  // A text picture names the text it shows, on one line.
  picture.isText = true;
  picture.sourceName.clear();
  // The line break must come out as a space, because each entry has a fixed set of three lines.
  picture.textBox.Get().sourceText = "A tale\nof two lines";
  EXPECT_TRUE(PictureEntryLines(picture)[0].ends_with(" / 文字列:A tale of two lines"))
      << PictureEntryLines(picture)[0];
}

}  // namespace
