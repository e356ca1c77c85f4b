/*
 * Turns filter arguments and texture sizes into the numbers and shader choices that the GPU passes
 * take. Each Make function fills a plain record and returns it by value. The blur takes its
 * weights from GaussWeightTable, which the software blur also uses, so both follow the same curve.
 * The occlusion block copies its sample vectors from SsaoKernelTable, built on the first call and
 * kept. ChooseChannelMixShader uploads nothing: it sorts the four selectors into a precompiled
 * entry, a named shader or the general one.
 */
#include "library/filter/shader_constants.h"

#include <algorithm>
#include <cmath>

#include "library/filter/graph_filter.h"

namespace ReZev {

GaussShaderConstants MakeGaussShaderConstants(int pixelWidth, float strength, int passIndex, int textureWidth,
                                              int textureHeight) {
  const GaussKernel kernel = GaussWeightTable(pixelWidth, strength);
  GaussShaderConstants c{};
  // Only `count` weights are copied; the value-initialised record leaves the rest at zero, so the
  // offsets filled for them below add nothing.
  std::copy_n(kernel.weights, kernel.count, c.weights);
  for (int i = 0; i < 16; ++i) {
    // Weight i stands for pixels 2i - 1 and 2i: i = 1 samples at 1.5, between pixels 1 and 2, and
    // i = 3 at 5.5. The centre has no partner and stays at 0.
    const float k = i == 0 ? 0.0f : 2.0f * static_cast<float>(i) - 0.5f;
    c.offsets[i][0] = passIndex == 0 ? k / static_cast<float>(textureWidth) : 0.0f;
    c.offsets[i][1] = passIndex == 0 ? 0.0f : k / static_cast<float>(textureHeight);
  }
  return c;
}

std::array<float, 4> MakeLevelShaderConstants(float inMin, float inMax, float outMin, float outMax) {
  const auto unit = [](float v) { return std::clamp(v / 255.0f, 0.0f, 1.0f); };
  // A minimum above the maximum is pulled down to it, so a reversed range becomes an empty one and
  // never gives a negative scale.
  const float maxN = unit(inMax), minN = std::min(unit(inMin), maxN);
  const float outMaxN = unit(outMax), outMinN = std::min(unit(outMin), outMaxN);
  if (maxN - minN > 0.0f) return {minN, 1.0f / (maxN - minN), outMinN, outMaxN};
  constexpr float kSteep = 1e6f;
  // A byte equal to the minimum gives 0.5 / 255 x 1e6, about 1961, and the byte below it about
  // -1961: far beyond 0 .. 1 on either side.
  return {minN - 0.5f / 255.0f, kSteep, outMinN, outMaxN};
}

DownScaleOffsets MakeDownScaleOffsets(int factor, int textureWidth, int textureHeight) {
  DownScaleOffsets d{};
  // One bilinear sample on a shared corner averages 2 x 2 texels, so a side needs factor / 2
  // samples two texels apart; for factor 8, 4 x 4 samples cover all 64 texels.
  const int side = factor <= 2 ? 1 : factor <= 4 ? 2 : 4;
  d.count = side * side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // -3, -1, 1, 3 for eight, -1, 1 for four, 0 for two.
      const float ox = static_cast<float>(2 * x - (side - 1)), oy = static_cast<float>(2 * y - (side - 1));
      d.xy[y * side + x][0] = ox / static_cast<float>(textureWidth);
      d.xy[y * side + x][1] = oy / static_cast<float>(textureHeight);
    }
  return d;
}

namespace {

std::array<GRAPHFILTERVERTEX, 4> Corners(int width, int height, bool older) {
  std::array<GRAPHFILTERVERTEX, 4> v{};
  const float shift = older ? -0.5f : 0.0f;
  // Bit 0 of i picks the right edge and bit 1 the bottom edge, which yields the strip order; the
  // coordinate loops of both callers rely on the same bits.
  for (int i = 0; i < 4; ++i) {
    v[i].x = static_cast<float>(i & 1 ? width : 0) + shift;
    v[i].y = static_cast<float>(i & 2 ? height : 0) + shift;
    v[i].z = older ? 0.0f : 0.2f;
    v[i].rhw = 1.0f;
  }
  return v;
}

}  // namespace

std::array<GRAPHFILTERVERTEX, 4> MakeBicubicVertices(int width, int height, int textureWidth, int textureHeight,
                                                     bool older) {
  std::array<GRAPHFILTERVERTEX, 4> v = Corners(width, height, older);
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  for (int i = 0; i < 4; ++i) {
    const float u = i & 1 ? 1.0f : 0.0f, t = i & 2 ? 1.0f : 0.0f;
    int pair = 0;
    // Pairs 0 to 3 run down the outer left column and 4 to 7 down the inner one, so the order of
    // the two loops is part of the shader's input layout.
    for (float a : {-1.5f, -0.5f})
      for (float b : {-1.5f, -0.5f, 0.5f, 1.5f}) {
        v[i].uv[pair][0] = u + a / tw;
        v[i].uv[pair][1] = t + b / th;
        ++pair;
      }
  }
  return v;
}

