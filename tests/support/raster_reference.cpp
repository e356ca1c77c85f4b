/*
 * Works out, pixel by pixel, what drawing an image leaves in the destination. The plain, scaled
 * and rotated blits settle the mode once, walk the pixels, and pass those inside the clip area to
 * `DrawOne`, which resolves palette, key and alpha before `RefCombine` computes the colour.
 * Rounding differs between modes, colour depths and sets of weights, so an expression must not be
 * replaced by one that is only mathematically equal. No state is kept between calls.
 */
#include "support/raster_reference.h"

#include <algorithm>
#include <cmath>

namespace test::raster {
namespace {

// Scales by r/255, so r = 255 leaves v as it is; P(128, 100) is 12800 / 255 = 50.
int64_t P(int64_t r, int64_t v) { return r * v / 255; }
int64_t Q(int64_t p, int64_t x) { return p * x / 255; }  // C++ division truncates toward zero.
// Rounds down for negative `a` too, given a positive `b`: FloorDiv(-5, 4) is -2, where plain
// division gives -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Signed, since blends use differences below zero, and 64 bits wide, since a channel times three
// weights can reach 255^4, more than 32 bits hold.
struct Channels {
  int64_t c[3];  // blue, green, red
};

Channels Split(int color_type, uint32_t word) {
  if (color_type == 1) return {{word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF}};
  return {{word & 31, (word >> 5) & 63, (word >> 11) & 31}};
}

// Does not mask: a channel above its width would spill into the next one.
uint32_t Join(int color_type, const Channels& ch) {
  if (color_type == 1) return uint32_t(ch.c[0] | ch.c[1] << 8 | ch.c[2] << 16);
  return uint32_t(ch.c[0] | ch.c[1] << 5 | ch.c[2] << 11);
}

uint32_t BrightByte(uint32_t bright, int channel) { return (bright >> (8 * channel)) & 0xFF; }

}  // namespace

// Blue saturates exactly. Green and red are added as halves, and their low bit is the OR of both
// low bits and the carry from the channel below, so 3 + 5 without a carry gives 2 * (1 + 2) + 1 =
// 7, not 8.
uint32_t RefPackedAdd32(uint32_t d, uint32_t t) {
  uint32_t out = 0, carry = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t dc = (d >> 8 * i) & 0xFF, tc = (t >> 8 * i) & 0xFF;
    uint32_t v;
    if (i == 0) {
      v = std::min(255u, dc + tc);
      carry = dc + tc > 255;
    } else {
      const uint32_t half = (dc >> 1) + (tc >> 1);
      if (half > 127) {
        v = 255;
        carry = 1;
      } else {
        v = 2 * half + ((dc & 1) | (tc & 1) | carry);
        carry = 0;
      }
    }
    out |= v << 8 * i;
  }
  // Red's carry ends up in bit 24; the top bytes of both operands are dropped.
  return out | carry << 24;
}

// Above blue, the low bit tells only whether the channel below stayed at or above zero; the
// operands' own low bits are lost. Green 8 - 4 gives 2 * (4 - 2) + 1 = 5 when blue did not borrow,
// and 4 when it did.
uint32_t RefPackedSub32(uint32_t d, uint32_t t) {
  uint32_t out = 0, kept = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t dc = (d >> 8 * i) & 0xFF, tc = (t >> 8 * i) & 0xFF;
    uint32_t v;
    if (i == 0) {
      kept = dc >= tc;
      v = kept ? dc - tc : 0;
    } else if ((dc >> 1) >= (tc >> 1)) {
      v = 2 * ((dc >> 1) - (tc >> 1)) + kept;
      kept = 1;
    } else {
      v = 0;
      kept = 0;
    }
    out |= v << 8 * i;
  }
  return out;
}

uint32_t RefPackedAdd16(uint32_t d, uint32_t t) {
  const uint32_t db = d & 31, dg = (d >> 5) & 63, dr = (d >> 11) & 31;
  const uint32_t tb = t & 31, tg = (t >> 5) & 63, tr = (t >> 11) & 31;
  const uint32_t blue = std::min(31u, db + tb), kb = db + tb > 31;
  const uint32_t hg = (dg >> 1) + (tg >> 1), lg = (dg & 1) | (tg & 1) | kb;
  // An overflowing green keeps its low bit: 40 + 40 gives 62, or 63 if blue carried. Red, in
  // contrast, goes straight to 31.
  const uint32_t green = hg > 31 ? 62 + lg : 2 * hg + lg, kg = hg > 31;
  const uint32_t hr = (dr >> 1) + (tr >> 1);
  const uint32_t red = hr > 15 ? 31 : 2 * hr + ((dr & 1) | (tr & 1) | kg);
  return blue | green << 5 | red << 11;
}

