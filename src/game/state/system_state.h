#pragma once

#include <cstdint>

/// The game's system state.
class Game_SystemState {
 public:
  /// 12, 22 or 28 by the screen width over the scale: below 640, below 800, otherwise.
  int32_t message_font_size = 22;
};
