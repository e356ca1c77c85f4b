// Ovals by a circle walk over the longer radius whose steps along the shorter one are thinned by an
// accumulator; the quadrant it traces is mirrored into the other three.

#include <algorithm>
#include <cstdlib>

#include "library/raster/circle_walks.h"
#include "library/raster/draw_setup.h"
#include "library/raster/shape_canvas.h"
#include "library/raster/shapes.h"

namespace ReZev {

namespace {

using namespace raster;

constexpr int64_t kMaxSquare = INT32_MAX;

}  // namespace

void MemImg_DrawOval(MEMIMG* dest, int x_in, int y_in, int radius_x, int radius_y, uint32_t colour, int fill,
                     int right_inset, int bottom_inset) {
  if (!dest || !dest->Store || radius_x == 0 || radius_y == 0) return;
  const int64_t rx = std::abs(int64_t{radius_x}), ry = std::abs(int64_t{radius_y});
  const bool wide = rx >= ry;
  const int64_t long_radius = wide ? rx : ry, short_radius = wide ? ry : rx;
  if (long_radius * long_radius > kMaxSquare) return;
  const MemImgRect area = WritableArea(*dest);
  const auto paint = ConstantPaint::For(*dest, colour);
  if (!paint) return;
  ShapeCanvas canvas(area, *paint);
  if (canvas.Empty() || (fill && !canvas.TakeRowMarks())) return;

  const int64_t x = x_in, y = y_in, ri = right_inset, bi = bottom_inset, big = long_radius;
  QuadrantWalk walk(long_radius, short_radius);
  // The steps whose pixels all miss the draw area are jumped over.
  const auto sight = OvalSight::Of(area.x1, area.y1, area.x2, area.y2, x - ri, x, y - bi, y, wide, fill != 0);
  if (fill && wide) {
    if (bi == 0) canvas.Row(y, x - big, x + big - ri);
    for (;;) {
      const auto moved = walk.Step();
      if (walk.u < 0) break;
      if (moved.v) {
        canvas.Row(y + walk.v - bi, x - walk.u, x + walk.u - ri);
        canvas.Row(y - walk.v, x - walk.u, x + walk.u - ri);
      }
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    }
  } else if (fill) {
    for (;;) {
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
      // Each row takes the widest half-width the walk has on it: the one before u steps down.
      if (walk.d >= 0) {
        canvas.Row(y - walk.u, x - walk.v, x + walk.v - ri);
        canvas.Row(y + walk.u - bi, x - walk.v, x + walk.v - ri);
      }
      (void)walk.Step();  // Where the walk lands is read from the walk.
      if (walk.u < 0) break;
    }
  } else if (wide) {
    if (bi == 0) {
      canvas.Point(x - big, y);
      canvas.Point(x + big - ri, y);
    }
    for (;;) {
      const auto moved = walk.Step();
      if (walk.u <= 0) break;
      if (moved.any) {
        canvas.Point(x - walk.u, y + walk.v - bi);
        canvas.Point(x + walk.u - ri, y + walk.v - bi);
        canvas.Point(x - walk.u, y - walk.v);
        canvas.Point(x + walk.u - ri, y - walk.v);
      }
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    }
    if (ri == 0) {
      canvas.Point(x, y - walk.v);
      canvas.Point(x, y + walk.v - bi);
    }
  } else {
    if (ri == 0) {
      canvas.Point(x, y - big);
      canvas.Point(x, y + big - bi);
    }
    for (;;) {
      const auto moved = walk.Step();
      if (walk.u <= 0) break;
      if (moved.any) {
        canvas.Point(x + walk.v - ri, y - walk.u);
        canvas.Point(x + walk.v - ri, y + walk.u - bi);
        canvas.Point(x - walk.v, y - walk.u);
        canvas.Point(x - walk.v, y + walk.u - bi);
      }
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    }
    if (bi == 0) {
      canvas.Point(x - walk.v, y);
      canvas.Point(x + walk.v - ri, y);
    }
  }
}

}  // namespace ReZev
