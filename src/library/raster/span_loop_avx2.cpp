// The span loops built for AVX2. The compiler widens the general loops; the most common draws, alpha-weighted
// 32-bit sprites with and without a parameter, have hand-widened loops working on 16-bit channel lanes.

#include <cstddef>

#include "library/raster/packed_ops.h"
#include "library/raster/span_loop.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace ReZev::raster::avx2 {

template <PixelFormat F, SourceKind S, int Mode, bool Tint, bool Graph>
[[nodiscard]] SpanFn FastSpan(SpanForm form);

#include "library/raster/span_kernels.inc"

namespace {

// Each pixel's alpha word copied over its four channel words.
[[nodiscard]] inline __m256i SpreadAlpha(__m256i words) {
  const __m256i pattern = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                           7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_shuffle_epi8(words, pattern);
}

// (c * w + d * (256 - w)) >> 8 per 16-bit lane, w at most 256: the one-weight blend. The sum never exceeds
// 255 * 256, so it is exact even when formed as (c - d) * w + 256 * d in wrapping 16-bit lanes.
[[nodiscard]] inline __m256i BlendBy8(__m256i c, __m256i d, __m256i w) {
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(c, d), w), _mm256_slli_epi16(d, 8));
  return _mm256_srli_epi16(sum, 8);
}

// d + floor((c - d) * w / 65536) per 16-bit lane, w unsigned. The signed high product takes a w of 32768 and
// more as w - 65536, which leaves it short by exactly c - d: one multiply instead of four.
[[nodiscard]] inline __m256i BlendBy16(__m256i c, __m256i d, __m256i w) {
  const __m256i difference = _mm256_sub_epi16(c, d);
  const __m256i high = _mm256_mulhi_epi16(difference, w);
  const __m256i short_by = _mm256_and_si256(difference, _mm256_srai_epi16(w, 15));
  return _mm256_add_epi16(_mm256_add_epi16(d, high), short_by);
}

/// Modes 0 and 1 over 32-bit pixels, untinted, without blend graph: eight pixels a step, the last few under a
/// mask. Eight source pixels of alpha 0 leave the destination as it is; in mode 0 eight of alpha 255 are copied.
template <int Mode, SourceKind S, SpanForm Form>
void WideSpan32(uint8_t* __restrict dest, const uint8_t* __restrict source, const uint8_t*, int count,
                const SpanContext& k) {
  constexpr bool kAlphaSource = S == SourceKind::kAlpha;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i param = _mm256_set1_epi16(static_cast<short>(k.param));
  const __m256i alpha_byte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const auto blend = [&](__m256i s, __m256i d) {
    const __m256i s_low = _mm256_unpacklo_epi8(s, zero), s_high = _mm256_unpackhi_epi8(s, zero);
    const __m256i d_low = _mm256_unpacklo_epi8(d, zero), d_high = _mm256_unpackhi_epi8(d, zero);
    __m256i w_low = param, w_high = param;
    if constexpr (kAlphaSource) {
      __m256i a_low = SpreadAlpha(s_low), a_high = SpreadAlpha(s_high);
      if constexpr (Form == SpanForm::kAlphaTested) {
        // Alpha 255 draws opaque: weighing by 256 instead leaves exactly the unweighted result.
        const __m256i full = _mm256_set1_epi16(255);
        a_low = _mm256_sub_epi16(a_low, _mm256_cmpeq_epi16(a_low, full));
        a_high = _mm256_sub_epi16(a_high, _mm256_cmpeq_epi16(a_high, full));
      }
      if constexpr (Mode == 0) {
        w_low = a_low, w_high = a_high;
      } else {
        w_low = _mm256_mullo_epi16(a_low, param), w_high = _mm256_mullo_epi16(a_high, param);
      }
    }
    __m256i r_low, r_high;
    if constexpr (Mode == 1 && kAlphaSource) {
      r_low = BlendBy16(s_low, d_low, w_low), r_high = BlendBy16(s_high, d_high, w_high);
    } else {
      r_low = BlendBy8(s_low, d_low, w_low), r_high = BlendBy8(s_high, d_high, w_high);
    }
    // Blue, green and red are drawn; the fourth byte stays, except where mode 0 copies an opaque pixel whole.
    __m256i fourth = _mm256_and_si256(d, alpha_byte);
    if constexpr (Mode == 0 && Form == SpanForm::kAlphaTested) {
      fourth = _mm256_or_si256(fourth, _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha_byte), alpha_byte));
      fourth = _mm256_and_si256(fourth, alpha_byte);
    }
    const __m256i r = _mm256_packus_epi16(r_low, r_high);
    return _mm256_or_si256(_mm256_andnot_si256(alpha_byte, r), fourth);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
    auto* const out = reinterpret_cast<__m256i*>(dest + i * 4);
    if constexpr (kAlphaSource) {
      // A weight of 0 gives the destination back unchanged, whatever the mode.
      if (_mm256_testz_si256(s, alpha_byte)) continue;
      if constexpr (Mode == 0 && Form == SpanForm::kAlphaTested) {
        if (_mm256_testc_si256(s, alpha_byte)) {
          _mm256_storeu_si256(out, s);
          continue;
        }
      }
    }
    _mm256_storeu_si256(out, blend(s, _mm256_loadu_si256(out)));
  }
  if (i < count) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    auto* const out = reinterpret_cast<int*>(dest + i * 4);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i * 4), mask);
    _mm256_maskstore_epi32(out, mask, blend(s, _mm256_maskload_epi32(out, mask)));
  }
}

