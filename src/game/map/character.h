#pragma once

#include "game/foundation/globals.h"

/// A character on the map.
class Game_Character {
 public:
  virtual ~Game_Character() = default;
  virtual void Refresh() { DoNothing(); }
};
