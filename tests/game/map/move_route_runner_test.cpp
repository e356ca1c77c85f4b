#include "game/map/move_route_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "character_fixture.h"
#include "game/foundation/random.h"
#include "game/map/character_info.h"

namespace {

using character_test::AddEvent;
using character_test::EventRecord;
using character_test::PutWall;
using character_test::Variable;

constexpr uint8_t kRepeat = 1;
constexpr uint8_t kSkip = 2;

MoveRoute Route(std::vector<MoveCommand> commands, uint8_t flags = 0) {
  MoveRoute route;
  route.commands = std::move(commands);
  route.options[5] = flags;
  return route;
}

MoveCommand Command(uint8_t code, std::vector<int32_t> arguments = {}) { return MoveCommand{code, arguments, ""}; }

class MoveRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    character_test::ResetGame();
    g_Player.SetPosition(20, 10, 1);  // Ten cells to the right of the walker.
    character_test::SetSystemText(8, 3, "villager.png");
  }

  // Event 12 on tile (5, 5), cell (10, 10), facing down, with nothing of its own to do.
  static Game_Event& Walker() {
    Game_Event& e = AddEvent(EventRecord(12, 5, 5));
    e.moveSpeed = 3;
    return e;
  }
};

// One command of every code, with what it leaves behind; each is run once by both executors.
struct RouteCase {
  uint8_t code;
  std::vector<int32_t> arguments;
  std::function<void(Game_Event&)> before;
  std::function<void(const Game_Event&)> check;
};

