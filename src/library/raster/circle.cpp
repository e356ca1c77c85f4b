// Circles by midpoint stepping over one octant, mirrored into the other seven: single points for the outline,
// row spans marked once each for the filled disc.

#include <cstdint>

#include "library/raster/circle_walks.h"
#include "library/raster/draw_setup.h"
#include "library/raster/shape_canvas.h"
#include "library/raster/shapes.h"

namespace ReZev {

void MemImg_DrawCircle(MEMIMG* dest, int cx_in, int cy_in, int radius, uint32_t colour, int fill, int right_inset,
                       int bottom_inset) {
  using namespace raster;
  if (!dest || !dest->Store || radius < 0) return;
  const MemImgRect area = raster::WritableArea(*dest);
  const int64_t cx = cx_in, cy = cy_in, r = radius;
  const int64_t fx = right_inset != 0, fy = bottom_inset != 0;
  // A circle wholly beside the area draws nothing. The insets move the right and lower halves one pixel back, which
  // at radius 0 puts them before the centre.
  if (cx + r < area.x1 || cx - fx - r >= area.x2 || cy + r < area.y1 || cy - fy - r >= area.y2) return;
  const auto paint = ConstantPaint::For(*dest, colour);
  if (!paint) return;
  ShapeCanvas canvas(area, *paint);
  if (canvas.Empty() || (fill && !canvas.TakeRowMarks())) return;
  // A step touches the rows cy - fy + k and cy - k for k = x and k = y; the points on the rows of k = y lie on the
  // columns cx - x and cx - fx + x.
  const auto sight = CircleSight::Of(area.x1, area.y1, area.x2, area.y2, cx - fx, cx, cy - fy, cy, fill != 0);
  WalkCircle(r, sight, [&](int64_t x, int64_t y, bool last_in_row) {
    if (x == 0) {
      if (fill) {
        if (fy == 0) canvas.Row(cy, cx - r, cx - fx + r);
        if (last_in_row) {
          canvas.Row(cy - fy + r, cx, cx - fx);
          canvas.Row(cy - r, cx, cx - fx);
        }
        return;
      }
      if (fy == 0) {
        canvas.Point(cx - r, cy);
        canvas.Point(cx - fx + r, cy);
      }
      if (fx == 0) {
        canvas.Point(cx, cy - fy + r);
        canvas.Point(cx, cy - r);
      }
      return;
    }
    if (fill) {
      canvas.Row(cy - fy + x, cx - y, cx - fx + y);
      canvas.Row(cy - x, cx - y, cx - fx + y);
      if (last_in_row) {
        canvas.Row(cy - fy + y, cx - x, cx - fx + x);
        canvas.Row(cy - y, cx - x, cx - fx + x);
      }
    } else {
      canvas.Point(cx - y, cy - fy + x);
      canvas.Point(cx - fx + y, cy - fy + x);
      canvas.Point(cx - y, cy - x);
      canvas.Point(cx - fx + y, cy - x);
      canvas.Point(cx - x, cy - fy + y);
      canvas.Point(cx - fx + x, cy - fy + y);
      canvas.Point(cx - x, cy - y);
      canvas.Point(cx - fx + x, cy - y);
    }
  });
}

}  // namespace ReZev
