#include "game/map/tile_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/graphics_system.h"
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
SCALE = 1                      # the window scale: the screen is enlarged by it, pixel by pixel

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
    f.write(screen.resize((SW * SCALE, SH * SCALE), Image.NEAREST).convert('RGB').tobytes())
)PY";

class TileMapTest : public ReZev::testing::SoftwareGraphics {
 public:
  using SoftwareGraphics::Pixel;

 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_BasicGameData.options[0] = 16;
    g_GameSettings.tile_size = 16;
    g_GameSettings.screen_width = kScreenW;
    g_GameSettings.screen_height = kScreenH;
    g_GameSettings.screen_scale = 1;
    g_SystemState.tile_draw_mode = 0;
    g_SystemState.top_margin = 1;
    g_SystemState.map_mask = 0;
  }
  void TearDown() override {
    (void)DeleteAllGraphic();  // always true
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
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    return canvas;
  }
};

/// Draws the scene at window scale `scale` (the game screen is the canvas divided by it), or `byZoom` at a map zoom
/// of that many times about the top-left corner, and compares it with Pillow's composition enlarged by the same
/// factor.
void DrawAndCompareScene(int32_t scale, int32_t canvas, bool byZoom = false) {
  std::string scene = kScene;
  if (scale != 1) {
    scene.replace(scene.find("SW, SH = 320, 240"), 17,
                  "SW, SH = " + std::to_string(kScreenW / scale) + ", " + std::to_string(kScreenH / scale));
    scene.replace(scene.find("SCALE = 1"), 9, "SCALE = " + std::to_string(scale));
  }
  g_GameSettings.screen_scale = byZoom ? 1 : scale;
  std::filesystem::create_directories("Data");
  test::RunPython(scene);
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
  if (byZoom) map.zoomPercent = 100 * scale;

  ASSERT_TRUE(LoadGraphic(1, 1, kDivideByCount, "sprite.png"));
  const int32_t sprite = g_GraphicRegistry.Find("sprite.png")->at(0);

  Game_TileMap tiles;
  tiles.scrollX = 284;
  tiles.scrollY = 8;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  for (int row = 0; row < 18; ++row) {
    tiles.Draw(1, row);
    if (row == 6) {
      EXPECT_EQ(ReZev::DrawStretchGraph(166 * scale, 100 * scale, 178 * scale, 120 * scale, sprite, 1), 0);
    }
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
      const uint32_t got = TileMapTest::Pixel(canvas, x, y);
      if (got != want && ++mismatches <= 5) {
        ADD_FAILURE() << "scale " << scale << ", pixel " << x << ',' << y << ": " << std::hex << got << " want "
                      << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(currentTileMap, &tiles);
}

TEST_F(TileMapTest, ThreePassesAroundASpriteEqualAnIndependentComposition) { DrawAndCompareScene(1, MakeCanvas()); }

TEST_F(TileMapTest, UnderAWindowScaleEveryPieceIsEnlargedInPlace) { DrawAndCompareScene(2, MakeCanvas()); }

TEST_F(TileMapTest, AZoomAboutTheCornerEnlargesTheMapLikeAWindowScale) {
  DrawAndCompareScene(2, MakeCanvas(), /*byZoom=*/true);
}

/// A solid image of `width` x `height` with each 8 x 8 block in its own colour, as Pillow writes it.
void WriteBlocks(const std::string& name, int width, int height) {
  test::RunPython(
      "from PIL import Image\n"
      "im = Image.new('RGBA', (" +
      std::to_string(width) + ", " + std::to_string(height) +
      "))\n"
      "for y in range(im.height):\n"
      "    for x in range(im.width):\n"
      "        im.putpixel((x, y), (x // 8 * 40 + 20, y // 8 * 20 + 10, 99, 255))\n"
      "im.save('Data/" +
      name + "')\n");
}

TEST_F(TileMapTest, AnswersAutotileQuestionsFromTheCellAndTheAnimation) {
  std::filesystem::create_directories("Data");
  WriteBlocks("auto3.png", 48, 80);  // Three frames.
  Game_MapState& map = map_test::MakeMap(4, 4);
  map.autotileImageNames[0] = "auto3.png";
  map_test::SetCell(map, 1, 1, 1, 201234);
  map.frameCounter = 45;
  MakeCanvas();
  Game_TileMap tiles;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  ASSERT_EQ(currentTileMap, &tiles);
  const struct {
    int32_t kind, x, y;
    bool quarter;
    int32_t result;
  } cases[] = {
      {0, 2, 2, false, 1234 + 1111},
      {0, 3, 2, true, 3},  // Odd x, even y: the top-right (hundreds) digit.
      {0, 2, 3, true, 4},
      {0, 3, 3, true, 5},
      {1, 2, 2, false, 3},  // Step 2 of 3 frames, from 1.
      {2, 2, 2, false, 3},
      {3, 2, 2, false, -1},
      {3, 3, 2, true, 2 * (2 * 3 * 2 + 2) + 2},  // Top-right quarter of digit 2, frame 2.
      {4, 2, 2, false, 60},
      {5, 2, 2, false, 1},
      {9, 2, 2, false, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetAutotilePiece(c.kind, 1, c.x, c.y, 1, c.quarter), c.result) << c.kind << ' ' << c.x << ',' << c.y;
  }
  map_test::SetCell(map, 1, 1, 1, 200000);
  EXPECT_EQ(GetAutotilePiece(0, 1, 2, 2, 1, false), 1111);
}

TEST_F(TileMapTest, ASmallAutotileDrawsTheQuartersItHasAndNothingElse) {
  std::filesystem::create_directories("Data");
  WriteBlocks("small.png", 8, 32);  // Narrower than a tile and two rows high: no frame, rows 0 and 1 only.
  Game_MapState& map = map_test::MakeMap(2, 2);
  map.autotileImageNames[0] = "small.png";
  map_test::SetCell(map, 0, 0, 0, 200004);  // Quarters from rows 0, 0, 0 and 4.
  map_test::SetCell(map, 0, 1, 0, 204444);
  map.frameCounter = 70;
  const int32_t canvas = MakeCanvas();
  Game_TileMap tiles;
  EXPECT_EQ(tiles.autotileFrameCounts[0], 0);
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  for (int pass = 0; pass < 3; ++pass) tiles.Draw(pass, pass == 1 ? 0 : -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0x140A63u);  // The top-left piece of row 0.
  EXPECT_EQ(Pixel(canvas, 12, 12), 0u);       // Row 4 does not exist: left empty.
  EXPECT_EQ(Pixel(canvas, 20, 4), 0u);
}

TEST_F(TileMapTest, ImagesOfTheWrongSizeAreReportedAndDrawnAnyway) {
  std::filesystem::create_directories("Data");
  WriteBlocks("narrow.png", 112, 16);  // Seven tiles wide.
  WriteBlocks("small.png", 8, 32);
  // Japanese messages, a running frame loop and a player who confirms at once: the reports reach the error log.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  Game_MapState& map = map_test::MakeMap(2, 2);
  map.tileImageName = "narrow.png";
  map.autotileImageNames[0] = "small.png";
  map_test::SetCell(map, 0, 0, 0, 1);
  Game_TileMap tiles;
  g_ScreenState.scene_number = kSceneReset;
  EXPECT_EQ(
      test::ReadText("Game_ErrorLog.txt"),
      "基本タイルセットの横サイズが128ピクセルになっていません！ => 横112ピクセル\r\n"
      "このままでは強制終了の可能性があります。\r\n「タイルセット設定」で適切なタイル用ファイルを選択してください\r\n"
      "--------------------\r\n"
      "オートタイル「small.png」が既定値より小さいサイズです！ => 横8 x 縦32ピクセル(既定 16 x 80)\r\n"
      "このままでは強制終了の可能性があります。\r\n「タイルセット設定」で適切なタイル用ファイルを選択してください\r\n"
      "--------------------\r\n");
  EXPECT_EQ(tiles.autotileLoaded[0], 1);
  const int32_t canvas = MakeCanvas();
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0x640A63u);
  g_GameSettings.message_language = 1;
}

TEST_F(TileMapTest, DrawClassesComeFromTheFlagsAndZoomZeroDrawsNothing) {
  std::filesystem::create_directories("Data");
  WriteBlocks("base.png", 128, 16);
  Game_MapState& map = map_test::MakeMap(2, 2);
  map.tileImageName = "base.png";
  map.passFlags = {0, 0x10, 0x100, 0x110, 0x1F};
  map_test::SetCell(map, 0, 0, 0, 1);
  Game_TileMap tiles;
  EXPECT_EQ(tiles.drawClasses, (std::vector<uint8_t>{0, 2, 1, 2, 2}));
  EXPECT_EQ(tiles.baseGraphic, 0);

  const int32_t canvas = MakeCanvas();
  map.zoomPercent = 0;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0u);
  map.zoomPercent = 100;
  tiles.Draw(0, -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0x640A63u);  // Chip 1 begins at x = 16 of the base image.

  // An empty layer and an autotile without an image hold nothing back, whatever the class of their tile index:
  // the chip above them is drawn in pass 0 too.
  map.passFlags = {0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0,    0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  map_test::SetCell(map, 1, 0, 0, 300000);  // Autotile 2, whose slot has no image.
  map_test::SetCell(map, 2, 0, 0, 2);
  map_test::SetCell(map, 2, 1, 0, 2);  // Over the empty layer 1 of the next cell.
  tiles.BuildDrawFlags();
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0xB40A63u);  // Chip 2 begins at x = 32.
  EXPECT_EQ(Pixel(canvas, 16, 0), 0xB40A63u);

  // A tileset change to a sheet that cannot be loaded keeps none of the old sheet's chips.
  map.tileImageName = "gone.png";
  tiles.Draw(0, -1);
  EXPECT_EQ(tiles.baseImageName, "gone.png");
  EXPECT_EQ(tiles.baseGraphic, -1);
}

