// The triangle's two feeders: texels gathered from each span's texel positions, and one prepared colour.

#include <algorithm>
#include <cstring>

#include "library/raster/constant_colour.h"
#include "library/raster/draw_setup.h"
#include "library/raster/triangle.h"
#include "library/raster/triangle_setup.h"

namespace ReZev {

namespace {

using namespace raster;

constexpr int kChunk = 2048;  // Pixels gathered at a time: a whole screen row.

/// Where the texels and blend-graph bytes of one draw are, and how far the source reaches.
struct TexelSource {
  const uint8_t* pixels;
  ptrdiff_t pitch;
  const uint8_t* graph;
  ptrdiff_t graph_pitch;
  int64_t u_limit, v_limit;  // width and height in fixed point
};

struct Target {
  uint8_t* pixels;
  ptrdiff_t pitch;
  int size;
};

/// Steps first to end - 1 of a span.
struct StepRange {
  int64_t first, end;
};

[[nodiscard]] constexpr int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0); }  // b > 0

/// The steps i in [0, count) at which start + i * step lies in [0, limit). Texel positions are exact in 64 bits,
/// so the pixels of a span whose texels lie inside the source are one unbroken run.
[[nodiscard]] StepRange Inside(int64_t start, int64_t step, int64_t limit, int64_t count) {
  const int64_t last = limit - 1;
  StepRange r{0, count};
  if (step == 0) return start >= 0 && start <= last ? r : StepRange{0, 0};
  if (step > 0) {
    if (start > last) return {0, 0};
    if (start < 0) r.first = CeilDiv(-start, step);
    r.end = std::min(count, (last - start) / step + 1);
  } else {
    if (start < 0) return {0, 0};
    if (start > last) r.first = CeilDiv(start - last, -step);
    r.end = std::min(count, start / -step + 1);
  }
  return r;
}

/// Gathers the texels of one span's run inside the source and draws them; the pixels before and after the run,
/// whose texels lie outside, are left alone.
template <int kTexelSize, bool kGraph>
void FeedTexels(const Target& target, const TexelSource& source, const TexelPlane& plane, int64_t row, int64_t x,
                int64_t count, SpanFn span, const SpanContext& k) {
  alignas(64) uint8_t samples[kChunk * kTexelSize];
  alignas(64) uint8_t graph_bytes[kGraph ? kChunk : 1];
  const int64_t u0 = plane.U(x, row), v0 = plane.V(x, row);
  const StepRange along_u = Inside(u0, plane.du_dx, source.u_limit, count);
  const StepRange along_v = Inside(v0, plane.dv_dx, source.v_limit, count);
  const int64_t first = std::max(along_u.first, along_v.first), end = std::min(along_u.end, along_v.end);
  uint8_t* const dest_row = target.pixels + row * target.pitch + x * target.size;
  if (first >= end) return;
  if (plane.dv_dx == 0) {
    // The span reads one source row; at one texel per pixel it reads it in order, in place.
    const int64_t ty = v0 >> kFixedShift;
    const uint8_t* const texel_row = source.pixels + ty * source.pitch;
    const uint8_t* const graph_row = kGraph ? source.graph + ty * source.graph_pitch : nullptr;
    if (plane.du_dx == kFixedOne) {
      const int64_t tx = (u0 + first * kFixedOne) >> kFixedShift;
      span(dest_row + first * target.size, texel_row + tx * kTexelSize, kGraph ? graph_row + tx : nullptr,
           static_cast<int>(end - first), k);
      return;
    }
    for (int64_t at = first; at < end; at += kChunk) {
      const int n = static_cast<int>(std::min<int64_t>(kChunk, end - at));
      int64_t u = u0 + at * plane.du_dx;
      for (int i = 0; i < n; ++i, u += plane.du_dx) {
        const int64_t tx = u >> kFixedShift;
        std::memcpy(samples + i * kTexelSize, texel_row + tx * kTexelSize, kTexelSize);
        if constexpr (kGraph) graph_bytes[i] = graph_row[tx];
      }
      span(dest_row + at * target.size, samples, kGraph ? graph_bytes : nullptr, n, k);
    }
    return;
  }
  for (int64_t at = first; at < end; at += kChunk) {
    const int n = static_cast<int>(std::min<int64_t>(kChunk, end - at));
    int64_t u = u0 + at * plane.du_dx, v = v0 + at * plane.dv_dx;
    for (int i = 0; i < n; ++i, u += plane.du_dx, v += plane.dv_dx) {
      const int64_t tx = u >> kFixedShift, ty = v >> kFixedShift;
      std::memcpy(samples + i * kTexelSize, source.pixels + ty * source.pitch + tx * kTexelSize, kTexelSize);
      if constexpr (kGraph) graph_bytes[i] = source.graph[ty * source.graph_pitch + tx];
    }
    span(dest_row + at * target.size, samples, kGraph ? graph_bytes : nullptr, n, k);
  }
}

using FeedFn = void (*)(const Target&, const TexelSource&, const TexelPlane&, int64_t, int64_t, int64_t, SpanFn,
                        const SpanContext&);

template <int kTexelSize>
[[nodiscard]] FeedFn FindFeed(bool graph) {
  return graph ? &FeedTexels<kTexelSize, true> : &FeedTexels<kTexelSize, false>;
}

