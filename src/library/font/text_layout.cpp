// Text layout: the pen walks the string, line by line, and each visible glyph is either written from the font's
// software cache into a destination image or drawn through the graph drawers from the texture cache (and, for
// image glyphs, from their own graphs).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "library/base/memory.h"
#include "library/base/sin_cos.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/text/char_code.h"
#include "library/text/code_string.h"

namespace ReZev {

int textDrawingActive = 0;

namespace {

// A place handed to the graph drawers, held to the range of the layout's whole pixels (TextPixels): a glyph that
// scales or lies beyond any screen stays beyond it, and one at no number lies at 0.
[[nodiscard]] float Place(float v) {
  constexpr float kFarthest = 1 << 30;
  return std::isnan(v) ? 0.0f : std::clamp(v, -kFarthest, kFarthest);
}

// A layout distance truncated toward zero, to be added to an int place before that sum is held to the layout's
// range: held on its own first, a pen that runs a whole int back from a place at the far end would land beside the
// place instead of beyond the screen. A distance at no number is none.
[[nodiscard]] double WholeDistance(double v) {
  constexpr double kFarthest = 0x1p53;
  return std::isnan(v) ? 0.0 : std::trunc(std::clamp(v, -kFarthest, kFarthest));
}

// One quad of the cache, as the graph drawer's quad list of one.
[[nodiscard]] int DrawCacheQuad(const float* v, int graph, int trans) {
  GraphQuadVertex corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = {Place(v[4 * i]), Place(v[4 * i + 1]), v[4 * i + 2], v[4 * i + 3]};
  const GraphQuadList quads{1, corners, graph, trans};
  return DrawGraphQuads(&quads);
}

}  // namespace

GlyphGraphDrawers g_GlyphGraphDrawers = {
    [](int x, int y, int graph, int trans) { return DrawGraphAt(x, y, graph, trans); },
    [](float x, float y, int graph, int trans) { return DrawGraphAtF(Place(x), Place(y), graph, trans); },
    [](float x1, float y1, float x2, float y2, int graph, int trans) {
      return DrawStretchGraphF(Place(x1), Place(y1), Place(x2), Place(y2), graph, trans);
    },
    [](int x, int y, int sx, int sy, int w, int h, int graph, int trans, int xf, int yf) {
      return DrawGraphPart(x, y, sx, sy, w, h, graph, trans, xf, yf);
    },
    [](float x, float y, int sx, int sy, int w, int h, int graph, int trans, int xf, int yf) {
      return DrawGraphPartF(Place(x), Place(y), sx, sy, w, h, graph, trans, xf, yf);
    },
    [](float x1, float y1, float x2, float y2, int sx, int sy, int w, int h, int graph, int trans) {
      return DrawGraphPartStretchedF(Place(x1), Place(y1), Place(x2), Place(y2), sx, sy, w, h, graph, trans);
    },
    [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph, int trans) {
      return DrawQuadGraph(Place(x1), Place(y1), Place(x2), Place(y2), Place(x3), Place(y3), Place(x4), Place(y4),
                           graph, trans);
    },
    DrawCacheQuad,
};

namespace {

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kIdeographicSpace = 0x3000;
constexpr size_t kStaticChars = 1024;
constexpr double kQuarterTurn = 1.5707963267948966;

[[nodiscard]] bool Hardware() { return g_HardwareGraphicsReady != 0; }

[[nodiscard]] uint32_t CurrentBright() {
  return (Hardware() ? g_DrawSettings.brightColor : MemImgBrightColor) & 0xFFFFFF;
}

void PushBright(uint32_t bright) {
  g_DrawSettings.brightColor = bright;
  if (Hardware()) {
    // The colour word is rebuilt from the settings before the next draw as well.
    (void)Graphics_Hardware_UpdateDrawColor();
  } else {
    (void)MemImg_SetBright(bright);  // A store: always 0.
  }
}

void SetBrightIfDifferent(uint32_t bright) {
  if (CurrentBright() != (bright & 0xFFFFFF)) PushBright(bright & 0xFFFFFF);
}

/// A colour as the destination's code (multiplied by the bright colour, unused bits cleared) and as 0xFFRRGGBB.
struct PreparedColor {
  uint32_t code;
  uint32_t word;
};

struct ColorPreparation {
  const COLORFORMAT* format;  // Null in hardware mode.
};

[[nodiscard]] int Component(uint32_t code, uint32_t mask, int shift, int width) {
  if (width <= 0) return 0;
  return static_cast<int>(((code & mask) >> shift) * 255 / ((1u << width) - 1));
}

[[nodiscard]] PreparedColor PrepareColor(uint32_t code, const COLORFORMAT* format, uint32_t bright) {
  int rgb[3];
  if (!format) {
    rgb[0] = static_cast<int>(code >> 16 & 0xFF);
    rgb[1] = static_cast<int>(code >> 8 & 0xFF);
    rgb[2] = static_cast<int>(code & 0xFF);
  } else {
    rgb[0] = Component(code, format->red_mask, format->red_shift, format->red_width);
    rgb[1] = Component(code, format->green_mask, format->green_shift, format->green_width);
    rgb[2] = Component(code, format->blue_mask, format->blue_shift, format->blue_width);
  }
  uint32_t result = code;
  if (bright != 0xFFFFFF) {
    rgb[0] = rgb[0] * static_cast<int>(bright >> 16 & 0xFF) / 255;
    rgb[1] = rgb[1] * static_cast<int>(bright >> 8 & 0xFF) / 255;
    rgb[2] = rgb[2] * static_cast<int>(bright & 0xFF) / 255;
    if (!format) {
      result = 0xFF000000u | static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    } else {
      auto pack = [](int c, int width, int shift) {
        return width > 0 ? static_cast<uint32_t>((c & 0xFF) >> (8 - width)) << shift : 0u;
      };
      result = pack(rgb[0], format->red_width, format->red_shift) +
               pack(rgb[1], format->green_width, format->green_shift) +
               pack(rgb[2], format->blue_width, format->blue_shift) + format->unused_mask;
    }
  }
  result &= format ? ~format->unused_mask : 0x00FFFFFFu;
  return {result, 0xFF000000u | static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2])};
}

