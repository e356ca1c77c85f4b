#include "game/map/map_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/data/tileset.h"
#include "game/shell/settings.h"
#include "game/state/save_stream.h"
#include "game/state/system_state.h"
#include "map_fixture.h"

namespace {

using map_test::kEmpty;
using map_test::MakeMap;
using map_test::Packer;
using map_test::SetCell;

class MapStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BasicGameData.options[0] = 32;
    g_GameSettings.tile_size = 32;
    g_GameSettings.frames_per_update = 1;
    g_GameSettings.screen_width = 640;
    g_GameSettings.screen_height = 480;
    g_GameSettings.screen_scale = 1;
    g_SystemState.no_cells_in_saves = 0;
  }
  void TearDown() override { g_MapState.Reset(); }
};

TEST_F(MapStateTest, TileIndexesWrapEveryCoordinateIntoTheMap) {
  Game_MapState& map = MakeMap(20, 15);
  SetCell(map, 1, 19, 3, 250003);
  SetCell(map, 1, 0, 3, 0);
  SetCell(map, 1, 5, 14, 7);
  const struct {
    int32_t x, y, tile;
  } cases[] = {
      {-1, 6, 1},        // Column 19 from the left edge's neighbour.
      {39, 7, 1},        // The last cell of column 19.
      {-41, 6, 1},       // Further than a whole map width.
      {0, 7, 32},        // Chip 0.
      {40, 6, 32},       // Past the right edge, back at column 0.
      {10, -1, 32 + 7},  // Row 14 from above.
      {2, 2, 0},         // Empty.
  };
  for (const auto& c : cases) EXPECT_EQ(map.GetTileIndex(c.x, c.y, 1), c.tile) << c.x << ',' << c.y;
  EXPECT_EQ(TileIndexOfCell(100000), 0);
  EXPECT_EQ(TileIndexOfCell(3199999), 30);
}

TEST_F(MapStateTest, ScrollsByDistanceAndSpeedAndWrapsOnlyLeftward) {
  Game_MapState& map = MakeMap(40, 40);

  map.StartScroll(0, 0, 5);
  EXPECT_EQ(map.scrollRestX, 0);
  EXPECT_EQ(map.scrollRestY, 0);
  EXPECT_EQ(map.scrollStepX, 1);
  EXPECT_EQ(map.scrollStepY, 1);
  map.Update();
  EXPECT_EQ(map.scrollX, 0);
  EXPECT_EQ(map.scrollY, 0);

  map.StartScroll(400, 0, 8);
  map.Update();
  EXPECT_EQ(map.scrollX, 400);
  EXPECT_EQ(map.scrollRestX, 0);

  map.StartScroll(400, 0, 4);
  EXPECT_EQ(map.scrollStepX, 32);
  // A diagonal moves at the base speed along its own direction: 2^(3+1) split 3:4.
  map.StartScroll(-300, 400, 3);
  EXPECT_EQ(map.scrollStepX, 9);
  EXPECT_EQ(map.scrollStepY, 12);
  EXPECT_EQ(map.scrollDirX, 4);
  EXPECT_EQ(map.scrollDirY, 2);

  // Without wrapping the scroll stops at the map's edges.
  map.scrollX = 0;
  map.StartScroll(-100, 0, 8);
  map.Update();
  EXPECT_EQ(map.scrollX, 0);
  map.StartScroll(4 * 32 * 40 * 2, 0, 8);
  map.Update();
  EXPECT_EQ(map.scrollX, 4 * (32 * 40 - 640));

  map.wrapX = true;
  const int32_t map_width = 4 * 32 * 40;
  map.scrollX = map_width - 8;
  map.StartScroll(100, 0, 8);
  map.Update();
  EXPECT_EQ(map.scrollX, map_width + 92);  // Rightward it grows past the width.
  map.scrollX = 10;
  map.StartScroll(-30, 0, 8);
  map.Update();
  EXPECT_EQ(map.scrollX, map_width - 20);  // Leftward it is brought back into range.
}

