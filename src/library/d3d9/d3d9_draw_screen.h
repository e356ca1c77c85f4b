#pragma once

// The draw screen of the Direct3D 9 back end: which surface drawing goes to (the screen, a graph, a shadow map,
// further render targets), its depth buffer, draw area and projection, and what reads or clears it.

#include <cstdint>

#include "library/d3d9/d3d9_device.h"
#include "library/image/base_image.h"

namespace ReZev {

struct GRAPHDATA;
struct SHADOWMAPDATA;

/// The surface a graph's drawing goes to for its surface index: its multisample surface, else that surface.
[[nodiscard]] IDirect3DSurface9* Graphics_D3D9_GraphTargetSurface(const GRAPHDATA* graph, int surfaceIndex);
/// Where the screen's drawing goes: the sub back buffer when there is one, else the back buffer.
[[nodiscard]] IDirect3DSurface9* Graphics_D3D9_ScreenSurface();

/// Clears the draw target (within `rect`, x1, y1, x2, y2, when given) to the background colour, and the Z
/// buffer; 0.
[[nodiscard]] int Graphics_D3D9_ClearDrawScreen(const int* rect);
/// 0xFF000000 | the pixel's RGB, or -1.
[[nodiscard]] int64_t Graphics_D3D9_GetPixel(int x, int y);

/// Locks `rect` of face `surfaceIndex` of a graph's tile (null: the screen) as an image, directly where the surface
/// allows it, else through a render target and a pooled system-memory surface; a graph's level `mip` above 0 is
/// refused. One lock at a time; 0 or -1.
[[nodiscard]] int Graphics_D3D9_LockDrawBuffer(const int* rect, BASEIMAGE* image, GRAPHDATA* graph, int surfaceIndex,
                                               int mip, int readOnly, int tile);
[[nodiscard]] int Graphics_D3D9_UnlockDrawBuffer();
/// The pool slot the lock holds, or -1.
[[nodiscard]] int Graphics_D3D9_LockedPoolSlot();

/// Makes a graph (its surface `surfaceIndex`), a shadow map or the screen render target 0; 0, -1 without a
/// device.
[[nodiscard]] int Graphics_D3D9_SetDrawScreen(int surfaceIndex, GRAPHDATA* graph, GRAPHDATA* previous,
                                              SHADOWMAPDATA* shadowMap);
/// Render target `slot` (1..7) becomes the graph's surface, or none; -1 without shaders or for a graph that is
/// not a render target.
[[nodiscard]] int Graphics_D3D9_SetRenderTargetSlot(int slot, int graphHandle, int surfaceIndex);
/// Chooses the depth-stencil surface for the draw target; 0.
[[nodiscard]] int Graphics_D3D9_ApplyDepthBuffer();
/// Viewport, scissor and projection over the draw area; -1 without a device or for an empty area.
[[nodiscard]] int Graphics_D3D9_SetDrawArea(int x1, int y1, int x2, int y2);
/// Projection x viewport x the draw area's inverse, to the device and to vertex registers 2 to 5; 0.
[[nodiscard]] int Graphics_D3D9_SetProjection();
/// Whether the draw target is a render-target graph with alpha; sets the graphics core's flag; 0.
[[nodiscard]] int Graphics_D3D9_UpdateDrawTargetAlphaFlag();

}  // namespace ReZev
