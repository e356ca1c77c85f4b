#pragma once

// The schedule of a tour and its playback, frame by frame. Private to the window folder, apart from the tests:
// callers use tour_input.h.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/input_devices.h"

namespace platform {

/// A tour schedule as its text gives it. Times count the frames that have read their input before the entry
/// takes effect: a key that goes down at 0 is held in the first frame.
///
///     output FOLDER                  where the shots and the debug text go (an absolute path)
///     down FRAME USAGE               a key, by its USB HID usage, goes down
///     up FRAME USAGE                 and up again
///     shot FRAME NAME                the first frame drawn after FRAME frames is written as FOLDER/NAME.png
///     close FRAME                    the window is asked to close once FRAME frames have passed
///     close-after-line FROM FRAMES TEXT
///                                    or FRAMES frames after both FROM frames have passed and the debug text has
///                                    shown the line TEXT
///     seed NUMBER                    the game's random numbers start from NUMBER (1 to 2147483646)
///     report-every FRAMES            every FRAMES frames (from the first), a line of the player's live handles and
///                                    memory is added to FOLDER/Report.txt
///     report FRAME                   and once FRAME frames have passed
///
/// Entries may come in any order; those of one frame take effect in the order given. "#" starts a comment line.
struct TourSchedule {
  struct KeyChange {
    int64_t frame;
    int usage;
    bool down;
  };
  struct Shot {
    int64_t frame;
    std::string name;
  };
  std::string output;
  std::vector<KeyChange> keys;
  std::vector<Shot> shots;
  std::optional<int64_t> close_frame;
  int64_t close_after_line_from = 0;
  std::optional<int64_t> close_after_line_frames;
  std::string close_line;
  std::optional<uint32_t> seed;
  int64_t report_every = 0;  // 0: none every so many frames.
  std::vector<int64_t> report_frames;
};

/// The schedule, or nothing with `error` naming the line that is wrong and why.
[[nodiscard]] std::optional<TourSchedule> ParseTourSchedule(std::string_view text, std::string& error);

/// Where a tour is: the frames passed, the keys held in the next frame, the shots still to take and whether the
/// window should close.
class TourPlayback {
 public:
  [[nodiscard]] explicit TourPlayback(TourSchedule schedule);

  /// The keys that the frame about to run reads, by USB HID usage.
  [[nodiscard]] const std::array<uint8_t, kKeyUsageCount>& held() const { return held_; }
  /// Frames that have read their input so far.
  [[nodiscard]] int64_t frames_passed() const { return frames_; }
  [[nodiscard]] const std::string& output() const { return schedule_.output; }
  [[nodiscard]] std::optional<uint32_t> seed() const { return schedule_.seed; }

  /// One frame has read its input; the keys of the next one take effect.
  void Advance();
  /// After a frame is drawn: the names of the shots now due, each given once.
  [[nodiscard]] std::vector<std::string> TakeShots();
  /// More of the debug text, as it grows; lines may be split across calls.
  void NoteDebugText(std::string_view text);
  /// True when the frame about to run is one whose handles and memory the schedule wants reported.
  [[nodiscard]] bool ReportDue() const;
  /// True once the schedule asks for the window to close.
  [[nodiscard]] bool CloseDue() const;

 private:
  void ApplyKeysUpTo(int64_t frame);

  TourSchedule schedule_;
  std::array<uint8_t, kKeyUsageCount> held_{};
  int64_t frames_ = 0;
  size_t next_key_ = 0;
  size_t next_shot_ = 0;
  std::string partial_line_;
  std::optional<int64_t> line_seen_frame_;
};

/// The tour of this run, or null when none runs (tour_input.h says when one does).
[[nodiscard]] TourPlayback* ActiveTour();
/// True once, when the tour of this run wants the window closed.
[[nodiscard]] bool TakeTourCloseRequest();

}  // namespace platform