uint32_t RefPackedSub16(uint32_t d, uint32_t t) {
  const uint32_t db = d & 31, dg = (d >> 5) & 63, dr = (d >> 11) & 31;
  const uint32_t tb = t & 31, tg = (t >> 5) & 63, tr = (t >> 11) & 31;
  const uint32_t blue = db >= tb ? db - tb : 0;
  const bool green_kept = (dg >> 1) >= (tg >> 1);
  // Green takes no bit from blue and so is always even: 41 - 10 gives 2 * (20 - 5) = 30. Red does
  // take one from green, so 8 - 8 gives 1 when green was kept.
  const uint32_t green = green_kept ? 2 * ((dg >> 1) - (tg >> 1)) : 0;
  const uint32_t red = (dr >> 1) >= (tr >> 1) ? 2 * ((dr >> 1) - (tr >> 1)) + green_kept : 0;
  return blue | green << 5 | red << 11;
}

// Returns the new destination word. `p`, `t` and `a` are the weights of parameter, graph and
// alpha; `t` counts only with `graph` set and `a` only in the alpha form.
uint32_t RefCombine(int color_type, int mode, int p, uint32_t bright, RefForm form, bool graph, uint32_t t,
                    uint32_t colour, uint32_t a, uint32_t dest) {
  const bool white = (bright & 0xFFFFFF) == 0xFFFFFF;
  const bool alpha = form == RefForm::kAlpha;
  const Channels raw = Split(color_type, colour);
  const Channels d = Split(color_type, dest);
  const int64_t widths[3] = {color_type == 1 ? 8 : 5, color_type == 1 ? 8 : 6, color_type == 1 ? 8 : 5};
  const bool param_mode = mode == 1 || mode == 2 || mode == 3 || mode == 10 || mode == 11;

  // Source after inversion and tint.
  Channels s{}, c{};
  for (int i = 0; i < 3; ++i) {
    const int64_t max = (int64_t{1} << widths[i]) - 1;
    // Inversion comes before the tint. `c` keeps the untinted channel, which two of the 16-bit
    // cases below need.
    c.c[i] = mode == 10 ? max - raw.c[i] : raw.c[i];
    s.c[i] = white ? c.c[i] : P(BrightByte(bright, i), c.c[i]);
  }

  // A plain copy takes the whole word, so at 32 bits the top byte comes from the source; the
  // blends further down keep the destination's.
  if (mode == 0 && !graph && !alpha && white) {
    return color_type == 1 ? colour : (colour & 0xFFFF);
  }

  Channels out{};
  if (color_type == 1) {
    // `w` is the product of the `k` weights present, and `one` is 256^k. A weight of 255 therefore
    // falls just short of full: 255 drawn over 0 gives 255 * 255 / 256 = 254.
    int64_t w = 1, k = 0;
    if (param_mode) w *= p, ++k;
    if (graph) w *= t, ++k;
    if (alpha) w *= a, ++k;
    const int64_t n = 8 * k, one = int64_t{1} << n;
    const auto blend = [&](int64_t x, int64_t dc) { return dc + FloorDiv((x - dc) * w, one); };
    for (int i = 0; i < 3; ++i) {
      const int64_t sc = s.c[i], dc = d.c[i];
      switch (mode) {
        case 0:
          out.c[i] = k == 0 ? sc : blend(sc, dc);
          break;
        case 1:
        case 10:
          out.c[i] = blend(sc, dc);
          break;
        case 11:
          out.c[i] = blend(sc * dc / 256, dc);
          break;
        case 4:
          out.c[i] = sc * w * dc / (one * 256);
          break;
        default:
          // The parameter alone is divided by 255, but with further weights each counts as 256ths.
          // For a channel of 255, p = 255 gives 255, while p and t both at 255 give 253.
          out.c[i] = k == 1 ? P(p, sc) : sc * w / one;
          break;  // the amount of modes 2 and 3
      }
    }
    const uint32_t word = Join(1, out);
    // Here the top byte is replaced as well: the sum leaves red's carry there, the difference 0.
    if (mode == 2) return RefPackedAdd32(dest, word);
    if (mode == 3) return RefPackedSub32(dest, word);
    return (dest & 0xFF000000u) | word;
  }

  for (int i = 0; i < 3; ++i) {
    const int64_t sc = s.c[i], dc = d.c[i], bits = widths[i];
    const auto weigh = [&](int64_t x) {
      // ((x - d) * factors + 2^n * d) >> n over the factors present.
      int64_t w = 1, n = 0;
      if (param_mode) w *= p, n += 8;
      if (graph) w *= t, n += 8;
      if (alpha) w *= a, n += 8;
      return FloorDiv((x - dc) * w + (dc << n), int64_t{1} << n);
    };
    switch (mode) {
      case 0: {
        int64_t w = 1, n = 0;
        if (graph) w *= t, n += 8;
        if (alpha) w *= a, n += 8;
        out.c[i] = n == 0 ? sc : FloorDiv((sc - dc) * w + (dc << n), int64_t{1} << n);
        break;
      }
      case 1:
      case 10:
      case 11: {
        const int64_t x = mode == 11 ? (sc * dc) >> bits : sc;
        // The parameter alone divides by 255 and truncates toward zero, so p = 255 reaches `x`
        // exactly. From 10 toward 5 with p = 128 the change is -640 / 255 = -2, giving 8; rounding
        // down would give 7.
        if (!graph && !alpha) {
          out.c[i] = dc + Q(p, x - dc);
        } else if (mode == 11 && alpha && !graph && white && i == 1) {
          // This green product keeps five more bits, shifted by 1 and not 6, so the destination is
          // scaled by 32 and the final shift is 5 + 8 + 8 = 21. For 21 * 21 it holds 220 / 32, or
          // 6.875, where `x` holds 6.
          const int64_t fine = (c.c[i] * dc) >> 1;
          out.c[i] = FloorDiv((fine - 32 * dc) * a * p + (dc << 21), int64_t{1} << 21);
        } else {
          out.c[i] = weigh(x);
        }
        break;
      }
      case 4: {
        int64_t w = 1, n = 0;
        if (graph) w *= t, n += 8;
        if (alpha) w *= a, n += 8;
        // One shift at the end, so nothing is rounded between the factors.
        out.c[i] = (sc * w * dc) >> (bits + n);
        break;
      }
      default: {
        int64_t x;
        if (!graph && !alpha) {
          x = sc;
        } else if (graph && !alpha) {
          x = (sc * t) >> 8;
        } else if (!graph) {
          // With alpha and no graph the weight comes before the tint, and the order shows: 31 with
          // alpha 200 and brightness 128 gives 24, then 12. Tinting first would give 15, then 11.
          x = (c.c[i] * a) >> 8;
          if (!white) x = P(BrightByte(bright, i), x);
        } else {
          x = (sc * t * a) >> 16;
        }
        out.c[i] = P(p, x);
      }
    }
  }
  const uint32_t word = Join(0, out);
  if (mode == 2) return RefPackedAdd16(dest, word);
  if (mode == 3) return RefPackedSub16(dest, word);
  return word;
}

