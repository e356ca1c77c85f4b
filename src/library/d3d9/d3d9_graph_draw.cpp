#include "library/d3d9/d3d9_graph_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "library/base/sin_cos.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_strip_grid.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

enum Corner : int { kTL = 0, kTR = 1, kBL = 2, kBR = 3 };
constexpr int kGridCells = 7;  // A free quad that is no parallelogram is drawn as 7 x 7 cells.
constexpr float kParallelInset = 0.0625f;
constexpr float kGridInset = 0.001f;

[[nodiscard]] bool Device() { return D3D9Api_IsDeviceCreated() != 0; }

// One corner on the screen: position, the tile's texture coordinates and the blend texture's.
struct Point {
  float x = 0, y = 0, u = 0, v = 0, bu = 0, bv = 0;
};
using Quad = std::array<Point, 4>;

struct TileTexture {
  IDirect3DTexture9* texture = nullptr;
  int width = 1, height = 1;
};
[[nodiscard]] TileTexture TextureOf(const GRAPHDRAWTILE& tile) {
  TileTexture t;
  if (tile.tile == nullptr) return t;
  t.texture = Graphics_D3D9_TileTexture(tile.tile);
  t.width = std::max(tile.tile->textureWidth, 1);
  t.height = std::max(tile.tile->textureHeight, 1);
  return t;
}

[[nodiscard]] GRAPHDRAWTILE* Tiles(GRAPHDATA* graph) { return GraphDrawTiles(graph); }

// -1 without a device, or when nothing changed since the last refresh: nothing to do either way.
void Refresh() { (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 1, 1); }

// The quad order: triangles TL-TR-BL and BR-BL-TR.
void Write(const Point& a, const Point& b, const Point& c, const Point& d, const Point& e, const Point& f) {
  const Point* order[6] = {&a, &b, &c, &d, &e, &f};
  const uint32_t diffuse = g_D3D9VertexBatch.base_diffuse;
  const float z = g_DrawSettings.drawZ;
  if (g_D3D9DrawCache.batch_kind == 2) {
    auto* out = static_cast<D3D9Vertex2DBlend*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6));
    for (const Point* p : order) *out++ = {p->x, p->y, z, 1.0f, diffuse, 0xffffffffu, p->bu, p->bv, p->u, p->v};
    return;
  }
  if (g_D3D9DrawCache.batch_kind != 1) return;  // Nothing to draw with.
  auto* out = static_cast<D3D9Vertex2DTex*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6));
  for (const Point* p : order) *out++ = {p->x, p->y, z, 1.0f, diffuse, p->u, p->v};
}
void Write(const Quad& q) { Write(q[kTL], q[kTR], q[kBL], q[kBR], q[kBL], q[kTR]); }

// What every body shares: the first tile's texture and the preparation, then each tile bound in turn with the
// blend graph's tile beside it.
class Frame {
 public:
  Frame(GRAPHDATA* graph, GRAPHDATA* blend) : graph_(graph), blend_(blend) {}