// A 320 x 240 screen of 16-pixel tiles; the expected ranges are worked by hand from the rules of each switch value.
TEST_F(TileMapTest, TheViewRangeFollowsTheMapZoomSwitch) {
  const struct {
    int32_t mapZoomSwitch, zoom, centreX, centreY;
    TileViewRange range;  // first column, first row, end column, end row, column offset, row offset
  } cases[] = {
      {0, 100, 0, 0, {-1, -1, 22, 17, 1, 2}},       // The screen and a spare tile, then one more each way.
      {-1, 100, 0, 0, {-1, -1, 21, 16, 1, 2}},      // Fixed.
      {1, 100, 0, 0, {-1, -1, 23, 18, 1, 2}},       // Unzoomed.
      {1, 50, 160, 120, {-12, -9, 39, 31, 12, 9}},  // Half size about the middle: twice as many tiles and more.
      {1, 10, 0, 0, {35, 10, 184, 159, 1, 2}},      // A tenth: recentred on 150 columns and rows at most.
      // A saved centre at the ends of the int range: unzoomed it moves nothing; zoomed, the view lies so far off
      // that it is held 2^20 tiles away, empty.
      {1, 100, INT32_MIN, INT32_MAX, {-1, -1, 23, 18, 1, 2}},
      {1, 1, INT32_MIN, INT32_MAX, {1 << 20, -(1 << 20), 1 << 20, -(1 << 20), 1, 1 << 20}},
      {1, INT32_MAX, INT32_MAX, INT32_MIN, {1 << 20, -(1 << 20), 1 << 20, -(1 << 20), 1, 1 << 20}},
  };
  MakeCanvas();
  for (const auto& c : cases) {
    Game_MapState& map = map_test::MakeMap(4, 4);
    map.zoomPercent = c.zoom;
    map.zoomX = c.centreX;
    map.zoomY = c.centreY;
    g_SystemState.top_margin = c.mapZoomSwitch;
    Game_TileMap tiles;
    g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
    tiles.Draw(0, -1);
    const TileViewRange& got = g_TileViewRange;
    EXPECT_EQ((std::array{got.firstColumn, got.firstRow, got.endColumn, got.endRow, got.columnOffset, got.rowOffset}),
              (std::array{c.range.firstColumn, c.range.firstRow, c.range.endColumn, c.range.endRow,
                          c.range.columnOffset, c.range.rowOffset}))
        << "switch " << c.mapZoomSwitch << ", zoom " << c.zoom;
  }
}

