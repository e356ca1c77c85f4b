// The map commands that write the map state and the characters: shake, zoom, tiles, tileset and character effects.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/foundation/globals.h"
#include "game/map/map_fixture.h"
#include "game/map/player.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "script_builder.h"

namespace {

using namespace script_test;

class MapStateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGame();
    g_GameSettings.frames_per_update = 1;
    map_test::MakeMap(20, 15);
    g_Player = Game_Player{};
  }

  void Run(const std::vector<EventCommand>& commands) {
    interpreter.Setup(0, commands, -1, -1, 0);
    CommandsThisFrame = 0;
    interpreter.Update();
  }

  Game_EventInterpreter interpreter;
};

TEST_F(MapStateCommands, AShakeStartsOnTheAxesItNamesAndMovesByThePartsStep) {
  Run({Line({kCommandMapShake, 5, 3, 20, 2})});
  const Game_MapState& map = g_MapState;
  EXPECT_EQ(map.shakePowerX, 5);
  EXPECT_EQ(map.shakePowerY, 5);
  EXPECT_EQ(map.shakeTimeY, 20);
  g_MapState.UpdateShake();
  EXPECT_EQ(map.shakeValueX, 96);  // (3 x 5 x 1 x 64 / 1) / 10
  EXPECT_EQ(map.shakeValueY, 96);

  Run({Line({kCommandMapShake, 0, 3, 20})});  // strength 0 lets it die out
  EXPECT_EQ(map.shakeTimeX, 0);
  EXPECT_EQ(map.shakeTimeY, 19);  // sideways only, the default
  Run({Line({kCommandMapShake, 5, 3, 20, 3})});
  EXPECT_NE(ErrorLog().find("イベントコマンド 1608 の引数 4 の値 3 は使えません"), std::string::npos);
}

TEST_F(MapStateCommands, AZoomGrowsAboutItsCentreOverItsFrames) {
  Run({Line({kCommandMapZoom, 200, 100, 50, 4})});
  Game_MapState& map = g_MapState;
  EXPECT_EQ(map.zoomStart, 100);
  EXPECT_EQ(map.zoomStartX, 100);  // from rest the centre does not travel
  map.Update();
  map.Update();
  EXPECT_EQ(map.zoomPercent, 150);
  EXPECT_EQ(map.zoomX, 100);
  map.Update();
  map.Update();
  EXPECT_EQ(map.zoomPercent, 200);
  // At once, about the middle of the screen when no centre is given.
  Run({Line({kCommandMapZoom, 100})});
  map.Update();
  EXPECT_EQ(map.zoomPercent, 100);
  EXPECT_EQ(map.zoomX, GameScreenWidth() / 2);
  Run({Line({kCommandMapZoom, 0})});
  EXPECT_NE(ErrorLog().find("イベントコマンド 1609 の引数 1 の値 0 は使えません"), std::string::npos);
}

TEST_F(MapStateCommands, TilesChangeInsideTheMapAndATilesetChangeAsksTheTileMapToReload) {
  Run({Line({kCommandMapTiles, 1, 19, 14, 7}), Line({kCommandMapTiles, 1, 20, 0, 7}),
       Line({kCommandMapTiles, 3, 0, 0, 7})});
  EXPECT_EQ(g_MapState.map.Cell(1, 19, 14), 7);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("指定した位置 X 20 Y 0  （マップ限界 X 20  Y 15）"), std::string::npos);
  EXPECT_NE(log.find("イベントコマンド 1610 の引数 1 の値 3 は使えません"), std::string::npos);

  g_Tilesets.assign(2, TilesetData{});
  g_Tilesets[1].base_image = "Tiles/second.png";
  g_Tilesets[1].passability.assign(40, 0x0F);
  g_ScreenState.tile_refresh_request = 0;
  Run({Line({kCommandTileset, 1})});
  EXPECT_EQ(g_MapState.map.tileset, 1);
  EXPECT_EQ(g_MapState.tileImageName, "Tiles/second.png");
  EXPECT_EQ(g_MapState.initialPassFlags, g_Tilesets[1].passability);
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);
  Run({Line({kCommandTileset, 2})});
  EXPECT_NE(ErrorLog().find("イベントコマンド 1611 の引数 1 の値 2 は使えません"), std::string::npos);

  // With a chip image of its own for every tile index, the tile map looks again for the columns it may skip.
  CustomChipList& chips = g_SystemState.custom_chip_list;
  chips.rebuildRequested = false;
  Run({Line({kCommandMapTiles, 0, 1, 1, 7})});
  EXPECT_FALSE(chips.rebuildRequested);
  g_SystemState.tile_draw_mode = 1;
  Run({Line({kCommandMapTiles, 0, 1, 1, 8})});
  EXPECT_TRUE(chips.rebuildRequested);
  chips.rebuildRequested = false;
  Run({Line({kCommandTileset, 1})});
  EXPECT_TRUE(chips.rebuildRequested);
  g_SystemState.tile_draw_mode = 0;
}

