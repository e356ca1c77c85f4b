/*
 * Both functions work in wider integers than they return, so intermediate products do not
 * overflow.
 */
#include "library/movie/quality_maths.h"

namespace ReZev {

int32_t IntSqrt(uint32_t x) {
  if (x > 0x40000000u) return 0x8000;
  if (x == 0) return 0;
  int64_t s = 1;
  while (s * s < x) s *= 2;
  // For x = 100 the doubling stops at 16, and the three steps give 11, 10 and 10.
  s = (s * s + x) / (2 * s);
  if (s >= 0) s = (s * s + x) / (2 * s);
  if (s >= 0) s = (s * s + x) / (2 * s);
  return static_cast<int32_t>(s);
}

int64_t MulAddDiv64(int64_t a, int64_t b, int64_t c, int64_t d) {
  if (d == 0) return (static_cast<__int128>(a) * b + c) >= 0 ? INT64_MAX : INT64_MIN;
  const __int128 quotient = (static_cast<__int128>(a) * b + c) / d;
  if (quotient > INT64_MAX) return INT64_MAX;
  if (quotient < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(quotient);
}

}  // namespace ReZev
