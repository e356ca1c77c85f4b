// The glyph cache: square cells in a ring, found through a direct table for the basic plane and a short list for
// the rest. A font keeps its cells either in an image that is uploaded to a texture (while the hardware renderer
// runs) or in a plain block that the software text writer reads.
//
// Software cells: type 0 one bit per pixel, most significant bit first; type 1 one byte, 0 empty, 1 body, 2 edge;
// the other anti-aliased types one byte of body level 0..15, with the edge level 0..15 in the high four bits for
// edge types. Texture cells are white with the coverage in the alpha channel, one pixel in from the cell's corner;
// edge fonts keep their edge cells in the right half of the image.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/font/font_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

constexpr int kAutomaticCacheArea = 327680;
constexpr int kMinimumAutomaticCapacity = 20;
constexpr int kMinimumAutomaticTextureCapacity = 10;
constexpr int kTextureSideLimit = 8192;
constexpr uint32_t kLastDirectCode = 0xFFFF;
constexpr int kBatchMax = 1024;

[[nodiscard]] bool IsEdgeType(int type) { return type & kFontTypeEdgeBit; }
[[nodiscard]] bool IsAntialiasType(int type) { return type & kFontTypeAntialiasBit; }

[[nodiscard]] int CacheBitsPerPixel(int type) {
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

// Edge size 1 covers the four direct neighbours in the software cache and all eight in a texture cache; above 4
// the stamp is the font's brush, a filled circle of the edge size's radius.
std::vector<Offset> EdgeStamp(int edge, bool eight_neighbours) {
  std::vector<Offset> stamp;
  if (edge <= 0) return stamp;
  if (edge == 1 && eight_neighbours) return {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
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

[[nodiscard]] int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
[[nodiscard]] int CeilDiv(int a, int b) { return a <= 0 ? -((-a) / b) : (a + b - 1) / b; }

// A glyph's advance as its entry keeps it, in 16 bits: floor((advance + w / 4) / w) plus the edge on both sides,
// held to the range, so that an advance beyond it (a face's or a file's, widened by the edge) is the largest step and
// not one wrapped round backwards.
[[nodiscard]] int16_t GlyphAdvance(int advance, int w, int edge) {
  const int64_t step = FloorDiv(int64_t{advance} + w / 4, w) + int64_t{2} * edge;
  return static_cast<int16_t>(std::clamp<int64_t>(step, INT16_MIN, INT16_MAX));
}

[[nodiscard]] int SuperSample(int kind) {
  switch (kind) {
    case kGlyphKindMono4x:
      return 4;
    case kGlyphKindMono8x:
      return 8;
    case kGlyphKindMono16x:
      return 16;
    default:
      return 1;
  }
}

// A glyph reduced to one level per pixel, in the layout its cache stores.
enum class Levels { Ink, L17, L65, L256 };

struct ReducedGlyph {
  Levels levels;
  int width, height;
  uint8_t* pixels;  // width x height, in the font's work buffer.
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The level tables of the reduction, made once: the set bits of every byte, 4-bit values as 17 and as 65 levels,
// and 8-bit values as 17 levels.
struct LevelTables {
  uint8_t bits[256];
  uint8_t four_to_17[16];
  uint8_t four_to_65[16];
  uint8_t eight_to_17[256];
};

[[nodiscard]] constexpr LevelTables MakeLevelTables() {
  LevelTables t{};
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    for (int b = v; b; b >>= 1) n += b & 1;
    t.bits[v] = static_cast<uint8_t>(n);
    t.eight_to_17[v] = static_cast<uint8_t>(16 * v / 255);
  }
  for (int v = 0; v < 16; ++v) {
    t.four_to_17[v] = static_cast<uint8_t>(v ? v + 1 : 0);
    t.four_to_65[v] = static_cast<uint8_t>(64 * v / 15);
  }
  return t;
}
constexpr LevelTables kLevels = MakeLevelTables();

// The value of one pixel of a glyph that is not super-sampled.
[[nodiscard]] uint8_t SourcePixel(int kind, const uint8_t* row, int x) {
  switch (kind) {
    case kGlyphKindMono:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case kGlyphKind16:
      return x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case kGlyphKindInk:
      return row[x] ? 1 : 0;
    default:
      return row[x];
  }
}

// The set bits among `count` (4, 8 or 16) pixels of a one-bit row from pixel `from` (a multiple of `count`), a
// byte at a time; pixels at or past `width` count as empty and their bytes are never read.
[[nodiscard]] int CountBits(const uint8_t* row, int from, int count, int width) {
  int n = 0;
  for (int x = from; x < from + count && x < width; x += 8) {
    unsigned byte = row[x >> 3];
    if (count == 4) byte &= x & 4 ? 0x0Fu : 0xF0u;
    if (const int left = width - (x & ~7); left < 8) byte &= 0xFFu << (8 - left);
    n += kLevels.bits[byte & 0xFF];
  }
  return n;
}

// Reduces the source into the work buffer: a w x w block of a super-sampled source counts its set bits, the
// `shift` source rows above the bitmap are empty, and the result is cut to `max_width` x `max_height`.
[[nodiscard]] bool Reduce(FontHandleData* font, int kind, const uint8_t* bitmap, int source_width, int source_height,
                          int pitch, int w, int shift, int width, int height, int max_width, int max_height,
                          bool texture32, ReducedGlyph* out) {
  out->width = std::clamp(width, 0, max_width);
  out->height = std::clamp(height, 0, max_height);
  out->pixels = font->work_buffer;
  if (static_cast<int64_t>(out->width) * out->height > font->work_buffer_size) return false;
  switch (kind) {
    case kGlyphKindMono:
    case kGlyphKindInk:
      out->levels = Levels::Ink;
      break;
    case kGlyphKindMono16x:
      out->levels = texture32 ? Levels::L256 : Levels::L17;
      break;
    case kGlyphKindMono4x:
    case kGlyphKindMono8x:
    case kGlyphKind16:
      out->levels = texture32 ? Levels::L65 : Levels::L17;
      break;
    case kGlyphKind17:
      out->levels = Levels::L17;
      break;
    case kGlyphKind65:
      out->levels = texture32 ? Levels::L65 : Levels::L17;
      break;
    case kGlyphKind256:
      out->levels = texture32 ? Levels::L256 : Levels::L17;
      break;
    default:
      return false;
  }
  const bool super_sampled = w > 1;
  for (int y = 0; y < out->height; ++y) {
    uint8_t* target = out->pixels + static_cast<size_t>(y) * out->width;
    for (int x = 0; x < out->width; ++x) {
      int n = 0;
      if (super_sampled) {
        for (int j = 0; j < w; ++j) {
          const int sy = y * w + j - shift;
          if (sy >= 0 && sy < source_height)
            n += CountBits(bitmap + static_cast<size_t>(sy) * pitch, x * w, w, source_width);
        }
      } else if (y < source_height && x < source_width) {
        n = SourcePixel(kind, bitmap + static_cast<size_t>(y) * pitch, x);
      }
      int level = n;
      switch (kind) {
        case kGlyphKindMono4x:
          level = texture32 ? 4 * n : n;
          break;
        case kGlyphKindMono8x:
          level = texture32 ? n : n / 4;
          break;
        case kGlyphKindMono16x:
          level = texture32 ? std::min(n, 255) : n / 16;
          break;
        case kGlyphKind16:
          level = texture32 ? kLevels.four_to_65[n] : kLevels.four_to_17[n];
          break;
        case kGlyphKind17:
          level = std::min(n, 16);
          break;
        case kGlyphKind65:
          level = texture32 ? std::min(n, 64) : std::min(n, 64) / 4;
          break;
        case kGlyphKind256:
          level = texture32 ? n : kLevels.eight_to_17[n];
          break;
        default:
          break;
      }
      target[x] = static_cast<uint8_t>(level);
    }
  }
  return true;
}

[[nodiscard]] uint8_t* CellRow(FontHandleData* font, const GlyphCacheEntry* entry, int y) {
  const int cell = font->base.cell_width;
  return font->soft_cache + static_cast<size_t>(entry->row * cell + y) * font->soft_cache_pitch;
}

[[nodiscard]] int StoreSoftware(FontHandleData* font, GlyphCacheEntry* entry, const ReducedGlyph& g, int edge) {
  const int type = font->font_type;
  const int cell = font->base.cell_width;
  for (int y = 0; y < cell; ++y) std::memset(CellRow(font, entry, y), 0, font->soft_cache_pitch);
  const bool ink = g.levels == Levels::Ink;
  if ((type <= 1) != ink || (!ink && g.levels != Levels::L17)) return -1;
  for (int y = 0; y < g.height; ++y) {
    uint8_t* target = CellRow(font, entry, y + edge);
    for (int x = 0; x < g.width; ++x) {
      const int level = g.at(x, y);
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
  const std::vector<Offset> stamp = EdgeStamp(edge, false);
  const int box_width = std::min(g.width + 2 * edge, cell), box_height = std::min(g.height + 2 * edge, cell);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const int level = g.at(x, y);
      if (level == 0) continue;
      for (const Offset& o : stamp) {
        const int sx = x + edge + o.dx, sy = y + edge + o.dy;
        if (sx < 0 || sy < 0 || sx >= box_width || sy >= box_height) continue;
        uint8_t& byte = CellRow(font, entry, sy)[sx];
        if (type == 1) {
          if (byte != 1) byte = 2;
        } else if ((byte >> 4) < level - 1) {
          byte = static_cast<uint8_t>((byte & 0x0F) | ((level - 1) << 4));
        }
      }
    }
  }
  return 0;
}

// Texture cells.

struct TexturePixels {
  BASEIMAGE& image;
  uint32_t white;  // Every colour bit set, alpha 0.
  uint32_t full;   // White at full alpha.
  int alpha_shift, alpha_width;
  void Put(int x, int y, uint32_t value) {
    uint8_t* p = static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch +
                 static_cast<ptrdiff_t>(x) * image.format.bytes_per_pixel;
    if (image.format.bytes_per_pixel == 2) {
      const auto v = static_cast<uint16_t>(value);
      std::memcpy(p, &v, 2);
    } else {
      std::memcpy(p, &value, 4);
    }
  }
  uint32_t Alpha(int value8) const {
    return alpha_width >= 8 ? static_cast<uint32_t>(value8) << (alpha_shift + alpha_width - 8)
                            : static_cast<uint32_t>(value8 >> (8 - alpha_width)) << alpha_shift;
  }
};

// 65 levels as an 8-bit alpha.
[[nodiscard]] constexpr uint8_t Alpha65(int level) { return level == 0 ? 0 : static_cast<uint8_t>(4 * level - 1); }

[[nodiscard]] int StoreTexture(FontHandleData* font, GlyphCacheEntry* entry, const ReducedGlyph& g, int edge) {
  const int cell = font->base.cell_width;
  const int half = font->cache_image.width / (IsEdgeType(font->font_type) ? 2 : 1);
  const int cx = entry->column * cell, cy = entry->row * cell;
  const COLORFORMAT& f = font->cache_image.format;
  TexturePixels px{font->cache_image, f.red_mask | f.green_mask | f.blue_mask, 0, f.alpha_shift, f.alpha_width};
  px.full = px.white | f.alpha_mask;
  const bool edge_font = IsEdgeType(font->font_type);
  // Clear the cell (and its edge cell).
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      px.Put(cx + x, cy + y, edge_font ? 0 : px.white);
      if (edge_font) px.Put(half + cx + x, cy + y, 0);
    }
  }
  constexpr int kMargin = 1;
  const int ox = cx + kMargin + edge, oy = cy + kMargin + edge;
  if (!edge_font) {
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const int level = g.at(x, y);
        uint32_t value = px.white;
        switch (g.levels) {
          case Levels::Ink:
            value = level ? px.full : px.white;
            break;
          case Levels::L65:
            // (L - 1) x 4: the strongest coverage is 252.
            value = level ? px.white | px.Alpha((level - 1) * 4) : px.white;
            break;
          case Levels::L256:
            value = px.white | px.Alpha(level);
            break;
          default:
            return -1;
        }
        px.Put(ox + x, oy + y, value);
      }
    }
    return 0;
  }
  if (g.levels == Levels::L17) return -1;
  // Edge fonts: mark the edge coverage of every body pixel, then write body and edge cells over the whole box.
  const int box_width = std::min(g.width + 2 * edge, cell - 2 * kMargin);
  const int box_height = std::min(g.height + 2 * edge, cell - 2 * kMargin);
  const std::vector<Offset> stamp = EdgeStamp(edge, true);
  std::vector<int> edges(static_cast<size_t>(box_width) * box_height, 0);
  auto body_at = [&](int bx, int by) {
    const int x = bx - edge, y = by - edge;
    return x >= 0 && y >= 0 && x < g.width && y < g.height ? g.at(x, y) : 0;
  };
  const int top = g.levels == Levels::L256 ? 255 : g.levels == Levels::L65 ? 64 : 1;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const int level = g.at(x, y);
      if (level == 0) continue;
      for (const Offset& o : stamp) {
        const int bx = x + edge + o.dx, by = y + edge + o.dy;
        if (bx < 0 || by < 0 || bx >= box_width || by >= box_height) continue;
        int& e = edges[static_cast<size_t>(by) * box_width + bx];
        if (g.levels == Levels::Ink) {
          e = 1;
        } else if (g.levels == Levels::L65) {
          e += (64 - e) * level / 64;
        } else {
          e += (255 - e) * level / 256;
        }
      }
    }
  }
  for (int by = 0; by < box_height; ++by) {
    for (int bx = 0; bx < box_width; ++bx) {
      const int level = body_at(bx, by);
      const int e = edges[static_cast<size_t>(by) * box_width + bx];
      uint32_t body = px.white, edge_value = px.white;
      switch (g.levels) {
        case Levels::Ink:
          body = level ? px.full : px.white;
          edge_value = !level && e ? px.full : px.white;
          break;
        case Levels::L65:
          if (level == top) {
            body = px.full;
          } else {
            body = level ? px.white | px.Alpha(Alpha65(level)) : px.white;
            edge_value = e ? px.white | px.Alpha(Alpha65(std::min(e, 64))) : px.white;
          }
          break;
        default:
          body = px.white | px.Alpha(level);
          edge_value = px.white | px.Alpha(std::min(e, 255));
          break;
      }
      px.Put(cx + kMargin + bx, cy + kMargin + by, body);
      px.Put(half + cx + kMargin + bx, cy + kMargin + by, edge_value);
    }
  }
  return 0;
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
  const std::span<const KerningPairEntry> run = KerningRunOf(*font, entry->code);
  entry->kerning = run.empty() ? nullptr : run.data();
  entry->kerning_count = static_cast<int32_t>(run.size());
}

