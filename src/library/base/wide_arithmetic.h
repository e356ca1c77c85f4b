#pragma once

#include <cstdint>
#include <span>

namespace ReZev {

/// Wide integers as 32-bit words, least significant first.
using Words64 = std::span<const uint32_t, 2>;
using Words128 = std::span<const uint32_t, 4>;

/// The full product a x b.
void Multiply64To128(Words64 a, Words64 b, std::span<uint32_t, 4> product);
/// The quotient rounded down, of which only the low 64 bits are kept. A divisor of 0 gives 0.
void Divide128By64(Words128 dividend, Words64 divisor, std::span<uint32_t, 2> quotient);
/// `*value` modulo `divisor`; the integer printer takes its digits with it.
[[nodiscard]] uint32_t Uint64Mod(const uint64_t* value, uint32_t divisor);

/// The same on plain integers, for callers that hold 64-bit values.
struct Uint128 {
  uint64_t low, high;
};
[[nodiscard]] Uint128 Multiply64To128(uint64_t a, uint64_t b);
[[nodiscard]] uint64_t Divide128By64(Uint128 dividend, uint64_t divisor);

}  // namespace ReZev
