#pragma once

// The Direct3D 9 screen flip: ends the scene, brings the screen (the sub back buffer when there is one) into the
// back buffer, shows it at its place in the window, paints the window's borders around a centred picture for a
// few flips after the window asked for it and, while the window is minimised and the game keeps running, paces
// the frame to the display.

#include <cstdint>

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

/// What decides where the picture lands in the window's client area.
struct D3D9PRESENTLAYOUT {
  int32_t windowed;
  int32_t resMode;                      // The full-screen resolution mode in use.
  int32_t screenWidth, screenHeight;    // The screen size in use.
  int32_t settingWidth, settingHeight;  // The screen size settings.
  double scaleX, scaleY;                // The window scale.
  int32_t doubling320x240;
  int32_t flipTarget;             // The program shows the screen in a window of its own...
  double flipScaleX, flipScaleY;  // ...scaled by these as well.
  int32_t maximised;
  RECT maximisedClient;
  int32_t frameOption;  // A user client layout or a tool bar.
  int32_t toolBarShift;
  int32_t toolBarHeight;
  int32_t windowHeight;
};

/// The rectangle of the back buffer shown and where it lands in the client area.
void Graphics_D3D9_PresentRectangles(const D3D9PRESENTLAYOUT& layout, RECT* source, RECT* destination);
/// The strips of `client` that `destination` leaves uncovered: top, bottom, left, right, each only where those
/// edges differ. Returns how many were written.
[[nodiscard]] int Graphics_D3D9_BorderStrips(const RECT& client, const RECT& destination, RECT strips[4]);

/// 0, or -1 when the picture could not be shown (a screen sub-rectangle outside the screen, a failed copy, a lost
/// device, a failed lock of a layered window).
[[nodiscard]] int Graphics_D3D9_PresentScreen();
/// Scales `source` of the sub back buffer into the full-screen letterbox of the back buffer; 0 or -1.
[[nodiscard]] int Graphics_D3D9_CopySubBackBuffer(const RECT* source);
/// Starts the window timer that shows the front screen again every 32 ms; 0.
[[nodiscard]] int Graphics_D3D9_SetPresentTimer(int on);

/// Flips that still paint the window's borders: 3 after the window asks, one less at each flip.
inline constexpr int kD3D9BorderRepaintFlips = 3;
[[nodiscard]] int Graphics_D3D9_BorderRepaintCountdown();

}  // namespace ReZev
