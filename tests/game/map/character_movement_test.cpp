#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "character_fixture.h"
#include "game/foundation/random.h"
#include "game/map/character.h"

namespace {

using character_test::PutWall;
using character_test::RunFrames;

class MovementTest : public ::testing::Test {
 protected:
  void SetUp() override { character_test::ResetGame(); }

  // A map event standing on tile (5, 5), at move speed 3 (8 quarter pixels a frame).
  static Game_Character Walker() {
    Game_Character c;
    c.id = 1;
    c.SetPosition(5, 5, 0);
    c.moveSpeed = 3;
    return c;
  }

  static int FramesUntilArrived(Game_Character& c) {
    int frames = 0;
    while (c.IsMoving() && frames < 1000) {
      c.Update();
      ++frames;
    }
    return frames;
  }
};

TEST_F(MovementTest, AStepGlidesOneCellAtTheMoveSpeedTimesTheFrameUnit) {
  Game_Character c = Walker();
  ASSERT_TRUE(c.MoveRight(true));
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.direction, 6);
  EXPECT_EQ(FramesUntilArrived(c), 8);  // 64 quarter pixels at 8 a frame.

  g_GameSettings.frames_per_update = 2;  // 30 updates a second: each stands for two frames.
  ASSERT_TRUE(c.MoveDown(true));
  EXPECT_EQ(FramesUntilArrived(c), 4);
}

TEST_F(MovementTest, ADiagonalGlidesBothAxesAtTheirPercentages) {
  Game_Character c = Walker();
  ASSERT_TRUE(c.MoveDownRight(true));
  EXPECT_EQ(FramesUntilArrived(c), 8);

  g_SystemState.diagonal_speed_x = 50;
  ASSERT_TRUE(c.MoveDownRight(true));
  int frames = 0;
  int verticalArrived = 0;
  while (c.IsMoving()) {
    c.Update();
    ++frames;
    if (verticalArrived == 0 && c.drawY == 64 * c.y) verticalArrived = frames;
  }
  EXPECT_EQ(verticalArrived, 8);  // The vertical part at full speed finishes first.
  EXPECT_EQ(frames, 12);          // Half of the horizontal part at 4, the rest at 8.
}

TEST_F(MovementTest, WalkingColumnsCycleThroughTheirPatterns) {
  const auto cycle = [](int patterns) {
    g_BasicGameData.options[7] = static_cast<uint8_t>(patterns);
    Game_Character c = Walker();
    c.steppingAnimation = true;
    c.animationSpeed = 2;
    std::vector<int> seen{c.pattern};
    for (int frame = 0; frame < 400 && seen.size() < 9; ++frame) {
      c.Update();
      if (c.pattern != seen.back()) seen.push_back(c.pattern);
    }
    return seen;
  };
  EXPECT_EQ(cycle(3), (std::vector<int>{1, 2, 1, 0, 1, 2, 1, 0, 1}));
}

TEST_F(MovementTest, FiveColumnsSwingBothWaysAtTheirFasterSpeeds) {
  g_BasicGameData.options[7] = 5;
  Game_Character c = Walker();
  EXPECT_EQ(c.pattern, 2);
  EXPECT_EQ(c.basePattern, 2);
  c.steppingAnimation = true;
  c.animationSpeed = 2;  // 10 frame units, halved to 5 in a five-column game.
  std::vector<int> seen{c.pattern};
  std::vector<int> changedAt;
  for (int frame = 1; frame <= 400 && seen.size() < 9; ++frame) {
    c.Update();
    if (c.pattern != seen.back()) {
      seen.push_back(c.pattern);
      changedAt.push_back(frame);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 3, 2, 1, 0, 1, 2}));
  // Standing with the stepping animation counts three quarters of a unit a frame: above 5 after 7 frames.
  EXPECT_EQ(changedAt.front(), 7);
}

