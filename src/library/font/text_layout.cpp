// Text layout: the pen walks the string, line by line, and each visible glyph is written from the font's cache.
#include <algorithm>
#include <array>
#include <cstring>

#include "library/base/memory.h"
#include "library/font/font_state.h"
#include "library/graphics/mem_img.h"

namespace ReZev {
namespace {

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kIdeographicSpace = 0x3000;
constexpr size_t kStaticChars = 1024;

struct GlyphPlacement {
  int left, top, right, bottom;  // On the destination, before clipping.
};

uint32_t MixEdge32(int b, int e, uint32_t c, uint32_t edge) {
  if (b == 0) return (static_cast<uint32_t>(e * 16) << 24) | edge;
  if (b == 15) return c | 0xFF000000u;
  const int a = 16 * b + (15 - b) * e;
  const int t = b * 4096 / a;
  uint32_t out = static_cast<uint32_t>(a) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int cc = static_cast<int>(c >> shift & 0xFF), ec = static_cast<int>(edge >> shift & 0xFF);
    const int channel = ec + ((cc - ec) * t >> 8);
    out |= static_cast<uint32_t>(channel) << shift;
  }
  return out;
}

// Depth 16 anti-aliased pixels are four bytes: R5G6B5 in bytes 0-1 and the alpha in byte 2.
uint32_t MixEdge16(int b, int e, uint32_t c, uint32_t edge) {
  if (b == 0) return (static_cast<uint32_t>(e * 16) << 16) | (edge & 0xFFFF);
  if (b == 15) return (c & 0xFFFF) | 0xFF0000u;
  const int a = 16 * b + (15 - b) * e;
  const int t = b * 4096 / a;
  constexpr int kShifts[3] = {11, 5, 0};
  constexpr int kMasks[3] = {0x1F, 0x3F, 0x1F};
  uint32_t out = static_cast<uint32_t>(a) << 16;
  for (int i = 0; i < 3; ++i) {
    const int cc = static_cast<int>(c >> kShifts[i]) & kMasks[i], ec = static_cast<int>(edge >> kShifts[i]) & kMasks[i];
    out |= static_cast<uint32_t>(ec + ((cc - ec) * t >> 8)) << kShifts[i];
  }
  return out;
}

enum class CellKind { Mono, Edge, Antialias, AntialiasEdge };

// The value written for one cell pixel, or false to keep the destination pixel.
template <CellKind Kind, int Depth>
bool CellValue(const uint8_t* cell_row, int cx, uint32_t c, uint32_t e, uint32_t* value) {
  if constexpr (Kind == CellKind::Mono) {
    if (!((cell_row[cx >> 3] >> (7 - (cx & 7))) & 1)) return false;
    *value = c;
  } else if constexpr (Kind == CellKind::Edge) {
    if (cell_row[cx] == 0) return false;
    *value = cell_row[cx] == 1 ? c : e;
  } else if constexpr (Kind == CellKind::Antialias) {
    const uint32_t p = cell_row[cx];
    if (p == 0) return false;
    *value = Depth == 32 ? (p << 28) | c : (p << 20) | (c & 0xFFFF);
  } else {
    const int b = cell_row[cx] & 0x0F, edge = cell_row[cx] >> 4;
    if (b == 0 && edge == 0) return false;
    *value = Depth == 32 ? MixEdge32(b, edge, c, e) : MixEdge16(b, edge, c, e);
  }
  return true;
}

struct ClippedGlyph {
  int x1, y1, x2, y2;
};

template <CellKind Kind, int Depth>
void WriteCells(const TextLayoutRequest& request, const GlyphCacheEntry& glyph, const GlyphPlacement& place,
                const ClippedGlyph& box) {
  const FontHandleData& font = *request.font;
  MEMIMG& dest = *request.dest;
  constexpr int kBytes = Depth == 32 || Kind == CellKind::Antialias || Kind == CellKind::AntialiasEdge ? 4 : 2;
  const int pitch = dest.Store->Pitch;
  const uint8_t* cell = font.soft_cache + static_cast<size_t>(glyph.row) * font.base.cell_width * font.soft_cache_pitch;
  const uint32_t c = request.color, e = request.edge_color;
  for (int dy = box.y1; dy < box.y2; ++dy) {
    uint8_t* row = dest.Pixels + static_cast<ptrdiff_t>(dy) * pitch;
    for (int dx = box.x1; dx < box.x2; ++dx) {
      // Vertical text turns the bitmap a quarter clockwise: cell row r lands in column right - 1 - r.
      const int cx = request.vertical ? dy - place.top : dx - place.left;
      const int cy = request.vertical ? place.right - 1 - dx : dy - place.top;
      uint32_t value = 0;
      if (!CellValue<Kind, Depth>(cell + static_cast<size_t>(cy) * font.soft_cache_pitch, cx, c, e, &value)) {
        if (!request.keep_background) std::memset(row + kBytes * dx, 0, kBytes);
        continue;
      }
      if constexpr (kBytes == 4) {
        std::memcpy(row + 4 * dx, &value, 4);
      } else {
        const auto low = static_cast<uint16_t>(value);
        std::memcpy(row + 2 * dx, &low, 2);
      }
    }
  }
}

template <int Depth>
void WriteGlyphAtDepth(const TextLayoutRequest& request, const GlyphCacheEntry& glyph, const GlyphPlacement& place,
                       const ClippedGlyph& box) {
  switch (request.font->font_type) {
    case 0:
      return WriteCells<CellKind::Mono, Depth>(request, glyph, place, box);
    case 1:
      return WriteCells<CellKind::Edge, Depth>(request, glyph, place, box);
    case 2:
    case 18:
    case 34:
    case 50:
      return WriteCells<CellKind::Antialias, Depth>(request, glyph, place, box);
    case 3:
    case 19:
    case 35:
    case 51:
      return WriteCells<CellKind::AntialiasEdge, Depth>(request, glyph, place, box);
    default:
      return;
  }
}

void WriteGlyph(const TextLayoutRequest& request, const GlyphCacheEntry& glyph, const GlyphPlacement& place) {
  MEMIMG& dest = *request.dest;
  const ClippedGlyph box{std::max({place.left, request.clip_x1, 0}), std::max({place.top, request.clip_y1, 0}),
                         std::min({place.right, request.clip_x2, dest.Width}),
                         std::min({place.bottom, request.clip_y2, dest.Height})};
  if (box.x1 >= box.x2 || box.y1 >= box.y2) return;
  dest.Store->RunMapValid = 0;
  if (dest.Store->ColorType == 0) {
    WriteGlyphAtDepth<16>(request, glyph, place, box);
  } else {
    WriteGlyphAtDepth<32>(request, glyph, place, box);
  }
  if (request.written) request.written->push_back({box.x1, box.y1, box.x2, box.y2});
}

int FindKerning(const FontHandleData& font, const GlyphCacheEntry* glyph, uint32_t code, uint32_t next) {
  if (glyph && glyph->kerning) {
    for (int k = 0; k < glyph->kerning_count; ++k) {
      if (glyph->kerning[k].second == next) return glyph->kerning[k].offset;
    }
    return 0;
  }
  return GetSystemKerning(&font, code, next);
}

}  // namespace

