// The blur lines widened by the compiler, and the hue, saturation and brightness steps written out for eight
// pixels at once in 32-bit lanes. Every step is the integer arithmetic of the one-pixel form, so the two agree
// to the bit.

#include <cstddef>
#include <cstdint>

#include "library/filter/soft_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace ReZev::filter_kernels {
namespace avx2 {

#include "library/filter/blur_line.inc"

namespace {

inline __m256i Const(int v) { return _mm256_set1_epi32(v); }
inline __m256i Select(__m256i mask, __m256i ifTrue, __m256i ifFalse) {
  return _mm256_blendv_epi8(ifFalse, ifTrue, mask);
}
inline __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
inline __m256i Greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }

// One channel of the pure hue colour: 255 on the plateau sextants, t rising, 255 - t falling, else 0.
inline __m256i PureChannel(__m256i sextant, __m256i t, int plateauA, int plateauB, int rising, int falling) {
  const __m256i full = Const(255);
  __m256i v = _mm256_setzero_si256();
  v = Select(Equal(sextant, Const(rising)), t, v);
  v = Select(Equal(sextant, Const(falling)), _mm256_sub_epi32(full, t), v);
  v = Select(_mm256_or_si256(Equal(sextant, Const(plateauA)), Equal(sextant, Const(plateauB))), full, v);
  return v;
}

void HsbRow(const uint8_t* in, uint8_t* out, int count, const HsbSteps& steps, const HsbReciprocals& reciprocals) {
  const __m256i byteMask = Const(0xFF);
  const __m256i brightLow = Const(steps.bright + 256), brightHigh = Const(steps.bright);
  const bool darken = steps.bright <= 0;
  const __m256i hueShift = Const(steps.hueShift), fixedHue = Const(steps.fixedHue);
  const __m256i turn = Const(1536), satFactor = Const(steps.satFactor);
  const __m256i full = Const(255);
  const auto* table = reinterpret_cast<const int*>(reciprocals.of);
  for (int i = 0; i + kWideHsbPixels <= count; i += kWideHsbPixels) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + static_cast<size_t>(i) * 4));
    __m256i blue = _mm256_and_si256(pixels, byteMask);
    __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask);
    __m256i red = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask);
    const __m256i alpha = _mm256_andnot_si256(Const(0x00FFFFFF), pixels);
    const auto lit = [&](__m256i x) {
      if (darken) return _mm256_srli_epi32(_mm256_mullo_epi32(x, brightLow), 8);
      return _mm256_add_epi32(x, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(full, x), brightHigh), 8));
    };
    blue = lit(blue), green = lit(green), red = lit(red);
    const __m256i mx = _mm256_max_epi32(red, _mm256_max_epi32(green, blue));
    const __m256i mn = _mm256_min_epi32(red, _mm256_min_epi32(green, blue));
    const __m256i l2 = _mm256_add_epi32(mx, mn), d = _mm256_sub_epi32(mx, mn);
    const __m256i divisor = Select(Greater(Const(258), l2), l2, _mm256_sub_epi32(Const(512), l2));
    const __m256i sat = _mm256_srli_epi32(_mm256_mullo_epi32(d, _mm256_i32gather_epi32(table, divisor, 4)), 16);
    __m256i hue = fixedHue;
    if (!steps.lockHue) {
      const __m256i over = _mm256_i32gather_epi32(table, d, 4);
      const auto quotient = [&](__m256i n) { return _mm256_srli_epi32(_mm256_mullo_epi32(n, over), 16); };
      const __m256i rb = quotient(_mm256_sub_epi32(mx, blue)), rg = quotient(_mm256_sub_epi32(mx, green));
      const __m256i rr = quotient(_mm256_sub_epi32(mx, red));
      const __m256i fromRed = _mm256_sub_epi32(rb, rg);
      const __m256i fromGreen = _mm256_add_epi32(_mm256_sub_epi32(rr, rb), Const(512));
      const __m256i fromBlue = _mm256_add_epi32(_mm256_sub_epi32(rg, rr), Const(1024));
      hue = Select(Equal(red, mx), fromRed, Select(Equal(green, mx), fromGreen, fromBlue));
      hue = _mm256_andnot_si256(Equal(d, _mm256_setzero_si256()), hue);
      const auto wrapUp = [&](__m256i h) {
        return _mm256_add_epi32(h, _mm256_and_si256(Greater(_mm256_setzero_si256(), h), turn));
      };
      hue = _mm256_add_epi32(wrapUp(hue), hueShift);
      hue = wrapUp(hue);
      hue = _mm256_sub_epi32(hue, _mm256_andnot_si256(Greater(turn, hue), turn));
    }
    const __m256i t = _mm256_and_si256(hue, byteMask), sextant = _mm256_srli_epi32(hue, 8);
    __m256i pr = PureChannel(sextant, t, 0, 5, 4, 1);
    __m256i pg = PureChannel(sextant, t, 1, 2, 0, 3);
    __m256i pb = PureChannel(sextant, t, 3, 4, 2, 5);
    const __m256i k = _mm256_mullo_epi32(satFactor, sat);
    const __m256i grey = _mm256_sub_epi32(Const(256), _mm256_min_epi32(_mm256_srli_epi32(k, 8), Const(256)));
    const __m256i bright = Greater(l2, Const(257));
    const __m256i half = _mm256_srli_epi32(l2, 1);
    const __m256i lift = _mm256_slli_epi32(_mm256_sub_epi32(half, Const(128)), 1);
    const auto finish = [&](__m256i x) {
      x = _mm256_add_epi32(x, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Const(128), x), grey), 8));
      const __m256i up = _mm256_add_epi32(x, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(full, x), lift), 8));
      const __m256i down = _mm256_srli_epi32(_mm256_mullo_epi32(half, x), 7);
      return _mm256_and_si256(Select(bright, up, down), byteMask);
    };
    pr = finish(pr), pg = finish(pg), pb = finish(pb);
    const __m256i result = _mm256_or_si256(_mm256_or_si256(pb, _mm256_slli_epi32(pg, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(pr, 16), alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(i) * 4), result);
  }
}

}  // namespace
}  // namespace avx2

BlurLineFn FindAvx2BlurLine(int n) { return avx2::FindLine(n); }
HsbRowFn FindAvx2HsbRow() { return &avx2::HsbRow; }

}  // namespace ReZev::filter_kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