// The colour format whose codes the colours are given in: R5G6B5 for a 16-bit destination (else the screen),
// X8R8G8B8 for every other depth. An 8-bit image takes the low byte of an X8R8G8B8 code, so its colours are read
// and dimmed as such codes: read as one channel three times over, a dimmed colour would come out as their sum.
[[nodiscard]] const COLORFORMAT* SoftwareColorFormat(const MEMIMG* dest) {
  const int type = dest && dest->Store ? dest->Store->ColorType : MemImgScreenColorType;
  return MemImg_GetColorFormat(type == kTextColorType16 ? kTextColorType16 : kTextColorType32, 0, 0);
}

// Software glyph writing.

[[nodiscard]] uint32_t MixEdge32(int b, int e, uint32_t c, uint32_t edge) {
  if (b == 0) return (static_cast<uint32_t>(e * 16) << 24) | edge;
  if (b == 15) return c | 0xFF000000u;
  const int a = 16 * b + (15 - b) * e;
  const int t = b * 4096 / a;
  uint32_t out = static_cast<uint32_t>(a) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int cc = static_cast<int>(c >> shift & 0xFF), ec = static_cast<int>(edge >> shift & 0xFF);
    const int channel = ec + static_cast<int>(std::floor((cc - ec) * t / 256.0));
    out |= static_cast<uint32_t>(channel) << shift;
  }
  return out;
}

// Depth 16 anti-aliased pixels are four bytes: R5G6B5 in bytes 0-1 and the alpha in byte 2.
[[nodiscard]] uint32_t MixEdge16(int b, int e, uint32_t c, uint32_t edge) {
  if (b == 0) return (static_cast<uint32_t>(e * 16) << 16) | (edge & 0xFFFF);
  if (b == 15) return (c & 0xFFFF) | 0xFF0000u;
  const int a = 16 * b + (15 - b) * e;
  const int t = b * 4096 / a;
  constexpr int kShifts[3] = {11, 5, 0};
  constexpr int kMasks[3] = {0x1F, 0x3F, 0x1F};
  uint32_t out = static_cast<uint32_t>(a) << 16;
  for (int i = 0; i < 3; ++i) {
    const int cc = static_cast<int>(c >> kShifts[i]) & kMasks[i], ec = static_cast<int>(edge >> kShifts[i]) & kMasks[i];
    out |= static_cast<uint32_t>(ec + static_cast<int>(std::floor((cc - ec) * t / 256.0))) << kShifts[i];
  }
  return out;
}

enum class CellKind { Mono, Edge, Antialias, AntialiasEdge };