void MarkDirty(FontHandleData* font, const GlyphCacheEntry* entry) {
  const int cell = font->base.cell_width;
  const int left = entry->column * cell, top = entry->row * cell;
  if (!font->dirty) {
    font->dirty = 1;
    font->dirty_left = left;
    font->dirty_top = top;
    font->dirty_right = left + cell;
    font->dirty_bottom = top + cell;
    return;
  }
  font->dirty_left = std::min(font->dirty_left, left);
  font->dirty_top = std::min(font->dirty_top, top);
  font->dirty_right = std::max(font->dirty_right, left + cell);
  font->dirty_bottom = std::max(font->dirty_bottom, top + cell);
}

[[nodiscard]] GlyphCacheEntry* AddGlyphsToCache(FontHandleData* font, std::span<const TextChar> chars) {
  if (font->texture_cache && !Graphics_Hardware_IsDeviceCreated()) return nullptr;
  GlyphCacheEntry* result = nullptr;
  for (const TextChar& c : chars) {
    GlyphCacheEntry* entry = &font->slots[font->ring_index];
    const int rendered = font->from_data_file ? RenderDataFileGlyph(font, entry, c.code, c.variant)
                                              : RenderSystemGlyph(font, entry, c.code, c.variant);
    if (rendered != 0) {
      result = nullptr;
      continue;
    }
    font->ring_index = font->ring_index + 1 == font->capacity ? 0 : font->ring_index + 1;
    result = entry;
  }
  // An upload that cannot be made stays marked and is tried again before the next string.
  (void)FlushGlyphCacheTexture(font);
  return result;
}

