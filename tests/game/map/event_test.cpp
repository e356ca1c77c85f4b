#include "game/map/event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "character_fixture.h"
#include "game/foundation/random.h"
#include "game/map/character_sprite.h"
#include "game/map/map_event_link.h"
#include "game/map/move_route_runner.h"

namespace {

using character_test::AddEvent;
using character_test::EventRecord;
using character_test::Variable;
using character_test::WhenVariableIs;

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { character_test::ResetGame(); }
};

// Pages 0 and 1 hold always; page 2 holds while variable 1 is 1. Each page has its own graphic and route.
MapEventData ThreePages() {
  MapEventData record = EventRecord(4, 5, 5, 3);
  for (size_t i = 0; i < record.pages.size(); ++i) {
    EventPageData& page = record.pages[i];
    page.graphic_name = "page" + std::to_string(i) + ".png";
    page.route.commands = {MoveCommand{static_cast<uint8_t>(29), {static_cast<int32_t>(i)}, ""},
                           MoveCommand{11, {}, ""}};
  }
  record.pages[2].conditions[0] = WhenVariableIs(1, 1);
  return record;
}

TEST_F(EventTest, TheLastPageWhoseConditionsHoldIsActive) {
  Game_Event& e = AddEvent(ThreePages());
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.graphicName, "page1.png");
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 10);

  RunOwnMoveRoute(e);  // The speed, then the turn up.
  EXPECT_EQ(e.routeIndex, 2);
  e.Refresh();  // The same page: nothing changes, the route keeps its place.
  EXPECT_EQ(e.routeIndex, 2);
  EXPECT_EQ(e.direction, 8);

  g_VariableStore.SetNumber(Variable(1), 1);
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 2);
  EXPECT_EQ(e.graphicName, "page2.png");
  EXPECT_EQ(e.routeIndex, 0);
  EXPECT_EQ(e.route.commands.front().arguments.front(), 2);

  e.erased = true;
  e.Refresh();
  EXPECT_EQ(e.pageIndex, -1);
  EXPECT_TRUE(e.graphicName.empty());
  EXPECT_TRUE(e.passThrough);
  EXPECT_TRUE(e.commands.empty());
}

TEST_F(EventTest, APageChangeUnderAForcedRouteQueuesThePagesRouteBehindIt) {
  Game_Event& e = AddEvent(ThreePages());
  MoveRoute forced;
  forced.options[5] = 0;
  forced.commands = {MoveCommand{9, {}, ""}, MoveCommand{10, {}, ""}};
  e.SetForcedRoute(forced);
  g_VariableStore.SetNumber(Variable(1), 1);
  e.Refresh();
  EXPECT_TRUE(e.forcedRoute);
  EXPECT_EQ(e.savedRoute.commands.front().arguments.front(), 2);
  RunMoveRoute(e);  // Faces right: the forced route's last command.
  RunMoveRoute(e);  // Its end: the page's route takes over from its start.
  EXPECT_FALSE(e.forcedRoute);
  EXPECT_EQ(e.routeIndex, 0);
  RunOwnMoveRoute(e);
  EXPECT_EQ(e.moveSpeed, 2);
}

TEST_F(EventTest, PageOptionsShiftTheStartAndSetTheLook) {
  MapEventData record = EventRecord(1, 5, 5);
  EventPageData& page = record.pages[0];
  page.route.options = {2, 4, 5, 6, 0x40 | 0x80 | 0x10 | 0x04 | 0x02, 3};
  page.direction = 8;
  page.opacity = 99;
  page.extra = {7, 2, 1};
  Game_Event& e = AddEvent(record);
  EXPECT_EQ(e.x, 9);  // Half a tile further left and higher.
  EXPECT_EQ(e.y, 9);
  EXPECT_EQ(e.moveType, 2);
  EXPECT_EQ(e.animationSpeed, 4);
  EXPECT_EQ(e.moveSpeed, 5);
  EXPECT_EQ(e.moveFrequency, 6);
  EXPECT_TRUE(e.alwaysOnTop);
  EXPECT_TRUE(e.directionFix);
  EXPECT_TRUE(e.walkingAnimation);
  EXPECT_FALSE(e.steppingAnimation);
  EXPECT_FALSE(e.passThrough);
  EXPECT_EQ(e.direction, 8);
  EXPECT_EQ(e.opacity, 99);
  EXPECT_EQ(e.pageBytes[0], 7);
  EXPECT_EQ(e.RangeX(), 2);
  EXPECT_EQ(e.RangeY(), 1);
}

