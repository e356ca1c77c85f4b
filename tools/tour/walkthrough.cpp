#include "walkthrough.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace tour {
namespace {

constexpr int64_t kPressFrames = 2;
// A walkthrough that plays only a part of the game ends this many frames after its steps, so that a shot at the
// end is still drawn.
constexpr int64_t kPartialTailFrames = 2;
// Every tour's game draws the same random numbers.
constexpr uint32_t kRandomSeed = 20261229;

struct KeyName {
  std::string_view name;
  int usage;
};
// The keys a walkthrough may name, by their USB HID usage; Shift and Ctrl are the left ones.
constexpr KeyName kKeys[] = {{"Up", 82}, {"Down", 81}, {"Left", 80},   {"Right", 79},     {"Return", 40}, {"Space", 44},
                             {"Z", 29},  {"X", 27},    {"Escape", 41}, {"Backspace", 42}, {"Shift", 225}, {"Ctrl", 224},
                             {"F4", 61}, {"F5", 62},   {"F11", 68},    {"F12", 69}};

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!(line = Trimmed(line)).empty()) {
    const size_t end = std::min(line.find_first_of(" \t"), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

std::optional<int64_t> FrameCount(std::string_view word) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || value < 1) return std::nullopt;
  return value;
}

std::optional<int> KeyUsage(std::string_view name) {
  for (const KeyName& key : kKeys) {
    if (key.name == name) return key.usage;
  }
  return std::nullopt;
}

std::string KeyList() {
  std::string list;
  for (const KeyName& key : kKeys) list += (list.empty() ? "" : ", ") + std::string{key.name};
  return list;
}

// A shot becomes a file in the output folder: its name stays inside it and visible.
bool PlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

class Reader {
 public:
  // An empty text when the step is well formed, else what is wrong with it.
  std::string Step(const std::vector<std::string_view>& words, int line) {
    const std::string_view kind = words.front();
    if (plan_.expects_ending) return "\"expect-ending\" must be the last step";
    if (kind == "wait") {
      const auto frames = words.size() == 2 ? FrameCount(words[1]) : std::nullopt;
      if (!frames) return "\"wait N\" takes a number of frames, 1 or more";
      plan_.frames += *frames;
    } else if (kind == "press" || kind == "hold") {
      return Key(words, line);
    } else if (kind == "shot") {
      if (words.size() != 2 || !PlainFileName(words[1])) {
        return "\"shot NAME\" takes one name of letters, digits, \"-\", \"_\" and \".\"";
      }
      if (!shot_names_.insert(std::string{words[1]}).second)
        return "a shot named " + std::string{words[1]} + " came before";
      plan_.shots.push_back({plan_.frames, std::string{words[1]}});
    } else if (kind == "expect-ending") {
      if (words.size() != 1) return "\"expect-ending\" takes nothing after it";
      plan_.expects_ending = true;
    } else {
      return "unknown step \"" + std::string{kind} + "\"";
    }
    return {};
  }

  Plan Take() { return std::move(plan_); }

 private:
  std::string Key(const std::vector<std::string_view>& words, int line) {
    const bool press = words.front() == "press";
    const size_t wanted = press ? 2 : 3;
    if (words.size() != wanted) return press ? "\"press KEY\" takes one key" : "\"hold KEY N\" takes a key and frames";
    const std::optional<int> usage = KeyUsage(words[1]);
    if (!usage) return "unknown key \"" + std::string{words[1]} + "\"; the keys are " + KeyList();
    const auto frames = press ? std::optional<int64_t>{kPressFrames} : FrameCount(words[2]);
    if (!frames) return "\"hold KEY N\" takes a number of frames, 1 or more";

    // The same key let go in this very frame: a hold goes on holding it, but a press would not be seen as one.
    const auto last = last_up_.find(*usage);
    const bool continues = last != last_up_.end() && plan_.keys[last->second.index].frame == plan_.frames;
    if (continues && press) {
      return std::string{words[1]} + " is still down from line " + std::to_string(last->second.line) +
             ", so the game would not see a new press: wait a frame between them";
    }
    if (continues) {
      plan_.keys[last->second.index].frame = plan_.frames + *frames;
    } else {
      plan_.keys.push_back({plan_.frames, *usage, true});
      plan_.keys.push_back({plan_.frames + *frames, *usage, false});
    }
    last_up_[*usage] = {continues ? last->second.index : plan_.keys.size() - 1, line};
    plan_.frames += *frames;
    return {};
  }

  struct LastUp {
    size_t index;  // In `plan_.keys`.
    int line;
  };
  Plan plan_;
  std::map<int, LastUp> last_up_;
  std::set<std::string> shot_names_;
};

}  // namespace

std::optional<Plan> ReadWalkthrough(std::string_view text, std::string& error) {
  Reader reader;
  int line = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view content = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line;
    content = content.substr(0, std::min(content.find('#'), content.size()));
    const std::vector<std::string_view> words = Words(content);
    if (words.empty()) continue;
    if (std::string problem = reader.Step(words, line); !problem.empty()) {
      error = "walkthrough line " + std::to_string(line) + ": " + problem;
      return std::nullopt;
    }
  }
  Plan plan = reader.Take();
  std::ranges::stable_sort(plan.keys, [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
  return plan;
}

std::string ScheduleText(const Plan& plan, const std::string& output, const Bounds& bounds) {
  std::string text = "# The tour's schedule, made from its walkthrough.\noutput " + output + "\nseed " +
                     std::to_string(kRandomSeed) + "\n";
  for (const KeyChange& key : plan.keys) {
    text += (key.down ? "down " : "up ") + std::to_string(key.frame) + " " + std::to_string(key.usage) + "\n";
  }
  for (const Shot& shot : plan.shots) text += "shot " + std::to_string(shot.frame) + " " + shot.name + "\n";
  if (plan.expects_ending) {
    // The mark may come before the last steps (a game that goes on to its title after it): they still play.
    text += "close-after-line " + std::to_string(plan.frames) + " " + std::to_string(bounds.exit_frames) + " " +
            std::string{kEndingMark} + "\n";
    text += "close " + std::to_string(plan.frames + bounds.ending_frames + bounds.exit_frames) + "\n";
  } else {
    text += "close " + std::to_string(plan.frames + kPartialTailFrames) + "\n";
  }
  return text;
}

}  // namespace tour
