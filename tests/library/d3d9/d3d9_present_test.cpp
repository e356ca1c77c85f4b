/*
 * Checks how the finished screen reaches the window. The first two tests feed made-up layouts to
 * the rectangle and border calculations, without a window. The others start a window through the
 * shared flip scene, flip, and compare the pixels read back with the coloured quarters the scene
 * draws or with an image of their own. The flip takes its orders from global window, screen-mode
 * and graphics state, so a special case is set up by changing those after the start and before the
 * flip.
 */
#include "library/d3d9/d3d9_present.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/graphics/graphics_back_end.h"
#include "library/image/base_image.h"
#include "support/files.h"
#include "tests/library/graphics/window_flip_scene.h"

namespace ReZev {

// Google Test picks this overload up for failure messages; without it a rectangle would be printed
// as raw bytes.
void PrintTo(const RECT& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// A 640 x 480 screen in a window of scale 1.
D3D9PRESENTLAYOUT Window() {
  // Starts from all zeros, so a case switches on only the fields it is about. The window height of
  // 600 leaves 120 below the 480 lines of the picture, which the tool-bar shift case relies on.
  D3D9PRESENTLAYOUT l{};
  l.windowed = 1;
  l.screenWidth = l.settingWidth = 640;
  l.screenHeight = l.settingHeight = 480;
  l.scaleX = l.scaleY = 1;
  l.windowHeight = 600;
  return l;
}

TEST(D3D9PresentRectangles, PlaceThePictureByModeAndWindow) {
  struct Case {
    const char* name;
    D3D9PRESENTLAYOUT layout;
    RECT source, destination;
  };
  // The picture keeps its size and the spare room is halved: (1920 - 640) / 2 = 640 on the left
  // and (1080 - 480) / 2 = 300 on top. The cases copied from this one change only what they name.
  Case maximised{"maximised, centred", Window(), {0, 0, 640, 480}, {640, 300, 1280, 780}};
  maximised.layout.maximised = 1;
  maximised.layout.maximisedClient = {0, 0, 1920, 1080};
  Case snapped = maximised;
  snapped.name = "maximised one pixel larger: the edges go onto the client's";
  // Centring alone would give a left edge of 0 and leave a one-pixel line uncovered at the right
  // and the bottom. The picture is stretched over the client area instead.
  snapped.layout.maximisedClient = {0, 0, 641, 481};
  snapped.destination = {0, 0, 641, 481};
  Case odd = maximised;
  odd.name = "maximised, odd margins round toward zero";
  // (1281 - 640) / 2 = 320.5 becomes 320, and (723 - 480) / 2 = 121.5 becomes 121.
  odd.layout.maximisedClient = {0, 0, 1281, 723};
  odd.destination = {320, 121, 960, 601};
  Case shrunk = maximised;
  shrunk.name = "maximised one pixel smaller: the edges go onto the client's";
  shrunk.layout.maximisedClient = {0, 0, 639, 479};
  shrunk.destination = {0, 0, 639, 479};
  Case short_client = maximised;
  short_client.name = "maximised lower than the picture: (401 - 480) / 2 rounds toward zero to -39";
  short_client.layout.maximisedClient = {0, 0, 1000, 401};
  short_client.destination = {180, -39, 820, 441};
  Case fraction = maximised;
  fraction.name = "maximised at scale 1.01: 646.4 x 484.8 truncated to 646 x 484";
  // The truncated size is what gets centred: (1920 - 646) / 2 = 637 and (1080 - 484) / 2 = 298.
  fraction.layout.scaleX = fraction.layout.scaleY = 1.01;
  fraction.destination = {637, 298, 1283, 782};
  Case in_use = maximised;
  in_use.name = "maximised: the centring takes the screen in use, the size the settings";
  in_use.layout.screenWidth = 800, in_use.layout.screenHeight = 600;
  in_use.source = {0, 0, 800, 600};
  in_use.destination = {560, 240, 1200, 720};  // (1920 - 800) / 2, (1080 - 600) / 2, then 640 x 480.
  Case framed = maximised;
  framed.name = "maximised with a tool bar: not centred";
  framed.layout.frameOption = 1;
  framed.destination = {0, 0, 640, 480};
  // 640 x 1.5 = 960 and 480 x 0.5 = 240. The window is marked maximised as well, to show that a
  // flip target is neither centred nor sized by the client area.
  Case target{"a flip-target window with its factors", Window(), {0, 0, 640, 480}, {0, 0, 960, 240}};
  target.layout.flipTarget = 1;
  target.layout.flipScaleX = 1.5;
  target.layout.flipScaleY = 0.5;
  target.layout.maximised = 1;
  target.layout.maximisedClient = {0, 0, 1920, 1080};
  Case scaled{"scale 1.5, truncated", Window(), {0, 0, 640, 480}, {0, 0, 960, 720}};
  scaled.layout.scaleX = scaled.layout.scaleY = 1.5;
  Case shifted{"tool-bar shift without a frame option", Window(), {0, 0, 640, 480}, {0, 120, 640, 600}};
  // Without a frame option the picture moves to the bottom of the window: 600 - 480 = 120.
  shifted.layout.toolBarShift = 1;
  Case below{"tool-bar shift below a tool bar", Window(), {0, 0, 640, 480}, {0, 24, 640, 504}};
  // With a frame option the shift is the height of the tool bar, 24, and the window height plays
  // no part.
  below.layout.toolBarShift = below.layout.frameOption = 1;
  below.layout.toolBarHeight = 24;
  // Only the source shrinks to the top-left quarter. The destination is still worked out from the
  // full 640 x 480 screen, here doubled to 1280 x 960.
  Case doubled{"320 x 240 emulation at scale 2", Window(), {0, 0, 320, 240}, {0, 0, 1280, 960}};
  doubled.layout.doubling320x240 = 1;
  doubled.layout.scaleX = doubled.layout.scaleY = 2;
  Case exclusive{"exclusive full screen", Window(), {0, 0, 640, 480}, {0, 0, 640, 480}};
  exclusive.layout.windowed = 0;
  exclusive.layout.resMode = 1;
  exclusive.layout.doubling320x240 = 1;  // Not in exclusive full screen.
  const Case kCases[] = {
      {"window, scale 1", Window(), {0, 0, 640, 480}, {0, 0, 640, 480}},
      maximised,
      snapped,
      shrunk,
      short_client,
      fraction,
      in_use,
      odd,
      framed,
      target,
      scaled,
      shifted,
      below,
      doubled,
      exclusive,
  };
  for (const Case& c : kCases) {
    RECT source{}, destination{};
    Graphics_D3D9_PresentRectangles(c.layout, &source, &destination);
    EXPECT_EQ(source, c.source) << c.name;
    EXPECT_EQ(destination, c.destination) << c.name;
  }
}

// The order is top, bottom, left, right. Top and bottom run the whole width of the client area,
// and the sides only the height of the picture, so no strip overlaps another.
TEST(D3D9BorderStrips, AreTheClientAreaOutsideThePictureWhereTheEdgesDiffer) {
  RECT strips[4];
  ASSERT_EQ(Graphics_D3D9_BorderStrips({0, 0, 1920, 1080}, {640, 300, 1280, 780}, strips), 4);
  EXPECT_EQ(strips[0], (RECT{0, 0, 1920, 300}));
  EXPECT_EQ(strips[1], (RECT{0, 780, 1920, 1080}));
  EXPECT_EQ(strips[2], (RECT{0, 300, 640, 780}));
  EXPECT_EQ(strips[3], (RECT{1280, 300, 1920, 780}));
  // The picture fills the height, so the top and bottom strips drop out and the sides move up to
  // the front of the array. Only the returned number of entries is meaningful.
  ASSERT_EQ(Graphics_D3D9_BorderStrips({0, 0, 1920, 480}, {640, 0, 1280, 480}, strips), 2);
  EXPECT_EQ(strips[0], (RECT{0, 0, 640, 480}));
  EXPECT_EQ(strips[1], (RECT{1280, 0, 1920, 480}));
  EXPECT_EQ(Graphics_D3D9_BorderStrips({0, 0, 640, 480}, {0, 0, 640, 480}, strips), 0);
}

using window_flip::kBackground;
using window_flip::Rect;

class D3D9Present : public window_flip::WindowFlip {
 protected:
  static constexpr int kDirect3D9 = 1;
};

TEST_F(D3D9Present, AWindowOfScaleOneShowsTheScreenAtItsTopLeft) {
  // The window is larger than the 640 x 480 screen, which leaves room around the picture to look
  // at.
  Start(kDirect3D9, 800, 600);
  if (!Ready()) return;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({0, 0, 640, 480}));
  // The start showed the background colour over the whole window; a window that is not maximised keeps it.
  EXPECT_TRUE(picture.Surrounds({0, 0, 640, 480}, kBackground));
}

TEST_F(D3D9Present, AMaximisedWindowCentresThePictureAndPaintsItsBordersOnThreeFlipsAfterARequest) {
  Start(kDirect3D9, 1920, 1080);
  if (!Ready()) return;
  MarkMaximised();
  g_GraphicsSystem.backgroundColorUsed = 1;
  // The first flip takes the request, clears it and turns it into a countdown over three flips.
  // That is why the countdown reads 2, 1 and 0 after them.
  g_WindowModuleState.border_repaint_request = 1;
  // (1920 - 640) / 2 = 640, (1080 - 480) / 2 = 300.
  const Rect centred{640, 300, 1280, 780};
  for (int flip = 0; flip < 3; ++flip) {
    // Something else paints the borders between flips; each of the three flips paints them again.
    const platform::gpu::Rect all{0, 0, 1920, 1080};
    // Magenta is neither the background colour nor black, so any of it left over shows that a flip
    // did not paint there.
    ASSERT_TRUE(platform::gpu::FillWindow(platform::GpuPresentWindow(), {&all, 1}, {1, 0, 1, 1}));
    ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
    EXPECT_EQ(g_WindowModuleState.border_repaint_request, 0);
    EXPECT_EQ(Graphics_D3D9_BorderRepaintCountdown(), 2 - flip);
    const auto picture = Picture();
    EXPECT_TRUE(picture.Shows({centred.left, centred.top, centred.right, centred.bottom})) << flip;
    EXPECT_TRUE(picture.Surrounds(centred, kBackground)) << flip;
    EXPECT_EQ(picture.At(0, 0), kBackground);
    EXPECT_EQ(picture.At(1919, 1079), kBackground);
  }
  const platform::gpu::Rect corner{0, 0, 8, 8};
  // The countdown has run out. Only a corner is filled this time, and it has to stay magenta
  // through the next flip.
  ASSERT_TRUE(platform::gpu::FillWindow(platform::GpuPresentWindow(), {&corner, 1}, {1, 0, 1, 1}));
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_EQ(Picture().At(0, 0), 0xFF00FFu) << "the fourth flip leaves the borders alone";

  // Without the background colour's use flag the borders are black.
  g_GraphicsSystem.backgroundColorUsed = 0;
  // A new request starts the painting again after an earlier countdown has ended.
  g_WindowModuleState.border_repaint_request = 1;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_TRUE(Picture().Surrounds(centred, 0x000000));
}

TEST_F(D3D9Present, AMinimisedWindowIsNotPresentedInto) {
  Start(kDirect3D9, 640, 480);
  if (!Ready()) return;
  const platform::gpu::Rect all{0, 0, 640, 480};
  // Fills the window with a marker colour. Had the flip presented anything, the pixel read below
  // would no longer be magenta.
  ASSERT_TRUE(platform::gpu::FillWindow(platform::GpuPresentWindow(), {&all, 1}, {1, 0, 1, 1}));
  g_WindowModuleState.minimised = 1;
  g_WindowModuleState.run_while_inactive = 1;  // Paced to the display instead, also without a picture.
  // Skipping the picture is not a failure: the flip returns 0, and the first flip after the window
  // is back shows the screen again.
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_EQ(Picture().At(100, 100), 0xFF00FFu);
  g_WindowModuleState.minimised = 0;
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_TRUE(Picture().Shows({0, 0, 640, 480}));
}

TEST_F(D3D9Present, The320x240EmulationShowsTheTopLeftQuarterStretched) {
  Start(kDirect3D9, 640, 480);
  if (!Ready()) return;
  g_ScreenModeSettings.doubling_320x240 = 1;
  g_ScreenModeSettings.scale_filter = 1;
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  const auto picture = Picture();
  EXPECT_TRUE(picture.Shows({0, 0, 640, 480}, {0, 0, 320, 240}));
  // The last window pixel comes from about (319, 239) of the screen, still inside the top-left
  // quarter.
  EXPECT_EQ(picture.At(639, 479), window_flip::kTopLeft) << "nothing of the other quarters";
  g_ScreenModeSettings.scale_filter = 0;
}

TEST_F(D3D9Present, AScreenSubRectangleIsStretchedOverThePictureAndOneOutsideTheScreenShowsNothing) {
  Start(kDirect3D9, 640, 480);
  if (!Ready()) return;
  g_ScreenModeSettings.sub_rect_on = 1;
  // The screen ends at 640 x 480, so the clipped rectangle is (320, 240)-(640, 480), and both ends
  // of the window show that one quarter's colour.
  g_ScreenModeSettings.sub_rect = {320, 240, 800, 700};  // Clipped to the bottom-right quarter.
  ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
  EXPECT_EQ(Picture().At(0, 0), window_flip::kBottomRight);
  EXPECT_EQ(Picture().At(639, 479), window_flip::kBottomRight);

  window_flip::WindowFlip::DrawQuarters();
  const platform::gpu::Rect all{0, 0, 640, 480};
  ASSERT_TRUE(platform::gpu::FillWindow(platform::GpuPresentWindow(), {&all, 1}, {1, 0, 1, 1}));
  // The left edge, 700, is already past the right edge of the screen, so clipping leaves nothing.
  // The flip reports -1 and the marker colour stays.
  g_ScreenModeSettings.sub_rect = {700, 10, 900, 100};
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1);
  EXPECT_EQ(Picture().At(320, 240), 0xFF00FFu) << "nothing shown";
}

