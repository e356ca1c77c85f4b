#pragma once

#include <cstdint>

namespace ReZev {

/// The single-precision forms compute in double through the C library.
float SqrtFloat(float x);
double SqrtDouble(double x);
float PowFloat(float x, float y);
float ExpFloat(float x);
float AcosFloat(float x);
double Atan2Double(double y, double x);
double Log10Double(double x);

/// Truncation toward zero. A value outside the target's range, or NaN, gives its most negative value, as the
/// processor's own conversion does, instead of undefined behaviour.
int64_t DoubleToInt64(double value);
int TruncateDoubleToInt(double value);
void DoubleToInt4(const double in[4], int out[4]);
void FloatToInt4(const float in[4], int out[4]);

}  // namespace ReZev
