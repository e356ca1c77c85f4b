#include "library/graphics/draw_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "library/base/sin_cos.h"
#include "library/graphics/draw_frame.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/movie/movie_system.h"
#include "library/raster/blit.h"
#include "library/raster/rotated_blit.h"
#include "library/raster/stretch_pieces.h"
#include "library/raster/triangle.h"
#include "library/window/window_control.h"

namespace ReZev {

namespace {

// The bounding box of a quadrangle starts from these, so any corner replaces them.
constexpr int kQuadBoundsMin = 0x0FFFFFFF;
constexpr int kQuadBoundsMax = 0;
// The smallest scale a tiled draw counts its copies by, so that a tiny one stops at the cap.
constexpr double kSmallestCountedTileScale = 0.0001;
// Rotated drawing may touch pixels just past its exact corners.
constexpr int kRotatedBoxMargin = 5;

[[nodiscard]] bool IsDeviceImage(const GRAPHDATA* graph) {
  return graph->orig != nullptr && graph->orig->format.textureFlag;
}

/// The current blend graph, or null when there is none or it is no valid graph.
[[nodiscard]] GRAPHDATA* CurrentBlendGraph() {
  return g_DrawSettings.blendGraph > 0 ? GetGraphData(g_DrawSettings.blendGraph) : nullptr;
}

/// -1 when software drawing cannot blend `graph` through the blend graph set: it is gone, or smaller than the
/// graph on either axis. The GPU back ends take any blend graph.
[[nodiscard]] int CheckBlendGraphSize(const GRAPHDATA* graph, const GRAPHDATA* blend) {
  if (HardwareDrawing() || g_DrawSettings.blendGraph <= 0) return 0;
  return blend != nullptr && blend->width >= graph->width && blend->height >= graph->height ? 0 : -1;
}

[[nodiscard]] DrawRect ClampedToArea(DrawRect box) {
  const DRAWSETTINGS& s = g_DrawSettings;
  box.x1 = std::clamp(box.x1, s.drawArea[0], s.drawArea[2]);
  box.x2 = std::clamp(box.x2, s.drawArea[0], s.drawArea[2]);
  box.y1 = std::clamp(box.y1, s.drawArea[1], s.drawArea[3]);
  box.y2 = std::clamp(box.y2, s.drawArea[1], s.drawArea[3]);
  return box;
}

/// The draw area as it is, to be put back after a draw that narrows it.
struct SavedDrawArea {
  int32_t area[4];
  float areaF[4];
};

[[nodiscard]] SavedDrawArea SaveDrawArea() {
  SavedDrawArea saved;
  std::copy_n(g_DrawSettings.drawArea, 4, saved.area);
  std::copy_n(g_DrawSettings.drawAreaF, 4, saved.areaF);
  return saved;
}

void WriteDrawArea(const DrawRect& r) {
  DRAWSETTINGS& s = g_DrawSettings;
  const int32_t values[4] = {r.x1, r.y1, r.x2, r.y2};
  for (int i = 0; i < 4; ++i) {
    s.drawArea[i] = values[i];
    s.drawAreaF[i] = static_cast<float>(values[i]);
  }
  const MemImgRect soft{r.x1, r.y1, r.x2, r.y2};
  (void)MemImg_SetDrawArea(&soft);  // A store: always 0.
}

void RestoreDrawArea(const SavedDrawArea& saved) {
  WriteDrawArea({saved.area[0], saved.area[1], saved.area[2], saved.area[3]});
  std::copy_n(saved.areaF, 4, g_DrawSettings.drawAreaF);
}

/// Narrows the draw area to `r`, kept inside the current area.
void NarrowDrawArea(DrawRect r) {
  const DRAWSETTINGS& s = g_DrawSettings;
  const DrawRect area{s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  (void)ClipRect(&r, &area);  // Always 0.
  WriteDrawArea(r);
}

[[nodiscard]] MEMIMG* SoftBlend() { return softBlendGraph; }

// Software drawing: each of these draws into the software draw target with the renderer's blend state, bright
// colour and clip, through the blend graph set, and returns 0.

[[nodiscard]] int SoftDrawGraph(int x, int y, GRAPHDATA* graph, int trans) {
  MemImg_BlitPlain(softDrawTarget, &graph->softImage, x, y, trans, SoftBlend());
  return 0;
}

/// The destination edges of one axis of a stretch: source pixel `s` of `count` starts at a + (b - a) * s / count,
/// rounded down, so that the edges run from a to b.
struct StretchAxis {
  int64_t start, extent;  // The destination edge of source pixel 0, and the signed span of the whole source.
  int count;              // Source pixels.

  /// The destination edge of source pixel `s`; between a and b, so inside the int range.
  [[nodiscard]] int Edge(int s) const {
    const __int128 product = static_cast<__int128>(extent) * s;  // A span past 2^32 times a count past 2^31.
    const __int128 quotient = product / count - (product % count < 0 ? 1 : 0);  // Rounded down.
    return static_cast<int>(start + static_cast<int64_t>(quotient));
  }
};

/// The corners unsorted, so that reversed ones mirror. A stretch wider or higher than one blit can step is drawn
/// in pieces of whole source pixels, only those that reach the draw area, so that what falls there shows.
[[nodiscard]] int SoftDrawStretchGraph(int x1, int y1, int x2, int y2, GRAPHDATA* graph, int trans) {
  MEMIMG* source = &graph->softImage;
  const MemImgRect rect{x1, y1, x2, y2};
  const int width = source->Width, height = source->Height;
  if (FitsOneScaledBlit(rect) || width <= 0 || height <= 0) {
    MemImg_BlitScaled(softDrawTarget, source, &rect, trans, SoftBlend());
    return 0;
  }
  const StretchAxis across{x1, int64_t{x2} - x1, width}, down{y1, int64_t{y2} - y1, height};
  DrawStretchInPieces(
      source, SoftBlend(), PieceStepOfSpan(std::abs(across.extent), width),
      PieceStepOfSpan(std::abs(down.extent), height), MemImgDrawArea, [&](int s) { return across.Edge(s); },
      [&](int s) { return down.Edge(s); },
      [&](MEMIMG* piece, const MEMIMG* piece_blend, const MemImgRect& dest) {
        MemImg_BlitScaled(softDrawTarget, piece, &dest, trans, piece_blend);
      });
  return 0;
}

/// Corners in Z order: top-left, top-right, bottom-left, bottom-right.
[[nodiscard]] int SoftDrawQuadGraph(GRAPHDATA* graph, const int (&x)[4], const int (&y)[4], int trans) {
  const int w = graph->width;
  const int h = graph->height;
  const MEMIMGVERTEX first[3] = {{x[0], y[0], 0, 0}, {x[1], y[1], w, 0}, {x[2], y[2], 0, h}};
  const MEMIMGVERTEX second[3] = {{x[1], y[1], w, 0}, {x[2], y[2], 0, h}, {x[3], y[3], w, h}};
  MemImg_DrawTexturedTriangle(softDrawTarget, &graph->softImage, first, trans, SoftBlend(), 0);
  MemImg_DrawTexturedTriangle(softDrawTarget, &graph->softImage, second, trans, SoftBlend(), 0);
  return 0;
}

/// `SoftDrawQuadGraph` with the corners (x, y pairs in Z order) truncated toward zero.
[[nodiscard]] int SoftDrawQuadGraphF(GRAPHDATA* graph, const float (&corners)[8], int trans) {
  int x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = HeldTruncated(corners[i * 2]);
    y[i] = HeldTruncated(corners[i * 2 + 1]);
  }
  return SoftDrawQuadGraph(graph, x, y, trans);
}

/// Turned by `angle` radians and scaled by `rate` about the graph's centre, which lands on (x, y).
[[nodiscard]] int SoftDrawRotatedGraph(int x, int y, double rate, double angle, GRAPHDATA* graph, int trans, int xflip,
                                       int yflip) {
  return MemImg_BlitRotated(softDrawTarget, &graph->softImage, x, y, static_cast<float>(angle),
                            static_cast<float>(rate), static_cast<float>(rate), trans, xflip, yflip, SoftBlend());
}

[[nodiscard]] int SoftDrawRotatedGraphFast(int x, int y, float rate, float angle, GRAPHDATA* graph, int trans,
                                           int xflip, int yflip) {
  return MemImg_BlitRotated(softDrawTarget, &graph->softImage, x, y, angle, rate, rate, trans, xflip, yflip,
                            SoftBlend());
}

/// A graph ready to draw: resolved, with its blend graph checked. False means refuse.
struct Resolved {
  GRAPHDATA* graph = nullptr;
  GRAPHDATA* blend = nullptr;
};

[[nodiscard]] bool Resolve(HandleValue handle, Resolved* out) {
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  out->graph = GetGraphData(handle);
  if (out->graph == nullptr) return false;
  out->blend = CurrentBlendGraph();
  if (CheckBlendGraphSize(out->graph, out->blend) != 0) return false;
  AdvanceGraphMovie(out->graph);
  return true;
}

/// The frame of a graph draw; `make_box` gives the rectangle the draw may touch, asked for only when masking or the
/// subtraction emulation needs it.
template <class MakeBox, class Draw>
[[nodiscard]] int DrawGraphInFrame(const Resolved& r, MakeBox&& make_box, Draw&& draw) {
  return DrawInLazyFrame([&] { return ClampedToArea(make_box()); }, IsDeviceImage(r.graph), draw);
}

[[nodiscard]] int DrawRotatedCommon(float x, float y, double rate, double sine, double cosine, const Resolved& r,
                                    auto&& hardware, auto&& software) {
  const auto box = [&] {
    const int w = r.graph->width;
    const int h = r.graph->height;
    const int left = -(w / 2), right = w - w / 2, top = -(h / 2), bottom = h - h / 2;
    const int cx[4] = {left, right, left, right};
    const int cy[4] = {top, top, bottom, bottom};
    double min_x = 1e30, min_y = 1e30, max_x = -1e30, max_y = -1e30;
    for (int i = 0; i < 4; ++i) {
      const double px = (cx[i] * cosine - cy[i] * sine) * rate + HeldTruncated(x);
      const double py = (cx[i] * sine + cy[i] * cosine) * rate + HeldTruncated(y);
      min_x = std::min(min_x, px);
      max_x = std::max(max_x, px);
      min_y = std::min(min_y, py);
      max_y = std::max(max_y, py);
    }
    return DrawRect{HeldTruncated(min_x - kRotatedBoxMargin), HeldTruncated(min_y - kRotatedBoxMargin),
                    HeldTruncated(max_x + kRotatedBoxMargin), HeldTruncated(max_y + kRotatedBoxMargin)};
  };
  return DrawGraphInFrame(r, box, [&] { return IsDeviceImage(r.graph) ? hardware() : software(); });
}

}  // namespace

int DrawGraphAt(int x, int y, HandleValue handle, int trans) {
  if (!g_GraphicsSystem.started) return -1;
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  const auto box = [&] { return DrawRect{x, y, FarEdge(x, r.graph->width), FarEdge(y, r.graph->height)}; };
  return DrawGraphInFrame(r, box, [&] {
    if (IsDeviceImage(r.graph)) {
      return Graphics_Hardware_DrawGraph(x, y, static_cast<float>(x), static_cast<float>(y), r.graph, r.blend, trans,
                                         1);
    }
    return SoftDrawGraph(x, y, r.graph, trans);
  });
}

int DrawGraphAtF(float xf, float yf, HandleValue handle, int trans) {
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  const int x = HeldTruncated(xf);
  const int y = HeldTruncated(yf);
  const auto box = [&] { return DrawRect{x, y, FarEdge(x, r.graph->width), FarEdge(y, r.graph->height)}; };
  return DrawGraphInFrame(r, box, [&] {
    if (IsDeviceImage(r.graph)) return Graphics_Hardware_DrawGraph(x, y, xf, yf, r.graph, r.blend, trans, 0);
    return SoftDrawGraph(x, y, r.graph, trans);
  });
}

namespace {

[[nodiscard]] int DrawStretchCommon(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                    HandleValue handle, int trans, int alignment) {
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  const auto box = [&] { return DrawRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; };
  return DrawGraphInFrame(r, box, [&] {
    if (IsDeviceImage(r.graph)) {
      return Graphics_Hardware_DrawStretchGraph(x1, y1, x2, y2, x1f, y1f, x2f, y2f, r.graph, r.blend, trans, alignment);
    }
    return SoftDrawStretchGraph(x1, y1, x2, y2, r.graph, trans);
  });
}

}  // namespace

int DrawStretchGraph(int x1, int y1, int x2, int y2, HandleValue graph, int trans) {
  return DrawStretchCommon(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                           static_cast<float>(y2), graph, trans, 1);
}

int DrawStretchGraphF(float x1, float y1, float x2, float y2, HandleValue graph, int trans) {
  return DrawStretchCommon(HeldTruncated(x1), HeldTruncated(y1), HeldTruncated(x2), HeldTruncated(y2), x1, y1, x2, y2,
                           graph, trans, 0);
}

int DrawGraphFlipped(int x, int y, HandleValue handle, int trans, int xflip, int yflip) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr) return -1;
  const int w = graph->width;
  const int h = graph->height;
  if (!xflip && !yflip) return DrawGraphAt(x, y, handle, trans);
  const int x2 = FarEdge(x, w), y2 = FarEdge(y, h);
  if (!xflip) return DrawStretchGraph(x, y2, x2, y, handle, trans);
  return yflip ? DrawStretchGraph(x2, y2, x, y, handle, trans) : DrawStretchGraph(x2, y, x, y2, handle, trans);
}

