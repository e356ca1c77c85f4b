#pragma once

#include <cstdint>

#include "game/shell/settings.h"

// The run-time settings that the map's layers scale by, as the shell keeps them.

namespace map_settings {

[[nodiscard]] inline int32_t TileSize() { return g_GameSettings.tile_size; }

/// The window size in window pixels (the game screen times the window scale).
inline void WindowSize(int32_t& width, int32_t& height) {
  width = g_GameSettings.screen_width;
  height = g_GameSettings.screen_height;
}

/// The game screen in game pixels: the window divided by the window scale.
inline void ScreenSize(int32_t& width, int32_t& height) {
  width = GameScreenWidth();
  height = GameScreenHeight();
}

/// 1 while the screen is drawn by the software renderer: the map drawers keep blend parameters at 255 minus it.
[[nodiscard]] inline int32_t SoftModeFlag() { return g_GameSettings.soft_mode; }

}  // namespace map_settings
