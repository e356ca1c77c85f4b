// The screen's size and depth, the change of screen mode with its fallbacks, and how the screen is placed on a
// full-screen display.
#include "library/graphics/screen_mode.h"

#include <algorithm>

#include "library/base/log.h"
#include "library/base/matrix.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/shaders.h"
#include "library/system/library.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "platform/window/display.h"

namespace ReZev {

// Keeps the screen's size, depth and refresh rate in `g_GraphicsSystem` and the full-screen
// scaling choice in `g_ScreenModeSettings`, and moves both to a new mode. Before the library
// starts, a request is only stored; afterwards `ChangeScreenModeCore` ends the graphics, applies
// the wanted values and starts again, stepping through fallbacks when that fails. For full screen,
// `DecideFullScreenDisplayMode` turns the requested resolution mode into `chosen_mode`, and
// `Graphics_ChangeDisplayMode` asks the platform for it. The letterbox rectangle derived from the
// same state serves both the flip and the conversion of points between window and screen.
SCREENMODESETTINGS g_ScreenModeSettings{.chosen_mode = kNoDisplayMode};

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kDefaultBits = 16;
constexpr int kWideBits = 32;
constexpr int kHalfWidth = 320;
constexpr int kHalfHeight = 240;
constexpr int kUnsupportedColorModeCode = 0x1020003;
constexpr int kDisplayModeChangeFailedCode = 0x1020004;

ScreenModeHooks hooks{};

[[nodiscard]] int CheckDeviceLost() {
  Graphics_Hardware_CheckDeviceLost();
  return 0;
}

// A back end that keeps its device in full screen switches the swap chain's state instead of being ended on
// deactivation and rebuilt on re-activation.
[[nodiscard]] int TerminateDevice() {
  if (Graphics_Hardware_SetFullscreenState(0) != 0) Graphics_Hardware_TerminateDevice();
  return 0;
}

// The counterpart of `TerminateDevice`: a device that was only switched out of full screen is
// switched back, and the whole graphics system is restored only when the switch returns non-zero.
[[nodiscard]] int RestoreDevice() { return Graphics_Hardware_SetFullscreenState(1) == 0 ? 0 : RestoreGraphicsSystem(); }

// The window's activation reaches the graphics system through these.
const bool window_hooks_installed = [] {
  // Runs as a namespace-scope initializer, without a call and in no fixed order against the
  // initializers of other files. The three functions share one signature, so swapping their
  // positions would still compile.
  SetWindowGraphicsHooks({CheckDeviceLost, RestoreDevice, TerminateDevice});
  return true;
}();

[[nodiscard]] SCREENMODESETTINGS& Mode() { return g_ScreenModeSettings; }
[[nodiscard]] GraphicsSystemState& Screen() { return g_GraphicsSystem; }

[[nodiscard]] bool LibraryStartingOrStarted() { return g_LibraryState.started || g_LibraryState.start_in_progress; }
[[nodiscard]] bool GraphicsStarted() { return g_GraphicsSystem.started != 0; }
[[nodiscard]] bool FullScreen() { return !g_WindowModuleState.windowed; }

void SetColorBits(int bits) {
  // The stored depth, the colour type of the memory images and the screen's colour codes have to
  // agree, so change the depth through here. Only 32 gives colour type 1; 8 and 16 give 0. The
  // codes are updated last because that call takes no argument and has to find the new state in
  // place.
  Screen().colorBits = bits;
  (void)MemImg_SetScreenColorType(bits == kWideBits ? 1 : 0);  // A store: always 0.
  UpdateScreenColorCodes();
}

void SetDefaultScreenSize() {
  // Both pairs are set because they have different readers: `CurrentValues` reads `screenWidth`
  // and `screenHeight`, `GetMainScreenSizeSetting` reads `settingWidth` and `settingHeight`.
  Screen().screenWidth = Screen().settingWidth = kDefaultWidth;
  Screen().screenHeight = Screen().settingHeight = kDefaultHeight;
  (void)SetProjectionScreenSize(kDefaultWidth, kDefaultHeight);  // always 0
}

// A snapshot of the mode. The comparison covers all four fields, so a field added here also takes
// part in the tests for "nothing changed" in `SetScreenMode` and `ChangeScreenModeCore`.
struct ModeValues {
  int width, height, bits, refresh;
  bool operator==(const ModeValues&) const = default;
};

[[nodiscard]] ModeValues CurrentValues() {
  return {Screen().screenWidth, Screen().screenHeight, Screen().colorBits, Screen().refreshRate};
}

void ApplyValues(const ModeValues& values) {
  (void)SetMainScreenSizeValue(values.width, values.height);  // A store: always 0.
  Screen().refreshRate = values.refresh;
  SetColorBits(values.bits);
}

// `InitializeGraphics` takes no arguments, so the values must be in the shared state first. They
// stay there when the start fails, until the next attempt overwrites them.
[[nodiscard]] bool StartGraphicsIn(const ModeValues& values) {
  ApplyValues(values);
  return InitializeGraphics() >= 0;
}

// Ends a screen-mode change on every path: the in-progress flag is cleared (each path closes its own log level).
[[nodiscard]] int FinishModeChange(int result) {
  Screen().modeChanging = 0;
  return result;
}

// The display the full-screen modes look at, or null without a table.
[[nodiscard]] const DISPLAYINFO* UsedDisplay() {
  if (!g_DisplayTable.displays)
    (void)Graphics_SetupDisplayInfo();  // Without displays the table stays empty and the defaults hold.
  // Tested again because the setup may have left the table empty. The pointer returned below leads
  // into the table, so don't hold it across a rebuild of the table.
  if (!g_DisplayTable.displays) return nullptr;
  const int index = GetUsedDisplayIndex();
  if (index < 0 || index >= g_DisplayTable.count) return nullptr;
  return &g_DisplayTable.displays[index];
}

[[nodiscard]] DISPLAYMODE CurrentModeOf(const DISPLAYINFO* display) {
  // The values are copied, and a null display falls back to the primary one, so callers need no
  // null test of their own.
  if (display) return {display->width, display->height, display->color_bits, display->refresh_rate};
  const platform::DisplayDescription desktop = platform::PrimaryDisplay();
  return {desktop.width, desktop.height, desktop.color_bits, desktop.refresh_rate};
}

// Holds the offer with the smallest factor; on a tie the earlier one stays, as the test is strict.
// Offered 3, 2 and 2, it keeps the first 2. `mode` points into the display's list rather than
// owning a copy.
struct Candidate {
  const DISPLAYMODE* mode = nullptr;
  int factor = 0;
  void Offer(const DISPLAYMODE& offered, int offered_factor) {
    if (!mode || offered_factor < factor) {
      mode = &offered;
      factor = offered_factor;
    }
  }
};

// Mode 2: the whole-multiple mode of the smallest factor, preferring the screen's bits, then its refresh too.
void ChooseMultipleMode(const DISPLAYINFO* display) {
  SCREENMODESETTINGS& mode = Mode();
  Candidate any, same_bits, same_bits_refresh;
  const int count = display ? display->mode_count : 0;
  for (int i = 0; i < count; ++i) {
    const DISPLAYMODE& offered = display->modes[i];
    // Keeps the remainders and divisions below from dividing by zero.
    if (Screen().screenWidth <= 0 || Screen().screenHeight <= 0) break;
    if (offered.width % Screen().screenWidth != 0 || offered.height % Screen().screenHeight != 0) continue;
    const int factor = offered.width / Screen().screenWidth;
    // Both directions need the same factor. For a 640x480 screen, 1280x960 passes with 2, while
    // 1280x480 gives 2 and 1 and is dropped. A factor of 0 comes from a listed mode of zero width,
    // which passes the remainder test.
    if (factor == 0 || offered.height / Screen().screenHeight != factor) continue;
    any.Offer(offered, factor);
    if (offered.color_bits != Screen().colorBits) continue;
    same_bits.Offer(offered, factor);
    // A screen refresh rate of 0 accepts whatever rate the mode has.
    if (Screen().refreshRate != 0 && offered.refresh_rate != Screen().refreshRate) continue;
    same_bits_refresh.Offer(offered, factor);
    // No later mode can beat a full match at factor 1, so the search ends.
    if (same_bits_refresh.factor == 1) break;
  }
  // A closer match wins over a smaller factor: on a 32-bit screen, a 32-bit mode of factor 2 is
  // taken before a 16-bit mode of factor 1.
  for (const Candidate* found : {&same_bits_refresh, &same_bits, &any}) {
    if (!found->mode) continue;
    mode.chosen_mode = *found->mode;
    // Only a full match at factor 1 stays in the multiple mode, where the flip shows the frame at
    // its own size. Other finds go on as the maximum mode, so that the letterbox is calculated
    // from `chosen_mode` and the frame is scaled up to it.
    if (found != &same_bits_refresh || found->factor != 1) mode.res_mode_in_use = kFullScreenResMaximum;
    return;
  }
  // No multiple fits; the loop in `DecideFullScreenDisplayMode` sees this value and tries the
  // native mode.
  mode.res_mode_in_use = kFullScreenResNative;
}

// Mode 3: the largest mode, by area, at the screen's bits when one is as large as the largest of all.
void ChooseLargestMode(const DISPLAYINFO* display) {
  SCREENMODESETTINGS& mode = Mode();
  const DISPLAYMODE* largest = nullptr;
  const DISPLAYMODE* largest_same_bits = nullptr;
  // The product is formed in 64 bits so that large sizes cannot overflow an int.
  const auto area = [](const DISPLAYMODE* m) { return static_cast<int64_t>(m->width) * m->height; };
  const int count = display ? display->mode_count : 0;
  for (int i = 0; i < count; ++i) {
    const DISPLAYMODE* offered = &display->modes[i];
    if (!largest || area(offered) > area(largest)) largest = offered;
    if (offered->color_bits == Screen().colorBits && (!largest_same_bits || area(offered) > area(largest_same_bits)))
      largest_same_bits = offered;
  }
  // `largest` is set whenever `largest_same_bits` is. Size goes before depth: if 1920x1080 exists
  // only at 16 bits and the best 32-bit mode is 1280x720, a 32-bit screen still gets 1920x1080.
  if (largest_same_bits && area(largest_same_bits) >= area(largest)) {
    mode.chosen_mode = *largest_same_bits;
  } else if (largest) {
    mode.chosen_mode = *largest;
  } else {
    mode.chosen_mode = kNoDisplayMode;
  }
}

// The draw target again on the new screen; further render-target slots are cleared, on the device too.
void ReapplyDrawTarget() {
  DRAWSETTINGS& s = g_DrawSettings;
  // A slot the device refuses stays as it was.
  (void)SetRenderTargetSlot(0, s.renderTarget[0], s.renderTargetFace[0], s.renderTargetMip[0]);
  if (!g_HardwareGraphicsReady) return;
  // The lower bound of 1 lets a reported count of 0 skip the loop, and the upper bound keeps the
  // slot number below `kRenderTargetSlotCount`. Slot 0 is left out because it was just set again
  // above.
  const int slots = std::clamp(g_GraphicsDeviceCaps.renderTargetCount, 1, kRenderTargetSlotCount);
  for (int slot = 1; slot < slots; ++slot) {
    s.renderTarget[slot] = -1;
    s.renderTargetFace[slot] = 0;
    s.renderTargetMip[slot] = 0;
    (void)Graphics_Hardware_UpdateDrawTargetAlpha();              // The state is sent again before the next draw.
    (void)Graphics_Hardware_SetRenderTargetSlot(slot, -1, 0, 0);  // A slot the device refuses stays as it was.
  }
}

}  // namespace