TEST_F(TileMapTest, ANegativeCellEndsTheProgram) {
  Game_MapState& map = map_test::MakeMap(2, 2);
  map_test::SetCell(map, 0, 1, 1, -7);
  MakeCanvas();
  Game_TileMap tiles;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  EXPECT_EXIT(tiles.Draw(0, -1), ::testing::ExitedWithCode(1), "");
}

TEST_F(TileMapTest, CustomChipsDrawTheirOwnFramesAtTheirOffsets) {
  std::filesystem::create_directories("Data");
  WriteBlocks("two.png", 16, 32);   // Two frames, one above the other.
  WriteBlocks("none.png", 16, 16);  // A frame count of 0: nothing to draw.
  Game_MapState& map = map_test::MakeMap(4, 4);
  map_test::SetCell(map, 0, 0, 0, 0);       // Chip 33.
  map_test::SetCell(map, 0, 1, 0, 1);       // Chip 34: no file.
  map_test::SetCell(map, 0, 2, 0, 200000);  // Chip 2.
  map_test::SetCell(map, 0, 3, 0, 104444);  // Empty.
  map.passFlags.assign(64, 0);
  CustomChipList& list = g_SystemState.custom_chip_list;
  list = CustomChipList{};
  list.chips.resize(40);
  list.chips[33] = {"two.png", 2, 0, 2, 3};  // An interval of 0 counts as 1.
  list.chips[2] = {"none.png", 0, 5, 0, 0};
  g_SystemState.tile_draw_mode = 1;
  map.frameCounter = 1;

  const int32_t canvas = MakeCanvas();
  Game_TileMap tiles;
  EXPECT_EQ(list.sizes[33], 16 * 10000 + 16);
  EXPECT_EQ(list.sizes[2], 0);
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  for (int pass = 0; pass < 3; ++pass) tiles.Draw(pass, pass == 1 ? 0 : -1);
  g_SystemState.tile_draw_mode = 0;
  // Frame 1 (the lower half of the image), shifted by (2, 3).
  EXPECT_EQ(Pixel(canvas, 2, 3), 0x143263u);  // Image pixel (0, 16).
  EXPECT_EQ(Pixel(canvas, 1, 3), 0u);
  EXPECT_EQ(Pixel(canvas, 17, 18), 0x3C4663u);  // Image pixel (15, 31).
  EXPECT_EQ(Pixel(canvas, 40, 8), 0u);          // Chip 2 has no frames.
  EXPECT_EQ(currentTileMap, &tiles);

  // Under a window scale of 2 the chip's rectangle is scaled and its offset added afterwards, in window pixels.
  g_GameSettings.screen_scale = 2;
  g_SystemState.tile_draw_mode = 1;
  EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  for (int pass = 0; pass < 3; ++pass) tiles.Draw(pass, pass == 1 ? 0 : -1);
  g_SystemState.tile_draw_mode = 0;
  EXPECT_EQ(Pixel(canvas, 2, 3), 0x143263u);
  EXPECT_EQ(Pixel(canvas, 3, 4), 0x143263u);
  EXPECT_EQ(Pixel(canvas, 1, 3), 0u);
  EXPECT_EQ(Pixel(canvas, 33, 34), 0x3C4663u);
  EXPECT_EQ(Pixel(canvas, 34, 35), 0u);
}

