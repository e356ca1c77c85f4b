#pragma once

#include <vector>

#include "game/data/event_data.h"
#include "game/data/tileset.h"

/// The sample game's tilesets: 0 the default, 1 the village, 2 the cave.
std::vector<TilesetData> SampleTilesets();
inline constexpr int32_t kVillageTileset = 1;

/// The village: houses, a river with a bridge, paths, woods around, villagers who walk their rounds, the elder, the
/// memory stone and the mouth of the cave.
MapData SampleVillage();