int DrawGraphFlippedF(float x, float y, HandleValue handle, int trans, int xflip, int yflip) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr) return -1;
  const float w = graph->widthF;
  const float h = graph->heightF;
  if (!xflip && !yflip) return DrawGraphAtF(x, y, handle, trans);
  if (!xflip) return DrawStretchGraphF(x, y + h, x + w, y, handle, trans);
  return yflip ? DrawStretchGraphF(x + w, y + h, x, y, handle, trans)
               : DrawStretchGraphF(x + w, y, x, y + h, handle, trans);
}

int DrawGraphRotated(float x, float y, double rate, double angle, HandleValue handle, int trans, int xflip, int yflip) {
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  const int ix = HeldTruncated(x);
  const int iy = HeldTruncated(y);
  return DrawRotatedCommon(
      x, y, rate, std::sin(angle), std::cos(angle), r,
      [&] {
        return Graphics_Hardware_DrawRotatedGraph(ix, iy, x, y, rate, angle, r.graph, r.blend, trans, xflip, yflip, 0);
      },
      [&] { return SoftDrawRotatedGraph(ix, iy, rate, angle, r.graph, trans, xflip, yflip); });
}

int DrawGraphRotatedFast(float x, float y, float rate, float angle, HandleValue handle, int trans, int xflip,
                         int yflip) {
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  float sine = 0.0f;
  float cosine = 1.0f;
  LookupSinCos(angle, &sine, &cosine);
  const int ix = HeldTruncated(x);
  const int iy = HeldTruncated(y);
  return DrawRotatedCommon(
      x, y, rate, sine, cosine, r,
      [&] {
        return Graphics_Hardware_DrawRotatedGraphFast(ix, iy, x, y, rate, angle, r.graph, r.blend, trans, xflip, yflip,
                                                      0);
      },
      [&] { return SoftDrawRotatedGraphFast(ix, iy, rate, angle, r.graph, trans, xflip, yflip); });
}

