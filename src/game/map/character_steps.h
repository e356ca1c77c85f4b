#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "game/foundation/random.h"
#include "game/map/character.h"

// The random and approaching steps, taken by the characters' own moves and by the event moves that test the touch
// at the destination first: `step(direction, turnFirst)` takes one step in one of the eight directions.

/// The random-move directions the game allows, from its basic data: 4 or 8; with any other count neither a random
/// nor an approaching step is taken.
[[nodiscard]] int32_t RandomDirections();

/// One step in a random direction: a straight one with 4 directions, any of the eight with 8.
template <typename Step>
void RandomStep(Step&& step) {
  static constexpr std::array<int32_t, 8> kByDraw{2, 4, 6, 8, 1, 3, 7, 9};
  const int32_t ways = RandomDirections();
  if (ways != 8 && ways != 4) return;
  const uint32_t r = GetRandomValue(kRandomDraw, 0) & (ways == 8 ? 7u : 3u);
  step(kByDraw[r], false);
}

/// One step of `c` toward a place (dx, dy) cells from it, taken as the mover's place less the place's. With 8
/// directions a diagonal one while both differ, the corner slide on; with 4 the longer way first (a tie broken at
/// random), the other when that one did not move.
template <typename Step>
void ApproachStep(Game_Character& c, int32_t dx, int32_t dy, Step&& step) {
  if (dx == 0 && dy == 0) return;
  const int32_t ways = RandomDirections();
  const int32_t towardX = dx <= 0 ? kDirectionRight : kDirectionLeft;
  const int32_t towardY = dy <= 0 ? kDirectionDown : kDirectionUp;
  if (ways == 8) {
    c.cornerSlide = true;
    if (dx != 0 && dy != 0) {
      step(dx <= 0 ? (dy <= 0 ? kDirectionDownRight : kDirectionUpRight)
                   : (dy <= 0 ? kDirectionDownLeft : kDirectionUpLeft),
           true);
    } else {
      step(dx != 0 ? towardX : towardY, true);
    }
    return;
  }
  if (ways != 4) return;
  int64_t a = std::abs(int64_t{dx});  // In 64 bits: a difference may be INT32_MIN, and the tie adds one.
  int64_t b = std::abs(int64_t{dy});
  if (a == b) ((GetRandomValue(kRandomDraw, 0) & 1u) == 0 ? a : b) += 1;
  if (a < b) {
    step(towardY, true);
    if (!c.IsMoving() && dx != 0) step(towardX, true);
  } else {
    step(towardX, true);
    if (!c.IsMoving() && dy != 0) step(towardY, true);
  }
}
