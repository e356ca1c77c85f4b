/*
 * Paints the title picture back to front: sky, sun, stars, clouds, two hills, houses, a nearer
 * hill, trees, a darkened foot and finally the title. Hill fills from its crest to the bottom of
 * the canvas, so each one hides what was painted below its line, and moving a call changes what
 * stands in front. BlockText draws the letters from a small bitmap table through Find.
 */
#include "title.h"

#include <cmath>
#include <cstring>

namespace art {

namespace {

// 5 x 7 letters, one row a byte, the highest of five bits on the left.
struct Glyph {
  char letter;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'I', {14, 4, 4, 4, 4, 4, 14}},      {'G', {14, 17, 16, 23, 17, 17, 15}},
    {'N', {17, 25, 21, 19, 17, 17, 17}}, {'R', {30, 17, 17, 30, 20, 18, 17}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'H', {17, 17, 17, 31, 17, 17, 17}},
};

// Matches the exact character, so lower case and spaces give null; BlockText then draws nothing
// but still moves on.
const Glyph* Find(char letter) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter) return &g;
  return nullptr;
}

}  // namespace

void BlockText(Canvas& c, std::string_view text, int cx, int y, int scale) {
  const int advance = 6 * scale;
  // A letter takes five columns and a gap of one, and the gap after the last letter does not
  // count. Three letters at scale 4 are 3 * 24 - 4 = 68 wide.
  const int width = static_cast<int>(text.size()) * advance - scale;
  int x = cx - width / 2;
  for (const char letter : text) {
    if (const Glyph* g = Find(letter)) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          // Column 0 tests bit 16 and column 4 bit 1.
          if (!(g->rows[row] & (16 >> col))) continue;
          const int px = x + col * scale, py = y + row * scale;
          // The shadow falls right and down, onto cells that are drawn later and so cover it.
          c.FillRect(px + scale / 3, py + scale / 3, scale, scale, {40, 20, 50, 200});  // drop shadow
          // Each row takes up the gradient where the row above ended, so the gold runs unbroken
          // down the letter.
          c.Gradient(px, py, scale, scale, Mix({255, 240, 170}, {250, 170, 60}, row / 7.0),
                     Mix({255, 240, 170}, {250, 170, 60}, (row + 1) / 7.0));
        }
      }
    }
    x += advance;
  }
}

namespace {

void Hill(Canvas& c, double base, double amplitude, double frequency, double phase, Color color) {
  for (int x = 0; x < c.width(); ++x) {
    // The weights 0.6 and 0.4 add up to 1, so the crest stays within the amplitude on either side
    // of the base.
    const double top =
        base - amplitude * (0.6 * std::sin(x * frequency + phase) + 0.4 * std::sin(x * frequency * 2.3 + phase * 1.7));
    for (int y = static_cast<int>(top); y < c.height(); ++y)
      c.Blend(x, y, Shade(color, 1.0 - (y - top) / c.height() * 0.5));
  }
}

}  // namespace

Canvas TitleImage(int width, int height, std::string_view title) {
  Canvas c(width, height, {0, 0, 0, 255});
  c.Gradient(0, 0, width, height * 2 / 3, {58, 70, 140}, {250, 170, 120});
  c.FillDisc(width * 0.72, height * 0.52, 70, {255, 220, 150, 60});
  c.FillDisc(width * 0.72, height * 0.52, 42, {255, 236, 180});
  for (int i = 0; i < 60; ++i) {
    const int sx = static_cast<int>(Noise(i, 1, 7) * width), sy = static_cast<int>(Noise(i, 2, 7) * height * 0.3);
    // The alpha runs from 80 to at most 230 and fits the byte.
    c.Blend(sx, sy, {255, 255, 255, static_cast<uint8_t>(80 + 150 * Noise(i, 3, 7))});
  }
  for (int i = 0; i < 5; ++i) {
    const double x = width * (0.1 + 0.2 * i), y = height * (0.2 + 0.06 * (i % 3));
    for (int k = 0; k < 5; ++k) c.FillEllipse(x + k * 14 - 28, y + (k % 2) * 4, 22, 8, {255, 220, 230, 70});
  }
  Hill(c, height * 0.62, 30, 0.012, 0.5, {90, 90, 150});
  Hill(c, height * 0.70, 22, 0.02, 2.0, {70, 120, 90});
  // Village roofs on the near hill.
  for (int i = 0; i < 6; ++i) {
    const int hx = static_cast<int>(width * 0.12 + i * 58 + 20 * Noise(i, 1, 3)), hy = static_cast<int>(height * 0.70);
    const Color roof = i % 2 ? Color{170, 70, 60} : Color{70, 90, 150};
    c.FillRect(hx, hy, 36, 22, {220, 200, 170});
    c.FillRect(hx + 14, hy + 8, 8, 14, {110, 70, 40});
    c.FillRect(hx + 4, hy + 6, 7, 6, {255, 220, 120});
    // The roof widens from the ridge down to the eaves.
    for (int r = 0; r < 16; ++r) c.FillRect(hx + 14 - r, hy - 16 + r, 8 + 2 * r, 1, Shade(roof, 1.1 - r * 0.02));
  }
  Hill(c, height * 0.82, 14, 0.03, 4.0, {50, 110, 60});
  for (int i = 0; i < 14; ++i) {
    const double tx = Noise(i, 4, 11) * width, ty = height * 0.80 + Noise(i, 5, 11) * height * 0.1;
    c.FillRect(static_cast<int>(tx) - 2, static_cast<int>(ty), 4, 14, {70, 45, 30});
    c.FillDisc(tx, ty - 4, 12, {40, 100, 50});
    c.FillDisc(tx - 3, ty - 8, 6, {70, 140, 70});
  }
  c.Gradient(0, height - 40, width, 40, {0, 0, 0, 0}, {0, 0, 0, 120});
  // The scale grows with the width: 640 gives 8, where 13 letters take 616 pixels and a 14th would
  // overrun the picture.
  BlockText(c, title, width / 2, height / 8, width / 80);
  return c;
}

}  // namespace art
