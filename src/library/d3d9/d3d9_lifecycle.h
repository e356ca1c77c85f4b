#pragma once

// The life of the Direct3D 9 back end: start-up and its finishing line test, the release of device objects and
// the re-creation of the device after a loss or a screen-mode change, the end of the device and of the back end,
// and the sub back buffer that takes the screen's drawing when the screen is scaled.

#include "library/base/handle.h"
#include "library/d3d9/d3d9_device.h"

namespace ReZev {

/// What the device's life needs of the model module, which installs these when it starts and clears them when it
/// ends; an unset entry is skipped, as when no model exists.
struct D3D9ModelHooks {
  int (*create_vertex_buffers)(int async);  ///< After the device is made again: every model's buffers rebuilt.
  int (*release_vertex_buffers)();          ///< Before the device goes: every model's buffers released.
};
void SetD3D9ModelHooks(const D3D9ModelHooks& hooks);

/// What the device's loss needs of the movie module, which installs it when it starts and clears it when it ends;
/// unset, no movie can exist and nothing is asked.
struct D3D9MovieHooks {
  int (*invalidate_frame_image)(HandleValue movie);  ///< The frame image is made again from the movie.
};
void SetD3D9MovieHooks(const D3D9MovieHooks& hooks);

/// What the back end keeps of the screen.
struct D3D9SCREEN {
  IDirect3DTexture9* sub_texture = nullptr;
  IDirect3DSurface9* sub_surface = nullptr;  // Level 0 of the texture, or a render target of its own.
  int sub_width = 0, sub_height = 0;
  D3DFORMAT sub_format = D3DFORMAT::UNKNOWN;
  // Added to the x of each span of filled circles and ovals; the line test may move the start.
  float line_start = -0.5f, line_end = -0.5f;
};
extern D3D9SCREEN g_D3D9Screen;

/// Starts the back end; 0, or -1 after undoing everything made so far.
[[nodiscard]] int Graphics_D3D9_StartUp();
/// The start-up, then the constant store made ready with layer 0 active; 0 or -1.
[[nodiscard]] int Graphics_D3D9_TryStartUp();
/// Re-issues every cached state and runs the line test; 0.
[[nodiscard]] int Graphics_D3D9_FinishStartUp();

/// Releases the device objects of every graph, shadow map, user buffer and shader and of the staging pools; the
/// records stay for the re-creation. 0.
[[nodiscard]] int Graphics_D3D9_ReleaseDeviceObjects();
/// The mask's surfaces, the device objects, then the device; 0.
[[nodiscard]] int Graphics_D3D9_TerminateDevice();
/// Makes again what `ReleaseDeviceObjects` released; 0, or -1 when something could not be made.
[[nodiscard]] int Graphics_D3D9_HandleResources_Restore();
/// Mode 1 changes the screen size and depth, mode 0 restores after a device loss. The device, the graphs and
/// the cached state come back; -1 when the new start-up fails, which leaves no device.
[[nodiscard]] int Graphics_D3D9_RestoreOrChangeSystem(int mode, int width, int height, int bits, int refreshRate);
/// Ends the device and everything made for it; 0.
[[nodiscard]] int Graphics_D3D9_Device_Terminate();

/// Makes the sub back buffer when the screen needs one; 0, -1 without a device or when it cannot be made.
[[nodiscard]] int Graphics_D3D9_SubBackBuffer_Setup();
/// In full screen with a scaled resolution mode, the sub back buffer; 0.
[[nodiscard]] int Graphics_D3D9_EnsureSubBackBuffer();

/// Closes the scene when the device lost itself and re-creates the graphics system.
void Graphics_D3D9_CheckDeviceLost();
/// Re-issues the device state and the draw cache's blend; -1 without a device.
[[nodiscard]] int Graphics_D3D9_ReapplyDeviceState();

}  // namespace ReZev
