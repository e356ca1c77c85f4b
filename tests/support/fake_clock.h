#pragma once

#include <cstdint>

#include "library/base/system_functions.h"

namespace test {

/// Stands in for the system's millisecond clock while it lives, so that a test can walk the library's counter
/// across its wrap; the real clock comes back when it goes.
class FakeMillisecondClock {
 public:
  explicit FakeMillisecondClock(uint64_t now) {
    (void)ReZev::WinAPI();  // loaded now, so that loading cannot put the real clock back
    real_ = ReZev::g_WinAPI.monotonic_milliseconds;
    now_ = now;
    ReZev::g_WinAPI.monotonic_milliseconds = [] { return now_; };
  }
  ~FakeMillisecondClock() { ReZev::g_WinAPI.monotonic_milliseconds = real_; }
  FakeMillisecondClock(const FakeMillisecondClock&) = delete;
  FakeMillisecondClock& operator=(const FakeMillisecondClock&) = delete;

  void Set(uint64_t now) { now_ = now; }
  void Advance(uint64_t milliseconds) { now_ += milliseconds; }

 private:
  static inline uint64_t now_ = 0;
  decltype(ReZev::g_WinAPI.monotonic_milliseconds) real_;
};

}  // namespace test
