#include "game/map/player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "character_fixture.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"

namespace {

using character_test::AddEvent;
using character_test::EventRecord;
using character_test::Packed;
using character_test::Saved;

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    character_test::ResetGame();
    g_InputState = InputState{};
    g_SceneFlags = GameSceneFlags{};
    g_Player.SetPosition(10, 10, 1);
    g_Player.moveSpeed = 3;
    g_Player.ResetFollowers();
  }

  // One frame with the direction keys given, until the player stands again.
  static void Walk(int32_t direction8, bool up, bool down, bool left, bool right) {
    InputState& input = g_InputState;
    input.direction8 = direction8;
    input.direction4 = direction8 % 2 == 0 ? direction8 : 5;
    input.up_held = up;
    input.down_held = down;
    input.left_held = left;
    input.right_held = right;
    g_Player.MoveByInput(true, true);
    input = InputState{};
    for (int frame = 0; frame < 100 && g_Player.IsMoving(); ++frame) g_Player.MoveByInput(true, true);
  }
};

TEST_F(PlayerTest, EightWayInputStepsTheWayOfTheKeysHeld) {
  g_BasicGameData.options[2] = 8;
  const struct {
    int32_t value;
    bool up, down, left, right;
    int32_t dx, dy;
  } cases[] = {
      {9, false, false, false, true, 1, 0},  {9, true, false, false, true, 1, -1},
      {9, true, false, false, false, 0, -1}, {1, false, true, true, false, -1, 1},
      {1, false, false, true, false, -1, 0}, {3, false, true, false, false, 0, 1},
      {2, false, false, false, false, 0, 0},  // The value without its key held.
  };
  for (const auto& c : cases) {
    g_Player.SetPosition(10, 10, 1);
    Walk(c.value, c.up, c.down, c.left, c.right);
    EXPECT_EQ(g_Player.x, 10 + c.dx) << c.value << c.up << c.down << c.left << c.right;
    EXPECT_EQ(g_Player.y, 10 + c.dy) << c.value << c.up << c.down << c.left << c.right;
  }
}

TEST_F(PlayerTest, FourWayGamesIgnoreDiagonalsAndNobodyMovesWhileAMessageIsOpen) {
  Walk(9, true, false, false, true);
  EXPECT_EQ(g_Player.x, 10);
  EXPECT_EQ(g_Player.y, 10);
  Walk(6, false, false, false, true);
  EXPECT_EQ(g_Player.x, 11);

  g_SceneFlags.messageWindowBusy = 1;
  Walk(6, false, false, false, true);
  EXPECT_EQ(g_Player.x, 11);
  g_SceneFlags.messageWindowBusy = 0;
  g_SystemState.event_start_lock = 1;
  Walk(6, false, false, false, true);
  EXPECT_EQ(g_Player.x, 11);
}

TEST_F(PlayerTest, FollowersRepeatThePlayersStepsSpacedApart) {
  g_SystemState.follower_spacing = 2;
  const std::vector<int32_t> path{6, 6, 2, 2, 6, 6, 2, 2, 6, 6, 2, 2};
  std::vector<int32_t> firstMove(5, -1);
  for (size_t step = 0; step < path.size(); ++step) {
    const int32_t d = path[step];
    Walk(d, false, d == 2, false, d == 6);
    for (size_t i = 0; i < 5; ++i) {
      const Game_Character& f = g_Player.followers[i];
      if (firstMove[i] < 0 && (f.x != 10 || f.y != 10)) firstMove[i] = static_cast<int32_t>(step);
    }
  }
  // Follower n stands through the player's first 2n steps, then repeats the step of 2n steps ago.
  EXPECT_EQ(firstMove, (std::vector<int32_t>{2, 4, 6, 8, 10}));
  const Game_Character& first = g_Player.followers[0];
  EXPECT_EQ(first.x, 10 + 6);  // The path's first ten steps: six right and four down.
  EXPECT_EQ(first.y, 10 + 4);
  EXPECT_EQ(g_Player.stepHistory.size(), Game_Player::kStepHistoryLength);
}