// How many glyphs of a cell's height and half its width the screen shows at once, at least one: the most that
// one screen of text at that size needs cached. Without a screen size, no bound.
[[nodiscard]] int64_t CellsOnScreen(int cell) {
  const int64_t width = g_GraphicsSystem.screenWidth, height = g_GraphicsSystem.screenHeight;
  if (width <= 0 || height <= 0) return INT64_MAX;
  const int64_t half = std::max(cell / 2, 1);
  return (width + half - 1) / half * ((height + cell - 1) / cell);
}

// Texture cache sizing: the texture doubles, the wider side first, until it holds the wanted number of cells,
// or 85 percent of the screen's area (and at least ten cells) when no number is wanted. The wanted number and the
// ten are bounded by what the screen can show: a font far larger than the screen would otherwise take that many
// huge cells, up to the largest texture, each time it is made.
struct TextureSize {
  int width, height, capacity;
};

[[nodiscard]] TextureSize SizeTexture(int cell, bool edge_font, int wanted) {
  const int max_texture = g_GraphicsDeviceCaps.maxTextureSize;
  const int width_limit = std::min(edge_font ? max_texture / 2 : max_texture, kTextureSideLimit);
  const int height_limit = std::min(max_texture, kTextureSideLimit);
  const int64_t screen_area = static_cast<int64_t>(g_GraphicsSystem.screenWidth) * g_GraphicsSystem.screenHeight;
  const int64_t on_screen = CellsOnScreen(cell);
  const int64_t fewest = std::min<int64_t>(kMinimumAutomaticTextureCapacity, on_screen);
  int w = 8, h = 8;
  int n = (8 / cell) * (8 / cell);
  auto wants_more = [&] {
    if (n >= kGlyphCacheMaxSlots) return false;
    if (wanted > 0) return n < std::min<int64_t>(wanted, on_screen);
    return static_cast<int64_t>(w) * h < screen_area * 85 / 100 || n < fewest;
  };
  while (wants_more()) {
    if (w < width_limit) {
      if (h < height_limit && w > h) {
        h *= 2;
      } else {
        w *= 2;
      }
    } else if (h >= height_limit) {
      break;
    } else {
      h *= 2;
    }
    n = (w / cell) * (h / cell);
  }
  return {w, h, std::min(n, kGlyphCacheMaxSlots)};
}

