#pragma once

// The soak: a long run of the sample game on random keys, with saves, loads, resets to the title and changes of the
// screen mode, window size and frame skip, during which the player reports its live handles and memory; a level
// that keeps rising over the run is a leak.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soak {

/// The steps of a soak as walkthrough text (tools/tour/walkthrough.txt gives the steps), for `frames` frames in
/// all, drawn from `seed`. It plays in rounds: F12 back to the title, then either a new game played to the memory
/// stone and saved there (the walkthrough's own steps up to its shot "save", taken from `walkthrough`) or the saved
/// game continued, then random keys, with a screen-mode, window-size or frame-skip key now and then.
/// `title_frames` are the frames at which each round stands on its title, where the handles and memory in use
/// should come back to the same level round after round.
struct SoakPlan {
  std::string steps;
  std::vector<int64_t> title_frames;
  /// False when the walkthrough has no shot "save" to find the way to the memory stone by.
  bool saves = false;
};
SoakPlan SoakSteps(std::string_view walkthrough, int64_t frames, uint64_t seed);

/// One line of the player's report: the frame it was taken at and its values by name ("resident_kib", "blocks",
/// "block_bytes", and one per kind of handle).
struct Sample {
  int64_t frame = 0;
  std::map<std::string, int64_t> values;
};

/// The report's lines, or nothing with `error` naming the line that is wrong.
std::optional<std::vector<Sample>> ReadReport(std::string_view text, std::string& error);

/// A value whose level rose over the run: its lowest and highest in the first and in the last third of the samples.
struct Growth {
  std::string name;
  int64_t first_low, first_high, last_low, last_high;
};

/// The values that keep growing. The first tenth of the frames is the warm-up and is left out; of the rest, a value
/// grows when both its lowest and its highest in the last third stand above those of the first third by more than
/// its allowance (handles: 4; memory: a tenth, at least 16 MiB of resident memory or 4 MiB of library blocks; block
/// counts: a tenth, at least 500), so that the scenes' own ups and downs pass while a steady climb does not.
std::vector<Growth> GrowingValues(const std::vector<Sample>& samples);

}  // namespace soak
