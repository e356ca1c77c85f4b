// The stretched blit: 16.16 steps gather each destination row's source samples, which the span loop draws.

#include <algorithm>
#include <cstring>

#include "library/raster/blit.h"
#include "library/raster/draw_setup.h"

namespace ReZev {

namespace {

using namespace raster;

constexpr int64_t kOne = 65536;  // 1.0 in 16.16.
constexpr int64_t kMaxSourceSize = 65536;
constexpr int kChunk = 2048;  // Destination pixels gathered at a time: a whole screen row.

/// Walks source columns or rows the way the destination covers them: each destination step spends 1.0 of
/// coverage, and each source step brings `step` more.
struct Stepper {
  int64_t step;
  int64_t left;  // Coverage left to the current source column or row.
  int64_t index;

  [[nodiscard]] static Stepper At(int64_t step, int64_t offset) {
    const int64_t n = offset * kOne;
    return {step, step - n % step, n / step};
  }
  void Next() {
    left -= kOne;
    while (left <= 0) {
      left += step;
      ++index;
    }
  }
};

template <int kSize>
void Gather(uint8_t* out, const uint8_t* row, const int32_t* columns, int count) {
  for (int i = 0; i < count; ++i) std::memcpy(out + i * kSize, row + ptrdiff_t{columns[i]} * kSize, kSize);
}

void GatherSamples(int size, uint8_t* out, const uint8_t* row, const int32_t* columns, int count) {
  switch (size) {
    case 1:
      return Gather<1>(out, row, columns, count);
    case 2:
      return Gather<2>(out, row, columns, count);
    default:
      return FindGather32()(out, row, columns, count);
  }
}

}  // namespace

void MemImg_BlitScaled(MEMIMG* dest, const MEMIMG* source, const MemImgRect* rect, int transparency,
                       const MEMIMG* blend_graph) {
  if (!dest || !source || !rect) return;
  const int64_t xa = std::min(rect->x1, rect->x2), xb = std::max(rect->x1, rect->x2);
  const int64_t ya = std::min(rect->y1, rect->y2), yb = std::max(rect->y1, rect->y2);
  const bool mirror_x = rect->x1 > rect->x2, mirror_y = rect->y1 > rect->y2;
  const int64_t w = xb - xa, h = yb - ya;
  if (w == 0 || h == 0) return;
  if (!source->Store) return;
  if (!source->Store->TransparencyUsable) transparency = 0;
  if (w == source->Width && h == source->Height && !mirror_x && !mirror_y) {
    MemImg_BlitPlain(dest, source, static_cast<int>(xa), static_cast<int>(ya), transparency, blend_graph);
    return;
  }

  const auto format = CheckPair(*dest, *source);
  if (!format) return;
  const MEMIMGPIXELS& store = *source->Store;
  const SourceKind kind = KindOf(store);
  if (kind == SourceKind::kPalette && !store.Palette) return;
  if (!GraphCovers(blend_graph, *source)) return;
  if (w >= kScaledBlitMaxExtent || h >= kScaledBlitMaxExtent) return;  // W * 65536 must fit 32 bits.
  if (source->Width <= 0 || source->Height <= 0 || source->Width > kMaxSourceSize || source->Height > kMaxSourceSize)
    return;
  const int64_t step_x = w * kOne / source->Width, step_y = h * kOne / source->Height;
  if (step_x == 0 || step_y == 0) return;

  MemImgRect clip;
  if (!ClipInto(xa, ya, xb, yb, WritableArea(*dest), clip)) return;
  const auto plan = PlanMode(DrawKind::kScaled, kind, store);
  if (!plan) return;
  SpanKey key{*format, kind, plan->mode, Tinted(), blend_graph != nullptr, SpanForm::kOpaque};
  key.form = FormFor(DrawKind::kScaled, key, transparency != 0);
  const SpanFn span = FindSpan(key);
  if (!span) return;
  dest->Store->RunMapValid = 0;  // The destination's map no longer describes its pixels.

  const int dest_size = *format == PixelFormat::k32 ? 4 : 2;
  const int source_size = SourcePixelSize(*format, kind);
  const ptrdiff_t dest_pitch = dest->Store->Pitch;
  const int cw = clip.x2 - clip.x1, ch = clip.y2 - clip.y1;
  const Stepper first_column = Stepper::At(step_x, clip.x1 - xa);
  Stepper row_step = Stepper::At(step_y, clip.y1 - ya);

  // The columns are the same for every row, and an enlarged source row is gathered once for all the rows
  // that show it, whenever the clipped width fits one chunk.
  alignas(64) uint8_t samples[kChunk * 4];
  alignas(64) uint8_t graph_bytes[kChunk];
  int32_t columns[kChunk];
  const auto fill_columns = [&](Stepper& column, int count) {
    for (int i = 0; i < count; ++i, column.Next()) {
      const int64_t sx = std::min<int64_t>(column.index, source->Width - 1);
      columns[i] = static_cast<int32_t>(mirror_x ? source->Width - 1 - sx : sx);
    }
  };
  const bool one_chunk = cw <= kChunk;
  if (one_chunk) {
    Stepper column = first_column;
    fill_columns(column, cw);
  }
  int64_t gathered_row = -1;
  for (int y = 0; y < ch; ++y, row_step.Next()) {
    const int64_t sy_step = std::min<int64_t>(row_step.index, source->Height - 1);
    const int64_t sy = mirror_y ? source->Height - 1 - sy_step : sy_step;
    const uint8_t* source_row = source->Pixels + sy * store.Pitch;
    const uint8_t* graph_row = blend_graph ? blend_graph->Pixels + sy * blend_graph->Store->Pitch : nullptr;
    uint8_t* dest_row = dest->Pixels + (clip.y1 + y) * dest_pitch + ptrdiff_t{clip.x1} * dest_size;
    if (one_chunk) {
      if (sy != gathered_row) {
        GatherSamples(source_size, samples, source_row, columns, cw);
        if (graph_row) GatherSamples(1, graph_bytes, graph_row, columns, cw);
        gathered_row = sy;
      }
      span(dest_row, samples, graph_row ? graph_bytes : nullptr, cw, plan->context);
      continue;
    }
    Stepper column = first_column;
    for (int x = 0; x < cw; x += kChunk) {
      const int count = std::min(kChunk, cw - x);
      fill_columns(column, count);
      GatherSamples(source_size, samples, source_row, columns, count);
      if (graph_row) GatherSamples(1, graph_bytes, graph_row, columns, count);
      span(dest_row + ptrdiff_t{x} * dest_size, samples, graph_row ? graph_bytes : nullptr, count, plan->context);
    }
  }
}

}  // namespace ReZev
