#pragma once

// Image filters over a rectangle of a graph, written into a graph or the screen (-2). The software bodies work on
// ARGB8 copies of the pixels; a request the build cannot serve fails with -1 and leaves the destination as it was.

#include <cstdint>
#include <span>

namespace ReZev {

enum GraphFilterType : int {
  kFilterMono = 0,
  kFilterGauss = 1,
  kFilterDownScale = 2,
  kFilterBrightClip = 3,
  kFilterBrightnessScale = 4,
  kFilterHsb = 5,
  kFilterInvert = 6,
  kFilterLevel = 7,
  kFilterTwoColor = 8,
  kFilterGradientMap = 9,
  kFilterReplacement = 10,
  kFilterPremultipliedAlpha = 11,
  kFilterInterpolatedAlpha = 12,
  kFilterY2uv2ToRgb = 13,     // chroma inside the source: shaders only
  kFilterY2uv1ToRgb = 14,     // argument: the UV graph (U in blue, V in green)
  kFilterY2uv2ToRgbRra = 15,  // shaders only
  kFilterY2uv1ToRgbRra = 16,  // the left half coloured, alpha from the red of the right half
  kFilterBicubic = 17,
  kFilterLanczos3 = 18,
  kFilterSsao = 19,
  kFilterFloatColorScale = 20,
  // Types 3 to 10 again for colours premultiplied by alpha: kFilterBrightClip + kFilterPremultipliedOffset ...
  kFilterBrightClipPma = 21,
  kFilterBrightnessScalePma = 22,
  kFilterHsbPma = 23,
  kFilterInvertPma = 24,
  kFilterLevelPma = 25,
  kFilterTwoColorPma = 26,
  kFilterGradientMapPma = 27,
  kFilterReplacementPma = 28,
  kFilterTypeCount = 29,
};
inline constexpr int kFilterPremultipliedOffset = kFilterBrightClipPma - kFilterBrightClip;

/// Ways of mixing a source with a second graph; 17 .. 33 are 0 .. 16 for premultiplied colours.
enum GraphBlendType : int {
  kGraphBlendNormal = 0,
  kGraphBlendRgbaMix = 1,  // arguments: the selectors of red, green, blue, alpha (0-3 source, 4-7 blend graph)
  kGraphBlendMultiple = 2,
  kGraphBlendDifference = 3,
  kGraphBlendAdd = 4,
  kGraphBlendScreen = 5,
  kGraphBlendOverlay = 6,
  kGraphBlendDodge = 7,
  kGraphBlendBurn = 8,
  kGraphBlendDarken = 9,
  kGraphBlendLighten = 10,
  kGraphBlendSoftLight = 11,
  kGraphBlendHardLight = 12,
  kGraphBlendExclusion = 13,
  kGraphBlendNormalAlphaCh = 14,
  kGraphBlendAddAlphaCh = 15,
  kGraphBlendMultipleAOnly = 16,
  kGraphBlendPremultipliedOffset = 17,
  kGraphBlendTypeCount = 34,
};

inline constexpr int kFilterScreen = -2;

/// Filters the whole graph into itself. `arguments` are the filter's variable arguments in order.
[[nodiscard]] int ApplyGraphFilterInPlace(int graph, int type, std::span<const double> arguments);
/// The whole source into the destination at (0, 0).
[[nodiscard]] int ApplyGraphFilterBlt(int source, int destination, int type, std::span<const double> arguments);
/// (x1, y1)-(x2, y2) of the source (x2, y2 exclusive) into the destination at (destX, destY). 0 also when clipping
/// leaves nothing to do; -1 for a bad handle, an empty rectangle, an unknown type or a body that could not run.
[[nodiscard]] int ApplyGraphFilterRectBlt(int source, int destination, int x1, int y1, int x2, int y2, int destX,
                                          int destY, int type, std::span<const double> arguments);

/// The one road of every filter and blend request. `blend` 0 runs filter `type` (0-28), 1 mixes the source with
/// `blendGraph` by blend `type` (0-33) at `ratio` (0-255). The blend graph is read at the source rectangle; the
/// blend position and rectangle fields place it for the shader passes. Handles may be graphs or shadow maps, the
/// destination also the screen (-2). 0 when every pass ran (also when clipping leaves nothing to do); -1 on a bad
/// argument or when a pass or its body failed, the destination then left as the failed pass found it.
[[nodiscard]] int GraphFilterBlendCore(int blend, int source, int blendGraph, int destination, int ratio, int type,
                                       int x1, int y1, int x2, int y2, int blendX, int blendY, int blendPosition,
                                       int blendX2, int blendY2, int blendRectangle, int destX, int destY,
                                       std::span<const double> arguments);

/// Brings a movie to the frame of the present time (the movie's handle and 0), so that a filter reading the movie's
/// graph sees that frame. The movie module installs it when it starts and takes it away when it ends; without it a
/// movie's graph is read as it stands.
using GraphFilterMovieAdvance = int (*)(int movie, int ignored);
void SetGraphFilterMovieAdvance(GraphFilterMovieAdvance advance);

/// The normalised half-kernel of the blur for kernel width 8, 16 or 32 (`pixelWidth` picks it) and variance
/// `strength`: weight 0 is the centre, each later one covers a pair of pixels on each side.
struct GaussKernel {
  int width = 0;
  int count = 0;
  float weights[16] = {};
};
/// The kernel of the previous call comes back unchanged while the width is the same and `strength` lies within
/// 0.0002 of the strength it was built for. Main thread only.
[[nodiscard]] GaussKernel GaussWeightTable(int pixelWidth, float strength);

/// ARGB8 views (bytes blue, green, red, alpha) of equal size.
struct PixelView {
  uint8_t* pixels;
  int width, height, pitch;
  uint8_t* Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch; }
};