// Returns -1 when nothing is to be drawn. Modes 10 and 11 have no shortcut, not even for a
// parameter of 0 or 255.
int RefEffectiveMode(const RefState& state, bool stretched_palette_source) {
  const int p = state.param;
  switch (state.mode) {
    case 0:
    case 4:
    case 10:
    case 11:
      return state.mode;
    case 1:
      return p == 0 ? -1 : p == 255 ? 0 : 1;
    case 2:
      return p == 0 ? -1 : 2;
    case 3:
      // Subtracting 0 is not always without effect: the packed subtraction turns a 32-bit green of
      // 8 into 9. A stretched palette source therefore still draws with parameter 0.
      return p == 0 && !stretched_palette_source ? -1 : 3;
    default:
      return -1;
  }
}

namespace {

// How the source is visited. `DrawOne` uses it to decide how alpha is treated, and `EffectiveMode`
// to pick out the stretched palette source.
enum class Walk { kPlainPixels, kPlainRunMap, kScaled, kTurned };

int EffectiveMode(const RefState& state, const RefImage& source, Walk walk) {
  return RefEffectiveMode(state, walk == Walk::kScaled && source.palette);
}

/// Draws one source pixel over one destination pixel, or leaves it.
void DrawOne(uint32_t& dest, const RefImage& source, uint32_t pixel, uint8_t graph_byte, bool graph, int mode,
             int transparency, Walk walk, const RefState& state) {
  const bool white = (state.bright & 0xFFFFFF) == 0xFFFFFF;
  const uint32_t t = graph ? state.graph_table[graph_byte] : 0;
  uint32_t colour = pixel, a = 0;
  RefForm form = RefForm::kOpaque;
  if (source.palette) {
    // With a palette the key is an index, compared before the lookup; another entry of the same
    // colour is still drawn.
    if (transparency && pixel == source.key) return;
    colour = source.entries[pixel];
  } else if (source.alpha) {
    a = source.color_type == 1 ? pixel >> 24 : (pixel >> 16) & 0xFF;
    // The run map skips alpha 0 even when transparency is off.
    if (transparency || walk == Walk::kPlainRunMap) {
      // A multiply tested pixel by pixel, unscaled or turned, has no skip: weighted by alpha 0 the product is black.
      const bool tested = walk == Walk::kPlainPixels || walk == Walk::kTurned;
      if (a == 0 && !(tested && mode == 4)) return;
      // Full alpha is drawn as opaque, because as a weight 255 would count as 255/256 and let some
      // of the destination through.
      form = a == 255 ? RefForm::kOpaque : RefForm::kAlpha;
    } else {
      // Without transparency only the unweighted, untinted copy ignores alpha; otherwise it stays
      // a weight, even at 0 and 255.
      const bool whole_copy = walk == Walk::kPlainPixels && mode == 0 && !graph && white;
      form = whole_copy ? RefForm::kOpaque : RefForm::kAlpha;
    }
  } else if (transparency && pixel == source.key) {
    return;
  }
  dest = RefCombine(source.color_type, mode, state.param, state.bright, form, graph, t, colour, a, dest);
}

// The clip holds left, top, right and bottom, the last two exclusive, and is cut down to the image
// so that `At` stays in range.
bool Writable(const RefImage& dest, const RefState& state, int64_t x, int64_t y) {
  return x >= std::max(0, state.clip[0]) && y >= std::max(0, state.clip[1]) &&
         x < std::min(dest.width, state.clip[2]) && y < std::min(dest.height, state.clip[3]);
}

// Colour types must match, and the destination can have neither palette nor alpha; otherwise the
// blits leave it untouched.
bool Drawable(const RefImage& dest, const RefImage& source) {
  return dest.color_type == source.color_type && !dest.palette && !dest.alpha;
}

}  // namespace

