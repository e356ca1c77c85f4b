/*
 * Runs the filters on the CPU, reading one ARGB8 view and writing another. Whatever does not
 * depend on the pixel (thresholds, fixed-point factors, lookup tables) is worked out first. The
 * blur, the HSB body and the down-scale walk the image with loops of their own; the other bodies
 * hand a per-pixel step to EachPixel. Premultiplied variants take a colour apart with
 * DivTable[colour][alpha], work on the straight value and put it back with
 * MulTable[colour][alpha]. The last blur kernel, the HSB tables and the gamma table behind
 * LevelGammaTable stay alive between calls.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "library/filter/filter_colours.h"
#include "library/filter/graph_filter.h"
#include "library/filter/level_gamma.h"
#include "library/filter/soft_kernels.h"
#include "library/image/image_tables.h"

namespace ReZev {
namespace {

// Colours take bytes 0 to 2, so the loops over c < 3 below handle them alone and alpha is written
// separately.
constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

// The source's size governs the walk, so the destination must be at least as large. `perPixel` may
// leave `out` unwritten, which SoftBrightClip uses to keep the destination's pixel.
template <typename PerPixel>
void EachPixel(PixelView source, PixelView destination, PerPixel perPixel) {
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < source.width; ++x, in += 4, out += 4) perPixel(in, out);
  }
}

// Blurs in two one-dimensional passes, across into a work image and then down into the
// destination. N is the number of weights: the centre plus N - 1 pairs on each side, so N = 4
// reaches 6 pixels and reads 13 taps.
template <int N>
bool GaussPasses(PixelView source, PixelView destination, const uint32_t* wf) {
  constexpr int kReach = 2 * N - 2;
  constexpr int kTaps = 2 * kReach + 1;
  const int width = source.width, height = source.height;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> work;
  std::vector<uint8_t> padded;
  // Both buffers are obtained before the first write to the destination, so a failed allocation
  // leaves it as it was.
  try {
    work.resize(rowBytes * static_cast<size_t>(height));
    padded.resize((static_cast<size_t>(width) + 2 * kReach) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const filter_kernels::BlurLineFn line = filter_kernels::FindBlurLine(N);
  const uint8_t* taps[kTaps];
  // Horizontal: each row padded with copies of its edge pixels, then a tap is a fixed byte offset.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source.Row(y);
    // The padding repeats the first and last pixel kReach times, so the width must be at least 1.
    // With it the line function needs no edge test.
    for (int k = 0; k < kReach; ++k) {
      std::copy_n(row, 4, &padded[static_cast<size_t>(k) * 4]);
      std::copy_n(row + rowBytes - 4, 4, &padded[(static_cast<size_t>(kReach + width + k)) * 4]);
    }
    std::copy_n(row, rowBytes, &padded[static_cast<size_t>(kReach) * 4]);
    // The padded line starts kReach pixels early, so tap k (offset k - kReach) starts at pixel k.
    for (int k = 0; k < kTaps; ++k) taps[k] = &padded[static_cast<size_t>(k) * 4];
    line(taps, &work[rowBytes * static_cast<size_t>(y)], static_cast<int>(rowBytes), wf);
  }
  // Vertical: whole rows of the work image, the rows beyond the edges being the edge rows.
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < kTaps; ++k) {
      // For N = 4, row 2 wants row -4 at tap 0 and gets row 0. The taps point into `work`, not the
      // destination, so rows already written do not feed later ones.
      const int at = std::clamp(y + k - kReach, 0, height - 1);
      taps[k] = &work[rowBytes * static_cast<size_t>(at)];
    }
    line(taps, destination.Row(y), static_cast<int>(rowBytes), wf);
  }
  return true;
}

// Everything of the hue, saturation and brightness steps that does not depend on the filter's arguments, so that
// a pixel costs lookups instead of divisions and branches:
// reciprocal[l] = ceil(2^24 / l), with which (n * reciprocal[l]) >> 16 is exactly (n << 8) / l for every
// (n << 8) * l <= 2^24, which holds for the hue quotients (n <= d, l = d <= 255) and the saturation one (n = d,
// l <= 257 and d <= l);
// pure[h] the pure hue colour 0x00RRGGBB; toward[g][x] the channel x pulled toward 128 by g / 256;
// light[l2][x] the channel rebuilt at twice-lightness l2.
struct HsbQuotients {
  filter_kernels::HsbReciprocals reciprocal = {};
  uint32_t pure[1536] = {};
  uint8_t toward[257][256] = {};
  uint8_t light[511][256] = {};
  HsbQuotients() {
    // Entry 0 stays 0, so a grey or black pixel gets quotient 0 without a test for division by
    // zero. For l = 3 the entry is 5592406, and n = 2 gives 170, the same as 512 / 3.
    for (uint32_t l = 1; l < 258; ++l) reciprocal.of[l] = ((uint32_t{1} << 24) + l - 1) / l;
    for (int h = 0; h < 1536; ++h) {
      const uint32_t t = static_cast<uint32_t>(h & 255);
      uint32_t r = 0, g = 0, b = 0;
      // The circle has six stretches of 256 steps; in each, one channel is full, one is zero and
      // one moves. h = 300 lies in stretch 1 with t = 44: red 211, green 255.
      switch (h >> 8) {
        case 0:
          r = 255, g = t;
          break;
        case 1:
          r = 255 - t, g = 255;
          break;
        case 2:
          g = 255, b = t;
          break;
        case 3:
          g = 255 - t, b = 255;
          break;
        case 4:
          r = t, b = 255;
          break;
        default:
          r = 255, b = 255 - t;
          break;
      }
      pure[h] = r << 16 | g << 8 | b;
    }
    // Step 0 leaves the channel alone and step 256 turns every value into 128, the neutral grey
    // that `light` then brings to the pixel's lightness.
    for (int grey = 0; grey <= 256; ++grey)
      for (int x = 0; x < 256; ++x) toward[grey][x] = static_cast<uint8_t>(x + (((128 - x) * grey) >> 8));
    // Up to 257 the channel is scaled down toward black, above that it is pulled toward white; at
    // 256 it is unchanged. The neutral 128 at l2 = 100 gives (50 x 128) >> 7 = 50, so a grey of 50
    // is rebuilt exactly.
    for (int l2 = 0; l2 < 511; ++l2)
      for (int x = 0; x < 256; ++x) {
        const int q = (l2 >> 1) - 128;
        light[l2][x] = static_cast<uint8_t>(l2 > 257 ? x + (((255 - x) * q * 2) >> 8) : ((l2 >> 1) * x) >> 7);
      }
  }
};

const HsbQuotients& Quotients() {
  // Built on the first call and not destroyed at exit, so references to it stay valid for the life
  // of the process.
  static const auto* table = new HsbQuotients;
  return *table;
}

}  // namespace

GaussKernel GaussWeightTable(int pixelWidth, float strength) {
  // The blur runs on the whole screen in every frame of an effect: the weights of the last call serve again while
  // the strength stays within 0.0002 of theirs and the width is the same. Software and shaders share them.
  constexpr float kSameStrength = 0.0002f;
  static GaussKernel last;
  static float lastStrength = -10000000.0f;
  const int width = pixelWidth <= 8 ? 8 : pixelWidth <= 16 ? 16 : 32;
  if (std::fabs(lastStrength - strength) <= kSameStrength && last.width == width) return last;
  lastStrength = strength;
  last.width = width;
  // Readers must stop at `count`: when a narrower kernel follows a wider one, the entries above it
  // still hold the wider kernel's weights.
  last.count = width / 2;
  // The floor keeps the division defined for zero or negative strength; every weight but the
  // centre then vanishes.
  const double variance = std::max(static_cast<double>(strength), 1e-10);
  double sum = 0;
  double w[16];
  for (int j = 0; j < last.count; ++j) {
    w[j] = std::exp(-0.5 * j * j / variance);
    // The later weights count twice because they serve both sides. With width 8 and strength 1 the
    // sum is about 2.506, and the centre becomes about 0.399.
    sum += j == 0 ? w[j] : 2 * w[j];
  }
  for (int j = 0; j < last.count; ++j) last.weights[j] = static_cast<float>(w[j] / sum);
  return last;
}

void SoftInvert(PixelView source, PixelView destination, bool premultiplied) {
  if (premultiplied) {
    EachPixel(source, destination, [](const uint8_t* in, uint8_t* out) {
      const uint8_t a = in[kAlpha];
      // The straight colour is what gets inverted: a stored 0 at alpha 128 becomes 255 and goes
      // back as about 128, so no colour exceeds its alpha.
      for (int c = 0; c < 3; ++c) out[c] = MulTable[255 - DivTable[in[c]][a]][a];
      out[kAlpha] = a;
    });
    return;
  }
  EachPixel(source, destination, [](const uint8_t* in, uint8_t* out) {
    out[kBlue] = static_cast<uint8_t>(255 - in[kBlue]);
    out[kGreen] = static_cast<uint8_t>(255 - in[kGreen]);
    out[kRed] = static_cast<uint8_t>(255 - in[kRed]);
    out[kAlpha] = in[kAlpha];
  });
}

bool SoftGauss(PixelView source, PixelView destination, int pixelWidth, float strength) {
  // The kept weights follow every call, also one that only copies.
  const GaussKernel kernel = GaussWeightTable(pixelWidth, strength);
  if (strength < 0.0000001f) {
    EachPixel(source, destination, [](const uint8_t* in, uint8_t* out) { std::copy_n(in, 4, out); });
    return true;
  }
  uint32_t wf[16];
  // Weights become 16-bit fractions, 0.25 being 16384. Truncation can leave their sum slightly
  // under 65536.
  for (int j = 0; j < kernel.count; ++j) wf[j] = static_cast<uint32_t>(kernel.weights[j] * 65536.0f);
  // The template argument must equal kernel.count, half the width, since `wf` is filled only that
  // far. GaussWeightTable returns no widths but 8, 16 and 32, so the default is 32.
  switch (kernel.width) {
    case 8:
      return GaussPasses<4>(source, destination, wf);
    case 16:
      return GaussPasses<8>(source, destination, wf);
    default:
      return GaussPasses<16>(source, destination, wf);
  }
}

namespace filter_kernels {

HsbSteps MakeHsbSteps(int hueType, float hue, float saturation, float brightness) {
  float f = hue / 360.0f;
  // Type 0 is a turn of up to half the circle either way; the other types take 0 to 360 degrees.
  f = hueType == 0 ? std::clamp(f, -0.5f, 0.5f) : std::clamp(f, 0.0f, 1.0f);
  const float s = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
  // Brightness beyond full black or full white has no meaning for a byte channel.
  const float b = std::clamp(brightness / 100.0f, -1.0f, 1.0f);
  HsbSteps steps{};
  // The circle has 1536 steps, so 90 degrees is 384.
  steps.hueShift = static_cast<int>(f * 6 * 256);
  steps.bright = static_cast<int>(b * 256);
  // 256 leaves saturation as it is. -100 percent gives 0, which is grey; +100 gives 1536, six
  // times the saturation, capped later per pixel.
  steps.satFactor = static_cast<int>((s > 0 ? s * 5 : s) * 256) + 256;
  steps.lockHue = hueType == 1;
  // 360 degrees would index one past the last pure hue, so it wraps to 0.
  steps.fixedHue = steps.hueShift == 1536 ? 0 : steps.hueShift;
  return steps;
}

}  // namespace filter_kernels

void SoftHsb(PixelView source, PixelView destination, int hueType, float hue, float saturation, float brightness,
             bool premultiplied) {
  const filter_kernels::HsbSteps steps = filter_kernels::MakeHsbSteps(hueType, hue, saturation, brightness);
  // The brightness step depends only on the channel value.
  uint8_t lit[256];
  for (int x = 0; x < 256; ++x)
    lit[x] = static_cast<uint8_t>(steps.bright <= 0 ? (x * (steps.bright + 256)) >> 8
                                                    : x + (((255 - x) * steps.bright) >> 8));
  const HsbQuotients& q = Quotients();
  const auto onePixel = [&](const uint8_t* in, uint8_t* out) {
    const uint8_t a = in[kAlpha];
    const int blue = lit[premultiplied ? DivTable[in[kBlue]][a] : in[kBlue]];
    const int green = lit[premultiplied ? DivTable[in[kGreen]][a] : in[kGreen]];
    const int red = lit[premultiplied ? DivTable[in[kRed]][a] : in[kRed]];
    const int mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
    const int l2 = mx + mn;
    const int d = mx - mn;
    // Above 257 the divisor is the distance from 512, so light colours are measured against the
    // room left toward white: l2 = 300 divides by 212.
    const int sat = static_cast<int>((static_cast<uint32_t>(d) * q.reciprocal.of[l2 < 258 ? l2 : 512 - l2]) >> 16);
    int h = steps.fixedHue;
    if (!steps.lockHue) {
      // All three sextant cases, then a select: on photographs the largest channel changes at random.
      const uint32_t over = q.reciprocal.of[d];
      const auto quotient = [over](int n) { return static_cast<int>((static_cast<uint32_t>(n) * over) >> 16); };
      const int rb = quotient(mx - blue), rg = quotient(mx - green), rr = quotient(mx - red);
      // Each quotient is a channel's distance below the maximum in 1/256 of the spread. Yellow
      // (255, 255, 0) has rb = 256 and rg = 0, hence h = 256, where stretch 1 of the pure table
      // begins.
      const int fromRed = rb - rg, fromGreen = rr - rb + 512, fromBlue = rg - rr + 1024;
      h = red == mx ? fromRed : green == mx ? fromGreen : fromBlue;
      h = d == 0 ? 0 : h;
      h += h < 0 ? 1536 : 0;
      // h is within 0 .. 1535 here and the shift within -768 .. 1536, so one correction in each
      // direction is enough to bring it back inside the table.
      h += steps.hueShift;
      h += h < 0 ? 1536 : 0;
      h -= h >= 1536 ? 1536 : 0;
    }
    const uint32_t pure = q.pure[h];
    const int k = steps.satFactor * sat;
    // The boosted saturation is capped at 256, which selects the table that changes nothing; 0
    // selects the one that turns every channel into 128.
    const uint8_t* toward = q.toward[256 - std::min(k >> 8, 256)];
    const uint8_t* light = q.light[l2];
    const uint8_t outRed = light[toward[pure >> 16]];
    const uint8_t outGreen = light[toward[(pure >> 8) & 0xFF]];
    const uint8_t outBlue = light[toward[pure & 0xFF]];
    out[kRed] = premultiplied ? MulTable[outRed][a] : outRed;
    out[kGreen] = premultiplied ? MulTable[outGreen][a] : outGreen;
    out[kBlue] = premultiplied ? MulTable[outBlue][a] : outBlue;
    out[kAlpha] = a;
  };
  // The wide row routine serves straight colours only, and it may be absent. It receives `steps`
  // rather than `lit` and `onePixel`, so a change to the arithmetic above has to be matched there,
  // or the pixels at a row's end would differ from the rest.
  const filter_kernels::HsbRowFn wide = premultiplied ? nullptr : filter_kernels::FindWideHsbRow();
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = destination.Row(y);
    int x = 0;
    if (wide) {
      // Rounds the width down to whole blocks; the loop below finishes the remaining pixels from x
      // on.
      x = source.width / filter_kernels::kWideHsbPixels * filter_kernels::kWideHsbPixels;
      wide(in, out, x, steps, q.reciprocal);
    }
    for (; x < source.width; ++x) onePixel(in + static_cast<ptrdiff_t>(x) * 4, out + static_cast<ptrdiff_t>(x) * 4);
  }
}

void SoftReplacement(PixelView source, PixelView destination, uint32_t target, uint32_t replacement,
                     bool premultiplied) {
  // Premultiplied images compare their straight colours with the target and take the replacement premultiplied;
  // a pixel that does not match is copied as it stands.
  if (premultiplied) replacement = PremultipliedWord(replacement);
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    const uint8_t a = in[kAlpha];
    // Alpha is part of the compared word, so a pixel with the target's colour but another alpha
    // does not match.
    const uint32_t stored = in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(a) << 24;
    const uint32_t compared = premultiplied ? DivTable[in[0]][a] | DivTable[in[1]][a] << 8 | DivTable[in[2]][a] << 16 |
                                                  static_cast<uint32_t>(a) << 24
                                            : stored;
    const uint32_t result = compared == target ? replacement : stored;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(result >> (8 * i));
  });
}

void SoftPremultipliedAlpha(PixelView source, PixelView destination) {
  EachPixel(source, destination, [](const uint8_t* in, uint8_t* out) {
    // The shift divides by 256: 200 at alpha 128 gives 100.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((in[c] * in[kAlpha]) >> 8);
    out[kAlpha] = in[kAlpha];
  });
}

void SoftInterpolatedAlpha(PixelView source, PixelView destination) {
  EachPixel(source, destination, [](const uint8_t* in, uint8_t* out) {
    const unsigned alpha = in[kAlpha];
    // Alpha 0 has no straight colour and gives black, which also avoids dividing by zero. A colour
    // above its alpha, such as 200 at alpha 100, would reach 510 and is held at 255.
    for (int c = 0; c < 3; ++c) out[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(in[c] * 255u / alpha, 255u));
    out[kAlpha] = in[kAlpha];
  });
}

}  // namespace ReZev

namespace ReZev {
namespace {

// Luminance in 1/4096 units: the weights add up to 4094.
inline int Luma(const uint8_t* p) { return 1224 * p[kRed] + 2404 * p[kGreen] + 466 * p[kBlue]; }
// The same of the straight colours of a premultiplied pixel.
inline int StraightLuma(const uint8_t* p) {
  const uint8_t a = p[kAlpha];
  return 1224 * DivTable[p[kRed]][a] + 2404 * DivTable[p[kGreen]][a] + 466 * DivTable[p[kBlue]][a];
}

void Store(uint8_t* out, uint32_t argb) {
  out[kBlue] = static_cast<uint8_t>(argb);
  out[kGreen] = static_cast<uint8_t>(argb >> 8);
  out[kRed] = static_cast<uint8_t>(argb >> 16);
  out[kAlpha] = static_cast<uint8_t>(argb >> 24);
}

}  // namespace

void SoftMono(PixelView source, PixelView destination, float cb, float cr) {
  // Percent become -0.5 .. 0.5, the range of a chroma value. The offsets below are in Luma's
  // 1/4096 units and in byte order blue, green, red, so `cr` = 100 lifts the red of a black pixel
  // to 178.
  const double cbN = std::clamp(cb / 200.0f, -0.5f, 0.5f), crN = std::clamp(cr / 200.0f, -0.5f, 0.5f);
  constexpr double kScale = 255.0 * 4096.0;
  // Green takes the Cb term with a plus sign, as the shader does.
  const int offsets[3] = {static_cast<int>(cbN * 1.772 * kScale),
                          static_cast<int>((cbN * 0.34414 - crN * 0.71414) * kScale),
                          static_cast<int>(crN * 1.402 * kScale)};
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    const int y = Luma(in);
    for (int c = 0; c < 3; ++c) {
      const int v = y + offsets[c];
      // Limits are tested before the shift and the cast, because a negative sum or one of 256 and
      // more would wrap in the byte.
      out[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 0xFFFFF ? 255 : v >> 12);
    }
    out[kAlpha] = in[kAlpha];
  });
}

void SoftBrightClip(PixelView source, PixelView destination, bool greater, float clipLevel, bool fill,
                    uint32_t fillColour, bool premultiplied) {
  const float clip = std::clamp(clipLevel / 255.0f, 0.0f, 1.0f);
  const int threshold = static_cast<int>(clip * 255 * 4096);
  if (premultiplied) fillColour = PremultipliedWord(fillColour);
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    const int y = premultiplied ? StraightLuma(in) : Luma(in);
    // Both comparisons are strict, so a pixel exactly at the threshold is kept either way.
    const bool clipped = greater ? y > threshold : y < threshold;
    if (!clipped)
      std::copy_n(in, 4, out);
    else if (fill)
      Store(out, fillColour);
  });
}

void SoftTwoColor(PixelView source, PixelView destination, float threshold, uint32_t dark, uint32_t bright,
                  bool premultiplied) {
  // A pixel equal to the threshold takes `bright`. As the luminance weights add up to 4094, a grey
  // of 128 comes to 524032, below a threshold of 128 (524288), and takes `dark`.
  const int t = static_cast<int>(threshold * 4096);
  if (premultiplied) dark = PremultipliedWord(dark), bright = PremultipliedWord(bright);
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    Store(out, (premultiplied ? StraightLuma(in) : Luma(in)) < t ? dark : bright);
  });
}

void SoftGradientMap(PixelView source, PixelView destination, const uint32_t (&table)[256], bool premultiplied) {
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    // The largest luminance is 255 x 4094, which shifts down to 254, so the index stays inside the
    // table.
    Store(out, table[(premultiplied ? StraightLuma(in) : Luma(in)) >> 12]);
  });
}

std::array<uint8_t, 256> LevelOutputTable(float inMin, float inMax, float gamma, float outMin, float outMax) {
  const float minN = std::clamp(inMin / 255.0f, 0.0f, 1.0f), maxN = std::clamp(inMax / 255.0f, 0.0f, 1.0f);
  const float outMinN = std::clamp(outMin / 255.0f, 0.0f, 1.0f), outMaxN = std::clamp(outMax / 255.0f, 0.0f, 1.0f);
  // The curve uses 1 / gamma, so the floor keeps zero and negative values out of it.
  gamma = std::max(gamma, 0.001f);
  const std::array<int, 256>& table = LevelGammaTable(gamma);
  // Taking the smaller of the two makes a reversed range empty, which the step branch below
  // handles.
  const int low = static_cast<int>(std::min(minN, maxN) * 255);
  const int inRange = static_cast<int>(maxN * 255) - low;
  const int outLow = static_cast<int>(std::min(outMinN, outMaxN) * 255);
  const int outRange = static_cast<int>(outMaxN * 255) - outLow;
  const int offset = outLow << 8;
  // An empty input range is a step: the output maximum from the input minimum up, the output minimum below it.
  std::array<uint8_t, 256> mapped{};
  for (int v = 0; v < 256; ++v) {
    int t;
    if (inRange <= 0) {
      t = v >= low ? table[255] : table[0];
    } else {
      // With `low` 50 and a range of 100, input 100 reads entry 128. Input 150 gives 256 and takes
      // the last entry; anything below `low` comes out negative and takes the first.
      const int i = ((v - low) << 8) / inRange;
      t = i < 0 ? table[0] : i > 255 ? table[255] : table[i];
    }
    // Curve value 128 with an output range of 100 above 100 gives (12800 + 25600) >> 8 = 150.
    mapped[static_cast<size_t>(v)] = static_cast<uint8_t>((t * outRange + offset) >> 8);
  }
  return mapped;
}

void SoftLevel(PixelView source, PixelView destination, float inMin, float inMax, float gamma, float outMin,
               float outMax, bool premultiplied) {
  const std::array<uint8_t, 256> mapped = LevelOutputTable(inMin, inMax, gamma, outMin, outMax);
  if (premultiplied) {
    EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
      const uint8_t a = in[kAlpha];
      // The curve is applied to the straight colour, so the same colour maps alike at different
      // alphas, apart from rounding.
      for (int c = 0; c < 3; ++c) out[c] = MulTable[mapped[DivTable[in[c]][a]]][a];
      out[kAlpha] = a;
    });
    return;
  }
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    for (int c = 0; c < 3; ++c) out[c] = mapped[in[c]];
    out[kAlpha] = in[kAlpha];
  });
}

void SoftBrightnessScale(PixelView source, PixelView destination, int minimum, int maximum, bool premultiplied) {
  const int low = std::clamp(minimum, 0, 254);
  int high = std::clamp(maximum, 1, 255);
  // Equal limits would divide by zero. `low` is at most 254, so the raised maximum still fits in a
  // byte.
  if (high == low) high = low + 1;
  // A maximum below the minimum is kept: the scale turns negative and the light pixels black.
  const int scale = 0xFF000 / (high - low);
  EachPixel(source, destination, [&](const uint8_t* in, uint8_t* out) {
    const uint8_t a = in[kAlpha];
    int c[3];  // blue, green, red
    for (int i = 0; i < 3; ++i) c[i] = premultiplied ? DivTable[in[i]][a] : in[i];
    const int mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const int d = mx - mn, l2 = mx + mn, lightness = l2 >> 1;
    // A grey pixel keeps these values: neutral 128 with saturation 0, so only its lightness
    // decides the result.
    int pure[3] = {128, 128, 128};
    int sat = 0;
    if (d != 0) {
      sat = (d << 8) / (lightness > 128 ? 512 - mn - mx : l2);
      // Distances below the largest channel, 0 to 256. Red 200, green 150, blue 100 gives rb = 256
      // and rg = 128, so the pure colour is red 255, green 128, blue 0.
      const int rb = ((mx - c[0]) << 8) / d, rg = ((mx - c[1]) << 8) / d, rr = ((mx - c[2]) << 8) / d;
      int& blue = pure[0];
      int& green = pure[1];
      int& red = pure[2];
      if (c[2] == mx) {
        red = 255;
        if (rb > rg)
          blue = 0, green = rb - rg;
        else
          blue = rg - rb, green = 0;
      } else if (c[1] == mx) {
        green = 255;
        if (rr > rb)
          red = 0, blue = rr - rb;
        else
          red = rb - rr, blue = 0;
      } else {
        blue = 255;
        if (rg > rr)
          green = 0, red = rg - rr;
        else
          green = rr - rg, red = 0;
      }
    }
    // With limits 50 and 200 the scale is 6963, and lightness 125 becomes 127. Values under the
    // minimum turn negative and give black; those over 255 are capped where they are used.
    const int v = ((lightness - low) * scale) >> 12;
    for (int i = 0; i < 3; ++i) {
      // Saturation 256 keeps the pure colour and 0 yields 128, which the branches below scale to
      // the new lightness.
      int x = pure[i] + (((128 - pure[i]) * (256 - sat)) >> 8);
      if (v < 0)
        x = 0;
      else if (v <= 128)
        x = (2 * v * x) >> 8;
      else
        x = x + (((255 - x) * (std::min(v, 255) - 128) * 2) >> 8);
      // A middle component of 256 (two channels tied for the largest) is held at full instead of wrapping to 0.
      const uint8_t result = static_cast<uint8_t>(std::clamp(x, 0, 255));
      out[i] = premultiplied ? MulTable[result][a] : result;
    }
    out[kAlpha] = a;
  });
}

void SoftDownScale(PixelView source, PixelView destination, int factor) {
  // The shift is the base-2 logarithm of the block's pixel count: 4, 16 or 64. Sums are truncated,
  // so 10, 11, 12 and 14 average to 47 >> 2 = 11.
  const int shift = factor == 2 ? 2 : factor == 4 ? 4 : 6;
  // The destination's size bounds the walk, so source pixels beyond the last whole block are
  // ignored and the source must hold `factor` times the destination in both directions.
  for (int y = 0; y < destination.height; ++y) {
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < destination.width; ++x, out += 4) {
      uint32_t sum[4] = {};
      for (int row = 0; row < factor; ++row) {
        const uint8_t* in = source.Row(y * factor + row) + static_cast<ptrdiff_t>(x) * factor * 4;
        // i & 3 sorts the bytes of a block row into their channels; alpha is averaged like the
        // colours.
        for (int i = 0; i < factor * 4; ++i) sum[i & 3] += in[i];
      }
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(sum[c] >> shift);
    }
  }
}

}  // namespace ReZev
