/*
 * Tests the measuring of the display's refresh interval and the wait before a flip, on a simulated
 * clock that makes the results exact. The library is handed a table of functions that all act on
 * one global state, so sleeping and waiting for a blank move the time forward at once. Each test
 * measures first, then shifts the clock to place the next flip and counts the sleeps.
 */
#include "library/d3d9/d3d9_vsync.h"

#include <gtest/gtest.h>

#include <vector>

namespace ReZev {
namespace {

// A virtual clock in microseconds: blanks every `period` (plus a jitter pattern), sleeps advance it exactly.
struct Virtual {
  uint64_t now = 1'000'000;
  uint64_t period = 16'667;
  std::vector<int64_t> jitter;  // Added to successive blanks, in turn.
  size_t blanks = 0;
  uint64_t slept = 0;
  int sleeps_of_1ms = 0;
};
Virtual g_Virtual;

// The functions read the clock, turn milliseconds into its microseconds, sleep, and wait for a
// blank. They capture nothing, which is why the state is global.
const D3D9VSyncSource kVirtual{
    [] { return g_Virtual.now; }, [](uint64_t ms) { return ms * 1000; },
    [](int ms) {
      g_Virtual.now += static_cast<uint64_t>(ms) * 1000;
      g_Virtual.slept += static_cast<uint64_t>(ms) * 1000;
      if (ms == 1) ++g_Virtual.sleeps_of_1ms;
    },
    [] {
      const int64_t shift = g_Virtual.jitter.empty() ? 0 : g_Virtual.jitter[g_Virtual.blanks % g_Virtual.jitter.size()];
      ++g_Virtual.blanks;
      // This is the first multiple of the period strictly after now: from exactly 16667 it gives
      // 33334, so without jitter a wait always moves the clock.
      const uint64_t next = (g_Virtual.now / g_Virtual.period + 1) * g_Virtual.period;
      g_Virtual.now = static_cast<uint64_t>(static_cast<int64_t>(next) + shift);
    }};

class D3D9VSync : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state is reset before the object is created, so no jitter or counts carry over from the
    // test before.
    g_Virtual = Virtual{};
    Graphics_DDraw_SetSource(&kVirtual);
    ASSERT_EQ(Graphics_DDraw_CreateObject(), 0);
  }
  void TearDown() override {
    Graphics_DDraw_ReleaseObject();
    Graphics_DDraw_SetSource(nullptr);
  }
};

TEST_F(D3D9VSync, ASteadySixtyHertzDisplayMeasuresItsIntervalAndAnEarlyFlipSleepsToShortlyBeforeTheBlank) {
  Graphics_DDraw_MeasureVSyncInterval();
  ASSERT_NE(Graphics_DDraw_VSyncInterval(), kD3D9IntervalNotMeasured);
  EXPECT_NEAR(static_cast<double>(Graphics_DDraw_VSyncInterval()), 16'667.0, 1.0);

  g_Virtual.now += 5'000;  // The next flip comes 5 ms after the last wait.
  g_Virtual.slept = 0;
  g_Virtual.sleeps_of_1ms = 0;
  const uint64_t before = g_Virtual.now;
  Graphics_DDraw_WaitVSync();
  // It sleeps until 3 ms before the interval is up (about 8.7 ms), then waits for the blank.
  EXPECT_GE(g_Virtual.sleeps_of_1ms, 8);
  EXPECT_LE(g_Virtual.sleeps_of_1ms, 9);
  EXPECT_EQ(g_Virtual.now % g_Virtual.period, 0u) << "ends on a blank";
  EXPECT_LT(g_Virtual.now - before, 2 * g_Virtual.period);
}

TEST_F(D3D9VSync, AJitteringDisplayStaysUnmeasuredAndOnlyKeepsAFourMillisecondGap) {
  g_Virtual.jitter = {0, 1500, -1500, 900, -1200};
  Graphics_DDraw_MeasureVSyncInterval();
  EXPECT_EQ(Graphics_DDraw_VSyncInterval(), kD3D9IntervalNotMeasured);
  // The jitter ends once the measurement has failed, so the wait below depends only on the
  // interval being unmeasured.
  g_Virtual.jitter.clear();
  g_Virtual.now += 1'000;
  g_Virtual.sleeps_of_1ms = 0;
  Graphics_DDraw_WaitVSync();
  EXPECT_EQ(g_Virtual.sleeps_of_1ms, 3) << "from 1 ms to the 4 ms gap";
}

TEST_F(D3D9VSync, ALateFlipWaitsAtOnceAndNoObjectMeansNoWait) {
  Graphics_DDraw_MeasureVSyncInterval();
  // 40 ms is well past the interval of about 16.7 ms, so no time is left to sleep away.
  g_Virtual.now += 40'000;
  g_Virtual.sleeps_of_1ms = 0;
  Graphics_DDraw_WaitVSync();
  EXPECT_EQ(g_Virtual.sleeps_of_1ms, 0);

  // TearDown releases again, so a release without an object has to be harmless. The interval
  // measured above must be forgotten as well.
  Graphics_DDraw_ReleaseObject();
  const uint64_t before = g_Virtual.now;
  const size_t blanks = g_Virtual.blanks;
  Graphics_DDraw_MeasureVSyncInterval();
  Graphics_DDraw_WaitVSync();
  EXPECT_EQ(g_Virtual.now, before);
  EXPECT_EQ(g_Virtual.blanks, blanks);
  EXPECT_EQ(Graphics_DDraw_VSyncInterval(), kD3D9IntervalNotMeasured);
}

}  // namespace
}  // namespace ReZev
