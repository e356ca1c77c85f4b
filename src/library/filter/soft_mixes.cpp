// The software bodies that read two images: colour from luma and chroma, and the blends with a second graph.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "library/base/numeric.h"
#include "library/filter/graph_filter.h"
#include "library/image/image_tables.h"

namespace ReZev {
namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

// The colour sums overshoot a byte at both ends: y 255 with v 255 comes to 433 in RedOf before it
// is cut to 255.
uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Full-range coefficients in 1/32768.
uint8_t RedOf(int y, int v) { return ClampByte((y * 32768 + (v - 128) * 45940) >> 15); }

}  // namespace

// Fills the destination from the window of the luma that starts at the origin. Only chroma indexes
// are held to their image, so origin plus destination size must stay inside the luma, and inside
// its left half when alpha comes from the right. Both scales are divisors and must not be zero.
void SoftYuvToRgb(PixelView luma, PixelView chroma, PixelView destination, int originX, int originY, int uvScaleX,
                  int uvScaleY, bool alphaFromRight) {
  const int lumaHalf = luma.width / 2, chromaHalf = chroma.width / 2;
  // With a picture in each half the chroma of the left one ends where the right one begins; a chroma graph one
  // pixel wide has no halves, and both pictures take its one column.
  const int chromaWidth = alphaFromRight ? std::max(chromaHalf, 1) : chroma.width;
  for (int y = 0; y < destination.height; ++y) {
    const int sy = originY + y;
    const uint8_t* lumaRow = luma.Row(sy);
    const uint8_t* chromaRow = chroma.Row(std::min(sy / uvScaleY, chroma.height - 1));
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < destination.width; ++x, out += 4) {
      const int sx = originX + x;
      // An odd last column or row shares the chroma of its neighbour.
      const int ux = std::min(sx / uvScaleX, chromaWidth - 1);
      const int yy = lumaRow[static_cast<ptrdiff_t>(sx) * 4];
      const int u = chromaRow[static_cast<ptrdiff_t>(ux) * 4 + 0], v = chromaRow[static_cast<ptrdiff_t>(ux) * 4 + 1];
      out[kBlue] = ClampByte((yy * 32768 + (u - 128) * 58064) >> 15);
      out[kGreen] = ClampByte((yy * 32768 - (u - 128) * 11272 - (v - 128) * 23396) >> 15);
      out[kRed] = RedOf(yy, v);
      if (alphaFromRight) {
        // The red of the right picture becomes the alpha. With luma 8 and chroma 4 wide and a
        // scale of 2, sx 3 has ux 1 and reads luma column 7 and chroma column 3 here.
        const int yr = lumaRow[static_cast<ptrdiff_t>(sx + lumaHalf) * 4];
        const int vr = chromaRow[static_cast<ptrdiff_t>(std::min(ux + chromaHalf, chroma.width - 1)) * 4 + 1];
        out[kAlpha] = RedOf(yr, vr);
      } else {
        out[kAlpha] = 255;
      }
    }
  }
}

namespace {

// The colour formula of a blend type for source channel s and blend channel b.
template <int Type>
int Formula(int s, int b) {
  if constexpr (Type == kGraphBlendNormal) return b;
  if constexpr (Type == kGraphBlendMultiple) return (b * s) >> 8;
  // A difference that stops at zero, not an absolute one: s 50 and b 80 give 0.
  if constexpr (Type == kGraphBlendDifference) return std::max(s - b, 0);
  if constexpr (Type == kGraphBlendAdd) return std::min(s + b, 255);
  if constexpr (Type == kGraphBlendScreen) return std::min(255, 255 - (((255 - b) * (255 - s)) >> 8));
  if constexpr (Type == kGraphBlendOverlay)
    return s < 128 ? (b * s * 2) >> 8 : std::min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255);
  // b 255 is answered first because the divisor would be zero; s 100 and b 127 give 25600 / 128 =
  // 200.
  if constexpr (Type == kGraphBlendDodge) return b == 255 ? 255 : std::min(255, (s * 256) / (255 - b));
  // The + 1 keeps the divisor above zero for b 0; s 200 and b 127 give -14080 / 128 + 255 = 145.
  if constexpr (Type == kGraphBlendBurn) return std::max(0, ((s - 255) * 256) / (b + 1) + 255);
  if constexpr (Type == kGraphBlendDarken) return std::min(s, b);
  if constexpr (Type == kGraphBlendLighten) return std::max(s, b);
  if constexpr (Type == kGraphBlendSoftLight) {
    const float bf = static_cast<float>(b) / 255.0f;
    // The exponent runs from 2 at b 0, which darkens, to 0.5 at b 255, which lightens; the split
    // at 128 also keeps 0.5 / bf away from a zero bf.
    const float e = b < 128 ? 2.0f * (1.0f - bf) : 0.5f / bf;
    const float v = 255.0f * PowFloat(static_cast<float>(s) / 255.0f, e);
    return static_cast<int>(std::clamp(v, 0.0f, 255.0f));
  }
  // The overlay arithmetic with the branch taken on b instead of s: s 200 and b 64 give 100 here
  // but 173 under overlay.
  if constexpr (Type == kGraphBlendHardLight)
    return b < 128 ? (s * b * 2) >> 8 : std::min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255);
  if constexpr (Type == kGraphBlendExclusion) return std::min(255, (((128 - b) * s + b * 128) * 2) >> 8);
  // A type without a formula keeps the source colour, as the weighted difference in BlendPixels is
  // then zero.
  return s;
}

struct Channels {
  int c[3];  // blue, green, red
  int a;
};