void WideGather32(uint8_t* out, const uint8_t* row, const int32_t* columns, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const __m256i pixels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), pixels);
  }
  Gather32(out + i * 4, row, columns + i, count - i);
}

// Eight samples a step: each lane's column and row from its own point of the walk, one gather from the image.
void WideTurnedGather32(uint8_t* out, const uint8_t* pixels, ptrdiff_t pitch, int32_t u, int32_t v, int32_t du,
                        int32_t dv, int count) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // The lanes step in wrapping 32-bit arithmetic: every sample taken lies inside the image, so each is exact.
  const __m256i step_u = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(du) * 8u));
  const __m256i step_v = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(dv) * 8u));
  const __m256i row_pixels = _mm256_set1_epi32(static_cast<int>(pitch / 4));
  __m256i us = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
  __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i index =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, 18), row_pixels), _mm256_srai_epi32(us, 18));
    const __m256i samples = _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), samples);
    us = _mm256_add_epi32(us, step_u);
    vs = _mm256_add_epi32(vs, step_v);
  }
  TurnedGather32(out + i * 4, pixels, pitch, static_cast<int32_t>(u + int64_t{i} * du),
                 static_cast<int32_t>(v + int64_t{i} * dv), du, dv, count - i);
}

}  // namespace

template <PixelFormat F, SourceKind S, int Mode, bool Tint, bool Graph>
[[nodiscard]] SpanFn FastSpan(SpanForm form) {
  if constexpr (F == PixelFormat::k32 && (Mode == 0 || Mode == 1) && !Tint && !Graph && S != SourceKind::kPalette) {
    if constexpr (S == SourceKind::kDirect) {
      if (Mode == 1 && form == SpanForm::kOpaque) return &WideSpan32<Mode, S, SpanForm::kOpaque>;
    } else {
      if (form == SpanForm::kAlphaTested) return &WideSpan32<Mode, S, SpanForm::kAlphaTested>;
      if (form == SpanForm::kAlpha) return &WideSpan32<Mode, S, SpanForm::kAlpha>;
      // Without its alpha an alpha source is drawn as a plain one: weighted by the parameter alone.
      if (Mode == 1 && form == SpanForm::kOpaque) return &WideSpan32<Mode, SourceKind::kDirect, SpanForm::kOpaque>;
    }
  }
  return nullptr;
}

}  // namespace ReZev::raster::avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace ReZev::raster {

[[nodiscard]] SpanFn FindAvx2Span(const SpanKey& key) { return avx2::Find(key); }
[[nodiscard]] GatherFn FindAvx2Gather32() { return &avx2::WideGather32; }
[[nodiscard]] TurnedGatherFn FindAvx2TurnedGather32() { return &avx2::WideTurnedGather32; }

}  // namespace ReZev::raster
#endif
