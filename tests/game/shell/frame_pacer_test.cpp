// Frame pacing on a clock the test drives: sleeps for most of the wait, spins the rest, skips late draws.
#include "game/shell/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock that moves only when asked: each sleep adds its length, each reading adds the cost of a spin turn.
struct FakeClock {
  static inline uint64_t now = 0;
  static inline uint64_t spin_cost = 0;
  static inline std::vector<uint64_t> sleeps;
  static uint64_t Now() {
    now += spin_cost;
    return now;
  }
  static void Sleep(uint64_t us) {
    sleeps.push_back(us);
    now += us;
  }
  static PacerClock Clock() { return {Now, Sleep}; }
  static void Reset(uint64_t start) {
    now = start;
    spin_cost = 10;
    sleeps.clear();
  }
};

TEST(FramePacer, AtFullSpeedSleepsMostOfTheWaitAndSpinsToTheFrameTime) {
  FakeClock::Reset(1'000'000);
  FramePacer pacer{FakeClock::Clock()};
  const uint64_t start = pacer.last_frame_us();
  for (int frame = 1; frame <= 5; ++frame) {
    FakeClock::now += 2000;  // the frame's work
    FakeClock::sleeps.clear();
    EXPECT_TRUE(pacer.WaitNextFrame(60, 1));
    EXPECT_EQ(pacer.last_frame_us(), start + frame * FramePacer::kFrameMicroseconds);
    EXPECT_GE(FakeClock::now, pacer.last_frame_us());
    EXPECT_LT(FakeClock::now, pacer.last_frame_us() + 100) << "no oversleeping";
    ASSERT_FALSE(FakeClock::sleeps.empty());
    EXPECT_GE(FakeClock::sleeps[0], FramePacer::kFrameMicroseconds - 2000 - FramePacer::kSpinMicroseconds - 100);
  }
}

TEST(FramePacer, TheFramesPerUpdateStretchTheFrame) {
  FakeClock::Reset(0);
  FramePacer pacer{FakeClock::Clock()};
  const uint64_t start = pacer.last_frame_us();
  EXPECT_TRUE(pacer.WaitNextFrame(60, 2));
  EXPECT_EQ(pacer.last_frame_us(), start + 2 * FramePacer::kFrameMicroseconds);
  EXPECT_TRUE(pacer.WaitNextFrame(60, 0));  // counted as 1
  EXPECT_EQ(pacer.last_frame_us(), start + 3 * FramePacer::kFrameMicroseconds);
}

TEST(FramePacer, WhenSlowALateFrameSkipsItsDrawButNeverTwoInARow) {
  FakeClock::Reset(0);
  FramePacer pacer{FakeClock::Clock()};
  std::vector<bool> draws;
  for (int frame = 0; frame < 6; ++frame) {
    FakeClock::now += 20'000;  // every frame takes longer than its time
    draws.push_back(pacer.WaitNextFrame(40, 1));
  }
  EXPECT_EQ(draws, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST(FramePacer, WhenSlowButOnTimeItWaitsOnWholeMilliseconds) {
  FakeClock::Reset(0);
  FramePacer pacer{FakeClock::Clock()};
  FakeClock::now += 5'000;
  EXPECT_TRUE(pacer.WaitNextFrame(40, 1));
  ASSERT_EQ(FakeClock::sleeps.size(), 1u);
  EXPECT_EQ(FakeClock::sleeps[0] % 1000, 0u);
  EXPECT_GE(FakeClock::now, FramePacer::kFrameMicroseconds);
}

TEST(FrameCounter, CountsTheFramesOfEachWholeSecond) {
  FrameCounter counter;
  uint64_t now = 5'000'000;
  for (int i = 0; i < 30; ++i, now += 33'333) (void)counter.Update(now, true);  // the rate is read below
  EXPECT_EQ(counter.Update(6'000'001, true), 31);
  EXPECT_EQ(counter.last_second(), 31);
  EXPECT_EQ(counter.Update(now + 10'000'000, false), 0);  // a long stall
  EXPECT_EQ(counter.last_second(), 0);
}

}  // namespace
