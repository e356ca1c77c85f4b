#pragma once

// The Direct3D 11 draw preparation: before a drawing body writes vertices it describes its drawing with a flags
// word, and the preparation carries the graphics core's draw settings into the device-state cache and the draw
// cache (`D3D11DRAWCACHE`, d3d11_state_cache.h), whose blend refresh then chooses the pixel shader and blend
// state. The setters here change the draw cache; each compares first, and a real change draws the pending batch
// before it. Main thread only.

#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

/// The flags word of `Graphics_D3D11_ApplyDrawSettings`.
enum D3D11DrawFlag : int32_t {
  kD3D11DrawTransparent = 0x1,       // The caller asked for transparency.
  kD3D11DrawWholePixels = 0x2,       // Lands on integer coordinates.
  kD3D11DrawShape = 0x20,            // Untextured shapes; only makes the word differ from textured drawing.
  kD3D11DrawFog = 0x80,              // The fog switch applies.
  kD3D11DrawKeepPixelStage = 0x100,  // Leave the pixel shader and blend state alone.
  kD3D11DrawLighting = 0x200,
  kD3D11DrawSpecular = 0x400,
  kD3D11DrawDepth2D = 0x800,        // The 2D depth settings instead of the 3D ones.
  kD3D11DrawAddressModes = 0x1000,  // The settings' address modes on all samplers, else clamp on 0 to 3.
  kD3D11DrawCull = 0x4000,
  kD3D11DrawTextured = 0x8000,
  kD3D11DrawAlphaChannel = 0x10000,
  kD3D11DrawTransparentColour = 0x20000,
};

/// Moves the draw settings into the caches as the flags describe; clears both changed flags.
void Graphics_D3D11_ApplyDrawSettings(int flags);
/// Whether a drawing body with `flags` must prepare: a settings change, a state-cache change or other flags.
[[nodiscard]] bool Graphics_D3D11_DrawSettingsStale(int flags);
/// Prepares when `Graphics_D3D11_DrawSettingsStale`.
void Graphics_D3D11_PrepareDraw(int flags);
/// The state cache's blend refresh, remembering the pixel shader it chose.
[[nodiscard]] int Graphics_D3D11_RefreshDrawBlend();

// Setters of the draw cache: 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D11_SetDrawTexture(ID3D11ShaderResourceView* view, ID3D11Texture2D* texture);
[[nodiscard]] int Graphics_D3D11_SetDrawBlendTexture(ID3D11ShaderResourceView* view, ID3D11Texture2D* texture,
                                                     int width, int height);
/// Kind 0 reads one value, kind 1 two (position and range), kind 2 none.
[[nodiscard]] int Graphics_D3D11_SetDrawBlendGraphParam(int kind, const int* values);
/// `custom`: blend enable, source, destination and operation of colour, then of alpha (mode 32).
[[nodiscard]] int Graphics_D3D11_SetDrawBlendMode(int mode, const int custom[7], int transparentColour,
                                                  int alphaChannel);
[[nodiscard]] int Graphics_D3D11_SetDrawAlphaTest(int mode, int reference);
[[nodiscard]] int Graphics_D3D11_SetDrawKeepDestAlpha(int keep);
[[nodiscard]] int Graphics_D3D11_SetDrawPixelVariantSwitch(int on);
[[nodiscard]] int Graphics_D3D11_SetDrawPixelIntSwitch(int on);

/// Re-issues every draw setting with the force flag after the device was made again; 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D11_ReapplyDrawSettings();

}  // namespace ReZev
