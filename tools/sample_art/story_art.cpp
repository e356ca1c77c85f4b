/*
 * Paints the window graphics, icons, shadow and story pictures, each into a new canvas that is
 * returned. The helpers at the top draw one motif onto a caller's canvas; with measures given as
 * fractions of a size, the same lantern and charm serve as 24-pixel icons and as large pictures.
 * Shapes the canvas has no call for are made by testing each pixel against a formula. Later
 * drawing covers earlier, and scattered details come from Noise with fixed seeds, so nothing is
 * kept between calls.
 */
#include "story_art.h"

#include <algorithm>
#include <cmath>

#include "title.h"

namespace art {
namespace {

constexpr double kPi = 3.14159265358979;

constexpr Color kFrameLight{200, 220, 255}, kFrameDark{40, 60, 120};
constexpr Color kInsideTop{30, 50, 110, 215}, kInsideBottom{10, 20, 60, 230};

// A rounded frame over the whole canvas: the translucent inside, a dark rim and a light inner line.
void Frame(Canvas& c, int radius) {
  const int w = c.width(), h = c.height();
  // Tells whether a pixel lies in the rounded rectangle `inset` pixels in, by its distance to the
  // nearest corner centre or the box between them. With w = h = 48 and radius 8 the box is 8 to
  // 39: (0, 20) is 8 away and inside, (0, 0) is 8 off both ways, 128 > 64, and outside. Each side
  // must be at least 2 * radius + 1, or clamp gets its limits in the wrong order.
  const auto inside = [&](int x, int y, int inset) {
    const int r = std::max(radius - inset, 1);
    const int cx = std::clamp(x, inset + r, w - 1 - inset - r), cy = std::clamp(y, inset + r, h - 1 - inset - r);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y, 0)) continue;
      // The first inset a pixel fails picks its ring, so the tests must go from the outside in:
      // one dark pixel, two light, one dark, then the gradient.
      if (!inside(x, y, 1)) {
        c.Set(x, y, kFrameDark);
      } else if (!inside(x, y, 3)) {
        c.Set(x, y, Mix(kFrameLight, {255, 255, 255}, 0.3 * (1.0 - static_cast<double>(y) / h)));
      } else if (!inside(x, y, 4)) {
        c.Set(x, y, kFrameDark);
      } else {
        c.Set(x, y, Mix(kInsideTop, kInsideBottom, static_cast<double>(y) / h));
      }
    }
  }
}

void Glow(Canvas& c, double cx, double cy, double radius, Color color) {
  // Eight discs on top of each other, largest and faintest first, so the light builds up towards
  // the centre. An alpha of 150 gives 150 * 1 / 16 = 9 for the outer disc and 75 for the
  // innermost.
  for (int i = 8; i >= 1; --i) {
    Color ring = color;
    ring.a = static_cast<uint8_t>(color.a * (9 - i) / 16);
    c.FillDisc(cx, cy, radius * i / 8.0, ring);
  }
}

void Star(Canvas& c, double cx, double cy, double outer, double inner, Color color) {
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The quarter turn puts angle 0 straight up, so that one point of the star does too.
      const double angle = std::atan2(dy, dx) + kPi / 2;
      // fmod keeps the sign of its argument; adding 100 whole turns makes it positive without
      // changing the fraction. Squaring `t` below curves the sides inwards.
      const double t = std::fabs(std::fmod(angle * 5 / (2 * kPi) + 100.0, 1.0) - 0.5) * 2;  // 1 at a point
      if (std::hypot(dx, dy) <= inner + (outer - inner) * t * t) c.Blend(x, y, color);
    }
  }
}

void Heart(Canvas& c, double cx, double cy, double size, Color color) {
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const double u = (x + 0.5 - cx) / size, v = -(y + 0.5 - cy) / size;
      // The heart curve, negative inside. `v` is flipped because y grows downwards: (1, 1) gives 1
      // - 1 = 0, on the edge of a lobe, while (1, -1) gives 1 + 1 = 2, outside beside the tip.
      const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
      if (f <= 0) c.Blend(x, y, color);
    }
  }
}

