/*
 * Reads the platform's monotonic clocks through the system-function table, converts between
 * counter ticks and time, and builds the waits on top. `InitPerfCounter` records the frequency
 * that the conversions use and that selects the nanosecond clock over the millisecond one. The
 * waits run the installed hooks between short sleeps and stop early when a hook returns a negative
 * value.
 */
#include "library/base/clock.h"

#include <atomic>

#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/base/wide_arithmetic.h"
#include "platform/system/clock.h"

namespace ReZev {
namespace {

// Keeps the cast to int non-negative, which leaves -1 free to mean that there is no clock.
constexpr uint32_t kMilliSecondMask = 0x7FFFFFFF;
constexpr int kSpinMilliSeconds = 4;
constexpr int kAnyKeyPadOrMouse = 7;

struct ClockState {
  std::atomic<uint64_t> frequency{0};
  std::atomic<bool> has_perf_counter{false};
  WaitHooks hooks{};
};

ClockState clocks;

[[nodiscard]] uint64_t Frequency() { return clocks.frequency.load(std::memory_order_relaxed); }
[[nodiscard]] bool HasPerfCounter() { return clocks.has_perf_counter.load(std::memory_order_relaxed); }

// The product is kept in 128 bits, so it cannot overflow before the division. The frequency must
// not be 0; callers check first.
[[nodiscard]] uint64_t ScaleTicks(uint64_t ticks, uint64_t multiplier) {
  return Divide128By64(Multiply64To128(ticks, multiplier), Frequency());
}

// A missing step counts as not ended, so a wait without hooks runs its full time.
[[nodiscard]] bool Ended(int (*step)()) { return step && step() < 0; }

}  // namespace

void InitPerfCounter() {
  (void)WinAPI();  // loads the table; its slots are read later
  clocks.frequency = platform::kMonotonicFrequency;
  clocks.has_perf_counter = platform::kMonotonicFrequency != 0;
}

uint64_t GetPerfCounterFrequency() { return Frequency(); }

int GetMilliSecondCounter() {
  const WinAPITable& system = WinAPI();
  if (!system.monotonic_milliseconds) return -1;
  return static_cast<int>(system.monotonic_milliseconds() & kMilliSecondMask);
}

int MilliSecondsSince(int earlier) { return MilliSecondsBetween(earlier, GetMilliSecondCounter()); }

// The millisecond clock stands in for the performance counter where there is none; like a 32-bit system timer
// it wraps every 49.7 days.
uint64_t GetMicroSecondCounter() {
  const WinAPITable& system = WinAPI();
  if (HasPerfCounter() && system.monotonic_nanoseconds) return ScaleTicks(system.monotonic_nanoseconds(), 1'000'000);
  if (!system.monotonic_milliseconds) return ~uint64_t{0};
  // The cast gives the 32-bit wrap. At most 4294967295 * 1000 fits in 64 bits, so the low half is
  // the whole product.
  return Multiply64To128(static_cast<uint32_t>(system.monotonic_milliseconds()), 1000).low;
}

uint64_t GetPerfCounter() {
  // Runs no load guard: before the system-function table is loaded it reads 0.
  const WinAPITable& system = g_WinAPI;
  // Acquire keeps the slot reads below from moving ahead of this check.
  if (!system.loaded.load(std::memory_order_acquire)) return 0;
  if (HasPerfCounter() && system.monotonic_nanoseconds) return system.monotonic_nanoseconds();
  if (!system.monotonic_milliseconds) return 0;
  return static_cast<uint32_t>(system.monotonic_milliseconds());
}

uint64_t MilliSecondsToPerfCount(uint64_t milliseconds) {
  const Uint128 product = Multiply64To128(milliseconds, Frequency());
  // Multiplying first keeps the precision: 5 ms at 1000000 ticks a second is 5000000 / 1000 = 5000
  // ticks. A frequency of 0 gives 0.
  return product.high == 0 ? product.low / 1000 : Divide128By64(product, 1000);
}

uint64_t PerfCountToMicroSeconds(uint64_t ticks) {
  constexpr uint64_t kFastLimit = uint64_t{1} << 40;  // the 64-bit product cannot overflow below this
  // Before `InitPerfCounter` the frequency is 0 and the division below would fault.
  if (Frequency() == 0) return 0;
  if (ticks < kFastLimit) return ticks * 1'000'000 / Frequency();
  return ScaleTicks(ticks, 1'000'000);
}

uint64_t PerfCountToNanoSeconds(uint64_t ticks) {
  // Lower than the microsecond limit because the multiplier is larger: 2^32 * 10^9 is about 4.3 *
  // 10^18, within 64 bits.
  constexpr uint64_t kFastLimit = uint64_t{1} << 32;
  if (Frequency() == 0) return 0;
  if (ticks < kFastLimit) return ticks * 1'000'000'000 / Frequency();
  return ScaleTicks(ticks, 1'000'000'000);
}

int GetLocalDateTime(DATEINFO* date) {
  const WinAPITable& system = WinAPI();
  const platform::LocalTime now = system.current_local_time ? system.current_local_time() : platform::LocalTime{};
  *date = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  return 0;
}

void SetWaitHooks(const WaitHooks& hooks) { clocks.hooks = hooks; }

int RunWaitMessageStep() { return clocks.hooks.process_messages_body ? clocks.hooks.process_messages_body() : 0; }

int WaitMilliSeconds(int milliseconds) {
  (void)WinAPI();  // The counter reads 0 until the table is loaded, which would make the spin below endless.
  const uint64_t start = GetPerfCounter();
  if (milliseconds > kSpinMilliSeconds) {
    // Both deadlines count from `start`, so oversleeping does not add up. A wait of 10 ms sleeps
    // until 6 ms and spins to 10; one of 4 ms or less only spins and runs no message step.
    const uint64_t sleep_until = start + MilliSecondsToPerfCount(milliseconds - kSpinMilliSeconds);
    while (GetPerfCounter() < sleep_until) {
      if (Ended(clocks.hooks.process_messages_body)) return 0;
      SleepMilliSeconds(1);
    }
  }
  // The last milliseconds are spun, since a sleep may overshoot by more than they are worth.
  const uint64_t until = start + MilliSecondsToPerfCount(milliseconds > 0 ? milliseconds : 0);
  while (GetPerfCounter() < until) {
  }
  return 0;
}

int WaitAnyKey() {
  const WaitHooks& hooks = clocks.hooks;
  // Without an input check the second loop could never see a press.
  if (!hooks.check_any_input) return 0;
  if (!Ended(hooks.process_messages)) {
    // A key still held from before the call would otherwise count as the new press.
    while (hooks.check_any_input(kAnyKeyPadOrMouse) != 0) {
      SleepMilliSeconds(1);
      if (Ended(hooks.process_messages)) break;
    }
  }
  // Also reached when a step above reported the end, so the step is asked again before waiting for
  // a press.
  if (Ended(hooks.process_messages)) return 0;
  for (;;) {
    // Passed on unchanged, so -1 here means a button and not an error.
    if (const int input = hooks.check_any_input(kAnyKeyPadOrMouse); input != 0) return input;
    SleepMilliSeconds(1);
    if (Ended(hooks.process_messages)) return 0;
  }
}

}  // namespace ReZev
