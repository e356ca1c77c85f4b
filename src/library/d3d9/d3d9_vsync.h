#pragma once

// The vertical-blank service: waits for the start of the next blank of the display. Blanks fall on a grid of the
// monotonic clock at the display's rate. Since the wait for a blank spins, the service measures the interval
// between blanks once and later sleeps in 1 ms steps until shortly before the next one is due.

#include <cstdint>

namespace ReZev {

/// The clock and the blank that the service waits on; the defaults are the library's performance counter and
/// the display's grid. Tests put their own in place.
struct D3D9VSyncSource {
  uint64_t (*now)();                     // Performance-counter ticks.
  uint64_t (*ticks_of_ms)(uint64_t ms);  //
  void (*sleep_ms)(int ms);              // 0 yields.
  void (*wait_blank)();                  // Returns at the start of the next blank.
};
void Graphics_DDraw_SetSource(const D3D9VSyncSource* source);  // null: the defaults.

inline constexpr uint64_t kD3D9IntervalNotMeasured = ~uint64_t{0};

/// Paces to the first display's rate, 60 Hz when it is unknown; 0.
int Graphics_DDraw_CreateObject();
/// Without the object, measuring and waiting return at once.
int Graphics_DDraw_ReleaseObject();
/// The mean of the first ten consecutive intervals that each lie within 1 ms of the one before (at most 60
/// blanks), then one wait.
void Graphics_DDraw_MeasureVSyncInterval();
void Graphics_DDraw_WaitVSync();
/// The measured interval in counter ticks, or kD3D9IntervalNotMeasured.
uint64_t Graphics_DDraw_VSyncInterval();

}  // namespace ReZev
