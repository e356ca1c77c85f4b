// Where the map scene puts the camera when the player arrives.
#include "game/shell/map_scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"

namespace {

class CentreScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GameSettings.tile_size = 16;
    g_GameSettings.screen_width = 320;
    g_GameSettings.screen_height = 240;
    g_GameSettings.screen_scale = 1;
    g_MapState = Game_MapState{};
    g_MapState.map.width = 100;
    g_MapState.map.height = 100;
    g_SystemState = Game_SystemState{};
    g_Player = Game_Player{};
  }
  void TearDown() override {
    g_MapState = Game_MapState{};
    g_SystemState = Game_SystemState{};
    g_Player = Game_Player{};
  }
};

TEST_F(CentreScroll, ThePlayerStandsInTheMiddleOfTheScreenMovedByTheOffsets) {
  // Quarter pixels: the player at map pixel (800, 480), the screen 320 x 240 with 16-pixel tiles.
  g_Player.drawX = 4 * 800, g_Player.drawY = 4 * 480;
  CentreScrollOnPlayer();
  EXPECT_EQ(g_MapState.scrollX, 4 * (800 - (320 - 16) / 2));
  EXPECT_EQ(g_MapState.scrollY, 4 * (480 - (240 - 16) / 2));
  g_SystemState.player_offset_x = 10, g_SystemState.player_offset_y = -10;
  CentreScrollOnPlayer();
  EXPECT_EQ(g_MapState.scrollX, 4 * (800 - (320 - 16) / 2 - 10));
  EXPECT_EQ(g_MapState.scrollY, 4 * (480 - (240 - 16) / 2 + 10));
}

TEST_F(CentreScroll, OffsetsAndPlacesAtTheEndsOfTheIntRangeHoldTheScroll) {
  struct Case {
    int32_t draw, offset;
    bool wraps;
    int32_t scroll;
  };
  // A map that does not go round holds the scroll to its edges; one that does takes the place as it is, held.
  const Case cases[] = {
      {INT32_MAX, INT32_MIN, false, 4 * (1600 - 320)},
      {INT32_MIN, INT32_MAX, false, 0},
      {INT32_MAX, INT32_MIN, true, INT32_MAX},
      {INT32_MIN, INT32_MAX, true, INT32_MIN},
      {0, INT32_MIN, true, INT32_MAX},
      {0, INT32_MAX, true, INT32_MIN},
  };
  for (const Case& c : cases) {
    g_Player.drawX = c.draw;
    g_SystemState.player_offset_x = c.offset;
    g_MapState.wrapX = c.wraps;
    CentreScrollOnPlayer();
    EXPECT_EQ(g_MapState.scrollX, c.scroll) << c.draw << " " << c.offset << " " << c.wraps;
  }
}

}  // namespace
