#pragma once

// The font module's own state and the steps its files share. Private to library/font.

#include <cstdint>
#include <span>
#include <vector>

#include "library/font/font_handle.h"
#include "library/graphics/mem_img.h"

namespace ReZev {

struct DefaultFontSettings {
  char16_t face[256];
  int32_t size, thickness, type, charset_index, edge_size, italic, spacing;
  int32_t line_spacing_on, line_spacing;
  int32_t face_set, size_set, thickness_set, type_set, charset_set, edge_size_set, italic_set, spacing_set;
  int32_t charset_changed;
  int32_t handle;  // -1 when none.
};

struct FontModuleState {
  int32_t started;
  FontCreateSettings create;
  DefaultFontSettings default_font;
  uint8_t bit_count[256];  // Set bits of every byte.
};

extern FontModuleState g_FontModule;

/// Sizes and makes the glyph cache of a font being set up. 0 or -1.
int CreateFontToHandle(const FontCreateSettings* settings, FontHandleData* font, int on_worker);
void ResetGlyphCache(FontHandleData* font);
void ReleaseGlyphCache(FontHandleData* font);
/// The glyph of `code` and `variant`, rendered on a miss; null when the font cannot supply it.
const GlyphCacheEntry* FindGlyph(FontHandleData* font, uint32_t code, uint32_t variant);

/// One character of a string: its code point and variation selector (0 when none).
struct TextChar {
  uint32_t code;
  uint32_t variant;
};
/// Splits `text` into characters and renders the missing ones in one batch. The character count, or -1.
int PrepareStringGlyphs(FontHandleData* font, std::span<const char16_t> text, std::span<TextChar> out);

/// Makes the system face of a font being set up. 0 or -1.
int CreateSystemFont(const FontCreateSettings* settings, FontHandleData* font);
void ReleaseSystemFont(FontHandleData* font);
/// Renders `code` from the system face into cache slot `entry`. 0, or -1 when the face cannot supply it.
int RenderSystemGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant);
/// The extra advance between two characters, in pixels.
int GetSystemKerning(const FontHandleData* font, uint32_t left, uint32_t right);

/// Stores a bitmap in the slot's cell. `kind` is the bitmap's layout (see glyph_cache.cpp). 0, or -1 when the
/// cache cannot store that kind.
int RenderGlyphToCache(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant, int no_image,
                       int kind, const uint8_t* bitmap, int width, int height, int pitch, int x_offset, int y_offset,
                       int advance);

/// A data-file font's glyph, rendered into slot `entry`. 0, or -1 when the file has none for it.
int RenderDataFileGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant);
void ReleaseDataFileFont(FontHandleData* font);

inline constexpr int kGlyphKindMono = 0;
inline constexpr int kGlyphKind16 = 4;  // 4 bits per pixel, two pixels a byte, high half first, 0..15.
inline constexpr int kGlyphKind17 = 6;
inline constexpr int kGlyphKind65 = 7;
inline constexpr int kGlyphKind256 = 8;

}  // namespace ReZev

namespace ReZev {

struct MEMIMG;
struct MemImgRect;

/// What one layout call draws or measures. Software drawing only: no scale or rotation.
struct TextLayoutRequest {
  FontHandleData* font;
  std::span<const char16_t> text;
  int x, y;
  int vertical;
  int draw;      // 0 measures.
  MEMIMG* dest;  // Drawing target of the glyph pixels; null draws nothing.
  int clip_x1, clip_y1, clip_x2, clip_y2;
  uint32_t color, edge_color;  // Destination pixels, prepared.
  int keep_background;
  std::vector<MemImgRect>* written = nullptr;  // Receives the clipped box of every glyph written, when given.
};

struct TextLayoutResult {
  int widest;
  int width, height;  // Of the whole text, as laid out on the screen.
  int lines;
};

/// -1 on failure; else the widest line in pixels.
int LayoutText(const TextLayoutRequest& request, TextLayoutResult* result);

}  // namespace ReZev
