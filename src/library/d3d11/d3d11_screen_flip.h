#pragma once

// The end of every Direct3D 11 frame: the sub back buffer scaled into the main window's back buffer, then shown.

#include <cstdint>

#include "library/d3d11/d3d11_stretch_rect.h"

namespace ReZev {

/// What decides where the picture lands in the window's back buffer.
struct D3D11FLIPLAYOUT {
  int32_t windowed;
  int32_t resMode;  // The full-screen resolution mode in use.
  int32_t screenWidth, screenHeight;
  int32_t backBufferWidth, backBufferHeight;
  double scaleX, scaleY;  // The window scale.
  int32_t doubling320x240;
  D3D11RECT letterbox;  // Full screen in modes 0, 1 and 3.
  int32_t maximised;
  D3D11RECT maximisedClient;
  int32_t frameOption;  // A user client layout or a tool bar.
  int32_t toolBarShift;
  int32_t toolBarHeight;
  int32_t clientHeight;
};

/// The source rectangle of the sub back buffer and the destination rectangle of the back buffer, cut at the back
/// buffer's edges with the source cut in proportion.
void Graphics_D3D11_FlipRectangles(const D3D11FLIPLAYOUT& layout, D3D11RECT* source, D3D11RECT* destination);
/// Shows the frame; 0, or -1 without a device or when the present fails.
[[nodiscard]] int Graphics_D3D11_ScreenFlip();
/// The whole cached device state re-issued; -1 without a device.
[[nodiscard]] int Graphics_D3D11_ReapplyDeviceState();

}  // namespace ReZev
