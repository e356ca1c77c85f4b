// One-pixel lines: the end points clipped to the draw area along the line's own equations, then an integer walk
// whose pixels on one row are painted as one run.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "library/raster/constant_colour.h"
#include "library/raster/draw_setup.h"
#include "library/raster/shapes.h"

namespace ReZev {

namespace {

using namespace raster;

/// A double truncated toward zero, held to a range that every clamp below brings back into the area.
[[nodiscard]] int64_t Truncate(double value) {
  constexpr double kFar = 4.0e18;
  if (!(value > -kFar)) return -static_cast<int64_t>(kFar);
  if (!(value < kFar)) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(value);
}

/// Collects the walk's pixels into runs along a row, so that each run is painted at once.
class RowRuns {
 public:
  explicit RowRuns(const ConstantPaint& paint) : paint_(paint) {}
  ~RowRuns() { Flush(); }

  void Add(int64_t x, int64_t y) {
    if (count_ > 0 && y == y_ && (x == left_ + count_ || x == left_ - 1)) {
      left_ = std::min(left_, x);
      ++count_;
      return;
    }
    Flush();
    left_ = x, y_ = y, count_ = 1;
  }
  void Flush() {
    if (count_ > 0) paint_.Run(paint_.At(static_cast<int>(left_), static_cast<int>(y_)), static_cast<int>(count_));
    count_ = 0;
  }

 private:
  const ConstantPaint& paint_;
  int64_t left_ = 0, y_ = 0, count_ = 0;
};

}  // namespace

void MemImg_DrawLine(MEMIMG* dest, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!dest || !dest->Store) return;
  const MemImgRect area = WritableArea(*dest);
  const int64_t left = area.x1, top = area.y1, right = area.x2, bottom = area.y2;
  if (left >= right || top >= bottom) return;
  if (std::min(y1, y2) >= bottom || std::min(x1, x2) >= right || std::max(y1, y2) < top || std::max(x1, x2) < left)
    return;

  // The line's equations come from the points as given and stay fixed while the ends are clipped.
  const int64_t run_x = int64_t{x2} - x1, run_y = int64_t{y2} - y1;
  const double kx = run_y == 0 ? 0.0 : static_cast<double>(run_x) / static_cast<double>(run_y);
  const double ky = run_x == 0 ? 0.0 : static_cast<double>(run_y) / static_cast<double>(run_x);
  const double bx = x1 - y1 * kx, by = y1 - x1 * ky;
  const auto x_at = [&](int64_t y) { return Truncate(static_cast<double>(y) * kx + bx); };
  const auto y_at = [&](int64_t x) { return Truncate(static_cast<double>(x) * ky + by); };

  int64_t ax = x1, ay = y1, bx2 = x2, by2 = y2;
  if (ax < left) {
    ax = left, ay = y_at(left);
  } else if (ax >= right) {
    ax = right - 1, ay = y_at(right - 1);
  }
  // The end point is not drawn, so it goes one pixel beyond the area.
  if (bx2 < left) {
    bx2 = left - 1, by2 = y_at(left - 1);
  } else if (bx2 >= right) {
    bx2 = right, by2 = y_at(right);
  }
  if (ay < top) {
    ay = top, ax = x_at(top);
  } else if (ay >= bottom) {
    ay = bottom - 1, ax = x_at(bottom - 1);
  }
  if (by2 < top) {
    by2 = top - 1, bx2 = x_at(top - 1);
  } else if (by2 >= bottom) {
    by2 = bottom, bx2 = x_at(bottom);
  }
  ax = std::clamp(ax, left, right - 1), ay = std::clamp(ay, top, bottom - 1);
  bx2 = std::clamp(bx2, left - 1, right), by2 = std::clamp(by2, top - 1, bottom);

  int64_t dx = bx2 - ax, dy = by2 - ay;
  if (dx == 0 && dy == 0) return;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  dx = std::abs(dx), dy = std::abs(dy);
  const bool x_major = dx >= dy;
  const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;

  const auto paint = ConstantPaint::For(*dest, colour);
  if (!paint) return;
  RowRuns runs(*paint);
  int64_t x = ax, y = ay, e = major / 2;
  for (int64_t i = 0; i < major; ++i) {
    // Only the tail of a clipped line can leave the area, along its minor axis.
    if (x >= left && x < right && y >= top && y < bottom) runs.Add(x, y);
    (x_major ? x : y) += x_major ? sx : sy;
    e += minor;
    if (e >= major) {
      (x_major ? y : x) += x_major ? sy : sx;
      e -= major;
    }
  }
}

void MemImg_DrawLineList(MEMIMG* dest, const MemImgLineRecord* records, int count) {
  if (!records) return;
  for (int i = 0; i < count; ++i) {
    const MemImgLineRecord& r = records[i];
    MemImg_DrawLine(dest, r.x1, r.y1, r.x2, r.y2, static_cast<uint32_t>(r.colour));
  }
}

}  // namespace ReZev
