#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/map/character.h"

/// Which trigger kinds a trigger test looks at, indexed by trigger kind.
using TriggerMask = std::array<bool, 5>;

/// The character the person playing controls, with the five followers that repeat its steps.
class Game_Player : public Game_Character {
 public:
  static constexpr int32_t kFollowers = 5;
  /// The length `ResetFollowers` gives the step history, which the follower update keeps.
  static constexpr size_t kStepHistoryLength = 100;

  Game_Player();

  /// Becomes fully opaque and drawn normally.
  void Refresh() override;

  /// Writes the player section: the player's record, the five followers', the two flags and the histories.
  [[nodiscard]] bool Save(SaveStream& stream = g_SaveStream) const;
  /// Reads it; false with the stream's read error set when it is cut short. There are always five followers
  /// afterwards: a save that names another count is damaged.
  [[nodiscard]] bool Load(SaveStream& stream = g_SaveStream);

  /// The player's frame: input movement, the character update, the followers, the camera, wrapping, its route and
  /// the arrival and action-button triggers.
  void MoveByInput(bool allowInput, bool update);
  /// Called by every step of the player.
  void RecordStep(int32_t stepDirection);
  /// Puts every follower on the player with a history of 100 standing steps.
  void ResetFollowers();
  void UpdateFollowers();

  /// Start requests of events at the player's cell, in front of it (across a counter), or where it steps to; true
  /// when an event was asked to start, which callers that only make the request leave unread.
  [[nodiscard]] bool TriggerAtPlayer(const TriggerMask& mask);
  [[nodiscard]] bool TriggerInFront(const TriggerMask& mask);
  [[nodiscard]] bool TriggerTouchAt(int32_t x, int32_t y, int32_t stepDirection);

  /// The player's cell raised by one on each axis where its pixel offset reaches a quarter tile.
  [[nodiscard]] int32_t AdjustedX() const;
  [[nodiscard]] int32_t AdjustedY() const;

  bool movedThisFrame = false;
  bool followersTogether = false;
  int32_t togetherDirection = 0;
  std::vector<Game_Character> followers;

 private:
  [[nodiscard]] bool InputAllowed();
  void MoveOneStepByInput();
  void WrapAround();
  void TouchAfterPixelMove();
};

/// The character a reference names: -2 the player, -3 to -7 the followers, 0 and above a map event id; none for
/// -1 and for a missing follower or event.
[[nodiscard]] Game_Character* FindCharacter(int32_t reference);
