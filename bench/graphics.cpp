// Drawing a screen of 32 x 32 map tiles through the public graph call, against blitting the same images straight
// into the screen with the software renderer.
#include <cstring>

#include "harness/comparison.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/raster/blit.h"

namespace {

using namespace ReZev;

constexpr int kTile = 32;
constexpr int kColumns = 640 / kTile;
constexpr int kRows = 480 / kTile;

struct TileScene {
  HandleValue graph = -1;
  TileScene() {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);          // A store: always 0.
    (void)InitializeGraphics();                  // Software drawing starts without a device.
    (void)SetDrawTarget(kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
    GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    graph = CreateEmptyGraphHandle(&param, kTile, kTile, 0, 0, 0, 0, 0);
    MEMIMG& image = GetGraphData(graph)->softImage;
    for (int y = 0; y < kTile; ++y) {
      for (int x = 0; x < kTile; ++x) {
        const uint32_t value = 0x00204060u + static_cast<uint32_t>(x * 5 + y * 3);
        std::memcpy(image.Pixels + y * image.Store->Pitch + x * 4, &value, 4);
      }
    }
    image.Store->RunMapValid = 0;
  }
};

TileScene& Scene() {
  static TileScene scene;
  return scene;
}

void ThroughTheCall(benchmark::State& state) {
  const HandleValue graph = Scene().graph;
  for (auto _ : state) {
    for (int row = 0; row < kRows; ++row) {
      // Timed only: the graphics tests check what it draws.
      for (int column = 0; column < kColumns; ++column) (void)DrawGraphAt(column * kTile, row * kTile, graph, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BareBlit(benchmark::State& state) {
  MEMIMG* source = &GetGraphData(Scene().graph)->softImage;
  MEMIMG* screen = &g_GraphicsSystem.softScreen;
  for (auto _ : state) {
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        MemImg_BlitPlain(screen, source, column * kTile, row * kTile, 1, nullptr);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// A screen of the same tiles, each stretched to one and a quarter times its size, as a zoomed map draws them.
constexpr int kStretchedTile = kTile * 5 / 4;
constexpr int kStretchedColumns = 640 / kStretchedTile;
constexpr int kStretchedRows = 480 / kStretchedTile;

void StretchedThroughTheCall(benchmark::State& state) {
  const HandleValue graph = Scene().graph;
  for (auto _ : state) {
    for (int row = 0; row < kStretchedRows; ++row) {
      for (int column = 0; column < kStretchedColumns; ++column) {
        const int x = column * kStretchedTile, y = row * kStretchedTile;
        (void)DrawStretchGraph(x, y, x + kStretchedTile, y + kStretchedTile, graph, 1);  // Timed only, as above.
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kStretchedRows * kStretchedColumns);
}

void StretchedBareBlit(benchmark::State& state) {
  MEMIMG* source = &GetGraphData(Scene().graph)->softImage;
  MEMIMG* screen = &g_GraphicsSystem.softScreen;
  for (auto _ : state) {
    for (int row = 0; row < kStretchedRows; ++row) {
      for (int column = 0; column < kStretchedColumns; ++column) {
        const int x = column * kStretchedTile, y = row * kStretchedTile;
        const MemImgRect rect{x, y, x + kStretchedTile, y + kStretchedTile};
        MemImg_BlitScaled(screen, source, &rect, 1, nullptr);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kStretchedRows * kStretchedColumns);
}

const bench::Comparison kTilesDispatch{"tiles_dispatch", ThroughTheCall, BareBlit, 0.7};
const bench::Comparison kStretchedTilesDispatch{"stretched_tiles_dispatch", StretchedThroughTheCall, StretchedBareBlit,
                                                0.7};

}  // namespace