  void Begin(int flags) {
    Graphics_D3D9_DrawBeginScene();
    if (blend_ != nullptr) {
      const TileTexture b = TextureOf(BlendTile(0));
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_SetDrawBlendTexture(b.texture, b.width, b.height);
    } else if (g_D3D9DrawCache.blend_texture != nullptr) {
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0);
    }
    const TileTexture first = TextureOf(Tiles(graph_)[0]);
    // The caches refuse only without a device, and then nothing is drawn.
    if (g_D3D9DrawCache.texture != first.texture) (void)Graphics_D3D9_SetDrawTexture(first.texture);
    Graphics_D3D9_PrepareWhenNeeded(flags);
  }

  // Binds tile `index` before its quad; the batch was drawn by the texture change.
  TileTexture Bind(int index) {
    const TileTexture t = TextureOf(Tiles(graph_)[index]);
    if (blend_ == nullptr) {
      if (index > 0) {
        // The caches refuse only without a device, and then nothing is drawn.
        (void)Graphics_D3D9_SetDrawTexture(t.texture);
        Refresh();
      }
      return t;
    }
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_SetDrawTexture(t.texture);
    const TileTexture b = TextureOf(BlendTile(index));
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_SetDrawBlendTexture(b.texture, b.width, b.height);
    if (g_D3D9DrawCache.texture_changed) Refresh();
    return t;
  }

  // Blend-texture coordinates of graph position (gx, gy) of tile `index`: the blend graph lies pixel for pixel
  // over the graph.
  void Blend(int index, float gx, float gy, Point& p) const {
    if (blend_ == nullptr) return;
    const GRAPHDRAWTILE& b = BlendTile(index);
    const auto& ds = g_DrawSettings;
    p.bu = (gx - b.vertex[kTL][0] + static_cast<float>(ds.blendGraphPosX)) * g_D3D9DrawCache.blend_inv_width;
    p.bv = (gy - b.vertex[kTL][1] + static_cast<float>(ds.blendGraphPosY)) * g_D3D9DrawCache.blend_inv_height;
  }

  const GRAPHDRAWTILE& BlendTile(int index) const {
    return Tiles(blend_)[blend_->drawTileCount == graph_->drawTileCount ? index : 0];
  }

  // The tile's quad with its texture and blend coordinates, positions from `place`.
  template <typename Place>
  Quad TileQuad(int index, Place place) const {
    const GRAPHDRAWTILE& tile = Tiles(graph_)[index];
    Quad q;
    for (int k = 0; k < 4; ++k) {
      const float gx = tile.vertex[k][0], gy = tile.vertex[k][1];
      q[k].u = tile.vertex[k][2], q[k].v = tile.vertex[k][3];
      place(gx, gy, q[k]);
      Blend(index, gx, gy, q[k]);
    }
    return q;
  }

  int Count() const { return graph_->drawTileCount; }

 private:
  GRAPHDATA* graph_;
  GRAPHDATA* blend_;
};

[[nodiscard]] int Flags(GRAPHDATA* graph, int trans) {
  return (trans ? kD3D9PrepTransparent : 0) | Graphics_D3D9_GraphFlags(graph);
}

struct AreaF {
  float left, top, right, bottom;
};
[[nodiscard]] AreaF Area(float shift) {
  const auto& a = g_DrawSettings.drawArea;
  return {a[0] + shift, a[1] + shift, a[2] + shift, a[3] + shift};
}

// Moves a corner into the area, its texture coordinates following at `du`, `dv` per pixel. The graph pixel under the
// corner moves by 1 / `sx`, 1 / `sy` per screen pixel, and the blend graph's coordinates with it, so that the blend
// graph still lies pixel for pixel over what is drawn.
void Clamp(Point& p, const AreaF& area, float du, float dv, float sx, float sy) {
  const float x = std::clamp(p.x, area.left, area.right), y = std::clamp(p.y, area.top, area.bottom);
  p.u += (x - p.x) * du;
  p.v += (y - p.y) * dv;
  p.bu += (x - p.x) / sx * g_D3D9DrawCache.blend_inv_width;
  p.bv += (y - p.y) / sy * g_D3D9DrawCache.blend_inv_height;
  p.x = x, p.y = y;
}

[[nodiscard]] bool Valid(GRAPHDATA* graph) {
  return graph != nullptr && graph->orig != nullptr && graph->drawTileCount > 0;
}

}  // namespace

