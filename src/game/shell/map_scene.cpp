#include "game/shell/map_scene.h"

#include <algorithm>
#include <cstdint>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/character_sprite.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_image_cache.h"
#include "game/script/screen_effects.h"
#include "game/shell/new_game.h"
#include "game/shell/settings.h"
#include "game/sound/sound_manager.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"

Game_MapScene g_MapScene;

namespace {

constexpr int32_t kQuarterPixels = 4;

}  // namespace

Game_MapScene::Game_MapScene() { ResetFogParallax(); }
Game_MapScene::~Game_MapScene() = default;

void Game_MapScene::Build() {
  Release();
  tile_map_ = std::make_unique<Game_TileMap>();
  const auto add = [&](Game_Character& character) {
    sprites_.push_back(std::make_unique<Game_CharacterSprite>(&character));
  };
  // Followers last to first, then the player: among characters on the same row the later one is drawn in front,
  // so the party stands behind its leader when it gathers on one cell.
  for (auto follower = g_Player.followers.rbegin(); follower != g_Player.followers.rend(); ++follower) add(*follower);
  add(g_Player);
  for (Game_Event& event : g_MapState.events) add(event);
}

void Game_MapScene::Release() {
  sprites_.clear();
  tile_map_.reset();
}

void Game_MapScene::RefreshTiles() {
  if (tile_map_) tile_map_->BuildDrawFlags();
  // Events shown as tile chips take them from the new tileset's image.
  Game_CharacterSprite::graphicsChanged = true;
  for (const auto& sprite : sprites_) {
    const Game_Character* character = sprite->character;
    if (character != nullptr && !character->isPlayer && !character->isFollower) sprite->LoadGraphics();
  }
  Game_CharacterSprite::graphicsChanged = false;
}

bool Game_MapScene::ApplyPendingTransfer() {
  const TransferRequest request = pending_;
  pending_ = {};
  if (request.map < 0) return true;
  (void)g_SoundManager.ReleaseIdleSounds(false);  // always true
  Release();
  g_MapState.Setup(request.map);
  if (g_ScreenState.scene_number == kSceneQuit) return false;
  g_Player.SetPosition(request.x, request.y, 0);
  if (request.direction != 0) g_Player.Turn(request.direction);
  g_Player.ResetFollowers();
  for (Game_Character& follower : g_Player.followers) {
    follower.SetPosition(request.x, request.y, 0);
    if (request.direction != 0) follower.Turn(request.direction);
  }
  CentreScrollOnPlayer();
  g_MapState.PlayAutoMusic();
  Build();
  return true;
}

// The whole draw screen as it is now, for the pictures that show the screen; -1 when it cannot be made.
int32_t CopyScreenToNewGraph(int32_t old_graph) {
  const int32_t width = g_GameSettings.screen_width, height = g_GameSettings.screen_height;
  const int32_t graph = ReZev::MakeRenderTargetGraph(width, height, 0);
  if (graph == -1) return -1;
  if (ReZev::CopyDrawTargetToGraph(0, 0, width, height, graph) != 0) {
    (void)ReZev::DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
    return -1;
  }
  if (old_graph != -1) (void)ReZev::DeleteGraphHandle(old_graph);  // A handle already gone is nothing to delete.
  return graph;
}

Game_SystemState NewGameSystemState() {
  Game_SystemState state;
  state.message_font_size =
      Game_SystemState::MessageFontSizeFor(g_GameSettings.screen_width, g_GameSettings.screen_scale);
  state.ApplyTileSize(g_GameSettings.tile_size);
  state.copy_screen = CopyScreenToNewGraph;
  return state;
}

void CentreScrollOnPlayer() {
  // The player's place and the offsets come from a save or a script as they stand: the sums are taken in 64 bits
  // and the scroll is held to the int range.
  const int64_t tile = g_GameSettings.tile_size;
  const int64_t screen_width = GameScreenWidth(), screen_height = GameScreenHeight();
  // Where the camera keeps the player: the middle of the screen, moved by the system state's offsets.
  const int64_t left = g_Player.drawX / kQuarterPixels - ((screen_width - tile) / 2 + g_SystemState.player_offset_x);
  const int64_t top = g_Player.drawY / kQuarterPixels - ((screen_height - tile) / 2 + g_SystemState.player_offset_y);
  const auto fit = [](int64_t value, int64_t map_pixels, int64_t screen, bool wraps) {
    if (wraps) return value;
    return std::clamp<int64_t>(value, 0, std::max<int64_t>(0, map_pixels - screen));
  };
  g_MapState.scrollX =
      Saturate(kQuarterPixels * fit(left, tile * g_MapState.map.width, screen_width, g_MapState.wrapX));
  g_MapState.scrollY =
      Saturate(kQuarterPixels * fit(top, tile * g_MapState.map.height, screen_height, g_MapState.wrapY));
}

