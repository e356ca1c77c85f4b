#pragma once

#include <cstdint>
#include <string>

// The program's own keys, handled once per frame by `HandleDebugKeys` (debug_window.h): window sizes and screen
// mode, frame skip, title information, cursor lock, the reset to the title, screenshots, and in test play the
// debug window, the viewers and the data reload.

/// Marks the frame loop's call of `HandleDebugKeys`, the one place where no script command is running. Anywhere
/// else (the error screen waits inside a command, or inside the reload that the marked call is running) the reload
/// and the reset do their teardown only at the next marked call, so nothing that the waiting code uses is destroyed
/// under it.
class DebugKeysSafePoint {
 public:
  DebugKeysSafePoint();
  ~DebugKeysSafePoint();
  DebugKeysSafePoint(const DebugKeysSafePoint&) = delete;
  DebugKeysSafePoint& operator=(const DebugKeysSafePoint&) = delete;
};

/// 1 after an F12 reset (the system variable of the reset history).
extern int32_t ResetHistory;

/// Frame skip 0, 1, 2 and the speed factor that goes with it.
[[nodiscard]] float SpeedFactorForFrameSkip(int32_t frame_skip);
/// The next title information mode on F8: 0 and 1 alternate; -10 becomes -1.
[[nodiscard]] int32_t NextTitleInfoMode(int32_t mode);

/// The window scale that the next F4 in a non-maximised window chooses: the next whole scale while it fits the
/// display, else 0, which stands for the virtual full screen.
[[nodiscard]] int32_t NextWindowScale(double current_scale, int32_t screen_width, int32_t screen_height,
                                      int32_t display_width, int32_t display_height);

/// "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png" for a local time.
[[nodiscard]] std::string ScreenshotFileName(int year, int month, int day, int hour, int minute, int second);

/// The screen-mode toggle of F11 (Shift+F11 in test play) and the window-size step of F4.
void ToggleScreenMode();
void StepWindowSize();

/// The reset of F12: the black screen, the download stopped, the graphics, fonts and pictures released, the icons
/// loaded again, and the main loop sent back to the title.
void ResetToTitle();
/// The data reload of F11 in test play: the notice, `ReloadTestPlayData`, and the map rebuilt at the next frame.
void ReloadDataWithNotice();
/// Takes a screenshot of the back screen into the current folder and shows the notice; false when the file could
/// not be written (no notice then).
[[nodiscard]] bool TakeScreenshot();

/// The full-screen and window-scale system variables, as scripts read and write them.
[[nodiscard]] int32_t ReadScreenVariable(bool full_screen);
void WriteScreenVariable(bool full_screen, int32_t value);

/// Gives the variable store the reset history, the drawn frames per second and the full-screen and window-scale
/// values; any other owned value goes to whoever served it before. Call after the text side installed its own.
void InstallDebugSources();
