// Glyphs of the fonts that are not made from a font data file: the system's outline faces.
#include <algorithm>
#include <iterator>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/font/font_state.h"
#include "library/text/char_code.h"
#include "platform/glyphs/glyph_source.h"

namespace ReZev {
namespace {

constexpr int kFaceNameBytes = 1024;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kIdeographicSpace = 0x3000;
constexpr char16_t kStandardFace[] = u"ＭＳ ゴシック";

// Super-sampled types render one bit per pixel at this many times the size.
[[nodiscard]] int SuperSampleFactor(int type) {
  switch (type & kFontTypeSuperSampleMask) {
    case 0x10:
      return 4;
    case 0x20:
      return 8;
    case 0x30:
      return 16;
    default:
      return 1;
  }
}

platform::glyphs::FacePointer Open(const char* family, const FontHandleData& font, int cell_height) {
  const platform::glyphs::FaceRequest request{
      .family = family,
      .cell_height = cell_height,
      .weight = font.base.thickness * 100,
      .italic = font.base.italic != 0,
      .scale = 1,
  };
  return platform::glyphs::OpenFace(request);
}

// The face's kerning pairs as the font's table, sorted by first and second character; of pairs with the same
// characters the one listed later comes first.
[[nodiscard]] int LoadKerningPairs(FontHandleData* font) {
  font->base.kerning_pair_count = 0;
  font->kerning = nullptr;
  const std::vector<platform::glyphs::KerningPair> pairs = platform::glyphs::ListKerningPairs(*font->system->face);
  if (pairs.empty()) return 0;
  auto* table = static_cast<KerningPairEntry*>(MemAllocZero(pairs.size() * sizeof(KerningPairEntry)));
  if (!table) {
    (void)LogWriteUtf16(u"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
    return -1;
  }
  const int f = font->system->super_sample;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const platform::glyphs::KerningPair& p = pairs[i];
    table[i] = {p.left, p.right, (p.amount + f / 4) / f, static_cast<int32_t>(i)};  // The listing order, for now.
  }
  std::sort(table, table + pairs.size(), [](const KerningPairEntry& a, const KerningPairEntry& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return a.reserved > b.reserved;
  });
  for (size_t i = 0; i < pairs.size(); ++i) table[i].reserved = 0;
  font->system->kerning = table;
  font->kerning = table;
  font->base.kerning_pair_count = static_cast<uint32_t>(pairs.size());
  return 0;
}

}  // namespace

int CreateSystemFont(const FontCreateSettings*, FontHandleData* font) {
  // A font without a face asks for the library's standard Japanese face, and reads that name back; only when no
  // face at all can be had for it is the system's choice taken, and the name left empty.
  const bool unnamed = font->face_wide[0] == 0;
  if (unnamed) std::copy_n(kStandardFace, std::size(kStandardFace), font->face_wide);
  char family[kFaceNameBytes] = {};
  if (ConvertCharCodeString(font->face_wide, -1, kCharCodeUtf16Le, family, sizeof family, kCharCodeUtf8) <= 0) {
    return -1;
  }
  const int f = font->font_type & kFontTypeAntialiasBit ? SuperSampleFactor(font->font_type) : 1;
  // A size of 0 asks for the default height.
  const int m = (font->base.size > 0 ? font->base.size : kDefaultFontSize) * f;
  platform::glyphs::FacePointer face = Open(family, *font, m);
  if (!face && unnamed) {
    font->face_wide[0] = 0;
    family[0] = 0;
    face = Open(family, *font, m);
  }
  if (!face) {
    (void)LogWriteUtf16(unnamed ? u"フォントの作成に失敗しました\n" : u"指定のフォントの作成に失敗しました\n");
    return -1;
  }
  platform::glyphs::FaceMetrics metrics = platform::glyphs::GetFaceMetrics(*face);
  // The size is the em: a face with leading, inside its cell and beyond it, is made again with a taller cell, by
  // how much the leading takes. A face whose leading would take most of the cell keeps the size asked for.
  int trim = 0;
  const int first_height = metrics.cell_height;
  if (const int leading = metrics.cell_height - metrics.em + metrics.external_leading; leading > 0) {
    const float x = static_cast<float>(leading) / static_cast<float>(first_height) - 1.0f;
    const float y = static_cast<float>(m) / x;
    constexpr float kTallest = 4;  // times the size
    const int corrected = x < 0 && -y <= kTallest * static_cast<float>(m) ? -static_cast<int>(y) : 0;
    if (auto taller = corrected > 0 ? Open(family, *font, corrected) : nullptr) {
      face = std::move(taller);
      metrics = platform::glyphs::GetFaceMetrics(*face);
      trim = (metrics.cell_height - first_height) / f;
    }
  }
  font->system = &font->system_record;
  font->system_record = {.face = face.release(),
                         .super_sample = f,
                         .pixel_size = metrics.cell_height,
                         .ascent = metrics.ascent,
                         .kerning = nullptr};
  font->base.height = static_cast<uint16_t>(metrics.cell_height / f + 1);
  font->base.cell_width = static_cast<uint16_t>(font->base.italic ? ((metrics.max_advance * 135) / f + 540) / 100
                                                                  : metrics.max_advance / f + 4);
  font->base.trim = static_cast<uint16_t>(trim);
  font->base.ascent = static_cast<int16_t>(metrics.ascent / f);
  return LoadKerningPairs(font);
}

void ReleaseSystemFont(FontHandleData* font) {
  if (!font->system) return;
  if (font->system->kerning) {
    if (font->kerning == font->system->kerning) font->kerning = nullptr;
    MemFree(font->system->kerning);
    font->system->kerning = nullptr;
  }
  platform::glyphs::FaceDeleter{}(font->system->face);
  font->system->face = nullptr;
  font->system = nullptr;
}

int RenderSystemGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant) {
  if (!font->system || !font->system->face) return -1;
  using platform::glyphs::BitmapKind;
  const int type = font->font_type;
  const int f = font->system->super_sample;
  BitmapKind source = BitmapKind::Mono;
  int kind = kGlyphKindMono;
  if (f > 1) {
    kind = f == 4 ? kGlyphKindMono4x : f == 8 ? kGlyphKindMono8x : kGlyphKindMono16x;
  } else if (type & kFontTypeAntialiasBit) {
    const bool texture32 = font->texture_cache && font->cache_depth == 32;
    source = texture32 ? BitmapKind::Grey65 : BitmapKind::Grey17;
    kind = texture32 ? kGlyphKind65 : kGlyphKind17;
  }
  platform::glyphs::GlyphBitmap bitmap{};
  if (!platform::glyphs::RenderGlyph(*font->system->face, code, variant, source, &bitmap)) return -1;
  const bool empty = code == kSpace || code == kIdeographicSpace || bitmap.width == 0 || bitmap.height == 0;
  return RenderGlyphToCache(font, entry, code, variant, empty, kind, bitmap.pixels, bitmap.width, bitmap.height,
                            bitmap.pitch, bitmap.left, bitmap.top, bitmap.advance);
}

}  // namespace ReZev
