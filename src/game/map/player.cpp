/*
 * Drives the player and its followers frame by frame and asks map events to start when the player
 * meets them. MoveByInput turns held keys into a step, lets the base character update carry it
 * out, notes pixel moves in a history, has the followers repeat older moves, then moves the camera
 * and wraps positions on a looping map. Histories keep the newest move first. The trigger tests
 * scan g_MapState.events, only set a request flag, and do nothing while event starts are locked.
 * Cells are half tiles, so a map 20 tiles wide spans x from 0 to 39. Save and Load must keep the
 * same field order.
 */
#include "game/map/player.h"

#include <algorithm>
#include <cstdint>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/event.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/map/move_route_runner.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/save_stream.h"
#include "game/state/system_state.h"

namespace {

// Index into the game's options. MoveOneStepByInput acts on the values 8 and 4 there; with another
// value the keys move nobody.
constexpr size_t kOptionInputDirections = 2;
// The smallest character record: its fixed fields with an empty name and two empty routes.
constexpr size_t kSmallestCharacterRecord = 4 * 4 + 1 + 4 + 2 + 1 + 4 * 2 + 2 + 2 * (6 + 4) + 6 * 2 + 3 + 4;

[[nodiscard]] bool EventStartLocked() { return g_SystemState.event_start_lock != 0; }

[[nodiscard]] bool Jumping(const Game_Character& c) { return c.jumpCounter > 0; }

// Asks the event to run its commands, when it has any and is not fading out.
void StartEvent(Game_Event& event) {
  if (!event.commands.empty() && !event.Erasing()) event.startRequested = true;
}

// The range test comes before the lookup, so a trigger kind outside 0 to 4 matches no mask instead
// of reading past the array.
[[nodiscard]] bool MaskHolds(const TriggerMask& mask, int32_t trigger) {
  return trigger >= 0 && static_cast<size_t>(trigger) < mask.size() && mask[static_cast<size_t>(trigger)];
}

// Directions are laid out like a numeric keypad, so a diagonal satisfies two of these four tests:
// 7 faces both left and up, while 5 faces nowhere.
[[nodiscard]] bool FacesLeft(int32_t f) { return f == 1 || f == 4 || f == 7; }
[[nodiscard]] bool FacesRight(int32_t f) { return f == 3 || f == 6 || f == 9; }
[[nodiscard]] bool FacesDown(int32_t f) { return f == 1 || f == 2 || f == 3; }
[[nodiscard]] bool FacesUp(int32_t f) { return f == 7 || f == 8 || f == 9; }

// A cell brought into the map's period on a wrapping axis.
[[nodiscard]] int32_t WrapCell(int32_t value, bool wraps, int32_t period) {
  // Floor modulo keeps the result in 0 to period - 1 for negative cells too: with a period of 40,
  // -1 becomes 39 and 41 becomes 1. A period of zero leaves the value alone, which avoids a
  // division by zero.
  return wraps && period > 0 ? static_cast<int32_t>(FloorMod(value, period)) : value;
}

}  // namespace

// The result points into g_Player or into the vectors of followers and events, so it must not be
// kept across a change to the size of those vectors.
Game_Character* FindCharacter(int32_t reference) {
  if (reference == kCharacterPlayer) return &g_Player;
  if (reference <= kCharacterFirstFollower) {
    // Follower references count downwards: -3 gives index 0 and -7 gives index 4.
    const int32_t index = kCharacterFirstFollower - reference;
    if (index >= static_cast<int32_t>(g_Player.followers.size())) return nullptr;
    return &g_Player.followers[static_cast<size_t>(index)];
  }
  if (reference < 0) return nullptr;
  // The index found in the map's own event list is used on g_MapState.events, so both lists must
  // keep the same order. The bounds test covers an id that is not found and a shorter runtime
  // list.
  const int32_t index = FindMapEventIndex(g_MapState.map, reference);
  if (index < 0 || static_cast<size_t>(index) >= g_MapState.events.size()) return nullptr;
  return &g_MapState.events[static_cast<size_t>(index)];
}

