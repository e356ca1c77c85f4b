#include "game/data/tileset.h"

std::vector<TilesetData> InitTilesetList() { return std::vector<TilesetData>(1); }
