/*
 * Checks the numbers that the constant builders hand to the shaders by calling them as plain
 * functions, with no fixture and no graph. Each test feeds in small inputs and compares single
 * slots with values worked out by hand. The slot indices are pinned along with the values, so
 * moving a field inside a block breaks a test even when its number is still right.
 */
#include "library/filter/shader_constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ReZev {
namespace {

// The length grows with the square of the index, which crowds the samples near the centre: 0.1 at
// index 0, 0.325 at 32 and about 0.972 at 63.
TEST(ShaderConstants, OcclusionKernelHasItsLengthsInTheUpperHalfSpace) {
  const auto& kernel = SsaoKernelTable();
  for (int i = 0; i < 64; ++i) {
    const auto& v = kernel[i];
    EXPECT_GE(v[2], 0.0f) << i;
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.1 + 0.9 * (i / 64.0) * (i / 64.0), 1e-4) << i;
  }
  // The length formula accepts a vector in any upward direction, so two components are pinned to
  // fix the directions too.
  EXPECT_FLOAT_EQ(kernel[0][0], -0.079099f);
  EXPECT_FLOAT_EQ(kernel[63][1], 0.924516f);
}

TEST(ShaderConstants, OcclusionHandsTheInverseProjectionOrTheIdentity) {
  Matrix4 scale{};
  scale.m[0][0] = 2, scale.m[1][1] = 4, scale.m[2][2] = 0.5f, scale.m[3][3] = 1, scale.m[3][0] = 6;
  const float f[4] = {1, 2, 3, 4};
  // The projection starts at slot 8, its inverse at 24 and the kernel at 40 with four floats an
  // entry. Both matrices are stored transposed, so m[3][0] = 6 lands in slot 11. The inverse
  // undoes x' = 2x + 6, which gives 0.5 in slot 24 and -6 / 2 = -3 in slot 27.
  SsaoOcclusionConstants c = MakeSsaoOcclusionConstants(f, 0.5, 100, 512, 256, scale);
  EXPECT_EQ(c.values[3], 4.0f);
  EXPECT_EQ(c.values[5], 100.0f);
  EXPECT_EQ(c.values[7], 256.0f);
  EXPECT_EQ(c.values[8 + 0 * 4 + 3], 6.0f);  // column 0, row 3
  EXPECT_FLOAT_EQ(c.values[24 + 0], 0.5f);
  EXPECT_FLOAT_EQ(c.values[24 + 5], 0.25f);
  EXPECT_FLOAT_EQ(c.values[24 + 3], -3.0f);
  EXPECT_EQ(c.values[40 + 63 * 4 + 2], SsaoKernelTable()[63][2]);
  // A singular projection: the identity, not whatever the block held before.
  Matrix4 flat{};
  // One non-zero entry leaves the determinant 0. In the loop below, i % 5 == 0 picks the diagonal
  // slots 0, 5, 10 and 15.
  flat.m[0][0] = 1;
  c = MakeSsaoOcclusionConstants(f, 0.5, 100, 512, 256, flat);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.values[24 + i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST(ShaderConstants, BlurOffsetsFallBetweenThePixelsOfEachPair) {
  const GaussShaderConstants across = MakeGaussShaderConstants(16, 4, 0, 512, 256);
  const GaussShaderConstants down = MakeGaussShaderConstants(16, 4, 1, 512, 256);
  // Entry 0 is the centre; entry j after it lies 2j - 0.5 pixels away, so 1.5, 3.5 and 29.5 for j
  // = 1, 2 and 15. The third argument picks the axis and with it the divisor, 512 or 256.
  EXPECT_EQ(across.offsets[0][0], 0.0f);
  EXPECT_EQ(across.offsets[1][0], 1.5f / 512);
  EXPECT_EQ(across.offsets[15][0], 29.5f / 512);
  EXPECT_EQ(across.offsets[3][1], 0.0f);
  EXPECT_EQ(down.offsets[2][1], 3.5f / 256);
  EXPECT_EQ(down.offsets[2][0], 0.0f);
  // The centre counts once and every other weight twice, once for each side of it.
  float sum = across.weights[0];
  for (int j = 1; j < 8; ++j) sum += 2 * across.weights[j];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_EQ(across.weights[8], 0.0f);
}

TEST(ShaderConstants, LevelRangesAndTheStepOfAnEmptyRange) {
  const auto c = MakeLevelShaderConstants(51, 204, 255, 0);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  EXPECT_FLOAT_EQ(c[1], 1.0f / (0.8f - 0.2f));
  EXPECT_EQ(c[2], 0.0f);  // an output minimum above the maximum is held at it
  EXPECT_EQ(c[3], 0.0f);
  // An empty input range: a value at the minimum goes past the top of the curve, one step below stays under 0.
  for (const auto& [low, high] : {std::pair{100.0f, 100.0f}, {200.0f, 100.0f}}) {
    // Both pairs must put the step at the lower limit, 100, even when the limits come reversed:
    // 100 / 255 maps to 1 or more, 99 / 255 to below 0.
    const auto step = MakeLevelShaderConstants(low, high, 0, 255);
    const float at = std::min(low, high) / 255.0f, below = at - 1.0f / 255.0f;
    EXPECT_GE((at - step[0]) * step[1], 1.0f) << low;
    EXPECT_LT((below - step[0]) * step[1], 0.0f) << low;
  }
}

TEST(ShaderConstants, DownScaleSamplesCoverTheBlock) {
  EXPECT_EQ(MakeDownScaleOffsets(2, 64, 32).count, 1);
  EXPECT_EQ(MakeDownScaleOffsets(2, 64, 32).xy[0][0], 0.0f);
  const DownScaleOffsets four = MakeDownScaleOffsets(4, 64, 32);
  EXPECT_EQ(four.count, 4);
  EXPECT_EQ((std::array{four.xy[0][0], four.xy[0][1], four.xy[3][0], four.xy[3][1]}),
            (std::array{-1.0f / 64, -1.0f / 32, 1.0f / 64, 1.0f / 32}));
  const DownScaleOffsets eight = MakeDownScaleOffsets(8, 64, 32);
  EXPECT_EQ(eight.count, 16);
  EXPECT_EQ((std::array{eight.xy[1][0], eight.xy[1][1], eight.xy[4][0], eight.xy[4][1]}),
            (std::array{-1.0f / 64, -3.0f / 32, -3.0f / 64, -1.0f / 32}));  // x runs inside y
}

TEST(ShaderConstants, ScalerVerticesSpreadTheirTaps) {
  // A 100 x 50 image in a 128 x 64 texture drawn at 200 x 100: the whole texture is sampled.
  const auto bicubic = MakeBicubicVertices(200, 100, 128, 64, true);
  // Bicubic corners sit half a pixel back from the target's edge, while the Lanczos corners below
  // stay on whole pixels.
  EXPECT_EQ((std::array{bicubic[3].x, bicubic[3].y, bicubic[3].z}), (std::array{199.5f, 99.5f, 0.0f}));
  EXPECT_EQ(bicubic[0].uv[0][0], -1.5f / 128);
  // Taps run down a column before moving across: tap 3 ends the first column at +1.5 texels, and
  // tap 4 starts the next at -1.5.
  EXPECT_EQ(bicubic[0].uv[3][1], 1.5f / 64);
  EXPECT_EQ(bicubic[3].uv[4][0], 1.0f - 0.5f / 128);
  EXPECT_EQ(bicubic[3].uv[4][1], 1.0f - 1.5f / 64);
  EXPECT_EQ(MakeBicubicVertices(200, 100, 128, 64, false)[1].z, 0.2f);
  const auto lanczos = MakeLanczosVertices(200, 100, 128, 64, false);
  EXPECT_EQ((std::array{lanczos[1].x, lanczos[1].y}), (std::array{200.0f, 0.0f}));
  EXPECT_EQ(lanczos[1].uv[5][0], 1.0f - 0.5f / 128);
  EXPECT_EQ(lanczos[2].uv[0][1], 1.0f - 2.5f / 64);
  EXPECT_EQ(lanczos[0].uv[0][0], -0.5f / 128);
}

// Selectors 0 to 3 and 4 to 7 form two groups. When the first three all come from the upper group,
// swap is set and the choice is made as if the groups were exchanged.
TEST(ShaderConstants, ChannelMixShadersFollowTheSelectors) {
  struct Case {
    int selectors[4];
    bool pma;
    const char* name;
    // Four selectors from one group are packed as base-4 digits, doubled, plus 1 for pma: {2, 1,
    // 0, 3} gives 147 x 2 = 294. The rows that expect a file name have -1 here.
    int code;
    bool swap;
  };
  for (const Case& c : {
           Case{{2, 1, 0, 3}, false, "", 0 + (3 + (0 + (1 + 2 * 4) * 4) * 4) * 2, false},
           Case{{6, 5, 4, 7}, true, "", 1 + (3 + (0 + (1 + 2 * 4) * 4) * 4) * 2, true},
           Case{{0, 0, 0, 7}, false, "RGBAMix_SRSRSRBA.pso", -1, false},
           Case{{5, 5, 5, 3}, true, "RGBAMix_SGSGSGBA_PMA.pso", -1, true},
           Case{{0, 1, 2, 4}, false, "RGBAMix_SRSGSBBR.pso", -1, false},
           Case{{4, 5, 6, 0}, false, "RGBAMix_SRSGSBBR.pso", -1, true},
           Case{{0, 9, 2, 3}, true, "RGBAMix_Base_PMA.pso", -1, false},
           Case{{1, 0, 6, 3}, false, "RGBAMix_Base.pso", -1, false},
           Case{{3, 3, 3, 4}, false, "RGBAMix_Base.pso", -1, false},
       }) {
    const ChannelMixShader got = ChooseChannelMixShader(c.selectors, c.pma);
    EXPECT_EQ(got.name, c.name) << c.selectors[0] << c.selectors[1] << c.selectors[2] << c.selectors[3];
    EXPECT_EQ(got.codeIndex, c.code) << c.name;
    EXPECT_EQ(got.swap, c.swap) << c.name;
  }
}

}  // namespace
}  // namespace ReZev