int Graphics_D3D9_Graph_Draw(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blend, int trans,
                             int whole) {
  if (!Device() || !Valid(graph)) return -1;
  const auto& a = g_DrawSettings.drawArea;
  // In 64 bits: a place near the limit would wrap and be taken for one inside the area.
  const int64_t x2 = int64_t{x} + graph->width, y2 = int64_t{y} + graph->height;
  if (x2 <= a[0] || y2 <= a[1] || x >= a[2] || y >= a[3]) return 0;
  const bool inside = x >= a[0] && y >= a[1] && x2 - 1 < a[2] && y2 - 1 < a[3];
  Frame frame(graph, blend);
  frame.Begin(Flags(graph, trans) | (whole ? kD3D9PrepWholePixels : 0));
  const float ox = xf - 0.5f, oy = yf - 0.5f;
  const AreaF area = Area(0.0f);
  for (int i = 0; i < frame.Count(); ++i) {
    const TileTexture t = frame.Bind(i);
    Quad q = frame.TileQuad(i, [&](float gx, float gy, Point& p) { p.x = gx + ox, p.y = gy + oy; });
    if (!inside)
      for (Point& p : q)
        Clamp(p, area, 1.0f / static_cast<float>(t.width), 1.0f / static_cast<float>(t.height), 1.0f, 1.0f);
    Write(q);
  }
  return 0;
}

int Graphics_D3D9_Graph_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GRAPHDATA* graph, GRAPHDATA* blend, int trans, int whole) {
  if (!Device() || !Valid(graph)) return -1;
  if (x1 == x2 || y1 == y2) return -1;
  const auto& a = g_DrawSettings.drawArea;
  const int min_x = std::min(x1, x2), max_x = std::max(x1, x2), min_y = std::min(y1, y2), max_y = std::max(y1, y2);
  if (max_x <= a[0] || max_y <= a[1] || min_x >= a[2] || min_y >= a[3]) return 0;
  const bool inside = min_x >= a[0] && min_y >= a[1] && max_x <= a[2] && max_y <= a[3];
  Frame frame(graph, blend);
  frame.Begin(Flags(graph, trans) | (whole && g_DrawSettings.drawMode != 1 ? kD3D9PrepWholePixels : 0));
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  const AreaF area = Area(-0.5f);
  for (int i = 0; i < frame.Count(); ++i) {
    const TileTexture t = frame.Bind(i);
    Quad q = frame.TileQuad(i, [&](float gx, float gy, Point& p) {
      p.x = gx * sx + x1f - 0.5f;
      p.y = gy * sy + y1f - 0.5f;
    });
    if (!inside)
      for (Point& p : q)
        Clamp(p, area, 1.0f / (static_cast<float>(t.width) * sx), 1.0f / (static_cast<float>(t.height) * sy), sx, sy);
    Write(q);
  }
  return 0;
}

namespace {

[[nodiscard]] bool Near(float a, float b) { return a == b || std::fabs(a - b) <= 0.01f; }
[[nodiscard]] bool Whole(float v) { return v - std::floor(v) < 1e-4f; }

// The angles within 0.0698 radians of a right angle, where a rotated graph of odd size is put on pixel centres.
[[nodiscard]] bool NearRightAngle(double angle) {
  constexpr double kBelow = -0.06981317007977318, kAbove = 6.3529984772593595;
  constexpr double kRanges[][2] = {{1.5009831567151235, 1.6406094968746698},
                                   {3.07177948351002, 3.2114058236695664},
                                   {4.642575810304916, 4.782202150464463},
                                   {6.213372137099813, 6.3529984772593595}};
  if (angle < kBelow || angle > kAbove || (angle > kBelow && angle < -kBelow)) return true;
  for (const auto& r : kRanges)
    if (angle > r[0] && angle < r[1]) return true;
  return false;
}

void ShiftX(Quad& q) {
  for (Point& p : q) p.x -= 0.5f;
}
void ShiftY(Quad& q) {
  for (Point& p : q) p.y -= 0.5f;
}

struct Placement {
  float cx, cy, hw, hh, sx, sy, sine, cosine;
  bool rotated;
};

template <typename Snap>
[[nodiscard]] int DrawPlaced(GRAPHDATA* graph, GRAPHDATA* blend, int trans, const Placement& at, Snap snap) {
  Frame frame(graph, blend);
  frame.Begin(Flags(graph, trans));
  for (int i = 0; i < frame.Count(); ++i) {
    frame.Bind(i);
    Quad q = frame.TileQuad(i, [&](float gx, float gy, Point& p) {
      const float dx = (gx - at.hw) * at.sx, dy = (gy - at.hh) * at.sy;
      if (!at.rotated) {
        p.x = at.cx + dx, p.y = at.cy + dy;
      } else {
        p.x = at.cx + dx * at.cosine - dy * at.sine;
        p.y = at.cy + dy * at.cosine + dx * at.sine;
      }
    });
    if (at.rotated) snap(q);
    Write(q);
  }
  return 0;
}

}  // namespace

