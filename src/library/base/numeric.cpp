/*
 * Wraps the C library's mathematics and converts floating-point values to integers with a defined
 * result for every input. All the conversions go through one template, which tests the range
 * before it casts; float input widens to double without loss.
 */
#include "library/base/numeric.h"

#include <cmath>
#include <limits>

namespace ReZev {
namespace {

template <typename Int>
[[nodiscard]] Int Truncate(double value) {
  // Exactly representable bounds: the range is [-2^(n-1), 2^(n-1)), and NaN fails both comparisons.
  constexpr double kLimit = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  // For 32 bits the limit is 2147483648.0, so 2147483647.9 passes and gives 2147483647, while
  // 2147483648.0 gives -2147483648. For 64 bits the maximum already rounds to 2^63 as a double,
  // and adding 1 leaves it there.
  if (!(value >= -kLimit && value < kLimit)) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

}  // namespace

float SqrtFloat(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
double SqrtDouble(double x) { return std::sqrt(x); }
float PowFloat(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}
float ExpFloat(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float AcosFloat(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
double Atan2Double(double y, double x) { return std::atan2(y, x); }
double Log10Double(double x) { return std::log10(x); }

int64_t DoubleToInt64(double value) { return Truncate<int64_t>(value); }
int TruncateDoubleToInt(double value) { return Truncate<int32_t>(value); }

void DoubleToInt4(const double in[4], int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Truncate<int32_t>(in[i]);
}

void FloatToInt4(const float in[4], int out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Truncate<int32_t>(in[i]);
}

}  // namespace ReZev
