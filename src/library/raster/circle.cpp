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

/// The values of k for which one of two places, c1 + k and c2 - k, lies inside [low, high): each for one range.
struct Ranges {
  int64_t lo[2], hi[2];

  Ranges(int64_t low, int64_t high, int64_t c1, int64_t c2)
      : lo{low - c1, c2 - high + 1}, hi{high - 1 - c1, c2 - low} {}

  bool Holds(int64_t k) const { return (k >= lo[0] && k <= hi[0]) || (k >= lo[1] && k <= hi[1]); }
};

/// Keeps the smallest of the columns offered; -1 while none was.
struct Earliest {
  int64_t column = -1;
  void Offer(int64_t at) {
    if (column < 0 || at < column) column = at;
  }
};

/// The next column after the walk's at which k = x falls into one of `ranges`.
void OfferNextX(const OctantWalk& walk, const Ranges& ranges, Earliest& next) {
  for (int i = 0; i < 2; ++i) {
    if (ranges.lo[i] <= ranges.hi[i] && ranges.hi[i] > walk.x) next.Offer(std::max(ranges.lo[i], walk.x + 1));
  }
}

/// The next column at which k = y may fall into one of `ranges`: y only decreases, so a range still below it is
/// reached at the first column whose y is at most its top.
void OfferNextY(const OctantWalk& walk, const Ranges& ranges, Earliest& next) {
  for (int i = 0; i < 2; ++i) {
    if (ranges.lo[i] <= ranges.hi[i] && ranges.hi[i] >= 1 && walk.y > ranges.hi[i]) {
      next.Offer(walk.FirstColumnAtOrBelow(ranges.hi[i]));
    }
  }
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
  // A step touches the rows cy - fy + k and cy - k for k = x and k = y; the points on the rows of k = y lie on the
  // columns cx - x and cx - fx + x.
  const Ranges rows(area.y1, area.y2, cy - fy, cy), columns(area.x1, area.x2, cx - fx, cx);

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
    if (!rows.Holds(x) && (fill || !rows.Holds(y) || !columns.Holds(x))) {
      Earliest next;
      OfferNextX(walk, rows, next);
      if (!rows.Holds(y)) {
        OfferNextY(walk, rows, next);
        if (next.column < 0 || !walk.JumpTo(next.column)) break;
        continue;
      }
      // Only the rows of y are touched. Of the steps that keep this y the disc draws at the last alone (where f
      // turns non-negative), the outline where its columns meet the area.
      const int64_t y_changes = walk.FirstColumnAtOrBelow(y - 1);
      if (fill) {
        next.Offer(y_changes - 1);
      } else {
        OfferNextX(walk, columns, next);
        next.Offer(y_changes);
      }
      // A jump that would pass the walk's end is left to the plain steps, which draw what the end still draws.
      if (next.column > x && walk.JumpTo(next.column)) continue;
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
