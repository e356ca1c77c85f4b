// Questions asked of the display before the window opens: the display they open stays open for the window, which
// takes it over and closes it with itself, so a start connects to the display once.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/window/display.h"
#include "platform/window/window.h"
#include "support/x_display.h"

namespace platform {
namespace {

TEST(DisplayQuestions, TheWindowTakesOverTheDisplayAQuestionOpenedAndClosesIt) {
  test::XDisplay x{640, 480};
  if (!x.Ok()) {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "round " << round;
    ASSERT_FALSE(ListDisplays().empty());
    EXPECT_TRUE(DisplayAvailable());
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the questions' display is kept";
    ASSERT_TRUE(OpenWindow({.title = "questions", .width = 160, .height = 120}));
    EXPECT_FALSE(ListDisplays().empty());
    CloseWindow();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window closes the display it took over, round " << round;
  }
}

}  // namespace
}  // namespace platform
