// Drawing and measuring text with a font handle. A texture-cached font draws its glyphs through the graph
// drawers; a software-cached font writes straight into the draw target when nothing blends, and otherwise into a
// work image that the software renderer then blits, scales or turns in the current blend mode.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/sin_cos.h"
#include "library/font/default_font.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_frame.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/raster/blit.h"
#include "library/raster/draw_setup.h"
#include "library/raster/rotated_blit.h"
#include "library/raster/stretch_pieces.h"
#include "library/text/char_code.h"
#include "library/text/code_format.h"
#include "library/text/code_string.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

constexpr int kFormatBytes = 2048;

[[nodiscard]] MemImgRect CurrentDrawArea() {
  if (HardwareDrawing()) {
    const int32_t* a = g_DrawSettings.drawArea;
    return {a[0], a[1], a[2], a[3]};
  }
  return MemImgDrawArea;
}

void SetSoftwareDrawArea(const MemImgRect& area) { (void)MemImg_SetDrawArea(&area); }  // A store: always 0.

[[nodiscard]] MemImgRect Clipped(MemImgRect r, const MemImgRect& by) {
  r.x1 = std::clamp(r.x1, by.x1, by.x2);
  r.x2 = std::clamp(r.x2, by.x1, by.x2);
  r.y1 = std::clamp(r.y1, by.y1, by.y2);
  r.y2 = std::clamp(r.y2, by.y1, by.y2);
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

void SetBrightBoth(uint32_t bright) {
  g_DrawSettings.brightColor = bright & 0xFFFFFF;
  (void)MemImg_SetBright(bright & 0xFFFFFF);  // A store: always 0.
}

// The work images of blended software text: the screen's own while they suit the destination, else images of
// the font module's own, made again only when the destination's size or colour type changes. None for a
// destination that no blit draws into (an 8-bit image, one with alpha or a palette): text can reach it only
// unblended.
struct WorkImages {
  MEMIMG plain{}, alpha{};
};
WorkImages own_work;

[[nodiscard]] bool Suits(const MEMIMG& image, const MEMIMG& dest) {
  return MemImg_IsValid(&image) && image.Store->ColorType == dest.Store->ColorType && image.Width >= dest.Width &&
         image.Height >= dest.Height;
}

[[nodiscard]] MEMIMG* WorkImage(bool alpha, const MEMIMG& dest) {
  // A work image takes the destination's colour type, so the blits take the pair when they take that type.
  if (!raster::CheckPair(dest, dest)) return nullptr;
  MEMIMG& screen = alpha ? g_GraphicsSystem.fontWorkImageAlpha : g_GraphicsSystem.fontWorkImage;
  if (Suits(screen, dest)) return &screen;
  MEMIMG& own = alpha ? own_work.alpha : own_work.plain;
  if (MemImg_IsValid(&own) && own.Store->ColorType == dest.Store->ColorType && own.Width == dest.Width &&
      own.Height == dest.Height) {
    return &own;
  }
  if (MemImg_IsValid(&own)) MemImg_Terminate(&own);
  own = MEMIMG{};
  if (MemImg_Initialize(&own, dest.Width, dest.Height, -1, 0, dest.Store->ColorType, 0, alpha ? 1 : 0, 0, nullptr) !=
      0) {
    own = MEMIMG{};
    return nullptr;
  }
  return &own;
}

struct SoftwareText {
  FontHandleData* font;
  const char16_t* text;
  int length;
  uint32_t color, edge_color;
  int vertical;
};

[[nodiscard]] int Measure(const SoftwareText& t, int* size, int* ink = nullptr) {
  TextLayoutRequest measure;
  measure.font = t.font;
  measure.text = t.text;
  measure.length = t.length;
  measure.vertical = t.vertical;
  measure.sizeOut = size;
  measure.inkOut = ink;
  return LayoutText(measure);
}

// The box that the visible glyphs of the text cover when it is laid out at (x, y).
void MeasureInk(const SoftwareText& t, int x, int y, int* ink) {
  TextLayoutRequest measure;
  measure.font = t.font;
  measure.text = t.text;
  measure.length = t.length;
  measure.vertical = t.vertical;
  measure.x = x;
  measure.y = y;
  measure.inkOut = ink;
  // Only measures and draws; a failure leaves nothing drawn.
  (void)LayoutText(measure);
}

// The transparent colour of a plain work image: one that neither prepared colour (the one written) takes. A 16-bit
// image is written the low 16 bits of a colour code, so only those are compared.
void ChooseTransparentColor(MEMIMG& image, const MEMIMG& dest, const SoftwareText& t, bool alpha) {
  MEMIMGPIXELS& store = *image.Store;
  if (alpha) {
    store.TransparentColor = 0;
    return;
  }
  const uint32_t mask = dest.Store->ColorType == kTextColorType16 ? 0xFFFF : 0xFFFFFF;
  const uint32_t written = dest.Store->ColorType == kTextColorType16 ? 0xFFFF : 0xFFFFFFFF;
  const uint32_t c = PrepareTextColorCode(t.color, &dest) & written;
  const uint32_t e = PrepareTextColorCode(t.edge_color, &dest) & written;
  uint32_t value = store.TransparentColor & mask;
  while (value == c || value == e) value = (value + 1) & mask;
  store.TransparentColor = value;
}

[[nodiscard]] int LayoutInto(const SoftwareText& t, MEMIMG* dest, int x, int y, const MemImgRect& clip, int glyphs) {
  TextLayoutRequest draw;
  draw.mode = 1;
  draw.x = x;
  draw.y = y;
  draw.text = t.text;
  draw.length = t.length;
  draw.colour = t.color;
  draw.edgeColour = t.edge_color;
  draw.destImage = dest;
  draw.clip = &clip;
  draw.font = t.font;
  draw.vertical = t.vertical;
  draw.glyphs = glyphs;
  return LayoutText(draw);
}

struct HardwareText {
  int x, y;
  float xf, yf;
  int whole_pixels;
  int scaled, rotated;
  double sx, sy;
  float cx, cy;
  double angle;
};

// Image glyphs never go through a work image: they are drawn through the graph drawers at the text's own place,
// scaled and turned as the text is.
// A drawing request for `t` at the place, scale and turn of `h`, clipped to `area`.
[[nodiscard]] TextLayoutRequest PlacedDrawRequest(const HardwareText& h, const SoftwareText& t,
                                                  const MemImgRect& area) {
  TextLayoutRequest draw;
  draw.mode = 1;
  draw.x = h.x;
  draw.y = h.y;
  draw.scaled = h.scaled;
  draw.scaleX = h.sx;
  draw.scaleY = h.sy;
  draw.rotated = h.rotated;
  draw.centreX = h.cx;
  draw.centreY = h.cy;
  draw.angle = h.angle;
  draw.text = t.text;
  draw.length = t.length;
  draw.colour = t.color;
  draw.edgeColour = t.edge_color;
  draw.clip = &area;
  draw.font = t.font;
  draw.vertical = t.vertical;
  return draw;
}

void DrawImageGlyphs(const SoftwareText& t, const HardwareText& h) {
  if (t.font->image_glyph_count == 0) return;
  const MemImgRect area = CurrentDrawArea();
  TextLayoutRequest draw = PlacedDrawRequest(h, t, area);
  draw.destImage = softDrawTarget;
  draw.glyphs = kLayoutImageGlyphsOnly;
  // Only measures and draws; a failure leaves nothing drawn.
  (void)LayoutText(draw);
}

void DrawImageGlyphs(const SoftwareText& t, int x, int y) {
  DrawImageGlyphs(t, {x, y, static_cast<float>(x), static_cast<float>(y), 1, 0, 0, 1.0, 1.0, 0, 0, 0});
}

[[nodiscard]] bool Antialiased(const FontHandleData& font) { return (font.font_type & kFontTypeAntialiasBit) != 0; }

// Where text goes in a work image. The layout's own place is (0, 0), or for vertical text, whose lines run
// leftwards, the measured width less one cell; it moves right and down by (dx, dy) only as far as glyphs reach
// left of or above the image. `text` holds the measured size there and every glyph.
struct WorkPlace {
  int ox, oy;  // The text's origin in the image.
  int dx, dy;  // How far that lies from the layout's own place.
  MemImgRect text;
};

[[nodiscard]] WorkPlace PlaceInWorkImage(const SoftwareText& t, const int* size, const int* ink, int widen,
                                         const MEMIMG& image) {
  const int laid_x = t.vertical == 1 ? size[0] - t.font->base.height : 0;
  const bool any = ink[0] < ink[2] && ink[1] < ink[3];
  WorkPlace p{};
  p.ox = std::max(laid_x, any ? -ink[0] : 0);
  p.oy = std::max(0, any ? -ink[1] : 0);
  p.dx = p.ox - laid_x;
  p.dy = p.oy;
  // Wide sums: each part may lie as far as the layout holds its distances, and the image holds far less.
  const int64_t right = std::max(int64_t{p.dx} + size[0] + widen, any ? int64_t{p.ox} + ink[2] : 0);
  const int64_t bottom = std::max(int64_t{p.dy} + size[1], any ? int64_t{p.oy} + ink[3] : 0);
  p.text = Clipped({0, 0, static_cast<int>(std::min<int64_t>(right, image.Width)),
                    static_cast<int>(std::min<int64_t>(bottom, image.Height))},
                   {0, 0, image.Width, image.Height});
  return p;
}

[[nodiscard]] int DrawTextSoftware(int x, int y, const SoftwareText& t) {
  MEMIMG* target = softDrawTarget;
  if (!target || !MemImg_IsValid(target)) return -1;
  int size[2] = {}, ink[4] = {};
  if (Measure(t, size, ink) < 0) return -1;
  const int mode = MemImgBlendMode, param = MemImgBlendParam;
  const MemImgRect saved_area = MemImgDrawArea;
  if (!Antialiased(*t.font) && (mode == kBlendNone || (mode == kBlendAlpha && param == 255))) {
    return LayoutInto(t, target, x, y, saved_area, 0) < 0 ? -1 : 0;
  }
  const uint32_t saved_bright = MemImgBrightColor;
  const bool alpha = Antialiased(*t.font);
  MEMIMG* image = WorkImage(alpha, *target);
  if (!image) return -1;
  const int slant = t.font->base.italic ? t.font->base.cell_width / 2 : 0;
  const WorkPlace place = PlaceInWorkImage(t, size, ink, slant, *image);
  const MemImgRect& text = place.text;
  SetSoftwareDrawArea(text);
  ChooseTransparentColor(*image, *target, t, alpha);
  MemImg_Clear(image, &text, image->Store->TransparentColor);
  const int laid = LayoutInto(t, image, place.ox, place.oy, text, kLayoutCacheGlyphsOnly);
  SetBrightBoth(0xFFFFFF);
  // The caller's place less the text's own, held as the layout holds its distances, so that the far edges of a text
  // at the ends of the int range stay ints.
  const int left = TextPixels(static_cast<double>(x) - place.ox), top = TextPixels(static_cast<double>(y) - place.oy);
  SetSoftwareDrawArea(Clipped({left, top, left + text.x2, top + text.y2}, saved_area));
  if (text.x2 > 0 && text.y2 > 0) {
    MEMIMG view{};
    MemImg_CreateDerived(&view, image, 0, 0, text.x2, text.y2);
    MemImg_BlitPlain(target, &view, left, top, 1, softBlendGraph);
    MemImg_Terminate(&view);
  }
  SetSoftwareDrawArea(saved_area);
  SetBrightBoth(saved_bright);
  DrawImageGlyphs(t, x, y);
  return laid < 0 ? -1 : 0;
}

struct WorkText {
  MEMIMG* image;
  WorkPlace place;
  MemImgRect saved_area;
  uint32_t saved_bright;
};

[[nodiscard]] bool RenderTextToWorkImage(const SoftwareText& t, WorkText* out) {
  MEMIMG* target = softDrawTarget;
  if (!target || !MemImg_IsValid(target)) return false;
  int size[2] = {}, ink[4] = {};
  if (Measure(t, size, ink) < 0) return false;
  const bool alpha = Antialiased(*t.font);
  MEMIMG* image = WorkImage(alpha, *target);
  if (!image) return false;
  out->image = image;
  out->place = PlaceInWorkImage(t, size, ink, 0, *image);
  out->saved_area = MemImgDrawArea;
  out->saved_bright = MemImgBrightColor;
  const MemImgRect& text = out->place.text;
  SetSoftwareDrawArea(text);
  ChooseTransparentColor(*image, *target, t, alpha);
  const MemImgRect cleared = Clipped({0, 0, text.x2 + 4, text.y2 + 4}, {0, 0, image->Width, image->Height});
  MemImg_Clear(image, &cleared, image->Store->TransparentColor);
  const int laid = LayoutInto(t, image, out->place.ox, out->place.oy, text, kLayoutCacheGlyphsOnly);
  SetBrightBoth(0xFFFFFF);
  if (laid >= 0) return true;
  SetSoftwareDrawArea(out->saved_area);
  SetBrightBoth(out->saved_bright);
  return false;
}

// A stretch's corner truncated toward zero, as TextPixels truncates, but not held to the layout's range: the edges
// are then the corner plus the scaled size, so that the picture is as wide wherever in a pixel the corner falls.
[[nodiscard]] double StretchCorner(double v) { return std::trunc(v); }

// Stretches `view` by (sx, sy) with its corner at (left, top). What is too large for one blit is drawn in pieces
// of whole source pixels, only those that reach the draw area, so that what can show is drawn. The corner is the
// caller's place less the text's own scaled offset, in whole pixels (StretchCorner), which may lie far beyond an
// int: it is held only with the edges.
void StretchText(MEMIMG* view, double left, double top, double sx, double sy) {
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;  // No place on any screen.
  const int width = view->Width, height = view->Height;
  const MemImgRect whole{TextPixels(left), TextPixels(top), TextPixels(left + width * sx),
                         TextPixels(top + height * sy)};
  if (FitsOneScaledBlit(whole)) {
    MemImg_BlitScaled(softDrawTarget, view, &whole, 1, softBlendGraph);
    return;
  }
  DrawStretchInPieces(
      view, softBlendGraph, PieceStepOfScale(sx, width), PieceStepOfScale(sy, height), MemImgDrawArea,
      [&](int s) { return TextPixels(left + s * sx); }, [&](int s) { return TextPixels(top + s * sy); },
      [](MEMIMG* piece, const MEMIMG* piece_blend, const MemImgRect& dest) {
        MemImg_BlitScaled(softDrawTarget, piece, &dest, 1, piece_blend);
      });
}

void FinishWorkText(const WorkText& w) {
  SetSoftwareDrawArea(w.saved_area);
  SetBrightBoth(w.saved_bright);
}

[[nodiscard]] int DrawScaledTextSoftware(int x, int y, double sx, double sy, const SoftwareText& t) {
  WorkText w{};
  if (!RenderTextToWorkImage(t, &w)) return -1;
  const MemImgRect& text = w.place.text;
  const double left = StretchCorner(x - w.place.ox * sx), top = StretchCorner(y - w.place.oy * sy);
  const int right = TextPixels(left + text.x2 * sx), bottom = TextPixels(top + text.y2 * sy);
  SetSoftwareDrawArea(Clipped({TextPixels(left), TextPixels(top), right + 3, bottom + 3}, w.saved_area));
  // Only the text's rectangle of the work image is stretched, as the turned drawer does: the whole image, as large
  // as the screen, would at a large scale be more than the stretched blit takes, and nothing would show.
  if (text.x2 > 0 && text.y2 > 0) {
    MEMIMG view{};
    MemImg_CreateDerived(&view, w.image, 0, 0, text.x2, text.y2);
    if (MemImg_IsValid(&view)) {
      StretchText(&view, left, top, sx, sy);
      MemImg_Terminate(&view);
    }
  }
  FinishWorkText(w);
  DrawImageGlyphs(t, {x, y, static_cast<float>(x), static_cast<float>(y), 1, 1, 0, sx, sy, 0, 0, 0});
  return 0;
}

[[nodiscard]] int DrawRotatedTextSoftware(int x, int y, double sx, double sy, double cx, double cy, double angle,
                                          const SoftwareText& t) {
  WorkText w{};
  if (!RenderTextToWorkImage(t, &w)) return -1;
  const MemImgRect& text = w.place.text;
  // The centre is measured from the layout's own place, which lies (dx, dy) from the image's corner.
  const double dx = w.place.dx, dy = w.place.dy;
  MEMIMG view{};
  MemImg_CreateDerived(&view, w.image, 0, 0, text.x2, text.y2);
  SetSoftwareDrawArea(w.saved_area);
  if (MemImg_IsValid(&view) && view.Width > 0 && view.Height > 0) {
    if (angle != 0.0) {
      const auto px = static_cast<float>((text.x2 * 0.5 - dx - cx) * sx);
      const auto py = static_cast<float>((text.y2 * 0.5 - dy - cy) * sy);
      float s = 0, c = 1;
      SinCosExact(static_cast<float>(angle), &s, &c);
      (void)MemImg_BlitRotated(softDrawTarget, &view, TextPixels(c * px - s * py + x), TextPixels(c * py + s * px + y),
                               static_cast<float>(angle), static_cast<float>(sx), static_cast<float>(sy), 1, 0, 0,
                               softBlendGraph);  // Carries no status: a refused turn draws nothing.
    } else if (sx == 1.0 && sy == 1.0) {
      MemImg_BlitPlain(softDrawTarget, &view, TextPixels(x - cx - dx), TextPixels(y - cy - dy), 1, softBlendGraph);
    } else {
      StretchText(&view, StretchCorner(x - sx * (cx + dx)), StretchCorner(y - sy * (cy + dy)), sx, sy);
    }
  }
  if (MemImg_IsValid(&view)) MemImg_Terminate(&view);
  FinishWorkText(w);
  if (angle != 0.0) {
    DrawImageGlyphs(t, {x, y, 0, 0, 1, 1, 1, sx, sy, static_cast<float>(cx), static_cast<float>(cy), angle});
  } else {
    // Unturned, the text's (cx, cy) lands on (x, y).
    const int left = TextPixels(x - sx * cx), top = TextPixels(y - sy * cy);
    DrawImageGlyphs(t, {left, top, 0, 0, 1, 1, 0, sx, sy, 0, 0, 0});
  }
  return 0;
}

// The texture-cache bodies. Each first makes a lost cache graph again (one that cannot be made draws nothing),
// then lays the text out through the graph drawers; a failure inside the layout leaves nothing drawn.

/// A texture drawing request at the caller's place, whole or in fractions of a pixel, neither scaled nor turned.
[[nodiscard]] TextLayoutRequest TextureDrawRequest(const HardwareText& h, const SoftwareText& t,
                                                   const MemImgRect& area) {
  TextLayoutRequest draw = PlacedDrawRequest(h, t, area);
  draw.xf = h.xf;
  draw.yf = h.yf;
  draw.wholePixels = h.whole_pixels;
  draw.scaled = 0;
  draw.rotated = 0;
  return draw;
}

[[nodiscard]] int DrawTextHardware(const HardwareText& h, const SoftwareText& t) {
  (void)CreateGlyphCacheTexture(t.font, 0);  // see above
  const MemImgRect area = CurrentDrawArea();
  (void)LayoutText(TextureDrawRequest(h, t, area));  // see above
  return 0;
}

[[nodiscard]] int DrawScaledTextHardware(const HardwareText& h, const SoftwareText& t) {
  (void)CreateGlyphCacheTexture(t.font, 0);  // see above
  const MemImgRect area = CurrentDrawArea();
  TextLayoutRequest draw = TextureDrawRequest(h, t, area);
  draw.scaled = 1;
  (void)LayoutText(draw);  // see above
  return 0;
}

[[nodiscard]] int DrawRotatedTextHardware(const HardwareText& h, const SoftwareText& t) {
  (void)CreateGlyphCacheTexture(t.font, 0);  // see above
  const MemImgRect area = CurrentDrawArea();
  TextLayoutRequest draw = TextureDrawRequest(h, t, area);
  draw.scaled = 1;
  draw.rotated = 1;
  (void)LayoutText(draw);  // see above
  return 0;
}

enum class Form { Plain, Scaled, Rotated };

struct DrawCall {
  Form form;
  HardwareText hardware;
  double cx, cy;  // Rotation centre of the software body.
};

[[nodiscard]] int RunTextureBody(const DrawCall& call, const SoftwareText& t) {
  switch (call.form) {
    case Form::Plain:
      return DrawTextHardware(call.hardware, t);
    case Form::Scaled:
      return DrawScaledTextHardware(call.hardware, t);
    case Form::Rotated:
      return DrawRotatedTextHardware(call.hardware, t);
  }
  return -1;
}

[[nodiscard]] int RunBody(const DrawCall& call, const SoftwareText& t) {
  if (t.font->texture_cache) return RunTextureBody(call, t);
  // A font that fell back to a software cache has no screen to draw into while the hardware renderer runs.
  if (HardwareDrawing()) return -1;
  const HardwareText& h = call.hardware;
  switch (call.form) {
    case Form::Plain:
      return DrawTextSoftware(h.x, h.y, t);
    case Form::Scaled:
      return DrawScaledTextSoftware(h.x, h.y, h.sx, h.sy, t);
    case Form::Rotated:
      return DrawRotatedTextSoftware(h.x, h.y, h.sx, h.sy, call.cx, call.cy, h.angle, t);
  }
  return -1;
}

// The checks of the drawing functions, then the frame every drawing call draws in: the mask bracket and the
// subtraction emulation over the area the text can touch, which is measured, so that every line is covered. Text
// without glyphs, or whose glyphs all lie outside the draw area, draws nothing. The font is looked up once the
// window is back, and held from there to the end of the draw: no message runs in between.
[[nodiscard]] int DrawFrame(const DrawCall& call, const char16_t* text, int length, unsigned color, int font,
                            unsigned edge_color, int vertical) {
  if (!text || text[0] == 0 || length == 0 || g_DrawSettings.drawAreaEmpty) return 0;
  // An end request stays set for the next message step to see.
  if (g_WindowModuleState.main_window && !g_WindowModuleState.active) (void)WaitWhileInactive();
  FontHandleData* data = LookupFontHandle(font);
  if (!data) {
    (void)LogWriteUtf16(u"フォントハンドル値が異常です\n");
    return -1;
  }
  const SoftwareText t{data, text, length, color, edge_color, vertical};
  const auto box = [&]() -> std::optional<DrawRect> {
    const int32_t* d = g_DrawSettings.drawArea;
    const DrawRect draw_area{d[0], d[1], d[2], d[3]};
    // Turned text may reach anywhere.
    if (call.form == Form::Rotated) return draw_area;
    // The box the glyphs cover, laid out unscaled at (x, y) and scaled about that point, with room for the cell
    // margins, the trim's shift under unequal scales and rounding.
    const int x = call.hardware.x, y = call.hardware.y;
    int ink[4] = {};
    MeasureInk(t, x, y, ink);
    const double sx = call.form == Form::Scaled ? call.hardware.sx : 1.0;
    const double sy = call.form == Form::Scaled ? call.hardware.sy : 1.0;
    const double pad = 3 + (data->base.trim / 2 + 2) * std::max({std::abs(sx), std::abs(sy), 1.0});
    // In doubles: the box's edges lie as far as the layout holds its distances, the place as far as an int goes.
    const double px = x, py = y;
    const double x1 = px + (ink[0] - px) * sx, x2 = px + (ink[2] - px) * sx;
    const double y1 = py + (ink[1] - py) * sy, y2 = py + (ink[3] - py) * sy;
    DrawRect area{TextPixels(std::floor(std::min(x1, x2) - pad)), TextPixels(std::floor(std::min(y1, y2) - pad)),
                  TextPixels(std::ceil(std::max(x1, x2) + pad)), TextPixels(std::ceil(std::max(y1, y2) + pad))};
    (void)ClipRect(&area, &draw_area);  // Always 0.
    if (ink[0] >= ink[2] || ink[1] >= ink[3] || area.x1 >= area.x2 || area.y1 >= area.y2) return std::nullopt;
    return area;
  };
  return DrawInAwakeLazyFrame(box, data->texture_cache != 0, [&] { return RunBody(call, t); });
}

[[nodiscard]] HardwareText Whole(int x, int y) {
  return {x, y, static_cast<float>(x), static_cast<float>(y), 1, 0, 0, 1.0, 1.0, 0, 0, 0};
}

[[nodiscard]] int TextCodeOf(int font) {
  const int resolved = font == kDefaultFontHandle ? GetDefaultFontHandle() : font;
  return GetFontTextCode(resolved);
}

}  // namespace

