// A map frame (the map update and the three tile passes) on a 500 x 500 map against the same frame on a 50 x 50
// map: drawing costs by the view, not by the map.
#include <filesystem>
#include <vector>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/map/tile_map.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/settings.h"
#include "harness/comparison.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "support/files.h"

namespace {

constexpr int kTile = 32;

/// A folder of its own with the chip sheet and one autotile, and a software screen of 640 x 480.
struct Scene {
  test::TempFolder folder;
  Scene() {
    std::filesystem::current_path(folder.Path());
    test::RunPython(R"PY(
from PIL import Image
import os
os.makedirs('Data', exist_ok=True)
base = Image.new('RGBA', (256, 64))
for y in range(64):
    for x in range(256):
        base.putpixel((x, y), (x % 251, y * 4 % 256, (x + y) % 256, 0 if (x + y) % 7 == 0 else 255))
base.save('Data/base.png')
Image.new('RGBA', (64, 160), (40, 120, 200, 255)).save('Data/auto.png')
)PY");
    (void)ReZev::SetHardwareAllowed(0);  // -1 only after the library started.
    ReZev::g_GraphicsSystem.colorBits = 32;
    (void)ReZev::MemImg_SetScreenColorType(1);  // A store: always 0.
    (void)ReZev::InitializeGraphics();          // Software drawing starts without a device.
    // The back screen is a draw target whenever graphics run.
    (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
    g_BasicGameData.options[0] = kTile;
    g_GameSettings.tile_size = kTile;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

/// Makes the live map `size` x `size` tiles: chips on layer 0, autotiles on layer 1 and overhead chips on layer 2,
/// viewed from its middle.
void BuildMap(int32_t size) {
  Game_MapState& map = g_MapState;
  map.Reset();
  map.mapId = 0;
  map.map.width = map.map.height = size;
  map.map.cells.assign(static_cast<size_t>(3 * size * size), kEmptyMapCell);
  for (int32_t x = 0; x < size; ++x) {
    for (int32_t y = 0; y < size; ++y) {
      const auto at = static_cast<size_t>(x * size + y);
      map.map.cells[at] = (x + y) % 16;
      if ((x * 3 + y) % 5 == 0) map.map.cells[static_cast<size_t>(size * size) + at] = 201234;
      if ((x + y * 7) % 9 == 0) map.map.cells[static_cast<size_t>(2 * size * size) + at] = 8 + x % 8;
    }
  }
  map.tileImageName = "base.png";
  map.autotileImageNames[0] = "auto.png";
  map.passFlags.assign(64, 0);
  for (int k = 8; k < 16; ++k) map.passFlags[32 + k] = 0x10;
  map.scrollX = map.scrollY = 4 * kTile * (size / 2);
}

void MapFrames(benchmark::State& state, int32_t size) {
  TheScene();
  BuildMap(size);
  Game_TileMap tiles;
  for (auto _ : state) {
    g_MapState.Update();
    tiles.scrollX = g_MapState.scrollX / 4;
    tiles.scrollY = g_MapState.scrollY / 4;
    g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
    tiles.Draw(0, -1);
    const int32_t top = tiles.scrollY / kTile;
    for (int32_t row = top - 1; row < top + 17; ++row) tiles.Draw(1, row);
    tiles.Draw(2, -1);
  }
  state.SetItemsProcessed(state.iterations());
  (void)DeleteAllGraphic();  // always true
}

void LargeMap(benchmark::State& state) { MapFrames(state, 500); }
void SmallMap(benchmark::State& state) { MapFrames(state, 50); }

const bench::Comparison kMapSizeScaling{"map_size_scaling", LargeMap, SmallMap, 0.9};

}  // namespace
