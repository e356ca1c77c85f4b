// The window on a virtual X server with no window manager: a borderless window maximised by our own hand goes
// back to where it was, at its old size, when it is restored.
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

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Geometry&) const = default;
};

// The window's place and size as the X server holds them.
Geometry ServerGeometry(uint64_t window) {
  Geometry g;
  try {
    const std::string text = test::RunCommand("xdotool getwindowgeometry " + std::to_string(window) + " 2>/dev/null");
    const size_t position = text.find("Position:"), size = text.find("Geometry:");
    if (position == std::string::npos || size == std::string::npos) return g;
    if (std::sscanf(text.c_str() + position, "Position: %d,%d", &g.x, &g.y) != 2) return {};
    if (std::sscanf(text.c_str() + size, "Geometry: %dx%d", &g.width, &g.height) != 2) return {};
  } catch (const std::exception&) {
  }
  return g;
}

// Runs the window's events until the X server shows `wanted`, or ten seconds have passed; what it showed last.
Geometry WaitForGeometry(const Geometry& wanted) {
  Geometry seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    for (WindowEvent event{}; PollWindowEvent(event);) {
    }
    seen = ServerGeometry(NativeWindowId());
    if (seen == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen;
}

TEST(WindowRestore, AWindowMaximisedWithoutAWindowManagerGoesBackWhereItWas) {
  test::XDisplay x{800, 600};
  if (!x.Ok()) {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ASSERT_TRUE(OpenWindow({.title = "restore", .x = 120, .y = 90, .width = 320, .height = 240}));
  const Geometry placed{120, 90, 320, 240};
  ASSERT_EQ(WaitForGeometry(placed), placed);

  // The virtual full screen: borderless, covering the display.
  SetWindowBordered(false);
  MaximiseWindow();
  const Geometry covering{0, 0, 800, 600};
  EXPECT_EQ(WaitForGeometry(covering), covering);
  MaximiseWindow();  // A second maximise keeps the first place to go back to.

  RestoreWindow();
  EXPECT_EQ(WaitForGeometry(placed), placed);
  CloseWindow();
}

}  // namespace
}  // namespace platform