TEST_F(D3D9Present, TheScreenKeptAsAnImageInMemoryIsWhatTheFlipShows) {
  Start(kDirect3D9, 640, 480);
  if (!Ready()) return;
  // Its left half yellow, its right half cyan.
  std::vector<uint32_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[static_cast<size_t>(y * 640 + x)] = x < 320 ? 0xFFFF00 : 0x00FFFF;
  BASEIMAGE image{};
  (void)CreateXRGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  // The image only points at the vector's pixels, so the vector has to live through the flip. The
  // pitch is in bytes, four to a pixel.
  image.width = 640, image.height = 480, image.pitch = 640 * 4, image.pixels = pixels.data();
  g_ScreenModeSettings.software_screen_image = &image;
  const int result = Graphics_ScreenFlipPlatform();
  // The global pointer is cleared before the assertion. A failed ASSERT returns from the test at
  // once and would leave it pointing at a local image.
  g_ScreenModeSettings.software_screen_image = nullptr;
  ASSERT_EQ(result, 0);
  const auto picture = Picture();
  EXPECT_EQ(picture.At(0, 0), 0xFFFF00u);
  EXPECT_EQ(picture.At(319, 479), 0xFFFF00u);
  EXPECT_EQ(picture.At(320, 0), 0x00FFFFu);
  EXPECT_EQ(picture.At(639, 479), 0x00FFFFu);
}

