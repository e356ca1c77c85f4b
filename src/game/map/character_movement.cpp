#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/random.h"
#include "game/map/character.h"
#include "game/map/character_steps.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/map/move_route_runner.h"
#include "game/map/player.h"
#include "game/state/system_state.h"

namespace {

constexpr size_t kOptionWalkingColumns = 7;
constexpr size_t kOptionSimpleCycle = 34;
constexpr uint16_t kVersionEightWayAway = 220;
constexpr int32_t kSpeedCount = 7;

// Frame units per animation column, by animation speed.
std::array<int32_t, kSpeedCount> animationSpeeds{0, 6, 10, 16, 24, 60, 84};
bool animationSpeedsSettled = false;

// A game with five walking columns walks through them faster: once per run, before the first update.
void SettleAnimationSpeeds() {
  if (animationSpeedsSettled) return;
  animationSpeedsSettled = true;
  if (g_BasicGameData.options[kOptionWalkingColumns] != 5) return;
  for (size_t i = 1; i <= 4; ++i) animationSpeeds[i] /= 2;
  animationSpeeds[5] = animationSpeeds[5] * 2 / 3;
  animationSpeeds[6] = animationSpeeds[6] * 3 / 4;
}

// The one-cell offsets of a direction, and the two components of a diagonal.
[[nodiscard]] int32_t DeltaX(int32_t direction) {
  switch (direction) {
    case 1:
    case 4:
    case 7:
      return -1;
    case 3:
    case 6:
    case 9:
      return 1;
    default:
      return 0;
  }
}

[[nodiscard]] int32_t DeltaY(int32_t direction) {
  switch (direction) {
    case 1:
    case 2:
    case 3:
      return 1;
    case 7:
    case 8:
    case 9:
      return -1;
    default:
      return 0;
  }
}

[[nodiscard]] int32_t Opposite(int32_t direction) { return 10 - direction; }

/// Whether distances a and b (both at least 0) lie near enough to a diagonal for a diagonal step or facing: both
/// non-zero and neither more than three times the other.
[[nodiscard]] bool NearDiagonal(int64_t a, int64_t b) { return a != 0 && b != 0 && a <= 3 * b && b <= 3 * a; }

/// `from` moved toward `to` by `step` (at least 0), stopping there.
[[nodiscard]] int32_t Approach(int32_t from, int32_t to, int64_t step) {
  return from < to ? Saturate(std::min<int64_t>(int64_t{from} + step, to))
                   : Saturate(std::max<int64_t>(int64_t{from} - step, to));
}

/// The facing after a turn, by the facing before it (0 where a table keeps the facing): a quarter turn with four
/// directions, an eighth with eight.
using TurnTable = std::array<int16_t, 10>;
constexpr TurnTable kRightOfEight{0, 4, 1, 2, 7, 0, 3, 8, 9, 6};
constexpr TurnTable kRightOfFour{0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
constexpr TurnTable kLeftOfEight{0, 2, 3, 6, 1, 0, 9, 4, 7, 8};
constexpr TurnTable kLeftOfFour{0, 0, 6, 0, 2, 0, 8, 0, 4, 0};

[[nodiscard]] int16_t TurnedFacing(int32_t direction, const TurnTable& table) {
  return direction >= 1 && direction <= 9 ? table[static_cast<size_t>(direction)] : 0;
}

}  // namespace

int32_t CellDistance(int64_t from, int64_t to) {
  // A bound on a difference, not a cell: two cells each up to 2^30 out lie up to 2^31 apart, and 2^30 leaves room
  // for a map's period either way when the distance is shortened.
  constexpr int64_t kFar = int64_t{1} << 30;
  return static_cast<int32_t>(std::clamp(from - to, -kFar, kFar));
}

int32_t RandomDirections() {
  constexpr size_t kOptionRandomDirections = 2;
  return g_BasicGameData.options[kOptionRandomDirections];
}

int32_t MoveSpeedEntry(const Game_Character& character, int32_t speed) {
  const bool mapEvent = !character.isPlayer && !character.isFollower;
  return g_BasicGameData.MoveSpeedDistance(speed, mapEvent);
}

int32_t AnimationSpeedEntry(int32_t speed) {
  SettleAnimationSpeeds();
  return animationSpeeds[static_cast<size_t>(std::clamp(speed, 0, kSpeedCount - 1))];
}

int32_t ShortenX(int32_t d) {
  if (!g_MapState.wrapX) return d;
  const int32_t period = 2 * g_MapState.map.width;
  if (std::abs(d - period) < std::abs(d)) return d - period;
  if (std::abs(d + period) < std::abs(d)) return d + period;
  return d;
}

int32_t ShortenY(int32_t d) {
  if (!g_MapState.wrapY) return d;
  const int32_t period = 2 * g_MapState.map.height;
  if (std::abs(d - period) < std::abs(d)) return d - period;
  if (std::abs(d + period) < std::abs(d)) return d + period;
  return d;
}

void Game_Character::Update() {
  SettleAnimationSpeeds();
  const int32_t frames = FramesPerUpdate();
  const int32_t tile = TileSize();

  if (jumpCounter > 0) {
    const int32_t j = std::max(0, jumpCounter - frames);
    jumpCounter = j;
    const int64_t landingX = 2 * (int64_t{tile} * x + 2 * int64_t{pixelOffsetX});
    const int64_t landingY = 2 * (int64_t{tile} * y + 2 * int64_t{pixelOffsetY});
    drawX = Saturate((int64_t{drawX} * j + landingX) / (j + 1));
    drawY = Saturate((int64_t{drawY} * j + landingY) / (j + 1));
  } else if (IsMoving() || pixelMoved != 0) {
    UpdateWalk();
  } else {
    if (steppingAnimation) {
      animationCounter += 0.75 * frames;
    } else if (pattern != basePattern) {
      animationCounter += frames;
    }
    Shift(stopCounter, frames);  // A character left standing for ever stays stopped.
  }

  if (flashTime > 0) --flashTime;
  if (blinkPeriod > 0) {
    // A cycle longer than the phase can count wraps where the count ends.
    const int64_t next = int64_t{blinkPhase} + 1;
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (blinkMode == 0) blinkPhase = static_cast<int32_t>(next % std::min(2 * int64_t{blinkPeriod}, limit));
    if (blinkMode == 1) blinkPhase = static_cast<int32_t>(next % blinkPeriod);
  }

  if (swingCount > 0) {
    const int32_t side = (swingCount % 2 == 1) ? 1 : -1;
    // Two periods make one half swing: the period is bounded so that they stay countable.
    const int64_t period = std::clamp(swingPeriod, 1, std::numeric_limits<int32_t>::max() / 2);
    const int64_t t = swingTimer;
    int64_t ax = 0;
    int64_t ay = 0;
    if (t >= period) {
      ay = swingY - swingY * (t - period) / period;
      ax = swingX - swingX * (t - period) / period;
    } else {
      ay = swingY * t / period;
      ax = swingX * t / period;
    }
    swingOffsetX = Saturate(side * ax);
    swingOffsetY = Saturate(side * ay);
    swingTimer = Saturate(t - 1);  // A saved timer at the bottom of the range has run out, not wrapped round.
    if (swingTimer <= 0) {
      // An even endless count steps to the odd count above and back again.
      const bool endless = swingCount >= kEndlessSwingCount && swingCount % 2 == 0;
      swingCount = endless ? swingCount + 1 : swingCount - 1;
      swingTimer = static_cast<int32_t>(2 * period);
    }
  } else {
    swingOffsetX = swingOffsetY = 0;
  }

  if (opacityShiftTime > 0) --opacityShiftTime;

  if (animationCounter > AnimationSpeedEntry(animationSpeed)) {
    const int32_t columns = g_BasicGameData.options[kOptionWalkingColumns];
    if (!steppingAnimation && stopCounter > frames) {
      pattern = basePattern;
      animationPhase = 0;
    } else if (g_BasicGameData.options[kOptionSimpleCycle] != 0) {
      if (columns > 0) {
        animationPhase = static_cast<int16_t>((animationPhase + 1) % columns);
        pattern = static_cast<int16_t>((cycleCentre + animationPhase) % columns);
      }
    } else if (columns == 3) {
      animationPhase = static_cast<int16_t>((animationPhase + 1) % 4);
      pattern =
          static_cast<int16_t>(animationPhase < 2 ? cycleCentre + animationPhase : cycleCentre - animationPhase + 2);
    } else if (columns == 5) {
      animationPhase = static_cast<int16_t>((animationPhase + 1) % 8);
      pattern = static_cast<int16_t>(animationPhase <= 4 ? cycleCentre - std::abs(2 - animationPhase) + 2
                                                         : std::abs(6 - animationPhase) - 2 + cycleCentre);
    }
    animationCounter = 0.0;
  }

  if (waitCounter > 0) {
    waitCounter -= frames;
  } else if (!isPlayer && forcedRoute) {
    RunMoveRoute(*this);
  }

  movingTwoFramesBefore = movingBefore;
  movingBefore = moving;
}

void Game_Character::UpdateWalk() {
  const int32_t frames = FramesPerUpdate();
  const int32_t rx = RestDrawX();
  const int32_t ry = RestDrawY();
  // A speed entry of 0 or below in the game's data would never arrive, and every route and the player's input wait
  // for arrival: such a glide creeps a quarter pixel a frame unit instead.
  const int64_t e = std::max<int64_t>(frames, int64_t{frames} * MoveSpeedEntry(*this, moveSpeed));
  const int64_t ex = std::max<int64_t>(1, e * g_SystemState.diagonal_speed_x / 100);
  const int64_t ey = std::max<int64_t>(1, e * g_SystemState.diagonal_speed_y / 100);

  if (drawY < ry) drawY = Approach(drawY, ry, drawX == rx ? e : ey);
  if (rx < drawX) drawX = Approach(drawX, rx, drawY == ry ? e : ex);
  bool skipUp = false;
  if (drawX < rx) {
    if (drawY == ry) {
      drawX = Approach(drawX, rx, e);
      skipUp = true;
    } else {
      drawX = Approach(drawX, rx, ex);
    }
  }
  if (!skipUp && ry < drawY) drawY = Approach(drawY, ry, drawX == rx ? e : ey);

  if (rx < drawX && drawY == ry) cornerSlide = false;
  if (drawX == rx && drawY == ry) Shift(stopCounter, frames);  // A character left standing for ever stays stopped.
  if (walkingAnimation) {
    animationCounter += frames;
  } else if (steppingAnimation) {
    animationCounter += 0.75 * frames;
  }
}

void Game_Character::Turn(int32_t newDirection) {
  if (directionFix) return;
  direction = static_cast<int16_t>(newDirection);
  stopCounter = 0;
}

int32_t Game_Character::DiagonalFacing(int32_t diagonal) const {
  if (eightDirections) return diagonal;
  const int32_t horizontal = DeltaX(diagonal) < 0 ? kDirectionLeft : kDirectionRight;
  const int32_t vertical = DeltaY(diagonal) > 0 ? kDirectionDown : kDirectionUp;
  return direction == Opposite(horizontal) ? horizontal : vertical;
}

void Game_Character::StepBy(int32_t dx, int32_t dy, int32_t stepDirection) {
  x += dx * stepSize;
  y += dy * stepSize;
  stopCounter = 0;
  lastStepDirection = stepDirection;
  if (isPlayer) {
    if (auto* player = dynamic_cast<Game_Player*>(this)) player->RecordStep(stepDirection);
  }
}

bool Game_Character::StepStraight(int32_t direction, bool turnFirst) {
  const int32_t dx = DeltaX(direction);
  const int32_t dy = DeltaY(direction);
  int32_t& offset = dx != 0 ? pixelOffsetX : pixelOffsetY;
  const bool forward = dx + dy > 0;  // Right or down: the side the offset points to.
  if (turnFirst) Turn(direction);
  if (!CanMove(x, y, direction)) {
    if (!forward) offset = 0;
    return false;
  }
  Turn(direction);
  StepBy(dx, dy, direction);
  if (forward && offset > 0 && !CanMove(x, y, direction)) offset = 0;
  return true;
}

bool Game_Character::MoveDown(bool turnFirst) { return StepStraight(kDirectionDown, turnFirst); }
bool Game_Character::MoveLeft(bool turnFirst) { return StepStraight(kDirectionLeft, turnFirst); }
bool Game_Character::MoveRight(bool turnFirst) { return StepStraight(kDirectionRight, turnFirst); }
bool Game_Character::MoveUp(bool turnFirst) { return StepStraight(kDirectionUp, turnFirst); }

bool Game_Character::StepDiagonal(int32_t diagonal, bool turnFirst) {
  const int32_t dx = DeltaX(diagonal);
  const int32_t dy = DeltaY(diagonal);
  const int32_t horizontal = dx < 0 ? kDirectionLeft : kDirectionRight;
  const int32_t vertical = dy > 0 ? kDirectionDown : kDirectionUp;
  const int32_t facing = DiagonalFacing(diagonal);
  const int32_t s = stepSize;
  if (turnFirst) Turn(facing);

  // The offsets that a step leaves behind are cleared when the character cannot go on that way from its new cell.
  const auto settle = [&](bool movedDown, bool movedRight) {
    if (movedDown && pixelOffsetY > 0 && !CanMove(x, y, kDirectionDown)) pixelOffsetY = 0;
    if (movedRight && pixelOffsetX > 0 && !CanMove(x, y, kDirectionRight)) pixelOffsetX = 0;
  };

  if (CanMove(x, y, vertical) && CanMove(x, y + dy * s, horizontal) && CanMove(x, y, horizontal) &&
      CanMove(x + dx * s, y, vertical)) {
    Turn(facing);
    StepBy(dx, dy, diagonal);
    settle(dy > 0, dx > 0);
    return true;
  }

  const bool maySlide = alwaysCornerSlide || cornerSlide;
  const bool verticalFree = CanMove(x, y, vertical);
  if (lastStepDirection == vertical || !maySlide || !verticalFree) {
    if (maySlide && CanMove(x, y, horizontal)) {
      Turn(facing);
      StepBy(dx, 0, horizontal);
      pixelOffsetY = 0;
      settle(false, dx > 0);
      return true;
    }
    if (!maySlide || !verticalFree) return false;
  }
  Turn(facing);
  StepBy(0, dy, vertical);
  pixelOffsetX = 0;
  settle(dy > 0, false);
  return true;
}

bool Game_Character::MoveDownLeft(bool turnFirst) { return StepDiagonal(kDirectionDownLeft, turnFirst); }
bool Game_Character::MoveDownRight(bool turnFirst) { return StepDiagonal(kDirectionDownRight, turnFirst); }
bool Game_Character::MoveUpLeft(bool turnFirst) { return StepDiagonal(kDirectionUpLeft, turnFirst); }
bool Game_Character::MoveUpRight(bool turnFirst) { return StepDiagonal(kDirectionUpRight, turnFirst); }

bool Game_Character::MoveInDirection(int32_t stepDirection, bool turnFirst) {
  switch (stepDirection) {
    case kDirectionDown:
      return MoveDown(turnFirst);
    case kDirectionLeft:
      return MoveLeft(turnFirst);
    case kDirectionRight:
      return MoveRight(turnFirst);
    case kDirectionUp:
      return MoveUp(turnFirst);
    case kDirectionDownLeft:
      return MoveDownLeft(turnFirst);
    case kDirectionDownRight:
      return MoveDownRight(turnFirst);
    case kDirectionUpLeft:
      return MoveUpLeft(turnFirst);
    case kDirectionUpRight:
      return MoveUpRight(turnFirst);
    default:
      return false;
  }
}

void Game_Character::MoveRandom() {
  // A blocked step is an outcome, not a failure.
  RandomStep([this](int32_t direction, bool turnFirst) { (void)MoveInDirection(direction, turnFirst); });
}

void Game_Character::ApproachBy(int32_t dx, int32_t dy) {
  // A blocked step is an outcome, not a failure.
  ApproachStep(*this, dx, dy,
               [this](int32_t direction, bool turnFirst) { (void)MoveInDirection(direction, turnFirst); });
}

void Game_Character::MoveTowardPlayer() {
  ApproachBy(ShortenX(CellDistance(x, g_Player.x)), ShortenY(CellDistance(y, g_Player.y)));
}

void Game_Character::MoveTowardTarget(bool isCharacter, int32_t a, int32_t b) {
  if (!isCharacter) {
    ApproachBy(ShortenX(CellDistance(x, 2 * int64_t{a})), ShortenY(CellDistance(y, 2 * int64_t{b})));
    return;
  }
  const Game_Character* target = FindCharacter(a);
  if (target == nullptr) return;
  const int32_t quarter = TileSize() / 4;
  const int32_t targetX = target->x + (target->pixelOffsetX >= quarter ? 1 : 0);
  const int32_t targetY = target->y + (target->pixelOffsetY >= quarter ? 1 : 0);
  ApproachBy(ShortenX(CellDistance(x, targetX)), ShortenY(CellDistance(y, targetY)));
}

void Game_Character::MoveAwayFromPlayer() {
  const int32_t dx = ShortenX(CellDistance(x, g_Player.x));
  const int32_t dy = ShortenY(CellDistance(y, g_Player.y));
  if (dx == 0 && dy == 0) return;
  const int32_t awayX = dx <= 0 ? kDirectionLeft : kDirectionRight;
  const int32_t awayY = dy <= 0 ? kDirectionUp : kDirectionDown;
  int64_t a = std::abs(int64_t{dx});  // In 64 bits: a difference may be INT32_MIN, and the tie adds one.
  int64_t b = std::abs(int64_t{dy});
  // A blocked step is an outcome, not a failure: each step below is only tried.
  if (RandomDirections() == 8 && g_BasicGameData.version >= kVersionEightWayAway) {
    cornerSlide = true;
    if (NearDiagonal(a, b)) {
      (void)MoveInDirection(dx <= 0 ? (dy <= 0 ? kDirectionUpLeft : kDirectionDownLeft)
                                    : (dy <= 0 ? kDirectionUpRight : kDirectionDownRight),
                            true);
    } else {
      (void)MoveInDirection(b >= a ? awayY : awayX, true);
    }
    return;
  }
  if (a == b) ((GetRandomValue(kRandomDraw, 0) & 1u) == 1 ? b : a) += 1;
  if (b > a) {
    (void)MoveInDirection(awayY, true);
    if (!IsMoving() && dx != 0) (void)MoveInDirection(awayX, true);
  } else {
    (void)MoveInDirection(awayX, true);
    if (!IsMoving() && dy != 0) (void)MoveInDirection(awayY, true);
  }
}

void Game_Character::MoveBackward() {
  const bool fixed = directionFix;
  directionFix = true;
  (void)MoveInDirection(Opposite(direction), false);  // A blocked step is an outcome, not a failure.
  directionFix = fixed;
}

void Game_Character::Jump(int32_t dx, int32_t dy) {
  // Route values come from scripts; cut far past any map, the sums below stay in range.
  constexpr int32_t kFarthest = 1 << 20;
  const int32_t a = std::clamp(dx, -kFarthest, kFarthest) * stepSize;
  const int32_t b = std::clamp(dy, -kFarthest, kFarthest) * stepSize;
  if (a != 0 || b != 0) {
    if (std::abs(b) >= std::abs(a)) {
      Turn(b < 0 ? kDirectionUp : kDirectionDown);
    } else {
      Turn(a < 0 ? kDirectionLeft : kDirectionRight);
    }
    if (!CanMove(x + a, y + b, 0)) return;
  }
  if (walkingAnimation || steppingAnimation) pattern = basePattern;
  animationCounter = 0.0;
  directionBeforeStart = 0;
  x += a;
  y += b;
  stopCounter = 0;
  const double squared = static_cast<double>(a) * a + static_cast<double>(b) * b;
  const auto distance = static_cast<int32_t>(std::floor(std::sqrt(squared)));
  jumpPeak = (distance - moveSpeed + 15) / 2;
  jumpCounter = 2 * jumpPeak;
}

void Game_Character::TurnRight() {
  const int16_t next = TurnedFacing(direction, eightDirections ? kRightOfEight : kRightOfFour);
  if (next != 0) Turn(next);
}

void Game_Character::TurnLeft() {
  const int16_t next = TurnedFacing(direction, eightDirections ? kLeftOfEight : kLeftOfFour);
  if (next != 0) Turn(next);
}

namespace {

/// On a wrapping map the wrapped distance (h, v) from the player at cell (x, y) wins when it is shorter, without
/// the offset adjustment.
void PreferWrappedDistance(int32_t x, int32_t y, int32_t& h, int32_t& v) {
  if (g_MapState.wrapX) {
    const int32_t d = CellDistance(x, g_Player.x);
    if (ShortenX(d) != d) h = ShortenX(d);
  }
  if (g_MapState.wrapY) {
    const int32_t d = CellDistance(y, g_Player.y);
    if (ShortenY(d) != d) v = ShortenY(d);
  }
}

}  // namespace

void Game_Character::TurnTowardPlayer() {
  int32_t h = CellDistance(x, g_Player.AdjustedX());
  int32_t v = CellDistance(y, g_Player.AdjustedY());
  PreferWrappedDistance(x, y, h, v);
  if (h == 0 && v == 0) return;
  const int64_t a = std::abs(int64_t{h});
  const int64_t b = std::abs(int64_t{v});
  if (!NearDiagonal(a, b)) {
    if (b < a) {
      Turn(h <= 0 ? kDirectionRight : kDirectionLeft);
    } else {
      Turn(v <= 0 ? kDirectionDown : kDirectionUp);
    }
    return;
  }
  Turn(DiagonalFacing(h <= 0 ? (v <= 0 ? kDirectionDownRight : kDirectionUpRight)
                             : (v <= 0 ? kDirectionDownLeft : kDirectionUpLeft)));
}

void Game_Character::TurnAwayFromPlayer() {
  const int32_t quarter = TileSize() / 4;
  int32_t h = CellDistance(g_Player.pixelOffsetX >= quarter ? x - 1 : x, g_Player.x);
  int32_t v = CellDistance(g_Player.pixelOffsetY >= quarter ? y - 1 : y, g_Player.y);
  PreferWrappedDistance(x, y, h, v);
  if (h == 0 && v == 0) return;
  const int64_t a = std::abs(int64_t{h});
  const int64_t b = std::abs(int64_t{v});
  if (RandomDirections() == 8 && g_BasicGameData.version >= kVersionEightWayAway && NearDiagonal(a, b)) {
    Turn(DiagonalFacing(h <= 0 ? (v <= 0 ? kDirectionUpLeft : kDirectionDownLeft)
                               : (v <= 0 ? kDirectionUpRight : kDirectionDownRight)));
    return;
  }
  if (b >= a) {
    Turn(v <= 0 ? kDirectionUp : kDirectionDown);
  } else {
    Turn(h <= 0 ? kDirectionLeft : kDirectionRight);
  }
}

void Game_Character::FaceByOffset(int32_t dx, int32_t dy) {
  if (!eightDirections || directionFix) return;
  static constexpr std::array<int16_t, 9> kBySector{8, 9, 6, 3, 2, 1, 4, 7, 8};
  const double angle = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));
  const auto tenths = static_cast<int32_t>(std::trunc(angle / 3.1415926535 * 1800 + 3600));
  const int32_t sector = (tenths % 3600 + 225) / 450;
  direction = kBySector[static_cast<size_t>(std::clamp(sector, 0, 8))];
  stopCounter = 0;
}
