// The window title in its information modes, as `UpdateTitleInfo` keeps it frame by frame.
#include "game/debug/title_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "library/image/color_code.h"
#include "library/window/window_state.h"

namespace {

constexpr char16_t kUntouched[] = u"(untouched)";

class TitleInfo : public testing::Test {
 protected:
  void SetUp() override {
    g_GameSettings = GameSettingsBlock{};
    g_GameSettings.message_language = 0;  // Texts come out as written.
    g_ScreenState = Game_ScreenState{};
    g_FrameState = FrameState{};
    g_BasicGameData = BasicGameData{};
    g_BasicGameData.strings[0] = "Quest";
    g_BasicGameData.strings[8] = " II";
    g_VariableStore = Game_VariableStore{};
    TestPlayMode = 0;
    // Whatever frames ran before, the plain title is written now and is the last mode.
    g_ScreenState.TitleInfoMode = -10;
    UpdateTitleInfo();
  }
  void TearDown() override { TestPlayMode = 0; }

  static std::u16string Title() { return ReZev::g_WindowModuleState.title; }
  static void MarkTitle() { std::ranges::copy(kUntouched, ReZev::g_WindowModuleState.title); }
  /// One drawn frame in `mode`; true when it wrote the title.
  static bool Frame(int32_t mode) {
    g_ScreenState.TitleInfoMode = mode;
    MarkTitle();
    UpdateTitleInfo();
    return Title() != kUntouched;
  }
};

TEST_F(TitleInfo, ThePlainTitleIsWrittenOnceOnEnteringModeZeroAndAtOnceForMinusTen) {
  const std::u16string plain = u"Quest II 　　　　 F4:画面変更 / F8:情報変更";
  EXPECT_EQ(Title(), plain);
  EXPECT_EQ(g_ScreenState.TitleInfoMode, 0);
  EXPECT_FALSE(Frame(0));  // Still plain: the title stays as it is.

  // F8 while a rebuild was still asked for gives -1, which leaves the title alone; the next F8 writes it again.
  EXPECT_FALSE(Frame(-1));
  EXPECT_FALSE(Frame(-1));
  EXPECT_TRUE(Frame(0));
  EXPECT_EQ(Title(), plain);

  // After a screenshot (-10) the plain title comes back at once, and the override text is the whole of it.
  g_VariableStore.system_strings.resize(kSysStrTitleOverride + 1);
  g_VariableStore.system_strings[kSysStrTitleOverride] = "Mine";
  EXPECT_TRUE(Frame(-10));
  EXPECT_EQ(Title(), u"Mine");
  EXPECT_EQ(g_ScreenState.TitleInfoMode, 0);
}

TEST_F(TitleInfo, OutsideTestPlayTheFpsTitleChangesOnlyWithItsValues) {
  ASSERT_TRUE(Frame(1));
  EXPECT_TRUE(Title().starts_with(u"[描画FPS"));
  EXPECT_NE(Title().find(u"[高スペック用/なめらか(F5で変更)]　 F8:情報変更"), std::u16string::npos);
  EXPECT_EQ(Title().find(u"F9"), std::u16string::npos);
  EXPECT_EQ(g_ScreenState.TitleInfoMode, 1);
  EXPECT_FALSE(Frame(1));
  EXPECT_FALSE(Frame(1));

  g_FrameState.frame_skip = 2;
  EXPECT_TRUE(Frame(1));
  EXPECT_NE(Title().find(u"低スペック用/ガクガク"), std::u16string::npos);
  EXPECT_FALSE(Frame(1));

  // A game that lets F9 lock the cursor names the key and the lock's state.
  g_ScreenState.cursor_lock_key_allowed = 1;
  g_ScreenState.cursor_locked = 1;
  EXPECT_TRUE(Frame(0));
  EXPECT_TRUE(Frame(-11));
  EXPECT_TRUE(Title().ends_with(u" F8:情報変更 / F9:カーソルロック[ON]"));
  EXPECT_EQ(g_ScreenState.TitleInfoMode, -11);
}

TEST_F(TitleInfo, InTestPlayTheDetailedTitleIsRebuiltOnEveryFifthFrame) {
  TestPlayMode = 1;
  int written = 0;
  for (int frame = 0; frame < 5; ++frame) {
    written += Frame(-11) ? 1 : 0;
    EXPECT_EQ(g_ScreenState.TitleInfoMode, 1);
  }
  // One frame in five; two only when a second's count restarted in between.
  EXPECT_GE(written, 1);
  EXPECT_LE(written, 2);
  g_ScreenState.TitleInfoMode = 1;
  for (int frame = 0; frame < 5 && !Frame(1); ++frame) {
  }
  EXPECT_TRUE(Title().starts_with(u"FPS[描画"));
  EXPECT_NE(Title().find(u"<NoSkip>/内部"), std::u16string::npos);
  EXPECT_TRUE(Title().ends_with(u"Ev処理]=0.0ms"));
}

// The overlay over a white screen of 640 x 480, drawn in software.
class TestPlayOverlay : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_GameSettings = GameSettingsBlock{};
    g_GameSettings.message_language = 0;
    g_GameSettings.screen_width = kWidth;
    g_GameSettings.screen_height = kHeight;
    g_ScreenState = Game_ScreenState{};
    g_InputState = {};
    ReZev::GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    canvas_ = ReZev::CreateEmptyGraphHandle(&param, kWidth, kHeight, 0, 0, 0, 0, 0);
    ASSERT_GT(canvas_, 0);
    ASSERT_EQ(ReZev::SetDrawTarget(canvas_), 0);
    EXPECT_EQ(ReZev::SetBlendMode(ReZev::kBlendNone, 255), 0);
    EXPECT_EQ(ReZev::DrawRectangle(0, 0, kWidth, kHeight, ReZev::GetColorCode(255, 255, 255), 1), 0);
  }
  void TearDown() override {
    TestPlayMode = 0;
    g_InputState = {};
    SoftwareGraphics::TearDown();
  }

  /// The red level of a pixel where the overlay writes no text.
  int Level(int x, int y) const { return static_cast<int>(Pixel(canvas_, x, y) >> 16); }

  static constexpr int kWidth = 640, kHeight = 480;
  int32_t canvas_ = -1;
};

TEST_F(TestPlayOverlay, WhileF8IsHeldInTestPlayTheScreenDarkensAndItsLowerPartTwice) {
  g_InputState.function_held[8] = true;
  UpdateTitleInfo();  // Not in test play.
  EXPECT_EQ(Level(600, 200), 255);

  TestPlayMode = 1;
  g_InputState.function_held[8] = false;
  UpdateTitleInfo();
  EXPECT_EQ(Level(600, 200), 255);

  g_InputState.function_held[8] = true;
  UpdateTitleInfo();
  EXPECT_NEAR(Level(600, 200), 255 * (255 - 180) / 255, 1);                      // Black at alpha 180.
  EXPECT_NEAR(Level(600, 400), 255 * (255 - 180) / 255 * (255 - 120) / 255, 1);  // Below y 300, at 120 more.
  EXPECT_NEAR(Level(600, 299), 255 * (255 - 180) / 255, 1);
}

}  // namespace
