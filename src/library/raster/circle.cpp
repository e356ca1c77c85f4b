// Circles by midpoint stepping over one octant, mirrored into the other seven: single points for the outline,
// row spans marked once each for the filled disc.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "library/raster/draw_setup.h"
#include "library/raster/shape_canvas.h"
#include "library/raster/shapes.h"

namespace ReZev {

namespace {

using Wide = __int128;

/// The largest q with q * q <= n, for 0 <= n < 2^66.
int64_t SquareRootFloor(Wide n) {
  auto q = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
  while (q > 0 && Wide{q} * q > n) --q;
  while (Wide{q + 1} * (q + 1) <= n) ++q;
  return q;
}

/// The octant's walk: x counts up from 0, y down from the radius, and f is the decision value of the position,
/// 2 (x + 1)^2 + y^2 + (y - 1)^2 - 2 r^2 (positive when the midpoint below the next column lies outside).
///
/// A step keeps y exactly when (2y - 1)^2 < 4 r^2 - 1 - 4 x^2 holds at the next column; as y never has to drop
/// by more than one while the walk is still under the diagonal, the y of every step from x = 1 on is the largest
/// y with that property at its own column. That lets the walk jump over the steps whose rows all miss the draw
/// area, which for a huge circle crossing a small area are nearly all of them.
struct OctantWalk {
  int64_t r, x = 0, y, f;

  explicit OctantWalk(int64_t radius) : r(radius), y(radius), f(3 - 2 * radius) {}

  void Step() {
    if (f >= 0) {
      --y;
      f -= 4 * y;
    }
    ++x;
    f += 4 * x + 2;
  }

  /// The walk's y at column `at` (>= 1), valid while the walk has not passed the diagonal.
  int64_t RowAt(int64_t at) const {
    const Wide room = Wide{4} * r * r - 1 - Wide{4} * at * at;
    if (room < 2) return 0;  // Past the circle's side: no row is left.
    return (SquareRootFloor(room - 1) + 1) / 2;
  }

  /// The first column after x whose y is at most `row`.
  int64_t FirstColumnAtOrBelow(int64_t row) const {
    const Wide need = Wide{4} * r * r - 1 - Wide{2 * row + 1} * (2 * row + 1);  // 4 x^2 must reach this.
    if (need <= 0) return x + 1;
    const Wide square = (need + 3) / 4;
    return std::max(x + 1, SquareRootFloor(square - 1) + 1);
  }

  /// Takes the walk to column `at` as if it had stepped there; false when the walk ends before it.
  bool JumpTo(int64_t at) {
    const int64_t row = RowAt(at);
    if (row < 1 || row < at) return false;
    x = at, y = row;
    f = static_cast<int64_t>(Wide{2} * (x + 1) * (x + 1) + Wide{y} * y + Wide{y - 1} * (y - 1) - Wide{2} * r * r);
    return true;
  }
};

/// The rows a step can touch lie at cy - fy + k and cy - k, for k = x and k = y: each of the two lies in the draw
/// area for one range of k.
struct RowRanges {
  int64_t lower_lo, lower_hi;  // cy - fy + k inside
  int64_t upper_lo, upper_hi;  // cy - k inside

  RowRanges(const MemImgRect& area, int64_t cy, int64_t fy)
      : lower_lo(area.y1 - cy + fy),
        lower_hi(area.y2 - 1 - cy + fy),
        upper_lo(cy - area.y2 + 1),
        upper_hi(cy - area.y1) {}

  bool Holds(int64_t k) const { return (k >= lower_lo && k <= lower_hi) || (k >= upper_lo && k <= upper_hi); }
};

/// The next column at which a step of `walk` touches a row of the area, or -1 when none does.
int64_t NextTouchingColumn(const OctantWalk& walk, const RowRanges& rows) {
  int64_t next = -1;
  const auto consider = [&next](int64_t column) {
    if (next < 0 || column < next) next = column;
  };
  for (const auto& [lo, hi] : {std::pair{rows.lower_lo, rows.lower_hi}, std::pair{rows.upper_lo, rows.upper_hi}}) {
    if (lo > hi) continue;
    if (hi > walk.x) consider(std::max(lo, walk.x + 1));
    // y only decreases: a range still below it is reached at the first column whose y is at most its top.
    if (hi >= 1 && walk.y > hi) consider(walk.FirstColumnAtOrBelow(hi));
  }
  return next;
}

}  // namespace

void MemImg_DrawCircle(MEMIMG* dest, int cx_in, int cy_in, int radius, uint32_t colour, int fill, int right_inset,
                       int bottom_inset) {
  using namespace raster;
  if (!dest || !dest->Store || radius < 0) return;
  const MemImgRect area = raster::WritableArea(*dest);
  const int64_t cx = cx_in, cy = cy_in, r = radius;
  // A circle wholly beside the area draws nothing.
  if (cx + r < area.x1 || cx - r >= area.x2 || cy + r < area.y1 || cy - r >= area.y2) return;
  const auto paint = ConstantPaint::For(*dest, colour);
  if (!paint) return;
  ShapeCanvas canvas(area, *paint);
  if (canvas.Empty() || (fill && !canvas.TakeRowMarks())) return;
  const int64_t fx = right_inset != 0, fy = bottom_inset != 0;
  const RowRanges rows(area, cy, fy);

  OctantWalk walk(r);
  if (fill) {
    if (fy == 0) canvas.Row(cy, cx - r, cx - fx + r);
    if (walk.f >= 0) {
      canvas.Row(cy - fy + r, cx, cx - fx);
      canvas.Row(cy - r, cx, cx - fx);
    }
  } else {
    if (fy == 0) {
      canvas.Point(cx - r, cy);
      canvas.Point(cx - fx + r, cy);
    }
    if (fx == 0) {
      canvas.Point(cx, cy - fy + r);
      canvas.Point(cx, cy - r);
    }
  }
  // The first step adds 6 whatever y does, as the later ones add 4x + 2 with the new x.
  walk.Step();
  while (walk.y >= 1 && walk.y >= walk.x) {
    const int64_t x = walk.x, y = walk.y;
    if (!rows.Holds(x) && !rows.Holds(y)) {
      const int64_t next = NextTouchingColumn(walk, rows);
      if (next < 0 || !walk.JumpTo(next)) break;
      continue;
    }
    if (fill) {
      canvas.Row(cy - fy + x, cx - y, cx - fx + y);
      canvas.Row(cy - x, cx - y, cx - fx + y);
      if (walk.f >= 0) {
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
    walk.Step();
  }
}

}  // namespace ReZev