WideText::WideText(const char* text, int code) {
  if (!text) return;
  const int units = CodeStrLength(code, text);
  if (units < 0) return;
  // A four-byte unit may be a character beyond the basic plane, two UTF-16 units; a shorter one is never more
  // than one.
  const int64_t wide_units = int64_t{units} * (GetCharCodeUnitSize(code) == 4 ? 2 : 1);
  char16_t* buffer = local_;
  int bytes = static_cast<int>(sizeof local_);
  if (wide_units > kLocalUnits) {
    // Two bytes a unit and room for the terminator, counted in 64 bits: the conversion takes an int byte count.
    const int64_t capacity = wide_units * 2 + 32;
    if (capacity > INT32_MAX) return;
    heap_ = static_cast<char16_t*>(MemAlloc(static_cast<size_t>(capacity)));
    if (!heap_) return;
    buffer = heap_;
    bytes = static_cast<int>(capacity);
  }
  const int written = ConvertCharCodeString(text, -1, code, buffer, bytes, kCharCodeUtf16Le);
  if (written < 0) return;
  units_ = written / 2 - (written > 0 ? 1 : 0);
  text_ = buffer;
}

WideText::~WideText() { MemFree(heap_); }

void ReleaseTextWorkImages() {
  for (MEMIMG* image : {&own_work.plain, &own_work.alpha}) {
    if (MemImg_IsValid(image)) MemImg_Terminate(image);
    *image = MEMIMG{};
  }
}

