#include "platform/glyphs/glyph_source.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/system/file.h"

namespace platform::glyphs {
namespace {

constexpr int kBoldWeight = 700;
constexpr FT_Fixed kItalicShear = 0x0366A;  // tan(12 degrees) in 16.16.

struct Library {
  FT_Library ft = nullptr;
  bool fontconfig = false;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    fontconfig = FcInit() == FcTrue;
  }
  // Faces may outlive the library's own end, so FreeType stays; the font configuration is released.
  ~Library() {
    if (fontconfig) FcFini();
  }
};

[[nodiscard]] Library& Shared() {
  static Library library;
  return library;
}

std::mutex fontconfig_mutex;
// Faces are made and released on the shared FreeType library from the main thread and the loader threads.
std::mutex freetype_mutex;

// Whole pixels, saturated: a hostile face's metrics scaled to a large size may not fit an int.
[[nodiscard]] int Round26_6(FT_Pos value) {
  const int64_t pixels = (std::clamp<int64_t>(value, INT64_MIN / 2, INT64_MAX / 2) + 32) >> 6;
  return static_cast<int>(std::clamp<int64_t>(pixels, INT_MIN, INT_MAX));
}

// The family names already replaced and told of, and whom to tell.
struct Substitutes {
  std::mutex mutex;
  std::set<std::string> told;
  SubstituteNotice notice = nullptr;
};

[[nodiscard]] Substitutes& SharedSubstitutes() {
  static Substitutes substitutes;
  return substitutes;
}

void TellSubstitute(const std::string& requested, const std::string& used) {
  Substitutes& substitutes = SharedSubstitutes();
  SubstituteNotice notice = nullptr;
  {
    std::lock_guard lock{substitutes.mutex};
    if (!substitutes.told.insert(requested).second) return;
    notice = substitutes.notice;
  }
  if (notice) notice(requested.c_str(), used.c_str());
}

// Family names compared as the font configuration compares them: without regard to ASCII case or blanks.
[[nodiscard]] bool SameFamilyName(const char* a, const char* b) {
  const auto next = [](const char*& p) {
    while (*p == ' ') ++p;
    const char c = *p;
    if (c) ++p;
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (;;) {
    const char x = next(a), y = next(b);
    if (x != y) return false;
    if (!x) return true;
  }
}

// True when one of the face's family names, in any language, is `family`.
[[nodiscard]] bool CarriesFamily(FcPattern* face, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (SameFamilyName(reinterpret_cast<const char*>(name), family)) return true;
  }
  return false;
}

}  // namespace

class Face {
 public:
  FT_Face ft = nullptr;
  std::string path;
  FaceMetrics metrics{};
  bool embolden = false;
  int embolden_strength = 0;
  bool slant = false;
  int scale = 1;  // The super-sampling factor the cell height already holds.
  std::vector<uint8_t> bitmap;
  ~Face() {
    if (!ft) return;
    std::lock_guard lock{freetype_mutex};
    FT_Done_Face(ft);
  }
};

void FaceDeleter::operator()(Face* face) const { delete face; }

namespace {

// `substitute` receives the family of the face found when it does not carry the family asked for, else stays empty.
[[nodiscard]] bool FindFontFile(const char* family, bool bold, bool italic, std::string* path, int* index,
                                std::string* substitute) {
  std::lock_guard lock{fontconfig_mutex};
  if (!Shared().fontconfig) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // The game's texts are Japanese: a named face that is not installed is replaced by one that can show them.
  FcLangSet* languages = FcLangSetCreate();
  FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, languages);
  FcLangSetDestroy(languages);
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int face_index = 0;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    *path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &face_index) != FcResultMatch) face_index = 0;
    *index = face_index;
    FcChar8* used = nullptr;
    if (family && *family && !CarriesFamily(match, family) &&
        FcPatternGetString(match, FC_FAMILY, 0, &used) == FcResultMatch) {
      *substitute = reinterpret_cast<const char*>(used);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// A positive height is the whole cell: the face's Windows ascent plus descent where it has them, else its own.
// False when the rasteriser takes no such size.
[[nodiscard]] bool SizeFace(Face& face, int cell_height) {
  FT_Face ft = face.ft;
  int ascent_units = ft->ascender;
  int descent_units = -ft->descender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent_units = os2->usWinAscent;
    descent_units = os2->usWinDescent;
  }
  const int cell_units = std::max(1, ascent_units + descent_units);
  const int64_t em_26_6 = static_cast<int64_t>(cell_height) * 64 * ft->units_per_EM / cell_units;
  if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::max<int64_t>(em_26_6, 1)), 72, 72) != 0) return false;
  // The line gap that the cell leaves out is the room the face asks for between lines.
  int64_t gap_units = 0;
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
    gap_units = std::max<int64_t>(
        0, int64_t{hhea->Line_Gap} - (cell_units - (int64_t{hhea->Ascender} - int64_t{hhea->Descender})));
  }
  face.metrics.cell_height = cell_height;
  face.metrics.ascent =
      static_cast<int>((static_cast<int64_t>(cell_height) * ascent_units + cell_units / 2) / cell_units);
  face.metrics.em = Round26_6(static_cast<FT_Pos>(em_26_6));
  face.metrics.external_leading = static_cast<int>((cell_height * gap_units + cell_units / 2) / cell_units);
  face.metrics.max_advance = Round26_6(ft->size->metrics.max_advance);
  face.metrics.has_kerning = FT_HAS_KERNING(ft);
  return true;
}

}  // namespace

