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

// The work area of blended text: 32-bit pixels, alpha in the top byte. Kept between calls.
struct WorkArea {
  std::vector<uint32_t> pixels;
  MEMIMGPIXELS store{};
  MEMIMG view{};
};
WorkArea work;

MEMIMG* PrepareWorkArea(int width, int height) {
  const size_t needed = static_cast<size_t>(width) * height;
  if (work.pixels.size() < needed) work.pixels.resize(needed);
  std::fill_n(work.pixels.begin(), needed, 0u);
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

uint32_t Blend(uint32_t dest_rgb, uint32_t src_rgb, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>(dest_rgb >> shift & 0xFF), s = static_cast<int>(src_rgb >> shift & 0xFF);
    out |= static_cast<uint32_t>(d + (s - d) * alpha / 255) << shift;
  }
  return out;
}

void BlendWorkArea(MEMIMG& target, int x, int y, int width, int height, int param) {
  const MemImgRect& area = MemImgDrawState.DrawArea;
  const int x1 = std::max({x, area.x1, 0}), y1 = std::max({y, area.y1, 0});
  const int x2 = std::min({x + width, area.x2, target.Width}), y2 = std::min({y + height, area.y2, target.Height});
  const bool sixteen = target.Store->ColorType == 0;
  target.Store->RunMapValid = 0;
  for (int dy = y1; dy < y2; ++dy) {
    uint8_t* row = target.Pixels + static_cast<ptrdiff_t>(dy) * target.Store->Pitch;
    const uint32_t* source = work.pixels.data() + static_cast<size_t>(dy - y) * width;
    for (int dx = x1; dx < x2; ++dx) {
      const uint32_t s = source[dx - x];
      const int alpha = static_cast<int>(s >> 24) * param / 255;
      if (alpha == 0) continue;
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
  }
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
  // Blended text is laid out over its measured size, every line and both orientations, then blended on.
  TextLayoutResult size;
  TextLayoutRequest measure{data, span, 0, 0, vertical, 0, nullptr, 0, 0, 0, 0, 0, 0, 1};
  if (LayoutText(measure, &size) < 0) return -1;
  const int margin = data->base.cell_width;
  const int width = size.width + margin, height = size.height + margin;
  MEMIMG* image = PrepareWorkArea(width, height);
  const uint32_t opaque = antialias ? 0 : 0xFF000000u;
  // Vertical lines step leftwards from the first: the first line goes to the right of the work area.
  const int shift = vertical ? std::max(0, size.width - data->base.height) : 0;
  TextLayoutRequest request{data,   span,           shift,          0, vertical, 1, image, 0, 0, width,
                            height, c.rgb | opaque, e.rgb | opaque, 0};
  TextLayoutResult result;
  if (LayoutText(request, &result) < 0) return -1;
  BlendWorkArea(*target, x - shift, y, width, height, mode == kNoBlend ? 255 : param);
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