std::vector<RouteCase> EveryCommand() {
  const auto at = [](int32_t x, int32_t y) {
    return [x, y](const Game_Event& e) {
      EXPECT_EQ(e.x, x);
      EXPECT_EQ(e.y, y);
    };
  };
  const auto facing = [](int16_t d) { return [d](const Game_Event& e) { EXPECT_EQ(e.direction, d); }; };
  const auto none = [](Game_Event&) {};
  return {
      {0, {}, none, at(10, 11)},
      {1, {}, none, at(9, 10)},
      {2, {}, none, at(11, 10)},
      {3, {}, none, at(10, 9)},
      {4, {}, none, at(9, 11)},
      {5, {}, none, at(11, 11)},
      {6, {}, none, at(9, 9)},
      {7, {}, none, at(11, 9)},
      {8, {}, [](Game_Event& e) { e.direction = 8; }, facing(2)},
      {9, {}, none, facing(4)},
      {10, {}, none, facing(6)},
      {11, {}, none, facing(8)},
      {12, {}, [](Game_Event& e) { e.direction = 6; }, facing(4)},
      {13, {}, none, facing(2)},
      {14, {}, none, facing(8)},
      {15, {}, [](Game_Event& e) { e.direction = 4; }, facing(6)},
      {16, {}, none, at(10, 9)},  // Draw 207482415: low bits 3, up.
      {17, {}, none, at(11, 10)},
      {18, {}, none, at(9, 10)},
      {19, {}, none, at(10, 11)},
      {20,
       {},
       none,
       [](const Game_Event& e) {
         EXPECT_EQ(e.y, 9);
         EXPECT_EQ(e.direction, 2);
       }},
      {21,
       {1, 0},
       none,
       [](const Game_Event& e) {
         EXPECT_EQ(e.x, 11);
         EXPECT_GT(e.jumpCounter, 0);
       }},
      {22, {}, none, facing(4)},
      {23, {}, none, facing(6)},
      {24, {}, none, facing(6)},                                                 // Bit 0 of the draw is 1: left.
      {25, {}, [](Game_Event&) { g_BasicGameData.options[2] = 8; }, facing(8)},  // Draw & 7 = 7: up-right.
      {26, {}, none, facing(6)},
      {27, {}, none, facing(4)},
      {28,
       {Variable(1), 42},
       none,
       [](const Game_Event&) {
         EXPECT_EQ(g_VariableStore.GetNumber(Variable(1)), 42);
         EXPECT_TRUE(g_MapState.refreshRequested);
       }},
      {29, {5}, none, [](const Game_Event& e) { EXPECT_EQ(e.moveSpeed, 5); }},
      {30, {7}, none, [](const Game_Event& e) { EXPECT_EQ(e.moveFrequency, 7); }},
      {31, {4}, none, [](const Game_Event& e) { EXPECT_EQ(e.animationSpeed, 4); }},
      {32, {}, none, [](const Game_Event& e) { EXPECT_TRUE(e.steppingAnimation); }},
      {33,
       {},
       [](Game_Event& e) { e.steppingAnimation = true; },
       [](const Game_Event& e) { EXPECT_FALSE(e.steppingAnimation); }},
      {34,
       {},
       [](Game_Event& e) { e.walkingAnimation = false; },
       [](const Game_Event& e) { EXPECT_TRUE(e.walkingAnimation); }},
      {35, {}, none, [](const Game_Event& e) { EXPECT_FALSE(e.walkingAnimation); }},
      {36, {}, none, [](const Game_Event& e) { EXPECT_TRUE(e.directionFix); }},
      {37, {}, [](Game_Event& e) { e.directionFix = true; }, [](const Game_Event& e) { EXPECT_FALSE(e.directionFix); }},
      {38, {}, [](Game_Event& e) { e.passThrough = false; }, [](const Game_Event& e) { EXPECT_TRUE(e.passThrough); }},
      {39, {}, none, [](const Game_Event& e) { EXPECT_FALSE(e.passThrough); }},
      {40, {}, none, [](const Game_Event& e) { EXPECT_TRUE(e.alwaysOnTop); }},
      {41, {}, [](Game_Event& e) { e.alwaysOnTop = true; }, [](const Game_Event& e) { EXPECT_FALSE(e.alwaysOnTop); }},
      {42, {}, none, at(10, 10)},
      {43, {}, none, at(10, 10)},
      {44,
       {3},
       none,
       [](const Game_Event& e) {
         EXPECT_EQ(e.graphicName, "villager.png");
         EXPECT_EQ(e.graphicLayout, 0);
       }},
      {45, {300}, none, [](const Game_Event& e) { EXPECT_EQ(e.opacity, 255); }},
      {45, {-5}, none, [](const Game_Event& e) { EXPECT_EQ(e.opacity, 0); }},
      {46, {1}, none, at(10, 10)},
      {47, {30}, none, [](const Game_Event& e) { EXPECT_EQ(e.waitCounter, 30); }},
      {48, {}, [](Game_Event& e) { e.stepSize = 2; }, [](const Game_Event& e) { EXPECT_EQ(e.stepSize, 1); }},
      {49, {}, none, [](const Game_Event& e) { EXPECT_EQ(e.stepSize, 2); }},
      {50, {}, none, [](const Game_Event& e) { EXPECT_EQ(e.basePattern, 0); }},
      {51, {}, [](Game_Event& e) { e.basePattern = 0; }, [](const Game_Event& e) { EXPECT_EQ(e.basePattern, 1); }},
      {52, {}, none, [](const Game_Event& e) { EXPECT_EQ(e.basePattern, 2); }},
      {53, {-2}, none, at(11, 10)},
      {54, {5, 2}, none, at(10, 9)},
      {55,
       {Variable(1), 2},
       [](Game_Event&) { g_VariableStore.SetNumber(Variable(1), 40); },
       [](const Game_Event&) { EXPECT_EQ(g_VariableStore.GetNumber(Variable(1)), 42); }},
      {55,  // The sum goes round at the end of the range, as the script's own sums do.
       {Variable(1), 2},
       [](Game_Event&) { g_VariableStore.SetNumber(Variable(1), INT32_MAX); },
       [](const Game_Event&) { EXPECT_EQ(g_VariableStore.GetNumber(Variable(1)), INT32_MIN + 1); }},
      {56, {}, none, [](const Game_Event& e) { EXPECT_EQ(e.basePattern, 3); }},
      {57, {}, none, [](const Game_Event& e) { EXPECT_EQ(e.basePattern, 4); }},
      {58, {9}, none, [](const Game_Event& e) { EXPECT_EQ(e.altitude, 9); }},
      {59, {}, none, at(10, 10)},
  };
}

