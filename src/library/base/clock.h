#pragma once

#include <cstdint>

namespace ReZev {

/// A local date and time; month and day count from 1.
struct DATEINFO {
  int32_t Year, Mon, Day, Hour, Min, Sec;
};

/// Library start records the performance counter here; until then the clocks act as on a machine without one.
void InitPerfCounter();
[[nodiscard]] uint64_t GetPerfCounterFrequency();

/// Milliseconds of a monotonic clock with bit 31 cleared, so 0 to 2147483647, wrapping. Every library and game time
/// stamp is one of these. -1 when the system offers no clock.
[[nodiscard]] int GetMilliSecondCounter();
/// Milliseconds from the counter's reading `earlier` to its reading `later`, counted across its wrap: right for any
/// span under 24.8 days. Every span of the counter is measured here, as a plain difference turns negative at the wrap.
[[nodiscard]] constexpr int MilliSecondsBetween(int earlier, int later) {
  return static_cast<int>((static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier)) & 0x7FFFFFFFu);
}
/// Milliseconds from the counter's reading `earlier` to now.
[[nodiscard]] int MilliSecondsSince(int earlier);
/// All bits set when the system offers no clock.
[[nodiscard]] uint64_t GetMicroSecondCounter();
/// The raw performance counter; before library start, the millisecond clock. It loads no system functions: 0 while
/// nothing else has loaded them, or when the system offers no clock.
[[nodiscard]] uint64_t GetPerfCounter();
/// The conversions need the recorded frequency, so they are for use after library start only.
[[nodiscard]] uint64_t MilliSecondsToPerfCount(uint64_t milliseconds);
[[nodiscard]] uint64_t PerfCountToMicroSeconds(uint64_t ticks);
[[nodiscard]] uint64_t PerfCountToNanoSeconds(uint64_t ticks);
[[nodiscard]] int GetLocalDateTime(DATEINFO* date);

/// The waits keep the message step running. Library start installs the steps; each returns -1 when the library
/// is ending. Without them nothing ends a wait early and no input arrives.
struct WaitHooks {
  int (*process_messages_body)();     // the message step without the API lock
  int (*process_messages)();          // the message step with it
  int (*check_any_input)(int kinds);  // the first pressed key code, -1 for a button, 0 for nothing
};
void SetWaitHooks(const WaitHooks& hooks);
/// One message step without the API lock, for the other waits of the library: its result (-1 when the library is
/// ending), or 0 before library start.
[[nodiscard]] int RunWaitMessageStep();

/// Sleeps in 1 ms steps running the message step until 4 ms before the end, then spins. Always 0.
[[nodiscard]] int WaitMilliSeconds(int milliseconds);
/// Waits for any held key or button to be let go, then for a new press. The input check's result, or 0 when the
/// library ends first.
[[nodiscard]] int WaitAnyKey();

}  // namespace ReZev