Game_Player::Game_Player() {
  isPlayer = true;
  alwaysCornerSlide = true;
  pageBytes[0] = static_cast<uint8_t>(g_SystemState.party_shadow);
  // MoveByInput copies the party shadow into pageBytes[0] on every updated frame in which it
  // differs from this value.
  loadedShadow = -1;
  followers.resize(kFollowers);
  for (int32_t i = 0; i < kFollowers; ++i) {
    Game_Character& follower = followers[static_cast<size_t>(i)];
    follower.passThrough = true;
    follower.isFollower = true;
    // The id is the reference FindCharacter accepts, so looking up a follower's id returns that
    // same follower.
    follower.id = kCharacterFirstFollower - i;
  }
}

void Game_Player::Refresh() {
  opacity = 255;
  drawMode = 0;
}

// A quarter tile is half a cell, so this rounds a pixel offset to the nearer cell. With 16-pixel
// tiles, an offset of 3 stays on x and 4 gives x + 1.
int32_t Game_Player::AdjustedX() const { return x + (pixelOffsetX >= TileSize() / 4 ? 1 : 0); }
int32_t Game_Player::AdjustedY() const { return y + (pixelOffsetY >= TileSize() / 4 ? 1 : 0); }

bool Game_Player::Save(SaveStream& stream) const {
  // Writing a character cannot fail.
  (void)Game_Character::Save(stream);
  stream.WriteI32(kFollowers);
  for (const Game_Character& follower : followers) (void)follower.Save(stream);
  stream.WriteU8(followersTogether ? 1 : 0);
  stream.WriteU8(stepRecorded ? 1 : 0);
  stream.WriteI32(static_cast<int32_t>(stepHistory.size()));
  for (const int32_t step : stepHistory) stream.WriteI32(step);
  stream.WriteI32(static_cast<int32_t>(pixelHistoryX.size()));
  for (size_t j = 0; j < pixelHistoryX.size(); ++j) {
    stream.WriteI32(pixelHistoryX[j]);
    // Each move is written as a pair even if the y history is shorter, because Load reads two
    // values for every counted move.
    stream.WriteI32(j < pixelHistoryY.size() ? pixelHistoryY[j] : 0);
  }
  return true;
}

// Fields are overwritten as they are read, so a false return can leave the player partly loaded.
bool Game_Player::Load(SaveStream& stream) {
  constexpr int16_t kVersionPixelHistory = 138;
  if (!Game_Character::Load(stream)) return false;
  // A count is checked against the bytes left before anything is sized by it.
  const auto readCount = [&stream](size_t elementSize) -> int32_t {
    const int32_t count = stream.ReadI32();
    if (stream.read_error) return -1;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow on a huge count.
    // With 40 bytes left and 8 per element, 5 passes and 6 marks the stream as failed.
    if (count < 0 || static_cast<size_t>(count) > stream.Remaining() / elementSize) {
      stream.read_error = true;
      return -1;
    }
    return count;
  };
  // A record takes at least 73 bytes, so 300 bytes left admit a count of 4 at most.
  const int32_t count = readCount(kSmallestCharacterRecord);
  if (count < 0) return false;
  // There are always five followers: records beyond them are read and dropped, missing ones keep their state.
  for (int32_t i = 0; i < count; ++i) {
    Game_Character spare;
    Game_Character& target = i < kFollowers ? followers[static_cast<size_t>(i)] : spare;
    if (!target.Load(stream)) return false;
  }
  const uint8_t together = stream.ReadU8();
  const uint8_t recorded = stream.ReadU8();
  if (stream.read_error) return false;
  // The flags change only once both bytes have been read without error.
  followersTogether = together != 0;
  stepRecorded = recorded != 0;
  const int32_t steps = readCount(sizeof(int32_t));
  if (steps < 0) return false;
  stepHistory.assign(static_cast<size_t>(steps), 0);
  for (int32_t& step : stepHistory) step = stream.ReadI32();
  if (stream.version < kVersionPixelHistory) {
    // Such a save kept no pixel moves; the followers must not repeat those of the game that ran before it.
    pixelHistoryX.clear();
    pixelHistoryY.clear();
    return !stream.read_error;
  }
  const int32_t moves = readCount(2 * sizeof(int32_t));
  if (moves < 0) return false;
  pixelHistoryX.assign(static_cast<size_t>(moves), 0);
  pixelHistoryY.assign(static_cast<size_t>(moves), 0);
  for (size_t j = 0; j < pixelHistoryX.size(); ++j) {
    pixelHistoryX[j] = stream.ReadI32();
    pixelHistoryY[j] = stream.ReadI32();
  }
  return !stream.read_error;
}

