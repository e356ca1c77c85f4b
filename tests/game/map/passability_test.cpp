#include <gtest/gtest.h>

#include <cstdint>

#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "map_fixture.h"

namespace {

using map_test::Chip;
using map_test::ChipTile;
using map_test::MakeMap;
using map_test::SetCell;

constexpr int32_t kHalf = 1;
constexpr int32_t kWhole = 2;

class PassabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BasicGameData.options[8] = 0;
    g_BasicGameData.options[9] = 0;
    MakeMap(10, 10);
  }
  void TearDown() override { g_MapState.Reset(); }

  /// Puts chip `k` with `flags` at tile (x, y) of `layer`.
  static void Put(int32_t layer, int32_t x, int32_t y, int32_t k, int32_t flags) {
    SetCell(g_MapState, layer, x, y, Chip(k));
    g_MapState.passFlags[ChipTile(k)] = flags;
  }
  static Game_Event& AddEvent(int32_t id, int32_t x, int32_t y, const char* graphic) {
    MapEventData record;
    record.id = id;
    Game_Event& event = g_MapState.events.emplace_back(0, record);
    event.x = x;
    event.y = y;
    event.graphicName = graphic;
    event.graphicNumber = -1;
    event.passThrough = false;
    event.twoRowCollision = false;
    event.stepSize = 1;
    return event;
  }
};

TEST_F(PassabilityTest, TheFeetMustStayInsideAMapThatDoesNotWrap) {
  const Game_MapState& map = g_MapState;
  EXPECT_TRUE(map.IsPassable(18, 0, 0, 0, kHalf));  // The feet fill the last two columns.
  EXPECT_FALSE(map.IsPassable(19, 0, 0, 0, kHalf));
  EXPECT_FALSE(map.IsPassable(-1, 0, 0, 0, kHalf));
  EXPECT_TRUE(map.IsPassable(0, 18, 0, 0, kHalf));
  EXPECT_FALSE(map.IsPassable(0, 19, 0, 0, kHalf));
  EXPECT_TRUE(map.IsPassable(0, -1, 0, 0, kHalf));  // Feet in row 0.
  EXPECT_FALSE(map.IsCellPassable(20, 0));
  g_MapState.wrapX = true;
  EXPECT_TRUE(map.IsPassable(19, 0, 0, 0, kHalf));
  EXPECT_TRUE(map.IsPassable(-1, 0, 0, 0, kHalf));
}

TEST_F(PassabilityTest, LayersAreWalkedFromTheTopAndAllFourSidesBlockFirst) {
  const Game_MapState& map = g_MapState;
  Put(1, 1, 1, 1, 0xF);  // Under an empty layer 2.
  EXPECT_FALSE(map.IsPassable(2, 1, 0, 0, kHalf));
  EXPECT_FALSE(map.IsCellPassable(2, 2));
  g_MapState.passFlags[ChipTile(1)] = 0xF | 0x200;
  EXPECT_FALSE(map.IsPassable(2, 1, 0, 0, kHalf));
  EXPECT_FALSE(map.IsCellPassable(2, 2));

  // A layer-2 tile that asks below, over a layer-1 tile that blocks its bottom edge.
  Put(1, 2, 1, 2, 0x1);
  Put(2, 2, 1, 3, 0x200);
  EXPECT_FALSE(map.IsPassable(4, 2, 2, 0, kHalf));  // Feet in the tile's bottom half: crosses the edge.
  EXPECT_TRUE(map.IsPassable(4, 1, 2, 0, kHalf));   // Feet in the top half: stays inside the tile.
  // 0x10 lets the cell test look below, but not the step test.
  Put(2, 3, 3, 4, 0x10);
  Put(1, 3, 3, 5, 0xF);
  EXPECT_FALSE(map.IsCellPassable(6, 6));
  EXPECT_TRUE(map.IsPassable(6, 5, 0, 0, kHalf));
  g_MapState.passFlags[ChipTile(5)] = 0;
  EXPECT_TRUE(map.IsCellPassable(6, 6));
}

