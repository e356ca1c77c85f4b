/*
 * Prepares a row of one tinted colour and paints runs of it through a span loop. For does the
 * checks, the mode planning and the tinting once, then keeps the loop, its context and the row.
 * Run only feeds that row to the loop, at addresses callers get from At, and does no clipping of
 * its own.
 */
#include "library/raster/constant_colour.h"

#include <algorithm>
#include <cstring>

#include "library/raster/draw_setup.h"

namespace ReZev::raster {

uint32_t TintConstant(uint32_t colour, bool sixteen_bit, ConstantTint tint) {
  if (!Tinted()) return colour;
  const uint32_t bright = MemImgBrightColor;
  const uint32_t br = (bright >> 16) & 0xFF, bg = (bright >> 8) & 0xFF, bb = bright & 0xFF;
  const auto scale = [tint](uint32_t value, uint32_t by) {
    // With a bright channel of 0x80 the shift turns 255 into 127. A bright channel of 255 still
    // costs one when another channel is dimmed: 255 * 255 >> 8 is 254.
    return tint == ConstantTint::kShift ? value * by >> 8 : uint32_t(MemImgProductTable[by][value]);
  };
  if (sixteen_bit) {
    const uint32_t r = scale((colour >> 11) & 31, br), g = scale((colour >> 5) & 63, bg), b = scale(colour & 31, bb);
    return (r << 11) | (g << 5) | b;
  }
  const uint32_t r = scale((colour >> 16) & 0xFF, br), g = scale((colour >> 8) & 0xFF, bg),
                 b = scale(colour & 0xFF, bb);
  return (colour & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

std::optional<ConstantPaint> ConstantPaint::For(const MEMIMG& dest, uint32_t colour, ConstantTint tint) {
  if (!dest.Store || !dest.Pixels) return std::nullopt;
  const MEMIMGPIXELS& store = *dest.Store;
  // A palette store's one-byte pixels cannot take a colour word.
  if ((store.ColorType != 0 && store.ColorType != 1) || store.HasPalette) return std::nullopt;
  const bool sixteen = store.ColorType == 0;
  // The tint and the inversion of mode 10 are settled here; the loop runs untinted on the result.
  const auto plan = PlanMode(DrawKind::kPlain, SourceKind::kDirect, store);
  if (!plan) return std::nullopt;
  const PixelFormat format = sixteen ? PixelFormat::k16 : PixelFormat::k32;
  const SpanFn span = FindSpan({format, SourceKind::kDirect, plan->mode, false, false, SpanForm::kOpaque});
  if (!span) return std::nullopt;

  ConstantPaint paint;
  paint.span_ = span;
  paint.context_ = plan->context;
  paint.pixels_ = dest.Pixels;
  paint.pitch_ = store.Pitch;
  paint.size_ = sixteen ? 2 : 4;
  // A 16-bit destination with 4-byte pixels gets size 2 and step 4; a null Format leaves the step
  // equal to the size.
  paint.step_ = std::max<int>(paint.size_, store.Format ? store.Format->bytes_per_pixel : 0);
  const uint32_t tinted = TintConstant(sixteen ? colour & 0xFFFF : colour, sixteen, tint);
  for (int i = 0; i < kRun; ++i) std::memcpy(paint.colours_ + i * paint.size_, &tinted, paint.size_);
  // Cleared after the last early return, so a refused paint leaves the map as it was.
  dest.Store->RunMapValid = 0;
  return paint;
}

void ConstantPaint::Run(uint8_t* first, int count) const {
  if (step_ != size_) {
    // Wider pixels (16-bit colour beside its alpha) keep their upper bytes.
    for (int i = 0; i < count; ++i) span_(first + ptrdiff_t{i} * step_, colours_, nullptr, 1, context_);
    return;
  }
  // The row holds kRun colours, so 600 pixels go as 256, 256 and 88.
  for (int i = 0; i < count; i += kRun) {
    span_(first + ptrdiff_t{i} * step_, colours_, nullptr, std::min(kRun, count - i), context_);
  }
}

}  // namespace ReZev::raster
