#pragma once

#include <algorithm>
#include <cstdint>

#include "game/shell/settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"

// The run-time settings that the map's layers scale by, read where the shell keeps them. The tile size and the
// frames per update are the characters' `TileSize` and `FramesPerUpdate`.

namespace map_settings {

inline constexpr int kBackScreen = -2;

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
