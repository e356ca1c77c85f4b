#pragma once

// The main window's mode, look and place, and the small queries the drawing code makes of it.

#include <cstdint>

namespace ReZev {

/// The window styles a game can select; the index is `WindowModuleState::style_mode`.
enum WindowStyle : int {
  kWindowStyleStandard = 0,  // Caption, close box, fixed size.
  kWindowStyleNoMinimise = 1,
  kWindowStylePlain = 2,  // No caption, no border.
  kWindowStyleBorderOnly = 3,
  kWindowStyleNoFrame = 4,
  kWindowStyleCaptionOnly = 5,
  kWindowStyleToolWindow = 6,
  kWindowStyleMinMax = 7,  // Caption, minimise and maximise boxes, resizable.
  kWindowStyleResizable = 8,
  kWindowStyleResizableNoMax = 9,
  kWindowStyleFrameless2 = 10,
  kWindowStyleFrameless3 = 11,
  kWindowStyleCount = 12,
};

[[nodiscard]] void* GetMainWindow();
/// The window the software flip paints into: a caller's child window when one is set, else the main window.
[[nodiscard]] void* GetDrawTargetWindow();
[[nodiscard]] int GetWindowActiveFlag();
[[nodiscard]] int GetAlwaysRunFlag();
/// 1 in window mode, 0 in full screen.
[[nodiscard]] int IsWindowMode();
/// 1 while an activation change is being handled.
[[nodiscard]] int GetActivationChanging();
/// The window size scale (1.0 when unset or not positive). Either output may be null.
[[nodiscard]] int GetWindowScale(double* x_scale, double* y_scale);
/// A y scale <= 0 takes the x scale. Re-applies the window's size in window mode.
[[nodiscard]] int SetWindowScale(double x_scale, double y_scale);
/// 1 window, 0 full screen; nothing when unchanged.
[[nodiscard]] int ChangeWindowMode(int window_mode);
/// Applies the style, size and place of the current mode to the window.
[[nodiscard]] int ApplyWindowModeStyle(int resize);
[[nodiscard]] int SelectWindowStyle(int style);
[[nodiscard]] int SetWindowPosition(int x, int y);
[[nodiscard]] int GetWindowPosition(int* x, int* y);
/// UTF-8 title.
[[nodiscard]] int SetWindowTitle(const char* title);
[[nodiscard]] int SetWindowTitleWide(const char16_t* title);
/// 0 takes the built-in icon.
[[nodiscard]] int SetWindowIconResource(int id);
/// 1 show, 0 hide, -1 apply the current choice again.
[[nodiscard]] int SetMouseCursorVisible(int visible);
[[nodiscard]] int SetRunWhileInactive(int flag);
/// The modeless dialog whose messages the message step hands to it.
[[nodiscard]] int SetModelessDialogWindow(void* window);
[[nodiscard]] int SetMessageDialogWindow(void* window);
[[nodiscard]] int GetToolbarHeight();
/// Switches desktop composition; the window system here always composes, so only the choice is kept.
[[nodiscard]] int SetDesktopComposition(int on);
/// Layered windows cannot be shown here: -1, nothing changes.
[[nodiscard]] int UpdateLayeredWindowFromImage(const void* image, void* device_context, int x, int y, int flags);
[[nodiscard]] int SetDragFileValidFlag(int flag);
void ApplyDropFileAcceptance();
/// While the window is inactive and the library does not run in the background, runs the message step until
/// the window is active again or the step reports the end.
[[nodiscard]] int WaitWhileInactive();

}  // namespace ReZev
