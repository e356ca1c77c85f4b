/*
 * Settles what a draw needs before its first pixel. A blit checks its pair of images and
 * classifies the source, cuts its box to the writable area, and has the blend state turned into a
 * mode and a span context. The planned mode then goes into the span key from which the pixel form
 * is chosen, so planning comes before FormFor. The draw area, bright colour and blend settings are
 * read from shared globals at the moment of the call.
 */
#include "library/raster/draw_setup.h"

#include <algorithm>

namespace ReZev::raster {

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
}

int SourcePixelSize(PixelFormat format, SourceKind kind) {
  if (kind == SourceKind::kPalette) return 1;
  // An alpha source has 4-byte pixels even when the format is 16-bit.
  if (kind == SourceKind::kAlpha || format == PixelFormat::k32) return 4;
  return 2;
}

std::optional<PixelFormat> CheckPair(const MEMIMG& dest, const MEMIMG& source) {
  if (!dest.Store || !source.Store || !dest.Pixels || !source.Pixels) return std::nullopt;
  const MEMIMGPIXELS& d = *dest.Store;
  const MEMIMGPIXELS& s = *source.Store;
  if (d.ColorType != s.ColorType || d.HasPalette || d.HasAlpha) return std::nullopt;
  if (s.ColorType == 0) return PixelFormat::k16;
  if (s.ColorType == 1) return PixelFormat::k32;
  return std::nullopt;
}

SourceKind KindOf(const MEMIMGPIXELS& store) {
  // The palette is tested first, so a store with both a palette and alpha counts as a palette
  // source.
  if (store.HasPalette) return SourceKind::kPalette;
  return store.HasAlpha == 1 ? SourceKind::kAlpha : SourceKind::kDirect;
}

bool GraphCovers(const MEMIMG* graph, const MEMIMG& source) {
  return graph == nullptr ||
         (graph->Store && graph->Pixels && graph->Width >= source.Width && graph->Height >= source.Height);
}

MemImgRect WritableArea(const MEMIMG& dest) {
  const MemImgRect& clip = MemImgDrawArea;
  MemImgRect area{std::max(clip.x1, 0), std::max(clip.y1, 0), std::min(clip.x2, dest.Width),
                  std::min(clip.y2, dest.Height)};
  // An area wholly outside becomes empty, not inverted: x1 = 700 on a 640-wide image gives x2 =
  // 640, raised to 700. ClipInto relies on this, as std::clamp needs its low bound no greater than
  // its high one.
  area.x2 = std::max(area.x2, area.x1);
  area.y2 = std::max(area.y2, area.y1);
  return area;
}

bool ClipInto(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const MemImgRect& area, MemImgRect& out) {
  x2 = std::max(x2, x1);
  y2 = std::max(y2, y1);
  // Clamping comes before the narrowing, so far-off 64-bit edges cannot wrap: [-5, 20) in an area
  // of [0, 16) becomes [0, 16).
  out.x1 = static_cast<int32_t>(std::clamp<int64_t>(x1, area.x1, area.x2));
  out.x2 = static_cast<int32_t>(std::clamp<int64_t>(x2, area.x1, area.x2));
  out.y1 = static_cast<int32_t>(std::clamp<int64_t>(y1, area.y1, area.y2));
  out.y2 = static_cast<int32_t>(std::clamp<int64_t>(y2, area.y1, area.y2));
  return out.x1 < out.x2 && out.y1 < out.y2;
}

bool Tinted() { return (MemImgBrightColor & kWhite) != kWhite; }

std::optional<ModePlan> PlanMode(DrawKind kind, SourceKind source, const MEMIMGPIXELS& store) {
  int mode = MemImgBlendMode;
  // The clamp also keeps the parameter a valid row index for the product table below.
  const int p = std::clamp(MemImgBlendParam, 0, 255);
  switch (mode) {
    case 0:
    case 4:
    case 10:
    case 11:
      break;
    case 1:
      if (p == 0) return std::nullopt;
      // At full strength mode 1 becomes mode 0, which also lets FormFor choose the whole copy.
      if (p == 255) mode = 0;
      break;
    case 2:
      if (p == 0) return std::nullopt;
      break;
    case 3:
      // A scaled or turned palette source still subtracts its zero amount, whose low-bit rules change the
      // destination.
      // A triangle gates the parameter as the unscaled blit does.
      if (p == 0 && !((kind == DrawKind::kScaled || kind == DrawKind::kRotated) && source == SourceKind::kPalette))
        return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  const uint32_t bright = MemImgBrightColor;
  ModePlan plan{mode, {}};
  SpanContext& k = plan.context;
  k.param = p;
  k.param_row = MemImgProductTable[p];
  k.signed_row = MemImg_SignedProductRow(p);
  // Row 0 belongs to the low byte, blue, and row 2 to red. The context holds pointers into the
  // shared tables, not copies of their rows.
  k.bright_rows[0] = MemImgProductTable[bright & 0xFF];
  k.bright_rows[1] = MemImgProductTable[(bright >> 8) & 0xFF];
  k.bright_rows[2] = MemImgProductTable[(bright >> 16) & 0xFF];
  k.graph_table = MemImgBlendGraphTable;
  // Taken unchecked; the rotated blit turns away a palette source with a null palette before it
  // plans.
  k.palette = store.Palette;
  k.key = store.TransparentColor;
  return plan;
}

SpanForm FormFor(DrawKind kind, const SpanKey& key, bool transparency) {
  // Only the key's source, mode, graph and tint are read here, so callers may pass a placeholder
  // form and overwrite it with the result.
  if (key.source != SourceKind::kAlpha) return transparency ? SpanForm::kKeyed : SpanForm::kOpaque;
  if (transparency) {
    // An unscaled, turned or triangle multiply draws alpha 0 too: the product weighted by nothing is black. Only
    // the unscaled blit's run-map walk, which passes over transparent runs unread, and the stretched blit leave
    // such a pixel alone.
    const bool capped =
        (kind == DrawKind::kPlain || kind == DrawKind::kRotated || kind == DrawKind::kTriangle) && key.mode == 4;
    return capped ? SpanForm::kAlphaCapped : SpanForm::kAlphaTested;
  }
  const bool whole_copy = kind == DrawKind::kPlain && key.mode == 0 && !key.graph && !key.tint;
  return whole_copy ? SpanForm::kOpaque : SpanForm::kAlpha;
}

}  // namespace ReZev::raster