TEST_F(MapStateCommands, AnEventErasedOverFramesFadesOutFirst) {
  for (const int32_t id : {3, 4}) {
    MapEventData record;
    record.id = id;
    g_MapState.map.events.push_back(record);
    g_MapState.events.emplace_back(g_MapState.mapId, record);
  }
  Game_Event& fading = g_MapState.events[0];
  Game_Event& gone = g_MapState.events[1];
  fading.opacity = 200;
  Run({Line({kCommandEraseEvent, 3, 4}), Line({kCommandEraseEvent, 4})});
  EXPECT_EQ(gone.pageIndex, -1);  // Without frames at once.
  EXPECT_EQ(fading.pageIndex, 0);
  EXPECT_TRUE(fading.Erasing());
  fading.Update();
  fading.Update();
  EXPECT_EQ(fading.opacity, 100);
  fading.Update();
  fading.Update();
  EXPECT_EQ(fading.pageIndex, 0);
  fading.Update();
  EXPECT_TRUE(fading.erased);
  EXPECT_EQ(fading.pageIndex, -1);
}

TEST_F(MapStateCommands, APartyShadowForAMemberOutsideThePartyIsReported) {
  g_Player.followers.resize(5);
  Run({Line({kCommandParty, 3, 2, 7})});
  EXPECT_EQ(g_SystemState.follower_shadows[1], 7);
  for (const int32_t member : {6, -1, INT32_MIN}) {
    Run({Line({kCommandParty, 3, member, 9})});
    EXPECT_NE(ErrorLog().find("イベントコマンド 1603 の引数 2 の値 " + std::to_string(member) + " は使えません"),
              std::string::npos)
        << member;
  }
  for (const int32_t shadow : g_SystemState.follower_shadows) EXPECT_NE(shadow, 9);
}

TEST_F(MapStateCommands, CharacterEffectsSetWhatTheSpriteDraws) {
  constexpr int32_t kPlayer = -2;
  Run({
      Line({kCommandCharacterEffect, kPlayer, 0, 300}),                   // opacity, held at 255
      Line({kCommandCharacterEffect, kPlayer, 1, 2}),                     // subtractive
      Line({kCommandCharacterEffect, kPlayer, 2, 200, 100, 100, 30}),     // a red flash
      Line({kCommandCharacterEffect, kPlayer, 3, 4, 0, 6, 100000}),       // an endless sideways swing
      Line({kCommandCharacterEffect, kPlayer, 4, 100, 150, 100, 20, 1}),  // a blink
      Line({kCommandCharacterEffect, kPlayer, 5, -100, 10}),              // fading by 100 over 10 frames
      Line({kCommandCharacterEffect, kPlayer, 6, 1}),                     // through the screen mask
      Line({kCommandCharacterEffect, kPlayer, 7, 2}, 0, {"Chara/hat.png"}),
      Line({kCommandCharacterEffect, kPlayer, 1, 4}),  // no such blend
      Line({kCommandCharacterEffect, kPlayer, 7, 2}, 0, {"../hat.png"}),
  });
  const Game_Player& p = g_Player;
  EXPECT_EQ(p.opacity, 255);
  EXPECT_EQ(p.drawMode, 2);
  EXPECT_EQ(p.flashColour, 200 << 16 | 100 << 8 | 100);
  EXPECT_EQ(p.flashTime, 30);
  EXPECT_EQ(p.flashDuration, 30);
  EXPECT_EQ(p.swingX, 4);
  EXPECT_EQ(p.swingPeriod, 6);
  EXPECT_EQ(p.swingCount, 100000);
  EXPECT_EQ(p.blinkColour, 100 << 16 | 150 << 8 | 100);
  EXPECT_EQ(p.blinkPeriod, 20);
  EXPECT_EQ(p.blinkMode, 1);
  EXPECT_EQ(p.opacityShiftTarget, -100);
  EXPECT_EQ(p.opacityShiftTime, 10);
  EXPECT_EQ(p.maskSetting, 1);
  ASSERT_GE(p.overlayNames.size(), 2u);
  EXPECT_EQ(p.overlayNames[1], "Chara/hat.png");
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("イベントコマンド 1605 の引数 3 の値 4 は使えません"), std::string::npos);
  EXPECT_NE(log.find("ゲームフォルダ外部にはファイル出力/読込はできません"), std::string::npos);
}

TEST_F(MapStateCommands, SwingCountsAreHeldToWhatTheSwingSteps) {
  // Endless counts keep their lowest bit (the side of the first half swing) and come down to the pair the swing
  // steps between; a count below 0 swings not at all. The count is read from a variable, which may hold any int.
  constexpr int32_t kCountVariable = 2'000'000;
  const struct {
    int32_t given, stored;
  } kCounts[] = {{-1, 0},
                 {INT32_MIN, 0},
                 {7, 7},
                 {99'999, 99'999},
                 {100'000, 100'000},
                 {100'001, 100'001},
                 {INT32_MAX, 100'001},
                 {INT32_MAX - 1, 100'000}};
  for (const auto& [given, stored] : kCounts) {
    g_VariableStore.SetNumber(kCountVariable, given);
    Run({Line({kCommandCharacterEffect, -2, 3, 4, 0, 6, kCountVariable})});
    EXPECT_EQ(g_Player.swingCount, stored) << given;
  }
}

}  // namespace
