#include "library/graphics/display_info.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "library/graphics/screen_mode.h"
#include "support/files.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

using Modes = std::vector<platform::DisplayModeRequest>;

class DisplayInfoTest : public testing::Test {
 protected:
  void SetUp() override {
    g_ScreenModeSettings = {.chosen_mode = kNoDisplayMode};
    // The primary display is deliberately not the first: it has index 1, and the other lies to its
    // left, from x = -1024 to 0. An index of 0 taken for the primary one would show up, and the
    // point (0, 0) belongs to display 1.
    displays_ = {{.primary = false, .left = -1024, .width = 1024, .height = 768, .color_bits = 32},
                 {.primary = true, .left = 0, .width = 1920, .height = 1080, .color_bits = 32}};
  }
  void TearDown() override { (void)FreeDisplayInfoTable(); }  // Always 0.

  std::vector<platform::DisplayDescription> displays_;
};

TEST_F(DisplayInfoTest, ListsEachModeOfSixteenBitsOrMoreOnce) {
  // One inner list, so only display 0 has modes. Of its five entries the 8-bit one and the
  // repeated 60 Hz one drop out, which leaves 1024 x 768 at 60, 800 x 600, and 1024 x 768 at 75 as
  // modes 0, 1 and 2.
  const std::vector<Modes> modes{
      {{1024, 768, 32, 60}, {1024, 768, 8, 60}, {1024, 768, 32, 60}, {800, 600, 16, 60}, {1024, 768, 32, 75}}};
  ASSERT_EQ(SetupDisplayInfoFrom(displays_, modes), 0);
  EXPECT_EQ(GetDisplayCount(), 2);
  EXPECT_EQ(g_DisplayTable.primary_index, 1);
  ASSERT_EQ(GetDisplayModeCount(0), 3);
  DISPLAYMODE mode{};
  EXPECT_EQ(GetDisplayModeInfo(&mode, 1, 0)->width, 800);
  EXPECT_EQ(GetDisplayModeInfo(&mode, 2, 0)->refresh_rate, 75);
  // The second display has no mode list: it keeps none.
  EXPECT_EQ(GetDisplayModeCount(1), 0);
  EXPECT_EQ(GetDisplayModeInfo(&mode, 0, 1)->width, -1);
}

TEST_F(DisplayInfoTest, TheSetUpLogsItsStepsOneLevelInAndItsEndAtTheLevelItStarted) {
  ASSERT_EQ(SetupDisplayInfoFrom(displays_, {}), 0);
  const std::string log = test::ReadText("Log.txt");
  // The tabs between the time stamp and the latest line that holds `text`.
  const auto indent_of = [&](std::string_view text) {
    const size_t at = log.rfind(text);
    EXPECT_NE(at, std::string::npos) << text;
    // EXPECT_NE does not stop the lambda, and arithmetic on npos would give a meaningless indent.
    if (at == std::string::npos) return -1;
    // Searches backwards from the text for the stamp's last colon. With that colon at 8 and the
    // text at 10, one tab lies between: 10 - 8 - 1 = 1.
    const size_t stamp_end = log.rfind(':', at);
    return static_cast<int>(at - stamp_end - 1);
  };
  const int start = indent_of("ディスプレイ情報のセットアップ開始");
  EXPECT_EQ(indent_of("モニターの数："), start + 1);
  EXPECT_EQ(indent_of("ディスプレイ情報のセットアップ完了"), start);
}

TEST_F(DisplayInfoTest, OutOfRangeIndicesAreRefused) {
  ASSERT_EQ(SetupDisplayInfoFrom(displays_, std::vector<Modes>{{{640, 480, 32, 60}}}), 0);
  EXPECT_EQ(GetDisplayModeCount(-1), -1);
  EXPECT_EQ(GetDisplayModeCount(2), -1);
  DISPLAYMODE mode{};
  // One past the single mode, a negative mode, and a display beyond the two. The caller still gets
  // its own record back, filled with -1, and not a null pointer.
  for (const auto& [index, display] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 5}}) {
    const DISPLAYMODE* filled = GetDisplayModeInfo(&mode, index, display);
    EXPECT_EQ(filled, &mode);
    EXPECT_EQ(mode.width, -1);
    EXPECT_EQ(mode.height, -1);
    EXPECT_EQ(mode.color_bits, -1);
  }
}

TEST_F(DisplayInfoTest, ChoosingADisplayIsKeptOnlyForExistingOnes) {
  ASSERT_EQ(SetupDisplayInfoFrom(displays_, {}), 0);
  EXPECT_EQ(GetUsedDisplayIndex(), 1);  // The primary one.
  EXPECT_EQ(ChooseDisplay(0), 0);
  EXPECT_EQ(GetUsedDisplayIndex(), 0);
  EXPECT_EQ(ChooseDisplay(2), -1);
  EXPECT_EQ(GetUsedDisplayIndex(), 0);
  // Without a window system the cursor stands at (0, 0), inside the primary display.
  EXPECT_EQ(ChooseDisplay(-1), 0);
  EXPECT_EQ(GetUsedDisplayIndex(), 1);
  // With no display under the cursor the choice stays as it was.
  for (auto& display : displays_) display.left += 4000;
  // The displays now span x from 2976 to 4000 and from 4000 to 5920, so (0, 0) lies in neither.
  ASSERT_EQ(SetupDisplayInfoFrom(displays_, {}), 0);
  EXPECT_EQ(ChooseDisplay(-1), -1);
  EXPECT_EQ(GetUsedDisplayIndex(), 1);
}

TEST_F(DisplayInfoTest, EveryScreenOfTheXServerIsADisplayWithItsMode) {
  test::XDisplay x{std::vector<test::XDisplay::ScreenSize>{{640, 480}, {800, 600}}};
  if (!x.Ok()) {
    // A server that will not start fails the test only where one is required; elsewhere the test
    // is skipped.
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ASSERT_EQ(Graphics_SetupDisplayInfo(), 0);
  ASSERT_EQ(GetDisplayCount(), 2);
  EXPECT_EQ(g_DisplayTable.primary_index, 0);
  const struct { int width, height; } expected[] = {{640, 480}, {800, 600}};
  for (int index = 0; index < 2; ++index) {
    const DISPLAYINFO& display = g_DisplayTable.displays[index];
    EXPECT_EQ(display.primary, index == 0 ? 1 : 0) << index;
    EXPECT_EQ(display.width, expected[index].width) << index;
    EXPECT_EQ(display.height, expected[index].height) << index;
    EXPECT_EQ(display.right - display.left, expected[index].width) << index;
    EXPECT_EQ(display.color_bits, 32) << "24 colour bits in 32-bit pixels, display " << index;
    // The screen's own mode is among those listed, once.
    int found = 0;
    for (int mode = 0; mode < GetDisplayModeCount(index); ++mode) {
      DISPLAYMODE m{};
      (void)GetDisplayModeInfo(&m, mode, index);  // -1 leaves the mode empty.
      // Adds 1 for a full match. The refresh rate is not compared, so the same size listed at two
      // rates would count twice and fail the check below.
      found += m.width == expected[index].width && m.height == expected[index].height && m.color_bits == 32;
    }
    EXPECT_EQ(found, 1) << index;
  }
  EXPECT_EQ(ChooseDisplay(1), 0);
  EXPECT_EQ(GetUsedDisplayIndex(), 1);
  EXPECT_EQ(ChooseDisplay(2), -1);
}

}  // namespace
}  // namespace ReZev