// The whole set is replaced. The two font hooks are used only when both are set;
// `after_draw_target` is tested by itself.
void SetScreenModeHooks(const ScreenModeHooks& new_hooks) { hooks = new_hooks; }

// Returns 0 when the wanted mode is running, -1 when the arguments are refused or the change did
// not succeed, and -2 when the screen ended up in the default mode instead. `ChangeScreenModeCore`
// returns 0 after a successful fallback too, so the result is found by comparing the values before
// and after.
int SetScreenMode(int width, int height, int color_bits, int refresh_rate) {
  SCREENMODESETTINGS& mode = Mode();
  if (color_bits == 0) color_bits = kDefaultBits;
  // With doubling on, the caller's size is ignored, even an invalid one.
  if (mode.doubling_320x240) {
    width = kHalfWidth;
    height = kHalfHeight;
  } else if (width <= 0 || height <= 0) {
    return -1;
  }
  if (color_bits != 8 && color_bits != 16 && color_bits != 32) return -1;

  if (!g_LibraryState.started) {
    (void)SetMainScreenSizeValue(width, height);  // A store: always 0.
    Screen().refreshRate = refresh_rate;
    SetColorBits(color_bits);
    return 0;
  }

  const ModeValues before = CurrentValues();
  (void)ChangeScreenModeCore(width, height, color_bits, 0, refresh_rate, 0);  // -1 keeps the mode that was.
  const ModeValues now = CurrentValues();
  const bool scaled_full_screen = IsFullScreenWithResMode() != 0;
  if (now.width == width && now.height == height &&
      (scaled_full_screen || (now.bits == color_bits && now.refresh == refresh_rate)))
    return 0;
  // Has to come before the test for the default mode: if the screen already was 640x480 at 16 bits
  // and went back to it, nothing changed and the answer is -1, not -2.
  if (now == before) return -1;
  if (now.width == kDefaultWidth && now.height == kDefaultHeight &&
      (scaled_full_screen || (now.bits == kDefaultBits && now.refresh == 0)))
    return -2;
  return -1;
}