// Returns straight colour, so the blend arithmetic is the same for both pixel forms; WritePixel
// multiplies the alpha back in.
Channels ReadPixel(const uint8_t* p, bool premultiplied) {
  Channels out{{p[0], p[1], p[2]}, p[kAlpha]};
  if (premultiplied)
    for (int& c : out.c) c = DivTable[c][out.a];
  return out;
}

// Clamping comes before the table lookup, which keeps both indexes within 0 .. 255.
void WritePixel(uint8_t* p, const Channels& v, bool premultiplied) {
  const uint8_t a = ClampByte(v.a);
  for (int i = 0; i < 3; ++i) p[i] = premultiplied ? MulTable[ClampByte(v.c[i])][a] : ClampByte(v.c[i]);
  p[kAlpha] = a;
}

// Runs over the size of the source, so blend and destination must be at least as large. k is the
// blend's strength in 1/256, 0 .. 256. Both pixels are read in full before the output pixel is
// written.
template <int Type>
void BlendPixels(PixelView source, PixelView blend, PixelView destination, int k, bool premultiplied) {
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    const uint8_t* with = blend.Row(y);
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < source.width; ++x, in += 4, with += 4, out += 4) {
      const Channels s = ReadPixel(in, premultiplied), b = ReadPixel(with, premultiplied);
      Channels r = s;
      if constexpr (Type == kGraphBlendNormalAlphaCh || Type == kGraphBlendAddAlphaCh) {
        // t is the blend's effective alpha and total the combined alpha times 256. With both
        // alphas 128 and k 256, t is 128, total 49152 and alpha 192; colours s 200 and b 100 then
        // give 133 in the normal form and 200 in the adding one.
        const int t = (b.a * k) >> 8;
        const int total = s.a * (256 - t) + t * 256;
        // Each form tests the number it divides by below, so neither division meets a zero.
        const int alpha = total >> 8;
        // Where nothing is left to see the pixel is cleared rather than left as it was.
        if (Type == kGraphBlendNormalAlphaCh ? total == 0 : alpha == 0) {
          std::fill_n(out, 4, uint8_t{0});
          continue;
        }
        for (int i = 0; i < 3; ++i)
          r.c[i] = Type == kGraphBlendNormalAlphaCh ? (s.c[i] * s.a * (256 - t) + b.c[i] * t * 256) / total
                                                    : std::min(255, (b.c[i] * t + s.c[i] * s.a) / alpha);
        r.a = alpha;
      } else if constexpr (Type == kGraphBlendMultipleAOnly) {
        // Only alpha changes, moving towards the product of the two: s.a 200, b.a 128 and k 256
        // give a difference of -100 and a result of 100, and k 0 leaves 200.
        const int difference = ((b.a * s.a) >> 8) - s.a;
        r.a = (difference * k * 255 + s.a * 65536) >> 16;
      } else {
        // The weight is out of 65536 but peaks at 255 * 256 = 65280, so a full blend from 100
        // towards 200 truncates to 199. Alpha stays that of the source.
        const int w = b.a * k;
        for (int i = 0; i < 3; ++i) r.c[i] = ((Formula<Type>(s.c[i], b.c[i]) - s.c[i]) * w + s.c[i] * 65536) >> 16;
      }
      WritePixel(out, r, premultiplied);
    }
  }
}

using BlendFn = void (*)(PixelView, PixelView, PixelView, int, bool);

// Entry i is BlendPixels<i>, so the type number is the index and the per-pixel code never branches
// on it at run time.
template <int... Types>
constexpr auto MakeBlendTable(std::integer_sequence<int, Types...>) {
  return std::array<BlendFn, sizeof...(Types)>{&BlendPixels<Types>...};
}

}  // namespace

// Types from the offset upwards are the same blends on premultiplied pixels. A type out of range,
// or the channel mix, which needs the selectors of SoftRgbaMix, returns with the destination
// untouched.
void SoftBlend(PixelView source, PixelView blend, PixelView destination, int type, float ratio) {
  static constexpr auto kTable = MakeBlendTable(std::make_integer_sequence<int, kGraphBlendPremultipliedOffset>{});
  const bool premultiplied = type >= kGraphBlendPremultipliedOffset;
  const int base = premultiplied ? type - kGraphBlendPremultipliedOffset : type;
  if (base < 0 || base >= kGraphBlendPremultipliedOffset || base == kGraphBlendRgbaMix) return;
  const int k = static_cast<int>(std::clamp(ratio, 0.0f, 1.0f) * 256.0f);
  kTable[base](source, blend, destination, k, premultiplied);
}

// Channels are written one by one while the inputs are still being read, so the destination must
// not overlap them: swapping red and blue in place would read a byte already replaced.
void SoftRgbaMix(PixelView source, PixelView blend, PixelView destination, const int (&selectors)[4]) {
  // Selector order is red, green, blue, alpha; the byte of each channel in a pixel.
  constexpr int kByteOf[4] = {kRed, kGreen, kBlue, kAlpha};
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    const uint8_t* with = blend.Row(y);
    uint8_t* out = destination.Row(y);
    for (int x = 0; x < source.width; ++x, in += 4, with += 4, out += 4)
      for (int channel = 0; channel < 4; ++channel) {
        const int selector = selectors[channel];
        const uint8_t* from = selector < 4 ? in : with;
        // Selectors 0 .. 3 take from the source and 4 .. 7 from the blend, so 6 is the blend's
        // blue; a value outside 0 .. 7 writes 0, for alpha too.
        out[kByteOf[channel]] = selector >= 0 && selector < 8 ? from[kByteOf[selector & 3]] : 0;
      }
  }
}

}  // namespace ReZev
