#pragma once

// Values that scripts, saves and data files set reach the game's sums unbounded: they are worked in 64 bits or in
// doubles and kept in the 32 bits of the record or the library call they go to.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

/// `v` held to the int32 range.
[[nodiscard]] constexpr int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

/// `v` moved by `by`, staying at an end of the int32 range rather than wrapping past it.
constexpr void Shift(int32_t& v, int64_t by) { v = Saturate(v + by); }

/// `value` over `divisor` (not 0), rounded toward minus infinity.
[[nodiscard]] constexpr int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

/// `value` over `divisor` (not 0), rounded toward plus infinity.
[[nodiscard]] constexpr int64_t CeilDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value > 0) == (divisor > 0)) ? quotient + 1 : quotient;
}

/// What is left of `value` over a `modulus` above 0, from 0 to modulus - 1 (a place on a map that goes round).
[[nodiscard]] constexpr int64_t FloorMod(int64_t value, int64_t modulus) {
  const int64_t rest = value % modulus;
  return rest < 0 ? rest + modulus : rest;
}

/// `v` toward zero, held to the int32 range; a NaN (from a degenerate shape or scale) is 0.
[[nodiscard]] inline int32_t WholeInRange(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

/// `v` zoomed by `percent` about `centre`: v + (v - centre) x (percent - 100) / 100, truncated toward zero. Places and
/// percentages may each lie anywhere in the int range (or a few times it, once scaled), so the product is taken in
/// 128 bits; a result beyond +-2^62 stays there, which leaves room to add an int32 offset before holding the sum to
/// the int32 range.
[[nodiscard]] constexpr int64_t ZoomedAbout(int64_t v, int64_t centre, int64_t percent) {
  constexpr __int128 kFar = __int128{1} << 62;
  const __int128 zoomed = v + static_cast<__int128>(v - centre) * (percent - 100) / 100;
  return static_cast<int64_t>(std::clamp(zoomed, -kFar, kFar));
}
