#pragma once
// Circles and axis-aligned ellipses of one colour on the current draw target: outlined, filled, or as a ring of a
// given thickness. Colours are screen colour codes. Main thread only.
#include <cstdint>

namespace ReZev {

/// Thickness 1: the plain circle, filled by `fill`; any other thickness: a ring that many pixels wide (at least
/// 2, else -1). A negative radius draws nothing.
[[nodiscard]] int DrawCircle(int x, int y, int radius, uint32_t color, int fill, int thickness = 1);
/// As `DrawCircle`; either radius 0 or less draws nothing.
[[nodiscard]] int DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int thickness = 1);

/// One row of a ring: the outer and inner edges, and which of them were reached.
struct RingSpan {
  int16_t outerLeft, outerRight, innerLeft, innerRight;
  int16_t flags;
};
inline constexpr int16_t kRingOuterLeft = 1, kRingOuterRight = 2, kRingInnerLeft = 4, kRingInnerRight = 8;

/// Fills `spans` (one per row, up to the draw area's bottom, zeroed by the caller) with the ring's edges.
[[nodiscard]] int CalcCircleRingSpans(int x, int y, int radius, int thickness, RingSpan* spans);
/// -1 when an outer or inner radius is 0 or less; nothing is recorded then.
[[nodiscard]] int CalcOvalRingSpans(int x, int y, int radiusX, int radiusY, int thickness, RingSpan* spans);

}  // namespace ReZev
