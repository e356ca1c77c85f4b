#pragma once

// The font module's own state and the steps its files share. Private to library/font.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "library/font/font_handle.h"
#include "library/graphics/mem_img.h"

namespace ReZev {

/// The size of a font for which none is set.
inline constexpr int kDefaultFontSize = 16;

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
};

extern FontModuleState g_FontModule;

struct ASyncLoadJob;
/// Queues the job that makes a font created loading, and attaches it; false (the handle deleted, the job freed)
/// when it cannot be queued.
[[nodiscard]] bool QueueFontJob(int handle, ASyncLoadJob* job);

/// Sizes and makes the glyph cache of a font being set up. 0 or -1.
[[nodiscard]] int CreateFontToHandle(const FontCreateSettings* settings, FontHandleData* font, int on_worker);
void ResetGlyphCache(FontHandleData* font);
void ReleaseGlyphCache(FontHandleData* font);
/// The glyph of `code` and `variant`, rendered on a miss; null when the font cannot supply it.
/// `search_images` looks at the font's image glyphs first.
[[nodiscard]] const GlyphCacheEntry* FindGlyph(FontHandleData* font, uint32_t code, uint32_t variant,
                                               int search_images = 1);
/// The run of the font's kerning pairs whose first character is `code`: the first such pair in table order and the
/// pairs right after it with the same first character. A font file's table is taken as it stands, sorted or not.
[[nodiscard]] std::span<const KerningPairEntry> KerningRunOf(const FontHandleData& font, uint32_t code);
/// Makes the cache graph again when it was lost (and empties the cache); 0, or -1 when it cannot be made.
[[nodiscard]] int CreateGlyphCacheTexture(FontHandleData* font, int on_worker);
/// Uploads the changed part of the texture cache.
[[nodiscard]] int FlushGlyphCacheTexture(FontHandleData* font);

/// One character of a string: its code point and variation selector (0 when none).
struct TextChar {
  uint32_t code;
  uint32_t variant;
};
/// Splits `text` into characters and renders the missing ones in one batch. The character count, or -1.
[[nodiscard]] int PrepareStringGlyphs(FontHandleData* font, std::span<const char16_t> text, std::span<TextChar> out);

/// Makes the system face of a font being set up. 0 or -1.
[[nodiscard]] int CreateSystemFont(const FontCreateSettings* settings, FontHandleData* font);
void ReleaseSystemFont(FontHandleData* font);
/// Renders `code` from the system face into cache slot `entry`. 0, or -1 when the face cannot supply it.
[[nodiscard]] int RenderSystemGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant);

/// Stores a bitmap in the slot's cell. `kind` is the bitmap's layout (see glyph_cache.cpp). 0, or -1 when the
/// cache cannot store that kind.
[[nodiscard]] int RenderGlyphToCache(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant,
                                     int no_image, int kind, const uint8_t* bitmap, int width, int height, int pitch,
                                     int x_offset, int y_offset, int advance);

/// A data-file font's glyph, rendered into slot `entry`. 0, or -1 when the file has none for it.
[[nodiscard]] int RenderDataFileGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant);
void ReleaseDataFileFont(FontHandleData* font);

/// A text position or distance in whole pixels, truncated toward zero. Scales, kerning and spacing from a font
/// file, and a caller's place, can add up to places no screen has: they are held to +-2^30, so that a sum of two
/// of them with a glyph's own offsets stays an int; what is not a number is 0.
[[nodiscard]] inline int TextPixels(double distance) {
  constexpr double kFarthest = 1 << 30;
  if (std::isnan(distance)) return 0;
  return static_cast<int>(std::clamp(distance, -kFarthest, kFarthest));
}

// Colour types of the software images that text is written into.
inline constexpr int kTextColorType16 = 0;  // R5G6B5.
inline constexpr int kTextColorType32 = 1;  // X8R8G8B8.
inline constexpr int kTextColorType8 = 2;   // One 8-bit channel.

// Bitmap layouts given to `RenderGlyphToCache`.
inline constexpr int kGlyphKindMono = 0;    // 1 bit per pixel, most significant bit first.
inline constexpr int kGlyphKindMono4x = 1;  // 1 bit per pixel at 4, 8 or 16 times the size.
inline constexpr int kGlyphKindMono8x = 2;
inline constexpr int kGlyphKindMono16x = 3;
inline constexpr int kGlyphKind16 = 4;   // 4 bits per pixel, two pixels a byte, high half first, 0..15.
inline constexpr int kGlyphKindInk = 5;  // One byte per pixel, nonzero is ink.
inline constexpr int kGlyphKind17 = 6;   // One byte per pixel, 0..16.
inline constexpr int kGlyphKind65 = 7;   // 0..64.
inline constexpr int kGlyphKind256 = 8;  // 0..255.

}  // namespace ReZev

