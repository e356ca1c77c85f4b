// The span tables of thick ovals: every record as the plain step-by-step walk of the ring's ellipses gives it,
// however far the walk jumps over the rows outside the draw area.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/raster/circle_walks.h"

namespace ReZev {
namespace {

struct Area {
  int left, top, right, bottom;
};

/// The table the ring must give: per row of the area, the outer ellipse's outermost and the inner one's innermost
/// columns, each held just outside the area's columns.
std::vector<RingSpan> ReferenceSpans(const Area& a, int cx, int cy, int rx, int ry, int thickness) {
  std::vector<RingSpan> spans(static_cast<size_t>(a.bottom));
  const int h = thickness / 2, even = thickness % 2 == 0 ? 1 : 0;
  const auto column = [&](int64_t x) { return static_cast<int16_t>(std::clamp<int64_t>(x, a.left - 1, a.right)); };
  for (const bool outer : {true, false}) {
    const int64_t ex = outer ? int64_t{rx} + h : int64_t{rx} - h + even;
    const int64_t ey = outer ? int64_t{ry} + h : int64_t{ry} - h + even;
    const auto mark = [&](int64_t row, int64_t offset) {
      if (row < a.top || row >= a.bottom) return;
      RingSpan& s = spans[static_cast<size_t>(row)];
      const int16_t l = column(cx - offset), r = column(cx + offset);
      const int16_t set = outer ? kRingOuterLeft | kRingOuterRight : kRingInnerLeft | kRingInnerRight;
      const bool first = (s.flags & set) == 0;
      if (outer) {
        s.outerLeft = first ? l : std::min(s.outerLeft, l);
        s.outerRight = first ? r : std::max(s.outerRight, r);
      } else {
        s.innerLeft = first ? l : std::max(s.innerLeft, l);
        s.innerRight = first ? r : std::min(s.innerRight, r);
      }
      s.flags = static_cast<int16_t>(s.flags | set);
    };
    if (ex < ey) {
      WalkRingEllipsePlainly(ey, ex, [&](int64_t x, int64_t y) { mark(cy + y, x), mark(cy - y, x); });
    } else {
      mark(cy, ex);  // The long axis's own row, which a walk of equal radii steps past.
      WalkRingEllipsePlainly(ex, ey, [&](int64_t x, int64_t y) { mark(cy + x, y), mark(cy - x, y); });
    }
  }
  return spans;
}

class RingSpans : public ::testing::Test {
 protected:
  void SetUp() override { std::memcpy(saved_, g_DrawSettings.drawArea, sizeof saved_); }
  void TearDown() override { std::memcpy(g_DrawSettings.drawArea, saved_, sizeof saved_); }

  static std::vector<RingSpan> Spans(const Area& a, int cx, int cy, int rx, int ry, int thickness) {
    g_DrawSettings.drawArea[0] = a.left, g_DrawSettings.drawArea[1] = a.top;
    g_DrawSettings.drawArea[2] = a.right, g_DrawSettings.drawArea[3] = a.bottom;
    std::vector<RingSpan> spans(static_cast<size_t>(a.bottom));
    EXPECT_EQ(CalcOvalRingSpans(cx, cy, rx, ry, thickness, spans.data()), 0);
    return spans;
  }

  static void ExpectSame(const std::vector<RingSpan>& got, const std::vector<RingSpan>& want, const Area& a) {
    for (int row = a.top; row < a.bottom; ++row) {
      const RingSpan& g = got[static_cast<size_t>(row)];
      const RingSpan& w = want[static_cast<size_t>(row)];
      ASSERT_EQ(g.flags, w.flags) << "row " << row;
      if (w.flags & kRingOuterLeft) {
        ASSERT_EQ(g.outerLeft, w.outerLeft) << "row " << row;
        ASSERT_EQ(g.outerRight, w.outerRight) << "row " << row;
      }
      if (w.flags & kRingInnerLeft) {
        ASSERT_EQ(g.innerLeft, w.innerLeft) << "row " << row;
        ASSERT_EQ(g.innerRight, w.innerRight) << "row " << row;
      }
    }
  }

 private:
  int32_t saved_[4] = {};
};

TEST_F(RingSpans, EveryRecordIsThePlainWalks) {
  std::mt19937 random(20261231);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 1500; ++i) {
    const int top = pick(0, 300), left = pick(0, 300);
    const Area a{left, top, left + pick(1, 300), top + pick(1, 300)};
    // Radii of every size up to a few thousand, thin ones, circles; the centre on, beside or far from the area.
    const int scale = pick(0, 3) == 0 ? 20 : pick(0, 1) ? 400 : 4000;
    int rx = pick(1, scale), ry = pick(1, scale);
    if (i % 50 == 0) {
      // Long: the jumps cross tens of thousands of rows (the short radius at least a twentieth of the long one keeps
      // the plain walk short).
      rx = pick(10000, 60000);
      ry = pick(rx / 20, rx);
      if (i % 100 == 0) std::swap(rx, ry);
    }
    if (i % 7 == 0) ry = rx;
    if (i % 11 == 0) {
      // Thin: the long radius up to 2000, the short one up to 3.
      (i % 22 == 0 ? rx : ry) = pick(1, 3);
      (i % 22 == 0 ? ry : rx) = pick(1, 2000);
    }
    const int thickness = pick(2, 12);
    const int reach = std::max(rx, ry) + thickness;
    const int cx = pick(a.left - reach, a.right + reach), cy = pick(a.top - reach, a.bottom + reach);
    if (rx - thickness / 2 + (thickness % 2 == 0) <= 0 || ry - thickness / 2 + (thickness % 2 == 0) <= 0) continue;
    SCOPED_TRACE(::testing::Message() << "centre " << cx << "," << cy << " radii " << rx << "x" << ry << " thickness "
                                      << thickness << " area " << a.left << "," << a.top << "-" << a.right << ","
                                      << a.bottom);
    ExpectSame(Spans(a, cx, cy, rx, ry, thickness), ReferenceSpans(a, cx, cy, rx, ry, thickness), a);
    if (HasFatalFailure()) return;
  }
}

// Walks of a million steps and more seen through a few rows: the jumps follow one another over the whole curve, so
// that a place one jump leaves wrong reaches the rows a later one lands on.
TEST_F(RingSpans, AFewRowsOfALongWalkAreThePlainWalks) {
  std::mt19937 random(31122026);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 30; ++i) {
    const int top = pick(0, 200), left = pick(0, 200);
    const Area a{left, top, left + pick(1, 200), top + pick(1, 6)};
    // The short radius keeps the plain walk, about R^2 / r + R steps, to a few million.
    int rx = pick(100000, 1000000);
    int ry = pick(std::max(1, static_cast<int>(int64_t{rx} * rx / 2500000)), rx);
    if (i % 2) std::swap(rx, ry);
    const int thickness = pick(2, 12);
    const int reach = std::max(rx, ry) + thickness;
    const int cx = a.left + pick(-reach, reach), cy = a.top + pick(-reach, reach);
    SCOPED_TRACE(::testing::Message() << "centre " << cx << "," << cy << " radii " << rx << "x" << ry << " thickness "
                                      << thickness << " area " << a.left << "," << a.top << "-" << a.right << ","
                                      << a.bottom);
    ExpectSame(Spans(a, cx, cy, rx, ry, thickness), ReferenceSpans(a, cx, cy, rx, ry, thickness), a);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ReZev
