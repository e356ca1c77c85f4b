#include "library/graphics/screen_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "library/base/log.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/display_info.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/soft_image.h"
#include "library/system/library.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "support/files.h"

namespace ReZev {
namespace {

using Modes = std::vector<platform::DisplayModeRequest>;

// One primary display of the given current size, offering `modes`.
void UseDisplay(int width, int height, const Modes& modes) {
  const platform::DisplayDescription display{
      .primary = true, .width = width, .height = height, .color_bits = 32, .refresh_rate = 60, .name = "test"};
  const std::vector<Modes> all{modes};
  ASSERT_EQ(SetupDisplayInfoFrom({&display, 1}, all), 0);
}

class ScreenModeTest : public testing::Test {
 protected:
  void SetUp() override {
    g_ScreenModeSettings = {.chosen_mode = kNoDisplayMode};
    g_GraphicsSystem.screenWidth = g_GraphicsSystem.screenHeight = 0;
    g_GraphicsSystem.settingWidth = g_GraphicsSystem.settingHeight = 0;
    g_GraphicsSystem.colorBits = g_GraphicsSystem.refreshRate = 0;
    g_LibraryState.started = 0;
    g_WindowModuleState.windowed = 0;
  }
  void TearDown() override { (void)FreeDisplayInfoTable(); }  // Always 0.

  static void Screen(int width, int height, int bits) { ASSERT_EQ(SetScreenMode(width, height, bits, 0), 0); }
};

TEST_F(ScreenModeTest, SetScreenModeAcceptsOnlyEightSixteenAndThirtyTwoBits) {
  EXPECT_EQ(SetScreenMode(800, 600, 24, 0), -1);
  EXPECT_EQ(SetScreenMode(0, 600, 16, 0), -1);
  EXPECT_EQ(SetScreenMode(800, 600, 0, 0), 0);
  EXPECT_EQ(GetScreenBitDepth(), 16);
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

TEST_F(ScreenModeTest, DoublingFixesTheScreenAtQuarterSize) {
  ASSERT_EQ(Set320x240Doubling(1), 0);
  EXPECT_EQ(SetScreenMode(1024, 768, 32, 0), 0);
  int width, height, bits;
  (void)GetScreenSizeAndDepth(&width, &height, &bits);  // Always 0.
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(g_ScreenModeSettings.scale_filter, 1);
}

TEST_F(ScreenModeTest, LetterboxKeepsTheScreensAspect) {
  struct Case {
    int display_width, display_height;
    LetterboxRect expected;
  };
  for (const Case& c : {Case{1920, 1080, {240, 0, 1680, 1080}}, Case{1280, 1024, {0, 32, 1280, 992}},
                        Case{640, 480, {0, 0, 640, 480}}}) {
    SCOPED_TRACE(c.display_width);
    UseDisplay(c.display_width, c.display_height, {});
    Screen(640, 480, 16);
    (void)DecideFullScreenDisplayMode();  // Always 0.
    (void)CalcFullScreenLetterboxRect();  // Always 0.
    const LetterboxRect& box = g_ScreenModeSettings.letterbox;
    EXPECT_EQ(box.x1, c.expected.x1);
    EXPECT_EQ(box.y1, c.expected.y1);
    EXPECT_EQ(box.x2, c.expected.x2);
    EXPECT_EQ(box.y2, c.expected.y2);
  }
}

TEST_F(ScreenModeTest, PointsMapThroughTheLetterboxBothWays) {
  UseDisplay(1920, 1080, {});
  Screen(640, 480, 16);
  (void)DecideFullScreenDisplayMode();  // Always 0.
  int x = 0, y = 0;
  ASSERT_EQ(WindowToScreenPos(240 + 1440 / 2, 540, &x, &y), 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  ASSERT_EQ(ScreenToWindowPos(639, 479, &x, &y), 0);
  EXPECT_EQ(x, 639 * 1440 / 640 + 240);
  EXPECT_EQ(y, 479 * 1080 / 480);
  EXPECT_EQ(WindowToScreenPos(1, 2, nullptr, &y), 0);  // Either output may be left out.
}

TEST_F(ScreenModeTest, MultipleModePrefersTheSmallestWholeFactorAtTheScreensBits) {
  UseDisplay(1920, 1080, {{1920, 1080, 32, 60}, {1280, 960, 32, 60}, {1280, 960, 16, 60}, {2560, 1920, 16, 60}});
  Screen(640, 480, 16);
  (void)SetFullScreenResMode(kFullScreenResMultiple);  // A store: always 0.
  (void)DecideFullScreenDisplayMode();                 // Always 0.
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.width, 1280);
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.color_bits, 16);
  EXPECT_EQ(GetFullScreenResModeInUse(), kFullScreenResMaximum);  // Factor 2 is scaled, not shown 1:1.

  UseDisplay(1920, 1080, {{1280, 960, 16, 60}, {640, 480, 16, 60}});
  (void)DecideFullScreenDisplayMode();  // Always 0.
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.width, 640);
  EXPECT_EQ(GetFullScreenResModeInUse(), kFullScreenResMultiple);
  int x = 0, y = 0;
  (void)WindowToScreenPos(17, 23, &x, &y);  // -1 leaves the outputs as given.
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 23);
}