// Walking together, the followers copy the current step from togetherDirection and the history
// stays untouched. Otherwise the step goes to index 0 and pushes the older ones back, which lets
// UpdateFollowers find a step by its age. The flag set at the end makes that update move the
// followers once.
void Game_Player::RecordStep(int32_t stepDirection) {
  if (followersTogether) {
    togetherDirection = stepDirection;
  } else {
    stepHistory.insert(stepHistory.begin(), stepDirection);
  }
  stepRecorded = true;
}

void Game_Player::ResetFollowers() {
  for (Game_Character& follower : followers) {
    follower.x = x;
    follower.y = y;
    follower.drawX = drawX;
    follower.drawY = drawY;
    follower.pixelOffsetX = pixelOffsetX;
    follower.pixelOffsetY = pixelOffsetY;
  }
  // Direction 0 stands for no step, so the followers wait until real steps reach their place in
  // the history. At a spacing of 2 the first follower reads index 2 and starts on the player's
  // third step.
  stepHistory.assign(kStepHistoryLength, 0);
  // Both pixel histories are indexed together and must be emptied together.
  pixelHistoryX.clear();
  pixelHistoryY.clear();
}

bool Game_Player::InputAllowed() {
  if (IsMoving() || EventStartLocked() || forcedRoute || g_SceneFlags.messageWindowBusy != 0) return false;
  // A pending transfer blocks input only while one of its two wait flags is set.
  return g_SceneFlags.transfer_pending == 0 || (g_SceneFlags.transfer_wait == 0 && g_SceneFlags.transition_wait == 0);
}

// Takes at most one step from the held keys. The touch test runs before the move because its
// target is computed from the cell the player still stands on. It passes direction 0, which
// switches off the widening TriggerTouchAt does for pixel offsets.
void Game_Player::MoveOneStepByInput() {
  const int32_t s = stepSize;
  const bool turnFirst = !directionFix;
  const InputState& input = g_InputState;
  // Only the request and the try matter: a touch that starts nothing and a blocked step are outcomes.
  const auto step = [&](int32_t stepDirection, int32_t dx, int32_t dy) {
    (void)TriggerTouchAt(x + dx * s, y + dy * s, 0);
    (void)MoveInDirection(stepDirection, turnFirst);
  };
  const auto down = [&] { step(kDirectionDown, 0, 1); };
  const auto left = [&] { step(kDirectionLeft, -1, 0); };
  const auto right = [&] { step(kDirectionRight, 1, 0); };
  const auto up = [&] { step(kDirectionUp, 0, -1); };
  // A straight direction steps only while its own key is still held.
  const auto straight = [&](int32_t direction) {
    switch (direction) {
      case 2:
        if (input.down_held) down();
        break;
      case 4:
        if (input.left_held) left();
        break;
      case 6:
        if (input.right_held) right();
        break;
      case 8:
        if (input.up_held) up();
        break;
      default:
        break;
    }
  };

  switch (g_BasicGameData.options[kOptionInputDirections]) {
    case 8:
      switch (input.direction8) {
        case 1:
          if (input.down_held) {
            // A diagonal needs both of its keys held. When one has been released, the step falls
            // back to the other: direction 1 with only the left key down steps left.
            input.left_held ? step(kDirectionDownLeft, -1, 1) : down();
          } else if (input.left_held) {
            left();
          }
          break;
        case 3:
          if (input.down_held && input.right_held) {
            step(kDirectionDownRight, 1, 1);
          } else if (input.down_held) {
            down();
          } else if (input.right_held) {
            right();
          }
          break;
        case 7:
          if (input.up_held && input.left_held) {
            step(kDirectionUpLeft, -1, -1);
          } else if (input.up_held) {
            up();
          } else if (input.left_held) {
            left();
          }
          break;
        case 9:
          if (input.up_held && input.right_held) {
            step(kDirectionUpRight, 1, -1);
          } else if (input.up_held) {
            up();
          } else if (input.right_held) {
            right();
          }
          break;
        default:
          straight(input.direction8);
          break;
      }
      break;
    case 4:
      straight(input.direction4);
      break;
    default:
      break;
  }
}