int DrawWideTextToHandle(int x, int y, const char16_t* text, int length, unsigned color, int font, unsigned edge_color,
                         int vertical) {
  return DrawFrame({Form::Plain, Whole(x, y), 0, 0}, text, length, color, font, edge_color, vertical);
}

int DrawExtendWideTextToHandle(int x, int y, double scale_x, double scale_y, const char16_t* text, int length,
                               unsigned color, int font, unsigned edge_color, int vertical) {
  HardwareText h = Whole(x, y);
  h.scaled = 1;
  h.sx = scale_x;
  h.sy = scale_y;
  return DrawFrame({Form::Scaled, h, 0, 0}, text, length, color, font, edge_color, vertical);
}

int DrawExtendWideTextToHandleF(float x, float y, double scale_x, double scale_y, const char16_t* text, int length,
                                unsigned color, int font, unsigned edge_color, int vertical) {
  if (std::isnan(x) || std::isnan(y)) return 0;  // No place to draw at.
  HardwareText h = Whole(TextPixels(x), TextPixels(y));
  h.xf = x;
  h.yf = y;
  h.whole_pixels = 0;
  h.scaled = 1;
  h.sx = scale_x;
  h.sy = scale_y;
  return DrawFrame({Form::Scaled, h, 0, 0}, text, length, color, font, edge_color, vertical);
}