[[nodiscard]] bool CreateTextureCache(const FontCreateSettings* settings, FontHandleData* font, int cell,
                                      int on_worker) {
  const bool edge_font = IsEdgeType(font->font_type);
  const TextureSize size = SizeTexture(cell, edge_font, settings->wanted_glyph_count);
  // A cell larger than the biggest texture leaves no room for a glyph: a texture cache that cannot be made.
  if (size.capacity <= 0) return false;
  font->capacity = size.capacity;
  font->cache_width = size.width;
  font->cache_height = size.height;
  font->cells_per_column = size.height / cell;
  const bool antialias = IsAntialiasType(font->font_type);
  const COLORFORMAT* format = GetTextureFormatColorData(antialias, !antialias, font->cache_depth == 32, 0);
  if (!format ||
      CreateBaseImageOfFormat((edge_font ? 2 : 1) * size.width, size.height, format, &font->cache_image) != 0) {
    (void)LogWriteUtf16(u"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    font->cache_image = {};
    return false;
  }
  // White at alpha 0: the first row pixel by pixel, every other row a copy of it.
  const uint32_t white = format->red_mask | format->green_mask | format->blue_mask;
  auto* const pixels = static_cast<uint8_t*>(font->cache_image.pixels);
  const size_t row_bytes = static_cast<size_t>(font->cache_image.width) * format->bytes_per_pixel;
  for (size_t x = 0; x < row_bytes; x += format->bytes_per_pixel)
    std::memcpy(pixels + x, &white, format->bytes_per_pixel);
  for (int y = 1; y < font->cache_image.height; ++y) {
    std::memcpy(pixels + static_cast<ptrdiff_t>(y) * font->cache_image.pitch, pixels, row_bytes);
  }
  font->texture_cache = 1;
  font->texture_needs_creation = 1;
  if (CreateGlyphCacheTexture(font, on_worker) != 0) {
    (void)ReleaseBaseImage(&font->cache_image);  // Frees and clears the record; cannot fail.
    font->cache_image = {};
    font->texture_cache = 0;
    font->texture_needs_creation = 0;
    return false;
  }
  return true;
}

[[nodiscard]] bool CreateSoftwareCache(const FontCreateSettings* settings, FontHandleData* font, int cell) {
  const int bits = CacheBitsPerPixel(font->font_type);
  int capacity = settings->wanted_glyph_count;
  // As in a texture, the wanted count and the fewest cells kept are no more than the screen shows.
  if (capacity == 0) {
    const int fewest = static_cast<int>(std::min<int64_t>(kMinimumAutomaticCapacity, CellsOnScreen(cell)));
    capacity = std::max(fewest, kAutomaticCacheArea / (cell * cell));
  } else if (capacity > 0) {
    capacity = static_cast<int>(std::min<int64_t>(capacity, CellsOnScreen(cell)));
  }
  capacity = std::min(capacity, kGlyphCacheMaxSlots);
  font->capacity = capacity;
  font->cells_per_column = capacity;
  font->cache_width = cell;
  font->cache_height = capacity * cell;
  font->soft_cache_bits = bits;
  font->soft_cache_pitch = (bits * cell + 7) / 8;
  // A negative wanted count makes the allocation fail, as a size that cannot be had.
  font->soft_cache =
      capacity > 0 && bits > 0
          ? static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(font->cache_height) * font->soft_cache_pitch))
          : nullptr;
  if (!font->soft_cache) {
    (void)LogWriteUtf16(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return false;
  }
  return true;
}

}  // namespace

