/*
 * Finds installed font files through fontconfig, then measures and renders their glyphs with
 * FreeType. Load keeps one face open at a time, scaled so that its Windows ascent plus descent
 * fills the wanted cell height. A ReferenceFace holds only values, so it stays usable after
 * another one was loaded: each measuring call passes it to Load, which reopens the file if needed.
 * That shared face has no lock, so calls must not overlap between threads.
 */
#include "support/font_reference.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>
#include <filesystem>

namespace test {
namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) std::abort();
    return made;
  }();
  return library;
}

// The returned face lives until a call with another path or cell height frees it, so callers ask
// again each time instead of keeping it.
FT_Face Load(const ReferenceFace& face) {
  static std::string loaded_path;
  static int loaded_cell = 0;
  static FT_Face ft = nullptr;
  if (ft && loaded_path == face.path && loaded_cell == face.cell_height) return ft;
  if (ft) FT_Done_Face(ft);
  if (FT_New_Face(Library(), face.path.c_str(), 0, &ft) != 0) std::abort();
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const int cell_units = os2->usWinAscent + os2->usWinDescent;
  // At 72 dpi a point is a pixel, and the size is in 1/64 pixel. With a cell of 20, 2048 units per
  // em and 2400 cell units, 20 * 64 * 2048 / 2400 gives 1092, an em of about 17.06 pixels.
  FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(int64_t{face.cell_height} * 64 * ft->units_per_EM / cell_units), 72,
                   72);
  loaded_path = face.path;
  loaded_cell = face.cell_height;
  return ft;
}

}  // namespace

std::string FontFileOf(const char* family) {
  FcInit();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_STYLE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::string path;
  for (int i = 0; set && i < set->nfont && path.empty(); ++i) {
    FcChar8* file = nullptr;
    FcChar8* style = nullptr;
    // Only plain styles pass, so a bold or italic file of the same family is not returned; a face
    // that names no style passes too.
    if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch &&
        std::string{reinterpret_cast<char*>(style)} != "Book" &&
        std::string{reinterpret_cast<char*>(style)} != "regular" &&
        std::string{reinterpret_cast<char*>(style)} != "Regular") {
      continue;
    }
    // A face another test added from a scratch folder may still be listed after its file is gone.
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        std::filesystem::exists(reinterpret_cast<char*>(file))) {
      // The string belongs to the font set, so it is copied before the set is destroyed.
      path = reinterpret_cast<char*>(file);
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return path;
}

ReferenceFace OpenReferenceFace(const std::string& path, int cell) {
  ReferenceFace face;
  face.path = path;
  face.cell_height = cell;
  FT_Face ft = Load(face);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const int cell_units = os2->usWinAscent + os2->usWinDescent;
  // Adding half the divisor rounds to the nearest pixel: a cell of 20 with 2048 units per em and
  // 2400 cell units gives 42160 / 2400, an em of 17.
  face.em = static_cast<int>((int64_t{cell} * ft->units_per_EM + cell_units / 2) / cell_units);
  face.ascent = static_cast<int>((int64_t{cell} * os2->usWinAscent + cell_units / 2) / cell_units);
  face.has_kerning = FT_HAS_KERNING(ft);
  return face;
}

int LeadingCorrectedCell(const std::string& path, int size) {
  const ReferenceFace face = OpenReferenceFace(path, size);
  const int leading = size - face.em;
  if (leading <= 0) return size;
  const float x = static_cast<float>(leading) / static_cast<float>(size) - 1.0f;
  // For size 20 and em 17 the leading is 3, x is -0.85, and 20 / 0.85 = 23.5 is cut to 23.
  return -static_cast<int>(static_cast<float>(size) / x);
}

int ReferenceAdvance(const ReferenceFace& face, uint32_t code) {
  FT_Face ft = Load(face);
  if (FT_Load_Char(ft, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return -1;
  // The linear advance is in 1/65536 pixel; adding half a pixel before the shift rounds it, so
  // 17.5 becomes 18.
  return static_cast<int>((ft->glyph->linearHoriAdvance + 0x8000) >> 16);
}

int ReferenceKerning(const ReferenceFace& face, uint32_t left, uint32_t right) {
  FT_Face ft = Load(face);
  // Starts at zero, so a pair for which FreeType reports no kerning gives 0.
  FT_Vector delta{};
  FT_Get_Kerning(ft, FT_Get_Char_Index(ft, left), FT_Get_Char_Index(ft, right), FT_KERNING_DEFAULT, &delta);
  return static_cast<int>((delta.x + 32) >> 6);
}

namespace {

// Takes a glyph index or a character code, as by_index says. A glyph that cannot be loaded comes
// back with zero sizes and no ink.
ReferenceGlyph Render(const ReferenceFace& face, uint32_t code_or_index, bool by_index, bool mono) {
  FT_Face ft = Load(face);
  ReferenceGlyph glyph;
  const FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  const FT_Error error = by_index ? FT_Load_Glyph(ft, code_or_index, load) : FT_Load_Char(ft, code_or_index, load);
  if (error != 0) return glyph;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  glyph.left = ft->glyph->bitmap_left;
  // FreeType counts bitmap_top upwards from the baseline; with an ascent of 16 and a bitmap_top of
  // 12, the glyph starts 4 rows below the cell top.
  glyph.top = face.ascent - ft->glyph->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
  for (int y = 0; y < glyph.height; ++y) {
    // Rows are pitch bytes apart, which can be more than the width needs, so each row start is
    // computed from it.
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < glyph.width; ++x) {
      // Mono rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1
      // shifted right by 5.
      glyph.ink.push_back(mono ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x]);
    }
  }
  return glyph;
}

}  // namespace

ReferenceGlyph ReferenceRender(const ReferenceFace& face, uint32_t code, bool mono) {
  return Render(face, code, false, mono);
}

ReferenceGlyph ReferenceRenderIndex(const ReferenceFace& face, uint32_t glyph_index, bool mono) {
  return Render(face, glyph_index, true, mono);
}

}  // namespace test