// A lantern of `s` pixels: a ring on top, a dark cap and base, and a glowing glass between.
void Lantern(Canvas& c, double cx, double cy, double s) {
  Glow(c, cx, cy + s * 0.05, s * 0.55, {255, 200, 90, 150});
  c.FillEllipse(cx, cy - s * 0.42, s * 0.1, s * 0.08, {90, 70, 50});
  c.FillEllipse(cx, cy - s * 0.42, s * 0.05, s * 0.04, {0, 0, 0, 0});
  c.FillRect(static_cast<int>(cx - s * 0.2), static_cast<int>(cy - s * 0.34), static_cast<int>(s * 0.4),
             static_cast<int>(s * 0.1), {80, 60, 45});
  c.Gradient(static_cast<int>(cx - s * 0.16), static_cast<int>(cy - s * 0.24), static_cast<int>(s * 0.32),
             static_cast<int>(s * 0.46), {255, 240, 170}, {250, 150, 50});
  c.FillEllipse(cx, cy, s * 0.06, s * 0.11, {255, 255, 230});
  // The offsets are left edges: the right bar starts at 0.13 and is 0.03 wide, so it ends at 0.16,
  // level with the glass. At 24 pixels that width is 0.72 and would truncate to 0, so the max
  // keeps the bars visible.
  for (const double side : {-0.16, 0.13}) {
    c.FillRect(static_cast<int>(cx + s * side), static_cast<int>(cy - s * 0.24),
               std::max(1, static_cast<int>(s * 0.03)), static_cast<int>(s * 0.46), {90, 70, 50});
  }
  c.FillRect(static_cast<int>(cx - s * 0.22), static_cast<int>(cy + s * 0.22), static_cast<int>(s * 0.44),
             static_cast<int>(s * 0.1), {80, 60, 45});
}

// A charm of `s` pixels: a red pouch with a gold cord and a knot.
void Charm(Canvas& c, double cx, double cy, double s) {
  Glow(c, cx, cy, s * 0.5, {255, 150, 180, 110});
  c.FillEllipse(cx, cy + s * 0.08, s * 0.26, s * 0.3, {200, 40, 60});
  c.FillEllipse(cx - s * 0.07, cy - s * 0.02, s * 0.08, s * 0.14, {240, 110, 120});
  c.FillRect(static_cast<int>(cx - s * 0.2), static_cast<int>(cy - s * 0.2), static_cast<int>(s * 0.4),
             static_cast<int>(s * 0.07), {240, 200, 80});
  c.FillDisc(cx, cy - s * 0.3, s * 0.08, {240, 200, 80});
  c.FillDisc(cx, cy - s * 0.3, s * 0.035, {180, 130, 40});
  Star(c, cx, cy + s * 0.12, s * 0.12, s * 0.05, {255, 230, 150});
}

// A crystal of `s` pixels: facets in light and deep blue around a bright core.
void Crystal(Canvas& c, double cx, double cy, double s, double brightness) {
  // The glow's alpha is capped before the cast, since a brightness above 1.7 would no longer fit
  // in a byte.
  Glow(c, cx, cy, s * 0.6, {150, 220, 255, static_cast<uint8_t>(std::min(255.0, 150 * brightness))});
  const struct {
    double x0, y0, x1, y1, x2, y2;
    Color color;
  } facets[] = {
      {0, -0.45, -0.22, 0, 0, 0.45, {120, 190, 255}},
      {0, -0.45, 0.22, 0, 0, 0.45, {70, 130, 230}},
      {0, -0.45, -0.1, 0, 0.1, 0, {200, 240, 255}},
      {0, 0.45, -0.1, 0, 0.1, 0, {90, 160, 240}},
  };
  for (const auto& f : facets) {
    for (int y = 0; y < c.height(); ++y) {
      for (int x = 0; x < c.width(); ++x) {
        const double px = (x + 0.5 - cx) / s, py = (y + 0.5 - cy) / s;
        const auto edge = [&](double ax, double ay, double bx, double by) {
          return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        };
        const double e0 = edge(f.x0, f.y0, f.x1, f.y1), e1 = edge(f.x1, f.y1, f.x2, f.y2),
                     e2 = edge(f.x2, f.y2, f.x0, f.y0);
        // A pixel is in the triangle when it lies on the same side of all three edges. Both signs
        // are accepted because the facets are not all listed in the same turning direction.
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
          c.Blend(x, y, Shade(f.color, 0.8 + 0.3 * brightness));
      }
    }
  }
  c.FillDisc(cx - s * 0.05, cy - s * 0.15, s * 0.04, {255, 255, 255, 220});
}

}  // namespace