int DrawRotatedWideTextToHandle(int x, int y, double scale_x, double scale_y, double centre_x, double centre_y,
                                double angle, unsigned color, int font, unsigned edge_color, int vertical,
                                const char16_t* text, int length) {
  if (std::isnan(centre_x) || std::isnan(centre_y) || std::isnan(angle)) return 0;  // No place to turn about.
  HardwareText h = Whole(x, y);
  h.xf = h.yf = 0.0f;
  h.scaled = 1;
  h.rotated = 1;
  h.sx = scale_x;
  h.sy = scale_y;
  h.cx = static_cast<float>(centre_x);
  h.cy = static_cast<float>(centre_y);
  h.angle = angle;
  return DrawFrame({Form::Rotated, h, centre_x, centre_y}, text, length, color, font, edge_color, vertical);
}

int DrawWideTextToImage(MEMIMG* target, int x, int y, const char16_t* text, int length, unsigned color, int font,
                        unsigned edge_color, int vertical) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data || !target || !MemImg_IsValid(target) || data->texture_cache) return -1;
  if (!text || text[0] == 0 || length == 0) return 0;
  MEMIMG* saved = softDrawTarget;
  softDrawTarget = target;
  const int result = DrawTextSoftware(x, y, {data, text, length, color, edge_color, vertical});
  softDrawTarget = saved;
  return result;
}

