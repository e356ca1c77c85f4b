#pragma once

// Which Direct3D 9 format serves each of the graphics core's texture-format indices, and the depth formats for
// 16-, 24- and 32-bit requests, chosen from what the device takes; rows with no usable format hold 0.

#include <array>

#include "library/d3d9/d3d9_api.h"

namespace ReZev {

inline constexpr int kD3D9TextureFormats = 51;

struct D3D9FormatTable {
  std::array<D3DFORMAT, kD3D9TextureFormats> texture{};
  D3DFORMAT depth16 = D3DFORMAT::UNKNOWN, depth24 = D3DFORMAT::UNKNOWN, depth32 = D3DFORMAT::UNKNOWN;
};
extern D3D9FormatTable g_D3D9Formats;

/// The device's answer for one candidate: 0 when it can be a texture (a render target with `render_target`).
using D3D9FormatCheck = HRESULT (*)(D3DFORMAT format, bool render_target);
/// The check of the device in use.
[[nodiscard]] HRESULT D3D9FormatCheckOfDevice(D3DFORMAT format, bool render_target);

/// Fills `g_D3D9Formats` for `screen` (X8R8G8B8, R5G6B5 or X1R5G5B5) and logs one line per row; -1 when a row
/// that the back end cannot do without finds nothing.
[[nodiscard]] int Graphics_D3D9_SurveyFormats(D3DFORMAT screen, D3D9FormatCheck check = D3D9FormatCheckOfDevice);

}  // namespace ReZev
