#pragma once

#include <cstdint>

/// Frames counted over whole seconds of the microsecond clock.
class FrameCounter {
 public:
  /// Counts one frame at `now_us` when `count` is set; the frames of the last full second.
  [[nodiscard]] int32_t Update(uint64_t now_us, bool count);
  [[nodiscard]] int32_t last_second() const { return last_second_; }

 private:
  uint64_t second_start_us_ = 0;
  int32_t this_second_ = 0;
  int32_t last_second_ = 60;
};

/// What the pacer asks of the clock, so that a test can drive it.
struct PacerClock {
  uint64_t (*now_us)() = nullptr;
  void (*sleep_us)(uint64_t) = nullptr;
};

/// Paces the frame loop at 60 frames a second times the frames per update. While the machine keeps up (more than
/// 54 frames measured a second) it sleeps for most of the wait and spins the rest on the microsecond clock until
/// the frame's time has come; when it falls behind it waits on whole milliseconds and lets a late frame skip its
/// drawing, never two in a row, so the game keeps its speed.
class FramePacer {
 public:
  static constexpr uint64_t kFrameMicroseconds = 16650;
  static constexpr int32_t kSmoothRate = 54;
  /// Below this much of the wait left the pacer spins rather than sleeps: a sleep of microseconds ends a little late.
  static constexpr uint64_t kSpinMicroseconds = 200;

  explicit FramePacer(PacerClock clock);

  /// Waits for the next frame; true when that frame should be drawn.
  [[nodiscard]] bool WaitNextFrame(int32_t measured_rate, int32_t frames_per_update);
  [[nodiscard]] uint64_t last_frame_us() const { return last_frame_us_; }
  void Restart();

 private:
  void SleepUntil(uint64_t target_us, bool spin);

  PacerClock clock_;
  uint64_t last_frame_us_ = 0;
  bool skipped_last_ = false;
};

/// The real clock: the library's microsecond counter and a thread sleep.
[[nodiscard]] PacerClock SystemPacerClock();

/// Counts one frame now when `count` is set; the frames of the last full second, as the title bar and scripts show
/// them.
[[nodiscard]] int32_t UpdateFrameCounter(bool count);