FacePointer OpenFace(const FaceRequest& request) {
  Library& library = Shared();
  if (!library.ft || request.cell_height <= 0) return nullptr;
  const bool bold = request.weight >= kBoldWeight;
  std::string path;
  int index = 0;
  std::string substitute;
  if (!FindFontFile(request.family, bold, request.italic, &path, &index, &substitute)) return nullptr;
  FacePointer face{new Face};
  face->path = path;
  {
    std::lock_guard lock{freetype_mutex};
    if (FT_New_Face(library.ft, path.c_str(), index, &face->ft) != 0) face->ft = nullptr;
  }
  if (!face->ft) return nullptr;
  if (!substitute.empty()) TellSubstitute(request.family, substitute);
  const int scale = std::max(1, request.scale);
  if (!SizeFace(*face, request.cell_height * scale)) return nullptr;
  face->scale = scale;
  face->embolden = bold && !(face->ft->style_flags & FT_STYLE_FLAG_BOLD);
  face->slant = request.italic && !(face->ft->style_flags & FT_STYLE_FLAG_ITALIC);
  if (face->slant) {
    FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
    FT_Set_Transform(face->ft, &shear, nullptr);
  }
  return face;
}

FaceMetrics GetFaceMetrics(const Face& face) { return face.metrics; }

namespace {

// True when the outline's box is wider or taller than two cells and a margin of 64 pixels before super-sampling.
[[nodiscard]] bool OutlineFarBeyondCell(const FT_Outline& outline, int cell_height, int scale) {
  FT_BBox box{};
  FT_Outline_Get_CBox(&outline, &box);
  const int64_t limit = (2 * int64_t{cell_height} + 64 * int64_t{scale}) * 64;  // 26.6 pixels
  return int64_t{box.xMax} - box.xMin > limit || int64_t{box.yMax} - box.yMin > limit;
}

}  // namespace

const char* GetFacePath(const Face& face) { return face.path.c_str(); }