int DrawTextToHandle(int x, int y, const char* text, unsigned color, int font, unsigned edge_color, int vertical) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  WideText wide{text, code};
  if (wide.failed(text)) return -1;
  return DrawWideTextToHandle(x, y, wide.get(), wide.units(), color, font, edge_color, vertical);
}

int DrawExtendTextToHandleF(float x, float y, double scale_x, double scale_y, const char* text, unsigned color,
                            int font, unsigned edge_color, int vertical) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  WideText wide{text, code};
  if (wide.failed(text)) return -1;
  return DrawExtendWideTextToHandleF(x, y, scale_x, scale_y, wide.get(), wide.units(), color, font, edge_color,
                                     vertical);
}

int DrawRotatedTextToHandle(int x, int y, double scale_x, double scale_y, double centre_x, double centre_y,
                            double angle, unsigned color, int font, unsigned edge_color, int vertical,
                            const char* text) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  WideText wide{text, code};
  if (wide.failed(text)) return -1;
  return DrawRotatedWideTextToHandle(x, y, scale_x, scale_y, centre_x, centre_y, angle, color, font, edge_color,
                                     vertical, wide.get(), wide.units());
}

int DrawTextWithDefaultFont(int x, int y, const char* text, unsigned color, unsigned edge_color) {
  return DrawTextToHandle(x, y, text, color, kDefaultFontHandle, edge_color, 0);
}

