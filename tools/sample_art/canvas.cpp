/*
 * Draws simple shapes into an RGBA pixel buffer in memory and writes it out as a PNG. The shape
 * calls all end in Blend, which clips to the canvas and mixes by alpha, so they may run over the
 * edges and later calls lie on top of earlier ones. Reads outside the canvas give transparent
 * pixels, on which Draw and Outline rely.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

namespace {

// Rounds to the nearest whole number before limiting, so 227.5 becomes 228.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

}  // namespace

// Up to 1 the factor darkens towards black; above 1 it lightens towards white, which it reaches at
// 2. A channel of 200 gives 100 at 0.5 and 228 at 1.5. Alpha is kept.
Color Shade(Color c, double factor) {
  if (factor <= 1) return {Clamp(c.r * factor), Clamp(c.g * factor), Clamp(c.b * factor), c.a};
  const double t = factor - 1;
  return {Clamp(c.r + (255 - c.r) * t), Clamp(c.g + (255 - c.g) * t), Clamp(c.b + (255 - c.b) * t), c.a};
}

Color Mix(Color a, Color b, double t) {
  return {Clamp(a.r + (b.r - a.r) * t), Clamp(a.g + (b.g - a.g) * t), Clamp(a.b + (b.b - a.b) * t),
          Clamp(a.a + (b.a - a.a) * t)};
}

// A hash rather than a random generator: the same position and seed give the same value, so the
// pictures come out alike on every run. Results lie from 0 up to but not including 1.
double Noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

Canvas::Canvas(int width, int height, Color fill)
    : width_{width}, height_{height}, pixels_(static_cast<size_t>(width) * height, fill) {}

Color Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// Replaces the pixel outright, so unlike Blend it can also make a pixel transparent.
void Canvas::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::Blend(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a == 0) return;
  Color& d = pixels_[static_cast<size_t>(y) * width_ + x];
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  const double sa = c.a / 255.0, da = d.a / 255.0;
  // Colours are stored without alpha multiplied in, so the mix is divided by the resulting alpha.
  // Alpha 128 over alpha 128 gives about 0.752, stored as 192. The early returns keep this divisor
  // above zero.
  const double oa = sa + da * (1 - sa);
  const auto channel = [&](uint8_t s, uint8_t t) { return Clamp((s * sa + t * da * (1 - sa)) / oa); };
  d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), Clamp(oa * 255)};
}

void Canvas::FillRect(int x, int y, int w, int h, Color c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Blend(i, j, c);
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, Color c) {
  for (int j = static_cast<int>(std::floor(cy - ry)); j <= static_cast<int>(std::ceil(cy + ry)); ++j) {
    for (int i = static_cast<int>(std::floor(cx - rx)); i <= static_cast<int>(std::ceil(cx + rx)); ++i) {
      // Tests pixel centres, hence the 0.5. A disc of radius 1 at (2, 2) fills the four pixels
      // from (1, 1) to (2, 2).
      const double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Blend(i, j, c);
    }
  }
}

void Canvas::FillDisc(double cx, double cy, double r, Color c) { FillEllipse(cx, cy, r, r, c); }

void Canvas::FillTextured(int x, int y, int w, int h, Color c, double amount, uint32_t seed) {
  // An amount of 0.2 varies the brightness from 0.9 to just under 1.1. The noise follows canvas
  // positions, so adjoining areas with the same seed and colour join without a seam.
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Blend(i, j, Shade(c, 1 - amount / 2 + amount * Noise(i, j, seed)));
}

// Bresenham's method, with both end points drawn. From (0, 0) to (3, 1) it sets (0, 0), (1, 0),
// (2, 1) and (3, 1).
void Canvas::Line(int x0, int y0, int x1, int y1, Color c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  for (int err = dx + dy;;) {
    Blend(x0, y0, c);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Gradient(int x, int y, int w, int h, Color top, Color bottom) {
  // Dividing by h - 1 makes the last row exactly the bottom colour; a single row takes the top
  // colour and avoids dividing by zero.
  for (int j = 0; j < h; ++j) FillRect(x, y + j, w, 1, Mix(top, bottom, h > 1 ? j / double(h - 1) : 0));
}

void Canvas::Draw(const Canvas& source, int sx, int sy, int w, int h, int x, int y) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Blend(x + i, y + j, source.Get(sx + i, sy + j));
}

void Canvas::Outline(Color c) {
  // Neighbours are read from a copy, as otherwise new outline pixels would count as shape and the
  // outline would spread. Diagonal neighbours don't count.
  const Canvas before = *this;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (before.Get(x, y).a != 0) continue;
      const bool touches = before.Get(x - 1, y).a > 128 || before.Get(x + 1, y).a > 128 ||
                           before.Get(x, y - 1).a > 128 || before.Get(x, y + 1).a > 128;
      if (touches) Set(x, y, c);
    }
  }
}

bool Canvas::SavePng(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  std::vector<png_bytep> rows(static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // libpng reads the pixels in place, so Color must stay four bytes in the order red, green,
    // blue, alpha.
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(reinterpret_cast<const uint8_t*>(&pixels_[static_cast<size_t>(y) * width_]));
  }
  // libpng reports errors by jumping back here with a nonzero value, which leads to the else
  // branch. The rows are built beforehand so that no jump skips their clean-up.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // The file is closed first, even after a failure, and an error while closing also counts as a
  // failed save.
  return std::fclose(file) == 0 && ok;
}

}  // namespace art