bool RenderGlyph(Face& face, uint32_t code, uint32_t variant, BitmapKind kind, GlyphBitmap* out) {
  FT_Face ft = face.ft;
  FT_UInt index = variant ? FT_Face_GetCharVariantIndex(ft, code, variant) : 0;
  // A character the face lacks is shown as the face's missing-glyph shape, glyph 0, with that glyph's advance.
  if (index == 0) index = FT_Get_Char_Index(ft, code);
  const FT_Int32 load = FT_LOAD_NO_BITMAP | (kind == BitmapKind::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(ft, index, load) != 0) return false;
  FT_GlyphSlot slot = ft->glyph;
  // Advances come from the face's metrics table, unhinted, so that layout follows the font's own widths.
  const FT_Pos unhinted = (slot->linearHoriAdvance + 0x200) >> 10;
  const FT_Pos hinted = slot->advance.x;
  if (face.embolden) FT_GlyphSlot_Embolden(slot);
  const FT_Pos advance = unhinted + (slot->advance.x - hinted);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE &&
      OutlineFarBeyondCell(slot->outline, face.metrics.cell_height, face.scale)) {
    // Only the part of a glyph inside its cell is ever shown, and a hostile face can make the box thousands of cells
    // wide: such a glyph draws nothing and keeps its advance, so its work and memory stay within the size asked for.
    face.bitmap.clear();
    *out = GlyphBitmap{};
    out->pixels = face.bitmap.data();
    out->advance = Round26_6(advance);
    return true;
  }
  const FT_Render_Mode mode = kind == BitmapKind::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mode) != 0) return false;
  const FT_Bitmap& source = slot->bitmap;
  const int width = static_cast<int>(source.width);
  const int height = static_cast<int>(source.rows);
  const int row_bytes = kind == BitmapKind::Mono ? (width + 7) / 8 : width;
  const int pitch = (row_bytes + 3) & ~3;
  face.bitmap.assign(static_cast<size_t>(pitch) * height, 0);
  const int source_row_bytes = std::min<int>(row_bytes, std::abs(source.pitch));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source.pitch >= 0 ? source.buffer + static_cast<ptrdiff_t>(y) * source.pitch
                                           : source.buffer + static_cast<ptrdiff_t>(height - 1 - y) * -source.pitch;
    std::memcpy(face.bitmap.data() + static_cast<size_t>(y) * pitch, row, source_row_bytes);
  }
  // Fewer grey levels: the coverage rounded to the nearest of them.
  if (const int levels = kind == BitmapKind::Grey17 ? 16 : kind == BitmapKind::Grey65 ? 64 : 0; levels) {
    for (uint8_t& v : face.bitmap) v = static_cast<uint8_t>((v * levels + 127) / 255);
  }
  out->pixels = face.bitmap.data();
  out->width = width;
  out->height = height;
  out->pitch = pitch;
  out->left = slot->bitmap_left;
  out->top = face.metrics.ascent - slot->bitmap_top;
  out->advance = Round26_6(advance);
  return true;
}

int GetKerning(const Face& face, uint32_t left, uint32_t right) {
  if (!face.metrics.has_kerning) return 0;
  const FT_UInt a = FT_Get_Char_Index(face.ft, left);
  const FT_UInt b = FT_Get_Char_Index(face.ft, right);
  if (a == 0 || b == 0) return 0;
  FT_Vector delta{};
  if (FT_Get_Kerning(face.ft, a, b, FT_KERNING_DEFAULT, &delta) != 0) return 0;
  return Round26_6(delta.x);
}

namespace {

[[nodiscard]] uint16_t Big16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

struct GlyphPair {
  FT_UInt left, right;
};

// The glyph pairs of the horizontal format-0 subtables of a version-0 kerning table; every length is checked.
[[nodiscard]] std::vector<GlyphPair> KernTablePairs(FT_Face ft) {
  std::vector<GlyphPair> pairs;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return pairs;
  std::vector<uint8_t> table(length);
  if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, table.data(), &length) != 0) return pairs;
  if (Big16(table, 0) != 0) return pairs;  // Only version 0; FreeType reads no other.
  const int subtables = Big16(table, 2);
  size_t at = 4;
  for (int i = 0; i < subtables && at + 6 <= table.size(); ++i) {
    const size_t sub_length = Big16(table, at + 2);
    const uint16_t coverage = Big16(table, at + 4);
    const bool horizontal = coverage & 1, minimum = coverage & 2, cross = coverage & 4;
    const size_t end = std::min(table.size(), at + std::max<size_t>(sub_length, 6));
    if ((coverage >> 8) == 0 && horizontal && !minimum && !cross && at + 14 <= end) {
      const size_t count = Big16(table, at + 6);
      for (size_t k = 0, p = at + 14; k < count && p + 6 <= table.size(); ++k, p += 6) {
        pairs.push_back({Big16(table, p), Big16(table, p + 2)});
      }
    }
    // Some fonts state a wrapped 16-bit length for one large subtable: the walk ends with it.
    if (sub_length < 6) break;
    at += sub_length;
  }
  return pairs;
}

}  // namespace

// More pairs than any face has characters for; a table beyond it is cut there.
constexpr size_t kMostKerningPairs = size_t{1} << 20;

