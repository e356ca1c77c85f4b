#include "platform/window/desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "support/x_display.h"

namespace platform {
namespace {

// X's usual visual keeps 24 colour bits in 32-bit pixels: a 32-bit desktop. A 16-bit server answers 16. The
// display, once asked, stays open for the window: each server gets a process of its own.
class DesktopDepth : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DesktopDepth, IsTheDisplaysWithPaddedPixelsCountedAs32Bits) {
  const auto [server_depth, answer] = GetParam();
  const test::XDisplay x{320, 240, server_depth};
  if (!x.Ok()) {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  EXPECT_EQ(DesktopColorDepth(), answer);
}

INSTANTIATE_TEST_SUITE_P(ServerDepths, DesktopDepth, testing::Values(std::pair{24, 32}, std::pair{16, 16}));

TEST(Desktop, WithoutADisplayThereIsNoDepthAndNoClipboard) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(DesktopColorDepth(), 0);
  EXPECT_FALSE(GetClipboardText().has_value());
  EXPECT_FALSE(SetClipboardText("abc"));
}

}  // namespace
}  // namespace platform
