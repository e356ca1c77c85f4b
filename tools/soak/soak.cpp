#include "soak.h"

#include <algorithm>
#include <charconv>
#include <random>

#include "walkthrough.h"

namespace soak {
namespace {

// Frames of random keys in a round, after its way back to the title and its save or load.
constexpr int64_t kRandomFramesLeast = 1200, kRandomFramesMore = 1200;
// Frames after F12 when the title has faded in and waits for its choice (both legs wait 150 frames first).
constexpr int64_t kTitleFrame = 140;
// After the title's choice of "Continue", the loaded game has come up.
constexpr std::string_view kContinueSteps = "wait 150\npress Down\nwait 4\npress Return\nwait 60\n";
// After the save, the stone's last message is closed.
constexpr std::string_view kAfterSaveSteps = "wait 2\npress Return\nwait 20\n";
constexpr std::string_view kSaveShot = "save";
constexpr std::string_view kArrows[] = {"Up", "Down", "Left", "Right"};
// Keys that are pressed in random play, each as often as it stands here: confirming, cancelling and the menus.
constexpr std::string_view kPressed[] = {"Return", "Return", "Return", "Return", "Space", "Z", "X", "X", "Escape"};
// The player's own keys: window size, frame skip, screen mode.
constexpr std::string_view kModeKeys[] = {"F4", "F5", "F11"};

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The walkthrough's steps from the start up to its shot of the save, without shots or comments: a new game from the
// title, played to the memory stone and saved.
std::string SaveSteps(std::string_view walkthrough) {
  std::string steps;
  while (!walkthrough.empty()) {
    const size_t end = std::min(walkthrough.find('\n'), walkthrough.size());
    const std::string_view line = Trimmed(walkthrough.substr(0, end));
    walkthrough.remove_prefix(std::min(end + 1, walkthrough.size()));
    if (line.starts_with("shot ")) {
      if (Trimmed(line.substr(5)) == kSaveShot) return steps + std::string{kAfterSaveSteps};
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    steps += std::string{line} + "\n";
  }
  return {};  // A walkthrough that never saves.
}

int64_t FramesOf(const std::string& steps) {
  std::string error;
  const std::optional<tour::Plan> plan = tour::ReadWalkthrough(steps, error);
  return plan ? plan->frames : 0;
}

class RandomPlay {
 public:
  explicit RandomPlay(uint64_t seed) : random_{seed} {}

  /// Random steps for `frames` frames, with `mode_changes` of the player's own keys among them.
  std::string Steps(int64_t frames, int mode_changes) {
    std::vector<int64_t> mode_frames;
    for (int i = 0; i < mode_changes; ++i) mode_frames.push_back(Below(frames));
    std::ranges::sort(mode_frames);
    std::string steps;
    int64_t passed = 0;
    size_t next_mode = 0;
    while (passed < frames) {
      const int64_t left = frames - passed;
      if (next_mode < mode_frames.size() && passed >= mode_frames[next_mode] && left >= 3) {
        ++next_mode;
        steps += Press(kModeKeys[Below(std::size(kModeKeys))]);
        passed += 3;
        continue;
      }
      const int64_t roll = Below(100);
      if (roll < 45 && left >= 4) {
        const int64_t hold = std::min<int64_t>(4 + Below(61), left - 1);
        steps += "hold " + std::string{kArrows[Below(std::size(kArrows))]} + " " + std::to_string(hold) + "\nwait 1\n";
        passed += hold + 1;
      } else if (roll < 85 && left >= 3) {
        steps += Press(kPressed[Below(std::size(kPressed))]);
        passed += 3;
      } else {
        const int64_t wait = std::min<int64_t>(1 + Below(40), left);
        steps += "wait " + std::to_string(wait) + "\n";
        passed += wait;
      }
    }
    return steps;
  }

  int64_t Below(uint64_t bound) { return static_cast<int64_t>(random_() % bound); }

 private:
  // A press and the frame that lets the key be pressed again.
  static std::string Press(std::string_view key) { return "press " + std::string{key} + "\nwait 1\n"; }

  std::mt19937_64 random_;
};

}  // namespace

SoakPlan SoakSteps(std::string_view walkthrough, int64_t frames, uint64_t seed) {
  const std::string save = SaveSteps(walkthrough);
  const int64_t save_frames = FramesOf(save);
  const int64_t continue_frames = FramesOf(std::string{kContinueSteps});
  RandomPlay play{seed};
  SoakPlan plan;
  plan.saves = save_frames > 0;
  std::string& steps = plan.steps;
  steps = "# A soak of " + std::to_string(frames) + " frames from the seed " + std::to_string(seed) + ".\n";
  int64_t passed = 0;
  for (int round = 0; passed < frames; ++round) {
    steps += "# Round " + std::to_string(round + 1) + ".\n";
    // Back to the title from wherever random play left the game.
    if (frames - passed < 3) {
      steps += "wait " + std::to_string(frames - passed) + "\n";
      break;
    }
    steps += "press F12\nwait 1\n";
    passed += 3;
    const bool saving = round % 2 == 0 && save_frames > 0;
    const int64_t leg = saving ? save_frames : continue_frames;
    if (frames - passed >= leg) {
      plan.title_frames.push_back(passed + kTitleFrame);
      steps += saving ? save : std::string{kContinueSteps};
      passed += leg;
    }
    const int64_t random = std::min(kRandomFramesLeast + play.Below(kRandomFramesMore), frames - passed);
    if (random > 0) steps += play.Steps(random, static_cast<int>(play.Below(4)));
    passed += random;
  }
  return plan;
}

std::optional<std::vector<Sample>> ReadReport(std::string_view text, std::string& error) {
  std::vector<Sample> samples;
  for (int number = 1; !text.empty(); ++number) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    Sample sample;
    bool has_frame = false;
    while (!(line = Trimmed(line)).empty()) {
      const size_t stop = std::min(line.find(' '), line.size());
      const std::string_view word = line.substr(0, stop);
      line.remove_prefix(stop);
      const size_t equals = word.find('=');
      int64_t value = 0;
      const char* last = word.data() + word.size();
      if (equals == std::string_view::npos || equals == 0 ||
          std::from_chars(word.data() + equals + 1, last, value) != std::from_chars_result{last, std::errc{}}) {
        error = "report line " + std::to_string(number) + ": \"" + std::string{word} + "\" is not NAME=NUMBER";
        return std::nullopt;
      }
      const std::string name{word.substr(0, equals)};
      if (name == "frame") {
        sample.frame = value;
        has_frame = true;
      } else {
        sample.values[name] = value;
      }
    }
    if (!has_frame) {
      error = "report line " + std::to_string(number) + " gives no frame";
      return std::nullopt;
    }
    samples.push_back(std::move(sample));
  }
  return samples;
}

std::vector<Growth> GrowingValues(const std::vector<Sample>& samples) {
  if (samples.empty()) return {};
  const int64_t warm_up = samples.back().frame / 10;
  std::vector<const Sample*> kept;
  for (const Sample& sample : samples) {
    if (sample.frame >= warm_up) kept.push_back(&sample);
  }
  const size_t third = kept.size() / 3;
  if (third == 0) return {};
  const auto allowance = [](const std::string& name, int64_t level) -> int64_t {
    if (name == "resident_kib") return std::max<int64_t>(16 * 1024, level / 10);
    if (name == "block_bytes") return std::max<int64_t>(4 << 20, level / 10);
    if (name == "blocks") return std::max<int64_t>(500, level / 10);
    return 4;
  };
  std::vector<Growth> growing;
  for (const auto& [name, unused] : kept.front()->values) {
    const auto range = [&, &name = name](size_t from, size_t to) {
      int64_t low = INT64_MAX, high = INT64_MIN;
      for (size_t i = from; i < to; ++i) {
        const auto found = kept[i]->values.find(name);
        const int64_t value = found == kept[i]->values.end() ? 0 : found->second;
        low = std::min(low, value);
        high = std::max(high, value);
      }
      return std::pair{low, high};
    };
    const auto [first_low, first_high] = range(0, third);
    const auto [last_low, last_high] = range(kept.size() - third, kept.size());
    const int64_t slack = allowance(name, first_high);
    if (last_low > first_low + slack && last_high > first_high + slack) {
      growing.push_back({name, first_low, first_high, last_low, last_high});
    }
  }
  return growing;
}

}  // namespace soak