TEST_F(TileMapTest, ACustomChipWiderThanItsSizeEntryCanSayIsEnteredAtItsTop) {
  std::filesystem::create_directories("Data");
  // 300,000 pixels across do not fit width x 10000 + height in the int range.
  test::RunPython("from PIL import Image\nImage.new('RGBA', (300000, 1), (9, 9, 9, 255)).save('Data/wide.png')\n");
  WriteBlocks("two.png", 16, 32);
  map_test::MakeMap(4, 4);
  CustomChipList& list = g_SystemState.custom_chip_list;
  list = CustomChipList{};
  list.chips.resize(40);
  list.chips[33] = {"two.png", 2, 1, 0, 0};
  list.chips[34] = {"wide.png", 1, 1, 0, 0};
  g_SystemState.tile_draw_mode = 1;
  const Game_TileMap tiles;
  g_SystemState.tile_draw_mode = 0;
  EXPECT_EQ(list.sizes[33], 16 * 10000 + 16);
  EXPECT_EQ(list.sizes[34], INT32_MAX);
}

TEST_F(TileMapTest, ACustomChipOffsetAtTheEndsOfTheIntRangeTakesTheChipOffTheScreen) {
  std::filesystem::create_directories("Data");
  WriteBlocks("two.png", 16, 32);
  Game_MapState& map = map_test::MakeMap(4, 4);
  map_test::SetCell(map, 0, 1, 1, 0);  // Chip 33 on tile (1, 1).
  map.passFlags.assign(64, 0);
  CustomChipList& list = g_SystemState.custom_chip_list;
  list = CustomChipList{};
  list.chips.resize(40);
  const int32_t canvas = MakeCanvas();
  const struct {
    int32_t offsetX, offsetY, scale;
  } cases[] = {{INT32_MAX, 0, 1}, {0, INT32_MIN, 1}, {INT32_MIN, INT32_MAX, 2}, {INT32_MAX - 5, INT32_MIN + 5, 2}};
  for (const auto& c : cases) {
    list.chips[33] = {"two.png", 2, 1, c.offsetX, c.offsetY};
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.tile_draw_mode = 1;
    Game_TileMap tiles;
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
    for (int pass = 0; pass < 3; ++pass) tiles.Draw(pass, pass == 1 ? 0 : -1);
    g_SystemState.tile_draw_mode = 0;
    int32_t lit = 0;
    for (int32_t y = 0; y < 96; ++y) {
      for (int32_t x = 0; x < 96; ++x) lit += Pixel(canvas, x, y) != 0u ? 1 : 0;
    }
    EXPECT_EQ(lit, 0) << c.offsetX << ' ' << c.offsetY << ' ' << c.scale;
  }
}

