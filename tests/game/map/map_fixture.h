#pragma once

// A small live map, built in memory: size, cells and flags, with no events.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/map/event.h"
#include "game/map/map_state.h"

namespace map_test {

inline constexpr int32_t kEmpty = 100000;
/// The cell value of plain chip `k` (tile index 32 + k).
constexpr int32_t Chip(int32_t k) { return k; }
/// The tile index of plain chip `k`.
constexpr int32_t ChipTile(int32_t k) { return k + 32; }

/// Makes `g_MapState` a map of width x height tiles with every cell empty and 64 tile indexes of flags 0.
inline Game_MapState& MakeMap(int32_t width, int32_t height) {
  Game_MapState& map = g_MapState;
  map.Reset();
  map.mapId = 0;
  map.map.width = width;
  map.map.height = height;
  map.map.cells.assign(static_cast<size_t>(3 * width * height), kEmpty);
  map.passFlags.assign(64, 0);
  map.terrainTags.assign(64, 0);
  map.wrapX = map.wrapY = false;
  return map;
}

/// Sets the cell value of tile (x, y) on `layer`.
inline void SetCell(Game_MapState& map, int32_t layer, int32_t x, int32_t y, int32_t value) {
  map.map.cells[static_cast<size_t>((layer * map.map.width + x) * map.map.height + y)] = value;
}

/// Little-endian bytes packed by hand, as a save section lays them out.
struct Packer {
  std::vector<std::byte> bytes;
  Packer& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Packer& U8(uint8_t v) {
    bytes.push_back(static_cast<std::byte>(v));
    return *this;
  }
  /// The byte length + 1, the bytes and a terminating zero.
  Packer& Text(const std::string& text) {
    I32(static_cast<int32_t>(text.size() + 1));
    for (char c : text) bytes.push_back(static_cast<std::byte>(c));
    return U8(0);
  }
};

}  // namespace map_test
