#pragma once

// Device-wide resources of the Direct3D 9 back end: the brightness volume texture, the Z buffer, the scene
// bracket, the pooled system-memory surfaces and textures that stage uploads, and the rule of which images need
// converting before they reach a texture.

#include <array>
#include <cstdint>

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/max_bright.h"

namespace ReZev {

struct D3D9SYSMEMSURFACE {
  uint8_t valid = 0, in_use = 0;
  int16_t width = 0, height = 0;
  int32_t format = 0;  // A D3DFORMAT.
  int32_t use_count = 0;
  int32_t released_at = 0;  // Milliseconds.
  IDirect3DSurface9* surface = nullptr;
};
struct D3D9SYSMEMTEXTURE {
  uint8_t valid = 0, in_use = 0, cube = 0, levels = 0;
  int16_t width = 0, height = 0;
  int32_t format = 0;  // An index of the format table.
  int32_t use_count = 0;
  int32_t released_at = 0;
  IDirect3DBaseTexture9* texture = nullptr;
};
inline constexpr int kD3D9StagingPool = 2048;

struct D3D9RESOURCES {
  IDirect3DVolumeTexture9* max_bright = nullptr;
  IDirect3DSurface9* z_buffer = nullptr;
  int z_width = 0, z_height = 0, z_bits = 0;
  int scene_open = 0;
  int last_flags = 0;  // The drawing code's last preparation flags; 0 makes the next drawing prepare in full.
  std::array<D3D9SYSMEMSURFACE, kD3D9StagingPool> surfaces{};
  std::array<D3D9SYSMEMTEXTURE, kD3D9StagingPool> textures{};
  bool surface_dumped = false, texture_dumped = false;  // The pool is dumped to the log on the first failure only.
};
extern D3D9RESOURCES g_D3D9Resources;

[[nodiscard]] int Graphics_D3D9_MaxBrightVolumeTexture_Create();
void Graphics_D3D9_BeginScene();
/// `width` x `height`: the screen. The smallest powers of two that hold it, 16-bit depth. 0 or -1.
[[nodiscard]] int Graphics_D3D9_ZBuffer_Create(int screen_width, int screen_height);
[[nodiscard]] int Graphics_D3D9_CheckDepthStencilFormat(D3DFORMAT adapter_format, D3DFORMAT target_format,
                                                        D3DFORMAT depth_format);

/// Image kinds 1..5 are DXT1..DXT5, 6 and 7 other kinds that always convert; `block_texture` is the texture's
/// format when it is block-compressed, else UNKNOWN. A negative alpha kind means no alpha image.
void Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT block_texture, int image_kind, int* out_image, int alpha_kind,
                                           int* out_alpha);

[[nodiscard]] int Graphics_D3D9_SysMemSurface_Create(D3D9SYSMEMSURFACE& entry);
/// `format` of the entry indexes the format table.
[[nodiscard]] int Graphics_D3D9_SysMemTexture_Create(D3D9SYSMEMTEXTURE& entry);

/// Waits for a pooled staging object: while `find` gives -1, runs the message step (`pump`, -1 at the end of
/// the program) and sleeps 1 ms, but only while `lent` says some object is out and will come back; when none is,
/// no wait can end well, so -1 at once.
[[nodiscard]] int Graphics_D3D9_WaitForStaging(int (*find)(void* context), bool (*lent)(void* context), int (*pump)(),
                                               void* context);

}  // namespace ReZev
