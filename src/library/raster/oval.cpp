// Ovals by a circle walk over the longer radius whose steps along the shorter one are thinned by an
// accumulator; the quadrant it traces is mirrored into the other three.

#include <algorithm>
#include <cstdlib>

#include "library/raster/draw_setup.h"
#include "library/raster/shape_canvas.h"
#include "library/raster/shapes.h"

namespace ReZev {

namespace {

using namespace raster;

/// From (long, 0) to (0, short): u only decreases, v only increases, each by at most 1 a step.
struct QuadrantWalk {
  int64_t u, v = 0;
  int64_t d, e;
  int64_t m = 0, q, r;

  QuadrantWalk(int64_t long_radius, int64_t short_radius)
      : u(long_radius),
        d(3 - 2 * long_radius),
        e(3 - 4 * long_radius),
        q(long_radius * long_radius / short_radius),
        r(short_radius) {}

  bool AdvanceV() {
    m += r;
    if (m < q) return false;
    m -= q;
    ++v;
    return true;
  }

  /// The sideways steps of a run that leave v as it is change d, e and the accumulator by the same amounts each
  /// and plot nothing; all but the last are taken at once, so that a thin oval's long runs do not take a step per
  /// unit of the accumulator.
  void SkipSideways() {
    const int64_t d_step = 4 * v + 2;
    const int64_t starting_below = (-d + d_step - 1) / d_step;  // The steps of the run that start with d < 0.
    const int64_t keeping_v = (q - 1 - m) / r;                  // The steps after which v is still the same.
    const int64_t skip = std::min(starting_below - 1, keeping_v);
    if (skip <= 0) return;
    m += skip * r;
    d += skip * d_step;
    e += skip * 4 * v;
  }

  struct Moved {
    bool any, v;
  };
  Moved Step() {
    if (d < 0) {
      SkipSideways();
      const bool up = AdvanceV();
      d += 4 * v + 2;
      e += 4 * v;
      return {up, up};
    }
    --u;
    if (e >= 0) {
      d -= 4 * u;
      e += 2 - 4 * u;
      return {true, false};
    }
    const bool up = AdvanceV();
    d += 4 * (v - u) + 2;
    e += 4 * (v - u) + 2;
    return {true, up};
  }
};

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
  if (fill && wide) {
    if (bi == 0) canvas.Row(y, x - big, x + big - ri);
    for (;;) {
      const auto moved = walk.Step();
      if (walk.u < 0) break;
      if (!moved.v) continue;
      canvas.Row(y + walk.v - bi, x - walk.u, x + walk.u - ri);
      canvas.Row(y - walk.v, x - walk.u, x + walk.u - ri);
    }
  } else if (fill) {
    for (;;) {
      // Each row takes the widest half-width the walk has on it: the one before u steps down.
      if (walk.d >= 0) {
        canvas.Row(y - walk.u, x - walk.v, x + walk.v - ri);
        canvas.Row(y + walk.u - bi, x - walk.v, x + walk.v - ri);
      }
      walk.Step();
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
      if (!moved.any) continue;
      canvas.Point(x - walk.u, y + walk.v - bi);
      canvas.Point(x + walk.u - ri, y + walk.v - bi);
      canvas.Point(x - walk.u, y - walk.v);
      canvas.Point(x + walk.u - ri, y - walk.v);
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
      if (!moved.any) continue;
      canvas.Point(x + walk.v - ri, y - walk.u);
      canvas.Point(x + walk.v - ri, y + walk.u - bi);
      canvas.Point(x - walk.v, y - walk.u);
      canvas.Point(x - walk.v, y + walk.u - bi);
    }
    if (bi == 0) {
      canvas.Point(x - walk.v, y);
      canvas.Point(x + walk.v - ri, y);
    }
  }
}

}  // namespace ReZev