// Input is checked at the start for the step and again at the end for the action button, since the
// step, a route or a requested event in between may have changed the answer. With update false,
// only those two input parts run.
void Game_Player::MoveByInput(bool allowInput, bool update) {
  // Taken before input and update, so a step that ends in this frame can still be recognised as an
  // arrival further down.
  const bool wasMoving = IsMoving();
  const int32_t entryX = x;
  const int32_t entryY = y;
  if (allowInput && InputAllowed()) MoveOneStepByInput();
  if (update) {
    if (g_SystemState.party_shadow != loadedShadow) pageBytes[0] = static_cast<uint8_t>(g_SystemState.party_shadow);
    // The flag stays set until the arrival test clears it, so a step that lasts several frames
    // still counts when it ends.
    if (x != entryX || y != entryY) movedThisFrame = true;
    const int32_t oldDrawX = drawX;
    const int32_t oldDrawY = drawY;
    Game_Character::Update();
    pixelStepRecorded = false;
    // Frames without a pixel move add nothing, so the followers halt with the player instead of
    // using up the history.
    if (pixelDoneX != 0 || pixelDoneY != 0) {
      pixelHistoryX.insert(pixelHistoryX.begin(), pixelDoneX);
      pixelHistoryY.insert(pixelHistoryY.begin(), pixelDoneY);
      pixelStepRecorded = true;
    }
    UpdateFollowers();
    // The camera must follow before the wrap: the old draw position belongs to the unwrapped
    // coordinates, and comparing it with a wrapped one would look like a jump across the whole
    // map.
    FollowWithCamera(oldDrawX, oldDrawY);
    WrapAround();
    if ((g_SystemState.keep_moving != 0 || !EventStartLocked()) && moveType == 1) {
      const int64_t frequency = moveFrequency;
      // The wait grows with the square of the frequency value: 2 needs more than 80 counts and 3
      // more than 180.
      if (stopCounter > 20 * frequency * frequency) RunMoveRoute(*this);
    }
    if (forcedRoute) RunMoveRoute(*this);
    if (pixelRequestX != 0 || pixelRequestY != 0) TouchAfterPixelMove();
    if (!IsMoving() || pixelCellChanged != 0) {
      TriggerMask mask{};
      mask[kTriggerAnyTouch] = true;
      // While the player stands still, only kTriggerAnyTouch is offered each frame.
      // kTriggerPlayerTouch joins on arrival or a change of cell, so such an event is not
      // requested again and again under a resting player.
      if (wasMoving || movedThisFrame || pixelCellChanged != 0) {
        mask[kTriggerPlayerTouch] = true;
        movedThisFrame = false;
      }
      (void)TriggerAtPlayer(mask);  // Only the request matters here.
    }
    // Cleared last, because the history, the touch test and the arrival test above all read these
    // values for the current frame.
    pixelMoved = pixelCellChanged = 0;
    pixelRequestX = pixelRequestY = 0;
    pixelDoneX = pixelDoneY = 0;
  }
  if (allowInput && InputAllowed() && g_InputState.confirm_held && g_InputState.confirm_pressed) {
    TriggerMask mask{};
    mask[kTriggerActionButton] = true;
    // Only the requests matter here.
    (void)TriggerAtPlayer(mask);
    (void)TriggerInFront(mask);
  }
}

// Works from the move that was requested, not the one achieved, so pushing against a blocking
// event still touches it and turns the player towards it.
void Game_Player::TouchAfterPixelMove() {
  // A positive offset means the player already reaches into the next cell, so the neighbour to the
  // left or above is one cell nearer. At x = 10, a push left tests cell 9 without an offset and
  // cell 10 with one.
  const int32_t a = pixelOffsetX >= 1 ? 1 : 0;
  const int32_t b = pixelOffsetY >= 1 ? 1 : 0;
  const int32_t rx = pixelRequestX;
  const int32_t ry = pixelRequestY;
  // Only the requests matter here.
  if (rx == 0) {
    if (ry > 0) (void)TriggerTouchAt(x, y + 1, kDirectionDown);
    if (ry < 0) (void)TriggerTouchAt(x, y - 1 + b, kDirectionUp);
  } else if (rx > 0) {
    if (ry == 0) (void)TriggerTouchAt(x + 1, y, kDirectionRight);
    if (ry > 0) (void)TriggerTouchAt(x + 1, y + 1, kDirectionDownRight);
    if (ry < 0) (void)TriggerTouchAt(x + 1, y - 1 + b, kDirectionUpRight);
  } else {
    if (ry == 0) (void)TriggerTouchAt(x - 1 + a, y, kDirectionLeft);
    if (ry > 0) (void)TriggerTouchAt(x - 1 + a, y + 1, kDirectionDownLeft);
    if (ry < 0) (void)TriggerTouchAt(x - 1 + a, y - 1 + b, kDirectionUpLeft);
  }
  FaceByOffset(rx, ry);
}

