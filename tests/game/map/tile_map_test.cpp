#include "game/map/tile_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "map_fixture.h"
#include "support/files.h"

namespace {

constexpr int kScreenW = 320;
constexpr int kScreenH = 240;

// The chips, the autotile, the sprite, the map and the expected screen, all made by Pillow. The composition follows
// the draw order alone: per cell, the layers bottom to top; a layer waits for the pass of its draw class (class 0
// under every character, 1 at the characters' depth row by row, 2 over everything) and holds back the layers above
// it; the sprite comes right after the depth pass of its feet's row.
constexpr const char* kScene = R"PY(
from PIL import Image
import struct
T = 16
W, H = 24, 18
SCROLL_X, SCROLL_Y = 284, 8
FRAME = 1                      # frameCounter 25 -> animation step 1, of 2 frames
SW, SH = 320, 240

def chip_colour(k, i, j):
    return (20 + 9 * k + i * 2, 200 - 7 * k + j * 2, (37 * k + i + j) % 256)

base = Image.new('RGBA', (8 * T, 3 * T))
for k in range(24):
    for j in range(T):
        for i in range(T):
            a = 0 if k >= 16 and (i + j) % 4 == 0 else 255
            base.putpixel(((k % 8) * T + i, (k // 8) * T + j), chip_colour(k, i, j) + (a,))
base.save('Data/base.png')

auto = Image.new('RGBA', (2 * T, 5 * T))
h = T // 2
for py in range(10):
    for px in range(4):
        for j in range(h):
            for i in range(h):
                auto.putpixel((px * h + i, py * h + j), (10 + px * 60 + i, py * 25 + j, 128 + 8 * i + j, 255))
auto.save('Data/auto.png')

sprite = Image.new('RGBA', (12, 20), (250, 40, 200, 255))
for j in range(4):
    for i in range(4):
        sprite.putpixel((i, j), (0, 0, 0, 0))
sprite.save('Data/sprite.png')
SPRITE_AT, SPRITE_ROW = (166, 100), 6          # over map column 4, rows 6 and 7

shapes = [1234, 4321, 0, 2013]
def cell(layer, x, y):
    if layer == 0:
        if x % 7 == 3 and y % 5 == 2:
            return 16                                  # class 2, see-through, under ...
        return (x * 3 + y) % 16
    if layer == 1:
        if x % 7 == 3 and y % 5 == 2:
            return 5                                   # ... a class-0 chip: both wait for pass 2
        if (x + 2 * y) % 5 == 0:
            return 200000 + shapes[(x + y) % 4]
        return 100000
    if x == 4 and y in (6, 7):
        return 22 if y == 6 else 21                    # class 1 under and over the sprite
    if x % 4 == 1 and y % 3 == 0:
        return 16 + (x + y) % 4                        # class 2
    if x % 5 == 2 and y % 4 == 1:
        return 20 + x % 4                              # class 1
    return 100000

with open('cells.bin', 'wb') as f:
    for layer in range(3):
        for x in range(W):
            for y in range(H):
                f.write(struct.pack('<i', cell(layer, x, y)))

def draw_class(v):
    if v >= 100000:
        return 0
    return 2 if 16 <= v < 20 else 1 if 20 <= v < 24 else 0

chips = [base.crop(((k % 8) * T, (k // 8) * T, (k % 8) * T + T, (k // 8) * T + T)) for k in range(24)]
def quarter(q, d):
    row = 2 * d + (1 if q >= 2 else 0)
    col = 2 * FRAME + (q & 1)
    return auto.crop((col * h, row * h, col * h + h, row * h + h))

screen = Image.new('RGBA', (SW, SH), (0, 0, 0, 255))
cells = []
for r in range(-1, 18):
    for c in range(-1, 23):
        my = SCROLL_Y // T + r
        if my < 0 or my >= H:
            continue
        mx = (SCROLL_X // T + c) % W
        cells.append((r, c, mx, my, [cell(L, mx, my) for L in range(3)], [0]))

def draw_layer(c, r, v):
    x = c * T - SCROLL_X % T
    y = r * T - SCROLL_Y % T
    if v < 100000:
        screen.alpha_composite(chips[v], (x, y)) if x >= 0 and y >= 0 else paste_clipped(chips[v], x, y)
        return
    shape = v % 10000
    digits = [shape // 1000 % 10, shape // 100 % 10, shape // 10 % 10, shape % 10]
    for q in range(4):
        paste_clipped(quarter(q, digits[q]), x + (q & 1) * h, y + (q >> 1) * h)

def paste_clipped(img, x, y):
    layer = Image.new('RGBA', (SW, SH), (0, 0, 0, 0))
    layer.paste(img, (x, y))
    screen.alpha_composite(layer)

def run_pass(p, only_row=None):
    for (r, c, mx, my, values, progress) in cells:
        if only_row is not None and my != only_row:
            continue
        while progress[0] < 3:
            v = values[progress[0]]
            if v == 100000:
                progress[0] += 1
                continue
            if draw_class(v) > p:
                break
            draw_layer(c, r, v)
            progress[0] += 1

run_pass(0)
for row in range(H):
    run_pass(1, row)
    if row == SPRITE_ROW:
        paste_clipped(sprite, *SPRITE_AT)
run_pass(2)
with open('expected.rgb', 'wb') as f:
    f.write(screen.convert('RGB').tobytes())
)PY";

class TileMapTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_BasicGameData.options[0] = 16;
    g_SystemState.tile_draw_mode = 0;
    g_SystemState.top_margin = 1;
    g_SystemState.map_mask = 0;
  }
  void TearDown() override {
    DeleteAllGraphic();
    g_MapState.Reset();
    SoftwareGraphics::TearDown();
  }

  /// A 32-bit graph of the screen's size to draw into, made the draw target.
  static int32_t MakeCanvas() {
    ReZev::GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    const int32_t canvas = ReZev::CreateEmptyGraphHandle(&param, kScreenW, kScreenH, 0, 0, 0, 0, 0);
    EXPECT_GT(canvas, 0);
    EXPECT_EQ(ReZev::SetDrawTarget(canvas), 0);
    return canvas;
  }
};

TEST_F(TileMapTest, ThreePassesAroundASpriteEqualAnIndependentComposition) {
  std::filesystem::create_directories("Data");
  test::RunPython(kScene);
  Game_MapState& map = map_test::MakeMap(24, 18);
  const auto cells = test::ReadFile("cells.bin");
  ASSERT_EQ(cells.size(), map.map.cells.size() * 4);
  std::memcpy(map.map.cells.data(), cells.data(), cells.size());
  map.wrapX = true;
  map.frameCounter = 25;
  map.tileImageName = "base.png";
  map.autotileImageNames[0] = "auto.png";
  map.passFlags.assign(56, 0);
  for (int k = 16; k < 20; ++k) map.passFlags[32 + k] = 0x10;
  for (int k = 20; k < 24; ++k) map.passFlags[32 + k] = 0x100;

  const int32_t canvas = MakeCanvas();
  ASSERT_TRUE(LoadGraphic(1, 1, kDivideByCount, "sprite.png"));
  const int32_t sprite = g_GraphicRegistry.Find("sprite.png")->at(0);

  Game_TileMap tiles;
  tiles.scrollX = 284;
  tiles.scrollY = 8;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  for (int row = 0; row < 18; ++row) {
    tiles.Draw(1, row);
    if (row == 6) ReZev::DrawGraphAt(166, 100, sprite, 1);
  }
  tiles.Draw(2, -1);

  const auto expected = test::ReadFile("expected.rgb");
  ASSERT_EQ(expected.size(), static_cast<size_t>(kScreenW * kScreenH * 3));
  int mismatches = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      const auto* p = &expected[static_cast<size_t>((y * kScreenW + x) * 3)];
      const uint32_t want =
          static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]);
      const uint32_t got = Pixel(canvas, x, y);
      if (got != want && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel " << x << ',' << y << ": " << std::hex << got << " want " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(currentTileMap, &tiles);
}

}  // namespace
