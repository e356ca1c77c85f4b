#pragma once

// The soft border wipe of a blend graph: with a border range above one level, the band of `range` levels below
// the border position fades in. Both GPU back ends scale the blend graph's value and shift it by one offset; they
// differ only in where they apply the two.

namespace ReZev {

/// Ranges up to these take the steepest and the middle band; wider ones the flattest.
inline constexpr int kBorderWipeNarrowRange = 64;
inline constexpr int kBorderWipeMediumRange = 128;

/// How one band turns the border position into the offset.
struct BorderWipeBand {
  int scale;      // The blend value's factor: 4, 2 or 1.
  int span;       // Position 0 stands for `span`, position 255 for 0.
  int threshold;  // Below it the offset is negative.
  int depth;      // Above it the offset grows by `depth` / 256 per step.
};

[[nodiscard]] constexpr BorderWipeBand BorderWipeBandOf(int range) {
  if (range <= kBorderWipeNarrowRange) return {4, 1280, 1024, 64};
  if (range <= kBorderWipeMediumRange) return {2, 768, 512, 128};
  return {1, 512, 256, 255};
}

/// The offset added to the scaled blend value, in 255ths of full scale.
[[nodiscard]] constexpr int BorderWipeOffset(int position, int range) {
  const BorderWipeBand band = BorderWipeBandOf(range);
  const int q = band.span - position * band.span / 255;
  return q < band.threshold ? -(255 - q * 255 / band.threshold) : (q - band.threshold) * band.depth / 256;
}

}  // namespace ReZev
