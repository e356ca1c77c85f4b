#pragma once

// The walkthrough of a tour (walkthrough.txt describes its steps) and the player's schedule made from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tour {

/// A key change or a shot, at the number of frames that have passed before it.
struct KeyChange {
  int64_t frame;
  int usage;  // USB HID
  bool down;
};
struct Shot {
  int64_t frame;
  std::string name;
};

/// What the walkthrough asks for, in frames.
struct Plan {
  std::vector<KeyChange> keys;
  std::vector<Shot> shots;
  /// The frames that the steps take.
  int64_t frames = 0;
  /// The walkthrough ends with "expect-ending": the game is to reach its ending mark.
  bool expects_ending = false;
};

/// The plan of a walkthrough, or nothing with `error` naming the line and what is wrong with it.
std::optional<Plan> ReadWalkthrough(std::string_view text, std::string& error);

/// How long the player is given after the last step, in frames.
struct Bounds {
  int64_t ending_frames = 3600;  // To show the ending mark.
  int64_t exit_frames = 600;     // After the mark (or after the steps, when no ending is expected), to end by itself.
};

/// The debug text line that marks the end of the game.
inline constexpr std::string_view kEndingMark = "The end of the sample game.";

/// The schedule that the player reads: the plan's keys and shots, shots written to `output`, and the window closed
/// when the game has not ended by itself within the bounds.
std::string ScheduleText(const Plan& plan, const std::string& output, const Bounds& bounds);

}  // namespace tour