namespace {

/// The rotated-about-a-point draw, with the angle's sine and cosine already taken.
[[nodiscard]] int DrawAtPointCore(float x, float y, float cx, float cy, double scale_x, double scale_y, double angle,
                                  double sine, double cosine, HandleValue handle, int trans, int xflip, int yflip,
                                  bool fast) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr) return -1;
  const double w = graph->width;
  const double h = graph->height;
  if (angle != 0.0 && (scale_x != 1.0 || scale_y != 1.0)) {
    const double left = -scale_x * cx, right = (w - cx) * scale_x;
    const double top = -scale_y * cy, bottom = (h - cy) * scale_y;
    const auto turn = [&](double dx, double dy, float* px, float* py) {
      *px = static_cast<float>(x + dx * cosine - dy * sine);
      *py = static_cast<float>(y + dx * sine + dy * cosine);
    };
    // Clockwise from the top-left; a flip exchanges the sides it names.
    const double l = xflip ? right : left, r = xflip ? left : right;
    const double t = yflip ? bottom : top, b = yflip ? top : bottom;
    float p[8];
    turn(l, t, &p[0], &p[1]);
    turn(r, t, &p[2], &p[3]);
    turn(r, b, &p[4], &p[5]);
    turn(l, b, &p[6], &p[7]);
    if (!g_GraphicsDeviceCaps.noHalfPixelOffset) {
      for (float& v : p) v -= 0.5f;
    }
    return DrawQuadGraphCore(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], handle, trans, 1);
  }
  if (angle != 0.0) {
    const double ox = w * 0.5 - cx;
    const double oy = h * 0.5 - cy;
    const float px = static_cast<float>(x + ox * cosine - oy * sine);
    const float py = static_cast<float>(y + ox * sine + oy * cosine);
    return fast ? DrawGraphRotatedFast(px, py, 1.0f, static_cast<float>(angle), handle, trans, xflip, yflip)
                : DrawGraphRotated(px, py, 1.0, angle, handle, trans, xflip, yflip);
  }
  if (scale_x != 1.0 || scale_y != 1.0) {
    float left = static_cast<float>(x - scale_x * cx);
    float right = static_cast<float>(left + w * scale_x);
    float top = static_cast<float>(y - scale_y * cy);
    float bottom = static_cast<float>(top + h * scale_y);
    if (xflip) std::swap(left, right);
    if (yflip) std::swap(top, bottom);
    return DrawStretchGraphF(left, top, right, bottom, handle, trans);
  }
  return DrawGraphFlippedF(x - cx, y - cy, handle, trans, xflip, yflip);
}

}  // namespace

