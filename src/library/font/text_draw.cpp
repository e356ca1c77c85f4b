// Drawing and measuring text with a font handle. Software drawing writes the glyphs straight into the screen
// when nothing blends; otherwise the text goes through a work area of alpha pixels that is blended on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/font/default_font.h"
#include "library/font/font_state.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr int kLocalUnits = 504;
constexpr int kAlphaBlend = 1;
constexpr int kNoBlend = 0;

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::span<const char16_t> TextSpan(const char16_t* text, int length) {
  if (!text) return {};
  const size_t n = length < 0 ? WideLength(text) : static_cast<size_t>(length);
  return {text, n};
}

struct PreparedColor {
  uint32_t code;  // In the destination's layout, unused bits cleared.
  uint32_t rgb;   // 0x00RRGGBB.
};

// A screen colour code, multiplied by the bright colour.
PreparedColor PrepareColor(uint32_t code, int depth) {
  int r, g, b;
  if (depth == 16) {
    r = static_cast<int>((code >> 11) & 0x1F) * 255 / 31;
    g = static_cast<int>((code >> 5) & 0x3F) * 255 / 63;
    b = static_cast<int>(code & 0x1F) * 255 / 31;
  } else {
    r = static_cast<int>(code >> 16 & 0xFF);
    g = static_cast<int>(code >> 8 & 0xFF);
    b = static_cast<int>(code & 0xFF);
  }
  const uint32_t bright = MemImgDrawState.BrightColor & 0xFFFFFF;
  if (bright != 0xFFFFFF) {
    r = r * static_cast<int>(bright >> 16 & 0xFF) / 255;
    g = g * static_cast<int>(bright >> 8 & 0xFF) / 255;
    b = b * static_cast<int>(bright & 0xFF) / 255;
  }
  const uint32_t rgb = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  const uint32_t packed = depth == 16 ? static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) : rgb;
  return {packed, rgb};
}

// The work area of blended text: 32-bit pixels, alpha in the top byte. Between calls every pixel is 0, so a call
// pays only for the boxes its glyphs cover: the glyphs write their whole boxes and blending clears them again.
struct WorkArea {
  std::vector<uint32_t> pixels;
  std::vector<MemImgRect> written;
  MEMIMGPIXELS store{};
  MEMIMG view{};
};
WorkArea work;

MEMIMG* PrepareWorkArea(int width, int height) {
  const size_t needed = static_cast<size_t>(width) * height;
  if (work.pixels.size() < needed) work.pixels.resize(needed);
  work.written.clear();
  work.store = {};
  work.store.Width = width;
  work.store.Height = height;
  work.store.Pitch = width * 4;
  work.store.ColorType = 1;
  work.store.HasAlpha = 1;
  work.store.PixelBuffer = reinterpret_cast<uint8_t*>(work.pixels.data());
  work.view = {kMemImgMagic, width, height, work.store.PixelBuffer, nullptr, &work.store};
  return &work.view;
}

// (s x a + d x (255 - a)) / 255 per channel, rounded; red and blue share one multiply.
uint32_t Blend(uint32_t dest_rgb, uint32_t src_rgb, int alpha) {
  const auto a = static_cast<uint32_t>(alpha), rest = 255 - a;
  uint32_t rb = (src_rgb & 0xFF00FF) * a + (dest_rgb & 0xFF00FF) * rest + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = (src_rgb & 0xFF00) * a + (dest_rgb & 0xFF00) * rest + 0x8000;
  g = ((g + (g >> 8)) >> 8) & 0xFF00;
  return rb | g;
}

void BlendPixel(uint8_t* row, int dx, uint32_t s, int alpha, bool sixteen) {
  if (sixteen) {
    uint16_t d;
    std::memcpy(&d, row + 2 * dx, 2);
    const uint32_t drgb =
        ((d >> 11) & 0x1F) * 255 / 31 << 16 | ((d >> 5) & 0x3F) * 255 / 63 << 8 | (d & 0x1F) * 255 / 31;
    const uint32_t mixed = Blend(drgb, s & 0xFFFFFF, alpha);
    const auto out =
        static_cast<uint16_t>((mixed >> 19 & 0x1F) << 11 | (mixed >> 10 & 0x3F) << 5 | (mixed >> 3 & 0x1F));
    std::memcpy(row + 2 * dx, &out, 2);
  } else {
    uint32_t d;
    std::memcpy(&d, row + 4 * dx, 4);
    const uint32_t out = (d & 0xFF000000u) | Blend(d & 0xFFFFFF, s & 0xFFFFFF, alpha);
    std::memcpy(row + 4 * dx, &out, 4);
  }
}

// Blends the work area's glyph boxes onto `target` at (x, y) and clears them.
void BlendWorkArea(MEMIMG& target, int x, int y, int width, int param) {
  const MemImgRect& area = MemImgDrawState.DrawArea;
  const int cx1 = std::max(area.x1, 0), cy1 = std::max(area.y1, 0);
  const int cx2 = std::min(area.x2, target.Width), cy2 = std::min(area.y2, target.Height);
  const bool sixteen = target.Store->ColorType == 0;
  target.Store->RunMapValid = 0;
  for (const MemImgRect& box : work.written) {
    for (int wy = box.y1; wy < box.y2; ++wy) {
      uint32_t* source = work.pixels.data() + static_cast<size_t>(wy) * width;
      const int dy = y + wy;
      const bool row_inside = dy >= cy1 && dy < cy2;
      uint8_t* row = row_inside ? target.Pixels + static_cast<ptrdiff_t>(dy) * target.Store->Pitch : nullptr;
      for (int wx = box.x1; wx < box.x2; ++wx) {
        const uint32_t s = source[wx];
        if (s == 0) continue;
        source[wx] = 0;
        const int dx = x + wx;
        const int alpha = MemImgDrawState.ProductTable[param][s >> 24];
        if (!row_inside || dx < cx1 || dx >= cx2 || alpha == 0) continue;
        BlendPixel(row, dx, s, alpha, sixteen);
      }
    }
  }
  work.written.clear();
}

}  // namespace

