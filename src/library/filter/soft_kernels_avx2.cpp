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

// (n << 8) / l for n <= l <= 257, truncated. In single floats this is exact: n << 8 is below 2^16, so the
// rounded quotient stays within 2^-9 of the true one, nearer than the 1 / l to the next whole number.
inline __m256i Divide(__m256i n, __m256 l) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(n, 8)), l));
}

// One channel of the pure hue colour: 255 on the plateau sextants, t rising, 255 - t falling, else 0.
inline __m256i PureChannel(__m256i sextant, __m256i t, int plateauA, int plateauB, int rising, int falling) {
  const __m256i full = Const(255);
  __m256i v = _mm256_setzero_si256();
  v = Select(Equal(sextant, Const(rising)), t, v);
  v = Select(Equal(sextant, Const(falling)), _mm256_sub_epi32(full, t), v);
  v = Select(_mm256_or_si256(Equal(sextant, Const(plateauA)), Equal(sextant, Const(plateauB))), full, v);
  return v;
}

void HsbRow(const uint8_t* in, uint8_t* out, int count, const HsbSteps& steps, const HsbReciprocals&) {
  const __m256i byteMask = Const(0xFF);
  const __m256i brightLow = Const(steps.bright + 256), brightHigh = Const(steps.bright);
  const bool darken = steps.bright <= 0;
  const __m256i hueShift = Const(steps.hueShift), fixedHue = Const(steps.fixedHue);
  const __m256i turn = Const(1536), satFactor = Const(steps.satFactor);
  const __m256i full = Const(255);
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
    const __m256 dFloat = _mm256_cvtepi32_ps(d);
    const __m256i none = Equal(d, _mm256_setzero_si256());
    const __m256i sat = _mm256_andnot_si256(none, Divide(d, _mm256_cvtepi32_ps(divisor)));
    __m256i hue = fixedHue;
    if (!steps.lockHue) {
      const auto quotient = [&](__m256i n) { return Divide(n, dFloat); };
      const __m256i rb = quotient(_mm256_sub_epi32(mx, blue)), rg = quotient(_mm256_sub_epi32(mx, green));
      const __m256i rr = quotient(_mm256_sub_epi32(mx, red));
      const __m256i fromRed = _mm256_sub_epi32(rb, rg);
      const __m256i fromGreen = _mm256_add_epi32(_mm256_sub_epi32(rr, rb), Const(512));
      const __m256i fromBlue = _mm256_add_epi32(_mm256_sub_epi32(rg, rr), Const(1024));
      hue = Select(Equal(red, mx), fromRed, Select(Equal(green, mx), fromGreen, fromBlue));
      hue = _mm256_andnot_si256(none, hue);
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

// The blur line sixteen bytes at a time: the four bytes of each weight added in 16-bit lanes, two weights
// multiplied and summed at once into 32-bit lanes (every weight but the centre is below 2^15, and a sum of four
// bytes below 2^10), the rest as the one-byte form does it.
template <int N>
void BlurLineWide(const uint8_t* const* taps, uint8_t* out, int count, const uint32_t* wf) {
  constexpr int kCentre = 2 * N - 2;
  constexpr int kPairs = N / 2;  // weights 1 .. N-1 taken two at a time, the last with a zero partner
  __m256i weights[kPairs];
  for (int p = 0; p < kPairs; ++p) {
    const uint32_t first = wf[2 * p + 1], second = 2 * p + 2 < N ? wf[2 * p + 2] : 0;
    weights[p] = _mm256_set1_epi32(static_cast<int>(first | second << 16));
  }
  const __m256i w0 = _mm256_set1_epi32(static_cast<int>(wf[0]));
  const auto sum4 = [&](int j, int i) {
    const auto bytes = [&](int tap) {
      return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[tap] + i)));
    };
    return _mm256_add_epi16(_mm256_add_epi16(bytes(kCentre - 2 * j + 1), bytes(kCentre - 2 * j)),
                            _mm256_add_epi16(bytes(kCentre + 2 * j - 1), bytes(kCentre + 2 * j)));
  };
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int p = 0; p < kPairs; ++p) {
      const __m256i a = sum4(2 * p + 1, i);
      const __m256i b = 2 * p + 2 < N ? sum4(2 * p + 2, i) : _mm256_setzero_si256();
      low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights[p]));
      high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights[p]));
    }
    const __m256i centre = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[kCentre] + i)));
    const __m256i zero = _mm256_setzero_si256();
    const auto finish = [&](__m256i c, __m256i pairs) {
      return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(c, w0), _mm256_srli_epi32(pairs, 1)), 16);
    };
    // The unpacked halves pack back into the lanes' own order.
    const __m256i words = _mm256_packus_epi32(finish(_mm256_unpacklo_epi16(centre, zero), low),
                                              finish(_mm256_unpackhi_epi16(centre, zero), high));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
  }
  if (i < count) {
    const uint8_t* rest[4 * N - 3];
    for (int k = 0; k < 4 * N - 3; ++k) rest[k] = taps[k] + i;
    BlurLine<N>(rest, out + i, count - i, wf);
  }
}

}  // namespace
}  // namespace avx2

BlurLineFn FindAvx2BlurLine(int n) {
  return n == 4 ? &avx2::BlurLineWide<4> : n == 8 ? &avx2::BlurLineWide<8> : &avx2::BlurLineWide<16>;
}
HsbRowFn FindAvx2HsbRow() { return &avx2::HsbRow; }

}  // namespace ReZev::filter_kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