int Graphics_D3D9_Graph_DrawRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHDATA* graph,
                                    GRAPHDATA* blend, int trans, int turn_x, int turn_y, int whole) {
  if (!Device() || !Valid(graph)) return -1;
  if (scale == 0.0) return -1;
  Placement at{};
  at.rotated = angle != 0.0;
  at.sine = 0.0f, at.cosine = 1.0f;
  if (at.rotated) SinCosExact(static_cast<float>(angle), &at.sine, &at.cosine);
  const int w = graph->width, h = graph->height;
  const bool odd_w = w % 2 != 0, odd_h = h % 2 != 0;
  const bool integral = whole || g_DrawSettings.drawMode == 0;
  const bool whole_position =
      std::fabs(xf - static_cast<float>(x)) < 1e-5f && std::fabs(yf - static_cast<float>(y)) < 1e-5f;
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Whether the odd sides are put on pixel centres near right angles (a whole-pixel position with half sizes
  // of w / 2 and h / 2 from an odd side or a scale).
  bool snap_odd = false;
  if (integral && whole_position) {
    if (scale != 1.0) {
      at.cx = fx - 0.5f, at.cy = fy - 0.5f, at.hw = w * 0.5f, at.hh = h * 0.5f;
      snap_odd = true;
    } else if (odd_w && odd_h) {
      at.cx = fx, at.cy = fy, at.hw = w * 0.5f, at.hh = h * 0.5f;
      snap_odd = true;
    } else if (!odd_w && !odd_h) {
      at.cx = fx - 0.5f, at.cy = fy - 0.5f, at.hw = static_cast<float>(w / 2), at.hh = static_cast<float>(h / 2);
    } else {
      at.cx = fx, at.cy = fy;
      at.hw = odd_w ? w * 0.5f : w * 0.5f - 0.5f;
      at.hh = odd_h ? h * 0.5f : h * 0.5f - 0.5f;
    }
  } else if (integral) {
    at.cx = fx, at.cy = fy, at.hw = w * 0.5f, at.hh = h * 0.5f;
  } else {
    at.cx = xf - 0.5f, at.cy = yf - 0.5f, at.hw = graph->widthF * 0.5f, at.hh = graph->heightF * 0.5f;
  }
  at.sx = static_cast<float>(turn_x == 1 ? -scale : scale);
  at.sy = static_cast<float>(turn_y == 1 ? -scale : scale);
  const bool one_tile = graph->drawTileCount == 1;
  const bool snap_centres = snap_odd && one_tile && whole && (odd_w || odd_h) && NearRightAngle(angle);
  const bool snap_whole = integral && !whole_position;
  return DrawPlaced(graph, blend, trans, at, [&](Quad& q) {
    if (snap_centres) {
      if (odd_w && (Near(q[kTL].x, q[kBL].x) || Near(q[kTL].x, q[kTR].x))) ShiftX(q);
      if (odd_h && (Near(q[kTL].y, q[kTR].y) || Near(q[kTL].y, q[kBL].y))) ShiftY(q);
    } else if (snap_whole) {
      if (Whole(q[kTL].x) && (Near(q[kTL].x, q[kBL].x) || Near(q[kTL].x, q[kTR].x))) ShiftX(q);
      if (Whole(q[kTL].y) && (Near(q[kTL].y, q[kTR].y) || Near(q[kTL].y, q[kBL].y))) ShiftY(q);
    }
  });
}

int Graphics_D3D9_Graph_DrawRotatedFast(int, int, float xf, float yf, float scale, float angle, GRAPHDATA* graph,
                                        GRAPHDATA* blend, int trans, int turn_x, int turn_y, int) {
  if (!Device() || !Valid(graph)) return -1;
  if (scale == 0.0f) return -1;
  Placement at{};
  at.rotated = angle != 0.0f;
  at.sine = 0.0f, at.cosine = 1.0f;
  if (at.rotated) LookupSinCos(angle, &at.sine, &at.cosine);
  at.cx = xf - 0.5f, at.cy = yf - 0.5f;
  at.hw = graph->widthF * 0.5f, at.hh = graph->heightF * 0.5f;
  at.sx = turn_x == 1 ? -scale : scale;
  at.sy = turn_y == 1 ? -scale : scale;
  return DrawPlaced(graph, blend, trans, at, [](Quad&) {});
}

namespace {

struct XY {
  float x, y;
};

// A textured grid of 8 x 8 vertices over a quad that is no parallelogram, drawn at once as triangle strips.
void DrawGrid(const XY (&c)[4], const GRAPHDRAWTILE& tile) {
  const float u0 = tile.vertex[kTL][2], u1 = tile.vertex[kBR][2], v0 = tile.vertex[kTL][3], v1 = tile.vertex[kBR][3];
  const float du = tile.partWidthF > 0 ? (u1 - u0) / tile.partWidthF * kGridInset : 0.0f;
  const float dv = tile.partHeightF > 0 ? (v1 - v0) / tile.partHeightF * kGridInset : 0.0f;
  const float ul = u0 < 1e-6f ? u0 : u0 + du, ur = u1 > 0.99999f ? u1 : u1 - du;
  const float vt = v0 < 1e-6f ? v0 : v0 + dv, vb = v1 > 0.99999f ? v1 : v1 - dv;
  constexpr int n = kGridCells + 1;
  D3D9Vertex2DTex grid[n][n];
  const uint32_t diffuse = g_D3D9VertexBatch.base_diffuse;
  for (int j = 0; j < n; ++j) {
    const float ty = static_cast<float>(j) / kGridCells;
    const XY l{c[kTL].x + (c[kBL].x - c[kTL].x) * ty, c[kTL].y + (c[kBL].y - c[kTL].y) * ty};
    const XY r{c[kTR].x + (c[kBR].x - c[kTR].x) * ty, c[kTR].y + (c[kBR].y - c[kTR].y) * ty};
    for (int i = 0; i < n; ++i) {
      const float tx = static_cast<float>(i) / kGridCells;
      grid[j][i] = {l.x + (r.x - l.x) * tx, l.y + (r.y - l.y) * tx, g_DrawSettings.drawZ, 1.0f, diffuse,
                    ul + (ur - ul) * tx,    vt + (vb - vt) * ty};
    }
  }
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  // The vertices are spent either way; a device that cannot draw is found lost at the flip.
  (void)Graphics_D3D9_DrawTriangleStripGrid(grid, n, n);
}

void Graphics_D3D9_Graph_DrawFreeQuadTile(const XY (&c)[4], const GRAPHDRAWTILE& tile) {
  const TileTexture t = TextureOf(tile);
  (void)Graphics_D3D9_SetDrawTexture(t.texture);  // The caches refuse only without a device, and then nothing is drawn.
  Refresh();
  const auto agree = [](XY a, XY b) { return std::fabs(a.x - b.x) <= 1.0f && std::fabs(a.y - b.y) <= 1.0f; };
  const XY top{c[kTR].x - c[kTL].x, c[kTR].y - c[kTL].y}, bottom{c[kBR].x - c[kBL].x, c[kBR].y - c[kBL].y};
  const XY left{c[kBL].x - c[kTL].x, c[kBL].y - c[kTL].y}, right{c[kBR].x - c[kTR].x, c[kBR].y - c[kTR].y};
  if (!agree(top, bottom) || !agree(left, right)) {
    DrawGrid(c, tile);
    return;
  }
  // A parallelogram is one quad, its texture coordinates a sixteenth of a texel inside the tile.
  const float iu = kParallelInset / static_cast<float>(t.width), iv = kParallelInset / static_cast<float>(t.height);
  const float ul = tile.vertex[kTL][2] + iu, ur = tile.vertex[kBR][2] - iu;
  const float vt = tile.vertex[kTL][3] + iv, vb = tile.vertex[kBR][3] - iv;
  Quad q;
  q[kTL] = {c[kTL].x, c[kTL].y, ul, vt};
  q[kTR] = {c[kTR].x, c[kTR].y, ur, vt};
  q[kBL] = {c[kBL].x, c[kBL].y, ul, vb};
  q[kBR] = {c[kBR].x, c[kBR].y, ur, vb};
  const float c1 = (c[kBL].y - c[kTL].y) * (c[kTR].x - c[kTL].x) - (c[kTR].y - c[kTL].y) * (c[kBL].x - c[kTL].x);
  const float c2 = (c[kBL].x - c[kBR].x) * (c[kTR].y - c[kBR].y) - (c[kTR].x - c[kBR].x) * (c[kBL].y - c[kBR].y);
  if (c1 <= 0 && c2 <= 0)
    Write(q[kTL], q[kBL], q[kTR], q[kBR], q[kTR], q[kBL]);
  else
    Write(q);
}

// A free quad under a blend graph: two triangles with their own affine maps of the graph.
[[nodiscard]] int Graphics_D3D9_Graph_DrawFreeQuadSplit(const int (&p)[4][2], GRAPHDATA* graph, GRAPHDATA* blend,
                                                        int trans) {
  if (p[kTL][0] == p[kBL][0] && p[kTR][0] == p[kBR][0] && p[kTL][1] == p[kTR][1] && p[kBL][1] == p[kBR][1]) {
    const auto f = [](int v) { return static_cast<float>(v); };
    return Graphics_D3D9_Graph_DrawStretched(p[kTL][0], p[kTL][1], p[kBR][0], p[kBR][1], f(p[kTL][0]), f(p[kTL][1]),
                                             f(p[kBR][0]), f(p[kBR][1]), graph, blend, trans, 1);
  }
  if (!Device()) return -1;
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  Frame frame(graph, blend);
  frame.Begin(Flags(graph, trans) | kD3D9PrepWholePixels);
  const float W = graph->widthF, H = graph->heightF;
  // In 64 bits: corners at the two ends of the int range are a whole range apart.
  const auto diff = [&](int a, int b, int axis) {
    return static_cast<float>(int64_t{p[a][axis]} - int64_t{p[b][axis]});
  };
  for (int i = 0; i < frame.Count(); ++i) {
    frame.Bind(i);
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    int k = 0;
    Quad q = frame.TileQuad(i, [&](float gx, float gy, Point& out) {
      if (tile.diagonal[k++]) {
        out.x = static_cast<float>(p[kTL][0]) - 0.5f + gx * diff(kTR, kTL, 0) / W + gy * diff(kBL, kTL, 0) / H;
        out.y = static_cast<float>(p[kTL][1]) - 0.5f + gx * diff(kTR, kTL, 1) / W + gy * diff(kBL, kTL, 1) / H;
      } else {
        out.x =
            static_cast<float>(p[kBR][0]) - 0.5f + (W - gx) * diff(kBL, kBR, 0) / W + (H - gy) * diff(kTR, kBR, 0) / H;
        out.y =
            static_cast<float>(p[kBR][1]) - 0.5f + (W - gx) * diff(kBL, kBR, 1) / W + (H - gy) * diff(kTR, kBR, 1) / H;
      }
    });
    Write(q);
  }
  return 0;
}

}  // namespace

int Graphics_D3D9_Graph_DrawFreeQuad(const float* corners, GRAPHDATA* graph, GRAPHDATA* blend, int trans, int) {
  if (!Device() || !Valid(graph)) return -1;
  if (g_DrawSettings.blendGraph > 0) {
    // Truncated toward zero and held within the int range; what is not a number is 0.
    int p[4][2];
    for (int k = 0; k < 4; ++k) p[k][0] = HeldTruncated(corners[2 * k]), p[k][1] = HeldTruncated(corners[2 * k + 1]);
    return Graphics_D3D9_Graph_DrawFreeQuadSplit(p, graph, blend, trans);
  }
  Graphics_D3D9_DrawBeginScene();
  // The caches refuse only without a device, and then nothing is drawn.
  if (g_D3D9DrawCache.blend_texture != nullptr) (void)Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0);
  const TileTexture first = TextureOf(Tiles(graph)[0]);
  // The caches refuse only without a device, and then nothing is drawn.
  if (g_D3D9DrawCache.texture != first.texture) (void)Graphics_D3D9_SetDrawTexture(first.texture);
  Graphics_D3D9_PrepareWhenNeeded(Flags(graph, trans));
  const XY c[4] = {
      {corners[0], corners[1]}, {corners[2], corners[3]}, {corners[4], corners[5]}, {corners[6], corners[7]}};
  if (graph->drawTileCount == 1) {
    Graphics_D3D9_Graph_DrawFreeQuadTile(c, Tiles(graph)[0]);
    return 0;
  }
  const double inv_w = 1.0 / graph->widthF, inv_h = 1.0 / graph->heightF;
  for (int i = 0; i < graph->drawTileCount; ++i) {
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    XY placed[4];
    for (int k = 0; k < 4; ++k) {
      const double tx = tile.vertex[k][0] * inv_w, ty = tile.vertex[k][1] * inv_h;
      const double lx = c[kTL].x + static_cast<double>(c[kBL].x - c[kTL].x) * ty;
      const double ly = c[kTL].y + static_cast<double>(c[kBL].y - c[kTL].y) * ty;
      const double rx = c[kTR].x + static_cast<double>(c[kBR].x - c[kTR].x) * ty;
      const double ry = c[kTR].y + static_cast<double>(c[kBR].y - c[kTR].y) * ty;
      placed[k] = {static_cast<float>(lx + (rx - lx) * tx), static_cast<float>(ly + (ry - ly) * tx)};
    }
    Graphics_D3D9_Graph_DrawFreeQuadTile(placed, tile);
  }
  return 0;
}

