#include <algorithm>
#include <cstdint>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"

// Where a character may stand and step: the passability flags of the tiles under its feet, read through the
// three layers from the top, and the characters in the way.

namespace {

namespace flag {
constexpr int32_t kDown = 0x1;
constexpr int32_t kLeft = 0x2;
constexpr int32_t kRight = 0x4;
constexpr int32_t kUp = 0x8;
constexpr int32_t kAllSides = 0xF;
constexpr int32_t kCellAsksBelow = 0x10;
constexpr int32_t kQuarterTile = 0x20;
constexpr int32_t kCounter = 0x80;
constexpr int32_t kAsksBelow = 0x200;
}  // namespace flag

constexpr int32_t kTopLayer = 2;
constexpr int32_t kHalfTileMode = 1;
constexpr int32_t kWholeTileMode = 2;
constexpr int32_t kNoTag = -10000;
constexpr size_t kOptionWholeTileSteps = 8;

/// The flag bit of a main direction (2, 4, 6, 8); none for any other value.
[[nodiscard]] int32_t DirectionBit(int32_t direction) {
  switch (direction) {
    case 2:
      return flag::kDown;
    case 4:
      return flag::kLeft;
    case 6:
      return flag::kRight;
    case 8:
      return flag::kUp;
    default:
      return 0;
  }
}

/// Remainders keep the sign of the coordinate: a negative odd coordinate is neither even nor odd here.
[[nodiscard]] bool IsEven(int32_t v) { return v % 2 == 0; }
[[nodiscard]] bool IsOdd(int32_t v) { return v % 2 == 1; }

/// The flags of a tile index, or nothing for one outside the list (negative ones included).
[[nodiscard]] const int32_t* FlagsOf(const Game_MapState& map, int32_t tile) {
  if (tile < 0 || static_cast<size_t>(tile) >= map.passFlags.size()) return nullptr;
  return &map.passFlags[static_cast<size_t>(tile)];
}

/// The topmost non-empty tile at or below `layer`, stepping `layer` down to it; 0 when every layer is empty.
[[nodiscard]] int32_t TopTile(const Game_MapState& map, int32_t x, int32_t y, int32_t& layer) {
  int32_t tile = map.GetTileIndex(x, y, layer);
  while (tile == 0 && layer > 0) tile = map.GetTileIndex(x, y, --layer);
  return tile;
}

enum class Verdict { Blocked, Passable, AskBelow };

/// Walks the layers of cell (x, y) from the top, asking `judge` about each tile reached.
template <class Judge>
[[nodiscard]] bool WalkLayers(const Game_MapState& map, int32_t x, int32_t y, Judge judge) {
  for (int32_t layer = kTopLayer; layer >= 0; --layer) {
    const int32_t* flags = FlagsOf(map, TopTile(map, x, y, layer));
    if (flags == nullptr) return false;
    const Verdict verdict = judge(*flags);
    if (verdict != Verdict::AskBelow) return verdict == Verdict::Passable;
  }
  return true;
}

/// Blocks of a quarter tile for cell (cx, cy) in the character's moves.
[[nodiscard]] bool QuarterBlocks(int32_t f, int32_t cx, int32_t cy) {
  if (IsEven(cx)) return (IsOdd(cy) && (f & flag::kLeft)) || (IsEven(cy) && (f & flag::kUp));
  if (IsOdd(cx)) return (IsEven(cy) && (f & flag::kRight)) || (IsOdd(cy) && (f & flag::kDown));
  return false;
}

[[nodiscard]] bool HasGraphic(const Game_Character& c) { return !c.graphicName.empty() || c.graphicNumber != -1; }

/// A cell taken round a map that goes round on that axis; as it stands on one that does not, where a character
/// half off the edge, or left beyond it by a map made smaller, covers no cell at the far side.
[[nodiscard]] int64_t AlongAxis(int64_t v, bool wraps, int32_t period) { return wraps ? FloorMod(v, period) : v; }

/// Does a character at column `cx` cover one of the columns tx - 1, tx, tx + 1.
[[nodiscard]] bool ColumnsHit(int32_t cx, int32_t tx, const Game_MapState& map, int32_t w2) {
  const int64_t ex = AlongAxis(cx, map.wrapX, w2);
  for (int64_t column = int64_t{tx} - 1; column <= int64_t{tx} + 1; ++column) {
    if (ex == AlongAxis(column, map.wrapX, w2)) return true;
  }
  return false;
}

}  // namespace