// The software bodies on plain pixel views, `source` and `destination` distinct.
void SoftInvert(PixelView source, PixelView destination, bool premultiplied = false);
/// False when the work rows cannot be had.
[[nodiscard]] bool SoftGauss(PixelView source, PixelView destination, int pixelWidth, float strength);
/// `premultiplied`: colours are premultiplied by alpha, taken apart before and put back after.
void SoftHsb(PixelView source, PixelView destination, int hueType, float hue, float saturation, float brightness,
             bool premultiplied = false);
void SoftReplacement(PixelView source, PixelView destination, uint32_t target, uint32_t replacement,
                     bool premultiplied = false);
void SoftPremultipliedAlpha(PixelView source, PixelView destination);
void SoftInterpolatedAlpha(PixelView source, PixelView destination);
/// `cb`, `cr` in percent (-100 .. 100).
void SoftMono(PixelView source, PixelView destination, float cb, float cr);
/// Clips pixels whose luminance (0 .. 255) is above (`greater`) or below `clipLevel`: with `fill` they become
/// `fillColour` (0xAARRGGBB), else `destination` keeps what it held. The others are copied.
void SoftBrightClip(PixelView source, PixelView destination, bool greater, float clipLevel, bool fill,
                    uint32_t fillColour, bool premultiplied = false);
void SoftTwoColor(PixelView source, PixelView destination, float threshold, uint32_t dark, uint32_t bright,
                  bool premultiplied = false);
/// `table` maps luminance 0 .. 255 to 0xAARRGGBB (already premultiplied for premultiplied images).
void SoftGradientMap(PixelView source, PixelView destination, const uint32_t (&table)[256], bool premultiplied = false);
/// Averages factor x factor blocks (factor 2, 4 or 8) into `destination`, which is the source size / factor.
void SoftDownScale(PixelView source, PixelView destination, int factor);
/// Ranges on the 0 .. 255 scale; `gamma` 1.0 is linear.
void SoftLevel(PixelView source, PixelView destination, float inMin, float inMax, float gamma, float outMin,
               float outMax, bool premultiplied = false);
/// Spreads lightness `minimum` .. `maximum` (0 .. 255) over the full range, keeping hue and saturation.
void SoftBrightnessScale(PixelView source, PixelView destination, int minimum, int maximum, bool premultiplied = false);
/// Colour from a luma image (Y in blue) and a chroma image (U in blue, V in green) `uvScaleX` x `uvScaleY` times
/// smaller (1, 2 or 4). The destination's pixel (x, y) is the source's (originX + x, originY + y) and takes the
/// chroma of that position. With `alphaFromRight` the source holds a second picture in its right half (and the
/// chroma its chroma in its right half), whose red becomes the alpha.
void SoftYuvToRgb(PixelView luma, PixelView chroma, PixelView destination, int originX, int originY, int uvScaleX,
                  int uvScaleY, bool alphaFromRight);
/// Mixes `blend` (the same size as `source`) into `destination` by blend type 0 .. 33 other than the channel mix.
/// `ratio` 0 .. 1.
void SoftBlend(PixelView source, PixelView blend, PixelView destination, int type, float ratio);
/// Each output channel (red, green, blue, alpha) from `selectors`: 0-3 the source's red, green, blue, alpha, 4-7
/// the blend image's; any other selector clears the channel.
void SoftRgbaMix(PixelView source, PixelView blend, PixelView destination, const int (&selectors)[4]);

}  // namespace ReZev
