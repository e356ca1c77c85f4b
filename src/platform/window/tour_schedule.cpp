/*
 * Parses the text of a tour schedule and plays the result back against a count of frames.
 * ParseTourSchedule reads line by line, stops at the first bad entry and ends by sorting the timed
 * lists, because playback walks keys and shots with indices that move only forward and searches
 * the report frames as a sorted list. Advance is the one place where the frame count moves; shots,
 * reports and the close request are judged against that count, so their answers depend on whether
 * Advance has run yet for the frame.
 */
#include "platform/window/tour_schedule.h"

#include <algorithm>
#include <charconv>

namespace platform {
namespace {

[[nodiscard]] std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of `rest`, which then holds what follows it.
[[nodiscard]] std::string_view TakeWord(std::string_view& rest) {
  rest = Trimmed(rest);
  // Without a blank the search gives npos; capping it at the size keeps the second substr from
  // throwing and leaves `rest` empty.
  const size_t end = std::min(rest.find_first_of(" \t"), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest = Trimmed(rest.substr(end));
  return word;
}

[[nodiscard]] std::optional<int64_t> Count(std::string_view word) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must fill the whole word: "12x", an empty word, a negative number and one too large
  // for 64 bits are refused.
  if (error != std::errc{} || end != word.data() + word.size() || value < 0) return std::nullopt;
  return value;
}

// A shot's name becomes a file name in the output folder, so it may not leave it or hide.
[[nodiscard]] bool PlainFileName(std::string_view name) {
  // Refusing a leading dot also rules out ".."; a slash fails the test below.
  if (name.empty() || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Reads one entry into `schedule`; an empty text when it is well formed, else what is wrong with it.
[[nodiscard]] std::string ParseEntry(std::string_view line, TourSchedule& schedule) {
  std::string_view rest = line;
  const std::string_view kind = TakeWord(rest);
  if (kind == "output") {
    if (rest.empty() || rest.front() != '/') return "the output folder must be an absolute path";
    schedule.output = std::string{rest};
    return {};
  }
  if (kind == "seed") {
    constexpr int64_t kLargestSeed = 2147483646;  // The random state stays inside the generator's modulus.
    const std::optional<int64_t> seed = Count(rest);
    if (!seed || *seed == 0 || *seed > kLargestSeed) return "a seed is a number from 1 to 2147483646";
    schedule.seed = static_cast<uint32_t>(*seed);
    return {};
  }
  // The frame is read before the kind is checked, so an unknown word with no number after it is
  // reported as lacking a frame count.
  const std::optional<int64_t> frame = Count(TakeWord(rest));
  if (!frame) return "a frame count must follow \"" + std::string{kind} + "\"";
  if (kind == "down" || kind == "up") {
    const std::optional<int64_t> usage = Count(TakeWord(rest));
    // Playback uses the usage as an index into `held_` without a check of its own, so the upper
    // limit here is what keeps it in range.
    if (!usage || *usage == 0 || *usage >= kKeyUsageCount || !rest.empty()) return "a key's usage must follow";
    schedule.keys.push_back({*frame, static_cast<int>(*usage), kind == "down"});
  } else if (kind == "shot") {
    if (!PlainFileName(rest)) return "a shot's name is letters, digits, \"-\", \"_\" and \".\"";
    schedule.shots.push_back({*frame, std::string{rest}});
  } else if (kind == "report-every") {
    if (*frame == 0 || !rest.empty()) return "\"report-every\" takes one frame count above 0";
    schedule.report_every = *frame;
  } else if (kind == "report") {
    if (!rest.empty()) return "\"report\" takes only a frame count";
    schedule.report_frames.push_back(*frame);
  } else if (kind == "close") {
    if (!rest.empty()) return "\"close\" takes only a frame count";
    schedule.close_frame = *frame;
  } else if (kind == "close-after-line") {
    const std::optional<int64_t> frames = Count(TakeWord(rest));
    if (!frames) return "\"close-after-line\" takes two frame counts";
    if (rest.empty()) return "the line to wait for must follow";
    schedule.close_after_line_from = *frame;
    schedule.close_after_line_frames = *frames;
    schedule.close_line = std::string{rest};
  } else {
    return "unknown entry \"" + std::string{kind} + "\"";
  }
  return {};
}

}  // namespace

std::optional<TourSchedule> ParseTourSchedule(std::string_view text, std::string& error) {
  TourSchedule schedule;
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines count as well, so the number matches the line in the text.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    if (std::string problem = ParseEntry(line, schedule); !problem.empty()) {
      error = "tour schedule line " + std::to_string(number) + ": " + problem;
      return std::nullopt;
    }
  }
  if (schedule.output.empty()) {
    error = "the tour schedule names no output folder";
    return std::nullopt;
  }
  const auto by_frame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
  // Stable, so that "down 5 4" followed by "up 5 4" stays in that order and leaves the key up.
  std::ranges::stable_sort(schedule.keys, by_frame);
  std::ranges::stable_sort(schedule.shots, by_frame);
  std::ranges::sort(schedule.report_frames);
  return schedule;
}

TourPlayback::TourPlayback(TourSchedule schedule) : schedule_{std::move(schedule)} { ApplyKeysUpTo(0); }

void TourPlayback::ApplyKeysUpTo(int64_t frame) {
  for (; next_key_ < schedule_.keys.size() && schedule_.keys[next_key_].frame <= frame; ++next_key_) {
    const TourSchedule::KeyChange& change = schedule_.keys[next_key_];
    held_[static_cast<size_t>(change.usage)] = change.down ? 1 : 0;
  }
}

void TourPlayback::Advance() { ApplyKeysUpTo(++frames_); }

std::vector<std::string> TourPlayback::TakeShots() {
  std::vector<std::string> due;
  // The frame just drawn is frame `frames_`: it shows what the steps before a shot at `frames_ - 1` or earlier did.
  for (; next_shot_ < schedule_.shots.size() && schedule_.shots[next_shot_].frame < frames_; ++next_shot_) {
    due.push_back(schedule_.shots[next_shot_].name);
  }
  return due;
}

void TourPlayback::NoteDebugText(std::string_view text) {
  if (!schedule_.close_after_line_frames || line_seen_frame_) return;
  partial_line_.append(text);
  // What follows the last newline stays for the next call, so "Rea" and then "dy\n" match "Ready".
  for (size_t end; (end = partial_line_.find('\n')) != std::string::npos; partial_line_.erase(0, end + 1)) {
    if (Trimmed(std::string_view{partial_line_}.substr(0, end)) == schedule_.close_line) {
      line_seen_frame_ = frames_;
      partial_line_.clear();
      return;
    }
  }
}

bool TourPlayback::ReportDue() const {
  // The test above 0 also keeps the remainder from dividing by zero. At frame 0 the remainder is
  // 0, so a report is due before the first Advance.
  return (schedule_.report_every > 0 && frames_ % schedule_.report_every == 0) ||
         std::ranges::binary_search(schedule_.report_frames, frames_);
}

// Either way of closing is enough. With FROM 100 and FRAMES 30, a line seen at frame 40 closes at
// 130 and one seen at 150 closes at 180. `line_seen_frame_` is set only when
// `close_after_line_frames` has a value, so the last line can read it.
bool TourPlayback::CloseDue() const {
  if (schedule_.close_frame && frames_ >= *schedule_.close_frame) return true;
  if (!line_seen_frame_) return false;
  // The steps that come after the line still play.
  return frames_ >= std::max(*line_seen_frame_, schedule_.close_after_line_from) + *schedule_.close_after_line_frames;
}

}  // namespace platform
