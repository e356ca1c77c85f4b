/*
 * Checks the clock functions against the system's own clocks and the wait functions against
 * recorded hook calls. The conversion and timed wait tests call InitPerfCounter first, since until
 * then the recorded frequency is 0 and conversions give 0. Waits are driven through hooks: StepLog
 * notes when the message step runs, and a scripted input hook plays key states over time.
 * StepLog's state is process-wide and nothing here resets it, so the tests depend on not sharing a
 * process.
 */
#include "library/base/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "library/base/traced_lock.h"

namespace ReZev {
namespace {

TEST(Clock, MillisecondCounterIsNonNegativeAndFollowsTheMonotonicClock) {
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  const int counter = GetMilliSecondCounter();
  const uint64_t expected = (static_cast<uint64_t>(before.tv_sec) * 1000 + before.tv_nsec / 1'000'000) & 0x7FFFFFFF;
  EXPECT_GE(counter, 0);
  // The subtraction is unsigned, so a counter behind the expected value turns into a huge number
  // and fails this same bound.
  EXPECT_LE(static_cast<uint64_t>(counter) - expected, 1000u);  // generous: the machine may be busy
}

TEST(Clock, SpansOfTheMillisecondCounterAreCountedAcrossItsWrap) {
  constexpr int kLast = 0x7FFFFFFF;
  // From kLast - 99 there are 99 steps to kLast, one more to 0 and 50 after it, 150 in all. Equal
  // readings span 0, even negative ones.
  const struct {
    int earlier, later, span;
  } cases[] = {{5, 10, 5}, {7, 7, 0}, {kLast - 99, 50, 150}, {kLast, 0, 1}, {0, kLast, kLast}, {-1, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(MilliSecondsBetween(c.earlier, c.later), c.span) << c.earlier << " " << c.later;
  const int now = GetMilliSecondCounter();
  EXPECT_LE(MilliSecondsSince(now), 1000);  // generous: the machine may be busy
}

TEST(Clock, BeforeLibraryStartThePerfCounterIsTheMillisecondClock) {
  // Each test runs in a process of its own, so nothing has recorded a frequency here.
  EXPECT_EQ(GetPerfCounterFrequency(), 0u);
  const uint64_t before = static_cast<uint64_t>(GetMilliSecondCounter());
  // The remainder brings the 64-bit count into the 31-bit range of the millisecond counter, so
  // that the two readings can be compared.
  const uint64_t ticks = GetPerfCounter() % 0x80000000u;
  EXPECT_LE(ticks - before, 1u);
  EXPECT_EQ(PerfCountToMicroSeconds(5), 0u);  // no division by zero
  EXPECT_EQ(PerfCountToNanoSeconds(uint64_t{1} << 50), 0u);
  EXPECT_EQ(MilliSecondsToPerfCount(10), 0u);
}

TEST(Clock, ConversionsAtTheRecordedFrequency) {
  InitPerfCounter();
  const uint64_t frequency = GetPerfCounterFrequency();
  ASSERT_EQ(frequency, 1'000'000'000u);
  EXPECT_EQ(MilliSecondsToPerfCount(1000), frequency);
  EXPECT_EQ(PerfCountToMicroSeconds(frequency), 1'000'000u);
  EXPECT_EQ(PerfCountToNanoSeconds(1), 1u);
  // Both sides of each fast-path limit, and a product that needs all 128 bits, against the compiler's own integers.
  for (const uint64_t ticks :
       {(uint64_t{1} << 40) - 1, uint64_t{1} << 40, (uint64_t{1} << 32) - 1, uint64_t{1} << 32, ~uint64_t{0}}) {
    // At the largest tick count the products exceed 64 bits, and the result in performance counts
    // does too; the cast then keeps its low 64 bits, which the library must match.
    const auto wide = static_cast<unsigned __int128>(ticks);
    EXPECT_EQ(PerfCountToMicroSeconds(ticks), static_cast<uint64_t>(wide * 1'000'000 / frequency)) << ticks;
    EXPECT_EQ(PerfCountToNanoSeconds(ticks), ticks) << ticks;
    EXPECT_EQ(MilliSecondsToPerfCount(ticks), static_cast<uint64_t>(wide * frequency / 1000)) << ticks;
  }
}

TEST(Clock, MicrosecondsAndThePerfCounterAdvanceTogether) {
  InitPerfCounter();
  const uint64_t micro = GetMicroSecondCounter();
  const uint64_t ticks = GetPerfCounter();
  SleepMilliSeconds(10);
  const uint64_t micro_later = GetMicroSecondCounter();
  const uint64_t elapsed = PerfCountToMicroSeconds(GetPerfCounter() - ticks);
  EXPECT_GE(micro_later - micro, 10'000u);
  EXPECT_NEAR(static_cast<double>(micro_later - micro), static_cast<double>(elapsed), 50'000);
}

TEST(Clock, LocalDateTimeAgreesWithTheCLibrary) {
  // Read until no second boundary falls between the two clocks.
  DATEINFO date{};
  time_t now;
  do {
    now = time(nullptr);
    EXPECT_EQ(GetLocalDateTime(&date), 0);
  } while (time(nullptr) != now);
  tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(date.Year, local.tm_year + 1900);
  EXPECT_EQ(date.Mon, local.tm_mon + 1);
  EXPECT_EQ(date.Day, local.tm_mday);
  EXPECT_EQ(date.Hour, local.tm_hour);
  EXPECT_EQ(date.Min, local.tm_min);
  EXPECT_EQ(date.Sec, local.tm_sec);
}

// The message step, recorded with the time of each call.
struct StepLog {
  static inline std::vector<uint64_t> calls;
  static inline size_t end_after = SIZE_MAX;
  static int Step() {
    calls.push_back(GetPerfCounter());
    // The call is counted before the test, so end_after = 1 makes the very first step return -1,
    // the signal that the library is ending.
    return calls.size() >= end_after ? -1 : 0;
  }
};

TEST(Wait, SleepsWithTheMessageStepThenSpinsTheLastFourMilliseconds) {
  InitPerfCounter();
  SetWaitHooks({StepLog::Step, StepLog::Step, nullptr});
  const uint64_t start = GetPerfCounter();
  EXPECT_EQ(WaitMilliSeconds(16), 0);
  const uint64_t end = GetPerfCounter();
  EXPECT_GE(end - start, MilliSecondsToPerfCount(16));
  ASSERT_FALSE(StepLog::calls.empty());
  EXPECT_LT(StepLog::calls.size(), 13u);  // at most one step per millisecond of the sleeping phase
  // 16 ms less the 4 ms spin leaves 12 ms in which the last step may start.
  EXPECT_LT(StepLog::calls.back() - start, MilliSecondsToPerfCount(12));
}

TEST(Wait, ShortWaitsOnlySpin) {
  InitPerfCounter();
  SetWaitHooks({StepLog::Step, StepLog::Step, nullptr});
  const uint64_t start = GetPerfCounter();
  EXPECT_EQ(WaitMilliSeconds(3), 0);
  EXPECT_GE(GetPerfCounter() - start, MilliSecondsToPerfCount(3));
  EXPECT_EQ(WaitMilliSeconds(0), 0);
  EXPECT_TRUE(StepLog::calls.empty());
}

TEST(Wait, TheLibraryEndingCutsTheWaitShort) {
  InitPerfCounter();
  StepLog::end_after = 1;
  SetWaitHooks({StepLog::Step, StepLog::Step, nullptr});
  const uint64_t start = GetPerfCounter();
  // The cut wait also returns 0, so only the elapsed time and the single step show that it ended
  // early.
  EXPECT_EQ(WaitMilliSeconds(1000), 0);
  EXPECT_LT(GetPerfCounter() - start, MilliSecondsToPerfCount(500));
  EXPECT_EQ(StepLog::calls.size(), 1u);
}

TEST(Wait, AnyKeyWaitsForAHeldKeyToBeLetGoThenForANewPress) {
  // Input over time: a key held for three checks, nothing for two, then key 0x41.
  static const std::vector<int> script = {0x20, 0x20, 0x20, 0, 0, 0x41};
  static size_t checks = 0;
  SetWaitHooks({nullptr, [] { return 0; },
                [](int kinds) {
                  EXPECT_EQ(kinds, 7);
                  const int input = script[std::min(checks, script.size() - 1)];
                  ++checks;
                  return input;
                }});
  EXPECT_EQ(WaitAnyKey(), 0x41);
  // Three held, two idle and one pressed make six checks; returning on the held 0x20 would have
  // stopped at one.
  EXPECT_EQ(checks, script.size());
}

}  // namespace
}  // namespace ReZev
