/*
 * Reads the kernel's monotonic clock for intervals, and the wall clock in the local time zone for
 * dates.
 */
#include "platform/system/clock.h"

#include <time.h>

namespace platform {
namespace {

[[nodiscard]] timespec Monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

uint64_t MonotonicNanoseconds() {
  const timespec now = Monotonic();
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t MonotonicMilliseconds() {
  const timespec now = Monotonic();
  // Rounds down: 2 s and 1,999,999 ns give 2001.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
}

LocalTime CurrentLocalTime() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // `tm` counts years from 1900 and months from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace platform
