#pragma once

#include <cstdint>

#include "library/graphics/mem_img.h"

namespace ReZev {

constexpr uint32_t kFrontScreenFlipTimerId = 0x7FFF;
constexpr int kFrontScreenFlipMilliSeconds = 32;
constexpr int kBlackClearFlips = 10;

/// The flip's own state; the flip-in-progress flag, the flip times and the draw-call counts are kept with the
/// graphics settings (`GraphicsSystemState`), and the software screens it shows there too.
struct ScreenFlipState {
  int flip_guard;  // Set while the on-screen log draws inside a flip.
  int black_clear_countdown;
};

extern ScreenFlipState g_ScreenFlipState;

/// What the flip needs of the masks, which install it; an unset entry is skipped.
struct ScreenFlipHooks {
  void (*end_pending_masked_draw)();  ///< Closes a masked-draw area still open.
};
void SetScreenFlipHooks(const ScreenFlipHooks& hooks);

[[nodiscard]] int FlipScreen();
[[nodiscard]] int FlipScreenFromWindow();
[[nodiscard]] int FlipScreenCore();
[[nodiscard]] int Graphics_ScreenFlipPlatform();
void FrontScreenFlipTimerProc(void* window, uint32_t message, uintptr_t timer_id, uint32_t time);
/// Starts the front-screen timer; the draw-target change to the front screen calls it.
void StartFrontScreenFlipTimer();
/// 0, or -1 once the library has started.
[[nodiscard]] int SetVSyncWait(int flag);
[[nodiscard]] int GetVSyncWait();
[[nodiscard]] int GetDisplayRefreshRate();
/// Shows the back screen in the layered window, read from the screen itself; the GPU flips call it in place of
/// their present, after their own wait for the display. -1 when the screen could not be read or the window
/// could not take it: nothing was shown.
[[nodiscard]] int UpdateLayeredWindowFromBackScreen();

}  // namespace ReZev