// Wraps an axis only when the draw position has caught up with the cell, so a step over the edge
// finishes before the player is moved to the other side.
void Game_Player::WrapAround() {
  const int64_t cell = 2 * int64_t{TileSize()};
  const bool locked = g_SystemState.scroll_lock != 0;
  const int32_t width = g_MapState.map.width;
  const int32_t height = g_MapState.map.height;
  // The scroll comes from a save as it stands, a saved map may be 2^24 tiles across and a saved cell lie 2^30 out:
  // the whole turns of the map are counted in 64 bits and taken at once, the draw position and the scroll held to
  // the int range.
  if (g_MapState.wrapX && width > 0 && (x < 0 || x >= 2 * width) && drawX == cell * x) {
    const int32_t period = 2 * width;
    if (!locked) {
      // Player and scroll shift by the same whole turns, so the picture does not jump. With
      // 16-pixel tiles and a width of 20, a cell is 32 draw units and the period 40: x = -1 gives
      // back = -1280, and drawX goes from -32 to 1248, which is 39 * 32.
      const int64_t back = FloorDiv(x, period) * cell * period;
      Shift(drawX, -back);
      Shift(g_MapState.scrollX, -back);
    }
    x = WrapCell(x, true, period);
    // With the scroll locked the view must stay put, so only the player is placed anew, at the
    // wrapped cell.
    if (locked) drawX = Saturate(cell * x);
  }
  if (g_MapState.wrapY && height > 0 && (y < 0 || y >= 2 * height) && drawY == cell * y) {
    const int32_t period = 2 * height;
    if (!locked) {
      const int64_t back = FloorDiv(y, period) * cell * period;
      Shift(drawY, -back);
      Shift(g_MapState.scrollY, -back);
    }
    y = WrapCell(y, true, period);
    if (locked) drawY = Saturate(cell * y);
  }
}