TEST_F(MovementTest, AStandingCharacterAnimatesOnlyWithTheSteppingAnimation) {
  Game_Character still = Walker();
  still.pattern = 0;
  RunFrames(still, 100);
  EXPECT_EQ(still.pattern, still.basePattern);  // It falls back to the standing column and stays.
  EXPECT_EQ(still.stopCounter, 100);
  // Left standing for ever, standing still or just after a pixel move, it stays stopped at the end of the range.
  for (const int32_t pixelMoved : {0, 1}) {
    Game_Character forever = Walker();
    forever.stopCounter = INT32_MAX - 1;
    forever.pixelMoved = pixelMoved;
    RunFrames(forever, 3);
    EXPECT_EQ(forever.stopCounter, INT32_MAX) << pixelMoved;
  }

  Game_Character stepping = Walker();
  stepping.steppingAnimation = true;
  stepping.animationSpeed = 1;  // 6 units: 9 frames at 0.75, where walking takes 7.
  RunFrames(stepping, 8);
  EXPECT_EQ(stepping.pattern, 1);
  RunFrames(stepping, 1);
  EXPECT_EQ(stepping.pattern, 2);
}

TEST_F(MovementTest, SwingsRiseAndFallOnAlternateSidesAndBlinksRunThroughTheirPeriod) {
  // Two half swings of amplitude 8 and a quarter swing of 2 frames: each half rises to 8 and back over 4 frames.
  Game_Character c = Walker();
  c.swingX = 8;
  c.swingY = -4;
  c.swingCount = 2;
  c.swingPeriod = 2;
  c.swingTimer = 4;
  std::vector<int32_t> across;
  std::vector<int32_t> down;
  for (int frame = 0; frame < 9; ++frame) {
    c.Update();
    across.push_back(c.swingOffsetX);
    down.push_back(c.swingOffsetY);
  }
  EXPECT_EQ(across, (std::vector<int32_t>{0, -4, -8, -4, 0, 4, 8, 4, 0}));
  EXPECT_EQ(down, (std::vector<int32_t>{0, 2, 4, 2, 0, -2, -4, -2, 0}));
  EXPECT_EQ(c.swingCount, 0);

  // An endless swing (an even count of 100000 or more) steps between its count and the odd one above, up to the
  // largest even count a script can give.
  for (const int32_t endless : {100'000, INT32_MAX - 1}) {
    c.swingCount = endless;
    c.swingTimer = 4;
    for (int frame = 0; frame < 40; ++frame) {
      c.Update();
      ASSERT_TRUE(c.swingCount == endless || c.swingCount == endless + 1) << endless << " frame " << frame;
    }
  }

  const struct {
    int32_t mode;
    std::vector<int32_t> phases;
  } blinks[] = {{0, {1, 2, 3, 4, 5, 0, 1}}, {1, {1, 2, 0, 1, 2, 0, 1}}, {2, {0, 0, 0, 0, 0, 0, 0}}};
  for (const auto& blink : blinks) {
    c.blinkPeriod = 3;
    c.blinkMode = blink.mode;
    c.blinkPhase = 0;
    std::vector<int32_t> phases;
    for (size_t frame = 0; frame < blink.phases.size(); ++frame) {
      c.Update();
      phases.push_back(c.blinkPhase);
    }
    EXPECT_EQ(phases, blink.phases) << blink.mode;
  }
}

TEST_F(MovementTest, JumpsRiseAndLandByTheirLength) {
  Game_Character c = Walker();
  c.Jump(0, 0);
  EXPECT_EQ(c.jumpPeak, 6);  // (0 - 3 + 15) / 2
  EXPECT_EQ(c.jumpCounter, 12);
  RunFrames(c, 11);
  EXPECT_EQ(c.jumpCounter, 1);
  RunFrames(c, 1);
  EXPECT_EQ(c.jumpCounter, 0);

  c.stepSize = 2;
  c.Jump(2, 0);
  EXPECT_EQ(c.x, 14);
  EXPECT_EQ(c.direction, 6);
  RunFrames(c, c.jumpCounter);
  EXPECT_EQ(c.drawX, 64 * 14);
  EXPECT_FALSE(c.IsMoving());

  PutWall(8, 5);
  c.Jump(1, 0);  // The landing cells are a wall: it turns and stays.
  EXPECT_EQ(c.x, 14);
  EXPECT_EQ(c.jumpCounter, 0);
}

TEST_F(MovementTest, ABlockedDiagonalSlidesAndThenTriesTheOtherWayFirst) {
  PutWall(6, 6);  // Down, then right, is the only way that meets it.
  Game_Character c = Walker();
  c.alwaysCornerSlide = true;
  ASSERT_TRUE(c.MoveDownRight(true));
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 11);
  EXPECT_EQ(c.lastStepDirection, 2);

  c.SetPosition(10, 10, 1);
  ASSERT_TRUE(c.MoveDownRight(true));
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.y, 10);
  EXPECT_EQ(c.lastStepDirection, 6);

  Game_Character stiff = Walker();  // May not slide: the blocked diagonal fails.
  EXPECT_FALSE(stiff.MoveDownRight(true));
  EXPECT_EQ(stiff.x, 10);
  EXPECT_EQ(stiff.y, 10);
}

