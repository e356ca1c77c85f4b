#include "game/picture/picture_window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "game/foundation/int_range.h"
#include "game/picture/picture_slot.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/image/color_code.h"

namespace {

constexpr int32_t kSkinPieces = 9;
constexpr int32_t kGradientDigitStep = 29;

[[nodiscard]] int32_t Digit(int32_t code, int32_t place) { return code % (place * 10) / place; }
[[nodiscard]] int32_t DigitLevel(int32_t digit) { return std::clamp(digit * kGradientDigitStep, 0, 255); }

/// A piece stretched into a rectangle of game pixels.
void Stretch(int32_t piece, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t k) {
  const auto at = [k](int64_t v) { return static_cast<float>(static_cast<double>(v) * k); };
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawStretchGraphF(at(x1), at(y1), at(x2), at(y2), piece, 1);
}

void Tile(int32_t piece, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t tx, int32_t ty, int32_t k,
          double angle) {
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawTiledGraph(Saturate(x1 * k), Saturate(y1 * k), Saturate(x2 * k), Saturate(y2 * k), tx, ty, k, angle,
                              piece, 1);
}

/// (a mod 2m) / 2 with C remainders; a piece size of 0 tiles from the rectangle's corner.
[[nodiscard]] int32_t HalfRest(int64_t a, int64_t m) { return m == 0 ? 0 : static_cast<int32_t>(a % (2 * m) / 2); }

void DrawSkin(const Game_PictureSlot& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t k, double angle) {
  const auto& piece = p.patternGraphs;
  auto has = [&](int32_t i) { return static_cast<size_t>(i) < piece.size(); };
  const int64_t w = p.patternWidth, h = p.patternHeight;
  const struct {
    int32_t index;
    int64_t x1, y1, x2, y2;
  } corners[] = {{0, x1, y1, x1 + w, y1 + h},
                 {2, x2 - w, y1, x2, y1 + h},
                 {6, x1, y2 - h, x1 + w, y2},
                 {8, x2 - w, y2 - h, x2, y2}};
  for (const auto& c : corners) {
    if (has(c.index)) Stretch(piece[static_cast<size_t>(c.index)], c.x1, c.y1, c.x2, c.y2, k);
  }
  const int32_t tyEdge = HalfRest(y2 - h - y1, h);
  const int32_t txEdge = HalfRest(x2 - w - x1, w);
  const struct {
    int32_t index;
    int64_t x1, y1, x2, y2;
    int32_t tx, ty;
    bool turns;
  } fills[] = {{3, x1, y1 + h, x1 + w, y2 - h, 0, tyEdge, false},
               {5, x2 - w, y1 + h, x2, y2 - h, 0, tyEdge, false},
               {1, x1 + w, y1, x2 - w, y1 + h, txEdge, 0, false},
               {4, x1 + w, y1 + h, x2 - w, y2 - h, txEdge, tyEdge, true},
               {7, x1 + w, y2 - h, x2 - w, y2, txEdge, 0, false}};
  for (const auto& f : fills) {
    if (!has(f.index)) continue;
    const int32_t graph = piece[static_cast<size_t>(f.index)];
    if (p.windowFillMode) {
      Tile(graph, f.x1, f.y1, f.x2, f.y2, f.tx, f.ty, k, f.turns ? angle : 0.0);
    } else {
      Stretch(graph, f.x1, f.y1, f.x2, f.y2, k);
    }
  }
}

/// Bands k window pixels wide from (X1, Y1) towards the far edge, each a step of the way from the start colour to
/// the end colour, and the rest in the end colour. Only the bands that reach into the draw area are drawn, so a
/// gradient far wider than the screen costs no more than one across it.
void DrawGradient(int32_t code, bool horizontal, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, int32_t k) {
  const GradientColor a = GradientStart(code);
  const GradientColor b = GradientEnd(code);
  const int64_t n = (horizontal ? std::abs(X2 - X1) : std::abs(Y2 - Y1)) / k;
  auto band = [&](int64_t from, int64_t to, uint32_t colour) {
    if (horizontal) {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawRectangle(Saturate(from), Saturate(Y1), Saturate(to), Saturate(Y2), colour, 1);
    } else {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawRectangle(Saturate(X1), Saturate(from), Saturate(X2), Saturate(to), colour, 1);
    }
  };
  const int64_t origin = horizontal ? X1 : Y1;
  ReZev::DrawRect area{};
  (void)ReZev::GetDrawClipArea(&area);  // A getter: always 0.
  const int64_t low = horizontal ? area.x1 : area.y1, high = horizontal ? area.x2 : area.y2;
  // Band i covers [origin + i k, origin + (i + 1) k); one band either side of the area is kept.
  const int64_t first = std::max<int64_t>(0, FloorDiv(low - origin, k) - 1);
  const int64_t last = std::min<int64_t>(n, FloorDiv(high - origin, k) + 2);
  for (int64_t i = first; i < last; ++i) {
    const auto step = [&](int32_t from, int32_t to) { return static_cast<int32_t>(from - i * (from - to) / n); };
    band(origin + i * k, origin + (i + 1) * k, ReZev::GetColorCode(step(a.r, b.r), step(a.g, b.g), step(a.b, b.b)));
  }
  band(origin + n * k, horizontal ? X2 : Y2, ReZev::GetColorCode(b.r, b.g, b.b));
}

void DrawShape(const Game_PictureSlot& p, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, int32_t k) {
  const uint32_t white = ReZev::GetColorCode(255, 255, 255);
  const int fill = p.shapeFilled;
  const int32_t x1 = Saturate(X1), y1 = Saturate(Y1), x2 = Saturate(X2), y2 = Saturate(Y2);
  const int32_t midX = Saturate((X1 + X2) / 2), midY = Saturate((Y1 + Y2) / 2);
  switch (p.shapeMode) {
    case kShapeSquare:
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawRectangle(x1, y1, x2, y2, white, fill);
      return;
    case kShapeLine:
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawLine(x1, y1, x2, y2, white, fill);
      return;
    case kShapeCircle:
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawOval(midX, midY, Saturate(std::abs(X2 - X1) / 2), Saturate(std::abs(Y2 - Y1) / 2), white, fill,
                            1);
      return;
    case kShapeTriangle:
      switch (p.shapeValue) {
        case kTriangleDown:
          // What fails to draw is missing from this frame only; the next frame draws it again.
          (void)ReZev::DrawTriangle(x1, y1, x2, y1, midX, y2, white, fill);
          return;
        case kTriangleLeft:
          // What fails to draw is missing from this frame only; the next frame draws it again.
          (void)ReZev::DrawTriangle(x2, y1, x2, y2, x1, midY, white, fill);
          return;
        case kTriangleRight:
          // What fails to draw is missing from this frame only; the next frame draws it again.
          (void)ReZev::DrawTriangle(x1, y1, x1, y2, x2, midY, white, fill);
          return;
        case kTriangleUp:
          // What fails to draw is missing from this frame only; the next frame draws it again.
          (void)ReZev::DrawTriangle(x1, y2, x2, y2, midX, y1, white, fill);
          return;
        default:
          return;
      }
    case kShapeHorizontalGradient:
    case kShapeVerticalGradient:
      DrawGradient(p.shapeValue, p.shapeMode == kShapeHorizontalGradient, X1, Y1, X2, Y2, k);
      return;
    default:
      return;
  }
}

}  // namespace

GradientColor GradientStart(int32_t code) {
  return {DigitLevel(Digit(code, 100000)), DigitLevel(Digit(code, 10000)), DigitLevel(Digit(code, 1000))};
}

GradientColor GradientEnd(int32_t code) {
  return {DigitLevel(Digit(code, 100)), DigitLevel(Digit(code, 10)), DigitLevel(Digit(code, 1))};
}

void DrawPictureWindow(const Game_PictureSlot& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t scale,
                       double angle) {
  const int32_t k = std::max(1, scale);
  if (p.shapeMode < 0) {
    static_assert(kSkinPieces == 9);
    DrawSkin(p, x1, y1, x2, y2, k, angle);
    return;
  }
  DrawShape(p, int64_t{x1} * k, int64_t{y1} * k, int64_t{x2} * k, int64_t{y2} * k, k);
}
