#pragma once

// What a triangle settles before its first pixel: the texel gradients and the two edge sides, in fixed point of
// 18 fraction bits held in 64 bits, so that no coordinate, step or texel position wraps. `WalkSpans` then visits
// the covered pixels of each row inside a clip rectangle.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "library/graphics/mem_img.h"
#include "library/raster/triangle.h"

namespace ReZev::raster {

inline constexpr int kFixedShift = 18;
inline constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;

/// Fixed point to whole units: truncation toward zero, not flooring, so -1.5 becomes -1.
[[nodiscard]] constexpr int64_t FixedToWhole(int64_t value) { return value / kFixedOne; }

/// The texel position of pixel (x, y) is U = (x - ax) dU/dx + (y - ay) dU/dy + au, and V alike.
struct TexelPlane {
  int64_t du_dx, du_dy, dv_dx, dv_dy;
  int64_t ax, ay;  // whole pixels
  int64_t au, av;  // fixed point

  [[nodiscard]] int64_t U(int64_t x, int64_t y) const { return (x - ax) * du_dx + (y - ay) * du_dy + au; }
  [[nodiscard]] int64_t V(int64_t x, int64_t y) const { return (x - ax) * dv_dx + (y - ay) * dv_dy + av; }
};

/// One straight stretch of a side: its start, its X step per row and how many rows it lasts.
struct EdgeSection {
  int64_t x, y;  // fixed point
  int64_t step;
  int64_t rows;
};

/// A side is its upper section (0) and lower section (1); a side with a single edge starts in section 1.
struct EdgeSide {
  EdgeSection section[2];
  int first;
};

struct TriangleSetup {
  TexelPlane texel;
  EdgeSide left, right;
};

/// Nothing when the vertices lie on one line or a coordinate is out of range.
[[nodiscard]] std::optional<TriangleSetup> SetUpTriangle(const MEMIMGVERTEX* vertices);

/// Calls `visit(row, x, count)` for each row's covered pixels from column x, cut to `clip` (right and bottom
/// exclusive), with count at least 1.
template <class Visit>
void WalkSpans(const TriangleSetup& setup, const MemImgRect& clip, Visit&& visit) {
  struct Side {
    const EdgeSide* edges;
    int section;
    int64_t x, step, rows;

    void Enter(int s) {
      section = s;
      x = edges->section[s].x;
      step = edges->section[s].step;
      rows = edges->section[s].rows;
    }
  };
  Side left{&setup.left, 0, 0, 0, 0}, right{&setup.right, 0, 0, 0, 0};
  left.Enter(setup.left.first);
  right.Enter(setup.right.first);
  if (left.rows <= 0 || right.rows <= 0) return;

  int64_t row = FixedToWhole(setup.left.section[left.section].y);
  int64_t xl = FixedToWhole(left.x);
  int64_t width = FixedToWhole(right.x) - xl;  // the span covers width + 1 pixels
  for (;;) {
    if (row >= clip.y1 && row < clip.y2) {
      const int64_t first = std::max<int64_t>(xl, clip.x1);
      const int64_t end = std::min<int64_t>(xl + width + 1, clip.x2);
      if (first < end) visit(row, first, end - first);
    }
    right.x += right.step;
    left.x += left.step;
    xl = FixedToWhole(left.x);
    width = FixedToWhole(right.x) - xl;
    ++row;
    if (--left.rows <= 0) {
      if (left.section == 1) return;
      left.Enter(1);
      xl = FixedToWhole(left.x);
      // The lower section restarts at the middle vertex's own row. Counting would reach the row below it when
      // the top vertex lies above row 0 and the middle one does not, so that row is drawn twice.
      row = FixedToWhole(setup.left.section[1].y);
      width = FixedToWhole(right.x) - xl;
    }
    if (--right.rows <= 0) {
      if (right.section == 1) return;
      right.Enter(1);
      width = FixedToWhole(right.x) - xl;
    }
  }
}

}  // namespace ReZev::raster