int DrawGraphRotatedAtPoint(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle, HandleValue graph,
                            int trans, int xflip, int yflip) {
  if (angle == 0.0 && scaleX == 1.0 && scaleY == 1.0)
    return DrawGraphFlipped(HeldPlace(int64_t{x} - cx), HeldPlace(int64_t{y} - cy), graph, trans, xflip, yflip);
  return DrawAtPointCore(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cx), static_cast<float>(cy),
                         scaleX, scaleY, angle, std::sin(angle), std::cos(angle), graph, trans, xflip, yflip, false);
}

int DrawGraphRotatedAtPointF(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle, HandleValue graph,
                             int trans, int xflip, int yflip) {
  if (angle == 0.0f && scaleX == 1.0f && scaleY == 1.0f) {
    return DrawGraphFlippedF(static_cast<float>(int64_t{x} - cx), static_cast<float>(int64_t{y} - cy), graph, trans,
                             xflip, yflip);
  }
  float sine = 0.0f;
  float cosine = 1.0f;
  LookupSinCos(angle, &sine, &cosine);
  return DrawAtPointCore(static_cast<float>(x), static_cast<float>(y), static_cast<float>(cx), static_cast<float>(cy),
                         scaleX, scaleY, angle, sine, cosine, graph, trans, xflip, yflip, true);
}

