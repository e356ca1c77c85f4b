#pragma once

// The rotated and scaled blit: a source turned by an angle about its centre pixel, scaled along its own axes,
// sampled nearest in 2^18 fixed point, in the current software draw state. Main thread only: the row tables it
// fills are shared by every call.

#include "library/graphics/mem_img.h"

namespace ReZev {

/// Draws `source` with its centre pixel (width / 2, height / 2) at (x, y), turned clockwise by `angle` radians
/// and scaled by `scale_x` and `scale_y` along its own axes. `transparency` non-zero skips transparent pixels when
/// the source has a transparent colour; `blend_graph` (null for none) is read at source coordinates and must
/// cover the source. `turn_x` and `turn_y` non-zero mirror the image about its own axes; it is then drawn as a
/// free quadrangle over its corners. Refused, drawing nothing: source and destination of different colour types,
/// a destination with a palette or an alpha channel, a scale that is zero or not finite, and positions and sizes
/// of 8192 pixels or more.
/// Writes land only inside both the draw area and the destination. The result carries no status and is 0.
[[nodiscard]] int MemImg_BlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scale_x,
                                     float scale_y, int transparency, int turn_x, int turn_y,
                                     const MEMIMG* blend_graph);

}  // namespace ReZev