[[nodiscard]] FeedFn FindFeed(int texel_size, bool graph) {
  switch (texel_size) {
    case 1:
      return FindFeed<1>(graph);
    case 2:
      return FindFeed<2>(graph);
    default:
      return FindFeed<4>(graph);
  }
}

void DrawTextured(MEMIMG& dest, const MEMIMG& source, const MEMIMGVERTEX* vertices, int transparency,
                  const MEMIMG* blend_graph) {
  const MEMIMGPIXELS& store = *source.Store;
  if (!store.TransparencyUsable) transparency = 0;
  const auto format = CheckPair(dest, source);
  if (!format) return;
  const SourceKind kind = KindOf(store);
  if (kind == SourceKind::kPalette && !store.Palette) return;
  if (!GraphCovers(blend_graph, source)) return;
  const auto setup = SetUpTriangle(vertices);
  if (!setup) return;
  const auto plan = PlanMode(DrawKind::kTriangle, kind, store);
  if (!plan) return;

  SpanKey key{*format, kind, plan->mode, Tinted(), blend_graph != nullptr, SpanForm::kOpaque};
  key.form = FormFor(DrawKind::kTriangle, key, transparency != 0);
  const SpanFn span = FindSpan(key);
  if (!span) return;
  dest.Store->RunMapValid = 0;  // The destination's map no longer describes its pixels.

  const int texel_size = SourcePixelSize(*format, kind);
  const Target target{dest.Pixels, dest.Store->Pitch, *format == PixelFormat::k32 ? 4 : 2};
  TexelSource texels{};
  texels.pixels = source.Pixels;
  texels.pitch = store.Pitch;
  texels.graph = blend_graph ? blend_graph->Pixels : nullptr;
  texels.graph_pitch = blend_graph ? blend_graph->Store->Pitch : 0;
  texels.u_limit = int64_t{std::max(source.Width, 0)} * kFixedOne;
  texels.v_limit = int64_t{std::max(source.Height, 0)} * kFixedOne;
  const FeedFn feed = FindFeed(texel_size, blend_graph != nullptr);
  WalkSpans(*setup, WritableArea(dest), [&](int64_t row, int64_t x, int64_t count) {
    feed(target, texels, setup->texel, row, x, count, span, plan->context);
  });
}

void DrawSolid(MEMIMG& dest, const MEMIMGVERTEX* vertices, uint32_t colour) {
  if (!dest.Store || dest.Store->HasAlpha) return;
  // The fill reads no texel, so the corners' texel positions, whatever they hold, neither refuse nor move it.
  MEMIMGVERTEX corners[3];
  for (int i = 0; i < 3; ++i) corners[i] = {vertices[i].x, vertices[i].y, 0, 0};
  const auto setup = SetUpTriangle(corners);
  if (!setup) return;
  // Tinted once, dividing by 255; every pixel then takes the colour as an opaque, untinted source pixel.
  const auto paint = ConstantPaint::For(dest, colour, ConstantTint::kProduct);
  if (!paint) return;
  WalkSpans(*setup, WritableArea(dest), [&](int64_t row, int64_t x, int64_t count) {
    paint->Run(paint->At(static_cast<int>(x), static_cast<int>(row)), static_cast<int>(count));
  });
}

}  // namespace

void MemImg_DrawTexturedTriangle(MEMIMG* dest, const MEMIMG* source, const MEMIMGVERTEX* vertices, int transparency,
                                 const MEMIMG* blend_graph, uint32_t colour) {
  if (!dest || !vertices) return;
  if (source) {
    if (source->Store) DrawTextured(*dest, *source, vertices, transparency, blend_graph);
    return;
  }
  DrawSolid(*dest, vertices, colour);
}

int MemImg_DrawQuad(MEMIMG* dest, const MEMIMG* source, const MemImgQuadCorners* corners, int transparency,
                    const MEMIMG* blend_graph) {
  if (!dest || !source || !corners) return 0;
  const auto& p = corners->point;
  int64_t x1 = p[0].x, y1 = p[0].y, x2 = p[0].x, y2 = p[0].y;
  for (const auto& corner : p) {
    x1 = std::min<int64_t>(x1, corner.x), x2 = std::max<int64_t>(x2, corner.x);
    y1 = std::min<int64_t>(y1, corner.y), y2 = std::max<int64_t>(y2, corner.y);
  }
  // A cheap test of the corners' box, with a margin, against where the triangles could write.
  MemImgRect box;
  if (!ClipInto(x1 - 2, y1 - 2, x2 + 4, y2 + 4, WritableArea(*dest), box)) return 0;

  const int32_t w = source->Width, h = source->Height;
  const MEMIMGVERTEX v[4] = {
      {p[0].x, p[0].y, 0, 0}, {p[1].x, p[1].y, w, 0}, {p[2].x, p[2].y, 0, h}, {p[3].x, p[3].y, w, h}};
  MemImg_DrawTexturedTriangle(dest, source, &v[0], transparency, blend_graph, 0);
  MemImg_DrawTexturedTriangle(dest, source, &v[1], transparency, blend_graph, 0);
  return 0;
}

}  // namespace ReZev
