#pragma once

// A stretch wider or higher than one scaled blit can step, cut into pieces of whole source pixels that are each
// small enough for one blit. Only the pieces that reach the draw area are drawn, so that what falls there shows.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "library/raster/blit.h"
#include "library/raster/draw_setup.h"

namespace ReZev {

/// A piece of a stretch too large for one blit covers about this many pixels a side; a single source pixel wider
/// than one blit takes is cut to what can show instead.
inline constexpr int64_t kStretchPieceSpan = 16384;

/// True when one scaled blit can step the whole of `rect`.
[[nodiscard]] inline bool FitsOneScaledBlit(const MemImgRect& rect) {
  return std::abs(int64_t{rect.x2} - rect.x1) < kScaledBlitMaxExtent &&
         std::abs(int64_t{rect.y2} - rect.y1) < kScaledBlitMaxExtent;
}

/// Source pixels a piece when `count` of them span `span` destination pixels: 1 up to `count`.
[[nodiscard]] inline int PieceStepOfSpan(int64_t span, int count) {
  const int64_t step = span < kScaledBlitMaxExtent ? count : std::max<int64_t>(1, kStretchPieceSpan * count / span);
  return static_cast<int>(std::min<int64_t>(step, count));
}

/// Source pixels a piece when each of the `count` source pixels spans `scale` destination pixels: 1 up to `count`.
[[nodiscard]] inline int PieceStepOfScale(double scale, int count) {
  return static_cast<int>(std::clamp(kStretchPieceSpan / std::abs(scale), 1.0, static_cast<double>(count)));
}

/// Takes a piece's destination edges `from` and `to` (in either order) on an axis whose draw area is [low, high).
/// False when the piece is empty or misses the area. A piece too wide for one blit is one source pixel, which shows
/// one colour: it is cut to the area, one pixel beyond it each way, keeping its direction.
[[nodiscard]] inline bool HoldPieceEdges(int low, int high, int& from, int& to) {
  const int lo = std::min(from, to), hi = std::max(from, to);
  if (lo == hi || hi <= low || lo >= high) return false;
  if (int64_t{hi} - lo >= kScaledBlitMaxExtent) {
    const int cut_lo = static_cast<int>(std::max<int64_t>(lo, int64_t{low} - 1));
    const int cut_hi = static_cast<int>(std::min<int64_t>(hi, int64_t{high} + 1));
    from = from < to ? cut_lo : cut_hi;
    to = from == cut_lo ? cut_hi : cut_lo;
  }
  return true;
}

/// Draws the whole `source` stretched, in pieces of `step_x` by `step_y` source pixels (each at
/// least 1). `edge_x(s)` and `edge_y(s)` give the destination edge of source column or row `s`, from 0 to the
/// source's width or height. For each piece that reaches `area`, `blit(piece, piece_blend, dest)` draws `piece`, a view
/// of the source, over `dest`; `piece_blend` is null without a blend graph, or else a view of `blend_graph` whose bytes
/// start at the piece's corner, as one blit reads the blend graph at the source's places. Both views live for that call
/// only. Nothing is drawn when the blend graph does not cover the source, as one blit refuses it.
template <class EdgeX, class EdgeY, class Blit>
void DrawStretchInPieces(const MEMIMG* source, const MEMIMG* blend_graph, int step_x, int step_y, MemImgRect area,
                         EdgeX&& edge_x, EdgeY&& edge_y, Blit&& blit) {
  if (!raster::GraphCovers(blend_graph, *source)) return;
  const int width = source->Width, height = source->Height;
  for (int y = 0; y < height; y += step_y) {
    const int y_end = std::min(height, y + step_y);
    int top = edge_y(y), bottom = edge_y(y_end);
    if (!HoldPieceEdges(area.y1, area.y2, top, bottom)) continue;
    for (int x = 0; x < width; x += step_x) {
      const int x_end = std::min(width, x + step_x);
      int left = edge_x(x), right = edge_x(x_end);
      if (!HoldPieceEdges(area.x1, area.x2, left, right)) continue;
      MEMIMG piece{};
      MemImg_CreateDerived(&piece, source, x, y, x_end - x, y_end - y);
      if (MemImg_IsValid(&piece)) {
        // A view that borrows the blend graph's store, one byte a pixel, for this one call.
        MEMIMG piece_blend = blend_graph ? *blend_graph : MEMIMG{};
        if (blend_graph) {
          piece_blend.Pixels = blend_graph->Pixels + static_cast<ptrdiff_t>(y) * blend_graph->Store->Pitch + x;
          piece_blend.PremultipliedPixels = nullptr;
          piece_blend.Width = x_end - x, piece_blend.Height = y_end - y;
        }
        blit(&piece, blend_graph ? &piece_blend : nullptr, MemImgRect{left, top, right, bottom});
      }
      MemImg_Terminate(&piece);
    }
  }
}

}  // namespace ReZev