std::vector<KerningPair> ListKerningPairs(const Face& face) {
  std::vector<KerningPair> result;
  if (!face.metrics.has_kerning) return result;
  const std::vector<GlyphPair> pairs = KernTablePairs(face.ft);
  if (pairs.empty()) return result;
  // The characters of every glyph, from the face's character map.
  std::vector<std::vector<uint32_t>> codes(static_cast<size_t>(face.ft->num_glyphs));
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face.ft, &glyph); glyph != 0; code = FT_Get_Next_Char(face.ft, code, &glyph)) {
    if (glyph < codes.size()) codes[glyph].push_back(static_cast<uint32_t>(code));
  }
  for (const GlyphPair& pair : pairs) {
    if (pair.left >= codes.size() || pair.right >= codes.size()) continue;
    if (codes[pair.left].empty() || codes[pair.right].empty()) continue;
    FT_Vector delta{};
    if (FT_Get_Kerning(face.ft, pair.left, pair.right, FT_KERNING_DEFAULT, &delta) != 0) continue;
    const int amount = Round26_6(delta.x);
    if (amount == 0) continue;
    for (const uint32_t left : codes[pair.left]) {
      for (const uint32_t right : codes[pair.right]) {
        // A face that maps many characters to the two glyphs of a pair would give the square of them.
        if (result.size() >= kMostKerningPairs) return result;
        result.push_back({left, right, amount});
      }
    }
  }
  return result;
}

namespace {

// The code pages of the OS/2 table's first range word, by bit.
struct CodePageBit {
  int code_page;
  int bit;
  const char* language;  // For faces that declare no code pages.
};
constexpr CodePageBit kCodePages[] = {
    {1252, 0, "en"}, {932, 17, "ja"}, {936, 18, "zh-cn"}, {949, 19, "ko"}, {950, 20, "zh-tw"},
};

// Whether a listed face covers `code_page` (0: any).
[[nodiscard]] bool CoversCodePage(FcPattern* face, int code_page) {
  if (code_page == 0) return true;
  const CodePageBit* wanted = nullptr;
  for (const CodePageBit& c : kCodePages) {
    if (c.code_page == code_page) wanted = &c;
  }
  if (!wanted) return true;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) return false;
  if (FcPatternGetInteger(face, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  uint32_t ranges = 0;
  if (Shared().ft) {
    std::lock_guard lock{freetype_mutex};
    FT_Face ft = nullptr;
    if (FT_New_Face(Shared().ft, reinterpret_cast<const char*>(file), index, &ft) == 0) {
      if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version >= 1) {
        ranges = static_cast<uint32_t>(os2->ulCodePageRange1);
      }
      FT_Done_Face(ft);
    }
  }
  if (ranges != 0) return (ranges >> wanted->bit) & 1;
  FcLangSet* languages = nullptr;
  return FcPatternGetLangSet(face, FC_LANG, 0, &languages) == FcResultMatch &&
         FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(wanted->language)) == FcLangEqual;
}

}  // namespace

bool FaceExists(const char* family, int code_page) {
  if (!family || !*family) return false;
  return !ListFamilies(family, false, code_page).empty();
}

std::vector<std::string> ListFamilies(const char* family, bool japanese_only, int code_page) {
  std::vector<std::string> names;
  std::lock_guard lock{fontconfig_mutex};
  if (!Shared().fontconfig) return names;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return names;
  if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (japanese_only) {
    FcLangSet* languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcLangSetDestroy(languages);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  }
  // Listing compares every family name a face carries, its localised ones too, and ignores case.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
    std::string text{reinterpret_cast<const char*>(name)};
    if (std::find(names.begin(), names.end(), text) != names.end()) continue;
    if (!CoversCodePage(set->fonts[i], code_page)) continue;
    names.push_back(std::move(text));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return names;
}

void SetSubstituteNotice(SubstituteNotice notice) {
  Substitutes& substitutes = SharedSubstitutes();
  std::lock_guard lock{substitutes.mutex};
  substitutes.notice = notice;
}

bool AddPrivateFontFile(const char* path) {
  if (!path) return false;
  // The font library opens the file by its name: the name is taken as the file resolver reaches it, so that a link
  // out of the game's folder adds nothing.
  const std::optional<std::string> file = platform::ResolveExistingPath(path);
  if (!file) return false;
  std::lock_guard lock{fontconfig_mutex};
  if (!Shared().fontconfig) return false;
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file->c_str())) == FcTrue;
}

}  // namespace platform::glyphs