void Game_MapScene::UpdateMap() { g_MapState.Update(); }

void Game_MapScene::UpdateParty() {
  g_Player.MoveByInput(true, true);
  panorama_.UpdatePanorama();
  fog_.UpdateFog();
}

void Game_MapScene::Draw() {
  if (!tile_map_) return;
  tile_map_->scrollX = g_MapState.scrollX / kQuarterPixels;
  tile_map_->scrollY = g_MapState.scrollY / kQuarterPixels;
  g_TileViewRange.firstColumn = TileViewRange::kViewRangeStale;
  // The map layers take the dark parts of the screen tone as their brightness; a picture sets its own.
  ApplyToneBrightness();
  panorama_.DrawPanorama();
  DrawPictureLayer(kBandBelowMap);
  ApplyToneBrightness();
  tile_map_->Draw(0, -1);
  DrawPictureLayer(kBandOverMap);
  ApplyToneBrightness();
  DrawCharactersByDepth();
  tile_map_->Draw(2, -1);
  fog_.DrawFog();
  DrawScreenToneAndFilters();
  // What "<MAP_SCREENSHOT>" pictures show: the map without the pictures and windows above it. Taken when none was
  // yet or when a script asked for a new one; the pictures that show it then take the new copy.
  if (g_SystemState.CaptureScreen(kCaptureMapScreen) == 1) ReloadPictureFile("<MAP_SCREENSHOT>");
  DrawPictureLayer(kBandBelowWindows);
  DrawMessageWindow();
  DrawChoiceWindow();
  DrawPictureLayer(kBandOverWindows);
  DrawScreenTransition();
}

void Game_MapScene::ResetFogParallax() { g_SystemState.fogParallax = 0; }

void Game_MapScene::ForgetScrollLayerSettings() {
  panorama_.Forget(g_SystemState.panoramaNumber);
  fog_.Forget(g_SystemState.fogNumber);
}

void Game_MapScene::DrawCharactersByDepth() {
  std::vector<DepthKey> keys;
  keys.reserve(sprites_.size());
  for (size_t i = 0; i < sprites_.size(); ++i) {
    const Game_Character* character = sprites_[i]->character;
    if (character == nullptr) continue;
    keys.push_back({character->alwaysOnTop ? kAlwaysOnTop : 0,
                    Saturate(int64_t{character->GetScreenZ()} + g_MapState.shakeOffsetY), i});
  }
  // Pass 0 has settled the view and the shaken scroll.
  const int32_t tile = g_GameSettings.tile_size;
  const int32_t scroll_y = tile_map_->scrollY;
  const int32_t top_row = FloorDiv(scroll_y, tile);
  const int32_t first_row = top_row + g_TileViewRange.firstRow;
  const int32_t end_row = top_row + g_TileViewRange.endRow;
  const DepthPlan plan = PlanDepthOrder(keys, scroll_y, tile, first_row, end_row);
  const auto draw = [&](const std::vector<size_t>& group) {
    for (const size_t sprite : group) sprites_[sprite]->Update();
  };
  draw(plan.before_rows);
  for (int32_t row = first_row; row < end_row; ++row) {
    tile_map_->Draw(1, row);
    draw(plan.after_row[static_cast<size_t>(row - first_row)]);
  }
  draw(plan.after_rows);
}

bool StartNewGame() {
  for (int32_t member = 0; member < kPartySize; ++member) {
    const std::string graphic = GetDatabaseString(g_SystemDatabase, kCharacterGraphicsType, member, 0);
    Game_Character& character =
        member == 0 ? static_cast<Game_Character&>(g_Player) : g_Player.followers[static_cast<size_t>(member - 1)];
    character.SetGraphic(graphic);
  }
  g_MapScene.RequestTransfer({g_BasicGameData.values[kStartMapValue], g_BasicGameData.values[kStartXValue],
                              g_BasicGameData.values[kStartYValue], 2});
  return g_MapScene.ApplyPendingTransfer();
}
