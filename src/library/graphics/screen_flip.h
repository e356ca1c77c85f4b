#pragma once

#include <cstdint>

#include "library/graphics/mem_img.h"

namespace ReZev {

constexpr uint32_t kFrontScreenFlipTimerId = 0x7FFF;
constexpr int kFrontScreenFlipMilliSeconds = 32;
constexpr int kBlackClearFlips = 10;

/// The flip's own state.
struct ScreenFlipState {
  int flip_guard;  // Set while the on-screen log draws inside a flip.
  int flip_in_progress;
  uint64_t last_flip_time;
  uint64_t previous_flip_time;
  int draw_calls;
  int previous_draw_calls;
  int black_clear_countdown;
  const MEMIMG* screen;  // The software screens, set by the graphics start and cleared by its end.
  const MEMIMG* auxiliary_screen;
};

extern ScreenFlipState g_ScreenFlipState;

/// What the flip needs of the draw state and the hardware back ends, which install these; an unset entry is
/// skipped (a hardware flip then shows nothing and returns 0).
struct ScreenFlipHooks {
  int (*hardware_flip)();             ///< Presents the back buffer of the active back end.
  int (*setup_sub_back_buffer)();     ///< Before a repaint with hardware drawing.
  void (*end_pending_masked_draw)();  ///< Closes a masked-draw area still open.
  void (*begin_log_overlay)();        ///< Whole-screen clip, no blending, full brightness...
  void (*end_log_overlay)();          ///< ...and back to what the game had set.
  int (*front_screen_is_target)();    ///< 1 while the front screen is the draw target.
};
void SetScreenFlipHooks(const ScreenFlipHooks& hooks);

/// Tells the flip which software screens to show; null for none.
void SetSoftwareFlipScreens(const MEMIMG* screen, const MEMIMG* auxiliary);

int FlipScreen();
int FlipScreenFromWindow();
int FlipScreenCore();
int Graphics_ScreenFlipPlatform();
void FrontScreenFlipTimerProc(void* window, uint32_t message, uintptr_t timer_id, uint32_t time);
/// Starts the front-screen timer; the draw-target change to the front screen calls it.
void StartFrontScreenFlipTimer();
/// 0, or -1 once the library has started.
int SetVSyncWait(int flag);
int GetVSyncWait();
int GetDisplayRefreshRate();

}  // namespace ReZev
