// The software screen as the X server shows it: a screenshot of the window must equal the screen's pixels.
#include "library/graphics/screen_flip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics_fixture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_mode.h"
#include "library/system/library.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "platform/window/window.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

constexpr int kDisplayWidth = 1600;
constexpr int kDisplayHeight = 960;

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A 5- or 6-bit channel shown at 8 bits: its bits repeated below themselves.
unsigned char Widen(uint32_t value, int bits) {
  return static_cast<unsigned char>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

void PumpFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    for (WindowMessage message{}; TakeWindowMessage(&message);) DispatchWindowMessage(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ScreenFlipOnX : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    (void)ClearQuitRequested();  // A store: always 0.
    g_WindowModuleState.quit = 0;
    // These tests show the software screens: the window is then a plain one, without a GPU context.
    (void)SetUseHardwareDrawing(0);  // -1 only after the library started.
  }
  void TearDown() override {
    g_LibraryState.started = 0;
    if (g_WindowModuleState.main_window) (void)TermWindowAndSystem();  // Always 0.
    MemImg_Terminate(&g_GraphicsSystem.softScreen);
    MemImg_Terminate(&g_GraphicsSystem.auxScreen);
  }

  // Opens the window for a screen of this size at the test's depth, filled with a pattern of many colours.
  void Open(int width, int height, double scale, bool windowed) {
    ASSERT_EQ(SetScreenMode(width, height, GetParam(), 0), 0);
    (void)SetWindowScale(scale, scale);  // Always 0.
    g_WindowModuleState.windowed = windowed ? 1 : 0;
    ASSERT_EQ(StartWindowAndSystem(), 0);
    g_LibraryState.started = 1;
    const int color_type = GetParam() == 32 ? 1 : 0;
    ASSERT_EQ(MemImg_InitializeScreen(&screen_, width, height, color_type), 0);
    ASSERT_EQ(MemImg_InitializeScreen(&g_GraphicsSystem.auxScreen, width, height, color_type), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t r = (x * 7 + y) & 0xFF, g = (y * 5) & 0xFF, b = (x ^ y) & 0xFF;
        uint8_t* row = screen_.Pixels + static_cast<ptrdiff_t>(y) * screen_.Store->Pitch;
        if (GetParam() == 32) {
          const uint32_t pixel = 0xFF000000u | r << 16 | g << 8 | b;
          std::memcpy(row + x * 4, &pixel, 4);
        } else {
          const auto pixel = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
          std::memcpy(row + x * 2, &pixel, 2);
        }
      }
    }
    PumpFor(150);  // The window is mapped and laid out.
    ASSERT_EQ(FlipScreen(), 0);
    PumpFor(50);
  }

  Rgb ScreenPixel(int x, int y) const {
    const uint8_t* row = screen_.Pixels + static_cast<ptrdiff_t>(y) * screen_.Store->Pitch;
    if (GetParam() == 32) {
      uint32_t pixel;
      std::memcpy(&pixel, row + x * 4, 4);
      return {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
              static_cast<unsigned char>(pixel)};
    }
    uint16_t pixel;
    std::memcpy(&pixel, row + x * 2, 2);
    return {Widen(pixel >> 11, 5), Widen((pixel >> 5) & 0x3F, 6), Widen(pixel & 0x1F, 5)};
  }

  // Compares the capture with the screen scaled by whole `factor` into the rectangle at (left, top), black
  // elsewhere, expecting no pixel to differ. A busy X server may show the window a little
  // later: the flip is repeated for up to two seconds before the last comparison counts.
  void ExpectScreenShown(int capture_width, int capture_height, int left, int top, int factor) {
    std::string first_difference;
    int differences = -1;
    for (int attempt = 0; attempt < 20 && differences != 0; ++attempt) {
      if (attempt > 0) {
        (void)FlipScreen();  // A flip that cannot show waits for the next frame.
        PumpFor(100);
      }
      differences = CompareOnce(capture_width, capture_height, left, top, factor, first_difference);
    }
    EXPECT_EQ(differences, 0) << first_difference;
  }

  int CompareOnce(int capture_width, int capture_height, int left, int top, int factor, std::string& first) {
    const std::vector<unsigned char> rgb = x_.CaptureRgb(platform::NativeWindowId(), capture_width, capture_height);
    if (rgb.empty()) {
      first = "the capture has another size than the window";
      return -1;
    }
    int differences = 0;
    for (int y = 0; y < capture_height; ++y) {
      for (int x = 0; x < capture_width; ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * capture_width + x) * 3];
        const Rgb seen{p[0], p[1], p[2]};
        const int sx = (x - left) / factor, sy = (y - top) / factor;
        const bool inside = x >= left && y >= top && sx < screen_.Width && sy < screen_.Height;
        const Rgb wanted = inside ? ScreenPixel(sx, sy) : Rgb{0, 0, 0};
        if (seen == wanted) continue;
        if (differences++ == 0) {
          first = "first at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(seen.r) + " " +
                  std::to_string(seen.g) + " " + std::to_string(seen.b) + " for " + std::to_string(wanted.r) + " " +
                  std::to_string(wanted.g) + " " + std::to_string(wanted.b);
        }
      }
    }
    return differences;
  }

  test::XDisplay x_{kDisplayWidth, kDisplayHeight};
  MEMIMG& screen_ = g_GraphicsSystem.softScreen;
};

TEST_P(ScreenFlipOnX, WindowShowsTheScreenOneToOne) {
  Open(96, 64, 1.0, true);
  ExpectScreenShown(96, 64, 0, 0, 1);
  // The virtual server names no refresh rate, and a rate below 20 Hz counts as none.
  EXPECT_EQ(GetDisplayRefreshRate(), -1);
}