int LayoutText(const TextLayoutRequest& request, TextLayoutResult* result) {
  FontHandleData& font = *request.font;
  *result = {};
  const int height_less_trim = font.base.height - font.base.trim;
  const int trim_shift = font.base.trim >> 1;
  const int ox = request.x - (request.vertical ? trim_shift : 0);
  const int oy = request.y - (request.vertical ? 0 : trim_shift);
  if (request.text.empty() || request.text[0] == 0) return 0;
  const int line_height = font.line_spacing_set ? font.line_spacing : height_less_trim;

  static std::array<TextChar, kStaticChars> static_chars;
  std::span<TextChar> chars{static_chars};
  TextChar* allocated = nullptr;
  if (request.text.size() > kStaticChars) {
    allocated = static_cast<TextChar*>(MemAlloc(request.text.size() * sizeof(TextChar)));
    if (!allocated) return -1;
    chars = {allocated, request.text.size()};
  }
  const int count = PrepareStringGlyphs(&font, request.text, chars);
  const bool has_kerning = font.base.kerning_pair_count != 0 || (font.system && font.system->face);

  int pen = 0, line_offset = 0, widest = 0, lines = 0;
  for (int i = 0; i < count; ++i) {
    const TextChar c = chars[i];
    const GlyphCacheEntry* glyph = nullptr;
    if (request.draw || c.code != kLineFeed) glyph = FindGlyph(&font, c.code, c.variant);
    if (request.draw && glyph && request.dest && !glyph->image && c.code != kLineFeed && c.code != kSpace &&
        c.code != kIdeographicSpace && (glyph->width || glyph->height)) {
      GlyphPlacement place{};
      if (request.vertical) {
        place.right = ox + font.base.height - glyph->y_offset - line_offset;
        place.left = place.right - glyph->height;
        place.top = oy + pen + glyph->x_offset;
        place.bottom = place.top + glyph->width;
      } else {
        place.left = ox + pen + glyph->x_offset;
        place.top = oy + line_offset + glyph->y_offset;
        place.right = place.left + glyph->width;
        place.bottom = place.top + glyph->height;
      }
      WriteGlyph(request, *glyph, place);
    }
    if (c.code == kLineFeed) {
      ++lines;
      line_offset += line_height;
      pen = 0;
    } else {
      pen += (glyph ? glyph->advance : 0) + font.spacing;
      if (has_kerning && i + 1 < count) pen += FindKerning(font, glyph, c.code, chars[i + 1].code);
    }
    widest = std::max(widest, pen);
  }
  MemFree(allocated);
  const int total = line_offset + height_less_trim;
  result->widest = widest;
  result->lines = lines + 1;
  result->width = request.vertical ? total : widest;
  result->height = request.vertical ? widest : total;
  return widest;
}

}  // namespace ReZev