namespace ReZev {

struct MEMIMG;
struct MemImgRect;

/// 8-bit text in a font's text code as UTF-16, for the 8-bit draw functions and image glyphs; short strings need no
/// allocation. A text that cannot be converted, or whose buffer would pass the int byte count the conversion takes,
/// leaves `get()` null.
class WideText {
 public:
  WideText(const char* text, int code);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  [[nodiscard]] const char16_t* get() const { return text_; }
  [[nodiscard]] int units() const { return units_; }
  /// A text was given but not converted.
  [[nodiscard]] bool failed(const char* source) const { return source && !text_; }

 private:
  static constexpr int kLocalUnits = 504;
  char16_t local_[512] = {};
  char16_t* heap_ = nullptr;
  const char16_t* text_ = nullptr;
  int units_ = 0;
};

/// One character as laid out: its bytes in the API char code (and its variation selector), and its box.
struct TextCharInfo {
  char bytes[14];
  uint16_t byteCount;
  float x, y, width, height;
};

/// What one layout call draws or measures.
struct TextLayoutRequest {
  int mode = 0;  // 1 draws; anything else measures.
  int x = 0, y = 0;
  float xf = 0, yf = 0;
  int wholePixels = 1;  // 1: the position is (x, y); 0: (xf, yf).
  int scaled = 0;
  double scaleX = 1, scaleY = 1;
  int rotated = 0;
  float centreX = 0, centreY = 0;  // Unscaled, relative to the position.
  double angle = 0;                // Radians.
  const char16_t* text = nullptr;
  uint32_t colour = 0;          // A colour code of the destination, or 0xFFRRGGBB for the hardware renderer.
  MEMIMG* destImage = nullptr;  // Software destination; null draws through the graph drawers.
  const MemImgRect* clip = nullptr;
  int keepBackground = 1;
  FontHandleData* font = nullptr;
  uint32_t edgeColour = 0;
  int length = -1;  // UTF-16 units; negative: up to the terminator.
  int vertical = 0;
  int* sizeOut = nullptr;  // Width and height.
  int* lineCountOut = nullptr;
  TextCharInfo* charInfoOut = nullptr;
  uint32_t charInfoCapacity = 0;
  int* charCountOut = nullptr;
  int pass = 0;    // Edge fonts: 0 edge and body, 1 body only, 2 edge only.
  int glyphs = 0;  // Which glyphs a drawing call draws: 0 all, else kLayoutCacheGlyphsOnly or kLayoutImageGlyphsOnly.
  /// Receives the box (left, top, right, bottom) that the visible glyphs cover, in the destination's pixels; empty
  /// (all 0) when none shows.
  int* inkOut = nullptr;
};
inline constexpr int kLayoutCacheGlyphsOnly = 1;  // Work-image drawing: image glyphs come later, on the target.
inline constexpr int kLayoutImageGlyphsOnly = 2;

/// -1 on failure; else the widest line in pixels, truncated.
[[nodiscard]] int LayoutText(const TextLayoutRequest& request);

/// A colour code as a software layout writes it into `dest`: multiplied by the bright colour, unused bits clear.
[[nodiscard]] uint32_t PrepareTextColorCode(uint32_t code, const MEMIMG* dest);

/// Frees the work images that blended text made for destinations unlike the screen.
void ReleaseTextWorkImages();

/// 1 while a layout call runs.
extern int textDrawingActive;

/// The graph drawers that textured and image glyphs go through; the text tests put recorders here.
struct GlyphGraphDrawers {
  int (*draw_graph_at)(int x, int y, int graph, int trans);
  int (*draw_graph_at_f)(float x, float y, int graph, int trans);
  int (*draw_stretch_graph_f)(float x1, float y1, float x2, float y2, int graph, int trans);
  int (*draw_graph_part)(int x, int y, int src_x, int src_y, int w, int h, int graph, int trans, int xflip, int yflip);
  int (*draw_graph_part_f)(float x, float y, int src_x, int src_y, int w, int h, int graph, int trans, int xflip,
                           int yflip);
  int (*draw_graph_part_stretched_f)(float x1, float y1, float x2, float y2, int src_x, int src_y, int w, int h,
                                     int graph, int trans);
  /// Corners that receive the image's top-left, top-right, bottom-right and bottom-left.
  int (*draw_quad_graph)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                         int trans);
  /// One quad of four (x, y, u, v) vertices in Z order: top-left, top-right, bottom-left, bottom-right.
  int (*draw_graph_quad)(const float* vertices, int graph, int trans);
};
extern GlyphGraphDrawers g_GlyphGraphDrawers;

}  // namespace ReZev