TEST_F(D3D9Present, TheScreenInMemoryWaitsForALentSurfaceOnlyUntilTheProgramEnds) {
  Start(kDirect3D9, 640, 480);
  if (!Ready()) return;
  // Every surface of the sub back buffer's size and format is lent, as to loaders that still hold theirs.
  const D3D9SCREEN& sub = g_D3D9Screen;
  std::vector<int> lent;
  // Takes slots until none is given. The size and format must be those of the sub back buffer, or
  // the flip would still find a free surface.
  for (int slot; (slot = Graphics_D3D9_SysMemSurface_Get(sub.sub_width, sub.sub_height, sub.sub_format, 0)) >= 0;)
    lent.push_back(slot);
  ASSERT_FALSE(lent.empty());
  std::vector<uint32_t> pixels(640 * 480, 0xFFFF00);
  BASEIMAGE image{};
  (void)CreateXRGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  image.width = 640, image.height = 480, image.pitch = 640 * 4, image.pixels = pixels.data();
  g_ScreenModeSettings.software_screen_image = &image;
  // No one gives a surface back during this flip, so without the end of the program the wait could
  // not finish.
  g_WindowModuleState.quit = 1;  // The message step reports the end: the wait gives up.
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1);
  g_WindowModuleState.quit = 0;
  // Set-up and tear-down: what a test checks it reads itself.
  for (const int slot : lent) (void)Graphics_D3D9_SysMemSurface_Release(slot, 0);
  // With the surfaces returned and the quit flag down, the same image goes through, which shows
  // that the refusal came from the wait and left nothing broken behind.
  const int result = Graphics_ScreenFlipPlatform();
  g_ScreenModeSettings.software_screen_image = nullptr;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Picture().At(320, 240), 0xFFFF00u);
}

