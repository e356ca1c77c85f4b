// The glyph cache: square cells in a ring, found through a direct table for the basic plane and a short list for
// the rest. Cell contents of the software cache: type 0 one bit per pixel, most significant bit first; type 1 one
// byte, 0 empty, 1 body, 2 edge; the other anti-aliased types one byte of body level 0..15, with the edge level
// 0..15 in the high four bits for edge types.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/font/font_state.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

constexpr int kAutomaticCacheArea = 327680;
constexpr int kMinimumAutomaticCapacity = 20;
constexpr uint32_t kLastDirectCode = 0xFFFF;
constexpr int kBatchMax = 1024;

bool IsEdgeType(int type) { return type & kFontTypeEdgeBit; }
bool IsAntialiasType(int type) { return type & kFontTypeAntialiasBit; }

int CacheBitsPerPixel(int type) {
  switch (type) {
    case 0:
      return 1;
    case 1:
    case 2:
    case 3:
    case 18:
    case 19:
    case 34:
    case 35:
    case 50:
    case 51:
      return 8;
    default:
      return 0;
  }
}

// The cells around a body pixel that its edge covers.
constexpr const char* kEdgeMask2[] = {".###.", "#####", "#####", "#####", ".###."};
constexpr const char* kEdgeMask3[] = {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."};
constexpr const char* kEdgeMask4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                                      "#########", "#########", ".#######.", "..#####.."};

struct Offset {
  int dx, dy;
};