int DrawFormattedText(int x, int y, unsigned color, const char* format, ...) {
  const int code = TextCodeOf(kDefaultFontHandle);
  const int unit = GetCharCodeUnitSize(code);
  if (code < 0 || unit <= 0 || !format) return -1;
  // The formatter counts its room in units of the output code: a text code of two- or four-byte units fits fewer.
  alignas(4) char buffer[kFormatBytes];
  va_list arguments;
  va_start(arguments, format);
  const int written =
      CodeFormatV(code, 0, GetApiCharCode(), GetWideCharCode(), buffer, kFormatBytes / unit, format, arguments);
  va_end(arguments);
  if (written < 0) return -1;
  return DrawTextToHandle(x, y, buffer, color, kDefaultFontHandle, 0, 0);
}

namespace {

/// The advance of the text in `font`, scaled across when `scale_x` is given. A length of 0 measures up to the
/// terminator, cut at `maxLength` when that is not negative.
[[nodiscard]] int MeasureWideText(const char16_t* text, int length, int maxLength, int font, int vertical,
                                  std::optional<double> scale_x) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  if (!text) return 0;
  if (length == 0) {
    while (text[length]) ++length;
    if (maxLength >= 0) length = std::min(length, maxLength);
    if (length == 0) return 0;
  }
  TextLayoutRequest measure;
  measure.font = data;
  measure.text = text;
  measure.length = length;
  measure.vertical = vertical;
  if (scale_x) {
    measure.scaled = 1;
    measure.scaleX = *scale_x;
    measure.scaleY = 1.0;
  }
  return LayoutText(measure);
}

}  // namespace

