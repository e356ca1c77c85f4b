/*
 * Keeps one process-wide generator state that a call can advance, read or set; the three modes
 * share the check for 0 at the end.
 */
#include "game/foundation/random.h"

#include "library/base/clock.h"

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1
constexpr uint32_t kLargestValue = 2'000'000'000;

[[nodiscard]] uint32_t TickSeed() { return static_cast<uint32_t>(ReZev::GetMilliSecondCounter()); }

[[nodiscard]] uint32_t& State() {
  static uint32_t state = TickSeed();  // Seeded once, even when two threads arrive together.
  return state;
}

}  // namespace

uint32_t GetRandomValue(int32_t mode, int32_t value) {
  uint32_t& state = State();
  if (mode == kRandomDraw) {
    do {
      // The 64-bit multiplier widens the product, which would not fit in 32 bits.
      state = static_cast<uint32_t>(state * kMultiplier % kModulus);
    } while (state > kLargestValue);
  } else if (mode == kRandomSet) {
    state = static_cast<uint32_t>(value);
  }
  // Multiplying 0 gives 0 for ever, so setting 0 means a new seed from the clock.
  if (state == 0) state = TickSeed();
  return state;
}
