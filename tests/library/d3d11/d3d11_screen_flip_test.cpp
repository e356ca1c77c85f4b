#include "library/d3d11/d3d11_screen_flip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_state.h"
#include "tests/library/d3d11/d3d11_fixture.h"
#include "tests/library/graphics/window_flip_scene.h"

namespace ReZev {

void PrintTo(const D3D11RECT& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// A 640 x 480 screen in a window of scale 1, with an 800 x 600 back buffer.
D3D11FLIPLAYOUT Window() {
  D3D11FLIPLAYOUT l{};
  l.windowed = 1;
  l.screenWidth = 640;
  l.screenHeight = 480;
  l.backBufferWidth = 800;
  l.backBufferHeight = 600;
  l.scaleX = l.scaleY = 1;
  l.clientHeight = 600;
  return l;
}

TEST(D3D11FlipRectangles, PlaceThePictureByModeAndCutItAtTheBackBuffer) {
  struct Case {
    const char* name;
    D3D11FLIPLAYOUT layout;
    D3D11RECT source, destination;
  };
  Case maximised{"maximised, centred", Window(), {0, 0, 640, 480}, {640, 300, 1280, 780}};
  maximised.layout.maximised = 1;
  maximised.layout.maximisedClient = {0, 0, 1920, 1080};
  maximised.layout.backBufferWidth = 1920;
  maximised.layout.backBufferHeight = 1080;
  Case short_client = maximised;
  short_client.name = "maximised lower than the picture: centred toward zero, then cut at the bottom";
  short_client.layout.maximisedClient = {0, 0, 1000, 401};
  short_client.layout.backBufferWidth = 1000;
  short_client.layout.backBufferHeight = 401;
  // Top (401 - 480) / 2 = -39, bottom 441; the source loses (441 - 401) x 480 / 441 = 43 rows.
  short_client.source = {0, 0, 640, 437};
  short_client.destination = {180, -39, 820, 401};
  Case fraction = maximised;
  fraction.name = "maximised at scale 1.01: 646.4 x 484.8 truncated to 646 x 484";
  fraction.layout.scaleX = fraction.layout.scaleY = 1.01;
  fraction.destination = {637, 298, 1283, 782};
  Case framed = maximised;
  framed.name = "maximised with a tool bar: not centred";
  framed.layout.frameOption = 1;
  framed.destination = {0, 0, 640, 480};
  Case doubled{"320 x 240 shown doubled", Window(), {0, 0, 320, 240}, {0, 0, 640, 480}};
  doubled.layout.doubling320x240 = 1;
  Case wide{"scale 2 into 1000 x 1000", Window(), {0, 0, 500, 480}, {0, 0, 1000, 960}};
  wide.layout.scaleX = wide.layout.scaleY = 2;
  wide.layout.backBufferWidth = wide.layout.backBufferHeight = 1000;
  Case shifted{"tool-bar shift without a frame option", Window(), {0, 0, 640, 480}, {0, 120, 640, 600}};
  shifted.layout.toolBarShift = 1;
  Case below{"tool-bar shift below a tool bar", Window(), {0, 0, 640, 480}, {0, 24, 640, 504}};
  below.layout.toolBarShift = below.layout.frameOption = 1;
  below.layout.toolBarHeight = 24;
  Case tall{"scale 1.5 into 800 x 600: cut on both axes", Window(), {0, 0, 534, 400}, {0, 0, 800, 600}};
  tall.layout.scaleX = tall.layout.scaleY = 1.5;  // 960 x 720: 640 - 160 x 640 / 960, 480 - 120 x 480 / 720.
  Case native{"full screen at the screen's size", Window(), {0, 0, 640, 480}, {0, 0, 640, 480}};
  native.layout.windowed = 0;
  native.layout.resMode = 2;
  Case boxed{"full screen letterboxed", Window(), {0, 0, 640, 480}, {80, 0, 720, 600}};
  boxed.layout.windowed = 0;
  boxed.layout.resMode = 1;
  boxed.layout.letterbox = {80, 0, 720, 600};
  // A scale past the int range: the picture's edges are held at its end, and the back buffer's cut keeps one
  // source pixel ((2^31 - 1 - 800) x 640 / (2^31 - 1) rounds down to 639).
  Case huge{"scale 1e12", Window(), {0, 0, 1, 1}, {0, 0, 800, 600}};
  huge.layout.scaleX = huge.layout.scaleY = 1e12;
  // Centred from (1920 - (2^31 - 1)) / 2 and (1080 - (2^31 - 1)) / 2 toward zero; the far edges 2^31 - 1 past them.
  Case endless{"maximised at an infinite scale", Window(), {0, 0, 1, 1}, {-1073740863, -1073741283, 1920, 1080}};
  endless.layout = maximised.layout;
  endless.layout.scaleX = endless.layout.scaleY = HUGE_VAL;
  // Shifted to end at the client height 600: the top is 600 - (2^31 - 1).
  Case shifted_huge{"tool-bar shift at a huge scale", Window(), {0, 0, 1, 480}, {0, -2147483047, 800, 600}};
  shifted_huge.layout.toolBarShift = 1;
  shifted_huge.layout.scaleX = 1e12;
  shifted_huge.layout.scaleY = 1e12;
  const Case kCases[] = {
      {"window, scale 1", Window(), {0, 0, 640, 480}, {0, 0, 640, 480}},
      maximised,
      short_client,
      fraction,
      framed,
      doubled,
      wide,
      shifted,
      below,
      tall,
      native,
      boxed,
      huge,
      endless,
      shifted_huge,
  };
  for (const Case& c : kCases) {
    D3D11RECT source{}, destination{};
    Graphics_D3D11_FlipRectangles(c.layout, &source, &destination);
    EXPECT_EQ(source, c.source) << c.name;
    EXPECT_EQ(destination, c.destination) << c.name;
  }
}

TEST(D3D11ScreenFlip, WithoutADeviceNothingIsShown) {
  EXPECT_EQ(Graphics_D3D11_ScreenFlip(), -1);
  EXPECT_EQ(Graphics_D3D11_ReapplyDeviceState(), -1);
}

// The whole start-up on an 8 x 8 screen in a window.
class D3D11Flip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    (void)SetMainScreenSizeValue(8, 8);  // A store: always 0.
    ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
    ASSERT_EQ(Graphics_D3D11_FinishStartUp(), 0);
  }
  void TearDown() override {
    (void)Graphics_D3D11_Device_Terminate();  // Tear-down, which reports nothing a test reads.
    EXPECT_EQ(d3d11_test::LiveObjects(), 0);
    EXPECT_EQ(g_D3D11SubBackBuffer.texture, nullptr);
  }
  ::test::XDisplay x_{64, 64};
};