int DrawWideTextToImage(MEMIMG* target, int x, int y, const char16_t* text, int length, unsigned color, int font,
                        unsigned edge_color, int vertical) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data || !target || !MemImg_IsValid(target) || data->texture_cache) return -1;
  const std::span<const char16_t> span = TextSpan(text, length);
  if (span.empty() || span[0] == 0) return 0;
  const int depth = target->Store->ColorType == 0 ? 16 : 32;
  const PreparedColor c = PrepareColor(color, depth);
  const PreparedColor e = PrepareColor(edge_color, depth);
  const bool antialias = data->font_type & kFontTypeAntialiasBit;
  const int mode = MemImgDrawState.BlendMode;
  const int param = MemImgDrawState.BlendParam;
  const MemImgRect& area = MemImgDrawState.DrawArea;
  if (!antialias && (mode == kNoBlend || (mode == kAlphaBlend && param == 255))) {
    TextLayoutRequest request{data,    span,    x,       y,       vertical, 1,      target,
                              area.x1, area.y1, area.x2, area.y2, c.code,   e.code, 1};
    TextLayoutResult result;
    return LayoutText(request, &result) < 0 ? -1 : 0;
  }
  // Blended text is laid out in a work area of the target's size at its own place, so that every line, in both
  // orientations, lands where it is blended; only the boxes its glyphs cover are then blended on.
  MEMIMG* image = PrepareWorkArea(target->Width, target->Height);
  const uint32_t opaque = antialias ? 0 : 0xFF000000u;
  TextLayoutRequest request{
      data, span,         x, y, vertical, 1, image, area.x1, area.y1, area.x2, area.y2, c.rgb | opaque, e.rgb | opaque,
      0,    &work.written};
  TextLayoutResult result;
  if (LayoutText(request, &result) < 0) return -1;
  BlendWorkArea(*target, 0, 0, target->Width, mode == kNoBlend ? 255 : param);
  return 0;
}

int DrawWideTextToHandle(int x, int y, const char16_t* text, int length, unsigned color, int font, unsigned edge_color,
                         int vertical) {
  // A software cache has no screen to draw into while the hardware renderer runs.
  if (g_HardwareGraphicsReady) return -1;
  return DrawWideTextToImage(&g_GraphicsSystem.softScreen, x, y, text, length, color, font, edge_color, vertical);
}

int GetWideTextWidthToHandle(const char16_t* text, int length, int maximum_length, int font, int vertical) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  if (!text) return 0;
  if (length == 0) {
    length = static_cast<int>(WideLength(text));
    if (maximum_length >= 0) length = std::min(length, maximum_length);
  }
  TextLayoutRequest measure{data, TextSpan(text, length), 0, 0, vertical, 0, nullptr, 0, 0, 0, 0, 0, 0, 1};
  TextLayoutResult result;
  return LayoutText(measure, &result);
}

namespace {

// 8-bit text in the font's text code, as UTF-16; short strings need no allocation.
class WideText {
 public:
  WideText(const char* text, int code) {
    if (!text) return;
    const int bytes = ConvertCharCodeString(text, -1, code, nullptr, 0, kCharCodeUtf16Le);
    if (bytes <= 0) return;
    char16_t* buffer = local_;
    if (bytes > static_cast<int>(sizeof local_)) {
      heap_ = static_cast<char16_t*>(MemAlloc(static_cast<size_t>(bytes)));
      if (!heap_) return;
      buffer = heap_;
    }
    if (ConvertCharCodeString(text, -1, code, buffer, bytes, kCharCodeUtf16Le) > 0) text_ = buffer;
  }
  ~WideText() { MemFree(heap_); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  const char16_t* get() const { return text_; }

 private:
  char16_t local_[2 * kLocalUnits + 8] = {};
  char16_t* heap_ = nullptr;
  const char16_t* text_ = nullptr;
};

int TextCodeOf(int font) {
  const int resolved = font == kDefaultFontHandle ? GetDefaultFontHandle() : font;
  return GetFontTextCode(resolved);
}

}  // namespace

int DrawTextToHandle(int x, int y, const char* text, unsigned color, int font, unsigned edge_color, int vertical) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  WideText wide{text, code};
  if (text && !wide.get()) return -1;
  return DrawWideTextToHandle(x, y, wide.get(), -1, color, font, edge_color, vertical);
}

int GetTextWidthToHandle(const char* text, int length, int font, int vertical) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  WideText wide{text, code};
  if (!wide.get()) return text ? -1 : 0;
  int units = -1;
  if (length >= 0) {
    // `length` counts the units of the 8-bit text: measure the UTF-16 of that many.
    const int bytes = ConvertCharCodeString(text, length, code, nullptr, 0, kCharCodeUtf16Le);
    units = bytes > 0 ? bytes / 2 - 1 : 0;
  }
  return GetWideTextWidthToHandle(wide.get(), units, -1, font, vertical);
}

int DrawTextWithDefaultFont(int x, int y, const char* text, unsigned color, unsigned edge_color) {
  return DrawTextToHandle(x, y, text, color, kDefaultFontHandle, edge_color, 0);
}

int GetTextWidthWithDefaultFont(const char* text, int length, int vertical) {
  return GetTextWidthToHandle(text, length, kDefaultFontHandle, vertical);
}

}  // namespace ReZev
