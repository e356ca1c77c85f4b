// Showing the finished frame: the software screen copied into the window, or the back end's present.
#include "library/graphics/screen_flip.h"

#include "library/base/clock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/software_presenter.h"
#include "library/system/library.h"
#include "library/system/screen_log.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace ReZev {

ScreenFlipState g_ScreenFlipState{};

namespace {

constexpr int kMinimumRefreshRate = 20;
constexpr int kFrontScreen = -4;
constexpr int kHalfWidth = 320, kHalfHeight = 240;
constexpr int kDoubledWidth = 640, kDoubledHeight = 480;
constexpr uint32_t kWhite = 0xFFFFFF;

ScreenFlipHooks hooks{};

[[nodiscard]] ScreenFlipState& Flip() { return g_ScreenFlipState; }

[[nodiscard]] bool ValidScreen(const MEMIMG* image) { return image && image->Magic == kMemImgMagic && image->Store; }

[[nodiscard]] bool HardwareDrawing() { return g_HardwareGraphicsReady && g_ActiveGraphicsSystem != 0; }

[[nodiscard]] platform::PixelSource SourceOf(const MEMIMG& screen) {
  const COLORFORMAT& format = *screen.Store->Format;
  return {screen.Pixels,   screen.Store->Pitch, screen.Width,    screen.Height, format.bytes_per_pixel * 8,
          format.red_mask, format.green_mask,   format.blue_mask};
}

// The log is drawn over the whole screen, unblended and at full brightness, whatever the game had set; its
// settings are put back afterwards.
void DrawLogOverlay() {
  DRAWSETTINGS& s = g_DrawSettings;
  const int area[4] = {s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  const int blend_mode = s.blendMode, blend_param = s.blendParam;
  const uint32_t bright = s.brightColor;
  // The screen always has a size, and the area put back was on it.
  (void)SetDrawClipArea(0, 0, g_GraphicsSystem.screenWidth, g_GraphicsSystem.screenHeight);
  (void)SetBlendMode(kBlendNone, 0);  // The codes set and put back are codes of the table.
  if ((bright & kWhite) != kWhite) (void)SetDrawBrightness(255, 255, 255);  // Never refused: the values are clamped.
  Flip().flip_guard = 1;
  DrawScreenLog();
  Flip().flip_guard = 0;
  // The screen always has a size, and the area put back was on it.
  (void)SetDrawClipArea(area[0], area[1], area[2], area[3]);
  (void)SetBlendMode(blend_mode, blend_param);  // The codes set and put back are codes of the table.
  // Never refused: the values are clamped.
  (void)SetDrawBrightness((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
}

[[nodiscard]] int FullScreenFlip(const platform::PixelSource& source, platform::PixelRect whole) {
  SCREENMODESETTINGS& mode = g_ScreenModeSettings;
  bool clear = false;
  if (Flip().black_clear_countdown > 0) {
    --Flip().black_clear_countdown;
    (void)SetWindowPosition(0, 0);  // Always 0.
    clear = true;
  }
  const auto filter = mode.scale_filter == 1 ? platform::ScaleFilter::Nearest : platform::ScaleFilter::Linear;
  switch (mode.res_mode_in_use) {
    case kFullScreenResDesktop:
    case kFullScreenResNative:
    case kFullScreenResMaximum: {
      (void)CalcFullScreenLetterboxRect();  // Always 0.
      const LetterboxRect& box = mode.letterbox;
      // A frame that cannot be shown is skipped; the next flip tries again.
      (void)platform::PresentPixels(source, whole, {box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1}, true, filter);
      return 0;
    }
    case kFullScreenResMultiple:
      // A frame that cannot be shown is skipped; the next flip tries again.
      (void)platform::PresentPixels(source, whole, whole, clear, filter);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void SetScreenFlipHooks(const ScreenFlipHooks& new_hooks) { hooks = new_hooks; }

int FlipScreen() { return FlipScreenCore(); }

int FlipScreenFromWindow() {
  if (HardwareDrawing()) (void)Graphics_Hardware_SetupSubBackBuffer();  // Always 0.
  return FlipScreenCore();
}

int FlipScreenCore() {
  GraphicsSystemState& graphics = g_GraphicsSystem;
  graphics.flipping = 1;
  if (Flip().flip_guard) {
    graphics.flipping = 0;
    return 0;
  }
  if (!g_LibraryState.started || GetQuitRequested()) {
    graphics.flipping = 0;
    return -1;
  }
  if (hooks.end_pending_masked_draw) hooks.end_pending_masked_draw();
  if (IsScreenLogShown()) DrawLogOverlay();
  const int result = Graphics_ScreenFlipPlatform();
  graphics.previousFlipTime = graphics.lastFlipTime;
  graphics.lastFlipTime = static_cast<int64_t>(GetPerfCounter());
  graphics.previousDrawCallCount = graphics.drawCallCount;
  graphics.drawCallCount = 0;
  graphics.flipping = 0;
  return result;
}

int Graphics_ScreenFlipPlatform() {
  if (HardwareDrawing()) {
    const GraphicsBackEndInterface* back_end = ActiveGraphicsBackEnd();
    const int result = back_end && back_end->ScreenFlip ? back_end->ScreenFlip() : 0;
    // The frame is not shown. When the device was lost it is made again here, with all that the handles hold, so
    // that the next frame draws as before; no window activation has to come first.
    if (result < 0) Graphics_Hardware_CheckDeviceLost();
    return result;
  }

  const SCREENMODESETTINGS& mode = g_ScreenModeSettings;
  const bool shown_in_window = IsWindowMode() || mode.res_mode_in_use == kFullScreenResDesktop;
  int target_width = 0, target_height = 0;
  if (shown_in_window) {
    double scale_x, scale_y;
    (void)GetWindowScale(&scale_x, &scale_y);                       // Always 0.
    (void)GetMainScreenSizeSetting(&target_width, &target_height);  // Always 0.
    target_width = HeldTruncated(target_width * scale_x);
    target_height = HeldTruncated(target_height * scale_y);
  } else {
    target_width = g_GraphicsSystem.screenWidth;
    target_height = g_GraphicsSystem.screenHeight;
  }
  if (!ValidScreen(&g_GraphicsSystem.softScreen) || !ValidScreen(&g_GraphicsSystem.auxScreen)) return 0;
  if (!GetDrawTargetWindow() || !platform::WindowIsOpen()) return 0;
  // Only a window that is shown has a display to wait for.
  if (mode.no_vsync == 0) Graphics_DDraw_WaitVSync();
  const WindowModuleState& window = g_WindowModuleState;
  if (window.layered_transparent_colour || window.layered_per_pixel_alpha) {
    // A layered window takes the picture from the screen itself, a blank later.
    if (mode.no_vsync == 0) Graphics_DDraw_WaitVSync();
    return UpdateLayeredWindowFromBackScreen();
  }

  const MEMIMG& screen = g_GraphicsSystem.softScreen;
  const platform::PixelSource source = SourceOf(screen);
  const platform::PixelRect whole{0, 0, screen.Width, screen.Height};
  if (shown_in_window && mode.doubling_320x240) {
    // A frame that cannot be shown is skipped; the next flip tries again.
    (void)platform::PresentPixels(source, {0, 0, kHalfWidth, kHalfHeight}, {0, 0, kDoubledWidth, kDoubledHeight}, false,
                                  platform::ScaleFilter::Nearest);
    return 0;
  }
  if (!IsWindowMode()) return FullScreenFlip(source, whole);

  if (target_width == screen.Width && target_height == screen.Height) {
    // A frame that cannot be shown is skipped; the next flip tries again.
    (void)platform::PresentPixels(source, whole, whole, false, platform::ScaleFilter::Nearest);
    return 0;
  }
  const WindowRect& client = g_WindowModuleState.client_rect;
  const int x = (client.right - client.left - target_width) / 2;
  const int y = (client.bottom - client.top - target_height) / 2;
  // A frame that cannot be shown is skipped; the next flip tries again.
  (void)platform::PresentPixels(source, whole, {x, y, target_width, target_height}, true,
                                platform::ScaleFilter::Nearest);
  return 0;
}

void FrontScreenFlipTimerProc(void* window, uint32_t, uintptr_t, uint32_t) {
  KillWindowTimer(kFrontScreenFlipTimerId);
  // Another target: the timer is not re-armed.
  if (g_DrawSettings.renderTarget[0] != kFrontScreen || g_DrawSettings.renderTargetFace[0] != 0) return;
  if (GetWindowActiveFlag()) (void)FlipScreenFromWindow();  // A repaint that cannot show waits for the next one.
  if (window) StartFrontScreenFlipTimer();
}

void StartFrontScreenFlipTimer() {
  // Without a free timer the front screen is shown at each flip only.
  (void)SetWindowTimer(kFrontScreenFlipTimerId, kFrontScreenFlipMilliSeconds, FrontScreenFlipTimerProc);
}

int SetVSyncWait(int flag) {
  if (g_LibraryState.started) return -1;
  g_ScreenModeSettings.no_vsync = flag == 0 ? 1 : 0;
  return 0;
}

int GetVSyncWait() { return g_ScreenModeSettings.no_vsync == 0 ? 1 : 0; }

int GetDisplayRefreshRate() {
  if (!GetMainWindow()) return -1;
  // The display that holds the middle of the window, else the primary one.
  const WindowRect& r = g_WindowModuleState.window_rect;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  int rate = platform::PrimaryDisplay().refresh_rate;
  for (const platform::DisplayDescription& display : platform::ListDisplays()) {
    if (x >= display.left && x < display.left + display.width && y >= display.top && y < display.top + display.height) {
      rate = display.refresh_rate;
      break;
    }
  }
  return rate < kMinimumRefreshRate ? -1 : rate;
}

int UpdateLayeredWindowFromBackScreen() {
  DRAWSETTINGS& s = g_DrawSettings;
  const int kept_target = s.renderTarget[0], kept_face = s.renderTargetFace[0];
  s.renderTarget[0] = kDrawTargetBackScreen;
  s.renderTargetFace[0] = 0;
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  const int rect[4] = {0, 0, width, height};
  BASEIMAGE image{};
  const int locked = LockGraphToBaseImage(rect, &image, -1, -1, -1, 1, 0);
  int updated = -1;
  if (locked >= 0) {
    updated = UpdateLayeredWindowFromImage(&image, nullptr, 0, 0, 0);
    (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  }
  s.renderTarget[0] = kept_target;
  s.renderTargetFace[0] = kept_face;
  return locked < 0 || updated < 0 ? -1 : 0;
}

}  // namespace ReZev
