/*
 * Turns three whole-number vertices into what WalkSpans consumes: a plane giving the texel
 * position at a pixel, and a left and a right side that step in x once per row. The vertices are
 * range-checked first, then sorted by x to solve the gradients and by y to lay out the edges.
 * Nothing is kept between calls.
 */
#include "library/raster/triangle_setup.h"

#include <array>
#include <cmath>

#include "library/base/numeric.h"

namespace ReZev::raster {

namespace {

// Added to x and y but not to u and v: column 5 is held as 5.5, and FixedToWhole still gives 5.
constexpr int64_t kPixelCentre = kFixedOne / 2;

struct Fixed {
  int64_t x, y, u, v;
};

[[nodiscard]] bool InRange(int32_t value) {
  return value >= -kMemImgMaxVertexCoordinate && value <= kMemImgMaxVertexCoordinate;
}

/// Indices 0, 1, 2 in increasing `key`; entries swap only when strictly out of order, so ties keep array order.
template <class Key>
[[nodiscard]] std::array<int, 3> Order(Key key) {
  std::array<int, 3> order{0, 1, 2};
  for (int i = 0; i < 2; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (key(order[i]) > key(order[j])) std::swap(order[i], order[j]);
    }
  }
  return order;
}

/// numerator * 2^18 / divisor, truncated toward zero; the quotient is formed in double.
[[nodiscard]] int64_t Gradient(int64_t numerator, int64_t divisor) {
  return DoubleToInt64(static_cast<double>(numerator) * static_cast<double>(kFixedOne) / static_cast<double>(divisor));
}

// The end row is not counted, so the bottom vertex's own row is not drawn. Zero rows gives step 0
// instead of dividing by zero. Ten columns over 4 rows give a step of 655360, or 2.5 pixels.
[[nodiscard]] EdgeSection Edge(const Fixed& from, const Fixed& to, int64_t start_x) {
  const int64_t rows = (to.y - from.y) / kFixedOne;
  return {start_x, from.y, rows > 0 ? (to.x - start_x) / rows : 0, rows};
}

[[nodiscard]] EdgeSection Edge(const Fixed& from, const Fixed& to) { return Edge(from, to, from.x); }

}  // namespace

std::optional<TriangleSetup> SetUpTriangle(const MEMIMGVERTEX* vertices) {
  std::array<Fixed, 3> p;
  for (int i = 0; i < 3; ++i) {
    const MEMIMGVERTEX& in = vertices[i];
    // Must precede the differences and products below, which have no overflow checks of their own.
    if (!InRange(in.x) || !InRange(in.y) || !InRange(in.u) || !InRange(in.v)) return std::nullopt;
    p[i] = {in.x * kFixedOne + kPixelCentre, in.y * kFixedOne + kPixelCentre, in.u * kFixedOne, in.v * kFixedOne};
  }

  // Gradients from the leftmost vertex, the first of the array when several share its column.
  const auto by_x = Order([&](int i) { return p[i].x; });
  const MEMIMGVERTEX &a = vertices[by_x[0]], &b = vertices[by_x[1]], &c = vertices[by_x[2]];
  const int64_t dx1 = b.x - a.x, dy1 = b.y - a.y, du1 = b.u - a.u, dv1 = b.v - a.v;
  const int64_t dx2 = c.x - a.x, dy2 = c.y - a.y, du2 = c.u - a.u, dv2 = c.v - a.v;
  // Twice the signed area, so repeated vertices give zero too. Opposite winding flips its sign and
  // the numerators' alike, leaving the gradients unchanged.
  const int64_t d = dx2 * dy1 - dx1 * dy2;
  if (d == 0) return std::nullopt;

  TriangleSetup setup{};
  TexelPlane& texel = setup.texel;
  // Cramer's rule on the two edge vectors from a. With (x, y, u) of (0,0,0), (0,4,0) and (4,0,8),
  // d is 16 and the numerator 32, so u advances 2 texels per pixel.
  texel.du_dx = Gradient(du2 * dy1 - du1 * dy2, d);
  texel.du_dy = Gradient(du1 * dx2 - du2 * dx1, d);
  texel.dv_dx = Gradient(dv2 * dy1 - dv1 * dy2, d);
  texel.dv_dy = Gradient(dv1 * dx2 - dv2 * dx1, d);
  const Fixed& base = p[by_x[0]];
  texel.ax = FixedToWhole(base.x);
  texel.ay = FixedToWhole(base.y);
  texel.au = base.u;
  texel.av = base.v;

  // The order of ties does not matter here, because both flat cases compare x to pick the sides.
  const auto by_y = Order([&](int i) { return p[i].y; });
  const Fixed &top = p[by_y[0]], &middle = p[by_y[1]], &bottom = p[by_y[2]];
  EdgeSide& left = setup.left;
  EdgeSide& right = setup.right;
  left.first = right.first = 1;
  if (top.y == middle.y) {
    const bool top_is_right = top.x > middle.x;
    left.section[1] = Edge(top_is_right ? middle : top, bottom);
    right.section[1] = Edge(top_is_right ? top : middle, bottom);
  } else if (middle.y == bottom.y) {
    const bool middle_is_right = middle.x > bottom.x;
    left.section[1] = Edge(top, middle_is_right ? bottom : middle);
    right.section[1] = Edge(top, middle_is_right ? middle : bottom);
  } else {
    // Columns moved per row from the top vertex; neither divisor is zero once the flat cases are
    // gone.
    const double slope_middle =
        static_cast<double>(middle.x - top.x) / (static_cast<double>(middle.y - top.y) / kFixedOne);
    const double slope_bottom =
        static_cast<double>(bottom.x - top.x) / (static_cast<double>(bottom.y - top.y) / kFixedOne);
    if (slope_bottom > slope_middle) {  // the middle vertex lies left of the long edge
      left.first = 0;
      left.section[0] = Edge(top, middle);
      left.section[1] = Edge(middle, bottom);
      // The long edge lasts as many rows as the two short ones together, so both sides run out on
      // the same row.
      right.section[1] = Edge(top, bottom);
    } else {
      right.first = 0;
      right.section[0] = Edge(top, middle);
      // This side's lower section starts one fixed-point unit right of the middle vertex.
      right.section[1] = Edge(middle, bottom, middle.x + 1);
      left.section[1] = Edge(top, bottom);
    }
  }
  return setup;
}

}  // namespace ReZev::raster
