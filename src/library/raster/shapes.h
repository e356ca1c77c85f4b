#pragma once

// Boxes, lines, circles and ovals of one colour in the current software draw state (draw area, blend mode and
// parameter, bright colour). The colour is a pixel of the destination's format: on a 16-bit image only its low
// 16 bits count. The bright colour scales each channel by (channel x bright) >> 8, and mode 10 inverts the
// tinted colour. Writes land only inside both the draw area and the destination; a destination with a palette
// is never drawn on. Main thread only.

#include <cstdint>

#include "library/graphics/mem_img.h"

namespace ReZev {

/// Fills `rect` (x2 and y2 exclusive, corners in any order), or the whole image when null. A destination with
/// an alpha channel is refused.
void MemImg_FillBox(MEMIMG* dest, const MemImgRect* rect, uint32_t colour);

/// One line from (x1, y1) toward (x2, y2); the end point itself is not drawn, so consecutive lines of an outline
/// change each corner once.
void MemImg_DrawLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t colour);

/// One record of a line list: the two points and the colour; the sixth field is not read.
struct MemImgLineRecord {
  int32_t x1, y1, x2, y2;
  int32_t colour;
  int32_t blend_param;
};

/// Draws `count` lines in order; nothing for a count of 0 or less.
void MemImg_DrawLineList(MEMIMG* dest, const MemImgLineRecord* records, int count);

/// A circle of `radius` around (cx, cy), filled when `fill` is non-zero. A non-zero `right_inset` moves the right
/// half one pixel left and `bottom_inset` the lower half one row up, for shapes of even size. A filled circle
/// changes each pixel once; an outline changes the points where its octants meet more than once. A negative
/// radius draws nothing.
void MemImg_DrawCircle(MEMIMG* dest, int cx, int cy, int radius, uint32_t colour, int fill, int right_inset,
                       int bottom_inset);

/// An axis-aligned ellipse around (x, y) with the absolute values of the radii, filled when `fill` is non-zero.
/// The insets are subtracted from the x of the right half and the y of the lower half. Nothing for a radius of
/// 0, or radii so large that the square of the longer one leaves 32 bits.
void MemImg_DrawOval(MEMIMG* dest, int x, int y, int radius_x, int radius_y, uint32_t colour, int fill, int right_inset,
                     int bottom_inset);

}  // namespace ReZev
