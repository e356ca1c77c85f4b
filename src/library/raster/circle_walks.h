#pragma once
// The integer walk of a circle, shared by the software and the GPU shape drawers so that every renderer steps
// the same pixels. Its terms are 64-bit, so any int radius walks right, and the steps whose pixels all miss the
// draw area are jumped over, so that a huge circle crossing a small area costs about as much as a small one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ReZev {

namespace circle_walk {

using Wide = __int128;

/// The largest q with q * q <= n, for 0 <= n < 2^66.
inline int64_t SquareRootFloor(Wide n) {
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
inline void OfferNextX(const OctantWalk& walk, const Ranges& ranges, Earliest& next) {
  for (int i = 0; i < 2; ++i) {
    if (ranges.lo[i] <= ranges.hi[i] && ranges.hi[i] > walk.x) next.Offer(std::max(ranges.lo[i], walk.x + 1));
  }
}

/// The next column at which k = y may fall into one of `ranges`: y only decreases, so a range still below it is
/// reached at the first column whose y is at most its top.
inline void OfferNextY(const OctantWalk& walk, const Ranges& ranges, Earliest& next) {
  for (int i = 0; i < 2; ++i) {
    if (ranges.lo[i] <= ranges.hi[i] && ranges.hi[i] >= 1 && walk.y > ranges.hi[i]) {
      next.Offer(walk.FirstColumnAtOrBelow(ranges.hi[i]));
    }
  }
}

}  // namespace circle_walk

/// Where the steps of a circle can show. A step at (x, y) touches the rows `rowBelow` + k and `rowAbove` - k for
/// k = x and k = y, and the points on the rows of k = y lie on the columns `columnRight` + x and `columnLeft` - x.
/// A disc draws the rows of k = y only at the step that ends them; an outline draws points.
struct CircleSight {
  circle_walk::Ranges rows, columns;
  bool fill;

  /// `rowBelow`, `columnRight`: the centre as the lower and right halves see it (moved by their insets).
  static CircleSight Of(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t columnRight,
                        int64_t columnLeft, int64_t rowBelow, int64_t rowAbove, bool fill) {
    return {{top, bottom, rowBelow, rowAbove}, {left, right, columnRight, columnLeft}, fill};
  }
  /// Every step shows.
  static CircleSight Everywhere() {
    constexpr int64_t kFar = INT64_MAX / 4;
    return Of(-kFar, -kFar, kFar, kFar, 0, 0, 0, 0, false);
  }
};

/// Visits the (x, y) offsets of the first octant of the midpoint circle of radius r in walk order, from (0, r) to
/// the diagonal, with `lastInRow`: true when the walk leaves row y after this step (the widest offset of that
/// row). The steps that cannot show in `sight` are left out (all of them when the sight is `Everywhere`): every
/// step that draws a pixel inside the area is visited, with the values plain stepping would give it.
template <class Visit>
void WalkCircle(int64_t r, const CircleSight& sight, Visit&& visit) {
  using namespace circle_walk;
  if (r < 0) return;
  OctantWalk walk(r);
  visit(int64_t{0}, r, walk.f >= 0);
  // The first step adds 6 whatever y does, as the later ones add 4x + 2 with the new x.
  walk.Step();
  const Ranges& rows = sight.rows;
  const Ranges& columns = sight.columns;
  while (walk.y >= 1 && walk.y >= walk.x) {
    const int64_t x = walk.x, y = walk.y;
    if (!rows.Holds(x) && (sight.fill || !rows.Holds(y) || !columns.Holds(x))) {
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
      if (sight.fill) {
        next.Offer(y_changes - 1);
      } else {
        OfferNextX(walk, columns, next);
        next.Offer(y_changes);
      }
      // A jump that would pass the walk's end is left to the plain steps, which draw what the end still draws.
      if (next.column > x && walk.JumpTo(next.column)) continue;
    }
    visit(x, y, walk.f >= 0);
    walk.Step();
  }
}

}  // namespace ReZev
