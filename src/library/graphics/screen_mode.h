#pragma once

#include <cstdint>

#include "library/graphics/display_info.h"

namespace ReZev {

/// How the screen is shown on a full-screen display.
enum FullScreenResMode : int32_t {
  kFullScreenResDesktop = 0,   // The display keeps its mode; the screen is letterboxed into it.
  kFullScreenResNative = 1,    // The current mode when it holds the screen, else as `kFullScreenResMaximum`.
  kFullScreenResMultiple = 2,  // A mode that is a whole multiple of the screen; 1:1 when the multiple is 1.
  kFullScreenResMaximum = 3,   // The largest mode, the screen letterboxed into it.
};

struct LetterboxRect {
  int32_t x1, y1, x2, y2;
};

/// A rectangle of the screen, right and bottom exclusive.
struct ScreenRect {
  int32_t x1, y1, x2, y2;
};

struct BASEIMAGE;

/// The screen's size, depth and full-screen presentation.
struct SCREENMODESETTINGS {
  int32_t screen_width;  // 0 = not set (640 at start).
  int32_t screen_height;
  int32_t settings_width;  // As given, 640 / 480 for 0.
  int32_t settings_height;
  int32_t color_bits;        // 0 = not set (16), 8, 16 or 32.
  int32_t refresh_rate;      // 0 = any.
  int32_t doubling_320x240;  // The screen is 320 x 240, shown at 640 x 480.
  int32_t res_mode_requested;
  int32_t res_mode_in_use;
  int32_t scale_filter;  // 0 bilinear, 1 nearest neighbour.
  int32_t scale_filter_reserved;
  DISPLAYMODE chosen_mode;
  LetterboxRect letterbox;
  int32_t no_vsync;
  int32_t display_chosen;
  int32_t chosen_display_index;
  int32_t display_mode_changed;  // The desktop's mode was changed and must be restored at the end.
  // What the GPU flips show, when set: only this part of the screen, stretched over the picture...
  int32_t sub_rect_on;
  ScreenRect sub_rect;
  // ...the screen kept as an image in memory, uploaded at each flip instead of what was drawn...
  const BASEIMAGE* software_screen_image;
  // ...and another window to show the screen in, scaled by its own factors on top of the window scale.
  void* flip_target_window;
  double flip_target_scale_x, flip_target_scale_y;
};

extern SCREENMODESETTINGS g_ScreenModeSettings;

/// What a screen-mode change needs of the modules above the graphics core, which install these; an unset entry is
/// skipped.
struct ScreenModeHooks {
  void (*save_default_font)();     ///< Remembers the default font's settings before the graphics end...
  void (*restore_default_font)();  ///< ...and applies them again before the graphics start.
  void (*after_draw_target)();     ///< Runs once the draw target is set again on the new screen.
};
void SetScreenModeHooks(const ScreenModeHooks& hooks);

/// 0, -1, or -2 when the mode fell back to 640 x 480. Bits 0 mean 16; only 8, 16 and 32 are accepted.
[[nodiscard]] int SetScreenMode(int width, int height, int color_bits, int refresh_rate);
/// -1 keeps a value; either force flag makes the change even when nothing differs. 0 or -1.
[[nodiscard]] int ChangeScreenModeCore(int width, int height, int color_bits, int force1, int refresh_rate, int force2);
[[nodiscard]] int Set320x240Doubling(int flag);
[[nodiscard]] int SetFullScreenResMode(int mode);
[[nodiscard]] int SetFullScreenScaleFilter(int mode, int reserved);
[[nodiscard]] int DecideFullScreenDisplayMode();
[[nodiscard]] int CalcFullScreenLetterboxRect();
/// Converts between window client and screen coordinates in full screen. Either output may be null.
[[nodiscard]] int WindowToScreenPos(int x, int y, int* out_x, int* out_y);
[[nodiscard]] int ScreenToWindowPos(int x, int y, int* out_x, int* out_y);
/// Software drawing's change of the display's mode in full screen. 0 or -1.
[[nodiscard]] int Graphics_ChangeDisplayMode();
[[nodiscard]] int IsFullScreenWithResMode();
[[nodiscard]] int GetFullScreenResModeInUse();
/// The mode asked for, which the fallbacks of modes 1 and 2 may have changed in use.
[[nodiscard]] int GetFullScreenResMode();
[[nodiscard]] int SetFullScreenResModeInUse(int mode);
[[nodiscard]] int GetScreenBitDepth();
[[nodiscard]] int GetMainScreenSizeSetting(int* width, int* height);
[[nodiscard]] int GetScreenSizeAndDepth(int* width, int* height, int* color_bits);

}  // namespace ReZev