void RefBlitPlain(RefImage& dest, const RefImage& source, int x, int y, int transparency,
                  const std::vector<uint8_t>& graph, const RefState& state, bool run_map) {
  if (!Drawable(dest, source)) return;
  if (!source.key_usable) transparency = 0;
  const Walk walk = run_map ? Walk::kPlainRunMap : Walk::kPlainPixels;
  const int mode = EffectiveMode(state, source, walk);
  if (mode < 0) return;
  for (int v = 0; v < source.height; ++v) {
    for (int u = 0; u < source.width; ++u) {
      // Widened first, so a position near the limits of `int` cannot overflow.
      const int64_t dx = int64_t{x} + u, dy = int64_t{y} + v;
      if (!Writable(dest, state, dx, dy)) continue;
      // The graph has one byte for each source pixel, row by row; an empty one means no graph.
      const uint8_t g = graph.empty() ? 0 : graph[static_cast<size_t>(v) * source.width + u];
      DrawOne(dest.At(int(dx), int(dy)), source, source.At(u, v), g, !graph.empty(), mode, transparency, walk, state);
    }
  }
}

void RefBlitScaled(RefImage& dest, const RefImage& source, int x1, int y1, int x2, int y2, int transparency,
                   const std::vector<uint8_t>& graph, const RefState& state) {
  const int64_t xa = std::min(x1, x2), xb = std::max(x1, x2), ya = std::min(y1, y2), yb = std::max(y1, y2);
  const int64_t w = xb - xa, h = yb - ya;
  if (w == 0 || h == 0) return;
  // Same size and not mirrored counts as an unscaled draw, which follows other alpha and mode
  // rules than `kScaled`.
  if (w == source.width && h == source.height && x1 <= x2 && y1 <= y2) {
    RefBlitPlain(dest, source, int(xa), int(ya), transparency, graph, state, false);
    return;
  }
  if (!Drawable(dest, source)) return;
  if (!source.key_usable) transparency = 0;
  const int mode = EffectiveMode(state, source, Walk::kScaled);
  if (mode < 0) return;
  // Destination pixels per source pixel, with 16 fraction bits. A source 4 wide drawn 8 wide has a
  // step of 131072, so column 5 reads 5 * 65536 / 131072 = 2.
  const int64_t step_x = w * 65536 / source.width, step_y = h * 65536 / source.height;
  for (int64_t dy = ya; dy < yb; ++dy) {
    for (int64_t dx = xa; dx < xb; ++dx) {
      if (!Writable(dest, state, dx, dy)) continue;
      int64_t u = (dx - xa) * 65536 / step_x, v = (dy - ya) * 65536 / step_y;
      // Swapped corners mirror the image: column 2 of 4 becomes 4 - 1 - 2 = 1.
      if (x1 > x2) u = source.width - 1 - u;
      if (y1 > y2) v = source.height - 1 - v;
      const uint8_t g = graph.empty() ? 0 : graph[static_cast<size_t>(v) * source.width + u];
      DrawOne(dest.At(int(dx), int(dy)), source, source.At(int(u), int(v)), g, !graph.empty(), mode, transparency,
              Walk::kScaled, state);
    }
  }
}

