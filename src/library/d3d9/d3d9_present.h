#pragma once

// The Direct3D 9 screen flip: ends the scene, shows the screen in the window and, while the window is minimised
// and the game keeps running, paces the frame to the display.

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

/// 0, or -1 when the picture could not be shown (no window to show it on, a lost device).
int Graphics_D3D9_PresentScreen();
/// Starts the window timer that shows the front screen again every 32 ms; 0.
int Graphics_D3D9_SetPresentTimer(int on);

}  // namespace ReZev
