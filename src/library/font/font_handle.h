#pragma once

// Font handles: the record behind every font, its glyph cache, and the calls that make, query and delete fonts.
// Handle -2 is the library's default font everywhere.

#include <cstdint>
#include <memory>

#include "library/base/handle.h"
#include "library/image/base_image.h"

namespace platform::glyphs {
class Face;
}

namespace ReZev {

/// Font type bits: bit 0 edge, bit 1 anti-aliasing, bits 4-5 super-sampling (only with bit 1).
inline constexpr int kFontTypeEdgeBit = 0x01;
inline constexpr int kFontTypeAntialiasBit = 0x02;
inline constexpr int kFontTypeSuperSampleMask = 0x30;
inline constexpr int kDefaultFontHandle = -2;

/// The font's metrics; a font data file stores the same 64 bytes.
struct FontBaseInfo {
  uint16_t thickness;  // Weight / 100.
  uint16_t size;       // Nominal pixel size.
  uint16_t height;     // Glyph cell height; after cache creation height + 2 x edge, rounded up to even.
  uint16_t trim;       // The layout shifts glyphs up by trim / 2.
  uint8_t italic;
  uint8_t reserved0;
  uint16_t cell_width;  // Widest glyph; after cache creation the square cache cell.
  uint16_t charset_index;
  uint16_t char_code;  // 0xFFFF: none.
  int16_t ascent;
  uint16_t reserved1;
  uint32_t kerning_pair_count;
  uint8_t reserved2[40];
};
static_assert(sizeof(FontBaseInfo) == 64);

/// One kerning pair: the pen moves by `offset` pixels between `first` and `second`. Sorted by first, then second.
/// Font data files store the same 16 bytes.
struct KerningPairEntry {
  uint32_t first;
  uint32_t second;
  int32_t offset;
  int32_t reserved;
};
static_assert(sizeof(KerningPairEntry) == 16);

struct GlyphCacheEntry;

struct GlyphDirectEntry {
  uint32_t present;
  GlyphCacheEntry* entry;
};

/// One cache slot or one image glyph.
struct GlyphCacheEntry {
  uint32_t code;
  uint32_t variant;  // U+E0100..U+E01EF, or 0.
  uint8_t in_use;
  uint8_t image;     // An image glyph; `slot` is then its graph handle.
  int16_t x_offset;  // From the pen to the glyph image's left.
  int16_t y_offset;  // From the line top to the glyph image's top.
  int16_t advance;
  uint16_t width;  // 0: nothing to draw.
  uint16_t height;
  int32_t slot;  // -1 marks the slot after the last.
  int32_t column;
  int32_t row;
  const KerningPairEntry* kerning;  // First pair whose first code is `code`, or null.
  int32_t kerning_count;
  GlyphDirectEntry* back_pointer;  // The direct-table entry that points here; null for list entries.
};

inline constexpr int kGlyphCacheMaxSlots = 2024;
inline constexpr int kGlyphDirectTableSize = 65536;
inline constexpr int kGlyphListMax = 1024;
inline constexpr int kImageGlyphMax = 256;

/// The global settings copied at the start of every font creation.
struct FontCreateSettings {
  int32_t texture_cache_off;
  int32_t wanted_glyph_count;  // 0: automatic.
};

/// The system glyph source's part of a font.
struct SystemFontData {
  platform::glyphs::Face* face;  // Owned; released by the delete callback.
  int32_t super_sample;          // 1, 4, 8 or 16.
  int32_t pixel_size;            // The size the face renders at.
  int32_t ascent;                // Of the body, in pixels, at the rendered size.
  KerningPairEntry* kerning;     // The face's pairs, owned; the font's kerning table points here.
};

/// The block behind a font handle.
struct FontHandleData {
  HANDLEHEAD head;
  SystemFontData* system;
  int* deleted_flag;
  int32_t from_data_file;
  // Font data file members.
  uint8_t* file_image;
  uint32_t file_size;
  uint8_t* file_header;  // The unpacked header block.
  const uint8_t* file_records;
  const uint8_t* file_bitmaps;
  int32_t file_bitmap_kind;   // 0, 4 or 8 bits per pixel.
  int32_t* file_code_table;   // 65,536 record indices, -1 for none.
  int32_t* file_large_codes;  // Indices of the records whose codes lie above U+FFFF.
  uint32_t file_large_count;
  uint8_t* unpack_buffer;
  uint32_t unpack_size;
  uint32_t file_record_count;
  KerningPairEntry* file_kerning;
  // Glyph cache.
  GlyphCacheEntry slots[kGlyphCacheMaxSlots + 1];
  GlyphDirectEntry direct[kGlyphDirectTableSize];
  int32_t list_count;
  GlyphCacheEntry* list[kGlyphListMax];
  int32_t ring_index;
  int32_t capacity;
  uint8_t* soft_cache;
  int32_t soft_cache_pitch;
  int32_t soft_cache_bits;
  const KerningPairEntry* kerning;
  int32_t image_glyph_count;
  GlyphCacheEntry image_glyphs[kImageGlyphMax];
  char face_name[256];      // In the API char code.
  char16_t face_wide[256];  // What `GetFontState` reads back: the requested name.
  FontBaseInfo base;
  int32_t text_char_code;  // -1: given by the charset index.
  int32_t spacing;
  int32_t line_spacing_set;
  int32_t line_spacing;
  int32_t font_type;
  int32_t edge_size;
  uint8_t* edge_brush;  // (2e + 1)^2 bytes, edge sizes above 4 only.
  int32_t cache_width, cache_height, cells_per_column;
  uint8_t* work_buffer;
  int32_t work_buffer_size;
  int32_t cache_graph, edge_graph;  // -1 when none.
  int32_t texture_needs_creation;
  int32_t cache_depth;
  int32_t dirty;
  int32_t dirty_left, dirty_top, dirty_right, dirty_bottom;
  int32_t texture_cache;  // 1: cache in a texture; 0: software cache.
  BASEIMAGE cache_image;  // The texture cache's pixels, uploaded to the cache graph by dirty rectangle.
  float texture_width, texture_height, texture_width_inverse, texture_height_inverse;
  SystemFontData system_record;
};

void FillFontCreateSettings(FontCreateSettings* settings);
[[nodiscard]] int SetFontTextureCacheUse(int flag);
[[nodiscard]] int SetFontCacheCapacity(int count);

/// The largest size, in pixels, that a font is made at: taller than any screen shows, and as much as one glyph may
/// cost to render. A font asked for at a larger size, and a larger default size, are made at this one.
inline constexpr int kLargestFontSize = 1024;

/// `face` null or empty selects the system's choice; -1 `wanted` makes a new handle; a size above
/// `kLargestFontSize` is that size. The handle, or -1.
[[nodiscard]] int CreateFontHandleWide(const FontCreateSettings* settings, const char16_t* face, int size,
                                       int thickness, int font_type, int charset, int edge_size, int italic, int wanted,
                                       int async);
/// `face` in the API char code.
[[nodiscard]] int CreateFontHandleFromName(const char* face, int size, int thickness, int font_type, int charset,
                                           int edge_size, int italic, int wanted);
[[nodiscard]] int DeleteFontToHandle(int font);
/// The owner's int receives 1 when the font is deleted; it is cleared now.
[[nodiscard]] int SetFontDeleteFlagPointer(int font, int* flag);

[[nodiscard]] int CheckFontHandleValid(int font);
/// The block, or null. -2 resolves to the default font.
[[nodiscard]] FontHandleData* LookupFontHandle(int font);
[[nodiscard]] int GetFontSizeToHandle(int font);
[[nodiscard]] int GetFontSpacing(int font);
[[nodiscard]] int GetFontTextureCacheFlag(int font);
[[nodiscard]] int GetFontState(char16_t* face, int* size, int* thickness, int font, int* font_type, int* charset,
                               int* edge_size, int* italic);
[[nodiscard]] int GetFontTextCode(int font);
[[nodiscard]] int SetFontSpacing(int spacing, int font);
[[nodiscard]] int SetFontLineSpacing(int line_spacing, int font);
[[nodiscard]] int SetFontTextCode(int char_code, int font);

/// 1 when an installed or privately added face has this name (API char code), in any of its languages, ignoring
/// case, and serves the charset index: covers its code page by its OS/2 table (indices 0, 7 and those outside
/// 0..7 take any face). 0 when none, -1 when the name cannot be converted.
[[nodiscard]] int CheckFontFaceExists(const char* face, int charset);
/// Fills `table` (64-byte entries in the API char code, at most `maximum`; null counts only) with the face names,
/// or, with `exist`, answers 1 or 0 whether `face` is one. `japanese_only` keeps faces that can show Japanese;
/// `by_charset` keeps only the faces that serve `charset`.
[[nodiscard]] int QueryFontFaces(char* table, int maximum, int japanese_only, int by_charset, int charset,
                                 const char* face, int exist);
[[nodiscard]] int ListFontFaceNames(char* table, int maximum, int japanese_only);

[[nodiscard]] int DrawWideTextToHandle(int x, int y, const char16_t* text, int length, unsigned color, int font,
                                       unsigned edge_color, int vertical);
/// The widest line's width in pixels of `length` units (negative: up to the terminator), or -1.
[[nodiscard]] int GetWideTextWidthToHandle(const char16_t* text, int length, int maxLength, int font, int vertical);

/// A font from a font data file image, which is copied. -1 when the file is damaged or the font cannot be made.
[[nodiscard]] int CreateFontFromDataFile(const FontCreateSettings* settings, const void* file, int size, int edge_size,
                                         int wanted, int async);
[[nodiscard]] int SetupFontFromDataFile(const FontCreateSettings* settings, int font, const void* file, int size,
                                        int edge_size, int on_worker);

[[nodiscard]] int InitializeFonts();
[[nodiscard]] int ResetFonts(int delete_only);
[[nodiscard]] int ReinitializeFonts();
[[nodiscard]] int TerminateFonts();
[[nodiscard]] int RestoreAllFonts();

}  // namespace ReZev

