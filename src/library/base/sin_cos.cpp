#include "library/base/sin_cos.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ReZev {
namespace {

constexpr int kSteps = 65536;
constexpr uint32_t kStepMask = kSteps - 1;
constexpr uint32_t kQuarterTurn = kSteps / 4;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kStepsPerRadian = 10430.378f;  // 65536 / 2 pi in single precision
// Adding 1.5 x 2^23 leaves the rounded integer in the low bits of the float, with no conversion instruction.
constexpr float kRoundingBias = 12582912.0f;
constexpr float kTableLimit = 10.0f;

std::array<float, kSteps> sine_table;

}  // namespace

int InitSinCosTable() {
  for (int i = 0; i < kSteps; ++i) {
    // Each product is rounded to single precision in this order, so the table matches bit for bit wherever built.
    const float angle = ((static_cast<float>(i) * kPi) * 2.0f) * (1.0f / kSteps);
    sine_table[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
  return 0;
}

void LookupSinCos(float angle, float* sine, float* cosine) {
  if (angle > kTableLimit || angle < -kTableLimit) return SinCosExact(angle, sine, cosine);
  const float biased = angle * kStepsPerRadian + kRoundingBias;
  const uint32_t index = std::bit_cast<uint32_t>(biased) & kStepMask;
  *sine = sine_table[index];
  *cosine = sine_table[(index + kQuarterTurn) & kStepMask];
}

void SinCosExact(float angle, float* sine, float* cosine) {
  *sine = static_cast<float>(std::sin(static_cast<double>(angle)));
  *cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
}

void SinCosExactDouble(double angle, double* sine, double* cosine) {
  *sine = std::sin(angle);
  *cosine = std::cos(angle);
}

}  // namespace ReZev
