/*
 * Keeps the main window's mode, style, scale, place and title in the shared WindowModuleState and
 * carries them to the platform window. The setters for scale, mode, style and position store the
 * choice first, then go through ApplyWindowModeStyle, which does nothing until a main window
 * exists, so earlier choices wait in the state. StoreClientRect reads the resulting size and place
 * back. WaitWhileInactive holds its caller in the message step while the window is in the
 * background.
 */
#include "library/window/window_control.h"

#include <cmath>

#include "library/graphics/screen_mode.h"
#include "library/system/library.h"
#include "library/text/char_code.h"
#include "library/window/window_state.h"
#include "platform/window/window.h"

namespace ReZev {
namespace {

struct StyleLook {
  bool bordered;
  bool resizable;
};

// Indexed by WindowStyle, so the rows must keep that enum's order: 2, 4, 10 and 11 have no border,
// 7 to 9 can be resized.
constexpr StyleLook kStyles[kWindowStyleCount] = {
    {true, false}, {true, false}, {false, false}, {true, false}, {false, false}, {true, false},
    {true, false}, {true, true},  {true, true},   {true, true},  {false, false}, {false, false},
};

[[nodiscard]] WindowModuleState& Window() { return g_WindowModuleState; }

[[nodiscard]] double PositiveOrOne(double value) { return value > 0 ? value : 1.0; }

// Both rectangles use the client size, so the extent of window_rect leaves out the frame.
void StoreClientRect() {
  int width, height, x, y;
  platform::GetWindowClientSize(width, height);
  platform::GetWindowPosition(x, y);
  Window().client_rect = {0, 0, width, height};
  Window().window_rect = {x, y, x + width, y + height};
}

}  // namespace

void* GetMainWindow() { return Window().main_window; }
void* GetDrawTargetWindow() { return Window().draw_target_window ? Window().draw_target_window : Window().main_window; }
int GetWindowActiveFlag() { return Window().active ? 1 : 0; }
int GetAlwaysRunFlag() { return Window().run_while_inactive; }
int IsWindowMode() { return Window().windowed ? 1 : 0; }
int GetActivationChanging() { return Window().activation_changing; }

int GetWindowScale(double* x_scale, double* y_scale) {
  const WindowModuleState& window = Window();
  double x = PositiveOrOne(window.scale_x), y = PositiveOrOne(window.scale_y);
  if (window.user_resized) {
    // A window the user sized shows the whole screen at the largest scale that fits both ways.
    int width = 0, height = 0;
    (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
    // A client area of 1281 x 721 around a 640 x 480 screen gives 1280 / 640 = 2.0 and 720 / 480 =
    // 1.5; the smaller is used both ways, which keeps the proportions.
    const double fit_x = (window.client_rect.right - window.client_rect.left - 1) / static_cast<double>(width);
    const double fit_y = (window.client_rect.bottom - window.client_rect.top - 1) / static_cast<double>(height);
    x = y = std::min(fit_x, fit_y);
  }
  if (x_scale) *x_scale = x;
  if (y_scale) *y_scale = y;
  return 0;
}

// The x scale is stored as given; GetWindowScale reads one that is not positive as 1.0. In full
// screen the values wait until ChangeWindowMode returns to a window.
int SetWindowScale(double x_scale, double y_scale) {
  Window().scale_x = x_scale;
  Window().scale_y = y_scale <= 0 ? x_scale : y_scale;
  if (Window().windowed) (void)ApplyWindowModeStyle(1);  // Always 0.
  return 0;
}

int ChangeWindowMode(int window_mode) {
  WindowModuleState& window = Window();
  const int windowed = window_mode ? 1 : 0;
  if (windowed == window.windowed) return 0;
  window.windowed = windowed;
  if (!window.main_window) return 0;
  window.mode_switching = 1;
  // The windowed flag is not put back when this fails: the style is still applied and the failure
  // is only returned.
  const int result = ChangeScreenModeCore(-1, -1, -1, 1, -1, 0);
  window.mode_switching = 0;
  (void)ApplyWindowModeStyle(1);  // Always 0.
  return result;
}

int ApplyWindowModeStyle(int resize) {
  WindowModuleState& window = Window();
  if (!window.main_window) return 0;
  if (!window.windowed) {
    (void)platform::SetWindowFullScreen(true);  // A display that refuses keeps the window as it was.
    StoreClientRect();
    return 0;
  }
  (void)platform::SetWindowFullScreen(false);  // A display that refuses keeps the window as it was.
  const StyleLook look = kStyles[window.style_mode];
  platform::SetWindowBordered(look.bordered);
  platform::SetWindowResizable(look.resizable);
  // A size the user chose is kept; otherwise a 640 x 480 screen at scale 1.5 gives a 960 x 720
  // client area.
  if (resize && !window.user_resized) {
    int width = 0, height = 0;
    (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
    double x_scale, y_scale;
    (void)GetWindowScale(&x_scale, &y_scale);  // Always 0.
    platform::SetWindowClientSize(static_cast<int>(width * x_scale), static_cast<int>(height * y_scale));
  }
  if (window.position_fixed) platform::SetWindowPosition(window.position_x, window.position_y);
  StoreClientRect();
  return 0;
}

int SelectWindowStyle(int style) {
  // ApplyWindowModeStyle indexes kStyles with the stored value unchecked, so a style out of range
  // must be refused here.
  if (style < 0 || style >= kWindowStyleCount) return -1;
  Window().style_mode = style;
  return ApplyWindowModeStyle(1);
}

int SetWindowPosition(int x, int y) {
  WindowModuleState& window = Window();
  window.position_fixed = 1;
  window.position_x = x;
  window.position_y = y;
  return ApplyWindowModeStyle(0);
}

int GetWindowPosition(int* x, int* y) {
  int left, top;
  platform::GetWindowPosition(left, top);
  // Before the window exists, a position set earlier is reported instead of the platform's.
  if (!Window().main_window && Window().position_fixed) {
    left = Window().position_x;
    top = Window().position_y;
  }
  if (x) *x = left;
  if (y) *y = top;
  return 0;
}

int SetWindowTitle(const char* title) {
  if (!title) return -1;
  char16_t wide[kWindowTitleCapacity] = {};
  if (ConvertCharCodeString(title, -1, kCharCodeUtf8, wide, sizeof wide, kCharCodeUtf16Le) <= 0) return -1;
  return SetWindowTitleWide(wide);
}

int SetWindowTitleWide(const char16_t* title) {
  if (!title) return -1;
  WindowModuleState& window = Window();
  size_t length = 0;
  while (title[length] && length + 1 < kWindowTitleCapacity) ++length;
  std::copy(title, title + length, window.title);
  window.title[length] = 0;
  // A UTF-16 unit takes at most 3 bytes in UTF-8, so 4 per unit hold the longest title kept and
  // its terminator.
  char utf8[kWindowTitleCapacity * 4] = {};
  (void)ConvertCharCodeString(window.title, -1, kCharCodeUtf16Le, utf8, sizeof utf8,
                              kCharCodeUtf8);  // Cut to the buffer, always terminated.
  platform::SetWindowTitle(utf8);
  return 0;
}

int SetWindowIconResource(int id) {
  Window().icon_id = id;  // The program carries no icon resources: the window system's own icon stays.
  return 0;
}

int SetMouseCursorVisible(int visible) {
  if (visible >= 0) Window().cursor_visible = visible ? 1 : 0;
  platform::ShowCursor(Window().cursor_visible != 0);
  return 0;
}

int SetRunWhileInactive(int flag) {
  Window().run_while_inactive = flag;
  return 0;
}

int SetModelessDialogWindow(void* window) {
  Window().dialog_window = window;
  return 0;
}

int SetMessageDialogWindow(void* window) { return SetModelessDialogWindow(window); }
int GetToolbarHeight() { return 0; }
int SetDesktopComposition(int) { return 0; }
int UpdateLayeredWindowFromImage(const void*, void*, int, int, int) { return -1; }

int SetDragFileValidFlag(int flag) {
  Window().accept_dropped_files = flag;
  return 0;
}

void ApplyDropFileAcceptance() {}  // Files dropped on the window are not read; the choice is only kept.

int WaitWhileInactive() {
  const WindowModuleState& window = Window();
  if (window.activation_changing) return 0;  // The activation change itself draws and sets up.
  // The reference sees changes made to the shared state during the step, and these end the loop:
  // the window is active and not minimised, background running is switched on, or the main window
  // is gone. Even that last case returns 0; -1 comes only from the step's own result.
  while ((window.active == 0 || window.minimised) && !window.run_while_inactive && window.main_window) {
    if (ProcessLibraryMessagesBody() != 0) return -1;
  }
  return 0;
}

}  // namespace ReZev
