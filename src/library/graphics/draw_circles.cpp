#include "library/graphics/draw_circles.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "library/graphics/draw_frame.h"
#include "library/graphics/graphics_back_end.h"
#include "library/raster/circle_walks.h"
#include "library/raster/shapes.h"

namespace ReZev {

namespace {

constexpr int kRingSpanBuffer = 1;
constexpr int kMinRingThickness = 2;

struct RowRange {
  int top, bottom;  // The draw area's rows.
  int left, right;  // Its columns.
  /// `x` held just outside the area's columns, which keeps every span's visible part and lets the 16-bit table
  /// hold any position: a ring far off to a side must not wrap round into view.
  [[nodiscard]] int16_t Column(int64_t x) const {
    return static_cast<int16_t>(std::clamp<int64_t>(x, int64_t{left} - 1, right));
  }
};

[[nodiscard]] RowRange AreaRows() {
  const DRAWSETTINGS& s = g_DrawSettings;
  return {s.drawArea[1], s.drawArea[3], s.drawArea[0], s.drawArea[2]};
}

void MarkOuter(RingSpan* spans, RowRange rows, int64_t row, int64_t edge_left, int64_t edge_right) {
  if (row < rows.top || row >= rows.bottom) return;
  const int left = rows.Column(edge_left);
  const int right = rows.Column(edge_right);
  RingSpan& s = spans[row];
  if (!(s.flags & kRingOuterLeft) || left < s.outerLeft) s.outerLeft = static_cast<int16_t>(left);
  if (!(s.flags & kRingOuterRight) || right > s.outerRight) s.outerRight = static_cast<int16_t>(right);
  s.flags |= kRingOuterLeft | kRingOuterRight;
}

void MarkInner(RingSpan* spans, RowRange rows, int64_t row, int64_t edge_left, int64_t edge_right) {
  if (row < rows.top || row >= rows.bottom) return;
  const int left = rows.Column(edge_left);
  const int right = rows.Column(edge_right);
  RingSpan& s = spans[row];
  if (!(s.flags & kRingInnerLeft) || left > s.innerLeft) s.innerLeft = static_cast<int16_t>(left);
  if (!(s.flags & kRingInnerRight) || right < s.innerRight) s.innerRight = static_cast<int16_t>(right);
  s.flags |= kRingInnerLeft | kRingInnerRight;
}

/// Marks the rows of the circle of radius r that lie in `rows` with `mark` (outer or inner edges). Rows and
/// columns are worked out in 64 bits: a centre near the limit with a large radius lies past the ends of 32. The
/// steps that touch none of the area's rows are jumped over, so that a huge ring crossing a small area costs about
/// as much as a small one.
template <class Mark>
void MarkCircle(int64_t cx, int64_t cy, int64_t r, RowRange rows, Mark&& mark) {
  constexpr int64_t kFar = INT64_MAX / 4;  // Every column: a span keeps its widest edge whichever columns show.
  const CircleSight sight{{rows.top, rows.bottom, cy, cy}, {-kFar, kFar, 0, 0}, false};
  WalkCircle(r, sight, [&](int64_t x, int64_t y, bool) {
    mark(cy + y, cx - x, cx + x);
    mark(cy - y, cx - x, cx + x);
    mark(cy + x, cx - y, cx + y);
    mark(cy - x, cx - y, cx + y);
  });
}

/// Marks the rows of the ellipse of radii (rx, ry) that lie in `rows` with `mark`. Of each row only its first and
/// last walk places are needed, as the marks keep the widest and narrowest offsets; the walk jumps over the rest
/// and over the rows outside the area, so that a huge ring crossing a small area costs about as much as a small one.
template <class Mark>
void MarkEllipse(int64_t cx, int64_t cy, int rx, int ry, RowRange rows, Mark&& mark) {
  const circle_walk::Ranges shown{rows.top, rows.bottom, cy, cy};
  if (rx < ry) {
    WalkRingEllipse(ry, rx, true, shown, [&](int64_t x, int64_t y) {
      mark(cy + y, cx - x, cx + x);
      mark(cy - y, cx - x, cx + x);
    });
  } else {
    // A walk over equal radii starts one step off the long axis, so its centre row is marked here: without it a
    // thick oval of equal radii has a gap on both sides of its centre.
    mark(cy, cx - rx, cx + rx);
    WalkRingEllipse(rx, ry, false, shown, [&](int64_t y, int64_t x) {
      mark(cy + y, cx - x, cx + x);
      mark(cy - y, cx - x, cx + x);
    });
  }
}

void SoftDrawRingSpans(const RingSpan* spans, uint32_t color) {
  const RowRange rows = AreaRows();
  for (int row = rows.top; row < rows.bottom; ++row) {
    const RingSpan& s = spans[row];
    if (s.flags == 0) continue;
    const bool inner = (s.flags & (kRingInnerLeft | kRingInnerRight)) && s.innerLeft < s.innerRight;
    if (inner) {
      MemImg_DrawLine(softDrawTarget, s.outerLeft, row, s.innerLeft + 1, row, color);
      MemImg_DrawLine(softDrawTarget, s.innerRight, row, s.outerRight + 1, row, color);
    } else {
      MemImg_DrawLine(softDrawTarget, s.outerLeft, row, s.outerRight + 1, row, color);
    }
  }
}

/// The zeroed span table of the draw area's rows, or null when it cannot be had.
[[nodiscard]] RingSpan* ReserveSpans() {
  const int rows = g_DrawSettings.drawArea[3];
  if (ReserveDrawWorkBuffer(kRingSpanBuffer, static_cast<int64_t>(rows) * sizeof(RingSpan)) != 0) return nullptr;
  auto* spans = static_cast<RingSpan*>(DrawWorkBuffer(kRingSpanBuffer));
  if (spans != nullptr) std::memset(spans, 0, static_cast<size_t>(rows) * sizeof(RingSpan));
  return spans;
}

// Software drawing into the software draw target with the renderer's blend state and clip; -1 when there is
// none, or when the ring's rows cannot be had.

[[nodiscard]] int SoftDrawCircle(int x, int y, int radius, uint32_t color, int fill) {
  if (softDrawTarget == nullptr) return -1;
  MemImg_DrawCircle(softDrawTarget, x, y, radius, color, fill, 0, 0);
  return 0;
}

[[nodiscard]] int SoftDrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill) {
  if (softDrawTarget == nullptr) return -1;
  MemImg_DrawOval(softDrawTarget, x, y, radiusX, radiusY, color, fill, 0, 0);
  return 0;
}

[[nodiscard]] int SoftDrawCircleRing(int x, int y, int radius, uint32_t color, int thickness) {
  if (thickness < kMinRingThickness || softDrawTarget == nullptr) return -1;
  RingSpan* spans = ReserveSpans();
  if (spans == nullptr) return -1;
  (void)CalcCircleRingSpans(x, y, radius, thickness, spans);  // Always 0.
  SoftDrawRingSpans(spans, color);
  return 0;
}

[[nodiscard]] int SoftDrawOvalRing(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  if (thickness < kMinRingThickness || softDrawTarget == nullptr) return -1;
  RingSpan* spans = ReserveSpans();
  if (spans == nullptr) return -1;
  if (CalcOvalRingSpans(x, y, radiusX, radiusY, thickness, spans) != 0) return -1;
  SoftDrawRingSpans(spans, color);
  return 0;
}

/// The frame of a circle or oval of radii (rx, ry); a ring of `thickness` reaches half of it past them, and the
/// mask bracket must cover all of it, or a masked thick ring would lose its outer edge.
template <class Draw>
[[nodiscard]] int DrawRound(int x, int y, int rx, int ry, int thickness, Draw&& draw) {
  const int reach = thickness > 1 ? thickness / 2 : 0;
  const auto box = [&] {
    const int64_t across = int64_t{rx} + reach + 1, down = int64_t{ry} + reach + 1;
    return DrawRect{HeldPlace(x - across), HeldPlace(y - down), HeldPlace(x + across), HeldPlace(y + down)};
  };
  return DrawInLazyFrame(box, HardwareDrawing(), draw);
}

}  // namespace

