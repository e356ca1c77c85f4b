#pragma once
// The presenter of software drawing: it exists while the main window does, and paces the software flip to the
// display's refresh. The flip copies pixels and nothing in the window system waits for the display, so the wait
// sleeps to a grid of refresh intervals on the monotonic clock.
#include <cstdint>

namespace ReZev {

struct SoftwarePresenter {
  int exists;
  int64_t interval_us;  // One refresh, measured when the presenter was made; 0 before.
  uint64_t origin_us;   // A point of the grid.
};
extern SoftwarePresenter g_SoftwarePresenter;

/// 0, or -1 without a main window.
[[nodiscard]] int Graphics_DDraw_CreateObject();
void Graphics_DDraw_ReleaseObject();
/// The presenter, or null when there is none.
[[nodiscard]] void* Graphics_DDraw_GetObject();
/// Takes the interval from the refresh rate of the window's display (60 Hz when it reports none below 20), starts
/// the grid and waits for its next point.
void Graphics_DDraw_MeasureVSyncInterval();
/// Sleeps until the next point of the grid; returns at once without a presenter.
void Graphics_DDraw_WaitVSync();

}  // namespace ReZev
