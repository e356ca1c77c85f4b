#pragma once

// A 640 x 480 screen drawn in four coloured quarters, started on a GPU back end in a real window under a virtual
// X server and flipped into it; the test then reads what the window shows, pixel by pixel, through the GPU
// service. The window module's values (window mode, client area, maximised state, scale) are set by the test, as
// the window procedure would set them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/screen_mode.h"
#include "library/image/color_code.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "support/x_display.h"

namespace ReZev::window_flip {

inline constexpr int kScreenWidth = 640, kScreenHeight = 480;
// The quarters, 0x00RRGGBB: top left red, top right green, bottom left blue, bottom right white.
inline constexpr uint32_t kTopLeft = 0xFF0000, kTopRight = 0x00FF00, kBottomLeft = 0x0000FF, kBottomRight = 0xFFFFFF;
inline constexpr uint32_t kBackground = 0x203040;

struct Rect {
  int left, top, right, bottom;
};

/// The pixels of what the window shows, 0x00RRGGBB.
class WindowPicture {
 public:
  WindowPicture(int width, int height) : width_{width}, height_{height} {
    std::vector<std::byte> rgba(static_cast<size_t>(width) * height * 4);
    if (!platform::gpu::ReadWindow(platform::GpuPresentWindow(), {0, 0, width, height}, rgba, width * 4)) return;
    pixels_.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels_.size(); ++i) {
      pixels_[i] = static_cast<uint32_t>(rgba[i * 4]) << 16 | static_cast<uint32_t>(rgba[i * 4 + 1]) << 8 |
                   static_cast<uint32_t>(rgba[i * 4 + 2]);
    }
  }
  bool Read() const { return !pixels_.empty(); }
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  /// True when `area` shows the screen's part `from` (in screen pixels) stretched over it: each quarter's colour
  /// at the middle of where it lands and at the area's four corner pixels.
  ::testing::AssertionResult Shows(Rect area, Rect from = {0, 0, kScreenWidth, kScreenHeight}) const {
    if (!Read()) return ::testing::AssertionFailure() << "the window could not be read";
    const auto screen_colour = [](int x, int y) {
      const bool right = x >= kScreenWidth / 2, bottom = y >= kScreenHeight / 2;
      return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
    };
    const auto window_of = [&](int sx, int sy, int* wx, int* wy) {
      *wx = area.left + (sx - from.left) * (area.right - area.left) / (from.right - from.left);
      *wy = area.top + (sy - from.top) * (area.bottom - area.top) / (from.bottom - from.top);
    };
    const int probes[][2] = {{from.left, from.top},
                             {from.right - 1, from.top},
                             {from.left, from.bottom - 1},
                             {from.right - 1, from.bottom - 1},
                             {160, 120},
                             {480, 120},
                             {160, 360},
                             {480, 360}};
    for (const auto& [sx, sy] : probes) {
      if (sx < from.left || sx >= from.right || sy < from.top || sy >= from.bottom) continue;
      int wx = 0, wy = 0;
      window_of(sx, sy, &wx, &wy);
      if (sx == from.right - 1) wx = area.right - 1;
      if (sy == from.bottom - 1) wy = area.bottom - 1;
      if (wx < 0 || wy < 0 || wx >= width_ || wy >= height_) continue;
      if (At(wx, wy) != screen_colour(sx, sy)) {
        return ::testing::AssertionFailure() << "screen (" << sx << ", " << sy << ") at window (" << wx << ", " << wy
                                             << ") shows " << std::hex << At(wx, wy);
      }
    }
    return ::testing::AssertionSuccess();
  }

  /// True when every pixel just outside `area` (a ring one pixel wide, inside the window) is `colour`.
  ::testing::AssertionResult Surrounds(Rect area, uint32_t colour) const {
    if (!Read()) return ::testing::AssertionFailure() << "the window could not be read";
    const auto check = [&](int x, int y) {
      return x < 0 || y < 0 || x >= width_ || y >= height_ || At(x, y) == colour;
    };
    for (int x = area.left - 1; x <= area.right; ++x) {
      if (!check(x, area.top - 1) || !check(x, area.bottom))
        return ::testing::AssertionFailure() << "a pixel above or below at x " << x;
    }
    for (int y = area.top; y < area.bottom; ++y) {
      if (!check(area.left - 1, y) || !check(area.right, y))
        return ::testing::AssertionFailure() << "a pixel left or right at y " << y;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

/// The window of `width` x `height` client pixels, the graphics started on device kind `kind` with a 32-bit
/// 640 x 480 screen, and the four quarters drawn.
class WindowFlip : public ::testing::Test {
 protected:
  static constexpr int kDisplayWidth = 1920, kDisplayHeight = 1080;

  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
  }

  void Start(int kind, int width, int height, bool windowed = true, int res_mode = 0) {
    width_ = width, height_ = height;
    platform::WindowSpec spec;
    spec.width = width;
    spec.height = height;
    spec.gpu = true;
    ASSERT_TRUE(platform::OpenWindow(spec));
    WindowModuleState& w = g_WindowModuleState;
    w.main_window = &window_;
    w.windowed = windowed ? 1 : 0;
    w.client_rect = {0, 0, width, height};
    w.window_rect = {0, 0, width, height};
    g_ScreenModeSettings.res_mode_requested = g_ScreenModeSettings.res_mode_in_use = res_mode;
    g_GraphicsSystem.backgroundRed = kBackground >> 16;
    g_GraphicsSystem.backgroundGreen = (kBackground >> 8) & 0xFF;
    g_GraphicsSystem.backgroundBlue = kBackground & 0xFF;
    (void)SetMainScreenSizeValue(kScreenWidth, kScreenHeight);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(SetGraphicsDeviceKind(kind), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_NE(g_ActiveGraphicsSystem, 0) << "no GPU back end";
    // A flip that cannot show waits for the next one.
    (void)Graphics_ScreenFlipPlatform();  // The screen now draws into the sub back buffer, where there is one.
    DrawQuarters();
  }

  void TearDown() override {
    (void)TerminateGraphics();  // Ends what is there; always 0.
    platform::CloseWindow();
    g_WindowModuleState = WindowModuleState{};
    SCREENMODESETTINGS& mode = g_ScreenModeSettings;
    mode.res_mode_requested = mode.res_mode_in_use = 0;
    mode.doubling_320x240 = mode.sub_rect_on = 0;
    g_GraphicsSystem.backgroundColorUsed = 0;
  }

  static void DrawQuarters() {
    const int w = kScreenWidth / 2, h = kScreenHeight / 2;
    const auto colour = [](uint32_t rgb) { return GetColorCode(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); };
    EXPECT_EQ(DrawRectangle(0, 0, w, h, colour(kTopLeft), 1), 0);
    EXPECT_EQ(DrawRectangle(w, 0, kScreenWidth, h, colour(kTopRight), 1), 0);
    EXPECT_EQ(DrawRectangle(0, h, w, kScreenHeight, colour(kBottomLeft), 1), 0);
    EXPECT_EQ(DrawRectangle(w, h, kScreenWidth, kScreenHeight, colour(kBottomRight), 1), 0);
  }

  /// The window as the window procedure records it once maximised to its present size.
  void MarkMaximised() {
    WindowModuleState& w = g_WindowModuleState;
    w.maximised = 1;
    w.maximised_client_rect = w.client_rect;
  }

  WindowPicture Picture() const { return WindowPicture{width_, height_}; }

  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  ::test::XDisplay x_{kDisplayWidth, kDisplayHeight};
  int window_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace ReZev::window_flip