TEST_F(D3D11Flip, TheFirstFlipMovesTheDrawingIntoTheSubBackBufferAndShowsItInTheBackBuffer) {
  const D3D11WINDOWTARGET& screen = g_D3D11WindowTargets.targets[0];
  ASSERT_NE(screen.targetView, nullptr);
  const float green[4] = {0, 1, 0, 1};
  const int32_t corner[4] = {0, 0, 2, 1};
  D3D11Api_ClearView(screen.targetView, green, corner);  // Drawn before there is a sub back buffer.
  // The GPU's own window is hidden here: the frame has nowhere to show, which the flip does not count as a failure.
  EXPECT_EQ(Graphics_D3D11_ScreenFlip(), 0);
  ASSERT_NE(g_D3D11SubBackBuffer.texture, nullptr);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].view, g_D3D11SubBackBuffer.targetView);
  // The sub back buffer kept the corner, and the flip scaled it 1:1 into the back buffer.
  for (ID3D11Texture2D* texture : {g_D3D11SubBackBuffer.texture, screen.backBuffer}) {
    const auto pixels = d3d11_test::ReadPixels(texture);
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[0], 0x00FF00FFu);
    EXPECT_EQ(pixels[1], 0x00FF00FFu);
    EXPECT_NE(pixels[2], 0x00FF00FFu);
    EXPECT_NE(pixels[8], 0x00FF00FFu);
  }
  // Drawing now goes to the sub back buffer, and the next flip shows it.
  const float red[4] = {1, 0, 0, 1};
  D3D11Api_ClearRenderTargetView(g_D3D11SubBackBuffer.targetView, red);
  ASSERT_EQ(Graphics_D3D11_ScreenFlip(), 0);
  for (const uint32_t pixel : d3d11_test::ReadPixels(screen.backBuffer)) EXPECT_EQ(pixel, 0xFF0000FFu);
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), g_D3D11SubBackBuffer.targetView);  // The cached state is back.
}

