#pragma once

// What every blit settles before its first pixel: the destination check, the clip, the mode decisions and the
// span context.

#include <cstdint>
#include <optional>

#include "library/graphics/mem_img.h"
#include "library/raster/span_loop.h"

namespace ReZev::raster {

/// Bytes per pixel of a source of this kind and format.
[[nodiscard]] int SourcePixelSize(PixelFormat format, SourceKind kind);

/// The pixel format when `dest` can take `source`: the same colour type, 0 or 1, and a plain destination.
[[nodiscard]] std::optional<PixelFormat> CheckPair(const MEMIMG& dest, const MEMIMG& source);

[[nodiscard]] SourceKind KindOf(const MEMIMGPIXELS& store);

/// A blend graph is drawn only when it covers the source.
[[nodiscard]] bool GraphCovers(const MEMIMG* graph, const MEMIMG& source);

/// The draw area cut to the destination; right and bottom exclusive, possibly empty.
[[nodiscard]] MemImgRect WritableArea(const MEMIMG& dest);

/// Clamps [x1, x2) x [y1, y2), given in 64 bits, into `area`; false when nothing is left.
[[nodiscard]] bool ClipInto(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const MemImgRect& area, MemImgRect& out);

enum class DrawKind : uint8_t { kPlain, kScaled, kRotated, kTriangle };

/// The mode after the parameter shortcuts and the span context, or nothing when the mode draws nothing.
struct ModePlan {
  int mode;
  SpanContext context;
};
[[nodiscard]] std::optional<ModePlan> PlanMode(DrawKind kind, SourceKind source, const MEMIMGPIXELS& store);

/// The form of a draw's pixels, for the source kind and mode in `key`: keyed, or alpha-tested for an alpha source,
/// when transparency is asked for (an unscaled, turned or triangle multiply draws alpha 0 as well); else opaque, or
/// weighed by alpha. Only the unscaled blit copies an alpha source whole, its alpha byte along, when neither the mode,
/// a blend graph nor a tint weighs it: a scaled, turned or triangle draw weighs every alpha texel.
[[nodiscard]] SpanForm FormFor(DrawKind kind, const SpanKey& key, bool transparency);

/// True when the bright colour scales the source (its low 24 bits not all ones).
[[nodiscard]] bool Tinted();

}  // namespace ReZev::raster