// The copy out of the sub back buffer fails when the screen is said to be larger than it; each mode names its place.
TEST_F(D3D9Present, AFailedCopyOutOfTheSubBackBufferIsLoggedWithItsPlaceAndShowsNothing) {
  // `words` is the log text expected for the mode: the windowed copy names place 1, the
  // full-screen one place 2.
  struct Case {
    bool windowed;
    int res_mode;
    const char* words;
  };
  const Case kCases[] = {{true, 0, "StretchRect 失敗 箇所１"}, {false, 2, "StretchRect 失敗 箇所２"}};
  for (const Case& c : kCases) {
    Start(kDirect3D9, 640, 480, c.windowed, c.res_mode);
    if (!Ready()) return;
    g_ScreenModeSettings.res_mode_in_use = c.res_mode;  // The display has no whole multiple of the screen.
    // One good flip first, so that the failure after it can only come from the changed width.
    ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0);
    // A source 4000 wide reaches beyond the sub back buffer, and StretchRect refuses a rectangle
    // outside its surface. The true width is put back before the tear-down.
    g_GraphicsSystem.screenWidth = 4000;
    EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1) << c.words;
    g_GraphicsSystem.screenWidth = window_flip::kScreenWidth;
    // Ends this window so that the next case can start its own and the log can be read. Google
    // Test calls TearDown again after the body, so the scene's own must stand a second call.
    TearDown();
    EXPECT_NE(test::ReadText("Log.txt").find(c.words), std::string::npos) << c.words;
  }
}