TEST_F(PassabilityTest, SideBitsBlockOnlyTheEdgeThatAStepCrosses) {
  const Game_MapState& map = g_MapState;
  Put(0, 1, 1, 1, 0x4);  // Tile (1, 1): its right edge.
  const struct {
    int32_t x, direction, mode;
    bool passes;
  } cases[] = {
      {2, 6, kHalf, false},   // Both feet in the tile, leaving by its right edge.
      {3, 6, kHalf, false},   // The left foot is in the tile being left.
      {1, 6, kHalf, true},    // Only the right foot is in the tile: it stays inside.
      {2, 4, kHalf, true},    // Leftward the right edge is not crossed.
      {1, 6, kWhole, false},  // Whole tiles: the direction's bit blocks either foot.
      {2, 4, kWhole, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map.IsPassable(c.x, 1, c.direction, 0, c.mode), c.passes) << c.x << " dir " << c.direction;
  }

  g_MapState.passFlags[ChipTile(1)] = 0x2;  // Its left edge instead.
  const struct {
    int32_t x;
    bool passes;
  } leftward[] = {
      {1, false},  // The right foot leaves the tile by its left edge.
      {2, false},  // Both feet in the tile, leaving it.
      {3, true},   // The left foot stays inside the tile.
  };
  for (const auto& c : leftward) EXPECT_EQ(map.IsPassable(c.x, 1, 4, 0, kHalf), c.passes) << c.x;
}

TEST_F(PassabilityTest, QuarterTilesBlockTheirQuarters) {
  const Game_MapState& map = g_MapState;
  Put(0, 2, 2, 1, 0x20 | 0x8);  // The top-left quarter of tile (2, 2): cells (4..5, 4..5).
  EXPECT_FALSE(map.IsCellPassable(4, 4));
  EXPECT_TRUE(map.IsCellPassable(5, 4));
  EXPECT_TRUE(map.IsCellPassable(4, 5));
  EXPECT_TRUE(map.IsCellPassable(5, 5));
  EXPECT_FALSE(map.IsPassable(4, 3, 0, 0, kHalf));  // Left foot on (4, 4).
  EXPECT_TRUE(map.IsPassable(4, 4, 0, 0, kHalf));
  EXPECT_FALSE(map.IsPassable(4, 4, 0, 0, kWhole));  // Any quarter bit blocks whole tiles.
}

TEST_F(PassabilityTest, TileIndexesOutsideTheFlagListBlockAndNeverReadPastIt) {
  const Game_MapState& map = g_MapState;
  SetCell(g_MapState, 0, 1, 1, -100);  // A damaged cell: tile index -68.
  SetCell(g_MapState, 0, 3, 1, 5000);  // Chip 5000, past the 64 flags.
  EXPECT_FALSE(map.IsPassable(2, 1, 0, 0, kHalf));
  EXPECT_FALSE(map.IsCellPassable(2, 2));
  EXPECT_FALSE(map.IsPassable(6, 1, 0, 0, kHalf));
  EXPECT_FALSE(map.IsCounterNear(2, 1));
  EXPECT_EQ(map.GetTerrainTag(2, 1), 0);
}

TEST_F(PassabilityTest, TerrainTagsAndCountersAreReadUnderAndBesideTheFeet) {
  Game_MapState& map = g_MapState;
  SetCell(map, 2, 1, 1, Chip(1));
  SetCell(map, 2, 2, 1, Chip(2));
  SetCell(map, 0, 1, 1, Chip(3));
  map.terrainTags[ChipTile(1)] = 0;
  map.terrainTags[ChipTile(2)] = 5;
  map.terrainTags[ChipTile(3)] = 7;
  EXPECT_EQ(map.GetTerrainTag(3, 2), 5);  // Feet on tiles 1 and 2 of layer 2, above the 7 of layer 0.
  EXPECT_EQ(map.GetTerrainTag(2, 2), 7);  // Both feet on the tag-0 tile: layer 0 answers.
  // A script may ask at the last cell of the int range: its neighbours are those of the cell it stands for.
  SetCell(map, 2, 3, 4, Chip(1));
  SetCell(map, 2, 4, 4, Chip(3));
  EXPECT_EQ(map.GetTerrainTag(7, 7), 7);
  EXPECT_EQ(map.GetTerrainTag(INT32_MAX, INT32_MAX), 7);  // 2^31 - 1 is cell 7 of 20, the feet row 8.

  Put(1, 3, 3, 4, 0x80);                 // A counter covering cells 6..7.
  EXPECT_TRUE(map.IsCounterNear(8, 5));  // Cell 7 is one to the left of the feet's column.
  EXPECT_FALSE(map.IsCounterNear(9, 5));
  EXPECT_TRUE(map.IsCounterNear(5, 6));  // The row below.
  g_BasicGameData.options[8] = 1;        // Whole tiles: only the character's own cell.
  EXPECT_FALSE(map.IsCounterNear(8, 5));
  EXPECT_TRUE(map.IsCounterNear(7, 6));
  map.mapId = -1;
  EXPECT_FALSE(map.IsCounterNear(7, 6));
}