TEST_F(MovementTest, RandomMovesNeedFourOrEightDirections) {
  (void)GetRandomValue(kRandomSet, 12345);  // Seeding draws nothing.
  g_BasicGameData.options[2] = 6;
  Game_Character c = Walker();
  c.MoveRandom();
  EXPECT_FALSE(c.IsMoving());
  EXPECT_EQ(GetRandomValue(kRandomRead, 0), 12345u);  // Not even a draw.

  g_BasicGameData.options[2] = 4;
  c.MoveRandom();
  EXPECT_TRUE(c.IsMoving());
  EXPECT_EQ(c.direction, 8);  // 12345 x 16807 = 207482415, whose low two bits 3 step up.
  EXPECT_EQ(c.y, 9);
}

TEST_F(MovementTest, TurnsTowardAndAwayFromThePlayerByTheSlopeOfTheLine) {
  g_Player.SetPosition(20, 20, 1);
  const struct {
    int32_t x, y;
    bool eight;
    int16_t facing;
    int16_t toward;
  } cases[] = {
      {15, 19, false, 8, 6},  // 5 right and 1 down: nearly level.
      {18, 18, true, 8, 3},   // 2 right and 2 down.
      {18, 18, false, 8, 2},  // Four directions, facing up: down.
      {18, 18, false, 4, 6},  // Facing left: right.
      {20, 25, false, 2, 8},
  };
  for (const auto& c : cases) {
    Game_Character character = Walker();
    character.SetPosition(c.x, c.y, 1);
    character.eightDirections = c.eight;
    character.direction = c.facing;
    character.TurnTowardPlayer();
    EXPECT_EQ(character.direction, c.toward) << c.x << ',' << c.y;
  }
  Game_Character fixed = Walker();
  fixed.directionFix = true;
  fixed.TurnTowardPlayer();
  EXPECT_EQ(fixed.direction, 2);

  Game_Character away = Walker();
  away.SetPosition(15, 19, 1);
  away.TurnAwayFromPlayer();
  EXPECT_EQ(away.direction, 4);
}

TEST_F(MovementTest, FacesTheDirectionOfAnOffsetWithEightDirections) {
  const struct {
    int32_t dx, dy;
    int16_t facing;
  } cases[] = {{10, 0, 6}, {0, -10, 8}, {7, 7, 3}, {-7, 7, 1}, {-10, -9, 7}, {0, 10, 2}, {-1, 0, 4}, {6, -7, 9}};
  for (const auto& c : cases) {
    Game_Character character = Walker();
    character.eightDirections = true;
    character.FaceByOffset(c.dx, c.dy);
    EXPECT_EQ(character.direction, c.facing) << c.dx << ',' << c.dy;
  }
  Game_Character four = Walker();
  four.FaceByOffset(10, 0);
  EXPECT_EQ(four.direction, 2);
}

TEST_F(MovementTest, TurnsGoRoundTheRingOfTheirDirections) {
  const struct {
    bool eight;
    int16_t from, right, left;
  } cases[] = {{false, 2, 4, 6}, {false, 8, 6, 4}, {true, 1, 4, 2}, {true, 9, 6, 8},
               {true, 3, 2, 6},  {false, 1, 1, 1}, {true, 5, 5, 5}};
  for (const auto& c : cases) {
    Game_Character character = Walker();
    character.eightDirections = c.eight;
    character.direction = c.from;
    character.TurnRight();
    EXPECT_EQ(character.direction, c.right) << c.from;
    character.direction = c.from;
    character.TurnLeft();
    EXPECT_EQ(character.direction, c.left) << c.from;
  }
}

