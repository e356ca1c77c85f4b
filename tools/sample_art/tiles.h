#pragma once

#include "canvas.h"

namespace art {

inline constexpr int kTile = 32;
inline constexpr int kChipColumns = 8;

/// The village chips, 8 to a row; the chip numbers that the sample maps use are in sample_chips.h.
Canvas VillageChips();
/// The cave chips, 8 to a row.
Canvas CaveChips();

/// The autotiles: five rows of one tile each (outer corner, top and bottom edge, left and right edge, inner
/// corner, inside), one column a frame.
enum class Terrain { kGrass, kDirt, kWater, kWall, kCaveWater };
Canvas Autotile(Terrain terrain);

}  // namespace art
