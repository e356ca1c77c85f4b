/*
 * Keeps one process-wide Mersenne Twister: seeding fills the 624 state words, twists them in place
 * and stores a tempered copy as the first output block. Draws read that block through a const
 * reference, so nothing outside this code changes the generator.
 */
#include "library/base/mersenne_twister.h"

namespace ReZev {
namespace {

constexpr int kWords = MersenneTwister::kWords;
constexpr int kShift = 397;
constexpr uint32_t kSeedMultiplier = 69069;
constexpr uint32_t kUpperBit = 0x80000000u;
constexpr uint32_t kLowerBits = 0x7FFFFFFFu;
constexpr uint32_t kTwist = 0x9908B0DFu;

MersenneTwister generator;

void Renew(MersenneTwister& g) {
  g.first_word_copy = g.state[0];
  for (int i = 0; i < kWords; ++i) {
    // Word 624 is word 0, already renewed by then.
    const uint32_t next = g.state[(i + 1) % kWords];
    const uint32_t y = (g.state[i] & kUpperBit) | (next & kLowerBits);
    // From i = 227 on, the shifted index wraps to words already renewed in this pass (227 + 397 =
    // 624, word 0), so the words must be renewed in ascending order.
    g.state[i] = g.state[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1) ? kTwist : 0);
  }
}

[[nodiscard]] uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

void SeedRandomMT(uint32_t seed) {
  MersenneTwister& g = generator;
  uint32_t x = seed;
  for (uint32_t& word : g.state) {
    const uint32_t step = kSeedMultiplier * x + 1;
    // Seed 1 gives step 69070, so word 0 is 0 | 1 = 1.
    word = (x & 0xFFFF0000u) | (step >> 16);
    x = kSeedMultiplier * step + 1;
  }
  Renew(g);
  for (int i = 0; i < kWords; ++i) g.output[i] = Temper(g.state[i]);
  g.position = 0;
  g.seeded = 1;
}

const MersenneTwister& GetRandomMT() { return generator; }

}  // namespace ReZev