int ChangeScreenModeCore(int width, int height, int color_bits, int force1, int refresh_rate, int force2) {
  SCREENMODESETTINGS& mode = Mode();
  Screen().modeChanging = 1;
  (void)FlushPendingDraws();  // What fails to draw now is drawn again on the new screen.

  const ModeValues before = CurrentValues();
  // -1 keeps the present value of that field. Either force flag carries the change through even
  // when all four values come out the same.
  const ModeValues wanted{width == -1 ? before.width : width, height == -1 ? before.height : height,
                          color_bits == -1 ? before.bits : color_bits,
                          refresh_rate == -1 ? before.refresh : refresh_rate};
  if (wanted == before && !force1 && !force2) return FinishModeChange(0);

  (void)LogWriteUtf16(u"画面モード変更処理を開始します\n");
  (void)LogIndentIncrease();
  // Decided while the old graphics still run, because the flag that shows it may change once they
  // end. The font is saved before that and restored after the new values are applied, ahead of the
  // new start.
  const bool keep_font = GraphicsStarted() && hooks.save_default_font && hooks.restore_default_font;
  if (keep_font) hooks.save_default_font();

  if (!LibraryStartingOrStarted()) {
    (void)LogIndentDecrease();
    return FinishModeChange(0);
  }
  if (GraphicsStarted()) (void)TerminateGraphics();  // Ends what is there; always 0.

  ApplyValues(wanted);
  // An earlier decision may have left a substitute mode in use; each change starts again from the
  // requested one.
  mode.res_mode_in_use = mode.res_mode_requested;
  if (keep_font) hooks.restore_default_font();

  bool started = InitializeGraphics() >= 0;
  if (!started && Screen().screenWidth == kHalfWidth && Screen().screenHeight == kHalfHeight) {
    SetDefaultScreenSize();
    (void)Set320x240Doubling(1);  // -1 only after the library started.
    started = InitializeGraphics() >= 0;
  }
  // The previous mode is tried first, then 640x480 at 16 bits, then at 32. Each attempt applies
  // its own values, so after a success the shared state describes the mode that really runs, which
  // `SetScreenMode` relies on.
  if (!started) started = StartGraphicsIn(before);
  if (!started) started = StartGraphicsIn({kDefaultWidth, kDefaultHeight, kDefaultBits, 0});
  if (!started) started = StartGraphicsIn({kDefaultWidth, kDefaultHeight, kWideBits, 0});
  if (!started) {
    (void)LogWriteUtf16(u"予期せぬ画面モード変更不能現象が起きました2\n");
    (void)LogIndentDecrease();
    return FinishModeChange(-1);
  }

  if (!FullScreen() || mode.res_mode_in_use == kFullScreenResDesktop) (void)ApplyWindowModeStyle(1);  // Always 0.
  (void)LogIndentDecrease();
  (void)LogWriteUtf16(u"画面モード変更処理は正常に終了しました\n");
  (void)ProcessLibraryMessagesBody();  // An end request stays for the caller's own next step.
  // Needs the restarted graphics, and `after_draw_target` follows because it expects the target to
  // be set.
  ReapplyDrawTarget();
  if (hooks.after_draw_target) hooks.after_draw_target();
  ApplyDropFileAcceptance();
  return FinishModeChange(0);
}