namespace {

int64_t Trunc(float f) { return static_cast<int64_t>(f); }

}  // namespace

void RefBlitRotated(RefImage& dest, const RefImage& source, int x, int y, float angle, float scale_x, float scale_y,
                    int transparency, const std::vector<uint8_t>& graph, const RefState& state) {
  if (!Drawable(dest, source)) return;
  if (!source.key_usable) transparency = 0;
  // Settles the mode as the scaled walk does, so a palette source in mode 3 draws even with
  // parameter 0, though `DrawOne` gets `kTurned`.
  const int mode = EffectiveMode(state, source, Walk::kScaled);
  if (mode < 0) return;
  // 2^18: coordinates here carry 18 fraction bits.
  constexpr float kOne = 262144.0f;
  const auto sin_f = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
  const auto cos_f = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
  // The turn by `-angle` leads from destination back to source; the one by `angle` places the
  // corners.
  const int64_t sn = Trunc(sin_f(-angle) * kOne), cn = Trunc(cos_f(-angle) * kOne);
  const int64_t s = Trunc(sin_f(angle) * kOne), c = Trunc(cos_f(angle) * kOne);
  const int64_t w = source.width, h = source.height;
  const float hw = (float(w) * scale_x) * 0.5f, hh = (float(h) * scale_y) * 0.5f;
  const float cf = float(c), sf = float(s);
  // (a, b) and (e, -f) are the turned offsets of two neighbouring corners from the centre (x, y);
  // the other two are their negatives.
  const int64_t a = Trunc(cf * hw - sf * hh), b = Trunc(cf * hh + sf * hw), e = Trunc(cf * hw + sf * hh),
                f = Trunc(cf * hh - sf * hw);
  const int64_t cx = int64_t{x} << 18, cy = int64_t{y} << 18;
  const int64_t kx[4] = {cx - a, cx - e, cx + a, cx + e}, ky[4] = {cy - b, cy + f, cy + b, cy - f};
  const int64_t min_x = *std::min_element(kx, kx + 4), max_x = *std::max_element(kx, kx + 4);
  const int64_t min_y = *std::min_element(ky, ky + 4), max_y = *std::max_element(ky, ky + 4);
  if (min_y == max_y) return;
  // The bounding box, 2 pixels before and 4 after the corners, within the draw area.
  const auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); };
  const int64_t x1 = clamp(min_x / 262144 - 2, state.clip[0], state.clip[2]);
  const int64_t x2 = clamp(max_x / 262144 + 4, state.clip[0], state.clip[2]);
  const int64_t y1 = clamp(min_y / 262144 - 2, state.clip[1], state.clip[3]);
  const int64_t y2 = clamp(max_y / 262144 + 4, state.clip[1], state.clip[3]);
  if (x1 >= x2 || y1 >= y2) return;
  const int64_t dx0 = x1 - x, dy0 = y1 - y, dy1 = y2 - y;
  const int64_t half_u = (w >> 1) << 18, half_v = (h >> 1) << 18;
  // Source position of the box's left edge at its top, and below at its bottom, measured from the
  // source's middle. Unturned at scale 2, with a source 4 wide and the edge 2 pixels left of the
  // centre, it is -1 + 2 = column 1.
  const int64_t ua = Trunc(float(dx0 * cn - dy0 * sn) / scale_x) + half_u;
  const int64_t va = Trunc(float(dy0 * cn + dx0 * sn) / scale_y) + half_v;
  const int64_t ub = Trunc(float(dx0 * cn - dy1 * sn) / scale_x) + half_u;
  const int64_t vb = Trunc(float(dy1 * cn + dx0 * sn) / scale_y) + half_v;
  // Row steps come from dividing the whole span, truncated, and not from the angle, so they can
  // differ slightly from an exact turn.
  const int64_t rows = y2 - y1, row_du = (ub - ua) / rows, row_dv = (vb - va) / rows;
  const int64_t du = Trunc(float(c) / scale_x), dv = Trunc(float(sn) / scale_y);
  for (int64_t j = 0; j < rows; ++j) {
    for (int64_t i = 0; i < x2 - x1; ++i) {
      const int64_t u = ua + j * row_du + i * du, v = va + j * row_dv + i * dv;
      // The box is larger than the turned image, so points outside the source are left out.
      // Testing before the shift also keeps `col` and `row` in range.
      if (u < 0 || v < 0 || u >= w << 18 || v >= h << 18) continue;
      const int64_t dx = x1 + i, dy = y1 + j;
      if (!Writable(dest, state, dx, dy)) continue;
      const int64_t col = u >> 18, row = v >> 18;
      const uint8_t g = graph.empty() ? 0 : graph[static_cast<size_t>(row * w + col)];
      DrawOne(dest.At(int(dx), int(dy)), source, source.At(int(col), int(row)), g, !graph.empty(), mode, transparency,
              Walk::kTurned, state);
    }
  }
}

