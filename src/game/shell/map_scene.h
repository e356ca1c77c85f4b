#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/map/panorama_fog.h"
#include "game/map/tile_map.h"
#include "game/shell/depth_order.h"
#include "game/state/system_state.h"

class Game_CharacterSprite;

/// A map change that waits for the next frame: the map (a row of system database type 0), the player's tile and
/// facing (0 keeps it).
struct TransferRequest {
  int32_t map = -1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t direction = 0;
};

/// The map scene: the tile map, the panorama and the fog, and a sprite for the player, each follower and each map
/// event. It updates and draws the current map (`g_MapState`) and the party (`g_Player`).
class Game_MapScene {
 public:
  Game_MapScene();
  ~Game_MapScene();
  Game_MapScene(const Game_MapScene&) = delete;
  Game_MapScene& operator=(const Game_MapScene&) = delete;

  /// Builds the tile map and the sprites anew for the map as it is set up now.
  void Build();
  /// Lets go of the sprites and the tile map (their images stay in the graphic registry).
  void Release();
  /// Rebuilds the tile map's draw classes and reloads its tileset graphics and the event sprites' sheets (after a
  /// tileset change or a device reset).
  void RefreshTiles();

  /// Asks for a map change at the start of the next frame.
  void RequestTransfer(const TransferRequest& request) { pending_ = request; }
  [[nodiscard]] bool TransferPending() const { return pending_.map >= 0; }
  /// Carries out the waiting map change: sets up the map, places the party and starts the map's music. False when
  /// the map could not be set up (the run then ends).
  [[nodiscard]] bool ApplyPendingTransfer();

  /// The map's parts of one frame's updates, before and after the scripts run: the map state with its events;
  /// then the player's movement by input and the scroll of the panorama and the fog.
  void UpdateMap();
  void UpdateParty();
  /// Draws the frame, back to front: panorama, pictures -100000 and below, tile pass 0, pictures -99999..-1, the
  /// characters interleaved with the rows of tile pass 1, tile pass 2, fog (the map layers darkened by the screen
  /// tone), the bright part of the tone and the screen filters, pictures 0..99999, the message window, the choice
  /// window, pictures 100000 and above, the screen transition.
  void Draw();
  /// The fog scrolls with the map again: its parallax divisor is 0 when the scene is made and at every reset.
  void ResetFogParallax();
  /// The panorama and the fog load what their settings say again at their next draw: after the data were read
  /// again, or a saved game replaced the settings (also one whose layers have the same number, or none).
  void ForgetScrollLayerSettings();

  [[nodiscard]] Game_TileMap* tile_map() { return tile_map_.get(); }
  [[nodiscard]] const std::vector<std::unique_ptr<Game_CharacterSprite>>& sprites() const { return sprites_; }

 private:
  void DrawCharactersByDepth();

  std::unique_ptr<Game_TileMap> tile_map_;
  Game_ScrollLayer panorama_;
  Game_ScrollLayer fog_;
  std::vector<std::unique_ptr<Game_CharacterSprite>> sprites_;
  TransferRequest pending_;
};

extern Game_MapScene g_MapScene;

/// Scrolls the map so that the player stands where the camera keeps it, within the map's edges unless it wraps.
void CentreScrollOnPlayer();

/// Starts a new game: the map, the player's tile and the party's looks that "Game.dat" and the system database
/// name. False when the start map cannot be set up.
[[nodiscard]] bool StartNewGame();

/// The system state a new game starts with: the defaults, the message font size for the screen, the key-wait
/// cursor's place for the tile size, and the screen copy that pictures of the screen take.
[[nodiscard]] Game_SystemState NewGameSystemState();

/// A new graph holding the whole draw target as it is now (window pixels), after which `old_graph` is deleted; -1
/// when it cannot be made, `old_graph` then kept. The system state's screen captures use it.
[[nodiscard]] int32_t CopyScreenToNewGraph(int32_t old_graph);