TEST_F(PassabilityTest, EventsWithoutAGraphicBlockEventsButNotTheParty) {
  AddEvent(1, 6, 4, "");  // No graphic.
  Game_Event& walker = AddEvent(2, 2, 4, "npc.png");
  Game_Player& player = g_Player;
  player.x = 2;
  player.y = 8;
  player.stepSize = 1;
  player.twoRowCollision = false;
  player.passThrough = false;

  // A step right to x = 5 comes within a column of event 1.
  walker.x = 4;
  EXPECT_FALSE(walker.CanMove(4, 4, 6));
  walker.y = 12;
  player.x = 4;
  player.y = 4;
  EXPECT_TRUE(player.CanMove(4, 4, 6));
  g_MapState.events[0].graphicName = "box.png";
  EXPECT_FALSE(player.CanMove(4, 4, 6));

  // The player blocks an event with a graphic, not one without.
  player.x = 8;
  player.y = 8;
  walker.x = 6;
  walker.y = 8;
  EXPECT_FALSE(walker.CanMove(6, 8, 6));
  walker.graphicName.clear();
  EXPECT_TRUE(walker.CanMove(6, 8, 6));
  walker.passThrough = true;
  Put(0, 4, 4, 1, 0xF);
  EXPECT_TRUE(walker.CanMove(6, 8, 6));  // Pass-through ignores tiles too.

  EXPECT_FALSE(IsFreeOfEvents(7, 4));  // Event 1 (now with a graphic) covers cells 6 and 7.
  EXPECT_FALSE(IsFreeOfEvents(6, 4));
  EXPECT_TRUE(IsFreeOfEvents(8, 4));
  EXPECT_TRUE(IsFreeOfEvents(6, 5));
}

TEST_F(PassabilityTest, AnEventOffAMapThatDoesNotWrapBlocksNoCellAcrossIt) {
  g_Player.passThrough = true;
  // Half a tile left of tile 0, and one left behind at tile 15 of a map since made 10 tiles wide.
  AddEvent(1, -1, 4, "box.png");
  AddEvent(2, 30, 8, "box.png");
  Game_Event& walker = AddEvent(3, 0, 0, "npc.png");
  const struct {
    int32_t x, y, direction;
    bool passes;
  } cases[] = {
      {17, 4, 6, true},  // Into the last two columns, 19 cells from the edge event.
      {1, 4, 4, false},  // Onto column 0, which the edge event's right half covers.
      {2, 4, 4, true},   // Beside it.
      {8, 8, 6, true},   // Cells 9 to 11, where the left-behind event would come round to.
      {12, 8, 4, true},
  };
  for (const auto& c : cases) {
    walker.x = c.x;
    walker.y = c.y;
    EXPECT_EQ(walker.CanMove(c.x, c.y, c.direction), c.passes) << c.x << "," << c.y << " dir " << c.direction;
  }
  EXPECT_TRUE(IsFreeOfEvents(19, 4));
  EXPECT_FALSE(IsFreeOfEvents(0, 4));
  EXPECT_TRUE(IsFreeOfEvents(10, 8));

  // On a map that wraps across, the edge event's left half lies in the last column.
  g_MapState.wrapX = true;
  walker.x = 17;
  EXPECT_FALSE(walker.CanMove(17, 4, 6));
  EXPECT_FALSE(IsFreeOfEvents(19, 4));
  g_MapState.wrapX = false;

  // Half a tile above tile row 0, two rows tall: its upper row comes round to the bottom only where the map wraps
  // down.
  Game_Event& edge = g_MapState.events[0];
  edge.y = -1;
  edge.twoRowCollision = true;
  walker.x = 0;
  walker.y = 17;
  EXPECT_TRUE(walker.CanMove(0, 17, 2));
  g_MapState.wrapY = true;
  EXPECT_FALSE(walker.CanMove(0, 17, 2));
}

TEST_F(PassabilityTest, TwoRowCharactersAlsoClearTheRowAbove) {
  Game_Player& player = g_Player;
  player.x = 2;
  player.y = 4;
  player.stepSize = 1;
  player.passThrough = false;
  player.twoRowCollision = true;
  Put(0, 2, 2, 1, 0x20 | 0x8);            // Blocks cell (4, 4) alone.
  EXPECT_FALSE(player.CanMove(2, 4, 6));  // The feet's row 5 is clear, row 4 (the second pass) is not.
  player.twoRowCollision = false;
  EXPECT_TRUE(player.CanMove(2, 4, 6));
}

}  // namespace