bool Game_MapState::IsPassable(int32_t x, int32_t y, int32_t direction, int32_t, int32_t mode) const {
  if (!wrapX && (x < 0 || x >= 2 * map.width - 1)) return false;
  if (!wrapY && (y + 1 < 0 || y + 1 >= 2 * map.height)) return false;
  const int32_t bit = DirectionBit(direction);
  const int32_t cy = y + 1;
  for (int32_t column = 0; column < 2; ++column) {
    const int32_t cx = x + column;
    const bool passable = WalkLayers(*this, cx, cy, [&](int32_t f) {
      if (f & flag::kQuarterTile) {
        if (mode == kWholeTileMode && (f & flag::kAllSides)) return Verdict::Blocked;
        if (QuarterBlocks(f, cx, cy)) return Verdict::Blocked;
      } else {
        // The tile under the left foot is the one being left when a right-half start moves right, and so on.
        if (direction == 6 && column == 0 && (f & flag::kRight) && IsOdd(x)) return Verdict::Blocked;
        if (direction == 4 && column == 1 && (f & flag::kLeft) && IsOdd(x)) return Verdict::Blocked;
        if (mode == kHalfTileMode && (f & bit)) {
          if ((direction == 6 || direction == 4) && column == 0 && IsEven(x)) return Verdict::Blocked;
          if (direction == 2 && IsEven(y)) return Verdict::Blocked;
          if (direction == 8 && IsOdd(y)) return Verdict::Blocked;
        }
        if (mode == kWholeTileMode && (f & bit)) return Verdict::Blocked;
        if ((f & flag::kAllSides) == flag::kAllSides) return Verdict::Blocked;
      }
      return (f & flag::kAsksBelow) ? Verdict::AskBelow : Verdict::Passable;
    });
    if (!passable) return false;
  }
  return true;
}

bool Game_MapState::IsCellPassable(int32_t x, int32_t y) const {
  if (!wrapX && (x < 0 || x >= 2 * map.width)) return false;
  if (!wrapY && (y < 0 || y >= 2 * map.height)) return false;
  return WalkLayers(*this, x, y, [&](int32_t f) {
    if ((f & flag::kAllSides) == flag::kAllSides) return Verdict::Blocked;
    if (f & flag::kAsksBelow) return Verdict::AskBelow;
    if (f & flag::kQuarterTile) {
      if (IsEven(x)) {
        if (IsOdd(y) && (f & flag::kLeft)) return Verdict::Blocked;
        if (!IsEven(y)) return Verdict::Passable;
        return (f & flag::kUp) ? Verdict::Blocked : Verdict::Passable;
      }
      if (IsOdd(x)) {
        if (IsEven(y) && (f & flag::kRight)) return Verdict::Blocked;
        if (IsOdd(y) && (f & flag::kDown)) return Verdict::Blocked;
      }
      return Verdict::Passable;
    }
    return (f & flag::kCellAsksBelow) ? Verdict::AskBelow : Verdict::Passable;
  });
}

bool Game_MapState::IsCounterNear(int32_t x, int32_t y) const {
  if (mapId == -1) return false;
  auto counter_at = [&](int32_t cx, int32_t cy) {
    for (int32_t layer = kTopLayer; layer >= 0; --layer) {
      const int32_t* flags = FlagsOf(*this, GetTileIndex(cx, cy, layer));
      if (flags != nullptr && (*flags & flag::kCounter)) return true;
    }
    return false;
  };
  if (g_BasicGameData.options[kOptionWholeTileSteps] != 0) return counter_at(x, y);
  for (int32_t dy = 0; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (counter_at(x + dx, y + dy)) return true;
    }
  }
  return false;
}

uint8_t Game_MapState::GetTerrainTag(int32_t x, int32_t y) const {
  if (mapId == -1) return 0;
  // A script may ask about any cell: the neighbours of the int range's last cell are taken round the map first.
  const int32_t right = FloorMod(int64_t{x} + 1, 2 * int64_t{std::max(map.width, 1)});
  const int32_t feet = FloorMod(int64_t{y} + 1, 2 * int64_t{std::max(map.height, 1)});
  auto tag_at = [&](int32_t cx, int32_t layer) {
    const int32_t tile = GetTileIndex(cx, feet, layer);
    const int32_t tag =
        tile >= 0 && static_cast<size_t>(tile) < terrainTags.size() ? terrainTags[static_cast<size_t>(tile)] : 0;
    return (tag & 0xFF) == 0 ? kNoTag : tag & 0xFF;
  };
  for (int32_t layer = kTopLayer; layer >= 0; --layer) {
    const int32_t best = std::max(tag_at(x, layer), tag_at(right, layer));
    if (best != kNoTag) return static_cast<uint8_t>(best);
  }
  return 0;
}

