#include "game/map/player.h"

#include "game/foundation/globals.h"
#include "game/state/system_state.h"

Game_Player::Game_Player() {
  isPlayer = true;
  alwaysCornerSlide = true;
  pageBytes[0] = static_cast<uint8_t>(g_SystemState.party_shadow);
  loadedShadow = -1;
  followers.resize(kFollowers);
  for (int32_t i = 0; i < kFollowers; ++i) {
    Game_Character& follower = followers[static_cast<size_t>(i)];
    follower.passThrough = true;
    follower.isFollower = true;
    follower.id = kCharacterFirstFollower - i;
  }
}

void Game_Player::Refresh() {
  opacity = 255;
  drawMode = 0;
}