int DrawQuadGraph(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, HandleValue graph,
                  int trans) {
  return DrawQuadGraphCore(x1, y1, x2, y2, x3, y3, x4, y4, graph, trans, 0);
}

int DrawQuadGraphCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      HandleValue handle, int trans, int alignment) {
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(handle, &r)) return -1;
  // Clockwise from the top-left becomes Z order: top-left, top-right, bottom-left, bottom-right.
  const float z[8] = {x1, y1, x2, y2, x4, y4, x3, y3};
  int ix[4], iy[4];
  for (int i = 0; i < 4; ++i) {
    ix[i] = HeldTruncated(z[i * 2]);
    iy[i] = HeldTruncated(z[i * 2 + 1]);
  }
  const auto box = [&] {
    DrawRect b{kQuadBoundsMin, kQuadBoundsMin, kQuadBoundsMax, kQuadBoundsMax};
    for (int i = 0; i < 4; ++i) {
      b = {std::min(b.x1, ix[i]), std::min(b.y1, iy[i]), std::max(b.x2, ix[i]), std::max(b.y2, iy[i])};
    }
    // The triangles may fill the column and row of their right- and bottom-most corners.
    return DrawRect{b.x1, b.y1, FarEdge(b.x2, 1), FarEdge(b.y2, 1)};
  };
  return DrawInLazyFrame(box, IsDeviceImage(r.graph), [&] {
    if (IsDeviceImage(r.graph)) return Graphics_Hardware_DrawQuadGraph(z, r.graph, r.blend, trans, alignment);
    return SoftDrawQuadGraphF(r.graph, z, trans);
  });
}

int DrawGraphPart(int x, int y, int srcX, int srcY, int w, int h, HandleValue handle, int trans, int xflip, int yflip) {
  if (w <= 0 || h <= 0) return -1;
  const GRAPHDATA* graph = nullptr;
  if (xflip || yflip) {
    graph = GetGraphData(handle);
    if (graph == nullptr) return -1;
  }
  const SavedDrawArea saved = SaveDrawArea();
  NarrowDrawArea({x, y, FarEdge(x, w), FarEdge(y, h)});
  // The whole graph's place, from a part's place and offset that may each lie near the limit.
  const int left = HeldPlace(int64_t{x} - srcX), top = HeldPlace(int64_t{y} - srcY);
  int result;
  if (!xflip && !yflip) {
    result = DrawGraphAt(left, top, handle, trans);
  } else if (xflip) {
    const int y2 = yflip ? HeldPlace(int64_t{y} + srcY + h - graph->height) : top;
    result = DrawGraphFlipped(HeldPlace(int64_t{x} + srcX + w - graph->width), y2, handle, trans, 1, yflip);
  } else {
    result = DrawGraphFlipped(left, HeldPlace(int64_t{y} + srcY + h - graph->height), handle, trans, 0, 1);
  }
  if (g_MaskState.effective) {
    // Through the setter, so that the mask bracket sees the area change; the area was on this same target, so the
    // setter takes it again.
    (void)SetDrawClipArea(saved.area[0], saved.area[1], saved.area[2], saved.area[3]);
  } else {
    RestoreDrawArea(saved);
  }
  return result;
}