int Set320x240Doubling(int flag) {
  if (g_LibraryState.started) return -1;
  SCREENMODESETTINGS& mode = Mode();
  // Set before the call below, since `SetScreenMode` reads it to force 320x240. A filter of 1
  // makes the software full-screen flip use nearest-pixel scaling. Passing 0 clears only the flag;
  // size and filter stay.
  mode.doubling_320x240 = flag;
  if (flag) {
    // -1 keeps the mode that was.
    (void)SetScreenMode(kHalfWidth, kHalfHeight, Screen().colorBits, Screen().refreshRate);
    mode.scale_filter = 1;
    mode.scale_filter_reserved = 0;
  }
  return 0;
}

int SetFullScreenResMode(int res_mode) {
  SCREENMODESETTINGS& mode = Mode();
  if (res_mode == mode.res_mode_requested) return 0;
  mode.res_mode_requested = mode.res_mode_in_use = res_mode;
  // In a window the choice is only stored. In full screen every value is passed as -1, which
  // equals the present mode, so without the last argument of 1 the core would return before doing
  // anything.
  if (FullScreen()) {
    (void)ApplyWindowModeStyle(1);                     // Always 0.
    (void)ChangeScreenModeCore(-1, -1, -1, 0, -1, 1);  // -1 keeps the mode that was.
  }
  return 0;
}

