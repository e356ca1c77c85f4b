// The frame of the shape drawers around the window's activation.
#include "library/graphics/draw_shapes.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics_fixture.h"
#include "library/graphics/draw_circles.h"
#include "library/system/library.h"
#include "library/window/message_queue.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

// Draws boxes and ovals on a software draw target and reads pixels back to check them. The
// activation tests set flags in the global window state before drawing, and the fixture puts them
// back afterwards. The oval test measures each row outward from the centre column.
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
  // Posted before the draw, since nothing else in this test would make the window active again.
  ASSERT_TRUE(PostWindowMessage(kMessageActivateApp, 1, 0));  // What the window system will send next.
  EXPECT_EQ(DrawFillBox(0, 0, 4, 4, 0x00FFFFFF), 0);
  EXPECT_EQ(g_WindowModuleState.active, 1) << "the draw ran the messages until the window came back";
  EXPECT_EQ(GetDrawTargetPixel(1, 1) & 0xFFFFFF, 0xFFFFFF);
}

TEST_F(InactiveWindow, AnActivationChangeInProgressDrawsAtOnce) {
  g_WindowModuleState.run_while_inactive = 0;
  g_WindowModuleState.active = 0;
  // No message is queued here, so a draw that waited would find nothing to end its wait.
  g_WindowModuleState.activation_changing = 1;
  EXPECT_EQ(DrawFillBox(0, 0, 4, 4, 0x00FFFFFF), 0);
  EXPECT_EQ(GetDrawTargetPixel(1, 1) & 0xFFFFFF, 0xFFFFFF);
}

// Half-widths of a filled oval's rows, from its top row to its centre row.
std::vector<int> HalfWidths(int cx, int cy, int ry) {
  std::vector<int> widths;
  for (int y = cy - ry; y <= cy; ++y) {
    int left = cx, right = cx;
    while (GetDrawTargetPixel(left - 1, y) & 0xFFFFFF) --left;
    while (GetDrawTargetPixel(right + 1, y) & 0xFFFFFF) ++right;
    EXPECT_EQ(cx - left, right - cx) << "row " << y;
    // -1 marks a row with an unlit centre, while 0 means the centre pixel alone is lit.
    widths.push_back(GetDrawTargetPixel(cx, y) & 0xFFFFFF ? right - cx : -1);
  }
  return widths;
}

using Shapes = testing::SoftwareGraphics;

TEST_F(Shapes, FilledOvalsHaveTheRowWidthsOfTheirWalk) {
  ASSERT_EQ(DrawOval(60, 60, 5, 10, 0x00FFFFFF, 1, 1), 0);
  // Rows 50 to 60 give eleven widths; the first, 1, means x 59 to 61.
  EXPECT_EQ(HalfWidths(60, 60, 10), (std::vector<int>{1, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5}));
  EXPECT_EQ(GetDrawTargetPixel(60, 49) & 0xFFFFFF, 0) << "nothing above the top row";
  // Spans x 190 to 210, clear of the first oval's 55 to 65, so neither scan runs into the other
  // shape.
  ASSERT_EQ(DrawOval(200, 60, 10, 5, 0x00FFFFFF, 1, 1), 0);
  EXPECT_EQ(HalfWidths(200, 60, 5), (std::vector<int>{2, 6, 8, 9, 10, 10}));
}

}  // namespace
}  // namespace ReZev