std::array<GRAPHFILTERVERTEX, 4> MakeLanczosVertices(int width, int height, int textureWidth, int textureHeight,
                                                     bool older) {
  std::array<GRAPHFILTERVERTEX, 4> v = Corners(width, height, older);
  // Replaces the depth of 0.2 that Corners gives the newer back end.
  for (auto& corner : v) corner.z = 0.0f;
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  for (int i = 0; i < 4; ++i) {
    const float u = (i & 1 ? 1.0f : 0.0f) - 0.5f / tw, t = i & 2 ? 1.0f : 0.0f;
    int pair = 0;
    for (float k : {-2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f}) {
      v[i].uv[pair][0] = u;
      v[i].uv[pair][1] = t + k / th;
      ++pair;
    }
  }
  return v;
}

const std::array<std::array<float, 4>, 64>& SsaoKernelTable() {
  static const auto kernel = [] {
    std::array<std::array<float, 4>, 64> k{};
    // Directions spread over the upper half sphere by the golden angle, each scaled to its length; the first, the
    // second and the last are fixed.
    constexpr double kGoldenAngle = 2.399963229728653;
    for (int i = 0; i < 64; ++i) {
      // Entry 32 gets 0.1 + 0.9 x 0.25 = 0.325. The squared term crowds the samples near the
      // origin.
      const double length = 0.1 + 0.9 * (i / 64.0) * (i / 64.0);
      const double z = 1.0 - (i + 0.5) / 64.0;
      // Completes z to a unit vector, so that the factor `length` alone sets how long the entry
      // is.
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
  if (InvertMatrixFloat(&inverse, projection) != 0)
    (void)SetMatrixIdentity(&inverse);  // writes its output; 0 for a real one
  // Register layout: projection at 8 .. 23, inverse at 24 .. 39, kernel at 40 .. 295, which fills
  // the 296 values exactly.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      c.values[8 + column * 4 + row] = projection.m[row][column];
      c.values[24 + column * 4 + row] = inverse.m[row][column];
    }
  const auto& kernel = SsaoKernelTable();
  for (int i = 0; i < 64; ++i) std::copy_n(kernel[i].data(), 4, &c.values[40 + i * 4]);
  return c;
}

ChannelMixShader ChooseChannelMixShader(const int (&selectors)[4], bool premultiplied) {
  ChannelMixShader out;
  std::copy_n(selectors, 4, out.selectors);
  int& r = out.selectors[0];
  int& g = out.selectors[1];
  int& b = out.selectors[2];
  int& a = out.selectors[3];
  const std::string suffix = premultiplied ? "_PMA" : "";
  const auto general = [&] {
    // Starts from a fresh record, so a swap or selector adjustment made earlier is dropped and the
    // general shader sees the caller's selectors. r, g, b and a still refer to `out`, which is
    // assigned in place.
    out = ChannelMixShader{};
    std::copy_n(selectors, 4, out.selectors);
    out.name = "RGBAMix_Base" + suffix + ".pso";
    return out;
  };
  const auto in = [](int v, int low, int high) { return v >= low && v <= high; };
  if (!in(r, 0, 7) || !in(g, 0, 7) || !in(b, 0, 7) || !in(a, 0, 7)) return general();
  const auto precompiled = [&] {
    // The selectors are base-4 digits with red highest, and the premultiplied variant takes the
    // odd entry: 0, 1, 2, 3 gives 27 x 2 = 54, or 55 premultiplied.
    out.codeIndex = (premultiplied ? 1 : 0) + (a + (b + (g + r * 4) * 4) * 4) * 2;
    return out;
  };
  if (r < 4 && g < 4 && b < 4 && a < 4) return precompiled();
  if (r >= 4 && g >= 4 && b >= 4 && a >= 4) {
    out.swap = true;
    r -= 4, g -= 4, b -= 4, a -= 4;
    return precompiled();
  }
  static constexpr const char* kLetters[4] = {"R", "G", "B", "A"};
  const auto named = [&] {
    if (!in(a - 4, 0, 3)) return general();
    out.name = std::string("RGBAMix_S") + kLetters[r] + "S" + kLetters[g] + "S" + kLetters[b] + "B" + kLetters[a - 4] +
               suffix + ".pso";
    return out;
  };
  // One source channel in all three colours, or the colours as they stand, with the alpha from the other image.
  const bool grey = r == g && g == b && r != 3 && r != 7;
  const bool straight = (r == 0 && g == 1 && b == 2) || (r == 4 && g == 5 && b == 6);
  if (!grey && !straight) return general();
  // The named shaders take colours from the source and alpha from the blend graph, so the opposite
  // case trades the images: 4, 5, 6, 3 becomes 0, 1, 2, 7 with `swap`, named RGBAMix_SRSGSBBA.
  if (r >= 4) {
    out.swap = true;
    r -= 4, g -= 4, b -= 4, a += 4;
  }
  return named();
}

}  // namespace ReZev