TEST_F(MapStateTest, AScrollFromTheEndsOfTheIntRangeStaysInTheRange) {
  // A save holds the scroll as it stands and a saved map may be 2^24 tiles wide: 2^31 quarter pixels at 32 pixels.
  constexpr int32_t kWide = 1 << 24;
  constexpr int64_t kWidePeriod = int64_t{4} * 32 * kWide;
  const auto floorMod = [](int64_t v, int64_t m) { return (v % m + m) % m; };
  const struct {
    int32_t width;
    bool wraps;
    int32_t start, distance;
    int64_t expected;
  } cases[] = {
      {40, true, INT32_MAX, 100, INT32_MAX},                                  // Rightward it stays at the top.
      {40, false, INT32_MIN, -100, 0},                                        // Leftward it stops at the edge.
      {40, true, INT32_MIN, -100, floorMod(int64_t{INT32_MIN} - 100, 5120)},  // Leftward it comes round.
      {40, false, INT32_MAX, 100, 4 * (32 * 40 - 640)},                       // Rightward it stops at the far edge.
      {kWide, true, 10, -30, kWidePeriod - 20},                               // Round a map wider than the range.
      {kWide, false, INT32_MAX - 50, 100, 4 * (int64_t{32} * kWide - 640)},   // Its far edge, just inside the range.
  };
  for (const auto& c : cases) {
    Game_MapState& map = MakeMap(40, 40);
    map.map.width = c.width;  // The scroll reads the width alone.
    map.wrapX = c.wraps;
    map.scrollX = c.start;
    map.StartScroll(c.distance, 0, 8);
    map.Update();
    EXPECT_EQ(map.scrollX, std::min<int64_t>(c.expected, INT32_MAX)) << c.width << ' ' << c.wraps << ' ' << c.start;
  }
}

TEST_F(MapStateTest, ShakesUntilTheNextZeroCrossingOrForever) {
  Game_MapState& map = MakeMap(20, 15);
  map.Update();
  EXPECT_EQ(map.shakeValueX, 0);  // Time 0 and value 0: nothing.

  map.shakePowerX = 5;
  map.shakeSpeedX = 5;
  map.shakeDirX = 1;
  map.shakeTimeX = 2;
  map.Update();
  EXPECT_EQ(map.shakeValueX, 160);  // (5 x 5 x 64 / 1) / 10.
  EXPECT_EQ(map.shakeOffsetX, 32 * 160 / 2048);
  EXPECT_EQ(map.shakeTimeX, 1);
  map.Update();
  EXPECT_EQ(map.shakeValueX, 320);
  EXPECT_EQ(map.shakeTimeX, 0);
  for (int i = 0; i < 3; ++i) map.Update();
  EXPECT_EQ(map.shakeDirX, -1);  // Above power x 128 it turns back.
  for (int i = 0; i < 20 && map.shakeValueX != 0; ++i) map.Update();
  EXPECT_EQ(map.shakeValueX, 0);
  map.Update();
  EXPECT_EQ(map.shakeValueX, 0);

  // The offset follows the tile size the game runs at, also where the option byte holds a value that stands for 16.
  for (const auto& [option, tile] : {std::pair{32, 32}, std::pair{48, 48}, std::pair{0, 16}, std::pair{255, 16}}) {
    g_BasicGameData.options[0] = static_cast<uint8_t>(option);
    g_GameSettings.tile_size = tile;
    map.shakeValueX = 1000;
    map.shakeTimeX = 50;
    map.shakeDirX = 0;
    map.Update();
    EXPECT_EQ(map.shakeOffsetX, tile * 1000 / 2048) << option;
  }
  map.shakeTimeX = 0;
  map.shakeValueX = 0;

  map.shakeTimeY = Game_MapState::kEndlessShake;
  map.shakePowerY = 1;
  map.shakeSpeedY = 9;
  map.shakeDirY = 1;
  for (int i = 0; i < 500; ++i) map.Update();
  EXPECT_EQ(map.shakeTimeY, Game_MapState::kEndlessShake);
  EXPECT_NE(map.shakeValueY, 0);
}

TEST_F(MapStateTest, AShakeOfAScriptsLargestPowerAndSpeedStaysAtTheEndOfTheIntRange) {
  // A script may ask for any strength and speed: the step is far beyond the range and the value stops at its end.
  const struct {
    int32_t power, speed, direction, value;
  } cases[] = {
      {INT32_MAX, INT32_MAX, 1, INT32_MAX},
      {1 << 30, 1 << 30, 1, INT32_MAX},
      {1 << 30, 1 << 30, -1, INT32_MIN},
      {5, 5, -1, -160},  // In range, as before: (5 x 5 x 64 / 1) / 10 the other way.
  };
  for (const auto& c : cases) {
    Game_MapState& map = MakeMap(20, 15);
    map.shakePowerX = c.power;
    map.shakeSpeedX = c.speed;
    map.shakeDirX = c.direction;
    map.shakeTimeX = 5;
    map.Update();
    EXPECT_EQ(map.shakeValueX, c.value) << c.power;
    EXPECT_EQ(map.shakeOffsetX, static_cast<int32_t>(int64_t{32} * c.value / 2048)) << c.power;
    map.Update();  // From the end of the range the next step, the same way, stays there.
    EXPECT_EQ(map.shakeValueX, c.power == 5 ? -320 : c.value) << c.power;
  }
}

