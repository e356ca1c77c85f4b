#pragma once
// The integer walk of a circle, shared by the software and the GPU shape drawers so that every renderer steps
// the same pixels.

namespace ReZev {

/// Visits every (dx, dy) offset of the first octant of the midpoint circle of radius r, in walk order, with
/// `lastInRow`: true when the walk leaves row dy after this step (the widest offset of that row).
template <class Visit>
void WalkCircle(int r, Visit&& visit) {
  int x = 0;
  int y = r;
  int d = 3 - 2 * r;
  while (x <= y) {
    const bool last_in_row = d >= 0;
    visit(x, y, last_in_row);
    if (!last_in_row) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

}  // namespace ReZev