std::vector<Offset> EdgeStamp(int edge) {
  std::vector<Offset> stamp;
  if (edge <= 0) return stamp;
  if (edge == 1) return {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  const char* const* mask = edge == 2 ? kEdgeMask2 : edge == 3 ? kEdgeMask3 : edge == 4 ? kEdgeMask4 : nullptr;
  for (int dy = -edge; dy <= edge; ++dy) {
    for (int dx = -edge; dx <= edge; ++dx) {
      const bool covered = mask ? mask[dy + edge][dx + edge] == '#' : dx * dx + dy * dy <= edge * edge;
      if (covered && (dx || dy)) stamp.push_back({dx, dy});
    }
  }
  return stamp;
}

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

uint8_t* CellRow(FontHandleData* font, const GlyphCacheEntry* entry, int y) {
  const int cell = font->base.cell_width;
  return font->soft_cache + static_cast<size_t>(entry->row * cell + y) * font->soft_cache_pitch;
}

// The coverage of one source pixel in 17 levels, 0..16.
int Level17(int kind, const uint8_t* row, int x) {
  switch (kind) {
    case kGlyphKindMono:
      return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 16 : 0;
    case kGlyphKind16: {
      const int v = x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
      return v ? v + 1 : 0;
    }
    case kGlyphKind17:
      return std::min<int>(row[x], 16);
    case kGlyphKind65:
      return row[x] / 4;
    default:
      return 16 * row[x] / 255;
  }
}

void FreeSlot(FontHandleData* font, GlyphCacheEntry* entry) {
  if (!entry->in_use) return;
  if (entry->back_pointer) {
    *entry->back_pointer = {};
  } else {
    auto* end = font->list + font->list_count;
    if (auto* found = std::find(font->list, end, entry); found != end) {
      std::copy(found + 1, end, found);
      --font->list_count;
    }
  }
  entry->back_pointer = nullptr;
  entry->in_use = 0;
}

void Register(FontHandleData* font, GlyphCacheEntry* entry) {
  if (entry->code <= kLastDirectCode && entry->variant == 0) {
    GlyphDirectEntry& direct = font->direct[entry->code];
    direct = {1, entry};
    entry->back_pointer = &direct;
  } else {
    entry->back_pointer = nullptr;
    if (font->list_count == kGlyphListMax) {
      font->list[0]->in_use = 0;
      std::copy(font->list + 1, font->list + kGlyphListMax, font->list);
      --font->list_count;
    }
    font->list[font->list_count++] = entry;
  }
  entry->in_use = 1;
  entry->image = 0;
}

void PointAtKerning(FontHandleData* font, GlyphCacheEntry* entry) {
  entry->kerning = nullptr;
  entry->kerning_count = 0;
  const uint32_t pairs = font->base.kerning_pair_count;
  if (!font->kerning || pairs == 0) return;
  const auto* begin = font->kerning;
  const auto* end = begin + pairs;
  const auto* first = std::lower_bound(begin, end, entry->code,
                                       [](const KerningPairEntry& pair, uint32_t code) { return pair.first < code; });
  const auto* last = first;
  while (last != end && last->first == entry->code) ++last;
  if (first != last) {
    entry->kerning = first;
    entry->kerning_count = static_cast<int32_t>(last - first);
  }
}

// Writes the reduced glyph into its cell, clipped to the cell so that an oversize bitmap never reaches a neighbour.
int StoreSoftware(FontHandleData* font, GlyphCacheEntry* entry, int kind, const uint8_t* bitmap, int width, int height,
                  int pitch, int row_skip) {
  const int type = font->font_type;
  const int cell = font->base.cell_width;
  const int edge = IsEdgeType(type) ? font->edge_size : 0;
  if (type == 0 && kind != kGlyphKindMono) return -1;
  for (int y = 0; y < cell; ++y) std::memset(CellRow(font, entry, y), 0, font->soft_cache_pitch);
  const int visible_width = std::clamp(width, 0, cell - edge);
  const int visible_height = std::clamp(height, 0, cell - edge);
  for (int y = row_skip; y < visible_height; ++y) {
    const uint8_t* source = bitmap + static_cast<size_t>(y - row_skip) * pitch;
    uint8_t* target = CellRow(font, entry, y + edge);
    for (int x = 0; x < visible_width; ++x) {
      const int level = Level17(kind, source, x);
      if (level == 0) continue;
      if (type == 0) {
        target[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (type == 1) {
        target[x + edge] = 1;
      } else {
        target[x + edge] = static_cast<uint8_t>(level - 1);
      }
    }
  }
  if (!edge) return 0;
  // The edge level of a pixel is the largest body level among the body pixels whose stamp covers it.
  const std::vector<Offset> stamp = EdgeStamp(edge);
  const int box_width = std::min(width + 2 * edge, cell);
  const int box_height = std::min(height + 2 * edge, cell);
  std::vector<uint8_t> body(static_cast<size_t>(box_width) * box_height);
  for (int y = 0; y < box_height; ++y) {
    const uint8_t* row = CellRow(font, entry, y);
    for (int x = 0; x < box_width; ++x) {
      const uint8_t value = row[x];
      body[static_cast<size_t>(y) * box_width + x] = type == 1 ? (value == 1 ? 16 : 0) : (value & 0x0F) + (value != 0);
    }
  }
  for (int y = 0; y < box_height; ++y) {
    for (int x = 0; x < box_width; ++x) {
      const int level = body[static_cast<size_t>(y) * box_width + x];
      if (level == 0) continue;
      for (const Offset& o : stamp) {
        const int sx = x + o.dx, sy = y + o.dy;
        if (sx < 0 || sy < 0 || sx >= box_width || sy >= box_height) continue;
        uint8_t& cell_byte = CellRow(font, entry, sy)[sx];
        if (type == 1) {
          if (cell_byte != 1) cell_byte = 2;
        } else if ((cell_byte >> 4) < level - 1) {
          cell_byte = static_cast<uint8_t>((cell_byte & 0x0F) | ((level - 1) << 4));
        }
      }
    }
  }
  return 0;
}

int AddGlyphsToCache(FontHandleData* font, std::span<const TextChar> chars, GlyphCacheEntry** result) {
  *result = nullptr;
  int status = 0;
  for (const TextChar& c : chars) {
    GlyphCacheEntry* entry = &font->slots[font->ring_index];
    const int rendered = font->from_data_file ? RenderDataFileGlyph(font, entry, c.code, c.variant)
                                              : RenderSystemGlyph(font, entry, c.code, c.variant);
    if (rendered != 0) {
      status = -1;
      *result = nullptr;
      continue;
    }
    font->ring_index = font->ring_index + 1 == font->capacity ? 0 : font->ring_index + 1;
    *result = entry;
  }
  return status;
}

}  // namespace

int RenderGlyphToCache(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant, int no_image,
                       int kind, const uint8_t* bitmap, int width, int height, int pitch, int x_offset, int y_offset,
                       int advance) {
  FreeSlot(font, entry);
  entry->code = code;
  entry->variant = variant;
  PointAtKerning(font, entry);
  const int edge = IsEdgeType(font->font_type) ? font->edge_size : 0;
  if (no_image || !bitmap || width <= 0 || height <= 0) {
    entry->x_offset = entry->y_offset = 0;
    entry->width = entry->height = 0;
    entry->advance = static_cast<int16_t>(advance + 2 * edge);
  } else {
    const int cell = font->base.cell_width;
    // A glyph that starts above the cell loses the rows above it.
    const int row_skip = 0;
    entry->x_offset = static_cast<int16_t>(x_offset);
    entry->y_offset = static_cast<int16_t>(FloorDiv(y_offset, 1));
    entry->advance = static_cast<int16_t>(advance + 2 * edge);
    if (StoreSoftware(font, entry, kind, bitmap, width, height, pitch, row_skip) != 0) return -1;
    entry->width = static_cast<uint16_t>(std::min(width + 2 * edge, cell));
    entry->height = static_cast<uint16_t>(std::min(height + 2 * edge, cell));
  }
  Register(font, entry);
  return 0;
}

void ResetGlyphCache(FontHandleData* font) {
  std::memset(font->direct, 0, sizeof font->direct);
  std::memset(font->slots, 0, sizeof font->slots);
  std::memset(font->list, 0, sizeof font->list);
  font->list_count = 0;
  const int rows = std::max(1, font->cells_per_column);
  for (int i = 0; i < font->capacity; ++i) {
    font->slots[i].slot = i;
    font->slots[i].column = i / rows;
    font->slots[i].row = i % rows;
  }
  font->slots[font->capacity].slot = -1;
  font->ring_index = 0;
}

int CreateFontToHandle(const FontCreateSettings* settings, FontHandleData* font, int) {
  FontBaseInfo& base = font->base;
  const int edge = IsEdgeType(font->font_type) ? font->edge_size : 0;
  int cell = base.cell_width + 2 * edge;
  int height = base.height + 2 * edge;
  cell = (cell + 7) & ~7;
  height = (height + 1) & ~1;
  if (cell < height) cell = height;
  base.cell_width = static_cast<uint16_t>(cell);
  base.height = static_cast<uint16_t>(height);

  font->texture_cache = 0;
  font->dirty = 0;
  font->dirty_left = font->dirty_top = font->dirty_right = font->dirty_bottom = 0;
  font->cache_depth = IsAntialiasType(font->font_type) ? 32 : 16;
  if (g_HardwareGraphicsReady && !settings->texture_cache_off) {
    // The GPU back ends are not there yet: the texture cache cannot be made, so the font keeps a software cache.
    LogWriteUtf16(u"テクスチャ文字キャッシュの作成に失敗しました\n");
  }

  const int bits = CacheBitsPerPixel(font->font_type);
  int capacity = settings->wanted_glyph_count;
  if (capacity == 0) capacity = std::max(kMinimumAutomaticCapacity, kAutomaticCacheArea / (cell * cell));
  capacity = std::min(capacity, kGlyphCacheMaxSlots);
  font->capacity = capacity;
  font->cells_per_column = capacity;
  font->cache_width = cell;
  font->cache_height = capacity * cell;
  font->soft_cache_bits = bits;
  font->soft_cache_pitch = (bits * cell + 7) / 8;
  font->soft_cache =
      capacity > 0 && bits > 0
          ? static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(font->cache_height) * font->soft_cache_pitch))
          : nullptr;
  if (!font->soft_cache) {
    LogWriteUtf16(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return -1;
  }
  font->work_buffer_size = (cell + 4) * (cell + 4);
  font->work_buffer = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(font->work_buffer_size)));
  if (!font->work_buffer) {
    LogWriteUtf16(u"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  ResetGlyphCache(font);
  return 0;
}

void ReleaseGlyphCache(FontHandleData* font) {
  MemFree(font->soft_cache);
  font->soft_cache = nullptr;
  MemFree(font->work_buffer);
  font->work_buffer = nullptr;
}

const GlyphCacheEntry* FindGlyph(FontHandleData* font, uint32_t code, uint32_t variant) {
  if (font->search_image_glyphs) {
    for (int i = 0; i < font->image_glyph_count; ++i) {
      const GlyphCacheEntry& glyph = font->image_glyphs[i];
      if (glyph.code == code && glyph.variant == variant) return &glyph;
    }
  }
  if (code <= kLastDirectCode && variant == 0) {
    if (font->direct[code].present) return font->direct[code].entry;
  } else {
    for (int i = 0; i < font->list_count; ++i) {
      if (font->list[i]->code == code && font->list[i]->variant == variant) return font->list[i];
    }
  }
  GlyphCacheEntry* added = nullptr;
  const TextChar one{code, variant};
  AddGlyphsToCache(font, {&one, 1}, &added);
  return added;
}

namespace {

bool IsCached(const FontHandleData* font, const TextChar& c) {
  if (c.code <= kLastDirectCode && c.variant == 0) return font->direct[c.code].present != 0;
  for (int i = 0; i < font->list_count; ++i) {
    if (font->list[i]->code == c.code && font->list[i]->variant == c.variant) return true;
  }
  return false;
}

bool IsImageGlyph(const FontHandleData* font, const TextChar& c) {
  for (int i = 0; i < font->image_glyph_count; ++i) {
    if (font->image_glyphs[i].code == c.code && font->image_glyphs[i].variant == c.variant) return true;
  }
  return false;
}

constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }
constexpr uint32_t kFirstVariant = 0xE0100;
constexpr uint32_t kLastVariant = 0xE01EF;

// The code point at `i`, and its length in units; 0 units when it runs past the end.
uint32_t DecodeAt(std::span<const char16_t> text, size_t i, int* units) {
  const char16_t unit = text[i];
  if (IsHighSurrogate(unit)) {
    if (i + 1 >= text.size()) {
      *units = 0;
      return 0;
    }
    if (IsLowSurrogate(text[i + 1])) {
      *units = 2;
      return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
  }
  *units = 1;
  return unit;
}

}  // namespace

int PrepareStringGlyphs(FontHandleData* font, std::span<const char16_t> text, std::span<TextChar> out) {
  size_t count = 0;
  for (size_t i = 0; i < text.size() && count < out.size();) {
    int units = 0;
    const uint32_t code = DecodeAt(text, i, &units);
    if (units == 0) break;
    i += units;
    uint32_t variant = 0;
    if (i < text.size()) {
      int next_units = 0;
      const uint32_t next = DecodeAt(text, i, &next_units);
      if (next_units && next >= kFirstVariant && next <= kLastVariant) {
        variant = next;
        i += next_units;
      }
    }
    out[count++] = {code, variant};
  }

  // The missing glyphs are rendered in one batch of at most the capacity; a basic-plane code is marked present
  // while it waits, so that it is queued once.
  static std::array<TextChar, kBatchMax> batch;
  size_t queued = 0;
  const size_t limit = std::min<size_t>(batch.size(), static_cast<size_t>(font->capacity));
  for (size_t i = 0; i < count && queued < limit; ++i) {
    const TextChar& c = out[i];
    if (IsImageGlyph(font, c) || IsCached(font, c)) continue;
    bool already = false;
    if (c.code <= kLastDirectCode && c.variant == 0) {
      font->direct[c.code].present = 1;
    } else {
      for (size_t j = 0; j < queued && !already; ++j)
        already = batch[j].code == c.code && batch[j].variant == c.variant;
    }
    if (!already) batch[queued++] = c;
  }
  for (size_t i = 0; i < queued; ++i) {
    if (batch[i].code <= kLastDirectCode && batch[i].variant == 0) font->direct[batch[i].code].present = 0;
  }
  if (queued > 0) {
    GlyphCacheEntry* last = nullptr;
    AddGlyphsToCache(font, {batch.data(), queued}, &last);
  }
  return static_cast<int>(count);
}

}  // namespace ReZev
