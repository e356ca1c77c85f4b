#pragma once

#include <chrono>
#include <cstdint>

namespace ReZev {

/// Milliseconds of a monotonic clock with bit 31 cleared, the form of every library time stamp.
inline int ReadMilliSecondClock() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return static_cast<int>(static_cast<uint64_t>(count) & 0x7FFFFFFFu);
}

}  // namespace ReZev