TEST_F(PlayerTest, AnySpacingAScriptSetsKeepsTheFollowersStill) {
  for (const int32_t spacing : {2'000'000'000, -2'000'000'000, 0}) {
    g_SystemState.follower_spacing = spacing;
    g_Player.SetPosition(10, 10, 1);
    g_Player.ResetFollowers();
    Walk(6, false, false, false, true);
    g_Player.MoveByPixels(3, 0);
    g_Player.MoveByInput(false, true);
    EXPECT_EQ(g_Player.followers[4].x, 10) << spacing;  // The history holds nothing that far back.
    EXPECT_LE(g_Player.pixelHistoryX.size(), 18u) << spacing;
  }
}

// The camera follows the player from a saved scroll and player offsets anywhere in the int range: every sum is
// taken in full. Offsets at the ends make every step scroll: left into one turn of a wrapping map, or not below 0;
// down by the step on a wrapping map, or held within the map.
TEST_F(PlayerTest, TheCameraFollowsFromAScrollAndOffsetsAtTheEndsOfTheIntRange) {
  for (const bool wrap : {false, true}) {
    g_MapState.wrapX = g_MapState.wrapY = wrap;
    g_Player.SetPosition(10, 10, 1);
    g_SystemState.player_offset_x = INT32_MAX;
    g_SystemState.player_offset_y = INT32_MIN;
    g_MapState.scrollX = INT32_MAX;
    g_MapState.scrollY = INT32_MIN + 100;
    g_Player.MoveByPixels(-3, 0);
    g_Player.MoveByPixels(0, 3);
    const int32_t turn = 4 * map_settings::TileSize() * g_MapState.map.width;
    if (wrap) {
      EXPECT_EQ(g_MapState.scrollX, (int64_t{INT32_MAX} - 12) % turn);
      EXPECT_EQ(g_MapState.scrollY, INT32_MIN + 112);
    } else {
      EXPECT_EQ(g_MapState.scrollX, INT32_MAX - 12);
      EXPECT_EQ(g_MapState.scrollY, 0);
    }
  }
  g_MapState.wrapX = g_MapState.wrapY = false;
  g_SystemState.player_offset_x = g_SystemState.player_offset_y = 0;
  g_MapState.scrollX = g_MapState.scrollY = 0;
}

TEST_F(PlayerTest, FollowersTogetherStepWithThePlayerAndLeaveTheHistory) {
  g_Player.followersTogether = true;
  const std::vector<int32_t> before = g_Player.stepHistory;
  Walk(2, false, true, false, false);
  for (const Game_Character& f : g_Player.followers) {
    EXPECT_EQ(f.y, 11);
    EXPECT_EQ(f.direction, 2);
  }
  EXPECT_EQ(g_Player.stepHistory, before);
}

TEST_F(PlayerTest, ConfirmAcrossACounterStartsTheEventBeyondIt) {
  constexpr int32_t kCounterChip = 2;
  g_MapState.passFlags[map_test::ChipTile(kCounterChip)] = 0x80 | 0xF;
  map_test::SetCell(g_MapState, 0, 6, 5, kCounterChip);
  MapEventData record = EventRecord(3, 0, 0);
  record.pages[0].graphic_name = "clerk.png";
  Game_Event& clerk = AddEvent(record);
  clerk.SetPosition(14, 10, 1);
  g_Player.direction = 6;
  g_InputState.confirm_held = g_InputState.confirm_pressed = true;
  g_Player.MoveByInput(true, true);
  EXPECT_TRUE(clerk.startRequested);

  clerk.startRequested = false;
  clerk.SetPosition(16, 10, 1);  // Too far beyond.
  g_Player.MoveByInput(true, true);
  EXPECT_FALSE(clerk.startRequested);
}