int SetFullScreenScaleFilter(int filter, int reserved) {
  Mode().scale_filter = filter;
  Mode().scale_filter_reserved = reserved;
  return 0;
}

int DecideFullScreenDisplayMode() {
  SCREENMODESETTINGS& mode = Mode();
  if (Screen().screenWidth == 0 || Screen().screenHeight == 0) SetDefaultScreenSize();
  const DISPLAYINFO* display = UsedDisplay();
  if (Screen().colorBits == 0) SetColorBits(kDefaultBits);
  mode.res_mode_in_use = mode.res_mode_requested;
  // The loop ends because it only moves one way: multiple to native, native to maximum, and
  // maximum returns.
  for (;;) {
    switch (mode.res_mode_in_use) {
      case kFullScreenResDesktop:
        mode.chosen_mode = CurrentModeOf(display);
        return 0;
      case kFullScreenResNative:
        // The desktop must hold the screen in both directions. A 1920x1080 screen on a 1280x720
        // desktop moves on to the maximum mode, as does the case without a display.
        if (display && display->width >= Screen().screenWidth && display->height >= Screen().screenHeight) {
          mode.chosen_mode = CurrentModeOf(display);
          return 0;
        }
        mode.res_mode_in_use = kFullScreenResMaximum;
        continue;
      case kFullScreenResMultiple:
        ChooseMultipleMode(display);
        if (mode.res_mode_in_use == kFullScreenResNative) continue;
        return 0;
      case kFullScreenResMaximum:
        ChooseLargestMode(display);
        return 0;
      default:
        return 0;
    }
  }
}

