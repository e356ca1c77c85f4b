#pragma once

// Integer arithmetic of the video renderer's playback statistics.

#include <cstdint>

namespace ReZev {

/// The square root of x, with three Newton steps; 0x8000 above 2^30.
[[nodiscard]] int32_t IntSqrt(uint32_t x);
/// a × b + c, over d, truncated toward zero and saturated to 64 bits.
[[nodiscard]] int64_t MulAddDiv64(int64_t a, int64_t b, int64_t c, int64_t d);

}  // namespace ReZev