TEST_F(PlayerTest, ATouchEventStartsOnArrivalButNotWhileThePlayerStandsOnIt) {
  MapEventData record = EventRecord(5, 6, 5);
  record.pages[0].trigger = kTriggerPlayerTouch;
  record.pages[0].graphic_number = -1;
  Game_Event& mat = AddEvent(record);  // No graphic: walked on.
  Walk(6, false, false, false, true);
  Walk(6, false, false, false, true);
  EXPECT_EQ(g_Player.x, 12);
  EXPECT_TRUE(mat.startRequested);
  mat.startRequested = false;
  for (int frame = 0; frame < 10; ++frame) g_Player.MoveByInput(true, true);
  EXPECT_FALSE(mat.startRequested);
}

TEST_F(PlayerTest, TheActionRangeOfAPageWidensItsColumns) {
  MapEventData record = EventRecord(6, 0, 0);
  record.pages[0].extra = {0, 2, 0};
  Game_Event& wide = AddEvent(record);
  wide.SetPosition(12, 10, 1);
  TriggerMask action{true, false, false, false, false};
  EXPECT_TRUE(g_Player.TriggerAtPlayer(action));  // Two cells beside, within R1 = 2.
  wide.SetPosition(13, 10, 1);
  EXPECT_FALSE(g_Player.TriggerAtPlayer(action));
  wide.trigger = kTriggerAnyTouch;
  TriggerMask touch{false, false, false, false, true};
  EXPECT_TRUE(g_Player.TriggerAtPlayer(touch));  // A touch page reaches one cell more.
}

TEST_F(PlayerTest, TheViewFollowsThePlayerPastTheCentreLineAndStopsAtTheMapsEdge) {
  // 40 x 30 tiles on a 640 x 480 screen: the view scrolls 0 to 2560 across and 0 to 1920 down (quarter pixels).
  // The follow line is 304 + cX pixels across and 224 + cY down, the player's place on the screen.
  const struct {
    int32_t cellX, cellY, scrollX, scrollY, direction;
    bool locked;
    int32_t offsetX;
    int32_t wantX, wantY;
  } cases[] = {
      {20, 10, 0, 0, 6, false, 0, 64, 0},       // 320 pixels across: past the line, one cell along.
      {10, 10, 0, 0, 6, false, 0, 0, 0},        // 160: not yet.
      {20, 10, 0, 0, 6, false, 100, 0, 0},      // The line shifted to 404.
      {20, 10, 0, 0, 6, true, 0, 0, 0},         // The view held.
      {60, 10, 2528, 0, 6, false, 0, 2560, 0},  // The right edge of the map.
      {10, 10, 1000, 0, 4, false, 0, 936, 0},   // Leftward, left of the line.
      {10, 10, 32, 0, 4, false, 0, 0, 0},       // The left edge.
      {10, 20, 0, 0, 2, false, 0, 0, 64},       // Downward, below the line.
      {10, 50, 0, 1900, 2, false, 0, 0, 1920},  // The bottom edge.
      {10, 10, 0, 1000, 8, false, 0, 0, 936},   // Upward.
  };
  for (const auto& c : cases) {
    map_test::MakeMap(40, 30);
    g_SystemState.scroll_lock = c.locked ? 1 : 0;
    g_SystemState.player_offset_x = c.offsetX;
    g_Player.SetPosition(c.cellX, c.cellY, 1);
    g_MapState.scrollX = c.scrollX;
    g_MapState.scrollY = c.scrollY;
    const int32_t d = c.direction;
    Walk(d, d == 8, d == 2, d == 4, d == 6);
    EXPECT_EQ(g_Player.drawX, 64 * (c.cellX + (d == 6) - (d == 4))) << c.cellX << ',' << c.cellY << ' ' << d;
    EXPECT_EQ(g_MapState.scrollX, c.wantX) << c.cellX << ',' << c.cellY << ' ' << d;
    EXPECT_EQ(g_MapState.scrollY, c.wantY) << c.cellX << ',' << c.cellY << ' ' << d;
  }
}

TEST_F(PlayerTest, WithTheViewHeldThePlayerGoesRoundTheMapAndTheViewStays) {
  g_MapState.wrapY = true;
  g_SystemState.scroll_lock = 1;
  g_Player.SetPosition(10, 0, 1);
  Walk(8, true, false, false, false);
  EXPECT_EQ(g_Player.y, 29);  // 15 tiles: 30 rows of cells round.
  EXPECT_EQ(g_Player.drawY, 64 * 29);
  EXPECT_EQ(g_MapState.scrollY, 0);
}

