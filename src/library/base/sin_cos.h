#pragma once

namespace ReZev {

/// Fills the 65536-step sine table; library start calls it before any other thread runs. 0.
[[nodiscard]] int InitSinCosTable();
/// Sine and cosine from the table, at the angle (radians) rounded to the nearest of its 2 pi / 65536 steps; angles
/// beyond -10..10 are computed exactly.
void LookupSinCos(float angle, float* sine, float* cosine);
void SinCosExact(float angle, float* sine, float* cosine);
void SinCosExactDouble(double angle, double* sine, double* cosine);

}  // namespace ReZev
