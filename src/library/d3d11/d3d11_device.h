#pragma once

// The Direct3D 11 device's start-up, its re-creation for a new screen mode, and the end of what the start-up made.

#include "library/base/handle.h"

namespace ReZev {

/// What the device's life needs of the model module, which installs these when it starts and clears them when it
/// ends; an unset entry is skipped, as when no model exists.
struct D3D11ModelHooks {
  int (*create_vertex_buffers)(int async);  ///< After the device is made again: every model's buffers rebuilt.
  int (*release_vertex_buffers)();          ///< Before the device goes: every model's buffers released.
  void (*release_shader_objects)();         ///< Before the device goes: the model shaders released.
};
void SetD3D11ModelHooks(const D3D11ModelHooks& hooks);

/// What the device's loss needs of the movie module, which installs it when it starts and clears it when it ends;
/// unset, no movie can exist and nothing is asked.
struct D3D11MovieHooks {
  int (*invalidate_frame_image)(HandleValue movie);  ///< The frame image is made again from the movie.
};
void SetD3D11MovieHooks(const D3D11MovieHooks& hooks);

/// 1 when the device exists, else 0.
[[nodiscard]] int D3D11Api_IsDeviceCreated();

/// The start-up as the graphics core's system choice calls it: 0, or -1 after ending whatever was made.
[[nodiscard]] int Graphics_D3D11_TryStartUp();
/// Libraries, device, window target 0, format survey, shaders, constant buffers and depth buffer; 0 or -1.
[[nodiscard]] int Graphics_D3D11_StartUp();
/// The device and what depends only on it; 0 or -1.
[[nodiscard]] int Graphics_D3D11_StartDevice();
/// Fills and logs the adapter table once per process; 0 or -1.
[[nodiscard]] int Graphics_D3D11_LogAdapters();
/// After a successful start-up: the whole device state re-issued and the system's name stored; 0.
[[nodiscard]] int Graphics_D3D11_FinishStartUp();
/// Ends the device and starts it again for a new screen mode; the graphs and the cached state come back. -1 when
/// the new start-up fails, which leaves no device.
[[nodiscard]] int Graphics_D3D11_RestoreOrChangeSystem(int mode, int width, int height, int bits, int refresh);
/// Releases the device objects of every graph, shadow map, user buffer and shader handle, so that the handles
/// outlive the device, and forgets what the state cache names; 0.
[[nodiscard]] int Graphics_D3D11_ReleaseGraphObjects();
/// Makes those objects again on a new device, lowest handle first; single failures are logged and passed over. 0.
[[nodiscard]] int Graphics_D3D11_HandleResources_Restore();
/// Releases every object the start-up made, the device, the factory and the libraries, then logs the live
/// objects; 0, also when there is nothing left to release.
[[nodiscard]] int Graphics_D3D11_Device_Terminate();

}  // namespace ReZev
