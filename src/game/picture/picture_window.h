#pragma once

#include <cstdint>

class Game_PictureSlot;

/// Shape kinds of a window picture; -1 draws the window skin.
enum PictureShape : int32_t {
  kShapeNone = -1,
  kShapeSquare = 0,
  kShapeLine = 1,
  kShapeCircle = 2,
  kShapeTriangle = 3,
  kShapeHorizontalGradient = 4,
  kShapeVerticalGradient = 5,
};

/// Triangle directions in `shapeValue`.
enum TriangleDirection : int32_t { kTriangleDown = 1, kTriangleLeft = 2, kTriangleRight = 3, kTriangleUp = 4 };

/// Draws a window picture into (x1, y1)-(x2, y2), game pixels, with the blend mode and bright colour already set:
/// the nine skin pieces (edges and centre stretched, or tiled with `windowFillMode`, the centre then turned by
/// `angle` radians) or the picture's shape in white, so that the bright colour gives it its colour. Every coordinate
/// is multiplied by `scale`.
void DrawPictureWindow(const Game_PictureSlot& picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t scale,
                       double angle);

/// A gradient code's colour: digits 5, 4, 3 (start) or 2, 1, 0 (end) of the six-digit code, each x 29, at most 255.
struct GradientColor {
  int32_t r, g, b;
};
[[nodiscard]] GradientColor GradientStart(int32_t code);
[[nodiscard]] GradientColor GradientEnd(int32_t code);