TEST_F(MovementTest, ApproachingTakesTheLongerAxisFirstAndBackingAwayKeepsTheFacing) {
  g_Player.SetPosition(20, 12, 1);
  Game_Character c = Walker();  // At (10, 10): 10 across, 2 down.
  c.MoveTowardPlayer();
  EXPECT_EQ(c.x, 11);
  EXPECT_EQ(c.direction, 6);

  Game_Character back = Walker();
  back.direction = 8;
  back.MoveBackward();
  EXPECT_EQ(back.y, 11);
  EXPECT_EQ(back.direction, 8);
  EXPECT_FALSE(back.directionFix);

  Game_Character target = Walker();
  target.MoveTowardTarget(false, 5, 2);  // Tile (5, 2) is straight up.
  EXPECT_EQ(target.y, 9);
  target.MoveTowardTarget(true, -1, 0);  // No character.
  EXPECT_EQ(target.y, 9);
}

TEST_F(MovementTest, PixelMovesCarryAcrossCellsAndStopAtWalls) {
  Game_Character c = Walker();  // Cells of 16 pixels.
  const struct {
    int32_t dx, dy;
    int32_t x, y, offsetX, offsetY;
  } steps[] = {
      {5, 0, 10, 10, 5, 0},     // Inside the cell.
      {12, 0, 11, 10, 1, 0},    // 5 + 12 = 17: one cell on, 1 over.
      {-3, 0, 10, 10, 14, 0},   // 1 - 3: back a cell, 14 into it.
      {0, 20, 10, 11, 14, 4},   // Down across a cell.
      {0, -6, 10, 10, 14, 14},  // Up across it again.
  };
  for (const auto& step : steps) {
    c.MoveByPixels(step.dx, step.dy);
    EXPECT_EQ(c.x, step.x) << step.dx << ',' << step.dy;
    EXPECT_EQ(c.y, step.y) << step.dx << ',' << step.dy;
    EXPECT_EQ(c.pixelOffsetX, step.offsetX) << step.dx << ',' << step.dy;
    EXPECT_EQ(c.pixelOffsetY, step.offsetY) << step.dx << ',' << step.dy;
    EXPECT_EQ(c.drawX, 64 * c.x + 4 * c.pixelOffsetX);
    EXPECT_EQ(c.drawY, 64 * c.y + 4 * c.pixelOffsetY);
  }
  EXPECT_EQ(c.pixelRequestX, 14);
  EXPECT_EQ(c.pixelDoneX, 14);
  EXPECT_EQ(c.pixelMoved, 1);
  EXPECT_EQ(c.pixelCellChanged, 1);
  EXPECT_FALSE(c.IsMoving());

  PutWall(6, 5);  // Just right of the walker's cells: the offset is given back.
  Game_Character blocked = Walker();
  blocked.MoveByPixels(20, 0);
  EXPECT_EQ(blocked.x, 10);
  EXPECT_EQ(blocked.pixelOffsetX, 0);
  EXPECT_EQ(blocked.drawX, 640);
}

TEST_F(MovementTest, AHugePixelMoveOnAWrappingMapEndsWithItsDrawPositionOnItsCell) {
  // A script may ask for any distance; on a map that goes round nothing stops the move at an edge.
  g_MapState.wrapX = g_MapState.wrapY = true;
  for (const int32_t d : {INT32_MAX, INT32_MIN + 1}) {
    Game_Character c = Walker();
    c.MoveByPixels(d, d);
    EXPECT_EQ(int64_t{c.drawX}, 64 * int64_t{c.x} + 4 * c.pixelOffsetX) << d;
    EXPECT_EQ(int64_t{c.drawY}, 64 * int64_t{c.y} + 4 * c.pixelOffsetY) << d;
    EXPECT_EQ(c.pixelDoneX, c.pixelDoneY) << d;
    EXPECT_EQ(d > 0, c.pixelDoneX > 0) << d;
  }
}

