#pragma once

#include <cstdint>

namespace ReZev {

/// Creates the main window, records its thread, and starts the asynchronous loader and its threads. 0, or -1.
[[nodiscard]] int StartWindowAndSystem();
/// Closes the window and ends the loader's threads, the file access and the loader.
[[nodiscard]] int TermWindowAndSystem();
[[nodiscard]] int StartComLibrary();
[[nodiscard]] int EndComLibrary();
[[nodiscard]] int LogSystemInfo();
void ForceWindowToForeground(void* window, int top_most);
[[nodiscard]] int UpdateMenuAutoDisplay();
/// Applies an activation change: 1 or 0 for active, the minimised state, an unused value and a flag. Pauses and
/// resumes the sounds unless the library runs in the background, and asks the graphics to check or restore
/// their device.
[[nodiscard]] int ChangeActiveState(int active, int minimised, int unused, int flag);

/// What an activation change needs of the graphics system, which installs these; an unset entry is skipped.
struct WindowGraphicsHooks {
  int (*check_device_lost)();  ///< On re-activation in window mode or with the display left as it is.
  int (*restore_graphics)();   ///< On re-activation in full screen with a changed display.
  int (*terminate_device)();   ///< On deactivation in full screen with a changed display.
};
void SetWindowGraphicsHooks(const WindowGraphicsHooks& hooks);

/// What an activation change asks of the movies, which install these while their handle type is set up; an unset
/// entry is skipped. Both run where the sounds are paused and resumed, so that a movie's pictures stop and go on
/// with its sound.
struct WindowMovieHooks {
  int (*pause_all)();    ///< On deactivation.
  int (*restart_all)();  ///< On re-activation.
};
void SetWindowMovieHooks(const WindowMovieHooks& hooks);

}  // namespace ReZev