Canvas WindowSkin() {
  Canvas c(48, 48);
  Frame(c, 8);
  return c;
}

Canvas MessagePanel() {
  Canvas c(632, 180);
  Frame(c, 12);
  return c;
}

Canvas MessageCursor() {
  Canvas c(16, 16 * kMessageCursorRows);
  for (int row = 0; row < kMessageCursorRows; ++row) {
    // Gives 0, 1, 2, 1 for the four frames, so the arrow goes down and back without a jump when
    // the animation repeats.
    const int bob = row < kMessageCursorRows / 2 ? row : kMessageCursorRows - row;
    for (int y = 0; y < 7; ++y) c.FillRect(3 + y, row * 16 + 4 + y + bob, 10 - 2 * y, 1, {255, 230, 140});
    c.FillRect(3, row * 16 + 4 + bob, 10, 1, {255, 255, 220});
  }
  return c;
}

Canvas ChoiceCursor() {
  Canvas c(24, 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      // The distance outside the box from 4 to 19, zero within it, which rounds the corners: (0,
      // 0) is 5.7 away and stays empty, (0, 10) is 4 away and belongs to the rim.
      const double dx = std::max({0.0, 4.0 - x, x - 19.0}), dy = std::max({0.0, 4.0 - y, y - 19.0});
      const double d = std::hypot(dx, dy);
      if (d > 4.0) continue;
      const bool rim = d > 2.5;
      c.Set(x, y, rim ? Color{255, 230, 150, 220} : Color{255, 210, 120, 90});
    }
  }
  return c;
}

Canvas Icon(int number) {
  Canvas c(24, 24);
  switch (number) {
    case 1:
      Star(c, 12, 12.5, 11, 4.5, {255, 220, 80});
      Star(c, 12, 12.5, 6, 2.5, {255, 250, 200});
      break;
    case 2:
      Lantern(c, 12, 12, 24);
      break;
    case 3:
      Charm(c, 12, 12, 24);
      break;
    // Every number but 1 to 3 gives the heart, so raising kIconCount without a new case repeats
    // it.
    default:
      Heart(c, 12, 11, 9, {230, 60, 90});
      Heart(c, 10, 9, 4, {255, 150, 170});
      break;
  }
  c.Outline({30, 20, 30, 200});
  return c;
}

Canvas ShadowSheet() {
  Canvas c(3 * 32, 4 * 16);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      for (int k = 4; k >= 1; --k) c.FillEllipse(col * 32 + 16, row * 16 + 9, 3.5 * k, 1.4 * k, {0, 0, 0, 30});
    }
  }
  return c;
}

Canvas MemoryStoneSheet() {
  Canvas c(3 * 32, 4 * 48);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      const double x = col * 32 + 16, y = row * 48 + 28;
      c.FillEllipse(x, y + 14, 12, 4, {60, 60, 70});
      // The brightness goes 0.6, 0.9, 1.2 over the columns; the rows are all alike.
      Crystal(c, x, y, 30, 0.6 + 0.3 * col);
    }
  }
  return c;
}

Canvas LanternPicture() {
  Canvas c(128, 128);
  Lantern(c, 64, 68, 120);
  return c;
}

Canvas CharmPicture() {
  Canvas c(128, 128);
  Charm(c, 64, 68, 120);
  return c;
}

Canvas CrystalPicture() {
  Canvas c(160, 160);
  Crystal(c, 80, 80, 150, 1.0);
  for (int i = 0; i < 12; ++i) {
    // Twelve stars 30 degrees apart, 62 to 72 pixels out; with their own 5 they reach at most 157
    // of the 160.
    const double a = i * kPi / 6, r = 62 + 10 * Noise(i, 0, 5);
    Star(c, 80 + r * std::cos(a), 80 + r * std::sin(a), 5, 1.5, {220, 245, 255, 200});
  }
  return c;
}