int Graphics_D3D9_Graph_DrawQuads(const GraphQuadList* list, GRAPHDATA* graph, GRAPHDATA* blend) {
  if (!Device() || !Valid(graph) || graph->drawTileCount != 1) return -1;
  Frame frame(graph, blend);
  frame.Begin(Flags(graph, list->trans));
  // Every quad takes the same blend coordinates: those of the graph's tile corners over the blend graph's.
  std::array<Point, 4> blend_corners{};
  if (blend != nullptr) {
    frame.Bind(0);
    const GRAPHDRAWTILE& g = Tiles(graph)[0];
    const GRAPHDRAWTILE& b = Tiles(blend)[0];
    const auto& ds = g_DrawSettings;
    for (int k = 0; k < 4; ++k) {
      blend_corners[k].bu = (g.vertex[k][0] - b.vertex[k][0] + ds.blendGraphPosX) * g_D3D9DrawCache.blend_inv_width;
      blend_corners[k].bv = (g.vertex[k][1] - b.vertex[k][1] + ds.blendGraphPosY) * g_D3D9DrawCache.blend_inv_height;
    }
  }
  for (int i = 0; i < list->quadCount; ++i) {
    Quad q;
    for (int k = 0; k < 4; ++k) {
      const GraphQuadVertex& v = list->vertices[4 * i + k];
      q[k] = {v.x, v.y, v.u, v.v, blend_corners[k].bu, blend_corners[k].bv};
    }
    Write(q);
  }
  return 0;
}

}  // namespace ReZev