int CalcFullScreenLetterboxRect() {
  SCREENMODESETTINGS& mode = Mode();
  const int in_use = mode.res_mode_in_use;
  if (in_use != kFullScreenResDesktop && in_use != kFullScreenResNative && in_use != kFullScreenResMaximum) return 0;
  int display_width, display_height;
  // In the maximum mode the area is that of the chosen mode; the other two modes use the display's
  // current one.
  if (in_use == kFullScreenResMaximum) {
    display_width = mode.chosen_mode.width;
    display_height = mode.chosen_mode.height;
  } else {
    const DISPLAYMODE current = CurrentModeOf(UsedDisplay());
    display_width = current.width;
    display_height = current.height;
  }
  // The size is used as a divisor below and in `ConvertPoint`, so zero is replaced here first.
  if (Screen().screenWidth == 0) Screen().screenWidth = kDefaultWidth;
  if (Screen().screenHeight == 0) Screen().screenHeight = kDefaultHeight;

  // Fits by height first, then by width if that is too wide. 640x480 on 1920x1080 gives a width of
  // 1440, so x runs from 240 to 1680. 1280x720 on 1024x768 would need 1365, so it becomes 1024x576
  // with y from 96 to 672. The right and bottom edges are exclusive.
  int64_t fitted_width = static_cast<int64_t>(Screen().screenWidth) * display_height / Screen().screenHeight;
  int64_t fitted_height = display_height;
  if (fitted_width >= display_width) {
    fitted_width = display_width;
    fitted_height = static_cast<int64_t>(Screen().screenHeight) * display_width / Screen().screenWidth;
  }
  LetterboxRect& box = mode.letterbox;
  box.x1 = static_cast<int32_t>((display_width - fitted_width) / 2);
  box.y1 = static_cast<int32_t>((display_height - fitted_height) / 2);
  box.x2 = box.x1 + static_cast<int32_t>(fitted_width);
  box.y2 = box.y1 + static_cast<int32_t>(fitted_height);
  return 0;
}

namespace {

// A letterbox of zero width or height maps nothing; the point is then left as it is rather than divided by 0.
[[nodiscard]] int ConvertPoint(int x, int y, int* out_x, int* out_y, bool to_screen) {
  SCREENMODESETTINGS& mode = Mode();
  const int in_use = mode.res_mode_in_use;
  if (in_use > kFullScreenResMaximum || in_use < 0) return 0;
  int64_t new_x = x, new_y = y;
  // In the multiple mode the screen is shown without scaling, so the point passes through
  // unchanged.
  if (in_use != kFullScreenResMultiple) {
    (void)CalcFullScreenLetterboxRect();  // Always 0.
    const LetterboxRect& box = mode.letterbox;
    const int64_t box_width = box.x2 - box.x1, box_height = box.y2 - box.y1;
    if (box_width <= 0 || box_height <= 0) return -1;
    if (to_screen) {
      // With the box from 240 to 1680 and a 640-wide screen, x = 960 becomes 320. A point in the
      // black bar lands outside the screen: 120 becomes -53.
      new_x = (int64_t{x} - box.x1) * Screen().screenWidth / box_width;
      new_y = (int64_t{y} - box.y1) * Screen().screenHeight / box_height;
    } else {
      new_x = x * box_width / Screen().screenWidth + box.x1;
      new_y = y * box_height / Screen().screenHeight + box.y1;
    }
  }
  if (out_x) *out_x = HeldPlace(new_x);
  if (out_y) *out_y = HeldPlace(new_y);
  return 0;
}

}  // namespace

