#include "game/picture/picture_window.h"

#include <algorithm>
#include <cstdlib>

#include "game/picture/picture_slot.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_shapes.h"
#include "library/image/color_code.h"

namespace {

constexpr int32_t kSkinPieces = 9;
constexpr int32_t kGradientDigitStep = 29;

int32_t Digit(int32_t code, int32_t place) { return code % (place * 10) / place; }
int32_t DigitLevel(int32_t digit) { return std::clamp(digit * kGradientDigitStep, 0, 255); }

/// A piece stretched into a rectangle of game pixels.
void Stretch(int32_t piece, double x1, double y1, double x2, double y2, int32_t k) {
  ReZev::DrawStretchGraphF(static_cast<float>(x1 * k), static_cast<float>(y1 * k), static_cast<float>(x2 * k),
                           static_cast<float>(y2 * k), piece, 1);
}

void Tile(int32_t piece, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx, int32_t ty, int32_t k,
          double angle) {
  ReZev::DrawTiledGraph(x1 * k, y1 * k, x2 * k, y2 * k, tx, ty, k, angle, piece, 1);
}

/// (a mod 2m) / 2 with C remainders; a piece size of 0 tiles from the rectangle's corner.
int32_t HalfRest(int32_t a, int32_t m) { return m == 0 ? 0 : a % (2 * m) / 2; }

void DrawSkin(const Game_PictureSlot& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t k, double angle) {
  const auto& piece = p.patternGraphs;
  auto has = [&](int32_t i) { return static_cast<size_t>(i) < piece.size(); };
  const int32_t w = p.patternWidth, h = p.patternHeight;
  const struct {
    int32_t index, x1, y1, x2, y2;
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
    int32_t index, x1, y1, x2, y2, tx, ty;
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

void DrawGradient(int32_t code, bool horizontal, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t k) {
  const GradientColor a = GradientStart(code);
  const GradientColor b = GradientEnd(code);
  const int32_t n = (horizontal ? std::abs(X2 - X1) : std::abs(Y2 - Y1)) / k;
  auto band = [&](int32_t from, int32_t to, uint32_t colour) {
    if (horizontal) {
      ReZev::DrawRectangle(from, Y1, to, Y2, colour, 1);
    } else {
      ReZev::DrawRectangle(X1, from, X2, to, colour, 1);
    }
  };
  const int32_t origin = horizontal ? X1 : Y1;
  for (int32_t i = 0; i < n; ++i) {
    band(origin + i * k, origin + (i + 1) * k,
         ReZev::GetColorCode(a.r - i * (a.r - b.r) / n, a.g - i * (a.g - b.g) / n, a.b - i * (a.b - b.b) / n));
  }
  band(origin + n * k, horizontal ? X2 : Y2, ReZev::GetColorCode(b.r, b.g, b.b));
}

void DrawShape(const Game_PictureSlot& p, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t k) {
  const uint32_t white = ReZev::GetColorCode(255, 255, 255);
  const int fill = p.shapeFilled;
  switch (p.shapeMode) {
    case kShapeSquare:
      ReZev::DrawRectangle(X1, Y1, X2, Y2, white, fill);
      return;
    case kShapeLine:
      ReZev::DrawLine(X1, Y1, X2, Y2, white, fill);
      return;
    case kShapeCircle:
      ReZev::DrawOval((X1 + X2) / 2, (Y1 + Y2) / 2, std::abs(X2 - X1) / 2, std::abs(Y2 - Y1) / 2, white, fill, 1);
      return;
    case kShapeTriangle:
      switch (p.shapeValue) {
        case kTriangleDown:
          ReZev::DrawTriangle(X1, Y1, X2, Y1, (X1 + X2) / 2, Y2, white, fill);
          return;
        case kTriangleLeft:
          ReZev::DrawTriangle(X2, Y1, X2, Y2, X1, (Y1 + Y2) / 2, white, fill);
          return;
        case kTriangleRight:
          ReZev::DrawTriangle(X1, Y1, X1, Y2, X2, (Y1 + Y2) / 2, white, fill);
          return;
        case kTriangleUp:
          ReZev::DrawTriangle(X1, Y2, X2, Y2, (X1 + X2) / 2, Y1, white, fill);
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
  DrawShape(p, x1 * k, y1 * k, x2 * k, y2 * k, k);
}
