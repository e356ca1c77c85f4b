#pragma once

// Blits between software images in the current software draw state (draw area, blend mode and parameter,
// bright colour, blend-graph table). Writes land only inside both the draw area and the destination; a request
// that cannot be drawn leaves the destination as it was. Main thread only.

#include "library/graphics/mem_img.h"

namespace ReZev {

/// Draws the whole `source` at its own size with its top-left pixel at (x, y). `transparency` non-zero skips
/// transparent pixels when the source has a transparent colour; `blend_graph` (null for none) is one byte per
/// pixel read at source coordinates and must cover the source.
void MemImg_BlitPlain(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparency, const MEMIMG* blend_graph);

/// The stretched blit steps in 16.16: it takes less than this many pixels a side.
inline constexpr int64_t kScaledBlitMaxExtent = 32768;

/// Stretches the whole `source` over `rect` (x1, y1, x2, y2); corners in reverse order mirror that axis.
/// Refused: a width or height of kScaledBlitMaxExtent or more, or a shrink too strong for 16.16 steps.
void MemImg_BlitScaled(MEMIMG* dest, const MEMIMG* source, const MemImgRect* rect, int transparency,
                       const MEMIMG* blend_graph);

}  // namespace ReZev