TEST_F(EventTest, TheHalfTileShiftsStartFromTheRecordsTileHeldHalfTheIntRangeIn) {
  // Twice the record's tile, less one, wherever the record puts it; a record near the ends of the int range is held
  // half the range in (so that the cells beside it can be counted), its draw position at the end of the range.
  constexpr int32_t kHeld = 1 << 30;
  const struct {
    int32_t tileX, tileY, cellX, cellY, drawX, drawY;
  } cases[] = {
      {5, 5, 9, 9, 64 * 9, 64 * 9},  // In the map, as always.
      {5, 1000, 9, 1999, 64 * 9,
       64 * 1999},  // Below the map (made smaller after the event was placed): it stays there.
      {kHeld / 2, -kHeld / 2 + 1, kHeld - 1, -kHeld + 1, INT32_MAX, INT32_MIN},  // The last tiles placed exactly.
      {INT32_MAX, INT32_MAX, kHeld, kHeld, INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MIN, -kHeld, -kHeld, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    MapEventData record = EventRecord(1, c.tileX, c.tileY);
    record.pages[0].route.options[4] = 0x40 | 0x80;
    const Game_Event e(0, record);
    EXPECT_EQ(e.x, c.cellX) << c.tileX << ',' << c.tileY;
    EXPECT_EQ(e.y, c.cellY) << c.tileX << ',' << c.tileY;
    EXPECT_EQ(e.drawX, c.drawX) << c.tileX;
    EXPECT_EQ(e.drawY, c.drawY) << c.tileY;
  }
}

TEST_F(EventTest, AnEventPlacedFromTheEndsOfTheIntRangeTouchesStepsAndApproachesWithinIt) {
  // Its trigger range, the cells its steps touch and its distance to the player are counted without leaving the int
  // range (the sanitizer build reports any overflow); the player, far away, is never touched.
  for (const int32_t tile : {INT32_MAX, INT32_MIN}) {
    character_test::ResetGame();
    g_Player.SetPosition(20, 10, 1);
    MapEventData record = EventRecord(1, tile, tile);
    record.pages[0].trigger = kTriggerAnyTouch;
    record.pages[0].route.options = {3, 3, 3, 0, 0x40 | 0x80, 2};  // Approaching at once, from the half-tile start.
    record.pages[0].extra = {255, 3, 3};                           // Three more cells each way.
    Game_Event& e = AddEvent(record);
    for (int frame = 0; frame < 3; ++frame) e.Update();
    for (const int32_t direction : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_FALSE(e.StepInDirection(direction, false));
    e.TouchAt(e.x, e.y);
    e.TouchHere();
    EXPECT_FALSE(e.startRequested) << tile;
    EXPECT_EQ(std::abs(int64_t{e.x}), 1 << 30) << tile;  // Off the map, where no step can take it.
  }
}

TEST_F(EventTest, ARandomWalkerWaitsTwentyTimesItsFrequencySquared) {
  MapEventData record = EventRecord(1, 5, 5);
  record.pages[0].route.options = {2, 3, 3, 3, 3, 2};  // Random movement at frequency 3.
  Game_Event& e = AddEvent(record);
  (void)GetRandomValue(kRandomSet, 777);  // Seeding draws nothing.
  for (int frame = 1; frame <= 180; ++frame) e.Update();
  EXPECT_EQ(GetRandomValue(kRandomRead, 0), 777u);  // Not a draw yet.
  e.Update();
  EXPECT_NE(GetRandomValue(kRandomRead, 0), 777u);
}

TEST_F(EventTest, AnApproachingEventStepsTowardThePlayerInFourDrawsOfSixWhenNear) {
  // The game's generator, drawn by hand: from seed 1 the first draw is 1 (mod 6) and 3 (and 3); from seed 10
  // it is 4 (mod 6), then a second draw of 3 (and 3).
  const struct {
    uint32_t seed;
    int32_t eventX;
    int32_t x, y;
  } cases[] = {
      {1, 30, 29, 10},  // 10 cells away, draw 1: a step toward the player.
      {10, 30, 30, 9},  // Draw 4: a random step, up.
      {1, 45, 45, 9},   // 25 cells away: a random step from the first draw, up.
  };
  for (const auto& c : cases) {
    character_test::ResetGame();
    map_test::MakeMap(40, 15);
    g_Player.SetPosition(20, 10, 1);
    MapEventData record = EventRecord(1, 0, 0);
    record.pages[0].route.options = {3, 3, 3, 0, 3, 2};  // Approach, at frequency 0.
    Game_Event& e = AddEvent(record);
    e.SetPosition(c.eventX, 10, 1);
    (void)GetRandomValue(kRandomSet, static_cast<int32_t>(c.seed));  // Seeding draws nothing.
    e.Update();
    EXPECT_EQ(e.x, c.x) << c.seed << '/' << c.eventX;
    EXPECT_EQ(e.y, c.y) << c.seed << '/' << c.eventX;
  }
}

TEST_F(EventTest, AFadingEraseDimsTheEventAndThenTakesItsPage) {
  Game_Event& e = AddEvent(EventRecord(1, 5, 5));
  e.eraseTime = e.eraseDuration = 60;
  e.eraseStartOpacity = 255;
  for (int frame = 0; frame < 30; ++frame) e.Update();
  EXPECT_EQ(e.opacity, 127);
  for (int frame = 30; frame < 60; ++frame) e.Update();
  EXPECT_EQ(e.pageIndex, 0);
  e.Update();
  EXPECT_TRUE(e.erased);
  EXPECT_EQ(e.pageIndex, -1);

  // A script may fade over any number of frames: 255 x (2^31 - 2) / (2^31 - 1) is just below 255.
  Game_Event& slow = AddEvent(EventRecord(2, 6, 5));
  slow.eraseTime = slow.eraseDuration = INT32_MAX;
  slow.eraseStartOpacity = 255;
  slow.Update();
  EXPECT_EQ(slow.opacity, 254);
  EXPECT_FALSE(slow.erased);
}

TEST_F(EventTest, OnALoopingMapWiderThanTheIntRangeInQuarterPixelsAnEventComesRoundExactly) {
  // A save may hold a map of 2^24 tiles by 1: one turn is 4 x 32 x 2^24 = 2^31 quarter pixels. An event a cell off
  // its left edge comes in at its last cell, 2^25 - 1, whose draw position 64 x (2^25 - 1) is just inside the range.
  Game_Event& e = AddEvent(EventRecord(1, 5, 5));
  g_MapState.map.width = 1 << 24;  // The wrap reads the width alone.
  g_MapState.wrapX = true;
  e.x = -1;
  e.drawX = -64;
  e.Update();
  EXPECT_EQ(e.x, (1 << 25) - 1);
  EXPECT_EQ(e.drawX, 64 * ((1 << 25) - 1));
}

TEST_F(EventTest, FarOutOnASmallLoopingMapAnEventComesRoundByWholeTurnsInOneGo) {
  // A save may place an event up to 2^30 cells out. With 32-pixel tiles a cell is 64 quarter pixels and a turn of a
  // map W tiles across is 2W cells, 128 x W quarter pixels; the event comes in on its cell mod 2W, its draw position
  // moved by the same whole turns and held to the int range.
  constexpr int32_t kFar = 1 << 30;
  constexpr int32_t kOut = (1 << 24) + 1;  // 64 x that is 2^30 + 64: inside the range.
  const struct {
    int32_t width, cell, draw;
    int32_t wantCell, wantDraw;
    bool rows;  // Also down the map, the event arriving there.
  } cases[] = {
      // 2^29 turns of 128 from the end of the range overshoot the other end.
      {1, kFar, INT32_MAX, 0, INT32_MIN, false},
      {1, -kFar, INT32_MIN, 0, INT32_MAX, false},
      // 2^24 + 1 = 6 x 2,796,202 + 5: that many turns of 384 bring it to cell 5 and 64 x 5.
      {3, kOut, 64 * kOut, 5, 64 * 5, true},
      {3, -kOut, -64 * kOut, 1, 64 * 1, true},
  };
  for (const auto& c : cases) {
    Game_Event& e = AddEvent(EventRecord(static_cast<int32_t>(g_MapState.events.size()) + 1, 5, 5));
    g_MapState.map.width = g_MapState.map.height = c.width;
    g_MapState.wrapX = true;
    g_MapState.wrapY = c.rows;
    e.x = c.cell;
    e.drawX = c.draw;
    if (c.rows) {
      e.y = c.cell;
      e.drawY = c.draw;
    }
    e.Update();
    EXPECT_EQ(e.x, c.wantCell) << c.width << ' ' << c.cell;
    EXPECT_EQ(e.drawX, c.wantDraw) << c.width << ' ' << c.cell;
    if (c.rows) {
      EXPECT_EQ(e.y, c.wantCell) << c.width << ' ' << c.cell;
      EXPECT_EQ(e.drawY, c.wantDraw) << c.width << ' ' << c.cell;
    }
  }
}

TEST_F(EventTest, AutomaticPagesAskToStartOnlyWithCommands) {
  MapEventData record = EventRecord(1, 5, 5);
  record.pages[0].trigger = kTriggerAutomatic;
  Game_Event& withCommands = AddEvent(record);
  EXPECT_TRUE(withCommands.startRequested);

  record.id = 2;
  record.pages[0].commands.clear();
  Game_Event& empty = AddEvent(record);
  empty.Update();
  EXPECT_FALSE(empty.startRequested);
}

TEST_F(EventTest, ATouchPageStartsWhenTheEventWalksIntoThePlayer) {
  MapEventData record = EventRecord(1, 5, 5);
  record.pages[0].trigger = kTriggerAnyTouch;
  record.pages[0].graphic_name = "npc.png";
  Game_Event& e = AddEvent(record);
  g_Player.SetPosition(12, 10, 1);
  EXPECT_FALSE(e.startRequested);
  EXPECT_FALSE(e.StepRight(true));  // Blocked by the player: the touch fires at the destination.
  EXPECT_EQ(e.x, 10);
  EXPECT_TRUE(e.startRequested);

  e.startRequested = false;
  g_SystemState.event_start_lock = 1;
  EXPECT_FALSE(e.StepRight(true));
  EXPECT_FALSE(e.startRequested);
}

TEST_F(EventTest, AParallelPageRunsItsOwnInterpreterUntilAnotherPageTakesOver) {
  MapEventData record = EventRecord(9, 3, 3, 2);
  EventPageData& parallel = record.pages[0];
  parallel.trigger = kTriggerParallel;
  EventCommand addOne;
  addOne.numbers = {1100, Variable(1), 1, 1, 0, 0, 1};  // Variable 1 += the literal 1.
  EventCommand wait;
  wait.numbers = {1008, 2, 1};  // Two frames.
  parallel.commands = {addOne, wait, EventCommand{}};
  record.pages[1].conditions[0] = WhenVariableIs(2, 1);
  Game_Event& e = AddEvent(record);
  ASSERT_NE(e.OwnInterpreter(), nullptr);
  for (int frame = 0; frame < 9; ++frame) e.Update();
  const int32_t counted = g_VariableStore.GetNumber(Variable(1));
  EXPECT_GE(counted, 2);

  const Game_Event copy = e;  // Its own interpreter, from the first line.
  ASSERT_NE(copy.OwnInterpreter(), nullptr);
  EXPECT_NE(copy.OwnInterpreter(), e.OwnInterpreter());

  g_VariableStore.SetNumber(Variable(2), 1);
  e.Refresh();
  EXPECT_EQ(e.pageIndex, 1);
  EXPECT_EQ(e.OwnInterpreter(), nullptr);
  for (int frame = 0; frame < 9; ++frame) e.Update();
  EXPECT_EQ(g_VariableStore.GetNumber(Variable(1)), counted);
}

TEST_F(EventTest, SpritesFollowTheirEventsAsTheListGrowsAndForgetThemWhenTheyGo) {
  AddEvent(EventRecord(1, 1, 1));
  Game_CharacterSprite sprite(&g_MapState.events.front());
  EXPECT_EQ(g_MapState.events.front().sprite, &sprite);
  for (int32_t id = 2; id < 40; ++id) AddEvent(EventRecord(id, 1, 1));  // The vector moves its events.
  EXPECT_EQ(sprite.character, &g_MapState.events.front());
  EXPECT_EQ(g_MapState.events.front().sprite, &sprite);

  const Game_Event copy = g_MapState.events.front();  // A copy is drawn by no sprite.
  EXPECT_EQ(copy.sprite, nullptr);
  g_MapState.events.clear();
  EXPECT_EQ(sprite.character, nullptr);
  sprite.Update();  // Nothing to draw, and nothing to reach.
  sprite.LoadGraphics();
}

}  // namespace

namespace {

// A conditional parallel common event reads 1,600,000 + n as its own self variable n, as its script would.
TEST(CommonEventCondition, OwnSelfVariablesAreThoseOfTheCommonEvent) {
  character_test::ResetGame();
  constexpr uint8_t kEqualsAndConditional = (2 << 4) | kCommonParallelConditional;
  g_CommonEvents.assign(3, CommonEventData{});
  g_CommonEvents[2].condition = kEqualsAndConditional;
  g_CommonEvents[2].variable = 1'600'003;
  g_CommonEvents[2].value = 5;
  ParallelCommonEvent slot;
  slot.commonIndex = 2;

  g_VariableStore.SetNumber(1'600'003, 5);  // Common event 0's self variable 3: not this one's.
  CheckCommonEventCondition(slot);
  EXPECT_TRUE(slot.interpreters.empty());
  g_VariableStore.SetNumber(1'600'203, 5);  // Common event 2's self variable 3.
  CheckCommonEventCondition(slot);
  EXPECT_EQ(slot.interpreters.size(), 1u);
  g_VariableStore.SetNumber(1'600'203, 4);
  CheckCommonEventCondition(slot);
  EXPECT_TRUE(slot.interpreters.empty());
  g_CommonEvents.assign(1, CommonEventData{});
}

}  // namespace
