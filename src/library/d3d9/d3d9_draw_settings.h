#pragma once

// The draw preparation of the Direct3D 9 back end: every drawing body describes what follows in a flags word, and
// the preparation carries the graphics core's draw settings into the device-state cache and the draw cache, from
// which the blend refresh sets up the stages, blending and pixel shader. The setters of the draw cache draw what
// is pending before they change anything.

#include <cstdint>

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

struct GRAPHDATA;

/// Bits of the preparation flags word.
inline constexpr int kD3D9PrepTransparent = 0x1;
inline constexpr int kD3D9PrepWholePixels = 0x2;
inline constexpr int kD3D9PrepGouraud = 0x8;
inline constexpr int kD3D9PrepVertexColour = 0x20;
inline constexpr int kD3D9PrepAlphaBlend = 0x40;
inline constexpr int kD3D9PrepFog = 0x80;
inline constexpr int kD3D9PrepSkipBlend = 0x100;
inline constexpr int kD3D9PrepLighting = 0x200;
inline constexpr int kD3D9PrepSpecular = 0x400;
inline constexpr int kD3D9PrepSecondZ = 0x800;
inline constexpr int kD3D9PrepSamplerAddress = 0x1000;
inline constexpr int kD3D9PrepKeepShaders = 0x2000;
inline constexpr int kD3D9PrepCull = 0x4000;
inline constexpr int kD3D9PrepTextured = 0x8000;
inline constexpr int kD3D9PrepAlphaChannel = 0x10000;
inline constexpr int kD3D9PrepTransparentColour = 0x20000;
/// What every one-colour shape passes.
inline constexpr int kD3D9PrepShape = kD3D9PrepVertexColour;

/// Carries the draw settings to the device for a drawing described by `flags`.
void Graphics_D3D9_ApplyDrawSettings(int flags);
/// Prepares only when the settings, the caches or the flags word changed since the last preparation.
void Graphics_D3D9_PrepareWhenNeeded(int flags);
/// The preparation of a drawing with the caller's shaders; the result of setting the pixel shader.
[[nodiscard]] int Graphics_D3D9_ApplyDrawSettingsForUserShader(int flags, int declaration, int pre_transformed,
                                                               int layers);
/// The draw cache and the vertex batch as a new device starts them.
void Graphics_D3D9_DrawState_Reset();
/// Re-issues every draw setting after the device was made again; -1 without a device.
[[nodiscard]] int Graphics_D3D9_ReapplyDrawSettings();
/// Sets the device's fog switch from the draw settings' when the two differ; 0.
[[nodiscard]] int Graphics_D3D9_ApplyFogEnable();

// The draw cache's setters: 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D9_SetDrawTexture(IDirect3DTexture9* texture);
[[nodiscard]] int Graphics_D3D9_SetDrawBlendTexture(IDirect3DTexture9* texture, int width, int height);
/// Kind 0 reads one value, kind 1 two (border parameter and range), kind 2 none.
[[nodiscard]] int Graphics_D3D9_SetDrawBlendGraphParam(int kind, const int* values);
[[nodiscard]] int Graphics_D3D9_SetDrawBlendMode(int mode, const int32_t* custom, int transparent_colour,
                                                 int alpha_channel);
[[nodiscard]] int Graphics_D3D9_SetDrawAlphaTest(int mode, int ref);
[[nodiscard]] int Graphics_D3D9_SetDrawKeepDestAlpha(int on);
[[nodiscard]] int Graphics_D3D9_SetDrawPixelVariantSwitch(int on);
[[nodiscard]] int Graphics_D3D9_SetDrawVertexColorSwitch(int on);
[[nodiscard]] int Graphics_D3D9_SetDrawAlphaBlendSwitch(int on);

/// The preparation bits of drawing a graph: textured, with its alpha channel and transparent colour.
[[nodiscard]] int Graphics_D3D9_GraphFlags(const GRAPHDATA* graph);

}  // namespace ReZev