TEST_F(ScreenModeTest, MultipleModeWithoutAWholeFactorFallsBackToTheDisplayOrTheLargestMode) {
  Screen(640, 480, 16);
  (void)SetFullScreenResMode(kFullScreenResMultiple);  // A store: always 0.
  UseDisplay(1920, 1080, {{1920, 1080, 16, 60}, {1000, 700, 16, 60}});
  (void)DecideFullScreenDisplayMode();  // Always 0.
  EXPECT_EQ(GetFullScreenResModeInUse(), kFullScreenResNative);
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.width, 1920);

  UseDisplay(600, 400, {{600, 400, 16, 60}, {1000, 700, 32, 60}, {800, 600, 16, 60}});
  (void)DecideFullScreenDisplayMode();  // Always 0.
  EXPECT_EQ(GetFullScreenResModeInUse(), kFullScreenResMaximum);
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.width, 1000);  // Larger than any 16-bit mode.
}

TEST_F(ScreenModeTest, LargestModeWithoutModesChoosesNone) {
  UseDisplay(800, 600, {});
  Screen(640, 480, 16);
  (void)SetFullScreenResMode(kFullScreenResMaximum);  // A store: always 0.
  (void)DecideFullScreenDisplayMode();                // Always 0.
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.width, -1);
  EXPECT_EQ(g_ScreenModeSettings.chosen_mode.refresh_rate, -1);
  // Nothing to map into: the point is refused rather than divided by a zero-sized box.
  int x = 5;
  EXPECT_EQ(WindowToScreenPos(10, 10, &x, nullptr), -1);
  EXPECT_EQ(x, 5);
}

TEST_F(ScreenModeTest, ModeChangeBeforeTheLibraryStartsOnlyStoresTheMode) {
  EXPECT_EQ(ChangeScreenModeCore(800, 600, 32, 1, 0, 0), 0);
  EXPECT_EQ(g_GraphicsSystem.modeChanging, 0);
  EXPECT_EQ(g_GraphicsSystem.screenWidth, 0);  // Neither starting nor started: nothing is changed.
}

TEST_F(ScreenModeTest, AModeChangeRestartsTheGraphicsKeepsTheDefaultFontAndFallsBackWhenItCannot) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  (void)SetHardwareAllowed(0);  // -1 only after the library started.
  Screen(320, 240, 32);
  ASSERT_EQ(InitializeGraphics(), 0);
  g_LibraryState.started = 1;
  // The default-font setters always succeed.
  (void)SetDefaultFontSize(24);
  ASSERT_EQ(GetFontSizeToHandle(GetDefaultFontHandle()), 24);
  GRAPHCREATEPARAM param{};
  const HandleValue graph = CreateEmptyGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
  ASSERT_NE(GetGraphData(graph), nullptr);

  EXPECT_EQ(SetScreenMode(400, 300, 32, 0), 0);
  EXPECT_EQ(g_GraphicsSystem.softScreen.Width, 400);
  EXPECT_EQ(g_GraphicsSystem.softScreen.Height, 300);
  EXPECT_EQ(GetGraphData(graph), nullptr) << "graphs end with the old screen";
  EXPECT_EQ(GetFontSizeToHandle(GetDefaultFontHandle()), 24);
  EXPECT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
  DrawRect area{};
  EXPECT_EQ(GetDrawClipArea(&area), 0);
  EXPECT_EQ(area.x2, 400);
  EXPECT_EQ(g_GraphicsSystem.modeChanging, 0);

  // A screen too wide for any image falls back to the mode it had, and the call says the change failed.
  EXPECT_EQ(SetScreenMode(600'000'000, 2, 32, 0), -1);
  EXPECT_EQ(g_GraphicsSystem.started, 1);
  EXPECT_EQ(g_GraphicsSystem.softScreen.Width, 400);
  EXPECT_EQ(GetFontSizeToHandle(GetDefaultFontHandle()), 24);

  (void)TerminateGraphics();  // Ends what is there; always 0.
  // The default-font setters always succeed.
  (void)SetDefaultFontSize(-1);
  g_LibraryState.started = 0;
  g_WindowModuleState.main_window = nullptr;
}

