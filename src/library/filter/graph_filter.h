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
  kFilterBicubic = 17,
  kFilterLanczos3 = 18,
  kFilterSsao = 19,
  kFilterFloatColorScale = 20,
  kFilterTypeCount = 29,
};

inline constexpr int kFilterScreen = -2;

/// Filters the whole graph into itself. `arguments` are the filter's variable arguments in order.
int ApplyGraphFilterInPlace(int graph, int type, std::span<const double> arguments);
/// The whole source into the destination at (0, 0).
int ApplyGraphFilterBlt(int source, int destination, int type, std::span<const double> arguments);
/// (x1, y1)-(x2, y2) of the source (x2, y2 exclusive) into the destination at (destX, destY). 0 also when clipping
/// leaves nothing to do; -1 for a bad handle, an empty rectangle, an unknown type or a body that could not run.
int ApplyGraphFilterRectBlt(int source, int destination, int x1, int y1, int x2, int y2, int destX, int destY, int type,
                            std::span<const double> arguments);

/// The normalised half-kernel of the blur for kernel width 8, 16 or 32 (`pixelWidth` picks it) and variance
/// `strength`: weight 0 is the centre, each later one covers a pair of pixels on each side.
struct GaussKernel {
  int width = 0;
  int count = 0;
  float weights[16] = {};
};
GaussKernel MakeGaussKernel(int pixelWidth, float strength);

/// ARGB8 views (bytes blue, green, red, alpha) of equal size.
struct PixelView {
  uint8_t* pixels;
  int width, height, pitch;
  uint8_t* Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch; }
};

// The software bodies on plain pixel views, `source` and `destination` distinct.
void SoftInvert(PixelView source, PixelView destination);
/// False when the work rows cannot be had.
bool SoftGauss(PixelView source, PixelView destination, int pixelWidth, float strength);
/// `premultiplied`: colours are premultiplied by alpha, taken apart before and put back after.
void SoftHsb(PixelView source, PixelView destination, int hueType, float hue, float saturation, float brightness,
             bool premultiplied = false);
void SoftReplacement(PixelView source, PixelView destination, uint32_t target, uint32_t replacement);
void SoftPremultipliedAlpha(PixelView source, PixelView destination);
void SoftInterpolatedAlpha(PixelView source, PixelView destination);
/// `cb`, `cr` in percent (-100 .. 100).
void SoftMono(PixelView source, PixelView destination, float cb, float cr);
/// Clips pixels whose luminance (0 .. 255) is above (`greater`) or below `clipLevel`: with `fill` they become
/// `fillColour` (0xAARRGGBB), else `destination` keeps what it held. The others are copied.
void SoftBrightClip(PixelView source, PixelView destination, bool greater, float clipLevel, bool fill,
                    uint32_t fillColour);
void SoftTwoColor(PixelView source, PixelView destination, float threshold, uint32_t dark, uint32_t bright);
/// `table` maps luminance 0 .. 255 to 0xAARRGGBB.
void SoftGradientMap(PixelView source, PixelView destination, const uint32_t (&table)[256]);
/// Averages factor x factor blocks (factor 2, 4 or 8) into `destination`, which is the source size / factor.
void SoftDownScale(PixelView source, PixelView destination, int factor);
/// Ranges on the 0 .. 255 scale; `gamma` 1.0 is linear.
void SoftLevel(PixelView source, PixelView destination, float inMin, float inMax, float gamma, float outMin,
               float outMax);

}  // namespace ReZev