TEST_P(ScreenFlipOnX, ALayeredWindowTakesThePictureItselfOrTheFlipFails) {
  Open(96, 64, 1.0, true);
  // Windows cannot be layered here, so the window refuses the picture: the flip must not report it shown.
  const int target = g_DrawSettings.renderTarget[0];
  g_WindowModuleState.layered_transparent_colour = 1;
  EXPECT_EQ(FlipScreen(), -1);
  g_WindowModuleState.layered_transparent_colour = 0;
  EXPECT_EQ(g_DrawSettings.renderTarget[0], target) << "the draw target is put back after the screen is read";
}

TEST_P(ScreenFlipOnX, ScaledWindowShowsEachScreenPixelAsABlock) {
  Open(80, 60, 3.0, true);
  ExpectScreenShown(240, 180, 0, 0, 3);
}

// The doubled 320 x 240 screen reaches the window as 2 x 2 blocks of its own pixels, whatever software draw
// state the game left in force: the flip shows the screen, it does not draw it.
TEST_P(ScreenFlipOnX, DoublingShowsEachScreenPixelAsATwoByTwoBlockWhateverTheDrawState) {
  ASSERT_EQ(Set320x240Doubling(1), 0);
  (void)MemImg_SetBlendMode(1, 64);  // A store: always 0.
  (void)MemImg_SetBright(0x808080);  // A store: always 0.
  const MemImgRect saved = MemImgDrawArea, corner{0, 0, 8, 8};
  (void)MemImg_SetDrawArea(&corner);  // A store: always 0.
  Open(320, 240, 2.0, true);
  ExpectScreenShown(640, 480, 0, 0, 2);
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
  (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
  (void)MemImg_SetDrawArea(&saved);   // A store: always 0.
  g_ScreenModeSettings.doubling_320x240 = 0;
}

TEST_P(ScreenFlipOnX, FullScreenLetterboxesTheScreenBetweenBlackBars) {
  // 320 x 240 on 1600 x 960 keeps its aspect at four times the size: bars of 160 pixels left and right.
  (void)SetFullScreenScaleFilter(1, 0);  // A store: always 0.
  Open(320, 240, 1.0, false);
  int width, height;
  platform::GetWindowClientSize(width, height);
  ASSERT_EQ(width, kDisplayWidth);
  ASSERT_EQ(height, kDisplayHeight);
  EXPECT_EQ(g_ScreenModeSettings.letterbox.x1, 160);
  ExpectScreenShown(kDisplayWidth, kDisplayHeight, 160, 0, 4);
  // After a change of the display's mode the next flips paint it black first, ten of them.
  g_ScreenFlipState.black_clear_countdown = kBlackClearFlips;
  ASSERT_EQ(FlipScreen(), 0);
  EXPECT_EQ(g_ScreenFlipState.black_clear_countdown, kBlackClearFlips - 1);
  ExpectScreenShown(kDisplayWidth, kDisplayHeight, 160, 0, 4);
}

TEST(ScreenFlipCore, RefusesBeforeTheStartAndAfterAQuitAndPassesInsideTheLogsOwnFlip) {
  g_LibraryState.started = 0;
  EXPECT_EQ(FlipScreen(), -1);
  g_ScreenFlipState.flip_guard = 1;
  EXPECT_EQ(FlipScreen(), 0);
  g_ScreenFlipState.flip_guard = 0;
  g_LibraryState.started = 1;
  (void)SetQuitRequested();  // A store: always 0.
  EXPECT_EQ(FlipScreen(), -1);
  (void)ClearQuitRequested();  // A store: always 0.
  // Started, but no software screens yet: nothing is shown and nothing fails.
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(g_GraphicsSystem.flipping, 0);
  g_LibraryState.started = 0;
}

TEST(ScreenFlipCore, VSyncWaitIsASettingForBeforeTheStart) {
  EXPECT_EQ(GetVSyncWait(), 1);
  EXPECT_EQ(SetVSyncWait(0), 0);
  EXPECT_EQ(GetVSyncWait(), 0);
  g_LibraryState.started = 1;
  EXPECT_EQ(SetVSyncWait(1), -1);
  EXPECT_EQ(GetVSyncWait(), 0);
  g_LibraryState.started = 0;
}

class FrontScreen : public testing::SoftwareGraphics {};

TEST_F(FrontScreen, DrawingToTheFrontScreenKeepsATimerPresentingIt) {
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ResetWindowMessages();
  ASSERT_EQ(SetDrawTarget(kDrawTargetFrontScreen), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(kFrontScreenFlipMilliSeconds + 10));
  bool seen = false;
  for (WindowMessage message{}; TakeWindowMessage(&message);) {
    seen = seen || (message.code == kMessageTimer && message.first == kFrontScreenFlipTimerId);
  }
  EXPECT_TRUE(seen);
  // Once another target is set, the next tick stops the timer for good.
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  WindowMessage tick{};
  tick.window = g_WindowModuleState.main_window;
  tick.first = kFrontScreenFlipTimerId;
  tick.code = kMessageTimer;
  DispatchWindowMessage(&tick);
  for (WindowMessage message{}; TakeWindowMessage(&message);) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kFrontScreenFlipMilliSeconds + 10));
  for (WindowMessage message{}; TakeWindowMessage(&message);) EXPECT_NE(message.code, kMessageTimer);
  ResetWindowMessages();
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenFlipOnX, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bits"; });

}  // namespace
}  // namespace ReZev