TEST_F(MapStateTest, ZoomsInStepsAndTheFrameCounterWraps) {
  Game_MapState& map = MakeMap(20, 15);
  map.zoomTarget = 200;
  map.zoomStart = 100;
  map.zoomTargetX = 320;
  map.zoomStartX = 0;
  map.zoomDuration = 4;
  map.zoomTimeLeft = 4;
  map.Update();
  EXPECT_EQ(map.zoomPercent, 200 - 3 * 100 / 4);
  EXPECT_EQ(map.zoomX, 320 - 3 * 320 / 4);
  for (int i = 0; i < 3; ++i) map.Update();
  EXPECT_EQ(map.zoomPercent, 200);
  EXPECT_EQ(map.zoomStart, 200);

  // Ends at the two ends of the int range (a save may hold them): half-way is 0 less a half step, and a time left
  // twice the duration holds the glide at the end of the range.
  map.zoomTargetX = map.zoomTarget = INT32_MAX;
  map.zoomStartX = map.zoomStart = INT32_MIN;
  map.zoomDuration = 2;
  map.zoomTimeLeft = 2;
  map.Update();  // one step left: INT32_MAX - (2^32 - 1) / 2, truncated
  EXPECT_EQ(map.zoomX, 0);
  EXPECT_EQ(map.zoomPercent, 0);
  map.zoomTimeLeft = 5;
  map.Update();  // four steps of two: past the start
  EXPECT_EQ(map.zoomX, INT32_MIN);

  map.frameCounter = Game_MapState::kFrameCounterPeriod - 1;
  map.Update();
  EXPECT_EQ(map.frameCounter, 0);
}

/// The section of a 2 x 1 map with id 3, as the tables lay it out; `cells` false writes the -1 in their place.
Packer PackedSection(bool cells) {
  Packer p;
  p.I32(3).I32(8).I32(12).I32(2).I32(1);
  if (cells) {
    for (int32_t v : {5, 6, kEmpty, 200004, kEmpty, 7}) p.I32(v);
  } else {
    p.I32(-1);
  }
  p.Text("base.png");
  p.Text("auto1.png");
  for (int i = 1; i < 31; ++i) p.Text("");
  p.I32(3).I32(0).I32(0xF).I32(0x10);
  p.I32(0);  // Events.
  for (int32_t v : {1, 2, 3, 4, 150, 100, 30, 20, 9, 8, 120}) p.I32(v);
  p.I32(0);
  return p;
}

void FillSectionState(Game_MapState& map) {
  map.mapId = 3;
  map.scrollX = 8;
  map.scrollY = 12;
  SetCell(map, 0, 0, 0, 5);
  SetCell(map, 0, 1, 0, 6);
  SetCell(map, 1, 1, 0, 200004);
  SetCell(map, 2, 1, 0, 7);
  map.tileImageName = "base.png";
  map.autotileImageNames[0] = "auto1.png";
  map.passFlags = {0, 0xF, 0x10};
  map.zoomTargetX = 1;
  map.zoomStartX = 2;
  map.zoomTargetY = 3;
  map.zoomStartY = 4;
  map.zoomTarget = 150;
  map.zoomStart = 100;
  map.zoomDuration = 30;
  map.zoomTimeLeft = 20;
  map.zoomX = 9;
  map.zoomY = 8;
  map.zoomPercent = 120;
}

std::vector<std::byte> SaveSection() {
  SaveStream& stream = g_SaveStream;
  stream.BeginCountPass();
  EXPECT_TRUE(g_MapState.Save());
  stream.BeginWritePass();
  EXPECT_TRUE(g_MapState.Save());
  return {stream.buffer.begin(), stream.buffer.begin() + static_cast<ptrdiff_t>(stream.size)};
}

TEST_F(MapStateTest, SavesTheSectionByteForByte) {
  Game_MapState& map = MakeMap(2, 1);
  FillSectionState(map);
  EXPECT_EQ(SaveSection(), PackedSection(true).bytes);
  g_SystemState.no_cells_in_saves = 1;
  EXPECT_EQ(SaveSection(), PackedSection(false).bytes);
}

TEST_F(MapStateTest, ReadsTheSectionBackAndEveryTruncationIsAReadError) {
  const auto bytes = PackedSection(true).bytes;
  MakeMap(20, 15);
  g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(g_MapState.Load(false));
  EXPECT_FALSE(g_SaveStream.read_error);
  EXPECT_EQ(g_SaveStream.position, bytes.size());
  const Game_MapState& map = g_MapState;
  EXPECT_EQ(map.mapId, 3);
  EXPECT_EQ(map.GetWidth(), 2);
  EXPECT_EQ(map.GetHeight(), 1);
  EXPECT_EQ(map.map.Cell(1, 1, 0), 200004);
  EXPECT_EQ(map.map.Cell(2, 1, 0), 7);
  EXPECT_EQ(map.autotileImageNames[0], "auto1.png");
  EXPECT_EQ(map.passFlags, (std::vector<int32_t>{0, 0xF, 0x10}));
  EXPECT_EQ(map.zoomPercent, 120);
  EXPECT_EQ(map.zoomTimeLeft, 20);

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MakeMap(20, 15);
    g_SaveStream.BeginRead({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)}, kSaveFormatVersion, true);
    EXPECT_FALSE(g_MapState.Load(false)) << cut;
    EXPECT_TRUE(g_SaveStream.read_error) << cut;
    // Whatever was read, the layers still fit the size.
    EXPECT_EQ(g_MapState.map.cells.size(), static_cast<size_t>(3 * g_MapState.GetWidth() * g_MapState.GetHeight()));
  }
}