TEST_F(MoveRouteTest, BothExecutorsCarryOutEveryCommand) {
  for (const bool own : {false, true}) {
    for (const RouteCase& c : EveryCommand()) {
      character_test::ResetGame();
      g_Player.SetPosition(20, 10, 1);
      character_test::SetSystemText(8, 3, "villager.png");
      (void)GetRandomValue(kRandomSet, 12345);  // Seeding draws nothing.
      Game_Event& e = Walker();
      e.route = Route({Command(c.code, c.arguments)});
      c.before(e);
      own ? RunOwnMoveRoute(e) : RunMoveRoute(e);
      SCOPED_TRACE(std::string(own ? "own route, code " : "forced route, code ") + std::to_string(c.code));
      c.check(e);
      EXPECT_EQ(e.routeIndex, 1);
    }
  }
}

TEST_F(MoveRouteTest, SettingsRunInOneGoAndARepeatingRouteStartsOverOnTheNextRun) {
  Game_Event& e = Walker();
  e.route = Route({Command(29, {5}), Command(38), Command(58, {3})}, kRepeat);
  RunMoveRoute(e);
  EXPECT_EQ(e.moveSpeed, 5);
  EXPECT_EQ(e.altitude, 3);
  EXPECT_EQ(e.routeIndex, 0);  // Ended and started over, but not run again in the same run.
  e.altitude = 0;
  e.moveSpeed = 0;
  RunMoveRoute(e);
  EXPECT_EQ(e.altitude, 3);
  EXPECT_EQ(e.moveSpeed, 5);
}

TEST_F(MoveRouteTest, AStepIntoAWallWaitsThereUnlessTheSkipBitIsSet) {
  PutWall(6, 5);
  Game_Event& e = Walker();
  e.route = Route({Command(2), Command(11)});
  for (int run = 0; run < 3; ++run) {
    RunOwnMoveRoute(e);
    EXPECT_EQ(e.routeIndex, 0);
    EXPECT_EQ(e.direction, 6);  // Turned to the wall first.
  }
  e.route.options[5] = kSkip;
  RunOwnMoveRoute(e);
  EXPECT_EQ(e.routeIndex, 1);
  EXPECT_EQ(e.x, 10);
}

TEST_F(MoveRouteTest, AWaitHoldsTheNextStepUntilItHasRunDown) {
  Game_Event& e = Walker();
  e.route = Route({Command(47, {30}), Command(0)});
  RunMoveRoute(e);
  EXPECT_EQ(e.waitCounter, 30);
  for (int frame = 0; frame < 30; ++frame) {
    EXPECT_EQ(e.y, 10) << frame;
    e.forcedRoute = true;
    e.Update();  // Counts the wait down, then runs the route once it is over.
  }
  EXPECT_EQ(e.waitCounter, 0);
  e.Update();
  EXPECT_EQ(e.y, 11);
}

TEST_F(MoveRouteTest, AForcedRouteHandsBackTheOwnRouteWhereItStopped) {
  Game_Event& e = Walker();
  e.route = Route({Command(29, {2}), Command(9), Command(10)});
  e.route.options[0] = 1;
  RunOwnMoveRoute(e);
  EXPECT_EQ(e.routeIndex, 2);  // Speed set, faced left.

  e.SetForcedRoute(Route({Command(11)}));
  EXPECT_TRUE(e.forcedRoute);
  EXPECT_EQ(e.direction, 8);  // The forced route runs at once.
  RunMoveRoute(e);            // Its end gives the own route back.
  EXPECT_FALSE(e.forcedRoute);
  EXPECT_EQ(e.routeIndex, 2);
  EXPECT_EQ(e.route.options[0], 1);
  EXPECT_TRUE(e.savedRoute.commands.empty());
  RunOwnMoveRoute(e);
  EXPECT_EQ(e.direction, 6);
}