TEST_F(PlayerTest, GoingRoundTheMapFromASavedScrollAtTheEndsOfTheIntRangeHoldsTheScrollThere) {
  // A save may hold the player a cell off the map's edge and the scroll anywhere: one turn of the 20 x 15 map is
  // 2,560 quarter pixels across and 1,920 down.
  g_MapState.wrapX = g_MapState.wrapY = true;
  const struct {
    int32_t cell, scroll;
    int32_t wantCell, wantRow, wantScrollX, wantScrollY;
  } cases[] = {
      {-1, INT32_MAX - 100, 39, 29, INT32_MAX, INT32_MAX},  // Round from the left edge: on by a turn.
      {40, INT32_MIN + 100, 0, 10, INT32_MIN, INT32_MIN},   // Round from the right edge: back by a turn.
      {-1, 1000, 39, 29, 1000 + 2560, 1000 + 1920},         // Away from the ends, a whole turn.
  };
  for (const auto& c : cases) {
    g_Player.x = g_Player.y = c.cell;
    g_Player.drawX = g_Player.drawY = 64 * c.cell;
    g_MapState.scrollX = g_MapState.scrollY = c.scroll;
    g_Player.MoveByInput(false, true);
    EXPECT_EQ(g_Player.x, c.wantCell) << c.cell << ' ' << c.scroll;
    EXPECT_EQ(g_Player.drawX, 64 * c.wantCell) << c.cell << ' ' << c.scroll;
    EXPECT_EQ(g_MapState.scrollX, c.wantScrollX) << c.cell << ' ' << c.scroll;
    EXPECT_EQ(g_Player.y, c.wantRow) << c.cell << ' ' << c.scroll;
    EXPECT_EQ(g_MapState.scrollY, c.wantScrollY) << c.cell << ' ' << c.scroll;
  }
}

TEST_F(PlayerTest, FarOutOnALoopingMapOfOneTileThePlayerComesRoundByWholeTurnsInOneGo) {
  // One tile: a turn is 2 cells, 128 quarter pixels. From cell -2^25 (drawn at -2^31) 2^24 turns bring the player to
  // cell 0 and the scroll 2^31 on, held at the end of the range; from 2^25 - 1, 2^24 - 1 turns back to cell 1.
  g_MapState.map.width = g_MapState.map.height = 1;
  g_MapState.wrapX = g_MapState.wrapY = true;
  g_Player.x = -(1 << 25);
  g_Player.drawX = INT32_MIN;
  g_Player.y = (1 << 25) - 1;
  g_Player.drawY = 64 * ((1 << 25) - 1);
  g_MapState.scrollX = g_MapState.scrollY = 0;
  g_Player.MoveByInput(false, true);
  EXPECT_EQ(g_Player.x, 0);
  EXPECT_EQ(g_Player.drawX, 0);
  EXPECT_EQ(g_MapState.scrollX, INT32_MAX);
  EXPECT_EQ(g_Player.y, 1);
  EXPECT_EQ(g_Player.drawY, 64);
  EXPECT_EQ(g_MapState.scrollY, -((1 << 24) - 1) * 128);
}

TEST_F(PlayerTest, APlayerOrFollowerSavedBeyondWhatADrawPositionHoldsStaysWhereItIsUntilItArrives) {
  // 64 x 2^26 is past the int range: the draw position the save gives is held at its end and is not the cell's, so
  // neither the player nor a follower has arrived there to come round.
  g_MapState.map.width = g_MapState.map.height = 1;
  g_MapState.wrapX = g_MapState.wrapY = true;
  for (Game_Character* c : {static_cast<Game_Character*>(&g_Player), &g_Player.followers[0]}) {
    c->x = 1 << 26;
    c->drawX = INT32_MAX;
    c->y = -(1 << 26);
    c->drawY = INT32_MIN;
  }
  g_Player.MoveByInput(false, true);
  for (const Game_Character* c : {static_cast<Game_Character*>(&g_Player), &g_Player.followers[0]}) {
    EXPECT_EQ(c->x, 1 << 26);
    EXPECT_EQ(c->drawX, INT32_MAX);
    EXPECT_EQ(c->y, -(1 << 26));
    EXPECT_EQ(c->drawY, INT32_MIN);
  }
}

