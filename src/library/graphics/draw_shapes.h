#pragma once
// Untextured drawing on the current draw target. Colours are screen colour codes: a pixel of the screen format in
// software drawing, 0xFFRRGGBB in hardware drawing. Coordinates are target pixels; x2 and y2 are exclusive for
// boxes. Nothing is drawn while the draw area is empty. Main thread only.
#include <cstdint>

namespace ReZev {

/// `DrawFillBox` when `fill` is set, else `DrawBoxOutline`.
[[nodiscard]] int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, int fill);
/// Corners in either order on each axis.
[[nodiscard]] int DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color);
/// The one-pixel border of the box; each axis is sorted first.
[[nodiscard]] int DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
/// The end point is not drawn; a thickness above 1 is `DrawThickLine`.
[[nodiscard]] int DrawLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness = 1);
/// A line widened by half the thickness to each side; nothing for a line of length 0.
[[nodiscard]] int DrawThickLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness);
[[nodiscard]] int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
/// A caller's screen-space vertex: position with reciprocal w, colour bytes b, g, r, a, texture position.
struct SCREENVERTEX {
  float x, y, z, rhw;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(SCREENVERTEX) == 28);
/// Graph value of `DrawScreenVertices` for untextured vertices.
inline constexpr int kNoScreenVertexGraph = -5;
/// Draws `count` vertices as the primitive `primitive` with `graph`'s texture (or none); the bright colour and
/// blend parameter are applied to a copy, never to the caller's array. Only GPU drawing draws them. -1 for an
/// invalid graph or when the copy cannot be made.
[[nodiscard]] int DrawScreenVertices(const SCREENVERTEX* vertices, int count, int primitive, int graph, int trans);

/// Fills `rect` (x1, y1, x2, y2; null, or a negative x1 or y1: the whole target) with the background colour.
[[nodiscard]] int ClearDrawTarget(const int* rect);
[[nodiscard]] int ClearDrawTargetAll();
/// The raw pixel of the draw target, -1 outside it.
[[nodiscard]] int64_t GetDrawTargetPixel(int x, int y);

}  // namespace ReZev
