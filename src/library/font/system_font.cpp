// Glyphs of the fonts that are not made from a font data file: the system's outline faces.
#include <algorithm>

#include "library/font/font_state.h"
#include "library/text/char_code.h"
#include "platform/glyphs/glyph_source.h"

namespace ReZev {
namespace {

constexpr int kFaceNameBytes = 1024;

bool RendersMono(int type) { return !(type & kFontTypeAntialiasBit); }

}  // namespace

int CreateSystemFont(const FontCreateSettings*, FontHandleData* font) {
  char family[kFaceNameBytes] = {};
  if (font->face_wide[0] &&
      ConvertCharCodeString(font->face_wide, -1, kCharCodeUtf16Le, family, sizeof family, kCharCodeUtf8) <= 0) {
    return -1;
  }
  const platform::glyphs::FaceRequest request{
      .family = family,
      .cell_height = font->base.size,
      .weight = font->base.thickness * 100,
      .italic = font->base.italic != 0,
      .scale = 1,
  };
  platform::glyphs::FacePointer face = platform::glyphs::OpenFace(request);
  if (!face) return -1;
  const platform::glyphs::FaceMetrics metrics = platform::glyphs::GetFaceMetrics(*face);
  font->system = &font->system_record;
  font->system_record = {
      .face = face.release(), .super_sample = 1, .pixel_size = metrics.cell_height, .ascent = metrics.ascent};
  font->base.height = static_cast<uint16_t>(metrics.cell_height);
  font->base.cell_width = static_cast<uint16_t>(std::max(metrics.max_advance, metrics.cell_height));
  font->base.trim = 0;
  font->base.ascent = static_cast<int16_t>(metrics.ascent);
  return 0;
}

void ReleaseSystemFont(FontHandleData* font) {
  if (!font->system) return;
  platform::glyphs::FaceDeleter{}(font->system->face);
  font->system->face = nullptr;
  font->system = nullptr;
}

int RenderSystemGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant) {
  if (!font->system || !font->system->face) return -1;
  const bool mono = RendersMono(font->font_type);
  platform::glyphs::GlyphBitmap bitmap{};
  if (!platform::glyphs::RenderGlyph(*font->system->face, code, variant,
                                     mono ? platform::glyphs::BitmapKind::Mono : platform::glyphs::BitmapKind::Grey256,
                                     &bitmap)) {
    return -1;
  }
  const bool empty = bitmap.width == 0 || bitmap.height == 0;
  return RenderGlyphToCache(font, entry, code, variant, empty, mono ? kGlyphKindMono : kGlyphKind256, bitmap.pixels,
                            bitmap.width, bitmap.height, bitmap.pitch, bitmap.left, bitmap.top, bitmap.advance);
}

int GetSystemKerning(const FontHandleData* font, uint32_t left, uint32_t right) {
  if (!font->system || !font->system->face) return 0;
  return platform::glyphs::GetKerning(*font->system->face, left, right);
}

}  // namespace ReZev
