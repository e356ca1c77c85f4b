#pragma once

// One-colour shapes of the Direct3D 9 back end in the current draw state: boxes, box outlines, lines and
// triangles go through the vertex batch; circles, ellipses, rings and quadrangles are drawn at once from the
// graphics core's work buffer. Each returns 0, or -1 without a device.

#include <cstdint>

namespace ReZev {

/// The right and bottom pulls draw the right half one pixel further left and the lower half one pixel higher.
[[nodiscard]] int G_D3D_DrawCircle(int x, int y, int radius, uint32_t colour, int fill, int right_pull,
                                   int bottom_pull);
/// -1 for a thickness below 2.
[[nodiscard]] int Graphics_D3D9_Shape_DrawCircleRing(int x, int y, int radius, uint32_t colour, int thickness);
/// -1 for a radius of 0.
[[nodiscard]] int Graphics_D3D9_Shape_DrawOval(int x, int y, int radius_x, int radius_y, uint32_t colour, int fill,
                                               int right_pull, int bottom_pull);
[[nodiscard]] int Graphics_D3D9_Shape_DrawOvalRing(int x, int y, int radius_x, int radius_y, uint32_t colour,
                                                   int thickness);
/// Covers pixels x1..x2-1, y1..y2-1 (each axis ordered first).
[[nodiscard]] int Graphics_D3D9_Shape_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t colour);
[[nodiscard]] int Graphics_D3D9_Shape_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour);
/// The end point is not drawn.
[[nodiscard]] int Graphics_D3D9_Shape_DrawLine(int x1, int y1, int x2, int y2, uint32_t colour);
[[nodiscard]] int Graphics_D3D9_Shape_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour,
                                                   int fill);
[[nodiscard]] int Graphics_D3D9_Shape_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3,
                                                     float x4, float y4, uint32_t colour, int fill);

}  // namespace ReZev