void RefPaintConstant(int color_type, uint32_t colour, const RefState& state, uint32_t& pixel) {
  RefImage plain;
  plain.color_type = color_type;
  const int mode = EffectiveMode(state, plain, Walk::kPlainPixels);
  if (mode < 0) return;
  if (color_type == 0) colour &= 0xFFFF;
  const bool white = (state.bright & 0xFFFFFF) == 0xFFFFFF;
  if (!white) {
    const Channels raw = Split(color_type, colour);
    Channels tinted{};
    // The tint is divided by 256 here, not by 255 as in `P`: brightness 128 turns 255 into 127,
    // not 128.
    for (int i = 0; i < 3; ++i) tinted.c[i] = (raw.c[i] * BrightByte(state.bright, i)) >> 8;
    colour = Join(color_type, tinted) | (color_type == 1 ? colour & 0xFF000000u : 0);
  }
  // The tint is already in the colour, so white is passed to keep it from being applied twice;
  // mode 10 thus inverts the tinted colour.
  pixel = RefCombine(color_type, mode, state.param, 0xFFFFFF, RefForm::kOpaque, false, 0, colour, 0, pixel);
}

}  // namespace test::raster

namespace test::raster {

// Builds a ramp clamped to 0 to 255 that a higher `border` shifts down and a smaller `range` makes
// steeper. With range 255 and border 128, entry i is i + 256 - 128 * 512 / 256 = i; with border 0
// all entries are 255. A range of -1 would divide by zero.
std::vector<uint8_t> RefBlendGraphTable(int border, int range) {
  std::vector<uint8_t> table(256);
  const int r = range + 1;
  for (int i = 0; i < 256; ++i) {
    const int v = 256 * i / r + 256 - border * (65536 / r + 256) / 256;
    table[i] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
  }
  return table;
}

}  // namespace test::raster
