#pragma once

// Bringing up the Direct3D 9 device: the device itself, the vertical-blank measure, the capabilities the graphics
// core reads, the format survey and the test whether the back buffer is read faster by locking it.

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

struct D3D9STARTSTATE {
  IDirect3DSurface9* back_buffer = nullptr;  // Held by the back end.
  D3DFORMAT screen_format = D3DFORMAT::UNKNOWN;
  D3DCAPS9 caps{};
  int texture_stages = 0;
  int stage_temp_register = 0;
  int shader20 = 0, shader30 = 0;
  int back_buffer_lock = 0;  // 1: the back buffer is read by locking it; 0: through a render target.
};
extern D3D9STARTSTATE g_D3D9Start;

/// 0; -2 when the Ex object made no device (the start-up then makes the plain object and calls again); -1 for
/// any other failure (the device is released again).
[[nodiscard]] int Graphics_D3D9_StartDevice();
/// Lets go of the back buffer and the device.
void Graphics_D3D9_EndDevice();
/// The shader model the device offers while programmable shaders are in use: 300 when its vertex and pixel
/// shader versions are both 3.0 or more, 200 when either is 2.0 or more, else 0; 0 without a device or shaders.
[[nodiscard]] int Graphics_D3D9_GetShaderModelVersion();

}  // namespace ReZev
