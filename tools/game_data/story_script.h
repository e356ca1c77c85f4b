#pragma once

// A small writer for the sample game's event scripts: each call appends one command at the current indent, and the
// block calls indent what follows them, so that a script reads in the order it runs.

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/event_data.h"
#include "game/script/command_codes.h"
#include "game/state/variable_ids.h"

namespace story {

/// The call id of normal variable `index`, of system variable `index`.
constexpr int32_t Var(int32_t index) { return call_id::kVariableSet + index; }
constexpr int32_t Sys(int32_t index) { return call_id::kSystem + index; }

inline constexpr int32_t kPlayer = -2;
inline constexpr int32_t kMusic = 0, kAmbience = 1, kEffect = 2;
inline constexpr int32_t kTopLeft = 0, kCentre = 1;
inline constexpr int32_t kEqual = 2, kNotEqual = 5;

class Script {
 public:
  /// A message; codes are expanded when it shows.
  Script& Say(std::string text);
  /// Choices answered 2, 3, ... into the cases that follow; `cancel` 1 allows no cancelling.
  Script& Choose(std::vector<std::string> options, int32_t cancel = 1);
  /// The body of the choice case for `answer` (2 for the first choice); closed by `End`.
  Script& Case(int32_t answer);
  /// Runs what follows while normal variable `variable` (operator) `value` holds; closed by `Else` or `End`.
  Script& If(int32_t variable, int32_t op, int32_t value);
  Script& Else();
  /// Closes the innermost if chain or choice.
  Script& End();

  Script& Set(int32_t target, int32_t value);
  Script& Wait(int32_t frames);
  Script& CallCommon(std::string name);

  Script& Sound(int32_t kind, int32_t row, int32_t fade = 0);
  Script& SoundFile(int32_t kind, std::string file, int32_t fade = 0);

  Script& ShowPicture(int32_t id, std::string file, int32_t anchor, int32_t x, int32_t y, int32_t opacity);
  Script& ShowText(int32_t id, std::string text, int32_t anchor, int32_t x, int32_t y);
  Script& MovePicture(int32_t id, int32_t frames, int32_t x, int32_t y, int32_t opacity, int32_t angle = 0);
  Script& Effect(int32_t first, int32_t last, int32_t kind, int32_t a1, int32_t a2, int32_t a3, int32_t frames);
  Script& ErasePictures(int32_t first, int32_t last, int32_t frames);

  /// Moves the party to another map and waits for the frame in which it arrives.
  Script& Transfer(int32_t map, int32_t x, int32_t y);
  Script& Route(int32_t character, std::vector<uint8_t> steps);
  Script& PartyShadow(int32_t shadow);

  Script& Save(int32_t slot);
  Script& Load(int32_t slot);
  Script& DebugText(std::string line);
  Script& ReturnToTitle();
  Script& EndGame();

  /// The commands, ending with the empty line that closes every list.
  std::vector<EventCommand> Commands() const;

 private:
  Script& Add(std::vector<int32_t> numbers, std::vector<std::string> strings = {});

  enum class Block { kChoice, kCaseBody, kIf };

  std::vector<EventCommand> commands_;
  std::vector<Block> blocks_;
  uint8_t indent_ = 0;
};

}  // namespace story
