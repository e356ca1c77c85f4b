#include "library/system/screen_log.h"

#include <gtest/gtest.h>

#include "library/window/window_state.h"

namespace ReZev {
namespace {

TEST(ScreenLog, WaitsForAWindowAndADrawingDevice) {
  EXPECT_EQ(IsLogOutputReady(), 0);
  EXPECT_EQ(InitScreenLog(), -1);
  DrawScreenLog();  // Draws nothing, and sets nothing up.
  EXPECT_EQ(CreateScreenLogFont(), 0);
  static int window;
  g_WindowModuleState.main_window = &window;
  EXPECT_EQ(IsLogOutputReady(), 0);  // Still no drawing device.
  EXPECT_EQ(IsScreenLogShown(), 0);
  EXPECT_EQ(EndScreenLog(), 0);
}

}  // namespace
}  // namespace ReZev