TEST_F(PlayerTest, ComingRoundToTheLastCellOfAMapWiderThanADrawPositionReachesHoldsItAtTheEndOfTheRange) {
  // 48-pixel tiles and 2^24 tiles across: the last cell, 2^25 - 1, is 96 x that quarter pixels in, past 2^31. A
  // follower, and the player with the view held, come round to it from a cell off the left edge.
  g_GameSettings.tile_size = 48;
  g_MapState.map.width = 1 << 24;  // The wrap reads the width alone.
  g_MapState.wrapX = true;
  g_SystemState.scroll_lock = 1;
  for (Game_Character* c : {static_cast<Game_Character*>(&g_Player), &g_Player.followers[0]}) {
    c->x = -1;
    c->drawX = -96;
  }
  g_Player.MoveByInput(false, true);
  for (const Game_Character* c : {static_cast<Game_Character*>(&g_Player), &g_Player.followers[0]}) {
    EXPECT_EQ(c->x, (1 << 25) - 1);
    EXPECT_EQ(c->drawX, INT32_MAX);
  }
}

TEST_F(PlayerTest, ThePlayersOwnRouteRunsOnceItHasStoodLongEnough) {
  constexpr uint8_t kStepRight = 2;
  constexpr uint8_t kRepeat = 1;
  const struct {
    int32_t lock, keepMoving;
    bool moves;
  } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}};
  for (const auto& c : cases) {
    g_Player.SetPosition(10, 10, 1);
    g_Player.moveType = 1;
    g_Player.moveFrequency = 1;  // Standing for more than 20 x 1 x 1 frame units.
    g_Player.route.options[5] = kRepeat;
    g_Player.route.commands = {MoveCommand{kStepRight, {}, {}}};
    g_Player.routeIndex = 0;
    g_Player.stopCounter = 0;
    g_SystemState.event_start_lock = c.lock;
    g_SystemState.keep_moving = c.keepMoving;
    for (int frame = 0; frame < 20; ++frame) g_Player.MoveByInput(false, true);
    EXPECT_EQ(g_Player.x, 10) << c.lock << c.keepMoving;
    g_Player.MoveByInput(false, true);
    EXPECT_EQ(g_Player.x, c.moves ? 11 : 10) << c.lock << c.keepMoving;
  }
}

// The player section: the player's record, five followers, the flags and both histories.
TEST_F(PlayerTest, SavesItsSectionAndReadsItBackWithFiveFollowers) {
  g_Player.stepHistory = {6, 2};
  g_Player.pixelHistoryX = {3};
  g_Player.pixelHistoryY = {-1};
  g_Player.followersTogether = true;
  const std::vector<std::byte> bytes = Saved(g_Player);
  std::vector<std::byte> expected = Saved(static_cast<const Game_Character&>(g_Player));
  std::vector<std::byte> count = Packed("struct.pack('<i', 5)");
  expected.insert(expected.end(), count.begin(), count.end());
  for (const Game_Character& f : g_Player.followers) {
    const std::vector<std::byte> record = Saved(f);
    expected.insert(expected.end(), record.begin(), record.end());
  }
  const std::vector<std::byte> tail = Packed("bytes([1, 0]) + struct.pack('<iiiiii', 2, 6, 2, 1, 3, -1)");
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_EQ(bytes, expected);

  Game_Player read;
  g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_EQ(Saved(read), bytes);

  for (size_t length = 0; length < bytes.size(); ++length) {
    Game_Player cut;
    g_SaveStream.BeginRead({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)}, kSaveFormatVersion,
                           true);
    EXPECT_FALSE(cut.Load(g_SaveStream)) << length;
    EXPECT_TRUE(g_SaveStream.read_error) << length;
    EXPECT_EQ(cut.followers.size(), 5u);
  }
}