std::span<const KerningPairEntry> KerningRunOf(const FontHandleData& font, uint32_t code) {
  if (!font.kerning || font.base.kerning_pair_count == 0) return {};
  const KerningPairEntry* const end = font.kerning + font.base.kerning_pair_count;
  // A walk, not a binary search: a file whose pairs are out of order still finds each pair where it lies.
  const KerningPairEntry* first =
      std::find_if(font.kerning, end, [code](const KerningPairEntry& pair) { return pair.first == code; });
  const KerningPairEntry* last =
      std::find_if(first, end, [code](const KerningPairEntry& pair) { return pair.first != code; });
  return {first, last};
}

int RenderGlyphToCache(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant, int no_image,
                       int kind, const uint8_t* bitmap, int width, int height, int pitch, int x_offset, int y_offset,
                       int advance) {
  FreeSlot(font, entry);
  entry->code = code;
  entry->variant = variant;
  PointAtKerning(font, entry);
  const int edge = IsEdgeType(font->font_type) ? font->edge_size : 0;
  const int w = SuperSample(kind);
  entry->advance = GlyphAdvance(advance, w, edge);
  if (no_image || !bitmap || width <= 0 || height <= 0) {
    entry->x_offset = entry->y_offset = 0;
    entry->width = entry->height = 0;
    Register(font, entry);
    return 0;
  }
  entry->x_offset = static_cast<int16_t>(FloorDiv(int64_t{x_offset} + w / 4, w));
  const int y_cells = static_cast<int>(FloorDiv(y_offset, w));
  entry->y_offset = static_cast<int16_t>(y_cells);
  const int shift = y_offset - w * y_cells;
  const int reduced_width = CeilDiv(width, w), reduced_height = CeilDiv(height + shift, w);
  // A bitmap larger than its cell is cut to the cell, so that it never reaches a neighbour.
  const int cell = font->base.cell_width;
  const int margin = font->texture_cache ? 1 : 0;
  const int room = std::max(cell - 2 * margin - edge, 0);
  const bool texture32 = font->texture_cache && font->cache_depth == 32;
  ReducedGlyph reduced{};
  if (!Reduce(font, kind, bitmap, width, height, pitch, w, shift, reduced_width, reduced_height, room, room, texture32,
              &reduced)) {
    return -1;
  }
  const int stored =
      font->texture_cache ? StoreTexture(font, entry, reduced, edge) : StoreSoftware(font, entry, reduced, edge);
  if (stored != 0) return -1;
  const int box = font->texture_cache ? cell - 2 * margin : cell;
  entry->width = static_cast<uint16_t>(std::min(reduced.width + 2 * edge, box));
  entry->height = static_cast<uint16_t>(std::min(reduced.height + 2 * edge, box));
  if (font->texture_cache) MarkDirty(font, entry);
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

int CreateGlyphCacheTexture(FontHandleData* font, int on_worker) {
  if (!font->texture_cache || !font->texture_needs_creation) return 0;
  font->texture_needs_creation = 0;
  const bool antialias = IsAntialiasType(font->font_type);
  const bool edge_font = IsEdgeType(font->font_type);
  GRAPHCREATEPARAM param;
  InitGraphCreateParamDefault(&param, font->cache_depth, antialias, !antialias);
  param.keepOnDeleteAll = 1;  // Deleting every graph leaves the glyph cache.
  const int graph = CreateEmptyGraphHandle(&param, (edge_font ? 2 : 1) * font->cache_width, font->cache_height, 0, 0, 0,
                                           0, on_worker);
  if (graph == -1) {
    font->texture_needs_creation = 1;
    return -1;
  }
  int edge_graph = -1;
  if (edge_font) {
    edge_graph =
        CreateSubGraphF(0, font->cache_width, 0, 0, 0, font->cache_width, 0, font->cache_height, 0, graph, on_worker);
    if (edge_graph == -1) {
      (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
      font->texture_needs_creation = 1;
      return -1;
    }
  }
  font->cache_graph = graph;
  font->edge_graph = edge_graph;
  // Losing the graph (a lost device, every graph deleted) marks the cache for making again.
  (void)SetGraphDeleteFlagPointer(graph, &font->texture_needs_creation);  // The graph was made just above.
  int tw = 0, th = 0;
  (void)GetGraphTextureDims(graph, &tw, &th);  // -1 leaves the zeros: what is not there measures nothing.
  if (tw <= 0 || th <= 0) {
    tw = (edge_font ? 2 : 1) * font->cache_width;
    th = font->cache_height;
  }
  font->texture_width = static_cast<float>(tw);
  font->texture_height = static_cast<float>(th);
  font->texture_width_inverse = 1.0f / font->texture_width;
  font->texture_height_inverse = 1.0f / font->texture_height;
  font->dirty = 0;
  ResetGlyphCache(font);
  return 0;
}

int FlushGlyphCacheTexture(FontHandleData* font) {
  if (!font->texture_cache || !font->dirty) return 0;
  // The changed rectangle stays marked until it has reached the graph, so that an upload the graph refuses is made
  // again with the next one and no glyph is drawn from texels that never received it.
  const int rect[4] = {font->dirty_left, font->dirty_top, font->dirty_right, font->dirty_bottom};
  if (BltBaseImageToGraph2(&font->cache_image, nullptr, rect, rect[0], rect[1], font->cache_graph, 0, 0) != 0)
    return -1;
  if (IsEdgeType(font->font_type)) {
    const int half = font->cache_image.width / 2;
    const int edge_rect[4] = {rect[0] + half, rect[1], rect[2] + half, rect[3]};
    if (BltBaseImageToGraph2(&font->cache_image, nullptr, edge_rect, edge_rect[0], edge_rect[1], font->cache_graph, 0,
                             0) != 0)
      return -1;
  }
  font->dirty = 0;
  return 0;
}

int CreateFontToHandle(const FontCreateSettings* settings, FontHandleData* font, int on_worker) {
  FontBaseInfo& base = font->base;
  const int edge = IsEdgeType(font->font_type) ? font->edge_size : 0;
  int64_t cell = base.cell_width + int64_t{2} * edge;
  int64_t height = base.height + int64_t{2} * edge;
  cell = (cell + 7) & ~int64_t{7};
  height = (height + 1) & ~int64_t{1};
  if (cell < height) cell = height;
  // A cell wider than the widest texture side holds no cache that memory can give (a damaged font data file
  // says so easily): refused as a cache that cannot be had.
  if (cell > kTextureSideLimit) {
    (void)LogWriteUtf16(u"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return -1;
  }
  base.cell_width = static_cast<uint16_t>(cell);
  base.height = static_cast<uint16_t>(height);

  font->texture_cache = 0;
  font->dirty = 0;
  font->dirty_left = font->dirty_top = font->dirty_right = font->dirty_bottom = 0;
  const bool want_texture = g_HardwareGraphicsReady && !settings->texture_cache_off;
  font->cache_depth = want_texture && IsAntialiasType(font->font_type) ? 32 : 16;
  font->work_buffer_size = static_cast<int>((cell + 4) * (cell + 4));
  font->work_buffer = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(font->work_buffer_size)));
  if (!font->work_buffer) {
    (void)LogWriteUtf16(u"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  if (want_texture && !CreateTextureCache(settings, font, static_cast<int>(cell), on_worker)) {
    (void)LogWriteUtf16(u"テクスチャ文字キャッシュの作成に失敗しました\n");
  }
  if (!font->texture_cache && !CreateSoftwareCache(settings, font, static_cast<int>(cell))) return -1;
  ResetGlyphCache(font);
  return 0;
}

void ReleaseGlyphCache(FontHandleData* font) {
  MemFree(font->soft_cache);
  font->soft_cache = nullptr;
  MemFree(font->work_buffer);
  font->work_buffer = nullptr;
  if (font->edge_graph != -1) (void)DeleteGraphHandle(font->edge_graph);  // A handle already gone is nothing to delete.
  if (font->cache_graph != -1)
    (void)DeleteGraphHandle(font->cache_graph);  // A handle already gone is nothing to delete.
  font->edge_graph = font->cache_graph = -1;
  if (font->cache_image.pixels)
    (void)ReleaseBaseImage(&font->cache_image);  // Frees and clears the record; cannot fail.
  font->cache_image = {};
}

const GlyphCacheEntry* FindGlyph(FontHandleData* font, uint32_t code, uint32_t variant, int search_images) {
  if (search_images) {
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
  const TextChar one{code, variant};
  return AddGlyphsToCache(font, {&one, 1});
}

namespace {

[[nodiscard]] bool IsCached(const FontHandleData* font, const TextChar& c) {
  if (c.code <= kLastDirectCode && c.variant == 0) return font->direct[c.code].present != 0;
  for (int i = 0; i < font->list_count; ++i) {
    if (font->list[i]->code == c.code && font->list[i]->variant == c.variant) return true;
  }
  return false;
}

[[nodiscard]] bool IsImageGlyph(const FontHandleData* font, const TextChar& c) {
  for (int i = 0; i < font->image_glyph_count; ++i) {
    if (font->image_glyphs[i].code == c.code && font->image_glyphs[i].variant == c.variant) return true;
  }
  return false;
}

[[nodiscard]] constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
constexpr uint32_t kFirstVariant = 0xE0100;
constexpr uint32_t kLastVariant = 0xE01EF;

// The code point at `i` and its length in units; 0 units when it runs past the end. A high surrogate takes the
// unit after it, whatever that is.
[[nodiscard]] uint32_t DecodeUtf16CodePoint(std::span<const char16_t> text, size_t i, int* units) {
  const char16_t unit = text[i];
  if (IsHighSurrogate(unit)) {
    if (i + 1 >= text.size()) {
      *units = 0;
      return 0;
    }
    *units = 2;
    return (((static_cast<uint32_t>(unit) & 0x3FF) << 10) | (text[i + 1] & 0x3FFu)) + 0x10000;
  }
  *units = 1;
  return unit;
}

}  // namespace

int PrepareStringGlyphs(FontHandleData* font, std::span<const char16_t> text, std::span<TextChar> out) {
  size_t count = 0;
  for (size_t i = 0; i < text.size() && count < out.size();) {
    int units = 0;
    const uint32_t code = DecodeUtf16CodePoint(text, i, &units);
    if (units == 0) break;
    i += units;
    uint32_t variant = 0;
    if (i < text.size()) {
      int next_units = 0;
      const uint32_t next = DecodeUtf16CodePoint(text, i, &next_units);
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
  const size_t limit = std::min<size_t>(batch.size(), static_cast<size_t>(std::max(font->capacity, 0)));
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
  // The caller asks for no entry; glyphs that could not be cached are rendered again when drawn.
  if (queued > 0) {
    (void)AddGlyphsToCache(font, {batch.data(), queued});
  } else {
    // Cells whose upload failed before are sent again; -1 leaves them marked for the next string.
    (void)FlushGlyphCacheTexture(font);
  }
  return static_cast<int>(count);
}

}  // namespace ReZev
