/*
 * Checks drawn circles and ovals against a Python shape reference, run as generated snippets whose
 * printed text is the answer. Each check clears the screen, draws one case through the caller's
 * function, which must return 0, and reads back the lit pixels. These are compared with a list of
 * expected pixels or, for the largest ovals, handed to Python to be judged there. Lists are
 * compared element by element, so the caller's pixels must come ordered by row and then column.
 */
#include "support/shape_checks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/files.h"
#include "support/paths.h"

namespace test {

// The body is appended as top-level Python, so its first line must not be indented, and it has to
// print whatever the caller wants back.
std::string RunShapeReference(const std::string& body) {
  return RunPython("import sys\nsys.path.insert(0, '" + SourcePath("tests/support").string() +
                   "')\nfrom shape_reference import *\n" + body);
}

// The expression may be any iterable of pairs. Sorting by (y, x) gives the order that Pixels
// promises, and reading stops at the first text that is not a number.
Pixels ShapeReferencePixels(const std::string& expression) {
  Pixels out;
  std::istringstream lines(
      RunShapeReference("for x, y in sorted(" + expression + ", key=lambda p: (p[1], p[0])):\n    print(x, y)\n"));
  for (int x, y; lines >> x >> y;) out.emplace_back(x, y);
  return out;
}

Pixels MidpointCirclePixels(int64_t cx, int64_t cy, int64_t r, int fill, int size) {
  std::ostringstream call;
  call << "circle_pixels(" << cx << ", " << cy << ", " << r << ", " << fill << ", (0, 0, " << size << ", " << size
       << "))";
  return ShapeReferencePixels(call.str());
}

void CheckHugeCircles(int size, int middle, int shift, int diagonal, const std::function<void()>& clear,
                      const std::function<int(int, int, int, int)>& draw, const std::function<Pixels()>& lit) {
  // Still fits an int, with room for the small offsets below, while its square, 4e18, needs 64
  // bits.
  constexpr int kRadius = 2000000000;
  struct Case {
    const char* name;
    int x, y, fill;
  };
  const int m = middle;
  // Centres are set back from the wanted point by the radius: a centre at y = radius + 10 puts the
  // circle's top on row 10, and one at x = radius + 20 puts its left side on column 20.
  const Case cases[] = {
      {"flat top", m, kRadius + 10, 0},
      {"across the diagonal", m - diagonal, m - diagonal, 0},
      {"steep side", m + shift - kRadius, m, 0},
      {"filled, its left side", kRadius + 20, m, 1},
      {"filled, across the diagonal", m + diagonal, m + diagonal, 1},
      {"filled, around the screen", m, m, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    // A failed draw ends this helper, skipping the remaining cases, but not the test that called
    // it.
    ASSERT_EQ(draw(c.x, c.y, kRadius, c.fill), 0);
    const Pixels drawn = lit();
    // Without this, a draw that lights nothing would pass whenever the reference is empty too.
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(drawn, MidpointCirclePixels(c.x, c.y, kRadius, c.fill, size));
  }
}

void CheckOvalsPastThirtyTwoBits(int size, int middle, int shift, const std::function<void()>& clear,
                                 const std::function<int(int, int, int, int, int)>& draw,
                                 const std::function<Pixels()>& lit) {
  struct Case {
    const char* name;
    int x, y, rx, ry;
  };
  const int m = middle;
  // 60000 squared is 3.6e9, past a signed 32-bit value. The diagonal cases offset the centre by
  // each radius over the square root of 2, rounded down (60000 gives 42426, 35000 gives 24748), so
  // the outline passes close to the middle.
  const Case large[] = {
      {"wide, its top", m, 30000 + 10, 60000, 30000},
      {"tall, its right side", m + shift - 30000, m, 30000, 60000},
      {"wide, across the diagonal", m - 42426, m - 24748, 60000, 35000},
      {"tall, across the diagonal", m + 17677, m + 49497, 25000, 70000},
  };
  const Case huge[] = {
      {"wide, its top", m, 1300000000 + 10, 2000000000, 1300000000},
      {"tall, its left side", m - shift + 1100000000, m, 1100000000, 2000000000},
      {"wide, across the diagonal", m - 1414213562, m - 919238815, 2000000000, 1300000000},
      {"tall, across the diagonal", m + 777817459, m + 1414213562, 1100000000, 2000000000},
      // A flat one on its top and where it falls about a row a column, the walk's diagonal stretch.
      {"flat, its top", m, m + 3722674, 2147482900, 3722674},
      {"flat, its diagonal stretch", m - 893958148, m + 3384788, 2147482900, 3722674},
  };
  const std::string area = "(0, 0, " + std::to_string(size) + ", " + std::to_string(size) + ")";
  for (const int fill : {0, 1}) {
    for (const Case& c : large) {
      SCOPED_TRACE(std::string(c.name) + (fill ? ", filled" : ""));
      clear();
      ASSERT_EQ(draw(c.x, c.y, c.rx, c.ry, fill), 0);
      // The walk's result is keyed by pixel, and only the keys matter here.
      std::ostringstream walk;
      walk << "oval(" << c.x << ", " << c.y << ", " << c.rx << ", " << c.ry << ", " << fill << ", 0, 0, " << area
           << ").keys()";
      const Pixels drawn = lit();
      EXPECT_FALSE(drawn.empty());
      EXPECT_EQ(drawn, ShapeReferencePixels(walk.str()));
    }
    for (const Case& c : huge) {
      SCOPED_TRACE(std::string("huge, ") + c.name + (fill ? ", filled" : ""));
      clear();
      ASSERT_EQ(draw(c.x, c.y, c.rx, c.ry, fill), 0);
      const Pixels drawn = lit();
      std::ostringstream check;
      check << "for fault in oval_faults(" << c.x << ", " << c.y << ", " << c.rx << ", " << c.ry << ", " << fill << ", "
            << area << ", [";
      // The drawn pixels go into the snippet as a Python list, whose trailing comma is allowed.
      // Each fault found is printed, so empty output means a match.
      for (const auto& [x, y] : drawn) check << "(" << x << ", " << y << "), ";
      check << "]):\n    print(fault)\n";
      EXPECT_FALSE(drawn.empty());
      EXPECT_EQ(RunShapeReference(check.str()), "");
    }
  }
}

}  // namespace test