TEST_F(MovementTest, PixelMoveSumsOfOneFrameStayAtTheEndsOfTheIntRange) {
  // A script may move a character by any distance any number of times in one frame: the requests and the moves
  // made add up in their counters until the frame's end clears them.
  g_MapState.wrapX = g_MapState.wrapY = true;
  const struct {
    int32_t before;
    int32_t d;
    int32_t expected;
  } cases[] = {
      {INT32_MAX - 3, 10, INT32_MAX},
      {INT32_MIN + 3, -10, INT32_MIN},
      {INT32_MAX - 3, -10, INT32_MAX - 13},  // Away from the end it counts as before.
  };
  for (const auto& c : cases) {
    Game_Character walker = Walker();
    walker.pixelRequestX = walker.pixelRequestY = walker.pixelDoneX = walker.pixelDoneY = c.before;
    walker.MoveByPixels(c.d, c.d);
    EXPECT_EQ(walker.pixelRequestX, c.expected) << c.before << ' ' << c.d;
    EXPECT_EQ(walker.pixelRequestY, c.expected) << c.before << ' ' << c.d;
    EXPECT_EQ(walker.pixelDoneX, c.expected) << c.before << ' ' << c.d;
    EXPECT_EQ(walker.pixelDoneY, c.expected) << c.before << ' ' << c.d;
  }

  // Walked so far round the map that the next cells' draw positions lie past the range: they stay at its end.
  for (const int32_t d : {40, -40}) {
    Game_Character far = Walker();
    far.x = far.y = d > 0 ? INT32_MAX / 64 : INT32_MIN / 64;
    far.drawX = far.drawY = 64 * far.x;
    const int64_t start = far.drawX;
    far.MoveByPixels(d, d);
    // Rightward every step ends past the range; leftward the cells end at its start and the last 8 pixels lie
    // inside the cell.
    EXPECT_EQ(far.pixelOffsetX, 8) << d;
    EXPECT_EQ(far.drawX, d > 0 ? INT32_MAX : INT32_MIN + 4 * 8) << d;
    EXPECT_EQ(far.drawY, far.drawX) << d;
    EXPECT_EQ(far.pixelDoneX, (far.drawX - start) / 4) << d;
    // A glide ends at the end of the range: rightward the character is there already, leftward its pixels inside the
    // cell still have to go.
    EXPECT_EQ(far.IsMoving(), d < 0) << d;
  }
}

TEST_F(MovementTest, SpeedsBeyondTheTablesUseTheirLastEntries) {
  Game_Character c = Walker();
  c.moveSpeed = 40;  // As a damaged save or a route command may leave it.
  c.animationSpeed = -3;
  ASSERT_TRUE(c.MoveDown(true));
  EXPECT_EQ(FramesUntilArrived(c), 1);  // Speed 6: 64 quarter pixels a frame.
  c.moveSpeed = -9;
  ASSERT_TRUE(c.MoveDown(true));
  EXPECT_EQ(FramesUntilArrived(c), 64);  // Speed 0: one a frame.
}

TEST_F(MovementTest, ASpeedEntryOfZeroOrBelowStillArrives) {
  // Game.dat holds the table: an entry of 0 or below must not leave every route and the player's input waiting.
  g_BasicGameData.values[1 + 2 * 3 + 1] = 0;  // speed 3 of the map events' table
  Game_Character c = Walker();
  ASSERT_TRUE(c.MoveRight(true));
  EXPECT_EQ(FramesUntilArrived(c), 64);  // a quarter pixel a frame
  ASSERT_TRUE(c.MoveUpLeft(true));
  EXPECT_EQ(FramesUntilArrived(c), 64);
}