// Must run after the player's own step and pixel move are recorded, since both flags are used up
// here. Each follower takes its move, is updated and then wraps by itself.
void Game_Player::UpdateFollowers() {
  const int32_t spacing = g_SystemState.follower_spacing;
  const bool follow = g_SystemState.followers_follow != 0;
  const int64_t cell = 2 * int64_t{TileSize()};
  for (int32_t i = 0; i < static_cast<int32_t>(followers.size()); ++i) {
    Game_Character& follower = followers[static_cast<size_t>(i)];
    const int32_t n = i + 1;
    if (follow) follower.moveSpeed = moveSpeed;
    const int32_t shadow = i < kFollowers ? g_SystemState.follower_shadows[static_cast<size_t>(i)] : -1;
    // A setting of -1 borrows the party's shadow, -2 and below show none, and other values are
    // used as they are.
    follower.pageBytes[0] = static_cast<uint8_t>(shadow == -1   ? g_SystemState.party_shadow
                                                 : shadow <= -2 ? EventPageData::kNoShadow
                                                                : shadow);
    if (follow) {
      if (stepRecorded) {
        // Index 0 is the player's newest step, so follower n looks n * spacing steps back: at a
        // spacing of 2 the third one reads index 6. An index past the history's end yields
        // direction 0 and the follower stands.
        const int64_t index = n * std::max<int64_t>(1, spacing);  // A script may set any spacing.
        const int32_t stepDirection =
            followersTogether
                ? togetherDirection
                : (index < static_cast<int64_t>(stepHistory.size()) ? stepHistory[static_cast<size_t>(index)] : 0);
        (void)follower.MoveInDirection(stepDirection, true);  // A blocked step is an outcome, not a failure.
      }
      if (pixelStepRecorded) {
        int32_t dx = 0;
        int32_t dy = 0;
        if (followersTogether) {
          if (pixelHistoryX.size() > 1) {
            dx = pixelHistoryX[0];
            dy = pixelHistoryY[0];
          }
        } else {
          // Pixel moves are looked up three times as deep as steps: at a spacing of 2 the first
          // follower reads index 6 and the fifth index 30.
          const int64_t index = n * std::max<int64_t>(1, 3 * int64_t{spacing});
          if (index < static_cast<int64_t>(pixelHistoryX.size())) {
            dx = pixelHistoryX[static_cast<size_t>(index)];
            dy = pixelHistoryY[static_cast<size_t>(index)];
          }
        }
        follower.MoveByPixels(dx, dy);
        // No move to repeat yet has no direction either: the follower keeps its facing.
        if (dx != 0 || dy != 0) follower.FaceByOffset(dx, dy);
      }
    }
    follower.Update();
    const int32_t width = g_MapState.map.width;
    const int32_t height = g_MapState.map.height;
    // The cell may lie 2^30 out and the map's last cell beyond what a draw position holds: the arrival is tested in
    // 64 bits and the new draw position held to the int range.
    if (g_MapState.wrapX && width > 0 && (follower.x < 0 || follower.x >= 2 * width) &&
        follower.drawX == cell * follower.x) {
      // The scroll is left alone here, as WrapAround shifts it with the player and a shift per
      // follower would move the view.
      follower.x = WrapCell(follower.x, true, 2 * width);
      follower.drawX = Saturate(cell * follower.x);
    }
    if (g_MapState.wrapY && height > 0 && (follower.y < 0 || follower.y >= 2 * height) &&
        follower.drawY == cell * follower.y) {
      follower.y = WrapCell(follower.y, true, 2 * height);
      follower.drawY = Saturate(cell * follower.y);
    }
  }
  // One entry leaves for the one RecordStep added, which holds the length steady. The removal
  // waits until the loop is over so that all followers read the same history.
  if (stepRecorded && !followersTogether && !stepHistory.empty()) stepHistory.pop_back();
  stepRecorded = false;
  // The pixel histories are kept to what the last follower can look back on.
  const int64_t pixelLimit = 18 * std::max<int64_t>(1, spacing);
  if (pixelStepRecorded && !followersTogether && static_cast<int64_t>(pixelHistoryX.size()) > pixelLimit) {
    pixelHistoryX.pop_back();
    pixelHistoryY.pop_back();
  }
  pixelStepRecorded = false;
}

// Requests every matching event rather than stopping at the first, so several events sharing a
// cell can all be asked in one call.
bool Game_Player::TriggerAtPlayer(const TriggerMask& mask) {
  if (EventStartLocked()) return false;
  const int32_t k = twoRowCollision ? 1 : 0;
  bool started = false;
  for (Game_Event& event : g_MapState.events) {
    const int32_t r1 = event.RangeX();
    const int32_t r2 = event.RangeY();
    // A character with two-row collision also takes up the row above its cell. A two-row event at
    // y = 11 therefore matches a player at y = 10.
    const bool rows = event.y >= y - r2 - k && event.y <= y + r2 + (event.twoRowCollision ? 1 : 0);
    // With a range of 0, an any-touch event matches from x - 1 to x + 1, while the other kinds
    // need the exact column.
    const int32_t reach = event.trigger == kTriggerAnyTouch ? r1 + 1 : r1;
    const bool columns = x - reach <= event.x && event.x <= x + reach;
    if (MaskHolds(mask, event.trigger) && rows && columns && !Jumping(event)) {
      StartEvent(event);
      started = true;
    }
  }
  return started;
}

