#pragma once
// The integer walks of circles and ovals, shared by the software and the GPU shape drawers so that every renderer
// steps the same pixels. Their terms are 64-bit, so any int radius walks right, and the steps whose pixels all
// miss the draw area can be jumped over, so that a huge shape crossing a small area costs about as much as a small
// one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ReZev {

namespace circle_walk {

using Wide = __int128;

/// The largest q with q * q <= n, for 0 <= n < 2^66.
[[nodiscard]] inline int64_t SquareRootFloor(Wide n) {
  auto q = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
  while (q > 0 && Wide{q} * q > n) --q;
  while (Wide{q + 1} * (q + 1) <= n) ++q;
  return q;
}

/// The largest k in [low, high] at which `holds` is true, for a test that holds at low and, once it fails, fails for
/// every larger k. `holds(low)` itself is not asked.
template <class Holds>
[[nodiscard]] int64_t LastHolding(int64_t low, int64_t high, Holds&& holds) {
  while (low < high) {
    const int64_t mid = low + (high - low + 1) / 2;
    if (holds(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

/// The length of a run of diagonal steps, at most `most`, that starts where the decision value that ends it is
/// `below` (< 0) and whose steps add `slope`, `slope` + 4, ... to it: k steps add k `slope` + 2 k (k + 1), and the
/// run goes on while the value before its last step is still below 0.
[[nodiscard]] inline Wide DiagonalRunSum(int64_t k, int64_t slope) { return Wide{k} * slope + Wide{2} * k * (k + 1); }
[[nodiscard]] inline int64_t DiagonalRunLength(int64_t below, int64_t slope, int64_t most) {
  return LastHolding(0, most, [&](int64_t k) { return below + DiagonalRunSum(k - 1, slope) < 0; });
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
  [[nodiscard]] int64_t RowAt(int64_t at) const {
    const Wide room = Wide{4} * r * r - 1 - Wide{4} * at * at;
    if (room < 2) return 0;  // Past the circle's side: no row is left.
    return (SquareRootFloor(room - 1) + 1) / 2;
  }

  /// The first column after x whose y is at most `row`.
  [[nodiscard]] int64_t FirstColumnAtOrBelow(int64_t row) const {
    const Wide need = Wide{4} * r * r - 1 - Wide{2 * row + 1} * (2 * row + 1);  // 4 x^2 must reach this.
    if (need <= 0) return x + 1;
    const Wide square = (need + 3) / 4;
    return std::max(x + 1, SquareRootFloor(square - 1) + 1);
  }

  /// Takes the walk to column `at` as if it had stepped there; false when the walk ends before it.
  [[nodiscard]] bool JumpTo(int64_t at) {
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

  [[nodiscard]] bool Holds(int64_t k) const { return (k >= lo[0] && k <= hi[0]) || (k >= lo[1] && k <= hi[1]); }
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
  [[nodiscard]] static CircleSight Of(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t columnRight,
                                      int64_t columnLeft, int64_t rowBelow, int64_t rowAbove, bool fill) {
    return {{top, bottom, rowBelow, rowAbove}, {left, right, columnRight, columnLeft}, fill};
  }
  /// Every step shows.
  [[nodiscard]] static CircleSight Everywhere() {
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

namespace oval_walk {

using circle_walk::Wide;
using Unsigned = unsigned __int128;

/// The sum of floor((a i + b) / m) over i = 0 .. n - 1.
[[nodiscard]] inline Unsigned FloorSum(Unsigned n, Unsigned m, Unsigned a, Unsigned b) {
  Unsigned sum = 0;
  for (;;) {
    if (a >= m) {
      sum += n * (n - 1) / 2 * (a / m);
      a %= m;
    }
    if (b >= m) {
      sum += n * (b / m);
      b %= m;
    }
    const Unsigned top = a * n + b;
    if (top < m) return sum;
    n = top / m;
    b = top % m;
    std::swap(m, a);
  }
}

}  // namespace oval_walk

/// The walk of a quarter ellipse: a circle walk over the longer radius R whose steps along the shorter radius r are
/// thinned by an accumulator. It runs from (u, v) = (R, 0) to (0, r): u only decreases, v only increases, each by
/// at most 1 a step. Every accumulator step (a step that may advance v) counts in w.
///
/// The decision values are functions of the place alone: after w accumulator steps v is w r / Q (Q = R^2 / r,
/// both divisions rounded down), and with S(w) the sum of v over those steps,
///   d = 3 - 2R + 2w + 4 S(w) - 2 (R - 1 + u)(R - u),   e = d - 2w - 2u.
/// As both grow with u and with w, the walk follows the curve where they change sign: while u falls by at most
/// one a column, the u at which it enters column w is the largest u with d(u, w - 1) < 0; while w grows by at most
/// one a row, the w at which it enters row u is the smallest w with e(u + 1, w) >= 0. `SkipUntil` jumps along
/// either, or along a run of diagonal steps between them, which lets a huge oval cross a small area in a few steps.
struct QuadrantWalk {
  using Wide = circle_walk::Wide;
  int64_t R, r, Q;
  int64_t u, v = 0, w = 0, m = 0, d, e;
  /// What the last step changed: an accumulator step, a step of u.
  bool last_w = false, last_u = false;
  /// Jumps need w, which ends at about Q (v reaches r as u reaches 0): up to 2^62 for every radius an int holds,
  /// so that w and the columns a jump tries, at most 2^60 beyond it, keep within 64 bits. Longer radii walk step by
  /// step.
  bool jumping;

  QuadrantWalk(int64_t long_radius, int64_t short_radius)
      : R(long_radius),
        r(short_radius),
        Q(static_cast<int64_t>(Wide{long_radius} * long_radius / short_radius)),
        u(long_radius),
        d(3 - 2 * long_radius),
        e(3 - 4 * long_radius),
        jumping(long_radius >= kLeastJumpingRadius && Q <= kMostJumpingQ) {}

  [[nodiscard]] bool AdvanceV() {
    w += jumping;
    m += r;
    if (m < Q) return false;
    m -= Q;
    ++v;
    return true;
  }

  /// The sideways steps of a run that leave v as it is change d, e and the accumulator by the same amounts each
  /// and plot nothing; all but the last are taken at once, so that a thin oval's long runs do not take a step per
  /// unit of the accumulator.
  void SkipSideways() {
    const int64_t d_step = 4 * v + 2;
    const int64_t starting_below = (-d + d_step - 1) / d_step;  // The steps of the run that start with d < 0.
    const int64_t keeping_v = (Q - 1 - m) / r;                  // The steps after which v is still the same.
    const int64_t skip = std::min(starting_below - 1, keeping_v);
    if (skip <= 0) return;
    if (jumping) w += skip;
    m += skip * r;
    d += skip * d_step;
    e += skip * 4 * v;
  }

  struct Moved {
    bool any, v;
  };
  [[nodiscard]] Moved Step() {
    if (d < 0) {
      SkipSideways();
      const bool up = AdvanceV();
      d += 4 * v + 2;
      e += 4 * v;
      last_w = true, last_u = false;
      return {up, up};
    }
    --u;
    last_u = true;
    if (e >= 0) {
      d -= 4 * u;
      e += 2 - 4 * u;
      last_w = false;
      return {true, false};
    }
    const bool up = AdvanceV();
    d += 4 * (v - u) + 2;
    e += 4 * (v - u) + 2;
    last_w = true;
    return {true, up};
  }

  /// Jumps as far as it safely can, without drawing, while `shows` (a test of u and v that, once true, stays true
  /// for the rest of the walk) stays false; nothing when it already holds. The walk lands where plain steps would
  /// have taken it. True when it moved.
  template <class Shows>
  [[nodiscard]] bool SkipUntil(Shows&& shows) {
    if (!jumping || shows(u, v)) return false;
    if (last_w && w >= 1 && u >= 2 && u == EnteringU(w - 1)) return JumpAlongColumns(shows);
    if (last_u && u >= 2 && w >= u - 1 && EntersRowAt(u, w)) return JumpAlongRows(shows);
    return JumpAlongDiagonal(shows);
  }

  /// Sets the walk to (u, w) as plain steps would have left it on entering there.
  void Place(int64_t at_u, int64_t at_w) {
    u = at_u, w = at_w;
    v = VAt(at_w);
    m = static_cast<int64_t>(Wide{at_w} * r - Wide{v} * Q);
    d = static_cast<int64_t>(DAt(at_u, at_w));
    e = static_cast<int64_t>(EAt(at_u, at_w));
  }

  [[nodiscard]] int64_t VAt(int64_t at_w) const { return static_cast<int64_t>(Wide{at_w} * r / Q); }
  [[nodiscard]] Wide SumOfV(int64_t at_w) const {
    return static_cast<Wide>(oval_walk::FloorSum(static_cast<oval_walk::Unsigned>(at_w) + 1,
                                                 static_cast<oval_walk::Unsigned>(Q),
                                                 static_cast<oval_walk::Unsigned>(r), 0));
  }
  [[nodiscard]] Wide DAt(int64_t at_u, int64_t at_w) const {
    return 3 - Wide{2} * R + Wide{2} * at_w + 4 * SumOfV(at_w) - Wide{2} * (R - 1 + at_u) * (R - at_u);
  }
  [[nodiscard]] Wide EAt(int64_t at_u, int64_t at_w) const { return DAt(at_u, at_w) - Wide{2} * at_w - Wide{2} * at_u; }

 private:
  static constexpr int64_t kLeastJumpingRadius = 8;
  // The square of 2^31, the longest radius an int gives, over the shortest radius, 1: the thinnest ovals jump too
  // (a step each, the longest of them held a frame for a minute).
  static constexpr int64_t kMostJumpingQ = int64_t{1} << 62;

  /// The largest u >= 0 with d(u, at_w) < 0, or -1: where the walk enters column at_w + 1.
  [[nodiscard]] int64_t EnteringU(int64_t at_w) const {
    // d < 0 exactly when 2 u (u - 1) < room.
    const Wide room = -(3 - Wide{2} * R + Wide{2} * at_w + 4 * SumOfV(at_w)) + Wide{2} * R * R - Wide{2} * R;
    if (room <= 0) return -1;
    int64_t q = (circle_walk::SquareRootFloor(2 * room) + 1) / 2 + 1;
    while (q > 0 && Wide{2} * q * (q - 1) >= room) --q;
    while (Wide{2} * (q + 1) * q < room) ++q;
    return q;
  }

  /// Whether w is where the walk enters row at_u, EnteringW(at_u + 1), found with two values of e.
  [[nodiscard]] bool EntersRowAt(int64_t at_u, int64_t at_w) const {
    return EAt(at_u + 1, at_w) >= 0 && (at_w == 0 || EAt(at_u + 1, at_w - 1) < 0);
  }

  /// The smallest w >= 0 with e(at_u, w) >= 0: where the walk enters row at_u - 1.
  [[nodiscard]] int64_t EnteringW(int64_t at_u) const {
    int64_t low = 0, high = 1;
    while (EAt(at_u, high) < 0) {
      low = high;
      if (high >= kFarthestW) return kFarthestW;
      high = high > kFarthestW / 2 ? kFarthestW : high * 2;
    }
    while (low < high) {
      const int64_t mid = low + (high - low) / 2;
      if (EAt(at_u, mid) >= 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  }
  // Past the end of every walk, which ends at about Q: the rows of the thinnest ovals are entered up there too.
  static constexpr int64_t kFarthestW = int64_t{3} << 61;
  static constexpr int64_t kFarthestColumnStep = int64_t{1} << 60;

  /// While u falls by at most one a column the walk enters column c at u = EnteringU(c - 1). With the curve's
  /// real u, the root of 2 u (u - 1) = room, the fall from one column to the next is below one when the room's
  /// fall there, 2 + 4 v, is at most 4 (u - 1), and it only grows along the walk: so when that holds at column
  /// c - 2, every column up to c is entered that way.
  [[nodiscard]] bool ColumnsHoldTo(int64_t c) const {
    if (c < 2) return true;
    const int64_t at = EnteringU(c - 2);
    return EnteringU(c) >= 2 && 2 + 4 * VAt(c - 1) <= 4 * (at - 1);
  }

  template <class Shows>
  [[nodiscard]] bool JumpAlongColumns(Shows&& shows) {
    const int64_t from = w;
    // The farthest column known to be entered on the curve, by doubling and then halving the distance.
    int64_t good = from, step = 1;
    while (step < kFarthestColumnStep && ColumnsHoldTo(from + step)) good = from + step, step *= 2;
    good = circle_walk::LastHolding(good, from + step - 1, [&](int64_t c) { return ColumnsHoldTo(c); });
    // The farthest column up to it whose entry does not show yet.
    const int64_t low =
        circle_walk::LastHolding(from, good, [&](int64_t c) { return !shows(EnteringU(c - 1), VAt(c)); });
    if (low <= from) return false;
    Place(EnteringU(low - 1), low);
    last_w = true, last_u = false;
    return true;
  }

  /// While w grows by at most one a row the walk enters row u at w = EnteringW(u + 1). With the curve's real w,
  /// where 4 S(w) meets the room the row leaves, the growth from row u to u - 1 is below one when the room's
  /// growth, 4u - 6, is below 4 v there, and it only shrinks along the walk: so when that holds where the jump
  /// starts, and the first row grows by at most one, every row after is entered that way. There d stays >= 0,
  /// so that every step lowers u, as long as w >= u - 1 where the jump starts.
  template <class Shows>
  [[nodiscard]] bool JumpAlongRows(Shows&& shows) {
    const int64_t from = u;
    const int64_t next = EnteringW(from);
    if (next - w > 1 || 4 * from - 6 >= 4 * VAt(next)) return false;
    // The farthest row (the smallest u, at least 1) whose entry does not show yet.
    int64_t low = 1, high = from;
    while (low < high) {
      const int64_t mid = low + (high - low) / 2;
      if (shows(mid, VAt(EnteringW(mid + 1)))) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low >= from) return false;
    Place(low, EnteringW(low + 1));
    last_u = true, last_w = false;
    return true;
  }

  /// Where the curve falls at about one row a column, the walk steps diagonally: u falls by one and w grows by
  /// one, with v as it is. Each such step adds 4 (v - u) + 2 (with the new u) to both d and e, 4 more than the
  /// step before; once u is at most v + 1 that is positive, so d stays >= 0 and the run goes on while e < 0 and
  /// the accumulator leaves v. The steps of the run that do not show are taken at once, landing where plain
  /// steps would (between the other two jumps, a flat oval's run there took a million steps).
  template <class Shows>
  [[nodiscard]] bool JumpAlongDiagonal(Shows&& shows) {
    if (d < 0 || e >= 0 || u > v + 1 || u < 3) return false;
    // The run's length (k steps are all diagonal while e before the last of them is still below 0), and of those
    // steps the farthest place that does not show yet.
    const int64_t slope = 4 * (v - u) + 2;
    const int64_t run = circle_walk::DiagonalRunLength(e, slope, std::min((Q - 1 - m) / r, u - 2));
    const int64_t low = circle_walk::LastHolding(0, run, [&](int64_t k) { return !shows(u - k, v); });
    if (low < 1) return false;
    const Wide sum = circle_walk::DiagonalRunSum(low, slope);
    u -= low;
    w += low;
    m += low * r;
    d = static_cast<int64_t>(d + sum);
    e = static_cast<int64_t>(e + sum);
    last_u = last_w = true;
    return true;
  }
};

/// The place where a walk's offset k first falls inside `ranges`, seen from `k` moving by `toward` (+1 or -1);
/// the conditions that `SkipUntil` takes are built from these.
struct Threshold {
  int64_t at;
  bool never;
};
[[nodiscard]] inline Threshold NextInside(const circle_walk::Ranges& ranges, int64_t k, int toward) {
  Threshold next{0, true};
  for (int i = 0; i < 2; ++i) {
    if (ranges.lo[i] > ranges.hi[i]) continue;
    if (toward > 0 && ranges.hi[i] >= k) {
      const int64_t at = std::max(ranges.lo[i], k);
      if (next.never || at < next.at) next = {at, false};
    } else if (toward < 0 && ranges.lo[i] <= k) {
      const int64_t at = std::min(ranges.hi[i], k);
      if (next.never || at > next.at) next = {at, false};
    }
  }
  return next;
}

/// Where the steps of an oval can show in a draw area. Rows lie at distance `rowK` from the centre (v for a wide
/// oval, u for a tall one), columns at `columnK`; `rowBelow` and `rowAbove` are the centre row as the lower and
/// upper halves see it, `columnRight` and `columnLeft` the centre column as the right and left halves do. An outline
/// shows a point where both its row and its column lie inside; a filled oval a span of half-width columnK, which
/// must also reach the area sideways: a wide one at the step that advances v, a tall one at the last step of each
/// of its rows (where d >= 0).
struct OvalSight {
  circle_walk::Ranges rows, columns;
  int64_t reach;  // The least half-width whose span meets the area's columns.
  bool wide, fill;

  [[nodiscard]] static OvalSight Of(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t columnRight,
                                    int64_t columnLeft, int64_t rowBelow, int64_t rowAbove, bool wide, bool fill) {
    return {{top, bottom, rowBelow, rowAbove},
            {left, right, columnRight, columnLeft},
            std::max(columnLeft - right + 1, left - columnRight),
            wide,
            fill};
  }

  /// Takes `walk` over steps that cannot show; true when it moved. A tall filled oval calls it before it draws
  /// the step it stands on, and draws the step it lands on; every other kind after drawing, and the step it lands
  /// on is one that draws nothing.
  [[nodiscard]] bool Skip(QuadrantWalk& walk) const {
    // Along the walk u falls and v grows; a wide oval's rows follow v, a tall one's u.
    const int64_t row_k = wide ? walk.v : walk.u, column_k = wide ? walk.u : walk.v;
    const int row_way = wide ? 1 : -1, column_way = -row_way;
    Threshold row = rows.Holds(row_k) ? Threshold{row_k, false} : NextInside(rows, row_k, row_way);
    if (fill && wide) {
      // This row is drawn already; the next is drawn where v grows.
      row = NextInside(rows, row_k + 1, 1);
    } else if (fill && walk.d < 0) {
      // This row is drawn at its last step, which is the last one to enter a column on it.
      if (row.never || row.at > row_k - 1) row = {row_k - 1, false};
    }
    Threshold column{column_k, false};
    if (!fill && !columns.Holds(column_k)) column = NextInside(columns, column_k, column_way);
    if (fill && column_k < reach) column = column_way > 0 ? Threshold{reach, false} : Threshold{0, true};
    const auto reached = [](const Threshold& t, int64_t k, int way) {
      return !t.never && (way > 0 ? k >= t.at : k <= t.at);
    };
    return walk.SkipUntil([&](int64_t at_u, int64_t at_v) {
      const int64_t rk = wide ? at_v : at_u, ck = wide ? at_u : at_v;
      return reached(row, rk, row_way) && reached(column, ck, column_way);
    });
  }
};

/// The ellipse walk of the ring span tables, over the longer radius R and the shorter r: x counts up from 0 (from
/// 1 on a circle) along r, y down from R, and every step that feeds the accumulator (sideways or diagonal) counts
/// in w. The decision values are functions of the place (w, y) alone: with T = R^2 / r (rounded down) and x0 the
/// start x, x after w such steps is X(w) = (w + 1) r / T (rounded down), and with S(w) the sum of X(1) .. X(w),
///   d1 = 5 - 2R + 4 x0 + 4 S(w) + 2w - 2 (R - 1 + y)(R - y),   d2 = d1 - 2w - 2y - 2.
/// Both grow with w, and with y from y = 1 on. So on row y the walk goes sideways up to g(y), the least w with
/// d1 >= 0 (or stays where it entered when that is further), and in column w it goes down to h(w), the largest y
/// with d2 < 0 (or stays): each run is taken at once. Where every row has a sideways step, or every column a down
/// step, whole stretches of rows or columns follow g or h alone and are jumped over; a condition checked where the
/// jump starts says so, and elsewhere the walk steps plainly. Every place it lands on is one that plain steps pass
/// through, with the same values.
struct RingEllipseWalk {
  using Wide = circle_walk::Wide;
  int64_t R, r, T, x0;
  int64_t w = 0, y, x, acc, d1, d2;

  RingEllipseWalk(int64_t long_radius, int64_t short_radius)
      : R(long_radius),
        r(short_radius),
        T(long_radius * long_radius / short_radius),
        x0(short_radius >= T ? 1 : 0),
        y(long_radius),
        x(x0),
        acc(x0 != 0 ? r - T : r),
        d1(5 - 2 * R + 4 * x0),
        d2(3 - 4 * R + 4 * x0) {}

  /// Where the walk should stop: at the first place whose w reaches `at`, or whose y falls to `at`.
  struct Stop {
    enum Kind { kNever, kW, kY } kind;
    int64_t at;
    [[nodiscard]] bool Reached(int64_t at_w, int64_t at_y) const {
      return kind == kW ? at_w >= at : kind == kY && at_y <= at;
    }
  };

  void Step() {
    if (d1 < 0) {
      AddToAccumulator();
      d1 += 4 * x + 2;
      d2 += 4 * x;
    } else if (d2 < 0) {
      --y;
      AddToAccumulator();
      d1 += 4 * (x - y) + 2;
      d2 += 4 * (x - y) + 2;
    } else {
      --y;
      d1 -= 4 * y;
      d2 += 2 - 4 * y;
    }
  }

  /// Takes the walk to the last place before `stop` is reached, or to its last place (y >= 0) when it never is;
  /// `stop` must not hold where it stands.
  void SkipBefore(const Stop& stop) {
    for (;;) {
      for (int i = 0; i < kPlainSteps; ++i) {
        RingEllipseWalk next = *this;
        next.Step();
        if (next.y < 0 || stop.Reached(next.w, next.y)) return;
        *this = next;
      }
      if (JumpRows(stop) || JumpColumns(stop) || JumpDiagonal(stop) || RunSideways(stop)) continue;
      (void)RunDown(stop);  // When it cannot either, the walk steps on.
    }
  }

  [[nodiscard]] Wide XAt(int64_t at_w) const { return Wide{at_w + 1} * r / T; }
  /// The least w whose X reaches k (k <= r).
  [[nodiscard]] int64_t FirstWWithX(int64_t k) const {
    const Wide need = Wide{k} * T;  // (w + 1) r must reach it.
    return std::max<int64_t>(0, static_cast<int64_t>((need + r - 1) / r) - 1);
  }
  [[nodiscard]] Wide D1At(int64_t at_w, int64_t at_y) const {
    const Wide sum = static_cast<Wide>(oval_walk::FloorSum(static_cast<oval_walk::Unsigned>(at_w) + 2,
                                                           static_cast<oval_walk::Unsigned>(T),
                                                           static_cast<oval_walk::Unsigned>(r), 0)) -
                     x0;
    return 5 - Wide{2} * R + 4 * x0 + 4 * sum + Wide{2} * at_w - Wide{2} * (R - 1 + at_y) * (R - at_y);
  }
  [[nodiscard]] Wide D2At(int64_t at_w, int64_t at_y) const {
    return D1At(at_w, at_y) - Wide{2} * at_w - Wide{2} * at_y - 2;
  }

  /// Sets the walk to the place (at_w, at_y), with the values plain steps give it there.
  void Place(int64_t at_w, int64_t at_y) {
    w = at_w, y = at_y;
    x = static_cast<int64_t>(XAt(at_w));
    acc = static_cast<int64_t>(Wide{at_w + 1} * r - Wide{x} * T);
    d1 = static_cast<int64_t>(D1At(at_w, at_y));
    d2 = static_cast<int64_t>(D2At(at_w, at_y));
  }

 private:
  static constexpr int kPlainSteps = 8;
  // Past the end of every walk, which ends at about R^2 / r (2^62 for the longest radius an int holds over 1).
  static constexpr int64_t kFarthestW = int64_t{3} << 61;

  void AddToAccumulator() {
    ++w;
    acc += r;
    if (acc >= T) {
      acc -= T;
      ++x;
    }
  }

  /// The largest k >= 0 with 2 k (k + step) < room; -1 when there is none (room <= 0).
  [[nodiscard]] static int64_t LargestBelow(Wide room, int step) {
    if (room <= 0) return -1;
    auto k = circle_walk::SquareRootFloor(room / 2);
    while (k > 0 && Wide{2} * k * (k + step) >= room) --k;
    while (Wide{2} * (k + 1) * (k + 1 + step) < room) ++k;
    return k;
  }
  /// The largest y >= 1 with d1(at_w, y) < 0 (d1 - d1(at_w, 0) = 2 y (y - 1)), or -1.
  [[nodiscard]] int64_t LastRowBelowD1(int64_t at_w) const {
    const int64_t k = LargestBelow(-D1At(at_w, 0), 1);  // y = k + 1.
    return k < 0 ? -1 : k + 1;
  }
  /// The largest y >= 1 with d2(at_w, y) < 0 (d2 - d2(at_w, 1) = 2 (y - 1)^2), or -1: h(at_w).
  [[nodiscard]] int64_t LastRowBelowD2(int64_t at_w) const {
    const int64_t k = LargestBelow(-D2At(at_w, 1), 0);
    return k < 0 ? -1 : k + 1;
  }

  /// The largest c in [from, kFarthestW] with `ok` (true at from, then false once it fails), by doubling the
  /// distance and then halving it.
  template <class Ok>
  [[nodiscard]] static int64_t FarthestHolding(int64_t from, Ok&& ok) {
    int64_t good = from;
    for (int64_t step = 1; good < kFarthestW; step = (step > kFarthestW / 2 ? kFarthestW : step * 2)) {
      const int64_t next = step > kFarthestW - good ? kFarthestW : good + step;
      if (!ok(next)) return circle_walk::LastHolding(good, next - 1, ok);
      good = next;
    }
    return good;
  }

  /// g(at_y) from a w at or below it.
  [[nodiscard]] int64_t RowEnd(int64_t from, int64_t at_y) const {
    if (D1At(from, at_y) >= 0) return from;
    return FarthestHolding(from, [&](int64_t c) { return D1At(c, at_y) < 0; }) + 1;
  }

  /// A sideways run at once: to the row's last place, or the last before a w stop.
  [[nodiscard]] bool RunSideways(const Stop& stop) {
    if (d1 >= 0) return false;
    int64_t end = RowEnd(w, y);
    if (stop.kind == Stop::kW) end = std::min(end, stop.at - 1);
    if (end <= w) return false;
    Place(end, y);
    return true;
  }

  /// A run of down steps at once: to h(w), kept at 1 or above and above a y stop.
  [[nodiscard]] bool RunDown(const Stop& stop) {
    if (d2 < 0 || y < 2) return false;
    int64_t end = std::max<int64_t>(LastRowBelowD2(w), 1);
    if (stop.kind == Stop::kY) end = std::max(end, stop.at + 1);
    if (end >= y) return false;
    Place(w, end);
    return true;
  }

  /// Across rows that each hold a sideways step. The walk leaves row y' at max(its entry, g(y')), and enters
  /// row y' - 1 at most one further, so every row from the next one on is left at g when g grows by at least one
  /// a row. That holds for the next row when d1(w, y - 1) < 0, and for the rows after, down to y', when
  /// 4 X(g(y' + 1)) + 2 <= 4 y': d1 falls by 4 y' from row y' + 1 to y' and grows by at most that much over the
  /// last column of g(y' + 1). Along the walk X only grows and y' falls, so the test at the farthest column c
  /// (where X(c) >= X(g(y' + 1))) holds for every row before it. The walk leaves column c on the largest row y*
  /// with d1(c, y*) < 0, or on the row above when it reaches c there and leaves it by a diagonal step.
  [[nodiscard]] bool JumpRows(const Stop& stop) {
    const int64_t b = y;
    if (w < 1 || b < 4 || D1At(w, b - 1) >= 0) return false;
    if (stop.kind == Stop::kY && stop.at >= b - 2) return false;
    if (stop.kind == Stop::kW && LastRowBelowD1(stop.at - 1) > b - 2) return false;
    const auto landing = [&](int64_t c, int64_t row) {
      return row + (D1At(c - 1, row + 1) < 0 && D2At(c, row + 1) < 0 ? 1 : 0);
    };
    const auto ok = [&](int64_t c) {
      const int64_t row = LastRowBelowD1(c);
      if (row > b - 2) return true;  // Still within the next row.
      if (row < 2 || 4 * XAt(c) + 2 > 4 * Wide{row + 1}) return false;
      return !stop.Reached(c, landing(c, row));
    };
    const int64_t c = FarthestHolding(w, ok);
    const int64_t row = LastRowBelowD1(c);
    if (row > b - 2) return false;
    Place(c, landing(c, row));
    return true;
  }

  /// Across columns that each hold a down step, the same way round: the walk leaves column w' at min(its entry,
  /// h(w')) and enters column w' + 1 at most one lower, so every column from the next but one on is left at h
  /// when h falls by at least one a column. The next column is checked alone; for the columns after, down to w',
  /// 4 X(w') + 2 >= 4 h(w' - 1) is enough (d2 grows by 4 X(w') over a column and fell by 4 h - 2 over the last
  /// row of column w' - 1), and it only gets easier along the walk, so the test at the first of them holds for
  /// all. Each column is then entered on h of the one before, or a row below it after a diagonal step.
  [[nodiscard]] bool JumpColumns(const Stop& stop) {
    const int64_t w0 = w;
    if (stop.kind == Stop::kW && stop.at <= w0 + 2) return false;
    const int64_t leave = std::min(y, LastRowBelowD2(w0));
    if (leave < 3) return false;
    const int64_t next_entry = leave - (D1At(w0, leave) >= 0 ? 1 : 0);
    const int64_t next_leave = LastRowBelowD2(w0 + 1);
    if (next_leave > next_entry || 4 * XAt(w0 + 2) + 2 < 4 * Wide{next_leave}) return false;
    const auto entry = [&](int64_t t) {
      const int64_t above = LastRowBelowD2(t - 1);
      return above - (D1At(t - 1, above) >= 0 ? 1 : 0);
    };
    const auto ok = [&](int64_t t) { return LastRowBelowD2(t - 1) >= 2 && !stop.Reached(t, entry(t)); };
    if (!ok(w0 + 2)) return false;
    const int64_t t = FarthestHolding(w0 + 2, ok);
    Place(t, entry(t));
    return true;
  }
  /// Between the two, where the walk falls about one row a column, it steps diagonally: y falls by one and w grows
  /// by one, and as long as the accumulator leaves x as it is, each such step adds 4 (x - y) + 2 (with the new y)
  /// to both d1 and d2, 4 more than the step before. Once y is at most x + 1 that is positive, so d1 stays >= 0 and
  /// the run goes on while d2 < 0: the steps of the run before `stop` are taken at once.
  [[nodiscard]] bool JumpDiagonal(const Stop& stop) {
    if (d1 < 0 || d2 >= 0 || y > x + 1 || y < 3) return false;
    // The run's length (k steps are all diagonal while d2 before the last of them is still below 0), and of those
    // steps the farthest place before the stop.
    const int64_t slope = 4 * (x - y) + 2;
    const int64_t run = circle_walk::DiagonalRunLength(d2, slope, std::min((T - 1 - acc) / r, y - 2));
    const int64_t low = circle_walk::LastHolding(0, run, [&](int64_t k) { return !stop.Reached(w + k, y - k); });
    if (low < 1) return false;
    const Wide sum = circle_walk::DiagonalRunSum(low, slope);
    w += low, y -= low;
    acc += low * r;
    d1 = static_cast<int64_t>(d1 + sum);
    d2 = static_cast<int64_t>(d2 + sum);
    return true;
  }
};

/// Visits every place of the ring ellipse walk of radii R >= r, one step at a time, as (min(x, r), y).
template <class Visit>
void WalkRingEllipsePlainly(int64_t R, int64_t r, Visit&& visit) {
  if (R < 2) {
    visit(int64_t{0}, R);
    visit(r, int64_t{0});
    return;
  }
  RingEllipseWalk walk(R, r);
  for (visit(walk.x, walk.y);; visit(std::min(walk.x, r), walk.y)) {
    walk.Step();
    if (walk.y < 0) return;
  }
}

/// Visits the places of the ring ellipse walk of radii R >= r whose row lies in `rows` (as in `Ranges`, for the
/// row offset k: y when `rowsAreY`, else min(x, r)), as (min(x, r), y); of the places on one row at least the first
/// and the last, which hold the row's narrowest and widest offsets. The rest are jumped over.
template <class Visit>
void WalkRingEllipse(int64_t R, int64_t r, bool rowsAreY, const circle_walk::Ranges& rows, Visit&& visit) {
  using Stop = RingEllipseWalk::Stop;
  if (R < 2) {
    WalkRingEllipsePlainly(R, r, visit);
    return;
  }
  RingEllipseWalk walk(R, r);
  // A walk takes about T + R steps. One that is short, or not much longer than the rows it shows (an oval mostly on
  // the screen), steps plainly: there the jumps' tests would cost more than they save.
  constexpr int64_t kShortWalk = 2048, kStepsPerShownRow = 64;
  const int64_t last_row = rowsAreY ? R : r;
  int64_t shown_rows = 0;
  for (int i = 0; i < 2; ++i) {
    shown_rows += std::max<int64_t>(0, std::min(rows.hi[i], last_row) - std::max<int64_t>(rows.lo[i], 0) + 1);
  }
  if (walk.T + R <= std::max(kShortWalk, kStepsPerShownRow * shown_rows)) {
    WalkRingEllipsePlainly(R, r, visit);
    return;
  }
  const auto row_of = [&] { return rowsAreY ? walk.y : std::min(walk.x, r); };
  const auto show = [&] { visit(std::min(walk.x, r), walk.y); };
  if (rows.Holds(row_of())) show();
  for (;;) {
    const int64_t row = row_of();
    Stop stop{Stop::kNever, 0};
    if (rows.Holds(row)) {
      // To the row's last place.
      if (rowsAreY) {
        stop = {Stop::kY, row - 1};
      } else if (row < r) {
        stop = {Stop::kW, walk.FirstWWithX(row + 1)};
      }
      walk.SkipBefore(stop);
      show();
    } else {
      // To the place before the next row that shows.
      const Threshold next = NextInside(rows, rowsAreY ? row - 1 : row + 1, rowsAreY ? -1 : 1);
      if (next.never || (rowsAreY ? next.at < 0 : next.at > r)) return;
      stop = rowsAreY ? Stop{Stop::kY, next.at} : Stop{Stop::kW, walk.FirstWWithX(next.at)};
      walk.SkipBefore(stop);
    }
    walk.Step();
    if (walk.y < 0) return;
    if (rows.Holds(row_of())) show();
  }
}

}  // namespace ReZev
