#pragma once

// The constants that the filter shader passes receive, worked out once here so that both GPU back ends hand
// their shaders the same values.

#include <array>
#include <cstdint>
#include <string>

#include "library/base/matrix.h"

namespace ReZev {

/// The blur pass's constants: 16 weights (the half-kernel, the rest zero), then 16 sample offsets in texture
/// coordinates, across in pass 0 and down in pass 1. Each offset falls midway between the two pixels of a pair,
/// so that one bilinear sample averages them.
struct GaussShaderConstants {
  float weights[16];
  float offsets[16][2];
};
[[nodiscard]] GaussShaderConstants MakeGaussShaderConstants(int pixelWidth, float strength, int passIndex,
                                                            int textureWidth, int textureHeight);

/// The level pass's register: (input minimum, 1 / input range, output minimum, output maximum), all 0 .. 1, the
/// minima held at or below the maxima. An empty input range is a step at its minimum, as the software body makes
/// it: the minimum is moved down half a step and the scale made steep, so that a value at the minimum already maps
/// to the top of the curve.
[[nodiscard]] std::array<float, 4> MakeLevelShaderConstants(float inMin, float inMax, float outMin, float outMax);

/// The down-scale pass's sample offsets in texture coordinates, relative to a block's centre: 1, 4 or 16 of them
/// for factor 2, 4 or 8, each on the corner shared by four texels.
struct DownScaleOffsets {
  int count;
  float xy[16][2];
};
[[nodiscard]] DownScaleOffsets MakeDownScaleOffsets(int factor, int textureWidth, int textureHeight);

/// An explicit vertex of a filter pass; four of them make the strip top-left, top-right, bottom-left,
/// bottom-right.
struct GRAPHFILTERVERTEX {
  float x, y, z, rhw;
  uint32_t diffuse;
  float uv[8][2];
};
/// The bicubic pass over (0, 0)-(width, height): eight coordinate pairs per corner reaching the 4 x 4 texels
/// around each sample (the shader adds 2 / TW for the right two columns). `older` is the back end that places
/// pixels at their corners, shifted by half a pixel.
[[nodiscard]] std::array<GRAPHFILTERVERTEX, 4> MakeBicubicVertices(int width, int height, int textureWidth,
                                                                   int textureHeight, bool older);
/// The Lanczos pass over (0, 0)-(width, height): six coordinate pairs per corner, the six vertical taps.
[[nodiscard]] std::array<GRAPHFILTERVERTEX, 4> MakeLanczosVertices(int width, int height, int textureWidth,
                                                                   int textureHeight, bool older);

/// The 64 sample vectors of the occlusion pass, (x, y, z, 1) with z >= 0, entry i of length 0.1 + 0.9 (i / 64)^2.
[[nodiscard]] const std::array<std::array<float, 4>, 64>& SsaoKernelTable();

/// The occlusion pass's constant block: f1 .. f4, near and far, the source texture size, the projection and its
/// inverse column by column (a projection that cannot be inverted gives the identity), then the kernel.
struct SsaoOcclusionConstants {
  float values[296];
};
[[nodiscard]] SsaoOcclusionConstants MakeSsaoOcclusionConstants(const float (&f)[4], double nearZ, double farZ,
                                                                int textureWidth, int textureHeight,
                                                                const Matrix4& projection);

/// The channel-mix pass's shader for selectors (red, green, blue, alpha; 0-3 source, 4-7 blend graph, 8-15 the
/// general shader's own). Either a named shader, or an entry of the back end's precompiled table; `swap` asks the
/// pass to read the blend graph as its source and the source as its blend graph, with `selectors` adjusted.
struct ChannelMixShader {
  std::string name;  // empty for a precompiled entry
  int codeIndex = -1;
  bool swap = false;
  int selectors[4] = {};
};
[[nodiscard]] ChannelMixShader ChooseChannelMixShader(const int (&selectors)[4], bool premultiplied);

}  // namespace ReZev
