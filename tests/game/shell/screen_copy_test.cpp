// The copies of the screen that pictures show, taken by the system state through the shell's screen copy.
#include <gtest/gtest.h>

#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "library/image/color_code.h"

namespace {

// Checks how the screen is copied into graphs, and how the transition graphs and a new game's text
// settings follow the screen size. A 320 x 240 render target stands in for the screen: a test
// draws on it, captures it through the state and reads pixels of the copy. SetUp changes the
// global settings once the base has set up graphics, and TearDown returns them to their defaults.
class ScreenCopyTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_GameSettings.screen_width = 320;
    g_GameSettings.screen_height = 240;
    canvas_ = ReZev::MakeRenderTargetGraph(320, 240, 0);
    ASSERT_GT(canvas_, 0);
    ASSERT_EQ(ReZev::SetDrawTarget(canvas_), 0);
    EXPECT_EQ(ReZev::ClearDrawTargetAll(), 0);
  }
  void TearDown() override {
    g_GameSettings = GameSettingsBlock{};
    SoftwareGraphics::TearDown();
  }
  int32_t canvas_ = -1;
};

TEST_F(ScreenCopyTest, ACaptureHoldsTheScreenAsItWasAndReplacesTheOldCopyOnlyWhenAsked) {
  Game_SystemState state;
  state.copy_screen = CopyScreenToNewGraph;
  EXPECT_EQ(ReZev::DrawFillBox(10, 20, 30, 40, ReZev::GetColorCode(200, 100, 50)), 0);
  ASSERT_EQ(state.CaptureScreen(kCaptureScreen), 1);
  const int32_t first = state.screen_copy.graph;
  ASSERT_GT(first, 0);
  // 200, 100, 50 is C8, 64, 32 in hex. The box takes in its left and top edges, and 29, 39 is the
  // last pixel before its right and bottom values of 30, 40.
  EXPECT_EQ(Pixel(first, 10, 20), 0xC86432u);
  EXPECT_EQ(Pixel(first, 9, 20), 0u);
  EXPECT_EQ(Pixel(first, 29, 39), 0xC86432u);

  // The screen changes: the copy stays as it was until a refresh is asked for.
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(0, 0, 255)), 0);
  // 0 means that no new copy was taken, so the corner still reads as the cleared screen.
  EXPECT_EQ(state.CaptureScreen(kCaptureScreen), 0);
  EXPECT_EQ(Pixel(first, 0, 0), 0u);
  state.screen_copy.refresh = 1;
  state.screen_copy.copied = 0;
  ASSERT_EQ(state.CaptureScreen(kCaptureScreen), 1);
  EXPECT_EQ(Pixel(state.screen_copy.graph, 0, 0), 0x0000FFu);
  EXPECT_EQ(ReZev::IsValidGraphHandle(first), 0);  // The old copy went.
  EXPECT_EQ(state.map_screen_copy.graph, -1);      // The other kind was left alone.
}

TEST_F(ScreenCopyTest, TheTransitionWorkGraphsAreMadeAtTheScreenSizeAndMadeAnewOnRequest) {
  // Put back at the end, so that the graph handles made here don't stay in the global state.
  const Game_ScreenState kept = g_ScreenState;
  InstallScreenServices();
  g_ScreenState.CreateTransitionScreens();
  // Copied by value, so that the old handles can still be tested after the second call has
  // replaced them.
  const auto first = g_ScreenState.transition_screens;
  for (const int32_t graph : first) {
    int width = 0, height = 0;
    ASSERT_EQ(ReZev::GetGraphDimensions(graph, &width, &height), 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
  }
  g_ScreenState.CreateTransitionScreens();
  for (const int32_t graph : first) EXPECT_EQ(ReZev::IsValidGraphHandle(graph), 0);
  EXPECT_EQ(g_ScreenState.LoadTransitionGraphic("no such rule.png"), -1);
  g_ScreenState = kept;
}

// A new game's text settings follow the screen and the tile size, and its screenshots can be taken.
TEST_F(ScreenCopyTest, ANewGamesSystemStateFitsTheScreenAndTheTiles) {
  struct Case {
    int32_t width, scale, tile, font, cursor_x, cursor_y;
  };
  // The cursor's x is half the width at scale 1 (640 gives 320) and a quarter at scales 2 and 3
  // (1920 gives 480). Its y is 4.3 tiles rounded down: 32 gives 137.6, so 137. The font does not
  // simply grow with the tile: 48 has 22, as 32 does.
  for (const Case& c : {Case{320, 1, 16, 12, 160, 68}, Case{640, 1, 32, 22, 320, 137}, Case{1600, 2, 40, 28, 400, 172},
                        Case{1920, 3, 48, 22, 480, 206}}) {
    g_GameSettings.screen_width = c.width;
    g_GameSettings.screen_scale = c.scale;
    g_GameSettings.tile_size = c.tile;
    const Game_SystemState state = NewGameSystemState();
    EXPECT_EQ(state.message_font_size, c.font) << c.width;
    EXPECT_EQ(state.key_wait_cursor_x, c.cursor_x) << c.tile;
    EXPECT_EQ(state.key_wait_cursor_y, c.cursor_y) << c.tile;
    EXPECT_EQ(state.copy_screen, &CopyScreenToNewGraph);
  }
}

}  // namespace
