#include <algorithm>
#include <cstdint>
#include <utility>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/character.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/map/move_route_runner.h"
#include "game/map/tile_map.h"
#include "game/script/script_location.h"
#include "game/state/system_state.h"

namespace {

// `value` raised by whole steps of `step` (above 0) until it is at least `bound`.
template <typename T>
[[nodiscard]] T RaiseTo(T value, int64_t bound, int64_t step) {
  if (value >= bound) return value;
  return value + (bound - value + step - 1) / step * step;
}

// The lower bound of screen rows on a vertically wrapping map: above the first row while the top margin is on.
[[nodiscard]] int32_t ScreenTopBound(int32_t tile) {
  if (g_SystemState.top_margin < 1) return 0;
  return std::min(0, 4 * tile * (g_TileViewRange.firstColumn + 1));
}

}  // namespace

void Game_Character::SetPosition(int32_t newX, int32_t newY, int32_t unit) {
  const int32_t width = g_MapState.map.width;
  const int32_t height = g_MapState.map.height;
  if (newX / (unit + 1) >= width || newY / (unit + 1) >= height) {
    const std::string line1 =
        FormatMessage(GetLocalizedText(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
                      id, newX, newY, g_MapState.mapId);
    const std::string line2 = FormatMessage(
        GetLocalizedText(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"), width - 1, height - 1);
    ShowErrorScreen(line1, line2, FormatScriptLocation());
    // Cells go to the last cell of the map, tiles to the last tile.
    const int32_t lastX = unit == 0 ? width - 1 : 2 * width - 1;
    const int32_t lastY = unit == 0 ? height - 1 : 2 * height - 1;
    newX = std::min(newX, lastX);
    newY = std::min(newY, lastY);
  }
  x = (newX % std::max(1, 2 * width)) * (2 - unit);
  y = (newY % std::max(1, 2 * height)) * (2 - unit);
  pixelOffsetX = pixelOffsetY = 0;
  directionBeforeStart = 0;
  // A map file may be wider than a draw position can reach: the rest position is held to the int range.
  const int64_t cell = 2 * TileSize();
  drawX = Saturate(cell * x);
  drawY = Saturate(cell * y);
}

bool Game_Character::IsMoving() {
  moving = drawX != RestDrawX() || drawY != RestDrawY();
  return moving;
}

// A walk far round a map that goes round, or a save, may carry the cell past what a draw position can hold: the
// glide then ends at the end of the range, and the character stands there.
int32_t Game_Character::RestDrawX() const { return Saturate(2 * int64_t{TileSize()} * x + 4 * int64_t{pixelOffsetX}); }
int32_t Game_Character::RestDrawY() const { return Saturate(2 * int64_t{TileSize()} * y + 4 * int64_t{pixelOffsetY}); }

void Game_Character::SetForcedRoute(MoveRoute newRoute) {
  if (savedRoute.commands.empty()) {
    savedRoute = route;
    savedRouteIndex = routeIndex;
  }
  route = std::move(newRoute);
  forcedRoute = true;
  routeIndex = 0;
  waitCounter = 0;
  directionBeforeStart = 0;
  RunMoveRoute(*this);
}

// A character's place, its scroll and its jump come from a save as they stand, so the screen position is worked in
// wide integers and held to the int range at the end; a place far off a wrapping map is brought round by division,
// not by one map's width at a time.
int32_t Game_Character::GetScreenX(bool wrapAround) const {
  const int64_t tile = TileSize();
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  map_settings::ScreenSize(screenWidth, screenHeight);
  const int64_t mapPixels = g_MapState.map.width * tile;
  int64_t sx = CeilDiv(int64_t{drawX} - g_MapState.scrollX, 4) + tile / 2;
  if (g_MapState.wrapX && mapPixels > 0) {
    if (wrapAround) sx = RaiseTo(sx, 0, mapPixels);
    const int64_t margin = std::max<int64_t>(0, (mapPixels - screenWidth) / 2);
    if (sx > screenWidth + margin) sx -= mapPixels;
  }
  return Saturate(sx + swingOffsetX);
}

int32_t Game_Character::GetScreenY(bool wrapAround) const {
  const int64_t tile = TileSize();
  const __int128 fromPeak = int64_t{jumpCounter} - jumpPeak;
  const __int128 peak = jumpPeak;
  const __int128 arc = (fromPeak * fromPeak - peak * peak) * 3 / std::max<int64_t>(1, 160 / tile);
  __int128 sy = arc + CeilDiv(int64_t{drawY} - g_MapState.scrollY, 4) - altitude + tile;
  const int64_t mapPixels = g_MapState.map.height * tile;
  if (g_MapState.wrapY && mapPixels > 0) {
    const int64_t bound = ScreenTopBound(static_cast<int32_t>(tile));
    if (wrapAround) sy = RaiseTo(sy, bound, mapPixels);
    if (sy > mapPixels) sy -= mapPixels;
    if (sy <= bound) sy += mapPixels;
  }
  sy += swingOffsetY;
  return Saturate(static_cast<int64_t>(std::clamp<__int128>(sy, INT64_MIN, INT64_MAX)));
}

int32_t Game_Character::GetScreenZ(int32_t /*unused*/) const {
  const int64_t tile = TileSize();
  int64_t z = CeilDiv(int64_t{drawY} - g_MapState.scrollY, 4) + tile;
  const int64_t mapPixels = g_MapState.map.height * tile;
  if (g_MapState.wrapY && mapPixels > 0) {
    const int64_t bound = ScreenTopBound(static_cast<int32_t>(tile));
    z = RaiseTo(z, bound, mapPixels);
    if (z > mapPixels - g_MapState.scrollY / 4) z -= mapPixels;
    if (z <= bound) z += mapPixels;
  }
  return Saturate(z + swingOffsetY);
}

void Game_Character::MoveByPixels(int32_t dx, int32_t dy) {
  // Scripts may ask for any distance. On a map that goes round no edge ends the walk cell by cell, so a distance
  // far past any map is cut, which keeps each walk short.
  constexpr int32_t kFarthest = 1 << 20;
  dx = std::clamp(dx, -kFarthest, kFarthest);
  dy = std::clamp(dy, -kFarthest, kFarthest);
  // The requests of one frame add up over every call a script makes in it, and so does the walk round a map that
  // goes round until the frame's end brings the character back: the sums are taken in 64 bits and held to the int
  // range.
  const int32_t half = TileSize() / 2;  // Pixels per cell.
  Shift(pixelRequestX, dx);
  Shift(pixelRequestY, dy);
  const int32_t oldDrawX = drawX;
  const int32_t oldDrawY = drawY;

  if (dx > 0) {
    pixelMoved = 1;
    for (;;) {
      if (!CanMove(x, y, kDirectionRight) || (pixelOffsetY > 0 && !CanMove(x + 1, y, kDirectionDown))) {
        Shift(drawX, -4 * int64_t{pixelOffsetX});
        pixelOffsetX = 0;
        break;
      }
      if (int64_t{dx} + pixelOffsetX < half) {
        pixelOffsetX += dx;
        Shift(drawX, 4 * int64_t{dx});
        break;
      }
      ++x;
      pixelCellChanged = 1;
      Shift(drawX, 4 * int64_t{half});
      if (dx == half) break;
      dx -= half;
    }
  } else if (dx < 0) {
    pixelMoved = 1;
    while (dx != 0) {
      if (!CanMove(x, y, kDirectionLeft) || (pixelOffsetY > 0 && !CanMove(x - 1, y, kDirectionDown))) {
        const int32_t m = std::max(dx, -pixelOffsetX);
        Shift(drawX, 4 * int64_t{m});
        pixelOffsetX += m;
        break;
      }
      if (int64_t{dx} + pixelOffsetX >= 0) {
        pixelOffsetX += dx;
        Shift(drawX, 4 * int64_t{dx});
        break;
      }
      --x;
      pixelCellChanged = 1;
      Shift(drawX, -4 * int64_t{half});
      dx += half;
    }
  }

  if (dy > 0) {
    pixelMoved = 1;
    for (;;) {
      if (!CanMove(x, y, kDirectionDown) || (pixelOffsetX > 0 && !CanMove(x, y + 1, kDirectionRight))) {
        Shift(drawY, -4 * int64_t{pixelOffsetY});
        pixelOffsetY = 0;
        break;
      }
      if (int64_t{dy} + pixelOffsetY < half) {
        pixelOffsetY += dy;
        Shift(drawY, 4 * int64_t{dy});
        break;
      }
      ++y;
      pixelCellChanged = 1;
      Shift(drawY, 4 * int64_t{half});
      if (dy == half) break;
      dy -= half;
    }
  } else if (dy < 0) {
    pixelMoved = 1;
    for (;;) {
      if (!CanMove(x, y, kDirectionUp)) {
        const int32_t m = std::max(dy, -pixelOffsetY);
        Shift(drawY, 4 * int64_t{m});
        pixelOffsetY += m;
        break;
      }
      if (CanMove(x, y - 1, kDirectionRight) || pixelOffsetX <= 0) {
        if (int64_t{dy} + pixelOffsetY < 0) {
          --y;
          pixelCellChanged = 1;
          Shift(drawY, -4 * int64_t{half});
          dy += half;
          if (dy == 0) break;
          continue;
        }
        pixelOffsetY += dy;
        Shift(drawY, 4 * int64_t{dy});
        break;
      }
      const int32_t m = -std::min(pixelOffsetY, -dy);
      Shift(drawY, 4 * int64_t{m});
      pixelOffsetY += m;
      break;
    }
  }

  Shift(pixelDoneX, (int64_t{drawX} - oldDrawX) / 4);
  Shift(pixelDoneY, (int64_t{drawY} - oldDrawY) / 4);
  if (isPlayer) FollowWithCamera(oldDrawX, oldDrawY);
}

void Game_Character::FollowWithCamera(int32_t oldDrawX, int32_t oldDrawY) {
  if (g_SystemState.scroll_lock != 0) return;
  // The places, the scroll and the player offsets come from a save or a script as they stand: every sum is taken
  // in 64 bits and the scroll is held to the int range.
  const int64_t tile = TileSize();
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  map_settings::ScreenSize(screenWidth, screenHeight);
  const int64_t cX = g_SystemState.player_offset_x;
  const int64_t cY = g_SystemState.player_offset_y;
  const int64_t mapWidth = tile * g_MapState.map.width;
  const int64_t mapHeight = tile * g_MapState.map.height;
  int64_t px = drawX / 4 - g_MapState.scrollX / 4;
  int64_t py = drawY / 4 - g_MapState.scrollY / 4;
  if (g_MapState.wrapX && mapWidth > 0) px = RaiseTo(px, 0, mapWidth);
  if (g_MapState.wrapY && mapHeight > 0) py = RaiseTo(py, 0, mapHeight);
  const int64_t changeX = int64_t{drawX} - oldDrawX;
  const int64_t changeY = int64_t{drawY} - oldDrawY;
  int32_t& scrollX = g_MapState.scrollX;
  int32_t& scrollY = g_MapState.scrollY;
  const auto wrapInto = [](int64_t value, int64_t period) {
    if (period <= 0) return Saturate(value);
    const int64_t rest = value % period;
    return Saturate(rest < 0 ? rest + period : rest);
  };
  const auto held = [](int64_t value, int64_t high) { return Saturate(std::clamp<int64_t>(value, 0, high)); };
  if (changeY > 0 && 4 * py > 2 * (2 * cY + screenHeight - tile)) {
    const int64_t moved = int64_t{scrollY} + changeY;
    scrollY = g_MapState.wrapY ? Saturate(moved) : held(moved, std::max<int64_t>(0, 4 * (mapHeight - screenHeight)));
  }
  if (changeX < 0 && 4 * px < 2 * (screenWidth + 2 * cX - tile)) {
    const int64_t moved = int64_t{scrollX} + changeX;
    scrollX = g_MapState.wrapX ? wrapInto(moved, 4 * mapWidth) : Saturate(std::max<int64_t>(0, moved));
  }
  if (changeX > 0 && 4 * px > 2 * (2 * cX + screenWidth - tile)) {
    const int64_t moved = int64_t{scrollX} + changeX;
    scrollX = g_MapState.wrapX ? Saturate(moved) : held(moved, std::max<int64_t>(0, 4 * (mapWidth - screenWidth)));
  }
  if (changeY < 0 && 4 * py < 2 * (screenHeight + 2 * cY - tile)) {
    const int64_t moved = int64_t{scrollY} + changeY;
    scrollY = g_MapState.wrapY ? wrapInto(moved, 4 * mapHeight) : Saturate(std::max<int64_t>(0, moved));
  }
}
