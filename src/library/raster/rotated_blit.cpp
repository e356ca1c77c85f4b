// The rotated feeder: each destination row of the turned image's bounding box is walked in 2^18 fixed point, the
// run of pixels whose sample lies inside the source is gathered through the row tables, and the span loop draws
// it.

#include "library/raster/rotated_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/base/sin_cos.h"
#include "library/raster/draw_setup.h"
#include "library/raster/triangle.h"

namespace ReZev {

namespace {

using namespace raster;

constexpr int kFraction = 18;
constexpr int32_t kOne = 1 << kFraction;  // One pixel in fixed point.
constexpr float kOneF = 262144.0f;
// Positions and sizes times 2^18 must fit a signed 32-bit value.
constexpr int64_t kMaxCoordinate = 8192;
constexpr int kChunk = 2048;  // Destination pixels gathered at a time: a whole screen row.

// Source and blend-graph row addresses, rewritten by each call; they grow to the tallest image drawn.
std::vector<const uint8_t*> MemImgSourceRowTable;
std::vector<const uint8_t*> MemImgBlendRowTable;

/// A float truncated toward zero, when the result fits 32 bits.
[[nodiscard]] bool Truncate(float value, int32_t& out) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// Far past any source: 2^46 units are 2^28 pixels, and sums of such values and of steps along a box stay in 64 bits.
// With the steps held to 32 bits, only an image thinner than a pixel puts a corner of its box that far out.
constexpr float kFar = 70368744177664.0f;

/// A float truncated toward zero, when it lies within `kFar` of 0.
[[nodiscard]] bool TruncateFar(float value, int64_t& out) {
  if (!(value > -kFar && value < kFar)) return false;
  out = static_cast<int64_t>(value);
  return true;
}

[[nodiscard]] bool Narrow(int64_t value, int32_t& out) {
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

[[nodiscard]] int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return q - (a % b != 0 && a < 0);
}

/// Narrows [lo, hi) to the steps i at which 0 <= start + i * step < limit.
void InsideRun(int64_t start, int64_t step, int64_t limit, int64_t& lo, int64_t& hi) {
  if (step == 0) {
    if (start < 0 || start >= limit) hi = lo;
    return;
  }
  if (step > 0) {
    lo = std::max(lo, -FloorDiv(start, step));  // ceil(-start / step)
    hi = std::min(hi, FloorDiv(limit - 1 - start, step) + 1);
  } else {
    lo = std::max(lo, FloorDiv(start - limit, -step) + 1);
    hi = std::min(hi, FloorDiv(start, -step) + 1);
  }
}

template <int kSize>
void GatherTurned(uint8_t* out, uint8_t* graph_out, int32_t u, int32_t v, int32_t du, int32_t dv, int count) {
  const uint8_t* const* rows = MemImgSourceRowTable.data();
  const uint8_t* const* graphs = graph_out ? MemImgBlendRowTable.data() : nullptr;
  // The sums wrap: the step after a row's last sample may pass the largest position, and is never read.
  uint32_t at_u = static_cast<uint32_t>(u), at_v = static_cast<uint32_t>(v);
  for (int i = 0; i < count; ++i, at_u += static_cast<uint32_t>(du), at_v += static_cast<uint32_t>(dv)) {
    const int32_t column = static_cast<int32_t>(at_u) >> kFraction, row = static_cast<int32_t>(at_v) >> kFraction;
    std::memcpy(out + i * kSize, rows[row] + ptrdiff_t{column} * kSize, kSize);
    if (graphs) graph_out[i] = graphs[row][column];
  }
}

using GatherTurnedFn = void (*)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int);

[[nodiscard]] GatherTurnedFn FindGatherTurned(int size) {
  switch (size) {
    case 1:
      return &GatherTurned<1>;
    case 2:
      return &GatherTurned<2>;
    default:
      return &GatherTurned<4>;
  }
}

struct Corner {
  int64_t x, y;
};

/// The fixed-point walk of the clipped box: the sample of the box's top-left pixel, its steps along a row and
/// from one row to the next.
struct Walk {
  int64_t u, v;
  int32_t du, dv;
  int64_t row_du, row_dv;
};

/// A mirrored image goes to the free quadrangle, its corners swapped to mirror it, in whole pixels.
[[nodiscard]] int DrawMirrored(MEMIMG& dest, const MEMIMG& source, const Corner (&k)[4], bool turn_x, bool turn_y,
                               bool keyed, const MEMIMG* blend_graph) {
  // The order of the quadrangle: where the source's top-left, top-right, bottom-left and bottom-right go.
  constexpr int kBoth[4] = {2, 1, 3, 0}, kAcross[4] = {3, 0, 2, 1}, kDown[4] = {1, 2, 0, 3};
  const int* order = turn_x && turn_y ? kBoth : turn_x ? kAcross : kDown;
  MemImgQuadCorners quad{};
  for (int i = 0; i < 4; ++i) {
    quad.point[i].x = static_cast<int32_t>(k[order[i]].x / kOne);
    quad.point[i].y = static_cast<int32_t>(k[order[i]].y / kOne);
  }
  return MemImg_DrawQuad(&dest, &source, &quad, keyed ? 1 : 0, blend_graph);
}

}  // namespace