TEST_F(MovementTest, ExtremeRouteAndScriptValuesStayInRange) {
  // A jump of about 6,000 tiles on a map that goes round: its glide lands exactly on its cell.
  g_MapState.wrapX = g_MapState.wrapY = true;
  Game_Character jumper = Walker();
  jumper.Jump(12'000, -12'000);
  ASSERT_EQ(jumper.x, 10 + 12'000);
  // Every frame of the glide moves toward the landing cell and never past it.
  int32_t lastX = jumper.drawX, lastY = jumper.drawY;
  for (int frames = jumper.jumpCounter; frames > 0; --frames) {
    jumper.Update();
    ASSERT_TRUE(lastX <= jumper.drawX && jumper.drawX <= 64 * jumper.x) << jumper.drawX << " after " << lastX;
    ASSERT_TRUE(lastY >= jumper.drawY && jumper.drawY >= 64 * jumper.y) << jumper.drawY << " after " << lastY;
    lastX = jumper.drawX, lastY = jumper.drawY;
  }
  EXPECT_EQ(jumper.drawX, 64 * jumper.x);
  EXPECT_EQ(jumper.drawY, 64 * jumper.y);

  // Swing amplitudes and periods, blink periods and a target tile at the ends of the range.
  Game_Character c = Walker();
  c.swingX = INT32_MIN;
  c.swingY = INT32_MAX;
  c.swingCount = 2;  // the side of -1
  c.swingPeriod = INT32_MAX;
  c.swingTimer = INT32_MAX / 2;  // the top of the half swing, with the period bounded to count two of them
  c.blinkPeriod = INT32_MAX;
  c.blinkPhase = INT32_MAX - 1;
  c.Update();
  EXPECT_EQ(c.swingOffsetX, INT32_MAX);
  EXPECT_EQ(c.swingOffsetY, -INT32_MAX);
  EXPECT_EQ(c.blinkPhase, 0);  // a cycle longer than the count wraps where it ends
  for (int frame = 0; frame < 3; ++frame) c.Update();
  g_BasicGameData.options[2] = 4;
  c.MoveTowardTarget(false, INT32_MAX, INT32_MIN);  // far right and far up: the longer axis is a tie
  EXPECT_TRUE(c.direction == 6 || c.direction == 8) << c.direction;

  // A saved swing timer at the bottom of the range has run out: the last half swing ends at once.
  Game_Character ending = Walker();
  ending.swingX = 8;
  ending.swingCount = 1;
  ending.swingPeriod = 4;
  ending.swingTimer = INT32_MIN;
  ending.Update();
  EXPECT_EQ(ending.swingCount, 0);
  EXPECT_EQ(ending.swingTimer, 8);
}

TEST_F(MovementTest, DistancesAndGlidesWrapOnWrappingMaps) {
  g_MapState.wrapX = true;
  EXPECT_EQ(ShortenX(35), -5);  // 40 cells round.
  EXPECT_EQ(ShortenX(-30), 10);
  EXPECT_EQ(ShortenX(20), 20);
  EXPECT_EQ(ShortenY(35), 35);  // Rows do not wrap.

  g_Player.SetPosition(1, 10, 1);
  g_Player.moveSpeed = 6;
  ASSERT_TRUE(g_Player.MoveLeft(true));
  ASSERT_TRUE(g_Player.MoveLeft(true));  // Past the left edge, as the map goes round.
  EXPECT_EQ(g_Player.x, -1);
  for (int frame = 0; frame < 4; ++frame) g_Player.MoveByInput(false, true);
  EXPECT_EQ(g_Player.x, 39);
  EXPECT_EQ(g_Player.drawX, 64 * 39);
  // The view followed it two cells left and then went round with it: it stays where it stood on the screen.
  EXPECT_EQ(g_MapState.scrollX, 2 * 4 * 32 * 20 - 2 * 64);
  EXPECT_EQ(g_Player.GetScreenX(true), 32);
}

TEST_F(MovementTest, EightWayGamesApproachAndBackAwayOnTheDiagonals) {
  g_BasicGameData.options[2] = 8;
  g_BasicGameData.version = 220;
  g_Player.SetPosition(20, 14, 1);  // From the walker: 10 right and 4 down.
  Game_Character toward = Walker();
  toward.MoveTowardPlayer();
  EXPECT_EQ(toward.x, 11);
  EXPECT_EQ(toward.y, 11);
  EXPECT_TRUE(toward.cornerSlide);

  Game_Character away = Walker();
  away.MoveAwayFromPlayer();
  EXPECT_EQ(away.x, 9);
  EXPECT_EQ(away.y, 9);

  g_Player.SetPosition(30, 11, 1);  // 20 right, 1 down: more than three times as far across.
  Game_Character level = Walker();
  level.MoveAwayFromPlayer();
  EXPECT_EQ(level.x, 9);
  EXPECT_EQ(level.y, 10);

  g_BasicGameData.version = 219;  // Older games back away on the main directions only.
  g_Player.SetPosition(20, 14, 1);
  Game_Character old = Walker();
  old.MoveAwayFromPlayer();
  EXPECT_EQ(old.x, 9);
  EXPECT_EQ(old.y, 10);
}

}  // namespace