TEST_F(TileMapTest, TheShakeMovesTheWholeMapInPassZero) {
  std::filesystem::create_directories("Data");
  WriteBlocks("base.png", 128, 16);
  Game_MapState& map = map_test::MakeMap(2, 2);
  map.tileImageName = "base.png";
  map_test::SetCell(map, 0, 0, 0, 1);
  map.shakeOffsetX = 3;
  map.shakeOffsetY = -2;
  const int32_t canvas = MakeCanvas();
  Game_TileMap tiles;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  tiles.Draw(0, -1);
  EXPECT_EQ(tiles.scrollX, -3);
  EXPECT_EQ(tiles.scrollY, 2);
  EXPECT_EQ(Pixel(canvas, 3, 0), 0x640A63u);  // Chip 1's first pixel (16, 2 after the shake up).
  EXPECT_EQ(Pixel(canvas, 2, 0), 0u);         // Left of the map: nothing.
  EXPECT_EQ(Pixel(canvas, 3, 5), 0x640A63u);  // Chip row 7, the last of its first block ...
  EXPECT_EQ(Pixel(canvas, 3, 6), 0x641E63u);  // ... and row 8, the first of the next.
  EXPECT_EQ(Pixel(canvas, 3, 14), 0u);        // The map row below is empty.
}

}  // namespace