namespace ReZev {
struct MEMIMG;

// Drawing: x, y is the top-left of the first line's cell; `vertical` 1 runs top to bottom, lines right to left.
// 0 when drawn or nothing to draw, -1 for a bad font or a software-cached font while the hardware renderer runs.
[[nodiscard]] int DrawExtendWideTextToHandle(int x, int y, double scale_x, double scale_y, const char16_t* text,
                                             int length, unsigned color, int font, unsigned edge_color, int vertical);
[[nodiscard]] int DrawExtendWideTextToHandleF(float x, float y, double scale_x, double scale_y, const char16_t* text,
                                              int length, unsigned color, int font, unsigned edge_color, int vertical);
/// Turned by `angle` radians about (centre_x, centre_y), unscaled text coordinates from (x, y).
[[nodiscard]] int DrawRotatedWideTextToHandle(int x, int y, double scale_x, double scale_y, double centre_x,
                                              double centre_y, double angle, unsigned color, int font,
                                              unsigned edge_color, int vertical, const char16_t* text, int length);
// The 8-bit forms take text in the font's text code, up to its terminator.
[[nodiscard]] int DrawTextToHandle(int x, int y, const char* text, unsigned color, int font, unsigned edge_color,
                                   int vertical);
[[nodiscard]] int DrawExtendTextToHandleF(float x, float y, double scale_x, double scale_y, const char* text,
                                          unsigned color, int font, unsigned edge_color, int vertical);
[[nodiscard]] int DrawRotatedTextToHandle(int x, int y, double scale_x, double scale_y, double centre_x,
                                          double centre_y, double angle, unsigned color, int font, unsigned edge_color,
                                          int vertical, const char* text);
/// printf-style, at most 2,048 bytes, with the default font.
[[nodiscard]] int DrawFormattedText(int x, int y, unsigned color, const char* format, ...);
/// Draws into `target` as into the software draw target, with the software renderer's blend mode, bright colour
/// and draw area. Software-cached fonts only.
[[nodiscard]] int DrawWideTextToImage(MEMIMG* target, int x, int y, const char16_t* text, int length, unsigned color,
                                      int font, unsigned edge_color, int vertical);
/// Scaled along x; -1 for a font without a texture cache, which cannot scale.
[[nodiscard]] int GetExtendWideTextWidthToHandle(double scale_x, const char16_t* text, int length, int maxLength,
                                                 int font, int vertical);
/// `length` in units of the font's text code; negative: all.
[[nodiscard]] int GetTextWidthToHandle(const char* text, int length, int font, int vertical);

/// Registers `graph` as the picture of the first character of `text` (the font's text code): drawn at the pen
/// moved by (x_offset, y_offset), advancing by `advance`. A second picture for the same character replaces the
/// first; -1 past 256 characters.
[[nodiscard]] int AddImageGlyph(int font, const char* text, int graph, int x_offset, int y_offset, int advance);
[[nodiscard]] int AddImageGlyphWide(int font, const char16_t* text, int graph, int x_offset, int y_offset, int advance);
}  // namespace ReZev
