// The triangle model: the rows and spans that the corners cover, and what each covered pixel becomes.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/raster_reference.h"

namespace test::raster {
namespace {

// Corner positions and texture coordinates are both held in this unit, so a step of 1 is a 2^18th
// of a pixel or of a texel.
constexpr int64_t kOne = 262144;  // 2^18

int64_t Whole(int64_t fixed) { return fixed / kOne; }  // toward zero

struct Point {
  int64_t x, y, u, v;
};

/// One side of the triangle as a list of straight stretches, walked one row per step.
struct Stretch {
  int64_t x, step, rows;
};

// The corners' y values differ by whole pixels, so the row count is exact. A level side gets step
// 0 instead of a division by zero. The start is passed apart from the corner because one stretch
// begins a unit beside it.
Stretch Between(const Point& from, const Point& to, int64_t start_x) {
  const int64_t rows = (to.y - from.y) / kOne;
  return {start_x, rows ? (to.x - start_x) / rows : 0, rows};
}

/// The edge X of a side at step k from the top.
int64_t SideX(const std::vector<Stretch>& side, int64_t k) {
  for (const Stretch& s : side) {
    if (k < s.rows) return s.x + k * s.step;
    k -= s.rows;
  }
  return side.back().x + k * side.back().step;
}

// The lower corner's row is not counted: a side from y 2 to y 5 has 3 steps, for rows 2, 3 and 4.
int64_t SideRows(const std::vector<Stretch>& side) {
  int64_t n = 0;
  for (const Stretch& s : side) n += s.rows;
  return n;
}

// Scales each channel by its byte of the brightness, dividing by 255 so that 255 leaves it
// unchanged; a 5-bit 31 at brightness 128 becomes 31 * 128 / 255 = 15. The 16-bit form first drops
// whatever lies above the colour word, while the 32-bit form keeps its top byte.
uint32_t Tint(int color_type, uint32_t bright, uint32_t colour) {
  const auto scale = [&](int channel, uint32_t v) { return v * ((bright >> (8 * channel)) & 0xFF) / 255; };
  if (color_type == 0) {
    colour &= 0xFFFF;
    return scale(2, colour >> 11) << 11 | scale(1, (colour >> 5) & 63) << 5 | scale(0, colour & 31);
  }
  return (colour & 0xFF000000u) | scale(2, (colour >> 16) & 0xFF) << 16 | scale(1, (colour >> 8) & 0xFF) << 8 |
         scale(0, colour & 0xFF);
}

// Turns one texel into a colour, an alpha and a form for RefCombine, or leaves the destination as
// it was. For a palette source the key is compared with the index, before the lookup, so two
// indexes of the same colour stay distinct.
void DrawTexel(uint32_t& dest, const RefImage& source, uint32_t pixel, bool graph, uint32_t t, int mode,
               int transparency, const RefState& state) {
  uint32_t colour = pixel, a = 0;
  RefForm form = RefForm::kOpaque;
  if (source.palette) {
    if (transparency && pixel == source.key) return;
    colour = source.entries[pixel];
  } else if (source.alpha) {
    a = source.color_type == 1 ? pixel >> 24 : (pixel >> 16) & 0xFF;
    if (transparency) {
      if (a == 0 && mode != 4) return;  // Multiply weighs an alpha-0 texel too: the product is black.
      form = a == 255 ? RefForm::kOpaque : RefForm::kAlpha;
    } else {
      form = RefForm::kAlpha;  // never a whole copy
    }
  } else if (transparency && pixel == source.key) {
    return;
  }
  dest = RefCombine(source.color_type, mode, state.param, state.bright, form, graph, t, colour, a, dest);
}

}  // namespace

void RefDrawTriangle(RefImage& dest, const RefImage* source, const RefVertex* vertices, int transparency,
                     const std::vector<uint8_t>& graph, const RefState& state, uint32_t colour) {
  if (dest.palette || dest.alpha) return;
  if (source && source->color_type != dest.color_type) return;
  // Without a usable key the draw counts as not transparent, which for an alpha source also means
  // that its alpha-0 texels are no longer skipped.
  if (source && !source->key_usable) transparency = 0;
  // The limit holds for texture coordinates too, even in a solid fill. It keeps corner differences
  // within 16384, so the products below, scaled by 2^18, stay exact in a double. Widening before
  // abs keeps the lowest int from overflowing.
  for (int i = 0; i < 3; ++i) {
    for (const int c : {vertices[i].x, vertices[i].y, vertices[i].u, vertices[i].v}) {
      if (std::abs(int64_t{c}) > 8192) return;
    }
  }
  // The exception for subtraction at parameter 0 is not asked for here, even with a palette
  // source.
  const int mode = RefEffectiveMode(state, false);
  if (mode < 0) return;

  Point p[3];
  // Positions are taken at pixel centres, texture coordinates at texel edges, so only x and y get
  // the half.
  for (int i = 0; i < 3; ++i) {
    p[i] = {vertices[i].x * kOne + kOne / 2, vertices[i].y * kOne + kOne / 2, vertices[i].u * kOne,
            vertices[i].v * kOne};
  }
  // The leftmost corner, the first one on a tie, anchors the texture mapping. The gradients are
  // truncated, so their error grows with the distance from it, and another anchor could pick other
  // texels.
  int a = 0;
  for (int i = 1; i < 3; ++i) {
    if (p[i].x < p[a].x) a = i;
  }
  const int b = a == 0 ? 1 : 0, c = a == 2 ? 1 : 2;
  const RefVertex &va = vertices[a], &vb = vertices[b], &vc = vertices[c];
  const int64_t dx1 = vb.x - va.x, dy1 = vb.y - va.y, du1 = vb.u - va.u, dv1 = vb.v - va.v;
  const int64_t dx2 = vc.x - va.x, dy2 = vc.y - va.y, du2 = vc.u - va.u, dv2 = vc.v - va.v;
  const int64_t d = dx2 * dy1 - dx1 * dy2;
  // Corners on one line have no gradients, and the side choices below rely on this case being
  // gone.
  if (d == 0) return;
  // Texture change per pixel, cut toward zero. Corners (0,0), (10,0), (0,10) with u 0, 3, 0 give d
  // = -100 and du_dx = -30 * 262144 / -100 = 78643; ten columns on, u is 786430, just short of
  // texel 3, so texel 2 is read.
  const auto gradient = [&](int64_t n) { return static_cast<int64_t>(std::trunc(double(n) * 262144.0 / double(d))); };
  const int64_t du_dx = gradient(du2 * dy1 - du1 * dy2), du_dy = gradient(du1 * dx2 - du2 * dx1);
  const int64_t dv_dx = gradient(dv2 * dy1 - dv1 * dy2), dv_dy = gradient(dv1 * dx2 - dv2 * dx1);
  const int64_t ax = Whole(p[a].x), ay = Whole(p[a].y), au = p[a].u, av = p[a].v;

  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int i, int j) { return p[i].y < p[j].y; });
  const Point &top = p[order[0]], &mid = p[order[1]], &bot = p[order[2]];
  std::vector<Stretch> left, right;
  bool left_restarts = false;  // the left side's lower stretch starts again at the middle vertex's row
  if (top.y == mid.y) {
    const Point& l = top.x > mid.x ? mid : top;
    const Point& r = top.x > mid.x ? top : mid;
    left = {Between(l, bot, l.x)};
    right = {Between(r, bot, r.x)};
  } else if (mid.y == bot.y) {
    const Point& l = mid.x > bot.x ? bot : mid;
    const Point& r = mid.x > bot.x ? mid : bot;
    left = {Between(top, l, top.x)};
    right = {Between(top, r, top.x)};
  } else {
    // The lean of the sides in x per row tells where the middle corner lies. With top (4,0),
    // middle (2,4) and bottom (6,8) the leans are -131072 and 65536, so the middle is on the left
    // and the left side gets two stretches.
    const double s_mid = double(mid.x - top.x) / (double(mid.y - top.y) / 262144.0);
    const double s_bot = double(bot.x - top.x) / (double(bot.y - top.y) / 262144.0);
    if (s_bot > s_mid) {
      left = {Between(top, mid, top.x), Between(mid, bot, mid.x)};
      right = {Between(top, bot, top.x)};
      left_restarts = true;
    } else {
      left = {Between(top, bot, top.x)};
      // The lower right stretch starts one unit past the middle corner's centre, and its step is
      // measured from there.
      right = {Between(top, mid, top.x), Between(mid, bot, mid.x + 1)};
    }
  }

  const int64_t x_lo = std::max(0, state.clip[0]), x_hi = std::min(dest.width, state.clip[2]);
  const int64_t y_lo = std::max(0, state.clip[1]), y_hi = std::min(dest.height, state.clip[3]);
  const int64_t steps = std::min(SideRows(left), SideRows(right));
  const uint32_t prepared = source ? 0 : Tint(dest.color_type, state.bright, colour);
  for (int64_t k = 0; k < steps; ++k) {
    // The restart matters when the top lies above row 0. From y -3 to a middle at 5 the upper
    // stretch has 8 rows, starting at Whole(-2.5) = -2 and ending at 5; the lower one then begins
    // at 5 again, where plain counting would give 6.
    const int64_t row = left_restarts && k >= left[0].rows ? Whole(mid.y) + (k - left[0].rows) : Whole(top.y) + k;
    if (row < y_lo || row >= y_hi) continue;
    const int64_t xl = Whole(SideX(left, k)), xr = Whole(SideX(right, k));
    // The right edge's pixel is drawn, while the clip's right bound is not.
    for (int64_t x = std::max(xl, x_lo); x <= xr && x < x_hi; ++x) {
      uint32_t& out = dest.At(int(x), int(row));
      if (!source) {
        // The colour is already tinted, so full brightness is passed to keep it from being tinted
        // twice.
        out = RefCombine(dest.color_type, mode, state.param, 0xFFFFFF, RefForm::kOpaque, false, 0, prepared, 0, out);
        continue;
      }
      const int64_t u = (x - ax) * du_dx + (row - ay) * du_dy + au;
      const int64_t v = (x - ax) * dv_dx + (row - ay) * dv_dy + av;
      // Texels outside the source are skipped, not clamped. The test precedes the division because
      // a slightly negative u would be cut to texel 0.
      if (u < 0 || v < 0 || u >= source->width * kOne || v >= source->height * kOne) continue;
      const int tx = int(u / kOne), ty = int(v / kOne);
      const bool with_graph = !graph.empty();
      const uint32_t t = with_graph ? state.graph_table[graph[size_t(ty) * source->width + tx]] : 0;
      DrawTexel(out, *source, source->At(tx, ty), with_graph, t, mode, transparency, state);
    }
  }
}

}  // namespace test::raster
