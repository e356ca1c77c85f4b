#pragma once

// Textured and solid triangles, and free quadrangles made of two of them, drawn into software images in the
// current software draw state (draw area, blend mode and parameter, bright colour, blend-graph table). Writes land
// only inside both the draw area and the destination; a request that cannot be drawn leaves the destination as it
// was. Main thread only.

#include <cstdint>

#include "library/graphics/mem_img.h"

namespace ReZev {

/// A corner: destination pixel (x, y), whose centre the edges pass through, and source texel position (u, v),
/// measured from the source's top-left corner (its right edge is u = width, its bottom edge v = height).
struct MEMIMGVERTEX {
  int32_t x, y, u, v;
};

/// Vertex coordinates beyond this, in either direction, are refused.
inline constexpr int32_t kMemImgMaxVertexCoordinate = 8192;

/// Fills the triangle `vertices` (any order, either orientation). Rows run from the top vertex's row to the row
/// before the bottom vertex's; each row's span includes both edge pixels. With a `source` (same colour type as
/// `dest`), each pixel shows the texel under its (u, v) without filtering, and pixels whose texel falls outside
/// the source are left alone; `transparency` non-zero skips transparent texels when the source has a transparent
/// colour; `blend_graph` (null for none) is one byte per texel, read at the texel, and must cover the source.
/// Without a source the triangle is filled with `colour`, a pixel in the destination's format, tinted by the bright
/// colour once; `transparency` and `blend_graph` are then not read.
/// Refused: a destination with a palette or an alpha channel, three vertices on one line, a coordinate beyond
/// `kMemImgMaxVertexCoordinate`.
void MemImg_DrawTexturedTriangle(MEMIMG* dest, const MEMIMG* source, const MEMIMGVERTEX* vertices, int transparency,
                                 const MEMIMG* blend_graph, uint32_t colour);

/// Where the source's top-left, top-right, bottom-left and bottom-right corners land, in destination pixels.
struct MemImgQuadCorners {
  struct {
    int32_t x, y;
  } point[4];
};

/// Maps the whole `source` onto the quadrangle `corners` as two triangles that share the top-right to bottom-left
/// diagonal, whose pixels are therefore drawn twice. Swapped corners mirror the image. Returns 0.
[[nodiscard]] int MemImg_DrawQuad(MEMIMG* dest, const MEMIMG* source, const MemImgQuadCorners* corners,
                                  int transparency, const MEMIMG* blend_graph);

}  // namespace ReZev
