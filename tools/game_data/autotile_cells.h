#pragma once

#include <cstdint>
#include <utility>

#include "game/data/event_data.h"

// The cell value of an autotile from what surrounds it, shared by the sample maps.

namespace autotile_cells {

// The shape digit of one quarter, from its two side neighbours and the corner between them (the map's edge
// counts as the same terrain): 0 outer corner, 1 top or bottom edge, 2 left or right edge, 3 inner corner, 4 inside.
inline int32_t QuarterDigit(bool side_same, bool upright_same, bool corner_same) {
  if (!side_same && !upright_same) return 0;
  if (side_same && !upright_same) return 1;
  if (!side_same) return 2;
  return corner_same ? 4 : 3;
}

/// Autotile `autotile` at a cell whose neighbours `same(dx, dy)` tells apart: the four quarters' digits, top-left,
/// top-right, bottom-left, bottom-right, after the autotile's own band of cell values.
template <class Same>
int32_t AutotileCell(int32_t autotile, Same&& same) {
  int32_t shape = 0;
  for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
    shape = shape * 10 + QuarterDigit(same(dx, 0), same(0, dy), same(dx, dy));
  }
  return kEmptyMapCell * (autotile + 1) + shape;
}

}  // namespace autotile_cells
