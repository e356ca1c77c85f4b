#pragma once

#include <cstdint>

namespace ReZev {

/// The library's Mersenne Twister (period 2^19937 - 1). The window start seeds it with the millisecond counter.
struct MersenneTwister {
  static constexpr int kWords = 624;
  uint32_t state[kWords];
  uint32_t first_word_copy;  // word 0 before its renewal, which the last word of a twist reads
  uint32_t output[kWords];   // the tempered words of the current block
  int position;
  int seeded;
};

/// Seeds with the multiplier 69069 and renews and tempers the first block; the next draw is output[0].
void SeedRandomMT(uint32_t seed);
[[nodiscard]] const MersenneTwister& GetRandomMT();

}  // namespace ReZev
