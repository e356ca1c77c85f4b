#pragma once

// The mask screen on Direct3D 9: while masking is on, drawing lands in the mask screen texture; each masked draw
// first copies its rectangle of the real target there and afterwards draws it back through an alpha test that
// passes only where the mask image texture's alpha (the mask byte) is 0. Main thread only.

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

struct D3D9MASKSCREEN {
  int32_t textureWidth, textureHeight;  // Powers of two that hold the plane.
  IDirect3DTexture9* imageTexture;      // The plane in the alpha of each texel.
  IDirect3DTexture9* screenTexture;     // Receives masked drawing.
  IDirect3DSurface9* screenSurface;
  IDirect3DSurface9* realTarget;  // The real target of the open bracket.
  // Kept while the plane grows, until their contents are copied.
  IDirect3DTexture9* oldImageTexture;
  IDirect3DTexture9* oldScreenTexture;
  IDirect3DSurface9* oldScreenSurface;
};
extern D3D9MASKSCREEN g_D3D9MaskScreen;

/// Masking is effective, the mask screen has its surface and the draw target is no shadow map: drawing goes there.
[[nodiscard]] bool Graphics_D3D9_MaskInUse();

[[nodiscard]] int Graphics_D3D9_Mask_CreateScreen(int width, int height);
[[nodiscard]] int Graphics_D3D9_Mask_SetAsideScreen();
[[nodiscard]] int Graphics_D3D9_Mask_CopyOldScreen(int oldWidth, int oldHeight);
[[nodiscard]] int Graphics_D3D9_Mask_BeginDraw(const int* rect);
[[nodiscard]] int Graphics_D3D9_Mask_EndDraw(const int* rect);
[[nodiscard]] int Graphics_D3D9_Mask_Fill(int flag);
[[nodiscard]] int Graphics_D3D9_Mask_UpdateImage(const int* rect);
[[nodiscard]] int Graphics_D3D9_Mask_ReleaseScreen();
[[nodiscard]] int Graphics_D3D9_Mask_ApplyRenderTarget();

}  // namespace ReZev