TEST_F(D3D11Flip, ALayeredWindowIsNotPresentedAndAFailedLockKeepsTheDrawScreen) {
  ASSERT_EQ(Graphics_D3D11_ScreenFlip(), 0);  // The sub back buffer exists from here on.
  g_WindowModuleState.layered_per_pixel_alpha = 1;
  g_DrawSettings.renderTarget[0] = 12345;
  g_DrawSettings.renderTargetFace[0] = 3;
  const int calls = D3D11Api_GetSwapChainCallCount();
  // Without the graphics core's screens the lock of the draw screen fails; the frame waited for the display first,
  // unless the setting says not to.
  for (const int no_vsync : {0, 1}) {
    g_ScreenModeSettings.no_vsync = no_vsync;
    const int waits = D3D11Api_GetVBlankWaitCount();
    EXPECT_EQ(Graphics_D3D11_ScreenFlip(), -1);
    EXPECT_EQ(D3D11Api_GetVBlankWaitCount(), waits + (no_vsync ? 0 : 1));
    EXPECT_EQ(D3D11Api_GetSwapChainCallCount(), calls);
    EXPECT_EQ(g_DrawSettings.renderTarget[0], 12345);
    EXPECT_EQ(g_DrawSettings.renderTargetFace[0], 3);
  }
  g_ScreenModeSettings.no_vsync = 0;
  g_WindowModuleState.layered_per_pixel_alpha = 0;
  g_DrawSettings.renderTarget[0] = kDrawTargetBackScreen;
  g_DrawSettings.renderTargetFace[0] = 0;
}

// The present waits one refresh, unless the game turned the wait off; a minimised window that keeps running is
// paced by that same wait, not by a second one.
TEST_F(D3D11Flip, EachPresentWaitsOneRefreshUnlessTheWaitIsOff) {
  ASSERT_EQ(Graphics_D3D11_ScreenFlip(), 0);
  struct Case {
    int no_vsync, minimised;
    int waits;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{0, 1, 1}, Case{1, 1, 0}}) {
    g_ScreenModeSettings.no_vsync = c.no_vsync;
    g_WindowModuleState.minimised = c.minimised;
    g_WindowModuleState.run_while_inactive = 1;
    const int waits = D3D11Api_GetVBlankWaitCount(), calls = D3D11Api_GetSwapChainCallCount();
    EXPECT_EQ(Graphics_D3D11_ScreenFlip(), 0);
    EXPECT_EQ(D3D11Api_GetSwapChainCallCount(), calls + 1) << c.no_vsync << c.minimised;
    EXPECT_EQ(D3D11Api_GetVBlankWaitCount(), waits + c.waits) << c.no_vsync << c.minimised;
  }
  g_ScreenModeSettings.no_vsync = 0;
  g_WindowModuleState.minimised = g_WindowModuleState.run_while_inactive = 0;
}

// A game may ask for any refresh rate. One above a billion gives less than a nanosecond a refresh, and the frame
// still waits once, on the present or on the output, and the flip goes on.
TEST_F(D3D11Flip, ARefreshRateTooFastToTimeStillWaitsOnceAFrame) {
  for (const int rate : {1'000'000'001, 2'147'483'647}) {
    g_GraphicsSystem.refreshRate = rate;
    ASSERT_EQ(Graphics_D3D11_WindowTarget_Rebuild(0), 0);
    ASSERT_EQ(g_D3D11WindowTargets.targets[0].desc.RefreshNumerator, static_cast<uint32_t>(rate));
    int waits = D3D11Api_GetVBlankWaitCount();
    EXPECT_EQ(Graphics_D3D11_ScreenFlip(), 0) << rate;
    EXPECT_EQ(D3D11Api_GetVBlankWaitCount(), waits + 1) << rate;
    // A layered window waits on the output by the same rate; without the graphics core's screens the update fails.
    g_WindowModuleState.layered_per_pixel_alpha = 1;
    waits = D3D11Api_GetVBlankWaitCount();
    EXPECT_EQ(Graphics_D3D11_ScreenFlip(), -1) << rate;
    EXPECT_EQ(D3D11Api_GetVBlankWaitCount(), waits + 1) << rate;
    g_WindowModuleState.layered_per_pixel_alpha = 0;
  }
  g_GraphicsSystem.refreshRate = 0;
}