// When no conversion takes place because of the mode or an empty box, the outputs are not written,
// so set them before the call. Either pointer may be null.
int WindowToScreenPos(int x, int y, int* out_x, int* out_y) { return ConvertPoint(x, y, out_x, out_y, true); }
int ScreenToWindowPos(int x, int y, int* out_x, int* out_y) { return ConvertPoint(x, y, out_x, out_y, false); }

int Graphics_ChangeDisplayMode() {
  SCREENMODESETTINGS& mode = Mode();
  (void)LogPrintfUtf16(u"画面モードの変更処理を開始します %u x %u  %u bit ", Screen().screenWidth,
                       Screen().screenHeight, Screen().colorBits);
  LogIndentScope indent;
  (void)DecideFullScreenDisplayMode();  // Always 0.
  if (mode.chosen_mode.color_bits != 16 && mode.chosen_mode.color_bits != 32) {
    (void)LogWriteUtf16(u"失敗しました\n");
    (void)LogWriteUtf16WithError(kUnsupportedColorModeCode,
                                 u"ZIzederが対応していない画面カラーモードが指定されました\n");
    return -1;
  }
  (void)LogWriteUtf16(u"画面解像度を変更します... ");
  // The size comes from the chosen mode, but depth and refresh rate are the screen's own.
  platform::DisplayModeRequest request{mode.chosen_mode.width, mode.chosen_mode.height, Screen().colorBits,
                                       Screen().refreshRate};
  bool changed = platform::ChangeDisplayMode(GetUsedDisplayIndex(), request);
  // A refused rate is dropped and the same size tried without one. The screen's rate is cleared as
  // well, so the stored state matches the request.
  if (!changed && request.refresh_rate != 0) {
    request.refresh_rate = 0;
    Screen().refreshRate = 0;
    changed = platform::ChangeDisplayMode(GetUsedDisplayIndex(), request);
  }
  if (!changed && !g_HardwareGraphicsReady) {  // Software drawing shows any depth: try 32 bits.
    request.color_bits = kWideBits;
    changed = platform::ChangeDisplayMode(GetUsedDisplayIndex(), request);
  }
  if (!changed) {
    (void)LogWriteUtf16WithError(kDisplayModeChangeFailedCode, u"画面モードの変更に失敗しました\n");
    return -1;
  }
  mode.display_mode_changed = 1;
  (void)LogWriteUtf16(u"成功しました\n");
  // The countdown makes the next software full-screen flips move the window back to 0,0 and, in
  // the multiple mode, ask for clearing as well.
  g_ScreenFlipState.black_clear_countdown = kBlackClearFlips;
  return 0;
}

// Desktop mode counts as 0, like a window. `SetScreenMode` uses this to leave depth and refresh
// rate out of its comparison when the screen is scaled.
int IsFullScreenWithResMode() { return FullScreen() && Mode().res_mode_in_use != kFullScreenResDesktop ? 1 : 0; }
// Can differ from the requested mode below once a fallback has been taken.
int GetFullScreenResModeInUse() { return Mode().res_mode_in_use; }
int GetFullScreenResMode() { return Mode().res_mode_requested; }

int SetFullScreenResModeInUse(int res_mode) {
  Mode().res_mode_in_use = res_mode;
  return 0;
}
int GetScreenBitDepth() { return Screen().colorBits == 0 ? kDefaultBits : Screen().colorBits; }

int GetMainScreenSizeSetting(int* width, int* height) {
  // An unset size reads as the default here, whereas `GetScreenSizeAndDepth` hands out the stored
  // values as they are, zero included.
  if (width) *width = Screen().settingWidth == 0 ? kDefaultWidth : Screen().settingWidth;
  if (height) *height = Screen().settingHeight == 0 ? kDefaultHeight : Screen().settingHeight;
  return 0;
}

int GetScreenSizeAndDepth(int* width, int* height, int* color_bits) {
  if (width) *width = Screen().screenWidth;
  if (height) *height = Screen().screenHeight;
  if (color_bits) *color_bits = Screen().colorBits;
  return 0;
}

}  // namespace ReZev