int CalcCircleRingSpans(int x, int y, int radius, int thickness, RingSpan* spans) {
  const int h = thickness / 2;
  const int64_t outer = int64_t{radius} + h;
  const int64_t inner = int64_t{radius} - h + (thickness % 2 == 0 ? 1 : 0);
  const RowRange rows = AreaRows();
  MarkCircle(x, y, outer, rows, [&](int64_t row, int64_t l, int64_t r) { MarkOuter(spans, rows, row, l, r); });
  if (inner > 0) {
    MarkCircle(x, y, inner, rows, [&](int64_t row, int64_t l, int64_t r) { MarkInner(spans, rows, row, l, r); });
  }
  return 0;
}

int CalcOvalRingSpans(int x, int y, int radiusX, int radiusY, int thickness, RingSpan* spans) {
  const int h = thickness / 2;
  const int even = thickness % 2 == 0 ? 1 : 0;
  // The radii themselves stay ints, so that the walk's squares keep within its 64 bits.
  const int64_t outer_x = int64_t{radiusX} + h, outer_y = int64_t{radiusY} + h;
  const int64_t inner_x = int64_t{radiusX} - h + even, inner_y = int64_t{radiusY} - h + even;
  if (outer_x <= 0 || outer_y <= 0 || inner_x <= 0 || inner_y <= 0) return -1;
  if (outer_x > INT32_MAX || outer_y > INT32_MAX) return -1;
  const RowRange rows = AreaRows();
  const auto outer = [&](int64_t row, int64_t l, int64_t r) { MarkOuter(spans, rows, row, l, r); };
  const auto inner = [&](int64_t row, int64_t l, int64_t r) { MarkInner(spans, rows, row, l, r); };
  MarkEllipse(x, y, static_cast<int>(outer_x), static_cast<int>(outer_y), rows, outer);
  MarkEllipse(x, y, static_cast<int>(inner_x), static_cast<int>(inner_y), rows, inner);
  return 0;
}

int DrawCircle(int x, int y, int radius, uint32_t color, int fill, int thickness) {
  if (g_DrawSettings.drawAreaEmpty || radius < 0) return 0;
  return DrawRound(x, y, radius, radius, thickness, [&] {
    if (thickness == 1) {
      if (HardwareDrawing()) return Graphics_Hardware_DrawCircle(x, y, radius, color, fill, 0, 0);
      return SoftDrawCircle(x, y, radius, color, fill);
    }
    if (HardwareDrawing()) return Graphics_Hardware_DrawCircleRing(x, y, radius, color, thickness);
    return SoftDrawCircleRing(x, y, radius, color, thickness);
  });
}

int DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness) {
  if (g_DrawSettings.drawAreaEmpty || radiusX <= 0 || radiusY <= 0) return 0;
  return DrawRound(x, y, radiusX, radiusY, thickness, [&] {
    if (thickness == 1) {
      if (HardwareDrawing()) return Graphics_Hardware_DrawOval(x, y, radiusX, radiusY, color, fill, 0, 0);
      return SoftDrawOval(x, y, radiusX, radiusY, color, fill);
    }
    if (HardwareDrawing()) return Graphics_Hardware_DrawOvalRing(x, y, radiusX, radiusY, color, thickness);
    return SoftDrawOvalRing(x, y, radiusX, radiusY, color, thickness);
  });
}

}  // namespace ReZev
