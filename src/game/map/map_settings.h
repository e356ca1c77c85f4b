#pragma once

#include <algorithm>
#include <cstdint>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/shell/settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"

// The run-time settings that the map's layers scale by, read where the shell keeps them.

namespace map_settings {

inline constexpr int32_t kDefaultTileSize = 32;
inline constexpr int32_t kSmallTileSize = 16;
inline constexpr int32_t kFramesPerSecond = 60;
inline constexpr int kBackScreen = -2;

/// The tile size T in pixels: 48, 40 or 32 as "Game.dat" gives it, else 16.
inline int32_t TileSize() {
  const int32_t code = g_BasicGameData.options[0];
  return code == 48 || code == 40 || code == 32 ? code : kSmallTileSize;
}

/// The 60-per-second frames that one game update stands for, at least 1 (a frame rate of 0 counts as 60).
inline int32_t FramesPerUpdate() {
  const int32_t rate = g_BasicGameData.options[4];
  return rate <= 0 ? 1 : std::max(1, kFramesPerSecond / rate);
}

/// The integer window scale S, 1 to 3.
inline int32_t WindowScale() { return std::clamp(g_GameSettings.screen_scale, 1, 3); }

/// The window size in window pixels (the game screen times S).
inline void WindowSize(int32_t& width, int32_t& height) {
  int w = 640;
  int h = 480;
  if (ReZev::GetGraphDimensions(kBackScreen, &w, &h) != 0 || w <= 0 || h <= 0) {
    w = 640;
    h = 480;
  }
  width = w;
  height = h;
}

/// The game screen in game pixels: the window divided by S.
inline void ScreenSize(int32_t& width, int32_t& height) {
  WindowSize(width, height);
  width /= WindowScale();
  height /= WindowScale();
}

/// 1 while the screen is drawn by the software renderer, else 0: the map drawers keep blend parameters at 255 minus
/// it.
inline int32_t SoftModeFlag() { return ReZev::IsHardwareAccelerated() ? 0 : 1; }

}  // namespace map_settings