int DrawGraphPartF(float x, float y, int srcX, int srcY, int w, int h, HandleValue handle, int trans, int xflip,
                   int yflip) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr || w <= 0 || h <= 0) return -1;
  if (IsDeviceImage(graph) && graph->drawTileCount == 1) {
    // One texture holds the graph: the part is one quad cut from it, no sub-graph needed. The part is taken as a
    // sub-graph takes it, so that the quad shows nothing of the texture beside the graph: it starts inside the
    // graph and is cut at its far edges.
    if (srcX < 0 || srcY < 0 || srcX >= graph->width || srcY >= graph->height) return -1;
    w = std::min(w, graph->width - srcX);
    h = std::min(h, graph->height - srcY);
    const GRAPHDRAWTILE& tile = GraphDrawTiles(graph)[0];
    const float tw = static_cast<float>(tile.tile->textureWidth);
    const float th = static_cast<float>(tile.tile->textureHeight);
    const float u1 = (static_cast<float>(srcX) + tile.srcXF) / tw,
                u2 = (static_cast<float>(int64_t{srcX} + w) + tile.srcXF) / tw;
    const float v1 = (static_cast<float>(srcY) + tile.srcYF) / th,
                v2 = (static_cast<float>(int64_t{srcY} + h) + tile.srcYF) / th;
    float left = x, right = x + static_cast<float>(w), top = y, bottom = y + static_cast<float>(h);
    if (xflip) std::swap(left, right);
    if (yflip) std::swap(top, bottom);
    const GraphQuadVertex corners[4] = {
        {left, top, u1, v1}, {right, top, u2, v1}, {left, bottom, u1, v2}, {right, bottom, u2, v2}};
    const GraphQuadList quad{1, corners, handle, trans};
    return DrawGraphQuads(&quad);
  }
  const HandleValue part = CreateSubGraph(srcX, srcY, w, h, handle);
  if (part < 0) return -1;  // The part does not exist, so nothing was drawn.
  const int result =
      (xflip || yflip) ? DrawGraphFlippedF(x, y, part, trans, xflip, yflip) : DrawGraphAtF(x, y, part, trans);
  (void)DeleteGraphHandle(part);  // A handle already gone is nothing to delete.
  return result;
}

int DrawGraphPartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int w, int h, HandleValue handle,
                           int trans) {
  if (w <= 0 || h <= 0) return -1;
  const GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr) return -1;
  const bool x_reversed = x2 < x1;
  const bool y_reversed = y2 < y1;
  const DrawRect s{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  const SavedDrawArea saved = SaveDrawArea();
  NarrowDrawArea(s);
  const double scale_x = (static_cast<double>(s.x2) - s.x1) / w;
  const double scale_y = (static_cast<double>(s.y2) - s.y1) / h;
  const int64_t before_x = HeldTruncated(srcX * scale_x);
  const int64_t after_x = HeldTruncated((static_cast<double>(graph->width) - srcX) * scale_x);
  const int64_t before_y = HeldTruncated(srcY * scale_y);
  const int64_t after_y = HeldTruncated((static_cast<double>(graph->height) - srcY) * scale_y);
  const int dx1 = HeldPlace(x_reversed ? s.x2 + before_x : s.x1 - before_x);
  const int dx2 = HeldPlace(x_reversed ? s.x2 - after_x : s.x1 + after_x);
  const int dy1 = HeldPlace(y_reversed ? s.y2 + before_y : s.y1 - before_y);
  const int dy2 = HeldPlace(y_reversed ? s.y2 - after_y : s.y1 + after_y);
  const int result = DrawStretchGraph(dx1, dy1, dx2, dy2, handle, trans);
  RestoreDrawArea(saved);
  return result;
}

int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int w, int h,
                            HandleValue handle, int trans) {
  if (w <= 0 || h <= 0) return -1;
  const HandleValue part = CreateSubGraph(srcX, srcY, w, h, handle);
  if (part < 0) return -1;  // The part does not exist, so nothing was drawn.
  const int result = DrawStretchGraphF(x1, y1, x2, y2, part, trans);
  (void)DeleteGraphHandle(part);  // A handle already gone is nothing to delete.
  return result;
}

namespace {

/// The copies of a tiled draw: n rows of n, the first one's top-left corner, and the steps from one copy to the
/// next along a row (u) and down a column (v).
struct TileGrid {
  int n;
  double startX, startY;
  double ux, uy, vx, vy;
  [[nodiscard]] double X(int row, int col) const { return startX + ux * col + vx * row; }
  [[nodiscard]] double Y(int row, int col) const { return startY + uy * col + vy * row; }
};

/// Each copy one quad on the device. -1 when a copy could not be drawn; the others are drawn all the same.
[[nodiscard]] int DrawTiledGraphHardware(const TileGrid& g, GRAPHDATA* graph, int trans) {
  GRAPHDATA* blend = CurrentBlendGraph();
  int result = 0;
  for (int row = 0; row < g.n; ++row) {
    for (int col = 0; col < g.n; ++col) {
      const double px = g.X(row, col);
      const double py = g.Y(row, col);
      const float z[8] = {static_cast<float>(px),
                          static_cast<float>(py),
                          static_cast<float>(px + g.ux),
                          static_cast<float>(py + g.uy),
                          static_cast<float>(px + g.vx),
                          static_cast<float>(py + g.vy),
                          static_cast<float>(px + g.ux + g.vx),
                          static_cast<float>(py + g.uy + g.vy)};
      if (Graphics_Hardware_DrawQuadGraph(z, graph, blend, trans, 1) != 0) result = -1;
    }
  }
  return result;
}

/// Turned copies as quads, upright ones as scaled blits.
[[nodiscard]] int SoftDrawTiledGraph(const TileGrid& g, double angle, GRAPHDATA* graph, int trans) {
  for (int row = 0; row < g.n; ++row) {
    for (int col = 0; col < g.n; ++col) {
      const double px = g.X(row, col);
      const double py = g.Y(row, col);
      if (angle != 0.0) {
        const int ix[4] = {HeldTruncated(px), HeldTruncated(px + g.ux), HeldTruncated(px + g.vx),
                           HeldTruncated(px + g.ux + g.vx)};
        const int iy[4] = {HeldTruncated(py), HeldTruncated(py + g.uy), HeldTruncated(py + g.vy),
                           HeldTruncated(py + g.uy + g.vy)};
        (void)SoftDrawQuadGraph(graph, ix, iy, trans);  // The software renderer draws what it can and reports 0.
        continue;
      }
      const DrawRect rect{HeldTruncated(px), HeldTruncated(py), HeldTruncated(px + g.ux), HeldTruncated(py + g.vy)};
      // A copy shrunk below a pixel covers nothing.
      if (rect.x1 != rect.x2 && rect.y1 != rect.y2) {
        (void)SoftDrawStretchGraph(rect.x1, rect.y1, rect.x2, rect.y2, graph, trans);  // Likewise always 0.
      }
    }
  }
  return 0;
}

}  // namespace