TEST_F(MoveRouteTest, OwnEventReferencesNameTheRoutesEventAndAreRefusedForTheParty) {
  InstallCharacterInformation();
  Game_Event& e = Walker();
  e.route = Route({Command(28, {1'100'003, 5}), Command(28, {Variable(2), 9'190'001})});
  RunMoveRoute(e);
  EXPECT_EQ(g_VariableStore.GetNumber(1'000'000 + 12 * 10 + 3), 5);
  EXPECT_EQ(g_VariableStore.GetNumber(Variable(2)), e.y);  // field 1 of event 12's information
  const size_t selfSets = g_VariableStore.event_self.size();

  // Each report is the message, the script location and an empty line; the command runs on with 0.
  const struct {
    int32_t argument;
    const char* message;
  } refused[] = {{1'100'004, "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"},
                 {1'600'000, "[動作指定]ではコモンセルフ変数を利用できません。"}};
  for (const auto& r : refused) {
    g_Player.route = Route({Command(28, {r.argument, 6})});
    g_Player.routeIndex = 0;
    character_test::ShowErrors();
    RunMoveRoute(g_Player);
    EXPECT_EQ(g_Player.routeIndex, 1);
    const std::string log = character_test::ErrorLog();
    EXPECT_NE(log.find(std::string(r.message) + "\r\n処理地点:【"), std::string::npos) << log;
  }
  EXPECT_EQ(g_VariableStore.event_self.size(), selfSets);  // Nothing was stored for the player.
}

// Random facing in eight ways draws up, right, left and down straight; only the diagonals fall back to a
// straight facing on a four-direction character, as the diagonal turns do.
TEST_F(MoveRouteTest, RandomFacingInEightWaysKeepsTheStraightDrawsOnFourDirectionCharacters) {
  const struct {
    int32_t seed, facingBefore, facingAfter;  // Seeds 8 and 5 draw 0 (up) and 3 (down) from the low three bits.
  } cases[] = {{8, 4, 8}, {8, 6, 8}, {5, 4, 2}, {5, 8, 2}};
  for (const auto& c : cases) {
    character_test::ResetGame();
    g_BasicGameData.options[2] = 8;
    Game_Event& e = Walker();
    e.direction = static_cast<int16_t>(c.facingBefore);
    (void)GetRandomValue(kRandomSet, c.seed);  // Seeding draws nothing.
    e.route = Route({Command(25)});
    RunMoveRoute(e);
    EXPECT_EQ(e.direction, c.facingAfter) << "seed " << c.seed << ", facing " << c.facingBefore;
  }
}

TEST_F(MoveRouteTest, AStepTowardNoCharacterStaysOnItsCommand) {
  Game_Event& e = Walker();
  e.route = Route({Command(53, {-1})});
  RunMoveRoute(e);
  RunMoveRoute(e);
  EXPECT_EQ(e.routeIndex, 0);
  EXPECT_EQ(e.x, 10);
}

TEST_F(MoveRouteTest, NothingStartsWhileTheCharacterMovesOrJumps) {
  Game_Event& e = Walker();
  e.route = Route({Command(0), Command(0)});
  RunMoveRoute(e);
  EXPECT_EQ(e.routeIndex, 1);
  RunMoveRoute(e);  // Still gliding.
  EXPECT_EQ(e.routeIndex, 1);
  EXPECT_EQ(e.y, 11);
}

}  // namespace

TEST_F(MoveRouteTest, ThePlayerRelativeCommandsFindAFarPlayerOnTheRightSide) {
  // A save may hold a character and the player at opposite ends of the cells it allows: the event lies right of the
  // player, so toward it is left (4) and away from it right (6). Beyond the map the step is refused, the turn stays.
  const struct {
    uint8_t code;
    std::vector<int32_t> arguments;
    int16_t facing;
  } cases[] = {
      {17, {}, 4},    // Step toward the player, turning first.
      {18, {}, 6},    // Step away from it.
      {26, {}, 4},    // Face the player.
      {27, {}, 6},    // Face away from it.
      {53, {-2}, 4},  // Step toward the character -2, the player.
  };
  for (const bool wraps : {false, true}) {
    for (const auto& c : cases) {
      character_test::ResetGame();
      g_MapState.wrapX = wraps;
      Game_Event& e = Walker();
      e.x = static_cast<int32_t>(kFarthestCell);
      g_Player.x = static_cast<int32_t>(-kFarthestCell);
      g_Player.y = e.y;
      e.drawX = e.RestDrawX();
      g_Player.drawX = g_Player.RestDrawX();
      e.direction = 2;
      e.route = Route({Command(c.code, c.arguments)}, kSkip);
      RunMoveRoute(e);
      EXPECT_EQ(e.direction, c.facing) << "code " << int{c.code} << (wraps ? ", wrapping" : "");
    }
  }
}