int MemImg_BlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scale_x, float scale_y,
                       int transparency, int turn_x, int turn_y, const MEMIMG* blend_graph) {
  if (!dest || !source || !source->Store) return 0;
  const bool keyed = source->Store->TransparencyUsable != 0 && transparency != 0;
  const auto format = CheckPair(*dest, *source);
  if (!format) return 0;
  if (!std::isfinite(angle) || !std::isfinite(scale_x) || !std::isfinite(scale_y)) return 0;
  if (scale_x == 0.0f || scale_y == 0.0f) return 0;
  const int64_t w = source->Width, h = source->Height;
  if (w <= 0 || h <= 0 || w >= kMaxCoordinate || h >= kMaxCoordinate) return 0;
  if (std::abs(int64_t{x}) >= kMaxCoordinate || std::abs(int64_t{y}) >= kMaxCoordinate) return 0;

  float sine, cosine;
  SinCosExact(-angle, &sine, &cosine);
  const int32_t back_sine = static_cast<int32_t>(sine * kOneF), back_cosine = static_cast<int32_t>(cosine * kOneF);
  SinCosExact(angle, &sine, &cosine);
  const int32_t fwd_sine = static_cast<int32_t>(sine * kOneF), fwd_cosine = static_cast<int32_t>(cosine * kOneF);

  // The corners, from the exact half size.
  const float hw = (static_cast<float>(w) * scale_x) * 0.5f, hh = (static_cast<float>(h) * scale_y) * 0.5f;
  const float cf = static_cast<float>(fwd_cosine), sf = static_cast<float>(fwd_sine);
  int32_t a, b, e, f;
  if (!Truncate(cf * hw - sf * hh, a) || !Truncate(cf * hh + sf * hw, b) || !Truncate(cf * hw + sf * hh, e) ||
      !Truncate(cf * hh - sf * hw, f))
    return 0;
  const int64_t cx = int64_t{x} * kOne, cy = int64_t{y} * kOne;
  // Where the image's top-left, bottom-left, bottom-right and top-right corners land.
  const Corner corners[4] = {{cx - a, cy - b}, {cx - e, cy + f}, {cx + a, cy + b}, {cx + e, cy - f}};
  for (const Corner& k : corners) {
    int32_t unused;
    if (!Narrow(k.x, unused) || !Narrow(k.y, unused)) return 0;
  }
  if (turn_x || turn_y) return DrawMirrored(*dest, *source, corners, turn_x != 0, turn_y != 0, keyed, blend_graph);

  const MEMIMGPIXELS& store = *source->Store;
  const SourceKind kind = KindOf(store);
  if (kind == SourceKind::kPalette && !store.Palette) return 0;
  if (!GraphCovers(blend_graph, *source)) return 0;
  int64_t min_x = INT64_MAX, max_x = INT64_MIN, min_y = INT64_MAX, max_y = INT64_MIN;
  for (const Corner& k : corners) {
    min_x = std::min(min_x, k.x), max_x = std::max(max_x, k.x);
    min_y = std::min(min_y, k.y), max_y = std::max(max_y, k.y);
  }
  if (min_y == max_y) return 0;  // A flat image covers no row.

  MemImgRect box;
  if (!ClipInto(min_x / kOne - 2, min_y / kOne - 2, max_x / kOne + 4, max_y / kOne + 4, WritableArea(*dest), box))
    return 0;

  // Inverse mapping of the box's top and of the row just below it. The samples there may lie far outside the
  // source while others in the box fall inside it, so they are kept whole rather than in 32 bits.
  const int64_t dx0 = int64_t{box.x1} - x, dy0 = int64_t{box.y1} - y, dy1 = int64_t{box.y2} - y;
  const int64_t centre_u = (w >> 1) * kOne, centre_v = (h >> 1) * kOne;
  const auto map = [&](int64_t dy, int64_t& u, int64_t& v) {
    int64_t fu, fv;
    if (!TruncateFar(static_cast<float>(dx0 * back_cosine - dy * back_sine) / scale_x, fu) ||
        !TruncateFar(static_cast<float>(dy * back_cosine + dx0 * back_sine) / scale_y, fv))
      return false;
    u = fu + centre_u, v = fv + centre_v;
    return true;
  };
  int64_t ua, va, ub, vb;
  if (!map(dy0, ua, va) || !map(dy1, ub, vb)) return 0;
  const int64_t rows = box.y2 - box.y1, cols = box.x2 - box.x1;
  Walk walk{ua, va, 0, 0, (ub - ua) / rows, (vb - va) / rows};
  if (!Truncate(static_cast<float>(fwd_cosine) / scale_x, walk.du) ||
      !Truncate(static_cast<float>(back_sine) / scale_y, walk.dv))
    return 0;

  const auto plan = PlanMode(DrawKind::kRotated, kind, store);
  if (!plan) return 0;
  SpanKey key{*format, kind, plan->mode, Tinted(), blend_graph != nullptr, SpanForm::kOpaque};
  key.form = FormFor(DrawKind::kRotated, key, keyed);
  const SpanFn span = FindSpan(key);
  if (!span) return 0;

  const int source_size = SourcePixelSize(*format, kind);
  // 4-byte samples without a blend graph come straight from the image, eight at a time where the processor can;
  // every other gather goes through the row tables.
  const bool direct = source_size == 4 && !blend_graph && store.Pitch % 4 == 0 && h * (store.Pitch / 4) < INT32_MAX;
  const TurnedGatherFn wide_gather = direct ? FindTurnedGather32() : nullptr;
  const GatherTurnedFn gather = FindGatherTurned(source_size);
  if (!wide_gather) {
    MemImgSourceRowTable.resize(static_cast<size_t>(h));
    for (int64_t i = 0; i < h; ++i) MemImgSourceRowTable[i] = source->Pixels + i * store.Pitch;
  }
  if (blend_graph) {
    MemImgBlendRowTable.resize(static_cast<size_t>(h));
    for (int64_t i = 0; i < h; ++i) MemImgBlendRowTable[i] = blend_graph->Pixels + i * blend_graph->Store->Pitch;
  }
  dest->Store->RunMapValid = 0;  // The destination's map no longer describes its pixels.

  const int dest_size = *format == PixelFormat::k32 ? 4 : 2;
  const ptrdiff_t dest_pitch = dest->Store->Pitch;
  const int64_t limit_u = w * kOne, limit_v = h * kOne;
  alignas(64) uint8_t samples[kChunk * 4];
  alignas(64) uint8_t graph_bytes[kChunk];
  uint8_t* const graph_out = blend_graph ? graph_bytes : nullptr;
  for (int64_t j = 0; j < rows; ++j) {
    const int64_t u0 = walk.u + j * walk.row_du, v0 = walk.v + j * walk.row_dv;
    int64_t lo = 0, hi = cols;
    InsideRun(u0, walk.du, limit_u, lo, hi);
    InsideRun(v0, walk.dv, limit_v, lo, hi);
    uint8_t* dest_row = dest->Pixels + (box.y1 + j) * dest_pitch + ptrdiff_t{box.x1} * dest_size;
    for (int64_t i = lo; i < hi; i += kChunk) {
      const int count = static_cast<int>(std::min<int64_t>(kChunk, hi - i));
      const auto u = static_cast<int32_t>(u0 + i * walk.du), v = static_cast<int32_t>(v0 + i * walk.dv);
      if (wide_gather) {
        wide_gather(samples, source->Pixels, store.Pitch, u, v, walk.du, walk.dv, count);
      } else {
        gather(samples, graph_out, u, v, walk.du, walk.dv, count);
      }
      span(dest_row + i * dest_size, samples, graph_out, count, plan->context);
    }
  }
  return 0;
}

}  // namespace ReZev