Canvas EndingPicture() {
  Canvas c(640, 480, {0, 0, 0, 255});
  c.Gradient(0, 0, 640, 360, {10, 14, 40}, {60, 50, 110});
  for (int i = 0; i < 140; ++i) {
    // `i` picks the star and the second argument the property, 1 and 2 for its place and 3 for its
    // alpha, so the values don't move together.
    const int x = static_cast<int>(Noise(i, 1, 21) * 640), y = static_cast<int>(Noise(i, 2, 21) * 300);
    c.Blend(x, y, {255, 255, 240, static_cast<uint8_t>(90 + 160 * Noise(i, 3, 21))});
  }
  Glow(c, 500, 90, 60, {255, 250, 220, 120});
  c.FillDisc(500, 90, 26, {255, 250, 225});
  // Hills with the village's lit windows, and the crystal's light rising from the cave on the left.
  for (int x = 0; x < 640; ++x) {
    const double top = 330 - 26 * std::sin(x * 0.011 + 0.7) - 12 * std::sin(x * 0.031);
    c.Gradient(x, static_cast<int>(top), 1, 480 - static_cast<int>(top), {40, 60, 70}, {10, 20, 25});
  }
  for (int i = 0; i < 7; ++i) {
    const int hx = 260 + i * 48, hy = 318 + static_cast<int>(10 * Noise(i, 4, 9));
    c.FillRect(hx, hy, 30, 18, {50, 45, 60});
    // The roof widens by a pixel a side: from 8 at the ridge to 8 + 22 = 30 just above the wall,
    // the house's full width.
    for (int r = 0; r < 12; ++r) c.FillRect(hx + 11 - r, hy - 12 + r, 8 + 2 * r, 1, {70, 50, 70});
    c.FillRect(hx + 5, hy + 5, 6, 5, {255, 210, 110});
  }
  // The beam gets wider and stronger downwards, its alpha going from 10 to 69, so it seems to fade
  // as it rises from the crystal drawn over its foot.
  for (int y = 0; y < 340; ++y) {
    const double spread = 10 + y * 0.02;
    c.FillRect(static_cast<int>(110 - spread), y, static_cast<int>(2 * spread), 1,
               {150, 220, 255, static_cast<uint8_t>(10 + y * 60 / 340)});
  }
  Crystal(c, 110, 352, 40, 1.0);
  BlockText(c, "THE END", 320, 150, 8);
  return c;
}

Canvas CavePanorama() {
  Canvas c(640, 480, {0, 0, 0, 255});
  c.Gradient(0, 0, 640, 480, {8, 10, 30}, {30, 20, 60});
  for (int i = 0; i < 220; ++i) {
    const double x = Noise(i, 1, 31) * 640, y = Noise(i, 2, 31) * 480, r = 1 + 2.5 * Noise(i, 3, 31);
    const Color glow = Noise(i, 4, 31) < 0.5 ? Color{120, 200, 255, 160} : Color{200, 140, 255, 140};
    c.FillDisc(x, y, r, glow);
  }
  return c;
}

Canvas CaveFog() {
  Canvas c(640, 480);
  // A coarse noise grid of 40 x 30 cells, smoothed between its corners and wrapped at the image's edges.
  const auto grid = [](int gx, int gy) { return Noise((gx + 40) % 40, (gy + 30) % 30, 41); };
  const auto smooth = [&](double x, double y) {
    const int gx = static_cast<int>(x), gy = static_cast<int>(y);
    const double fx = x - gx, fy = y - gy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = grid(gx, gy) + (grid(gx + 1, gy) - grid(gx, gy)) * sx;
    const double bottom = grid(gx, gy + 1) + (grid(gx + 1, gy + 1) - grid(gx, gy + 1)) * sx;
    return top + (bottom - top) * sy;
  };
  // Each sine makes a whole number of turns over 640 and 480, so the waves meet at the edges too;
  // a new size must change those numbers and the grid together.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Drifting bands of mist from two waves, broken up by the smoothed noise.
      const double wave = std::sin(x * 2 * kPi / 640 * 2 + std::sin(y * 2 * kPi / 480) * 1.5) *
                          std::sin(y * 2 * kPi / 480 * 3 + x * 2 * kPi / 640);
      const double grain = smooth(x / 16.0, y / 16.0);
      // Without the clamp the sum runs from -0.41 to 0.89. Cutting off the negative part leaves
      // clear gaps in the mist and keeps the alpha cast below in range.
      const double density = std::clamp(0.15 + 0.35 * wave + 0.6 * (grain - 0.35), 0.0, 1.0);
      c.Set(x, y, {205, 220, 240, static_cast<uint8_t>(density * 210)});
    }
  }
  return c;
}

}  // namespace art
