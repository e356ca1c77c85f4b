// The unscaled blit: a per-pixel walk, and a run-map walk that passes over transparent runs without reading them.

#include <algorithm>

#include "library/raster/blit.h"
#include "library/raster/draw_setup.h"

namespace ReZev {

namespace {

using namespace raster;

// The pointers already stand on the first visible pixel, and width and height are the clipped
// counts, so the walks never see the clip itself. Pitches and sizes are in bytes.
struct Walk {
  uint8_t* dest;
  const uint8_t* source;
  const uint8_t* graph;
  ptrdiff_t dest_pitch, source_pitch, graph_pitch;
  int dest_size, source_size;
  int width, height;
};

void PixelWalk(const Walk& walk, SpanFn span, const SpanContext& k) {
  for (int y = 0; y < walk.height; ++y) {
    // A missing graph is passed as null for every row; adding a row offset to it would make it
    // look present.
    span(walk.dest + y * walk.dest_pitch, walk.source + y * walk.source_pitch,
         walk.graph ? walk.graph + y * walk.graph_pitch : nullptr, walk.width, k);
  }
}

/// `opaque` draws runs of kind 1, `partial` runs of kind 2. Only for a source that is its whole store, drawn whole.
void RunMapWalk(const Walk& walk, const uint8_t* map, const uint8_t* map_end, SpanFn opaque, SpanFn partial,
                const SpanContext& k) {
  // The map has no row index: `map` runs on from row to row, so rows must be taken in order from
  // the first.
  for (int y = 0; y < walk.height; ++y) {
    uint8_t* dest = walk.dest + y * walk.dest_pitch;
    const uint8_t* source = walk.source + y * walk.source_pitch;
    const uint8_t* graph = walk.graph ? walk.graph + y * walk.graph_pitch : nullptr;
    int x = 0;
    for (; map < map_end; ++map) {
      const uint8_t code = *map;
      if (code >= kRunEndOfRow) break;
      // The low bits hold the length less one, so zero there means one pixel. The clamp keeps a
      // run inside the row: at x = 8 of width 10, a run of 5 draws 2, and later runs in that row
      // get n = 0.
      const int n = std::min((code & (kRunMaxLength - 1)) + 1, walk.width - x);
      if (code >= kRunOpaque && n > 0) {
        (code >= kRunPartial ? partial : opaque)(dest + x * walk.dest_size, source + x * walk.source_size,
                                                 graph ? graph + x : nullptr, n, k);
      }
      x += n;
    }
    // The map ended without an end-of-row code, so no later row has runs to draw. Otherwise the
    // code is stepped over to reach the next row's first run.
    if (map == map_end) return;
    ++map;
  }
}

}  // namespace

void MemImg_BlitPlain(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparency, const MEMIMG* blend_graph) {
  if (!dest || !source) return;
  const auto format = CheckPair(*dest, *source);
  if (!format) return;
  const MEMIMGPIXELS& store = *source->Store;
  if (!store.TransparencyUsable) transparency = 0;
  const SourceKind kind = KindOf(store);
  if (kind == SourceKind::kPalette && !store.Palette) return;
  if (!GraphCovers(blend_graph, *source)) return;

  MemImgRect clip;
  // The far corner is summed in 64 bits, since x plus the width could overflow an int.
  if (!ClipInto(x, y, int64_t{x} + source->Width, int64_t{y} + source->Height, WritableArea(*dest), clip)) return;
  const auto plan = PlanMode(DrawKind::kPlain, kind, store);
  if (!plan) return;

  // Pixels cut off at the left and top: with x = -3 and a clip starting at 0, drawing begins at
  // source column 3.
  const int ox = static_cast<int>(clip.x1 - int64_t{x});
  const int oy = static_cast<int>(clip.y1 - int64_t{y});
  Walk walk;
  walk.dest_size = *format == PixelFormat::k32 ? 4 : 2;
  walk.source_size = SourcePixelSize(*format, kind);
  walk.dest_pitch = dest->Store->Pitch;
  walk.source_pitch = store.Pitch;
  walk.graph_pitch = blend_graph ? blend_graph->Store->Pitch : 0;
  walk.width = clip.x2 - clip.x1;
  walk.height = clip.y2 - clip.y1;
  walk.dest = dest->Pixels + clip.y1 * walk.dest_pitch + ptrdiff_t{clip.x1} * walk.dest_size;
  walk.source = source->Pixels + oy * walk.source_pitch + ptrdiff_t{ox} * walk.source_size;
  walk.graph = blend_graph ? blend_graph->Pixels + oy * walk.graph_pitch + ox : nullptr;

  SpanKey key{*format, kind, plan->mode, Tinted(), blend_graph != nullptr, SpanForm::kOpaque};
  dest->Store->RunMapValid = 0;  // The destination's map no longer describes its pixels.
  // The map describes complete rows of the store, so a clipped blit or an image that is only part
  // of its store cannot use it.
  const bool whole = walk.width == source->Width && walk.height == source->Height && source->Width == store.Width &&
                     source->Height == store.Height;
  if (transparency == 1 && store.RunMapValid && store.RunMap && whole) {
    const SpanFn opaque = FindSpan(key);
    // Only an alpha source gets a separate span for partial runs; for other kinds both lookups use
    // the same key.
    if (kind == SourceKind::kAlpha) key.form = SpanForm::kAlpha;
    const SpanFn partial = FindSpan(key);
    const uint8_t* map_end = store.RunMap + (ptrdiff_t{store.Width} + 5) * store.Height;
    if (opaque && partial) RunMapWalk(walk, store.RunMap, map_end, opaque, partial, plan->context);
    return;
  }

  key.form = FormFor(DrawKind::kPlain, key, transparency != 0);
  if (const SpanFn span = FindSpan(key)) PixelWalk(walk, span, plan->context);
}

}  // namespace ReZev
