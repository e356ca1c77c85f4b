#pragma once

// The constant-colour feeder of the shapes: the colour tinted by the bright colour once per call, and the span
// loop of the current blend mode over a row of that colour.

#include <cstdint>
#include <optional>

#include "library/graphics/mem_img.h"
#include "library/raster/span_loop.h"

namespace ReZev::raster {

/// How the bright colour scales a constant colour's channels: the shapes shift the product down by 8, the solid
/// triangle divides it by 255 through the product table.
enum class ConstantTint : uint8_t { kShift, kProduct };

/// Paints runs of one colour into one destination. Made once per shape, before the first pixel.
class ConstantPaint {
 public:
  /// Nothing when the destination's colour type is not 0 or 1, it has a palette, or the blend mode draws nothing. On a
  /// 16-bit destination only the low 16 bits of `colour` count.
  [[nodiscard]] static std::optional<ConstantPaint> For(const MEMIMG& dest, uint32_t colour,
                                                        ConstantTint tint = ConstantTint::kShift);

  /// Changes `count` pixels from `first`, left to right.
  void Run(uint8_t* first, int count) const;
  /// The address of pixel (x, y), which the caller has found inside the destination.
  [[nodiscard]] uint8_t* At(int x, int y) const { return pixels_ + ptrdiff_t{y} * pitch_ + ptrdiff_t{x} * step_; }

 private:
  ConstantPaint() = default;

  static constexpr int kRun = 256;

  SpanFn span_ = nullptr;
  SpanContext context_{};
  uint8_t* pixels_ = nullptr;
  ptrdiff_t pitch_ = 0;
  int step_ = 4;                             // Bytes from one pixel to the next.
  int size_ = 4;                             // Bytes the blend changes in each pixel.
  alignas(32) uint8_t colours_[kRun * 4]{};  // The tinted colour, repeated.
};

/// The colour as the shapes draw it: each channel times the bright channel, shifted down by 8 (or, with
/// `ConstantTint::kProduct`, divided by 255 and floored).
[[nodiscard]] uint32_t TintConstant(uint32_t colour, bool sixteen_bit, ConstantTint tint = ConstantTint::kShift);

}  // namespace ReZev::raster