// The value written for one cell pixel, or false for an empty pixel.
template <CellKind Kind, int Depth>
[[nodiscard]] bool CellValue(const uint8_t* cell_row, int cx, uint32_t c, uint32_t e, uint32_t* value) {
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

// A glyph's place before clipping, as wide as the sum of a caller's position and the layout's distances.
struct GlyphBox {
  int64_t left, top, right, bottom;
};

template <int Bytes, CellKind Kind, int Depth>
inline void PutPixel(uint8_t* p, uint32_t value) {
  if constexpr (Depth == 8) {
    *p = static_cast<uint8_t>(value);
  } else if constexpr (Depth == 16 && Kind == CellKind::AntialiasEdge) {
    // Bytes 0-2: colour and alpha; byte 3 stays.
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
  } else if constexpr (Bytes == 4) {
    std::memcpy(p, &value, 4);
  } else {
    const auto low = static_cast<uint16_t>(value);
    std::memcpy(p, &low, 2);
  }
}

template <CellKind Kind, int Depth, bool Vertical>
void WriteCells(const TextLayoutRequest& request, const PreparedColor& c, const PreparedColor& e,
                const GlyphCacheEntry& glyph, const GlyphBox& place, const GlyphBox& box) {
  const FontHandleData& font = *request.font;
  MEMIMG& dest = *request.destImage;
  constexpr bool kAlphaPixels = Kind == CellKind::Antialias || Kind == CellKind::AntialiasEdge;
  constexpr int kBytes = Depth == 8 ? 1 : Depth == 32 || kAlphaPixels ? 4 : 2;
  const int pitch = dest.Store->Pitch;
  const size_t cell_pitch = static_cast<size_t>(font.soft_cache_pitch);
  const uint8_t* cell = font.soft_cache + static_cast<size_t>(glyph.row) * font.base.cell_width * cell_pitch;
  const bool keep = request.keepBackground != 0;
  const int top = static_cast<int>(box.top), bottom = static_cast<int>(box.bottom);
  const int left = static_cast<int>(box.left), right = static_cast<int>(box.right);
  if constexpr (Kind == CellKind::Mono && !Vertical) {
    // One-bit rows go a cell byte at a time: an empty byte over a kept background costs one test for eight pixels.
    for (int dy = top; dy < bottom; ++dy) {
      uint8_t* row = dest.Pixels + static_cast<ptrdiff_t>(dy) * pitch;
      const uint8_t* cell_row = cell + static_cast<size_t>(dy - place.top) * cell_pitch;
      for (int dx = left; dx < right;) {
        const int cx = static_cast<int>(dx - place.left);
        const int run = std::min(8 - (cx & 7), right - dx);
        unsigned bits = (static_cast<unsigned>(cell_row[cx >> 3]) << (cx & 7)) & 0xFFu;
        if (bits == 0 && keep) {
          dx += run;
          continue;
        }
        for (const int end = dx + run; dx < end; ++dx, bits <<= 1) {
          if (bits & 0x80) {
            PutPixel<kBytes, Kind, Depth>(row + kBytes * dx, c.code);
          } else if (!keep) {
            std::memset(row + kBytes * dx, 0, kBytes);
          }
        }
      }
    }
    return;
  }
  for (int dy = top; dy < bottom; ++dy) {
    uint8_t* row = dest.Pixels + static_cast<ptrdiff_t>(dy) * pitch;
    // Vertical text turns the bitmap a quarter clockwise: cell row r lands in column right - 1 - r, cell column c
    // in row top + c.
    const uint8_t* cell_row = Vertical ? nullptr : cell + static_cast<size_t>(dy - place.top) * cell_pitch;
    for (int dx = left; dx < right; ++dx) {
      int cx;
      if constexpr (Vertical) {
        cx = static_cast<int>(dy - place.top);
        cell_row = cell + static_cast<size_t>(place.right - 1 - dx) * cell_pitch;
      } else {
        cx = static_cast<int>(dx - place.left);
      }
      uint32_t value = 0;
      if (!CellValue<Kind, Depth>(cell_row, cx, c.code, e.code, &value)) {
        if (!keep) std::memset(row + kBytes * dx, 0, kBytes);
        continue;
      }
      PutPixel<kBytes, Kind, Depth>(row + kBytes * dx, value);
    }
  }
}

template <CellKind Kind, int Depth>
void WriteCells(const TextLayoutRequest& request, const PreparedColor& c, const PreparedColor& e,
                const GlyphCacheEntry& glyph, const GlyphBox& place, const GlyphBox& box) {
  // Only 1 is vertical, as for the walk that placed the glyph.
  if (request.vertical == 1) {
    WriteCells<Kind, Depth, true>(request, c, e, glyph, place, box);
  } else {
    WriteCells<Kind, Depth, false>(request, c, e, glyph, place, box);
  }
}

template <int Depth>
void WriteAtDepth(const TextLayoutRequest& request, const PreparedColor& c, const PreparedColor& e,
                  const GlyphCacheEntry& glyph, const GlyphBox& place, const GlyphBox& box) {
  switch (request.font->font_type) {
    case 0:
      return WriteCells<CellKind::Mono, Depth>(request, c, e, glyph, place, box);
    case 1:
      return WriteCells<CellKind::Edge, Depth>(request, c, e, glyph, place, box);
    case 2:
    case 18:
    case 34:
    case 50:
      if constexpr (Depth != 8) return WriteCells<CellKind::Antialias, Depth>(request, c, e, glyph, place, box);
      return;
    case 3:
    case 19:
    case 35:
    case 51:
      if constexpr (Depth != 8) return WriteCells<CellKind::AntialiasEdge, Depth>(request, c, e, glyph, place, box);
      return;
    default:
      return;
  }
}

void WriteGlyph(const TextLayoutRequest& request, const PreparedColor& c, const PreparedColor& e,
                const GlyphCacheEntry& glyph, int64_t ox, int64_t oy, int64_t pen, int64_t line) {
  const FontHandleData& font = *request.font;
  GlyphBox place{};
  if (request.vertical == 1) {
    place.right = ox + font.base.height - glyph.y_offset - line;
    place.left = place.right - glyph.height;
    place.top = oy + pen + glyph.x_offset;
    place.bottom = place.top + glyph.width;
  } else {
    place.left = ox + pen + glyph.x_offset;
    place.top = oy + line + glyph.y_offset;
    place.right = place.left + glyph.width;
    place.bottom = place.top + glyph.height;
  }
  MEMIMG& dest = *request.destImage;
  GlyphBox box = place;
  if (request.clip) {
    box.left = std::max<int64_t>(box.left, request.clip->x1);
    box.top = std::max<int64_t>(box.top, request.clip->y1);
    box.right = std::min<int64_t>(box.right, request.clip->x2);
    box.bottom = std::min<int64_t>(box.bottom, request.clip->y2);
  }
  // Never past the image itself, whatever the clip says.
  box.left = std::max<int64_t>(box.left, 0);
  box.top = std::max<int64_t>(box.top, 0);
  box.right = std::min<int64_t>(box.right, dest.Width);
  box.bottom = std::min<int64_t>(box.bottom, dest.Height);
  if (box.left >= box.right || box.top >= box.bottom) return;
  dest.Store->RunMapValid = 0;
  dest.Store->PremultipliedValid = 0;
  switch (dest.Store->ColorType) {
    case kTextColorType16:
      return WriteAtDepth<16>(request, c, e, glyph, place, box);
    case kTextColorType32:
      return WriteAtDepth<32>(request, c, e, glyph, place, box);
    case kTextColorType8:
      return WriteAtDepth<8>(request, c, e, glyph, place, box);
    default:
      return;
  }
}

// Textured and image glyphs.

struct TextureWalk {
  const TextLayoutRequest* request;
  FontHandleData* font;
  bool whole;
  int64_t oxi, oyi;  // The whole-pixel origin, which the trim's shift may move past the int range.
  float oxf, oyf;
  double sx, sy;
  float sine, cosine;
  float pixelOffset;
  PreparedColor color, edge;
};

void DrawRotated(const TextureWalk& w, const GlyphCacheEntry& g, int graph, bool edge_pass, double pen, double line,
                 int src_x, int src_y) {
  const TextLayoutRequest& r = *w.request;
  const bool vertical = r.vertical == 1;
  const double along = vertical ? w.sy : w.sx, across = vertical ? w.sx : w.sy;
  const double p = pen / along, q = line / across;
  const bool image = g.image;
  const double a1 = image ? p + g.x_offset : p + g.x_offset - 1;
  const double a2 = a1 + g.width + (image ? 0 : 2);
  const double b1 = image ? q + g.y_offset : q + g.y_offset - 1;
  const double b2 = b1 + g.height + (image ? 0 : 2);
  const float ox = (w.whole ? static_cast<float>(w.oxi) + w.pixelOffset : w.oxf);
  const float oy = (w.whole ? static_cast<float>(w.oyi) + w.pixelOffset : w.oyf);
  auto corner = [&](double a, double b, float* x, float* y) {
    const auto X = static_cast<float>((a - r.centreX) * along);
    const auto Y = static_cast<float>((b - r.centreY) * across);
    *x = X * w.cosine - Y * w.sine + ox;
    *y = X * w.sine + Y * w.cosine + oy;
  };
  float v[16];
  corner(a1, b1, &v[0], &v[1]);
  corner(a2, b1, &v[4], &v[5]);
  if (image) {
    float x3, y3, x4, y4;
    corner(a2, b2, &x3, &y3);
    corner(a1, b2, &x4, &y4);
    g_GlyphGraphDrawers.draw_quad_graph(v[0], v[1], v[4], v[5], x3, y3, x4, y4, graph, 1);
    return;
  }
  corner(a1, b2, &v[8], &v[9]);
  corner(a2, b2, &v[12], &v[13]);
  const float shift = edge_pass ? 0.5f : 0.0f;
  const float u1 = static_cast<float>(src_x - 1) * w.font->texture_width_inverse + shift;
  const float u2 = static_cast<float>(src_x + g.width + 1) * w.font->texture_width_inverse + shift;
  const float v1 = static_cast<float>(src_y - 1) * w.font->texture_height_inverse;
  const float v2 = static_cast<float>(src_y + g.height + 1) * w.font->texture_height_inverse;
  v[2] = u1, v[3] = v1, v[6] = u2, v[7] = v1, v[10] = u1, v[11] = v2, v[14] = u2, v[15] = v2;
  g_GlyphGraphDrawers.draw_graph_quad(v, graph, 1);
}

void DrawHorizontal(const TextureWalk& w, const GlyphCacheEntry& g, int graph, double pen, double line, int src_x,
                    int src_y) {
  const TextLayoutRequest& r = *w.request;
  const int gx = g.x_offset, gy = g.y_offset, gw = g.width, gh = g.height;
  const auto& d = g_GlyphGraphDrawers;
  const double ox = w.whole ? static_cast<double>(w.oxi) : w.oxf, oy = w.whole ? static_cast<double>(w.oyi) : w.oyf;
  if (g.image) {
    if (r.scaled) {
      const auto x0 = static_cast<float>(gx * w.sx + ox + pen), y0 = static_cast<float>(gy * w.sy + oy + line);
      d.draw_stretch_graph_f(x0, y0, static_cast<float>(x0 + gw * w.sx), static_cast<float>(y0 + gh * w.sy), graph, 1);
    } else if (w.whole) {
      d.draw_graph_at(TextPixels(static_cast<double>(w.oxi) + gx + WholeDistance(pen)),
                      TextPixels(static_cast<double>(w.oyi) + gy + WholeDistance(line)), graph, 1);
    } else {
      d.draw_graph_at_f(static_cast<float>(pen + w.oxf + gx), static_cast<float>(line + w.oyf + gy), graph, 1);
    }
    return;
  }
  if (r.scaled) {
    const auto x0 = static_cast<float>((gx - 1) * w.sx + ox + pen);
    const auto y0 = static_cast<float>((gy - 1) * w.sy + oy + line);
    d.draw_graph_part_stretched_f(x0, y0, static_cast<float>(x0 + (gw + 2) * w.sx),
                                  static_cast<float>(y0 + (gh + 2) * w.sy), src_x - 1, src_y - 1, gw + 2, gh + 2, graph,
                                  1);
  } else if (w.whole) {
    d.draw_graph_part(TextPixels(static_cast<double>(w.oxi) + gx + WholeDistance(pen)),
                      TextPixels(static_cast<double>(w.oyi) + gy + WholeDistance(line)), src_x, src_y, gw, gh, graph, 1,
                      0, 0);
  } else {
    d.draw_graph_part_f(static_cast<float>(pen + w.oxf + gx - 1), static_cast<float>(line + w.oyf + gy - 1), src_x - 1,
                        src_y - 1, gw + 2, gh + 2, graph, 1, 0, 0);
  }
}

void DrawQuadCorners(float x0, float y0, float x1, float y1, float p, int graph) {
  // The bitmap's top edge runs down the right side: top-left to (x0, y0), top-right to (x0, y1).
  g_GlyphGraphDrawers.draw_quad_graph(x0 + p, y0 + p, x0 + p, y1 + p, x1 + p, y1 + p, x1 + p, y0 + p, graph, 1);
}

void DrawVertical(const TextureWalk& w, const GlyphCacheEntry& g, int graph, bool edge_pass, double pen, double line,
                  int src_x, int src_y) {
  const TextLayoutRequest& r = *w.request;
  const FontHandleData& font = *w.font;
  const int gx = g.x_offset, gy = g.y_offset, gw = g.width, gh = g.height;
  const int cell_h = font.base.height;
  const float p = w.pixelOffset;
  const double ox = w.whole ? static_cast<double>(w.oxi) : w.oxf, oy = w.whole ? static_cast<double>(w.oyi) : w.oyf;
  if (g.image) {
    if (r.scaled) {
      const auto x0 = static_cast<float>((cell_h - gy) * w.sx + ox - line);
      const auto y0 = static_cast<float>(gx * w.sy + oy + pen);
      DrawQuadCorners(x0, y0, static_cast<float>(x0 - gh * w.sx), static_cast<float>(y0 + gw * w.sy), p, graph);
    } else {
      const auto x0 = static_cast<float>(ox + cell_h - gy - line);
      const auto y0 = static_cast<float>(oy + gx + pen);
      DrawQuadCorners(x0, y0, x0 - static_cast<float>(gh), y0 + static_cast<float>(gw), p, graph);
    }
    return;
  }
  DrawRect saved{};
  (void)GetDrawClipArea(&saved);  // A getter: always 0.
  auto narrow = [&](DrawRect box) {
    (void)ClipRect(&box, &saved);                           // Always 0.
    (void)SetDrawClipArea(box.x1, box.y1, box.x2, box.y2);  // Refused only on a target of no size: the area stays.
  };
  if (!r.scaled && w.whole) {
    // The whole cache texture, turned a quarter, under a draw area narrowed to the glyph: no sub-graph.
    const int xg = TextPixels(static_cast<double>(w.oxi) + cell_h - gy - WholeDistance(line));
    const int yg = TextPixels(static_cast<double>(w.oyi) + gx + WholeDistance(pen));
    narrow({xg - gh - 1, yg, xg + 1, yg + gw});
    int tw = 0, th = 0;
    (void)GetGraphDimensions(font.cache_graph, &tw, &th);  // -1 leaves the zeros: what is not there measures nothing.
    const auto x0 = static_cast<float>(xg + src_y);
    const auto y0 = static_cast<float>(yg - src_x);
    const int span = edge_pass ? tw - tw / 2 : tw;
    DrawQuadCorners(x0, y0, x0 - static_cast<float>(th), y0 + static_cast<float>(span), p, graph);
    (void)SetDrawClipArea(saved.x1, saved.y1, saved.x2, saved.y2);  // Taken before on this target.
    return;
  }
  float x0, y0, x1, y1;
  if (!r.scaled) {
    x0 = static_cast<float>(w.oxf - line + cell_h - (gy - 1));
    y0 = static_cast<float>(pen + w.oyf + gx - 1);
    x1 = x0 - static_cast<float>(gh + 2);
    y1 = y0 + static_cast<float>(gw + 2);
  } else {
    x0 = static_cast<float>((cell_h - gy + 1) * w.sx + ox - line);
    y0 = static_cast<float>((gx - 1) * w.sy + oy + pen);
    x1 = static_cast<float>(x0 - (gh + 2) * w.sx);
    y1 = static_cast<float>(y0 + (gw + 2) * w.sy);
  }
  const bool clipped = r.scaled && w.whole;
  if (clipped) {
    // From the glyph's own far edge: its width held to the layout's range on its own would move that edge.
    narrow({TextPixels(x1) - 1, TextPixels(y0) - 1, TextPixels(x0) + 1, TextPixels(y1) + 1});
  }
  const int sub = CreateSubGraph(src_x - 1, src_y - 1, gw + 2, gh + 2, graph);
  DrawQuadCorners(x0, y0, x1, y1, p, sub);
  if (sub != -1) (void)DeleteGraphHandle(sub);  // A handle already gone is nothing to delete.
  if (clipped) (void)SetDrawClipArea(saved.x1, saved.y1, saved.x2, saved.y2);  // Taken before on this target.
}

void DrawTextureGlyph(const TextureWalk& w, const GlyphCacheEntry& g, double pen, double line, int src_x, int src_y) {
  const TextLayoutRequest& r = *w.request;
  const FontHandleData& font = *w.font;
  const int saved_graph = g_DrawSettings.blendGraph;
  const int saved_param = g_DrawSettings.blendGraphBorderParam;
  const int saved_range = g_DrawSettings.blendGraphBorderRange;
  if (saved_graph != -1) (void)SetBlendGraphWithParam(-1, 0, 0);  // Clearing the blend graph cannot fail.
  auto draw = [&](int graph, bool edge_pass) {
    if (r.rotated) {
      DrawRotated(w, g, graph, edge_pass, pen, line, src_x, src_y);
    } else if (r.vertical == 1) {
      DrawVertical(w, g, graph, edge_pass, pen, line, src_x, src_y);
    } else {
      DrawHorizontal(w, g, graph, pen, line, src_x, src_y);
    }
  };
  const bool edge_font = font.font_type & kFontTypeEdgeBit;
  if (edge_font && !g.image && (r.pass == 0 || r.pass == 2)) {
    SetBrightIfDifferent(w.edge.word);
    draw(r.rotated ? font.cache_graph : font.edge_graph, true);
    SetBrightIfDifferent(w.color.word);
  }
  if (r.pass == 0 || r.pass == 1) {
    SetBrightIfDifferent(w.color.word);
    draw(g.image ? g.slot : font.cache_graph, false);
  }
  // The blend graph before is still a graph (deleting one clears it), so it is taken back.
  if (saved_graph != -1) (void)SetBlendGraphWithParam(saved_graph, saved_param, saved_range);
}

// The kerning amount between two characters: from the glyph's run of pairs, or without a glyph from the font's
// table.
[[nodiscard]] int Kerning(const FontHandleData& font, const GlyphCacheEntry* glyph, uint32_t code, uint32_t next) {
  if (glyph) {
    for (int k = 0; k < glyph->kerning_count; ++k) {
      if (glyph->kerning[k].second == next) return glyph->kerning[k].offset;
    }
    return 0;
  }
  for (const KerningPairEntry& pair : KerningRunOf(font, code)) {
    if (pair.second == next) return pair.offset;
  }
  return 0;
}

void FillCharInfo(TextCharInfo& info, const TextChar& c, double x, double y, double width, double height,
                  bool vertical) {
  std::memset(info.bytes, 0, sizeof info.bytes);
  const int api = GetApiCharCode();
  const int wide = GetWideCharCode();
  int written = PutCodePoint(ConvertCodePoint(c.code, wide, api), api, info.bytes, sizeof info.bytes) & 0xFF;
  if (c.variant) {
    written += PutCodePoint(ConvertCodePoint(c.variant, wide, api), api, info.bytes + written,
                            static_cast<int>(sizeof info.bytes) - written);
  }
  info.byteCount = static_cast<uint16_t>(written);
  info.x = static_cast<float>(vertical ? y : x);
  info.y = static_cast<float>(vertical ? x : y);
  info.width = static_cast<float>(vertical ? height : width);
  info.height = static_cast<float>(vertical ? width : height);
}

// The union of the boxes of the visible glyphs, placed as the glyph writers and drawers place them.
struct InkBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
  void Add(const GlyphCacheEntry& g, int cell_height, bool vertical, double ox, double oy, double pen, double line,
           double sx, double sy) {
    double x1, y1, x2, y2;
    if (vertical) {
      x2 = ox + (cell_height - g.y_offset) * sx - line;
      x1 = x2 - g.height * sx;
      y1 = oy + pen + g.x_offset * sy;
      y2 = y1 + g.width * sy;
    } else {
      x1 = ox + pen + g.x_offset * sx;
      y1 = oy + line + g.y_offset * sy;
      x2 = x1 + g.width * sx;
      y2 = y1 + g.height * sy;
    }
    if (empty) {
      left = x1, top = y1, right = x2, bottom = y2;
      empty = false;
      return;
    }
    left = std::min(left, x1), top = std::min(top, y1), right = std::max(right, x2), bottom = std::max(bottom, y2);
  }
  void Store(int* out) const {
    if (empty) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    out[0] = TextPixels(std::floor(left));
    out[1] = TextPixels(std::floor(top));
    out[2] = TextPixels(std::ceil(right));
    out[3] = TextPixels(std::ceil(bottom));
  }
};

