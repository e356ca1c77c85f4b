#pragma once

// A small RGBA canvas with the drawing steps the sample art is made of, and its PNG writer.

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

/// `c` with each channel scaled by `factor` (1 unchanged, below darker, above lighter), alpha kept.
Color Shade(Color c, double factor);
/// The colour `t` of the way from `a` to `b`.
Color Mix(Color a, Color b, double t);

/// A repeatable noise value in [0, 1) for a pixel and a seed, so every build draws the same art.
double Noise(int x, int y, uint32_t seed);

class Canvas {
 public:
  Canvas(int width, int height, Color fill = {0, 0, 0, 0});

  int width() const { return width_; }
  int height() const { return height_; }

  Color Get(int x, int y) const;
  /// Blends `c` over the pixel by its alpha; outside the canvas nothing happens.
  void Blend(int x, int y, Color c);
  void Set(int x, int y, Color c);

  void FillRect(int x, int y, int w, int h, Color c);
  /// A disc of radius `r` (half pixels count), blended.
  void FillDisc(double cx, double cy, double r, Color c);
  void FillEllipse(double cx, double cy, double rx, double ry, Color c);
  /// A rectangle whose pixels are `c` varied by noise of `amount` (0 to 1).
  void FillTextured(int x, int y, int w, int h, Color c, double amount, uint32_t seed);
  void Line(int x0, int y0, int x1, int y1, Color c);
  /// A vertical gradient from `top` to `bottom`.
  void Gradient(int x, int y, int w, int h, Color top, Color bottom);
  /// Copies `source`'s rectangle to (x, y), blending by alpha.
  void Draw(const Canvas& source, int sx, int sy, int w, int h, int x, int y);
  /// A one-pixel dark outline around every opaque pixel that touches a transparent one.
  void Outline(Color c);

  /// Writes the canvas as a PNG file with an alpha channel; false when it cannot be written.
  bool SavePng(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<Color> pixels_;
};

}  // namespace art