int GetWideTextWidthToHandle(const char16_t* text, int length, int maxLength, int font, int vertical) {
  return MeasureWideText(text, length, maxLength, font, vertical, std::nullopt);
}

int GetExtendWideTextWidthToHandle(double scale_x, const char16_t* text, int length, int maxLength, int font,
                                   int vertical) {
  return MeasureWideText(text, length, maxLength, font, vertical, scale_x);
}

int GetTextWidthToHandle(const char* text, int length, int font, int vertical) {
  const int code = TextCodeOf(font);
  if (code < 0) return -1;
  if (!text) return 0;
  if (length < 0) {
    WideText wide{text, code};
    if (wide.failed(text)) return -1;
    return GetWideTextWidthToHandle(wide.get(), 0, length, font, vertical);
  }
  // The first `length` units of the 8-bit text, cut there and measured whole.
  const int unit = GetCharCodeUnitSize(code);
  const int n = std::min(length, std::max(0, CodeStrLength(code, text)));
  const size_t bytes = static_cast<size_t>(n) * unit;
  char local[512];
  char* copy = local;
  char* heap = nullptr;
  if (bytes + 16 >= sizeof local) {
    heap = static_cast<char*>(MemAlloc(bytes + 16));
    if (!heap) return -1;
    copy = heap;
  }
  std::memcpy(copy, text, bytes);
  std::memset(copy + bytes, 0, 16);
  int result;
  {
    WideText wide{copy, code};
    // The copy ends after its n units; converted, they may be more UTF-16 units than n (four-byte ones beyond the
    // basic plane), and all of them are measured.
    result = wide.failed(copy) ? -1 : GetWideTextWidthToHandle(wide.get(), 0, wide.units(), font, vertical);
  }
  MemFree(heap);
  return result;
}

int GetTextWidthWithDefaultFont(const char* text, int length, int vertical) {
  return GetTextWidthToHandle(text, length, kDefaultFontHandle, vertical);
}

}  // namespace ReZev
