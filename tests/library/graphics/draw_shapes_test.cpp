// The frame of the shape drawers around the window's activation.
#include "library/graphics/draw_shapes.h"

#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "library/system/library.h"
#include "library/window/message_queue.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

class InactiveWindow : public testing::SoftwareGraphics {
 protected:
  void TearDown() override {
    g_WindowModuleState.active = 1;
    g_WindowModuleState.activation_changing = 0;
    ResetWindowMessages();
    SoftwareGraphics::TearDown();
  }
};

TEST_F(InactiveWindow, DrawingWaitsUntilTheWindowIsActiveAgain) {
  g_WindowModuleState.run_while_inactive = 0;
  g_WindowModuleState.active = 0;
  ASSERT_TRUE(PostWindowMessage(kMessageActivateApp, 1, 0));  // What the window system will send next.
  EXPECT_EQ(DrawFillBox(0, 0, 4, 4, 0x00FFFFFF), 0);
  EXPECT_EQ(g_WindowModuleState.active, 1) << "the draw ran the messages until the window came back";
  EXPECT_EQ(GetDrawTargetPixel(1, 1) & 0xFFFFFF, 0xFFFFFF);
}

TEST_F(InactiveWindow, AnActivationChangeInProgressDrawsAtOnce) {
  g_WindowModuleState.run_while_inactive = 0;
  g_WindowModuleState.active = 0;
  g_WindowModuleState.activation_changing = 1;
  EXPECT_EQ(DrawFillBox(0, 0, 4, 4, 0x00FFFFFF), 0);
  EXPECT_EQ(GetDrawTargetPixel(1, 1) & 0xFFFFFF, 0xFFFFFF);
}

}  // namespace
}  // namespace ReZev
