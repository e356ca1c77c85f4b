#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/record_io.h"

/// One tileset. Tile index 0 is empty, 1 to 31 the autotiles, 32 + k chip k of the base image.
struct TilesetData {
  static constexpr size_t kAutotileCount = 31;
  static constexpr int32_t kFirstChip = 32;

  std::string name;
  std::string base_image;
  std::array<std::string, kAutotileCount> autotile_images;
  std::vector<uint8_t> terrain_tags;
  std::vector<int32_t> passability;
};

template <class Io>
void Transfer(Io& io, TilesetData& tileset) {
  io(tileset.name);
  io(tileset.base_image);
  for (auto& image : tileset.autotile_images) io(image);
  io(tileset.terrain_tags);
  io(tileset.passability);
}

/// The tileset list, holding one default tileset.
[[nodiscard]] std::vector<TilesetData> InitTilesetList();

[[nodiscard]] std::vector<std::byte> WriteTilesetBody(const std::vector<TilesetData>& tilesets);
/// Reads "TileSetData.dat"; false when missing or damaged (or it holds no tileset), `tilesets` then unchanged.
[[nodiscard]] bool LoadTilesetData(std::vector<TilesetData>& tilesets, const std::string& path);