// A sub back buffer that is a render target of its own (a multisampled screen) is stretched into the letterbox
// instead of drawn as a quad; a failure there names its place and the failed transfer.
TEST_F(D3D9Present, ASubBackBufferWithoutATextureIsStretchedIntoTheLetterbox) {
  Start(kDirect3D9, 1920, 1080, false, 1);
  if (!Ready()) return;
  IDirect3DTexture9* const texture = g_D3D9Screen.sub_texture;
  // Without a texture the flip has to take the stretching path. The pointer is kept and put back
  // below, so that the tear-down finds the texture again.
  g_D3D9Screen.sub_texture = nullptr;
  const int shown = Graphics_ScreenFlipPlatform();
  const auto picture = Picture();
  g_GraphicsSystem.screenWidth = 4000;
  const int failed = Graphics_ScreenFlipPlatform();
  g_GraphicsSystem.screenWidth = window_flip::kScreenWidth;
  g_D3D9Screen.sub_texture = texture;
  // Results are collected first and checked only now, when the globals hold their proper values
  // again whatever the outcome.
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(picture.Shows({240, 0, 1680, 1080}));
  EXPECT_EQ(failed, -1);
  TearDown();
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x"), std::string::npos);
  EXPECT_NE(log.find("サブバックバッファの内容をバックバッファへ転送する処理が失敗しました"), std::string::npos);
}

TEST_F(D3D9Present, FullScreenModesLetterboxTheScreenIntoTheDisplay) {
  // The display is 1920 x 1080: 640 x 480 fits as 1440 x 1080 at (240, 0).
  for (const int mode : {0, 1, 3}) {
    Start(kDirect3D9, 1920, 1080, false, mode);
    if (!Ready()) return;
    // The letterbox is drawn as a quad over the sub back buffer's texture; what it changes is put back.
    const D3D9DEVICESTATE before = g_D3D9DeviceState;
    ASSERT_NE(g_D3D9Screen.sub_texture, nullptr);
    ASSERT_EQ(Graphics_ScreenFlipPlatform(), 0) << mode;
    const D3D9DEVICESTATE& after = g_D3D9DeviceState;
    EXPECT_EQ(after.targets, before.targets) << mode;
    // The sub back buffer has to be the render target again, or the drawing of the next frame
    // would go to the wrong surface.
    EXPECT_EQ(after.targets[0], g_D3D9Screen.sub_surface) << mode;
    EXPECT_EQ(after.samplers[0].mag_filter, before.samplers[0].mag_filter) << mode;
    EXPECT_EQ(after.samplers[0].min_filter, before.samplers[0].min_filter) << mode;
    EXPECT_EQ(after.draw_mode, before.draw_mode) << mode;
    EXPECT_EQ(after.z_enable, before.z_enable) << mode;
    EXPECT_EQ(std::memcmp(&after.viewport, &before.viewport, sizeof before.viewport), 0) << mode;
    const auto picture = Picture();
    EXPECT_TRUE(picture.Shows({240, 0, 1680, 1080})) << mode;
    // Columns 239 and 1680 are the first ones outside the picture on either side, so a picture one
    // pixel too wide would show here.
    EXPECT_EQ(picture.At(239, 540), 0x000000u) << mode;
    EXPECT_EQ(picture.At(1680, 540), 0x000000u) << mode;
    TearDown();
  }
}

}  // namespace
}  // namespace ReZev