struct ActiveScope {
  ActiveScope() { textDrawingActive = 1; }
  ~ActiveScope() { textDrawingActive = 0; }
};

}  // namespace

uint32_t PrepareTextColorCode(uint32_t code, const MEMIMG* dest) {
  return PrepareColor(code, SoftwareColorFormat(dest), CurrentBright()).code;
}

int LayoutText(const TextLayoutRequest& request) {
  FontHandleData& font = *request.font;
  const bool texture = font.texture_cache != 0 && request.destImage == nullptr;
  if (font.texture_cache && !Graphics_Hardware_IsDeviceCreated()) return -1;
  ActiveScope active;
  if (request.sizeOut) request.sizeOut[0] = request.sizeOut[1] = 0;
  if (request.lineCountOut) *request.lineCountOut = 0;
  if (request.inkOut) request.inkOut[0] = request.inkOut[1] = request.inkOut[2] = request.inkOut[3] = 0;

  bool whole = request.wholePixels != 0;
  double sx = request.scaleX, sy = request.scaleY;
  // Picture glyphs go through the graph drawers, which scale and turn in software too.
  const bool pictures_only = request.mode == 1 && request.glyphs == kLayoutImageGlyphsOnly;
  if (texture || pictures_only) {
    if (!request.scaled) sx = sy = 1.0;
    if (!texture) whole = true;
  } else {
    whole = true;
    if (request.scaled || request.rotated) return -1;
    sx = sy = 1.0;
  }
  const bool vertical = request.vertical == 1;
  float sine = 0, cosine = 1;
  if (request.rotated) {
    SinCosExact(static_cast<float>(vertical ? request.angle + kQuarterTurn : request.angle), &sine, &cosine);
  }

  // Half the trim lifts the text (or moves vertical text left), taken whole from the place. The origin is not held:
  // a line or pen distance may bring a glyph from beyond the int range back onto the screen, so only the sums with
  // them are held.
  int64_t oxi = request.x, oyi = request.y;
  float oxf = request.xf, oyf = request.yf;
  if (const int trim = font.base.trim; trim != 0) {
    const double d = (trim >> 1) * sy;
    if (whole) {
      int64_t& moved = vertical ? oxi : oyi;
      moved -= static_cast<int64_t>(WholeDistance(d));
    } else {
      (vertical ? oxf : oyf) -= static_cast<float>(d);
    }
  }
  const double advanceScale = vertical ? sy : sx;

  const bool hardware_colors = Hardware() && request.destImage == nullptr;
  const COLORFORMAT* format = hardware_colors ? nullptr : SoftwareColorFormat(request.destImage);
  const uint32_t bright = CurrentBright();
  const PreparedColor color = PrepareColor(request.colour, format, bright);
  const PreparedColor edge = PrepareColor(request.edgeColour, format, bright);

  if (!request.text || request.text[0] == 0) return 0;
  size_t length = 0;
  if (request.length < 0) {
    while (request.text[length]) ++length;
  } else {
    length = static_cast<size_t>(request.length);
  }
  static std::array<TextChar, kStaticChars> static_chars;
  std::span<TextChar> chars{static_chars};
  TextChar* allocated = nullptr;
  if (length > kStaticChars) {
    allocated = static_cast<TextChar*>(MemAlloc(length * sizeof(TextChar)));
    if (!allocated) return -1;
    chars = {allocated, length};
  }
  const double line_height =
      (font.line_spacing_set ? font.line_spacing : font.base.height - font.base.trim) * (vertical ? sx : sy);
  const int count = PrepareStringGlyphs(&font, {request.text, length}, chars);

  const bool draw = request.mode == 1;
  TextureWalk walk{&request, &font, whole, oxi, oyi, oxf, oyf, sx, sy, sine, cosine, 0.0f, color, edge};
  uint32_t saved_bright = 0;
  if (draw) {
    walk.pixelOffset = font.texture_cache == 1 && GetNoHalfPixelOffsetFlag() == 0 ? -0.5f : 0.0f;
    saved_bright = CurrentBright();
    if (!(font.font_type & kFontTypeEdgeBit)) SetBrightIfDifferent(color.word);
  }
  const bool draw_cache = request.glyphs != kLayoutImageGlyphsOnly;
  const bool draw_images = request.glyphs != kLayoutCacheGlyphsOnly;
  const bool has_kerning = font.base.kerning_pair_count != 0;

  double pen = 0, lineOffset = 0, widest = 0;
  int lines = 0;
  InkBox ink;
  for (int i = 0; i < count; ++i) {
    const TextChar c = chars[i];
    const GlyphCacheEntry* glyph = nullptr;
    if (draw || c.code != kLineFeed) glyph = FindGlyph(&font, c.code, c.variant, 1);
    const bool visible = glyph && c.code != kLineFeed && c.code != kSpace && c.code != kIdeographicSpace &&
                         (glyph->width || glyph->height);
    if (visible && request.inkOut) {
      const double ox = whole ? static_cast<double>(oxi) : oxf, oy = whole ? static_cast<double>(oyi) : oyf;
      ink.Add(*glyph, font.base.height, vertical, ox, oy, pen, lineOffset, sx, sy);
    }
    if (draw && visible) {
      int src_x = 0, src_y = 0;
      if (!glyph->image) {
        src_x = glyph->column * font.base.cell_width + (font.texture_cache == 1 ? 1 : 0);
        src_y = glyph->row * font.base.cell_width + (font.texture_cache == 1 ? 1 : 0);
      }
      if (glyph->image ? draw_images : (font.texture_cache == 1 && draw_cache)) {
        DrawTextureGlyph(walk, *glyph, pen, lineOffset, src_x, src_y);
      } else if (!glyph->image && request.destImage && draw_cache) {
        WriteGlyph(request, color, edge, *glyph, oxi, oyi, static_cast<int64_t>(WholeDistance(pen)),
                   static_cast<int64_t>(WholeDistance(lineOffset)));
      }
    }
    // The spacing is a caller's int: the sum with the advance is taken as a distance, which may pass the int range.
    const double step = c.code == kLineFeed ? 0 : ((glyph ? glyph->advance : 0.0) + font.spacing) * advanceScale;
    if (request.charInfoOut && static_cast<uint32_t>(i) < request.charInfoCapacity) {
      const double ox = whole ? static_cast<double>(oxi) : oxf, oy = whole ? static_cast<double>(oyi) : oyf;
      FillCharInfo(request.charInfoOut[i], c, ox + pen, oy + lineOffset, step, line_height, vertical);
    }
    if (c.code == kLineFeed) {
      ++lines;
      lineOffset += line_height;
      pen = 0;
    } else {
      pen += step;
      if (has_kerning && i + 1 < count) pen += Kerning(font, glyph, c.code, chars[i + 1].code) * advanceScale;
    }
    widest = std::max(widest, pen);
  }
  if (draw && CurrentBright() != (saved_bright & 0xFFFFFF)) PushBright(saved_bright);
  MemFree(allocated);

  const double total = lineOffset + (font.base.height - font.base.trim) * (vertical ? sx : sy);
  if (request.sizeOut) {
    request.sizeOut[0] = TextPixels(vertical ? total : widest);
    request.sizeOut[1] = TextPixels(vertical ? widest : total);
  }
  if (request.inkOut) ink.Store(request.inkOut);
  if (request.lineCountOut) *request.lineCountOut = lines + 1;
  if (request.charCountOut) *request.charCountOut = count;
  return TextPixels(widest);
}

}  // namespace ReZev
