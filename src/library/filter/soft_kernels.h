#pragma once

// The inner loops of the two filters that run on the whole screen every frame, built once for the baseline
// instruction set and once for AVX2; the wider form is chosen at run time when the processor has it.

#include <cstdint>

namespace ReZev::filter_kernels {

/// One blur pass over `count` bytes: taps[k] (k = 0 .. 4N-4) points at the line moved by k - (2N-2) pixels.
using BlurLineFn = void (*)(const uint8_t* const* taps, uint8_t* out, int count, const uint32_t* weights);
/// The blur line for half-kernel size `n` (4, 8 or 16).
[[nodiscard]] BlurLineFn FindBlurLine(int n);

/// The per-call integers of the hue, saturation and brightness steps.
struct HsbSteps {
  int hueShift;   // in 1/256 sextants
  int bright;     // -256 .. 256
  int satFactor;  // 0 .. 1536
  bool lockHue;   // the hue is replaced by `fixedHue` instead of shifted
  int fixedHue;   // 0 .. 1535
};
/// The steps of a hue type (0 shift, 1 replace), a hue in degrees and saturation and brightness in percent.
[[nodiscard]] HsbSteps MakeHsbSteps(int hueType, float hue, float saturation, float brightness);
/// reciprocal[l] = ceil(2^24 / l) (0 for l = 0): (n * reciprocal[l]) >> 16 is (n << 8) / l for every n <= l.
struct HsbReciprocals {
  uint32_t of[258];
};
/// Straight-alpha pixels (bytes blue, green, red, alpha) of one row; null when the processor lacks the wide form.
using HsbRowFn = void (*)(const uint8_t* in, uint8_t* out, int count, const HsbSteps& steps,
                          const HsbReciprocals& reciprocals);
[[nodiscard]] HsbRowFn FindWideHsbRow();
/// How many pixels the wide row takes at once; it leaves the rest of a row to the caller.
inline constexpr int kWideHsbPixels = 8;

/// The wide forms are skipped, so that the baseline can be compared with them.
void UseBaselineOnly(bool baseline);

}  // namespace ReZev::filter_kernels
