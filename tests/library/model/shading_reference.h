#pragma once

// Worked shading for a few pixels of the model scenes, from the lighting formulas alone.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ReZev::model_test {

using Vector = std::array<double, 3>;

inline double Dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// The Lambert factor of a light that shines along `direction` on a surface whose normal map texel holds `rgb`
/// (bytes, 128 meaning 0) in the tangent space of `tangent`, `binormal` and `normal`.
inline double NormalMappedLambert(const std::array<uint8_t, 3>& rgb, const Vector& tangent, const Vector& binormal,
                                  const Vector& normal, const Vector& direction) {
  Vector bent{};
  for (int k = 0; k < 3; ++k) {
    const double x = rgb[0] / 255.0 * 2 - 1, y = rgb[1] / 255.0 * 2 - 1, z = rgb[2] / 255.0 * 2 - 1;
    bent[k] = tangent[k] * x + binormal[k] * y + normal[k] * z;
  }
  const double length = std::sqrt(Dot(bent, bent));
  const Vector toLight{-direction[0], -direction[1], -direction[2]};
  return std::max(0.0, Dot(bent, toLight) / length);
}

/// The bytes of a normal-map texel that leans the normal `degrees` towards +u.
inline std::array<uint8_t, 3> LeaningTexel(double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180;
  const auto byte = [](double v) { return static_cast<uint8_t>(std::lround((v * 0.5 + 0.5) * 255)); };
  return {byte(std::sin(a)), byte(0), byte(std::cos(a))};
}

}  // namespace ReZev::model_test
