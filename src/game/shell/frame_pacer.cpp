/*
 * Counts frames per second and keeps the frame loop to a steady beat. The pacer sets each target
 * from the previous target, not from the moment it woke, so small delays do not add up. The
 * measured rate handed in chooses between precise waiting and coarse waiting with skips.
 */
#include "game/shell/frame_pacer.h"

#include <chrono>
#include <thread>

#include "library/base/clock.h"

int32_t FrameCounter::Update(uint64_t now_us, bool count) {
  constexpr uint64_t kSecond = 1'000'000;
  // Zero means that no second has begun; the first call begins it.
  if (second_start_us_ == 0) second_start_us_ = now_us;
  if (count) ++this_second_;
  // A call 1.2 seconds after the start moves the start on by exactly one second, so the boundaries
  // do not drift.
  if (now_us - second_start_us_ >= kSecond) {
    last_second_ = this_second_;
    this_second_ = 0;
    // A long stall starts a new second rather than reporting several empty ones.
    second_start_us_ = now_us - second_start_us_ >= 2 * kSecond ? now_us : second_start_us_ + kSecond;
  }
  return last_second_;
}

FramePacer::FramePacer(PacerClock clock) : clock_{clock} { Restart(); }

void FramePacer::Restart() {
  last_frame_us_ = clock_.now_us();
  skipped_last_ = false;
}

void FramePacer::SleepUntil(uint64_t target_us, bool spin) {
  for (uint64_t now = clock_.now_us(); now < target_us; now = clock_.now_us()) {
    const uint64_t left = target_us - now;
    // 1200 microseconds left become one sleep of 2000: rounding up keeps it from aiming short of
    // the target.
    if (!spin) {
      // Whole milliseconds, as a coarse timer would give.
      clock_.sleep_us((left + 999) / 1000 * 1000);
      return;
    }
    // An early wake-up only leads to another round; the last stretch loops without sleeping.
    if (left > kSpinMicroseconds) clock_.sleep_us(left - kSpinMicroseconds);
  }
}

bool FramePacer::WaitNextFrame(int32_t measured_rate, int32_t frames_per_update) {
  // Values below 1 count as 1, which also keeps a negative one from wrapping in the unsigned
  // product. A value of 2 gives 33300 microseconds.
  const uint64_t period = kFrameMicroseconds * static_cast<uint64_t>(frames_per_update < 1 ? 1 : frames_per_update);
  const uint64_t target = last_frame_us_ + period;
  const uint64_t now = clock_.now_us();

  if (measured_rate > kSmoothRate) {
    SleepUntil(target, /*spin=*/true);
    // A frame that came much too late starts the timing anew rather than rushing to catch up.
    last_frame_us_ = now > target + period ? now : target;
    skipped_last_ = false;
    return true;
  }

  // A late frame moves the beat on by one period and returns without waiting. The flag makes the
  // next call wait and draw, however late it is.
  if (now > target && !skipped_last_) {
    last_frame_us_ = target;
    skipped_last_ = true;
    return false;
  }
  SleepUntil(target, /*spin=*/false);
  last_frame_us_ = now > target + period ? now : target;
  skipped_last_ = false;
  return true;
}

PacerClock SystemPacerClock() {
  return {[] { return ReZev::GetMicroSecondCounter(); },
          [](uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }};
}

int32_t UpdateFrameCounter(bool count) {
  // One counter serves all callers; passing false reads the rate without adding a frame.
  static FrameCounter counter;
  return counter.Update(ReZev::GetMicroSecondCounter(), count);
}