// The log's lines with their time stamps taken off: what is left starts with the indentation.
std::vector<std::string> LogLines() {
  std::istringstream in(test::ReadText("Log.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    lines.push_back(colon == std::string::npos ? line : line.substr(colon + 1));
  }
  return lines;
}

TEST_F(ScreenModeTest, AModeThatCannotStartFallsBackToTheDefaultModeLoggingEachStepAndKeepsSoftImages) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  (void)SetHardwareAllowed(0);  // -1 only after the library started.
  ASSERT_EQ(InitializeSoftImageSystem(), 0);
  const HandleValue soft_image = CreateSoftImageHandle(4, 4);
  ASSERT_GE(soft_image, 0);
  // Neither the mode asked for nor the one before can be made (no image is that wide), so the change ends in the
  // default mode and says so with -2.
  Screen(600'000'000, 2, 32);
  g_LibraryState.started = 1;
  EXPECT_EQ(SetScreenMode(600'000'001, 2, 32, 0), -2);
  int width, height, bits;
  (void)GetScreenSizeAndDepth(&width, &height, &bits);  // Always 0.
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(g_GraphicsSystem.started, 1);
  EXPECT_EQ(g_GraphicsSystem.softScreen.Width, 640);
  EXPECT_EQ(g_GraphicsSystem.modeChanging, 0);
  EXPECT_NE(GetSoftImageBaseImage(soft_image), nullptr) << "soft images outlive the graphics they were read from";

  const std::vector<std::string> lines = LogLines();
  const auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == text) return static_cast<int>(i);
    }
    return -1;
  };
  const int start = at("画面モード変更処理を開始します");
  const int end = at("画面モード変更処理は正常に終了しました");
  ASSERT_GE(start, 0);
  ASSERT_GT(end, start + 1);
  for (int i = start + 1; i < end; ++i) EXPECT_EQ(lines[i].rfind('\t', 0), 0u) << "indented: " << lines[i];
  EXPECT_EQ(at("\t予期せぬ画面モード変更不能現象が起きました2"), -1);

  (void)TerminateGraphics();         // Ends what is there; always 0.
  (void)TerminateSoftImageSystem();  // -1 only when it never started.
  g_LibraryState.started = 0;
  g_WindowModuleState.main_window = nullptr;
}

TEST_F(ScreenModeTest, AChangeThatNoModeCanStartEndsTheGraphicsAndSaysSo) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  (void)SetHardwareAllowed(0);  // -1 only after the library started.
  // Full screen at the largest display mode: with no display to switch, no start can succeed.
  (void)SetFullScreenResMode(kFullScreenResMaximum);  // A store: always 0.
  Screen(320, 240, 32);
  g_LibraryState.started = 1;
  EXPECT_EQ(ChangeScreenModeCore(400, 300, 32, 0, 0, 0), -1);
  EXPECT_EQ(g_GraphicsSystem.started, 0);
  EXPECT_EQ(g_GraphicsSystem.modeChanging, 0);
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\t予期せぬ画面モード変更不能現象が起きました2"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "画面モード変更処理は正常に終了しました"), lines.end());
  // The log's indentation is closed again: the next line starts at the margin.
  (void)LogWriteUtf16(u"next\n");
  EXPECT_EQ(LogLines().back(), "next");
  g_LibraryState.started = 0;
  g_WindowModuleState.main_window = nullptr;
}

TEST_F(ScreenModeTest, DisplayModeChangeRefusesOtherDepthsAndDropsARefusedRefreshRate) {
  Screen(640, 480, 16);
  (void)SetFullScreenResMode(kFullScreenResMaximum);  // A store: always 0.
  UseDisplay(1024, 768, {{1024, 768, 24, 60}});
  EXPECT_EQ(Graphics_ChangeDisplayMode(), -1);

  UseDisplay(1024, 768, {{1024, 768, 16, 60}});
  g_GraphicsSystem.refreshRate = 75;
  // No full-screen window here takes the mode: every try fails, the last without the refresh rate.
  EXPECT_EQ(Graphics_ChangeDisplayMode(), -1);
  EXPECT_EQ(g_GraphicsSystem.refreshRate, 0);
  EXPECT_EQ(g_ScreenModeSettings.display_mode_changed, 0);
}

// In a changed full-screen display a back end that keeps its device switches its swap chain on activation changes;
// one without that body is ended on deactivation as before.
TEST(ActivationInFullScreen, SwitchesTheSwapChainInsteadOfEndingTheDevice) {
  static std::vector<int> states;
  static int ends = 0;
  states.clear(), ends = 0;
  g_D3D11BackEnd.SetFullscreenState = [](int on) { return states.push_back(on), 0; };
  g_D3D11BackEnd.TerminateDevice = [] { ++ends; };
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  g_WindowModuleState.windowed = 0;
  g_ScreenModeSettings.res_mode_in_use = kFullScreenResMaximum;
  g_LibraryState.started = 1;
  (void)ChangeActiveState(0, 0, 0, 0);  // Always 0.
  (void)ChangeActiveState(1, 0, 0, 0);  // Always 0.
  EXPECT_EQ(states, (std::vector<int>{0, 1}));
  EXPECT_EQ(ends, 0);
  g_D3D11BackEnd.SetFullscreenState = nullptr;
  (void)ChangeActiveState(0, 0, 0, 0);  // Always 0.
  EXPECT_EQ(ends, 1);
  g_D3D11BackEnd = {};
  g_ActiveGraphicsSystem = kGraphicsSoftware;
  g_LibraryState.started = 0;
  g_WindowModuleState.windowed = 1;
  g_ScreenModeSettings.res_mode_in_use = 0;
  g_WindowModuleState.active = 1;
}

}  // namespace
}  // namespace ReZev
