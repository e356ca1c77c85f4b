#pragma once

// Shapes checked against the plain step-by-step walks and pixel rules of tests/support/shape_reference.py.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

/// Pixels as (x, y), ordered by row and then by column.
using Pixels = std::vector<std::pair<int, int>>;

/// Runs `body` with the shape reference imported; it prints one line per item.
std::string RunShapeReference(const std::string& body);

/// The pixels (x, y) that a Python expression of the shape reference yields.
Pixels ShapeReferencePixels(const std::string& expression);

/// The pixels of a circle without insets on a square screen of `size`, worked out pixel by pixel from the midpoint
/// rule.
Pixels MidpointCirclePixels(int64_t cx, int64_t cy, int64_t r, int fill, int size);

/// Circles of radius 2e9, filled and not, with their centres far off a square screen of `size` so that only an arc
/// crosses it: at its top, a side and the diagonals around `middle` (`shift` moves the side case, `diagonal` is a
/// little short of the radius over the square root of 2 and sets the diagonal cases). Each is drawn by `draw` (centre
/// x, y, radius, fill) after `clear` and must light, as `lit` gives, the pixels of the midpoint rule; the walk's terms
/// need 64 bits there, and it must jump over the rows off the screen to finish at all.
void CheckHugeCircles(int size, int middle, int shift, int diagonal, const std::function<void()>& clear,
                      const std::function<int(int, int, int, int)>& draw, const std::function<Pixels()>& lit);

/// Ovals past the software renderer's bound (the square of the long radius past 32 bits), filled and not, crossing a
/// square screen of `size` at its top, a side and the diagonals around `middle` (`shift` moves the side cases): each
/// is drawn by `draw` (centre x, y, radii, fill) after `clear`, and `lit` gives what it lit. Large ones must light the
/// pixels of the plain walk; huge ones, far too long to walk there, their true ellipse.
void CheckOvalsPastThirtyTwoBits(int size, int middle, int shift, const std::function<void()>& clear,
                                 const std::function<int(int, int, int, int, int)>& draw,
                                 const std::function<Pixels()>& lit);

}  // namespace test
