/*
 * Drives the screen state with fake services that log their calls and hand out graph numbers from
 * a counter. The tests compare that log, so they pin down both which services are called and in
 * what order, for the transition graphics and for the cursor lock.
 */
#include "game/state/screen_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
// Runs on across tests, unlike g_calls, so a test that makes graphs earlier would shift the
// numbers 14 and 15 expected below.
int32_t g_next = 10;
bool g_windowed = true;

int32_t MakeScreen(int32_t width, int32_t height) {
  g_calls.push_back("make " + std::to_string(width) + "x" + std::to_string(height));
  return g_next++;
}
int32_t LoadGraph(const std::string& name) {
  g_calls.push_back("load " + name);
  return g_next++;
}
void DeleteGraph(int32_t graph) { g_calls.push_back("delete " + std::to_string(graph)); }
void ClipCursor(bool on) { g_calls.push_back(on ? "clip" : "free"); }
bool WindowMode() { return g_windowed; }

Game_ScreenState Screen() {
  Game_ScreenState screen;
  screen.services = {MakeScreen, LoadGraph, DeleteGraph, ClipCursor, WindowMode};
  screen.screen_width = 640;
  screen.screen_height = 480;
  return screen;
}

TEST(ScreenState, StartsInTheResetScene) { EXPECT_EQ(Game_ScreenState{}.scene_number, kSceneReset); }

TEST(ScreenState, TransitionGraphsAreMadeAgainAndTheRuleReloadsByName) {
  g_calls.clear();
  auto screen = Screen();
  screen.CreateTransitionScreens();
  // The first call made 10 and 11; this one deletes each of them just before making its successor,
  // 12 and 13.
  screen.CreateTransitionScreens();
  EXPECT_EQ(screen.LoadTransitionGraphic("Rule/fade.png"), 14);
  // Given -2 and no name, it deletes graph 14 and loads the remembered file again.
  EXPECT_EQ(screen.LoadTransitionGraphic(-2, 0, 0), 15);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"make 640x480", "make 640x480", "delete 10", "make 640x480", "delete 11",
                                      "make 640x480", "load Rule/fade.png", "delete 14", "load Rule/fade.png"}));
}

TEST(ScreenState, CursorLockKeepsFreesOrHoldsTheCursorInWindowMode) {
  g_calls.clear();
  auto screen = Screen();
  screen.SetCursorClip(1);
  screen.SetCursorClip(-1);  // Keeps the lock and clips again.
  screen.SetCursorClip(0);
  g_windowed = false;
  screen.SetCursorClip(1);  // Full screen: remembered, nothing clipped.
  g_windowed = true;
  EXPECT_EQ(screen.cursor_locked, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"clip", "clip", "free"}));
}

}  // namespace