bool Game_Character::CanMove(int32_t fromX, int32_t fromY, int32_t moveDirection) {
  const Game_MapState& map = g_MapState;
  const int32_t w2 = 2 * std::max(map.map.width, 1);
  const int32_t h2 = 2 * std::max(map.map.height, 1);
  int32_t d = stepSize;
  int32_t startY = fromY;
  for (int32_t pass = 0; pass < 2; ++pass) {
    int32_t tx = fromX;
    int32_t ty = startY;
    if (moveDirection == 3 || moveDirection == 6 || moveDirection == 9) tx += d;
    if (moveDirection == 1 || moveDirection == 4 || moveDirection == 7) tx -= d;
    if (moveDirection == 1 || moveDirection == 2 || moveDirection == 3) ty += d;
    if (moveDirection == 7 || moveDirection == 8 || moveDirection == 9) ty -= d;
    const int32_t g = d == 1 && twoRowCollision ? 1 : 0;
    if (!map.wrapX && (tx < 0 || tx >= w2 - 1)) return false;
    if (!map.wrapY && (ty + g < 0 || ty + g >= h2)) return false;
    if (map.wrapX) tx = FloorMod(tx, w2);
    if (map.wrapY) ty = FloorMod(ty, h2);
    if (passThrough) return true;

    if (!map.IsPassable(fromX, startY, moveDirection, 0, d)) return false;
    if (!map.IsPassable(tx, ty, 10 - moveDirection, 0, stepSize)) return false;

    const auto rowOf = [&](int64_t v) { return AlongAxis(v, map.wrapY, h2); };
    const int64_t row = rowOf(ty);
    const bool mover_is_party = isPlayer || isFollower;
    for (const Game_Event& event : map.events) {
      if (event.id == id || event.passThrough) continue;
      const int64_t ey = rowOf(event.y);
      const bool rows = ey == row || (event.twoRowCollision && ey == rowOf(int64_t{ty} + 1));
      if (!rows || !ColumnsHit(event.x, tx, map, w2)) continue;
      // The party walks through events that show nothing; everyone else is stopped by any event.
      if (!mover_is_party || HasGraphic(event)) return false;
    }

    const Game_Player& player = g_Player;
    if (!isPlayer && !player.passThrough) {
      const bool rows = rowOf(player.y) == row || (player.twoRowCollision && rowOf(int64_t{player.y} - 1) == row);
      // An event without a graphic walks through the player.
      if (rows && ColumnsHit(player.x, tx, map, w2) && HasGraphic(*this)) return false;
    }

    // Two-row characters taking half steps must also clear the row above.
    if (pass == 1 || stepSize != 1 || !twoRowCollision) break;
    startY -= 1;
    d = 1;
  }
  return true;
}

bool IsFreeOfEvents(int32_t x, int32_t y) {
  const Game_MapState& map = g_MapState;
  const int32_t w2 = 2 * std::max(map.map.width, 1);
  const int32_t h2 = 2 * std::max(map.map.height, 1);
  for (const Game_Event& event : map.events) {
    if (event.passThrough) continue;
    const int64_t ex = AlongAxis(event.x, map.wrapX, w2);
    const int64_t ey = AlongAxis(event.y, map.wrapY, h2);
    const bool columns = ex == x || ex == AlongAxis(int64_t{x} - 1, map.wrapX, w2);
    const bool rows =
        ey == AlongAxis(y, map.wrapY, h2) || (event.twoRowCollision && ey == AlongAxis(int64_t{y} - 1, map.wrapY, h2));
    if (columns && rows && HasGraphic(event)) return false;
  }
  return true;
}

bool Game_Character::IsWalkOnEvent() {
  if (HasGraphic(*this) && !passThrough) return false;
  return g_MapState.IsPassable(x, y, 0, 0, g_BasicGameData.options[kOptionWholeTileSteps] + 1);
}