int DrawTiledGraph(int x1, int y1, int x2, int y2, int tx, int ty, double scale, double angle, HandleValue handle,
                   int trans) {
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  GRAPHDATA* graph = GetGraphData(handle);
  if (graph == nullptr) return -1;
  if (x1 == x2 || y1 == y2) return 0;
  const int gw = graph->width;
  const int gh = graph->height;
  // A tile of no size, or of no scale, covers nothing however many are drawn.
  if (gw <= 0 || gh <= 0 || scale == 0.0 || std::isnan(scale)) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int ox = tx % gw;
  const int oy = ty % gh;
  const double diagonal = std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
  // A negative scale turns every copy half round and lays them from the far corner. The copies are counted by the
  // scale's size, so that a negative scale covers the area with as few copies as its positive twin: any odd count
  // lays the grid in the same phase, so more copies would only draw outside the area.
  const double count_scale = std::max(std::abs(scale), kSmallestCountedTileScale);
  const double count =
      std::min(diagonal / (std::min(gw, gh) * count_scale) + 2.0, static_cast<double>(kMaxTilesPerAxis));
  int n = static_cast<int>(count);
  if (n % 2 == 0) ++n;
  const DRAWSETTINGS& s = g_DrawSettings;
  const int saved[4] = {s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  const bool device = IsDeviceImage(graph);
  // The frame's box is the sorted rectangle: a reversed one would give the mask bracket nothing to cover.
  return DrawInFrame(ClampedToArea({x1, y1, x2, y2}), device, [&] {
    // Refused for a target of no size, or by a device that cannot take the area: nothing is drawn, and the area
    // before is taken back, since the settings were changed before the device refused.
    if (SetDrawClipArea(x1, y1, x2, y2) != 0) {
      (void)SetDrawClipArea(saved[0], saved[1], saved[2], saved[3]);  // It was taken on this target before.
      return -1;
    }
    // Without a device the quads refuse as well.
    if (HardwareDrawing()) (void)Setup2DTransform();
    const double sine = std::sin(angle);
    const double cosine = std::cos(angle);
    const double cx = (static_cast<double>(x2) - x1) * 0.5 + x1;
    const double cy = (static_cast<double>(y2) - y1) * 0.5 + y1;
    // Half the copies' length is worked out in 64 bits: for a very wide graph it lies past the int range.
    const double sx = static_cast<double>(-int64_t{ox} - int64_t{n} * gw / 2) * scale;
    const double sy = static_cast<double>(-int64_t{oy} - int64_t{n} * gh / 2) * scale;
    const TileGrid grid{n,
                        cx + sx * cosine - sy * sine,
                        cy + sx * sine + sy * cosine,
                        gw * scale * cosine,
                        gw * scale * sine,
                        gh * scale * -sine,
                        gh * scale * cosine};
    int result = 0;
    if (!g_DrawSettings.drawAreaEmpty) {
      result = device ? DrawTiledGraphHardware(grid, graph, trans) : SoftDrawTiledGraph(grid, angle, graph, trans);
    }
    // The area it was on the same target, so it is taken again.
    (void)SetDrawClipArea(saved[0], saved[1], saved[2], saved[3]);
    if (HardwareDrawing()) (void)Setup2DTransform();  // As above: no device, no drawing to place.
    return result;
  });
}

int DrawGraphWithBlendGraph(int x, int y, HandleValue graph, int trans, HandleValue blendGraph, int borderParam,
                            int borderRange) {
  const int old_graph = g_DrawSettings.blendGraph;
  const int old_param = g_DrawSettings.blendGraphBorderParam;
  const int old_range = g_DrawSettings.blendGraphBorderRange;
  // A blend graph that is no graph, or one the device refuses, is not drawn with: drawing without it is not what was
  // asked. The device refuses after the settings changed, so the ones before are taken back.
  if (SetBlendGraphHandle(blendGraph, 1, borderParam, borderRange) != 0) {
    (void)SetBlendGraphHandle(old_graph, 1, old_param, old_range);  // As below: none or still a graph.
    return -1;
  }
  const int result = DrawGraphAt(x, y, graph, trans);
  // The one before is none or still a graph (deleting a graph clears it here), so it is always taken back.
  (void)SetBlendGraphHandle(old_graph, 1, old_param, old_range);
  return result;  // A refused draw is reported, not hidden behind the settings put back.
}

int DrawGraphQuads(const GraphQuadList* quads) {
  if (!g_GraphicsSystem.started || quads == nullptr) return -1;
  // The corners are numbered by an int, four to a quad.
  if (quads->quadCount < 0 || quads->quadCount > INT_MAX / 4 || (quads->quadCount > 0 && quads->vertices == nullptr))
    return -1;
  if (g_DrawSettings.drawAreaEmpty) return 0;
  Resolved r;
  if (!Resolve(quads->graph, &r)) return -1;
  if (!HardwareDrawing()) return 0;
  const auto box = [&] {
    DrawRect b{kQuadBoundsMin, kQuadBoundsMin, kQuadBoundsMax, kQuadBoundsMax};
    for (int i = 0; i < quads->quadCount * 4; ++i) {
      const int x = HeldTruncated(quads->vertices[i].x);
      const int y = HeldTruncated(quads->vertices[i].y);
      b = {std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x), std::max(b.y2, y)};
    }
    return DrawRect{FarEdge(b.x1, -1), FarEdge(b.y1, -1), FarEdge(b.x2, 1), FarEdge(b.y2, 1)};
  };
  return DrawInLazyFrame(box, IsDeviceImage(r.graph),
                         [&] { return Graphics_Hardware_DrawGraphQuads(quads, r.graph, r.blend); });
}