// Stops at the first match in list order, unlike TriggerAtPlayer. The cell ahead is tried first,
// and only when nothing there matches does a counter let the test reach further.
bool Game_Player::TriggerInFront(const TriggerMask& mask) {
  if (EventStartLocked()) return false;
  const int32_t f = direction;
  const int32_t s = stepSize;
  const int32_t k = twoRowCollision ? 1 : 0;
  int32_t c = FacesRight(f) ? x + s : FacesLeft(f) ? x - s : x;
  // An offset to the right puts the cell on the left one nearer, as the row correction below does
  // for facing up.
  if (FacesLeft(f) && pixelOffsetX >= 1) ++c;
  // Facing up with two-row collision, the player's own upper row is y - 1, so the first row ahead
  // is y - 2.
  int32_t r = FacesDown(f) ? y + s : FacesUp(f) ? (twoRowCollision ? y - 2 : y - s) : y;
  if (f > 6 && pixelOffsetY > 0) ++r;
  c = WrapCell(c, g_MapState.wrapX, 2 * g_MapState.map.width);
  r = WrapCell(r, g_MapState.wrapY, 2 * g_MapState.map.height);

  const auto eligible = [&mask](Game_Event& event) {
    return MaskHolds(mask, event.trigger) && !Jumping(event) && !event.IsWalkOnEvent();
  };
  // Facing sideways, the player's upper row counts too, so an event beside either row can answer.
  const int32_t u = (f == 4 || f == 5 || f == 6) ? k : 0;
  const int32_t e = ((f == 4 || f == 6) && pixelOffsetY > 0) ? 1 : 0;
  // Facing straight up or down with a sideways offset, the player spans one more column, which is
  // added on the right: c = 10 and a range of 0 accept columns 9 to 12 instead of 9 to 11.
  const int32_t wide = ((f == 2 || f == 8) && pixelOffsetX > 0) ? 1 : 0;
  for (Game_Event& event : g_MapState.events) {
    if (!eligible(event)) continue;
    const int32_t r1 = event.RangeX();
    const int32_t r2 = event.RangeY();
    const bool rows = event.y >= r - r2 - u && event.y <= r + r2 + e + (event.twoRowCollision ? 1 : 0);
    const bool columns = c - r1 - 1 <= event.x && event.x <= c + r1 + 1 + wide;
    if (rows && columns) {
      StartEvent(event);
      return true;
    }
  }

  if (!g_MapState.IsCounterNear(c, r)) return false;
  // Two cells make one tile, so the second search looks a full tile beyond the counter, on both
  // axes for a diagonal facing.
  c += FacesRight(f) ? 2 : FacesLeft(f) ? -2 : 0;
  r += FacesDown(f) ? 2 : FacesUp(f) ? -2 : 0;
  for (Game_Event& event : g_MapState.events) {
    if (!eligible(event)) continue;
    const int32_t r1 = event.RangeX();
    const int32_t r2 = event.RangeY();
    const bool rows = r - r2 <= event.y && event.y <= r + r2 + (event.twoRowCollision ? 1 : 0);
    const bool columns = c - r1 - 1 <= event.x && event.x <= c + r1 + 1;
    if (rows && columns) {
      StartEvent(event);
      return true;
    }
  }
  return false;
}

// Requests every touch event around the given cell. The cell is the caller's target and need not
// be one the player can enter, which is how a solid event gets touched.
bool Game_Player::TriggerTouchAt(int32_t cellX, int32_t cellY, int32_t stepDirection) {
  if (EventStartLocked()) return false;
  const int32_t k = twoRowCollision ? 1 : 0;
  // The extra row and column apply only to straight directions with an offset across the movement;
  // direction 0 and diagonals get neither.
  const int32_t e = ((stepDirection == 4 || stepDirection == 6) && pixelOffsetY > 0) ? 1 : 0;
  const int32_t wide = ((stepDirection == 2 || stepDirection == 8) && pixelOffsetX > 0) ? 1 : 0;
  bool started = false;
  for (Game_Event& event : g_MapState.events) {
    if (event.trigger != kTriggerPlayerTouch && event.trigger != kTriggerAnyTouch) continue;
    if (Jumping(event) || event.IsWalkOnEvent()) continue;
    const int32_t r1 = event.RangeX();
    const int32_t r2 = event.RangeY();
    const bool rows = event.y >= cellY - r2 - k && event.y <= cellY + r2 + e + (event.twoRowCollision ? 1 : 0);
    const bool columns = cellX - r1 - 1 <= event.x && event.x <= cellX + r1 + 1 + wide;
    if (rows && columns) {
      StartEvent(event);
      started = true;
    }
  }
  return started;
}
