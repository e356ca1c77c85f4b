#pragma once

#include <cstdint>

namespace ReZev {

/// The single-precision forms compute in double through the C library.
[[nodiscard]] float SqrtFloat(float x);
[[nodiscard]] double SqrtDouble(double x);
[[nodiscard]] float PowFloat(float x, float y);
[[nodiscard]] float ExpFloat(float x);
[[nodiscard]] float AcosFloat(float x);
[[nodiscard]] double Atan2Double(double y, double x);
[[nodiscard]] double Log10Double(double x);

/// Truncation toward zero. A value outside the target's range, or NaN, gives its most negative value, as the
/// processor's own conversion does, instead of undefined behaviour.
[[nodiscard]] int64_t DoubleToInt64(double value);
[[nodiscard]] int TruncateDoubleToInt(double value);
void DoubleToInt4(const double in[4], int out[4]);
void FloatToInt4(const float in[4], int out[4]);

}  // namespace ReZev
