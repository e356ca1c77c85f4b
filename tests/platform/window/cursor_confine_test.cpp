// The cursor lock on a virtual X server: while the window confines the cursor, a pointer sent outside stays inside
// the window; let go, it goes where it is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "support/files.h"
#include "support/x_display.h"

namespace platform {
namespace {

struct Point {
  int x = -1, y = -1;
};

// Sends the pointer to (x, y) and, after the window's events have run, says where the X server put it.
Point MovePointer(int x, int y) {
  test::RunCommand("xdotool mousemove " + std::to_string(x) + ' ' + std::to_string(y) + " 2>/dev/null");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Point seen;
  while (std::chrono::steady_clock::now() < end) {
    for (WindowEvent event{}; PollWindowEvent(event);) {
    }
    const std::string text = test::RunCommand("xdotool getmouselocation 2>/dev/null");
    if (std::sscanf(text.c_str(), "x:%d y:%d", &seen.x, &seen.y) == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen;
}

TEST(CursorConfine, AConfinedCursorStaysInsideTheWindowUntilLetGo) {
  test::XDisplay x{800, 600};
  if (!x.Ok()) {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ASSERT_TRUE(OpenWindow({.title = "confine", .x = 120, .y = 90, .width = 320, .height = 240}));
  MovePointer(200, 150);

  // The grab needs the window on screen: try again while it is being mapped.
  bool confined = false;
  for (int attempt = 0; attempt < 100 && !confined; ++attempt) {
    for (WindowEvent event{}; PollWindowEvent(event);) {
    }
    confined = ConfineCursor(true);
    if (!confined) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(confined);
  const Point inside = MovePointer(700, 500);
  EXPECT_GE(inside.x, 120);
  EXPECT_LT(inside.x, 440);
  EXPECT_GE(inside.y, 90);
  EXPECT_LT(inside.y, 330);

  EXPECT_TRUE(ConfineCursor(false));
  const Point outside = MovePointer(700, 500);
  EXPECT_EQ(outside.x, 700);
  EXPECT_EQ(outside.y, 500);
  CloseWindow();
}

}  // namespace
}  // namespace platform
