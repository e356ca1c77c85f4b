#pragma once

// The mask screen on Direct3D 11: while masking is on, drawing lands in the mask screen texture; each masked
// draw first copies its rectangle of the real target there and afterwards copies back only the pixels whose mask
// byte (the red channel of the mask image texture) is 0. Main thread only.

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

struct D3D11MASKSCREEN {
  ID3D11Texture2D* imageTexture;  // The mask plane, one byte per texel.
  ID3D11ShaderResourceView* imageView;
  ID3D11Texture2D* screenTexture;  // Receives masked drawing.
  ID3D11ShaderResourceView* screenView;
  ID3D11RenderTargetView* screenTargetView;
  int32_t width, height;
  // The real target of the open bracket.
  ID3D11Texture2D* realTexture;
  ID3D11ShaderResourceView* realView;
  ID3D11RenderTargetView* realTargetView;
  // The screen texture of before the plane grew, until its contents are copied.
  ID3D11Texture2D* oldScreenTexture;
  ID3D11ShaderResourceView* oldScreenView;
  ID3D11RenderTargetView* oldScreenTargetView;
};
extern D3D11MASKSCREEN g_D3D11MaskScreen;

/// Masking is effective, the mask screen exists and the draw target can be read back and written to (not a
/// shadow map, not multisampled): drawing goes to the mask screen. Elsewhere it goes to the target unmasked.
[[nodiscard]] bool Graphics_D3D11_Mask_InUse();

/// While the mask is in use, the view of the target that masked drawing finally reaches; else null.
[[nodiscard]] ID3D11RenderTargetView* Graphics_D3D11_Mask_RealTargetView();

[[nodiscard]] int Graphics_D3D11_Mask_CreateScreen(int width, int height);
[[nodiscard]] int Graphics_D3D11_Mask_SetAsideScreen();
[[nodiscard]] int Graphics_D3D11_Mask_CopyOldScreen(int oldWidth, int oldHeight);
[[nodiscard]] int Graphics_D3D11_Mask_BeginDraw(const int* rect);
[[nodiscard]] int Graphics_D3D11_Mask_EndDraw(const int* rect);
[[nodiscard]] int Graphics_D3D11_Mask_Fill(int flag);
[[nodiscard]] int Graphics_D3D11_Mask_UpdateImage(const int* rect);
[[nodiscard]] int Graphics_D3D11_Mask_ReleaseScreen();
[[nodiscard]] int Graphics_D3D11_Mask_ApplyRenderTarget();

}  // namespace ReZev