int DrawBaseImageViaGraph(int x, int y, const BASEIMAGE* image) {
  if (image == nullptr) return -1;
  const HandleValue graph = MakeGraphFromBaseImage(image, nullptr, 0, 0);
  if (graph < 0) return -1;  // Nothing could be drawn.
  const int trans = image->format.alpha_width != 0 || image->format.alpha_mask != 0 ? 1 : 0;
  const int result = DrawGraphAt(x, y, graph, trans);
  (void)DeleteHandle(graph);  // the handle goes either way; it fails only when already gone
  return result;
}

void AdvanceGraphMovie(const GRAPHDATA* graph) {
  if (graph->orig != nullptr && graph->orig->movieHandle >= 0)
    (void)AdvanceMovieFrame(graph->orig->movieHandle, 0);  // A movie that cannot advance shows its last frame.
}

using Body = GraphicsBackEndInterface;

int Graphics_Hardware_DrawGraph(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans,
                                int alignment) {
  return CallBackEndBody<&Body::DrawGraph>(x, y, xf, yf, graph, blendGraph, trans, alignment);
}
int Graphics_Hardware_DrawStretchGraph(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                       GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int alignment) {
  return CallBackEndBody<&Body::DrawStretchGraph>(x1, y1, x2, y2, x1f, y1f, x2f, y2f, graph, blendGraph, trans,
                                                  alignment);
}
int Graphics_Hardware_DrawQuadGraph(const float* corners, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans,
                                    int alignment) {
  return CallBackEndBody<&Body::DrawQuadGraph>(corners, graph, blendGraph, trans, alignment);
}
int Graphics_Hardware_DrawRotatedGraph(int x, int y, float xf, float yf, double rate, double angle, GRAPHDATA* graph,
                                       GRAPHDATA* blendGraph, int trans, int xflip, int yflip, int alignment) {
  return CallBackEndBody<&Body::DrawRotatedGraph>(x, y, xf, yf, rate, angle, graph, blendGraph, trans, xflip, yflip,
                                                  alignment);
}
int Graphics_Hardware_DrawRotatedGraphFast(int x, int y, float xf, float yf, float rate, float angle, GRAPHDATA* graph,
                                           GRAPHDATA* blendGraph, int trans, int xflip, int yflip, int alignment) {
  return CallBackEndBody<&Body::DrawRotatedGraphFast>(x, y, xf, yf, rate, angle, graph, blendGraph, trans, xflip, yflip,
                                                      alignment);
}
int Graphics_Hardware_DrawGraphQuads(const GraphQuadList* quads, GRAPHDATA* graph, GRAPHDATA* blendGraph) {
  return CallBackEndBody<&Body::DrawGraphQuads>(quads, graph, blendGraph);
}

}  // namespace ReZev