TEST_F(D3D11Flip, EndingTheDeviceTwiceReleasesNothingTheSecondTime) {
  ASSERT_EQ(Graphics_D3D11_Device_Terminate(), 0);
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
  EXPECT_EQ(Graphics_D3D11_Device_Terminate(), 0);
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

// The whole graphics start on the newer back end, flipped into a real window whose pixels are read back.
class D3D11WindowFlip : public window_flip::WindowFlip {
 protected:
  static constexpr int kAnyDevice = 3;  // The newer back end first.
  void StartNewer(int width, int height, bool windowed = true, int res_mode = 0) {
    Start(kAnyDevice, width, height, windowed, res_mode);
    if (Ready()) {
      ASSERT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D11);
    }
  }
};

using window_flip::kBackground;

TEST_F(D3D11WindowFlip, AWindowLargerThanTheScreenShowsItAtTheTopLeftOnTheBackgroundColour) {
  StartNewer(800, 600);
  if (!Ready()) return;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_EQ(g_D3D11WindowTargets.targets[0].backBufferDesc.Width, 800u) << "the back buffers take the client's size";
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({0, 0, 640, 480}));
  EXPECT_TRUE(picture.Surrounds({0, 0, 640, 480}, kBackground));
  EXPECT_EQ(picture.At(799, 599), kBackground);
}

TEST_F(D3D11WindowFlip, AMaximisedWindowCentresThePicture) {
  StartNewer(1920, 1080);
  if (!Ready()) return;
  MarkMaximised();
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  // (1920 - 640) / 2 = 640, (1080 - 480) / 2 = 300.
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({640, 300, 1280, 780}));
  EXPECT_TRUE(picture.Surrounds({640, 300, 1280, 780}, kBackground));
  EXPECT_EQ(picture.At(0, 0), kBackground);
}

TEST_F(D3D11WindowFlip, The320x240EmulationShowsTheTopLeftQuarterStretched) {
  StartNewer(640, 480);
  if (!Ready()) return;
  g_ScreenModeSettings.doubling_320x240 = 1;
  g_ScreenModeSettings.scale_filter = 1;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({0, 0, 640, 480}, {0, 0, 320, 240}));
  EXPECT_EQ(picture.At(639, 479), window_flip::kTopLeft) << "nothing of the other quarters";
  g_ScreenModeSettings.scale_filter = 0;
}

TEST_F(D3D11WindowFlip, APictureWiderThanTheWindowIsCutWithItsSourceInProportion) {
  StartNewer(1000, 1000);
  if (!Ready()) return;
  g_WindowModuleState.scale_x = g_WindowModuleState.scale_y = 2;
  g_ScreenModeSettings.scale_filter = 1;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  // 1280 pixels cut to 1000: the source keeps columns 0 to 640 - 280 x 640 / 1280 = 500.
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({0, 0, 1000, 960}, {0, 0, 500, 480}));
  EXPECT_TRUE(picture.Surrounds({0, 0, 1000, 960}, kBackground));
  g_ScreenModeSettings.scale_filter = 0;
}

TEST_F(D3D11WindowFlip, FullScreenModesLetterboxTheScreenIntoTheDisplay) {
  // The display is 1920 x 1080: 640 x 480 fits as 1440 x 1080 at (240, 0).
  for (const int mode : {0, 1, 3}) {
    StartNewer(1920, 1080, false, mode);
    if (!Ready()) return;
    ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0) << mode;
    const auto picture = Picture();
    EXPECT_TRUE(picture.Shows({240, 0, 1680, 1080})) << mode;
    EXPECT_EQ(picture.At(239, 540), kBackground) << mode;
    EXPECT_EQ(picture.At(1680, 540), kBackground) << mode;
    TearDown();
  }
}

}  // namespace
}  // namespace ReZev