TEST_F(PlayerTest, AFollowerCountThatTheBytesCannotHoldIsAReadError) {
  std::vector<std::byte> bytes = Saved(static_cast<const Game_Character&>(g_Player));
  const std::vector<std::byte> count = Packed("struct.pack('<i', 1000000)");
  bytes.insert(bytes.end(), count.begin(), count.end());
  Game_Player read;
  g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
  EXPECT_FALSE(read.Load(g_SaveStream));
  EXPECT_TRUE(g_SaveStream.read_error);
  EXPECT_EQ(read.followers.size(), 5u);

  // Fewer followers than five: those read, and the rest as they were.
  bytes = Saved(static_cast<const Game_Character&>(g_Player));
  const std::vector<std::byte> one = Packed("struct.pack('<i', 1)");
  bytes.insert(bytes.end(), one.begin(), one.end());
  Game_Character follower;
  follower.id = -3;
  follower.x = 33;
  const std::vector<std::byte> record = Saved(follower);
  bytes.insert(bytes.end(), record.begin(), record.end());
  const std::vector<std::byte> tail = Packed("bytes([0, 0]) + struct.pack('<ii', 0, 0)");
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  g_SaveStream.BeginRead(bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_EQ(read.followers.size(), 5u);
  EXPECT_EQ(read.followers[0].x, 33);
  EXPECT_EQ(read.followers[4].id, -7);
}

TEST_F(PlayerTest, ASectionWithoutPixelHistoriesLeavesNoneOfTheRunningGamesPixelMoves) {
  // A version-137 section: each record stops before its overlays, fixed cell, mask and pixel offsets (15 bytes for
  // a character without overlays), and the section ends with the step history.
  const auto record137 = [](const Game_Character& c) {
    std::vector<std::byte> bytes = Saved(c);
    bytes.resize(bytes.size() - 15);
    return bytes;
  };
  std::vector<std::byte> bytes = record137(g_Player);
  const std::vector<std::byte> count = Packed("struct.pack('<i', 5)");
  bytes.insert(bytes.end(), count.begin(), count.end());
  for (const Game_Character& f : g_Player.followers) {
    const std::vector<std::byte> record = record137(f);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  const std::vector<std::byte> tail = Packed("bytes([0, 0]) + struct.pack('<ii', 1, 6)");
  bytes.insert(bytes.end(), tail.begin(), tail.end());

  // The running game's player had moved by pixels.
  Game_Player read;
  read.pixelHistoryX = {3, 4};
  read.pixelHistoryY = {-1, 2};
  g_SaveStream.BeginRead(bytes, 137, true);
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_EQ(g_SaveStream.position, bytes.size());
  EXPECT_EQ(read.stepHistory, (std::vector<int32_t>{6}));
  EXPECT_TRUE(read.pixelHistoryX.empty());
  EXPECT_TRUE(read.pixelHistoryY.empty());
}

TEST_F(PlayerTest, FollowersRepeatPixelMovesThreeFramesPerPlace) {
  for (Game_Character& f : g_Player.followers) f.eightDirections = true;
  for (int frame = 1; frame <= 6; ++frame) {
    g_Player.MoveByPixels(2, 0);
    g_Player.MoveByInput(false, true);
    // Follower n takes the move of 3n frames ago.
    EXPECT_EQ(g_Player.followers[0].pixelOffsetX, frame > 3 ? 2 * (frame - 3) : 0) << frame;
    EXPECT_EQ(g_Player.followers[1].pixelOffsetX, 0) << frame;
    EXPECT_EQ(g_Player.followers[1].direction, 2) << frame;  // Nothing to repeat yet: it keeps facing down.
  }
  EXPECT_EQ(g_Player.followers[0].direction, 6);
  EXPECT_EQ(g_Player.pixelOffsetX, 12);
  EXPECT_EQ(g_Player.pixelHistoryX.size(), 6u);
}

}  // namespace