TEST_F(MapStateTest, ASectionWithoutCellsAsksForTheLayersFromTheFile) {
  const auto bytes = PackedSection(false).bytes;
  MakeMap(20, 15);
  g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(g_MapState.Load(false));
  EXPECT_EQ(g_SceneFlags.layers_from_file, 1);
  EXPECT_EQ(g_MapState.map.cells, std::vector<int32_t>(6, kEmpty));
  EXPECT_EQ(g_MapState.tileImageName, "base.png");

  g_SaveStream.BeginRead(PackedSection(true).bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(g_MapState.Load(false));
  EXPECT_EQ(g_SceneFlags.layers_from_file, 0);
}

TEST_F(MapStateTest, OldSavesReadTheirFieldsAndMoveTheChipFlags) {
  // Version 137: 15 autotile names, and chips whose flags began at tile index 16.
  Packer p;
  p.I32(1).I32(0).I32(0).I32(1).I32(1);
  for (int32_t v : {kEmpty, kEmpty, kEmpty}) p.I32(v);
  p.Text("base.png");
  for (int i = 0; i < 15; ++i) p.Text("a" + std::to_string(i));
  p.I32(40);
  for (int32_t i = 0; i < 40; ++i) p.I32(i + 1);
  p.I32(0);
  for (int i = 0; i < 11; ++i) p.I32(i);
  p.I32(0);
  MakeMap(1, 1);
  g_SaveStream.BeginRead(p.bytes, 137, true);
  ASSERT_TRUE(g_MapState.Load(false));
  const auto& flags = g_MapState.passFlags;
  ASSERT_EQ(flags.size(), 56u);
  EXPECT_EQ(flags[15], 16);
  for (size_t i = 16; i < 32; ++i) EXPECT_EQ(flags[i], 0) << i;
  EXPECT_EQ(flags[32], 17);
  EXPECT_EQ(flags[55], 40);
  EXPECT_EQ(g_MapState.autotileImageNames[14], "a14");

  // Version 99: no size or cells, one byte per flag, no zoom; the flags then come from the tileset again.
  Packer q;
  q.I32(2).I32(4).I32(4).Text("b.png");
  for (int i = 0; i < 7; ++i) q.Text("");
  q.I32(3).U8(1).U8(2).U8(3);
  q.I32(0).I32(0);
  MakeMap(5, 5);
  g_Tilesets[0].passability = {4, 5};
  g_SaveStream.BeginRead(q.bytes, 99, true);
  ASSERT_TRUE(g_MapState.Load(false));
  EXPECT_EQ(g_MapState.passFlags, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(g_MapState.tileImageName, "b.png");
  EXPECT_EQ(g_MapState.GetWidth(), 5);
  EXPECT_EQ(g_SaveStream.position, q.bytes.size());
}

TEST_F(MapStateTest, CountsThatTheBytesCannotHoldAreReadErrors) {
  const struct {
    const char* what;
    size_t at;  // Offset of the int32 to replace.
    int32_t value;
    size_t padding = 0;  // Zero bytes added at the end.
  } cases[] = {
      {"width", 12, 1 << 20},
      {"negative height", 16, -3},
      {"pass flags", 20 + 24 + (4 + 9) + (4 + 10) + 30 * 5, 1 << 28},
      {"events", 20 + 24 + (4 + 9) + (4 + 10) + 30 * 5 + 16, 0x7FFFFFFF},
      // Four bytes each would fit, but no character record is that short: no event is made for them.
      {"events in four bytes each", 20 + 24 + (4 + 9) + (4 + 10) + 30 * 5 + 16, 4000, 16000},
  };
  for (const auto& c : cases) {
    auto bytes = PackedSection(true).bytes;
    bytes.resize(bytes.size() + c.padding, std::byte{0});
    for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<std::byte>(static_cast<uint32_t>(c.value) >> (8 * i));
    MakeMap(20, 15);
    g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
    EXPECT_FALSE(g_MapState.Load(false)) << c.what;
    EXPECT_TRUE(g_SaveStream.read_error) << c.what;
    EXPECT_LT(g_MapState.events.size(), 100u) << c.what;
  }
}

}  // namespace
