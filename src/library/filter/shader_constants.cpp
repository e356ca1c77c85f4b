#include "library/filter/shader_constants.h"

#include <algorithm>
#include <cmath>

#include "library/filter/graph_filter.h"

namespace ReZev {

GaussShaderConstants MakeGaussShaderConstants(int pixelWidth, float strength, int passIndex, int textureWidth,
                                              int textureHeight) {
  const GaussKernel kernel = MakeGaussKernel(pixelWidth, strength);
  GaussShaderConstants c{};
  std::copy_n(kernel.weights, kernel.count, c.weights);
  for (int i = 0; i < 16; ++i) {
    const float k = i == 0 ? 0.0f : 2.0f * static_cast<float>(i) - 0.5f;
    c.offsets[i][0] = passIndex == 0 ? k / static_cast<float>(textureWidth) : 0.0f;
    c.offsets[i][1] = passIndex == 0 ? 0.0f : k / static_cast<float>(textureHeight);
  }
  return c;
}

std::array<float, 12> MakeHsbShaderConstants(int hueType, float hue, float saturation, float brightness) {
  float f = hue / 360.0f;
  f = hueType == 0 ? std::clamp(f, -0.5f, 0.5f) : std::clamp(f, 0.0f, 1.0f);
  const float s = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
  const float b = std::clamp(brightness / 100.0f, -1.0f, 1.0f);  // as the software steps hold it
  return {f * 6.0f, s > 0 ? s * 5.0f : s, b, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
}

const std::array<std::array<float, 4>, 64>& SsaoKernel() {
  static const auto kernel = [] {
    std::array<std::array<float, 4>, 64> k{};
    // Directions spread over the upper half sphere by the golden angle, each scaled to its length; the first, the
    // second and the last are fixed.
    constexpr double kGoldenAngle = 2.399963229728653;
    for (int i = 0; i < 64; ++i) {
      const double length = 0.1 + 0.9 * (i / 64.0) * (i / 64.0);
      const double z = 1.0 - (i + 0.5) / 64.0;
      const double r = std::sqrt(1.0 - z * z), a = kGoldenAngle * i;
      k[i] = {static_cast<float>(r * std::cos(a) * length), static_cast<float>(r * std::sin(a) * length),
              static_cast<float>(z * length), 1.0f};
    }
    k[0] = {-0.079099f, 0.057714f, 0.020306f, 1.0f};
    k[1] = {-0.026312f, 0.096703f, 0.000505f, 1.0f};
    k[63] = {-0.230385f, 0.924516f, 0.192770f, 1.0f};
    return k;
  }();
  return kernel;
}

SsaoOcclusionConstants MakeSsaoOcclusionConstants(const float (&f)[4], double nearZ, double farZ, int textureWidth,
                                                  int textureHeight, const Matrix4& projection) {
  SsaoOcclusionConstants c{};
  std::copy_n(f, 4, c.values);
  c.values[4] = static_cast<float>(nearZ), c.values[5] = static_cast<float>(farZ);
  c.values[6] = static_cast<float>(textureWidth), c.values[7] = static_cast<float>(textureHeight);
  Matrix4 inverse;
  // A projection without an inverse leaves none to hand over; the identity keeps the pass defined.
  if (InvertMatrixFloat(&inverse, projection) != 0) SetMatrixIdentity(&inverse);
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      c.values[8 + column * 4 + row] = projection.m[row][column];
      c.values[24 + column * 4 + row] = inverse.m[row][column];
    }
  const auto& kernel = SsaoKernel();
  for (int i = 0; i < 64; ++i) std::copy_n(kernel[i].data(), 4, &c.values[40 + i * 4]);
  return c;
}

}  // namespace ReZev
