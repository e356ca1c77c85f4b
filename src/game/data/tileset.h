#pragma once

#include <vector>

/// One tileset.
struct TilesetData {};

/// The tileset list, holding one default tileset.
std::vector<TilesetData> InitTilesetList();
