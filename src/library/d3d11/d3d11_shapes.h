#pragma once

// The Direct3D 11 bodies of untextured shapes, in pixels of the current draw target with colour codes of the
// screen. Circles, ovals and rings are built in the graphics core's work buffers and drawn in blocks of up to
// 2000 vertices; boxes, lines, triangles and quadrangles join the vertex batch. All return 0, or -1 without a
// device or on the failures named.

#include <cstdint>

namespace ReZev {

/// The two trailing switches have no effect (the graphics core passes 0). -1 when the work buffers cannot be had.
[[nodiscard]] int Graphics_D3D11_Shape_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int, int);
/// -1 for a thickness below 2.
[[nodiscard]] int Graphics_D3D11_Shape_DrawCircleRing(int x, int y, int radius, uint32_t color, int thickness);
/// Radii are taken as their absolute values; -1 when either is 0. An oval whose larger radius squared passes
/// 2^31 - 1 draws nothing, as in software.
[[nodiscard]] int Graphics_D3D11_Shape_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int,
                                                int);
[[nodiscard]] int Graphics_D3D11_Shape_DrawOvalRing(int x, int y, int radiusX, int radiusY, uint32_t color,
                                                    int thickness);
/// Corners in any order; clipped to the draw area.
[[nodiscard]] int Graphics_D3D11_Shape_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color);
/// One-pixel frame inside the box; each axis ordered.
[[nodiscard]] int Graphics_D3D11_Shape_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
/// Equal ends draw nothing.
[[nodiscard]] int Graphics_D3D11_Shape_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
[[nodiscard]] int Graphics_D3D11_Shape_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color,
                                                    int fill);
[[nodiscard]] int Graphics_D3D11_Shape_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3,
                                                      float x4, float y4, uint32_t color, int fill);

/// The vertex colour of a shape of colour code `color`: each channel of the draw colour scaled by the code's.
[[nodiscard]] uint32_t Graphics_D3D11_ShapeColour(uint32_t color);

}  // namespace ReZev
