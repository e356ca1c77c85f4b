#include "library/d3d11/d3d11_graph_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "library/base/sin_cos.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

using Topology = D3D11_PRIMITIVE_TOPOLOGY;
enum CornerIndex : int { kTL = 0, kTR = 1, kBL = 2, kBR = 3 };
constexpr int kGridCells = 7;  // A free quad that is no parallelogram is drawn as 7 x 7 cells.
constexpr float kTexelInset = 0.0625f;
constexpr float kGridInset = 0.001f;
constexpr float kFractionalPosition = 0.00001f;

/// One corner on the screen: its position, its texture coordinates and those of the blend texture.
struct Corner {
  float x, y, u, v, bu, bv;
};
using Quad = std::array<Corner, 4>;  // TL, TR, BL, BR.

struct Point {
  float x, y;
};
[[nodiscard]] Point Lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
[[nodiscard]] float Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

[[nodiscard]] GRAPHDRAWTILE* Tiles(GRAPHDATA* graph) { return GraphDrawTiles(graph); }

struct TileTexture {
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11Texture2D* texture = nullptr;
  int width = 1, height = 1;
};
[[nodiscard]] TileTexture TextureOf(const GRAPHDRAWTILE& tile) {
  TileTexture t;
  if (!tile.tile) return t;
  if (D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(*tile.tile)) {
    t.view = objects->view;
    t.texture = objects->texture;
  }
  t.width = std::max(tile.tile->textureWidth, 1);
  t.height = std::max(tile.tile->textureHeight, 1);
  return t;
}

[[nodiscard]] int GraphFlags(const GRAPHDATA* graph, int trans) {
  int flags = (trans ? kD3D11DrawTransparent : 0) | kD3D11DrawTextured;
  if (graph->orig) {
    if (graph->orig->format.alphaChannelFlag) flags |= kD3D11DrawAlphaChannel;
    // A transparent colour lives in the texture as a one-bit alpha.
    if (graph->orig->format.oneBitAlphaFlag) flags |= kD3D11DrawTransparentColour;
  }
  return flags;
}

// What every graph body shares: the tiles' textures bound in turn, the blend graph's tile beside each, and the
// quads written into the batch in the vertex kind the blend refresh chose.
class GraphFrame {
 public:
  GraphFrame(GRAPHDATA* graph, GRAPHDATA* blend, int flags) : graph_{graph}, blend_{blend} {
    const TileTexture first = TextureOf(Tiles(graph)[0]);
    // The cache refuses only without a device, when there is nothing to draw.
    if (g_D3D11DrawCache.drawTexture != first.view) (void)Graphics_D3D11_SetDrawTexture(first.view, first.texture);
    Graphics_D3D11_PrepareDraw(flags);
  }

  /// Binds tile `index` (and its blend tile); returns its texture.
  TileTexture Bind(int index) {
    const GRAPHDRAWTILE& tile = Tiles(graph_)[index];
    const TileTexture texture = TextureOf(tile);
    if (!blend_) {
      if (index > 0) {
        // The cache refuses only without a device, when there is nothing to draw.
        (void)Graphics_D3D11_SetDrawTexture(texture.view, texture.texture);
        (void)Graphics_D3D11_RefreshDrawBlend();
      }
      return texture;
    }
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawTexture(texture.view, texture.texture);
    const TileTexture b = TextureOf(BlendTile(index));
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawBlendTexture(b.view, b.texture, b.width, b.height);
    if (g_D3D11DrawCache.textureChanged) (void)Graphics_D3D11_RefreshDrawBlend();
    return texture;
  }

  /// The blend coordinates of graph pixel (x, y) of tile `index`.
  void BlendCoordinates(int index, float x, float y, Corner* c) const {
    if (!blend_) return;
    const GRAPHDRAWTILE& b = BlendTile(index);
    c->bu = (x - b.vertex[kTL][0]) * g_D3D11DrawCache.blendInvWidth;
    c->bv = (y - b.vertex[kTL][1]) * g_D3D11DrawCache.blendInvHeight;
  }

  const GRAPHDRAWTILE& BlendTile(int index) const {
    return Tiles(blend_)[blend_->drawTileCount == graph_->drawTileCount ? index : 0];
  }

  bool HasBlend() const { return blend_ != nullptr; }

  /// Two triangles: (a, b, c) and (d, e, f).
  static int Write(const Corner& a, const Corner& b, const Corner& c, const Corner& d, const Corner& e,
                   const Corner& f) {
    const Corner* order[6] = {&a, &b, &c, &d, &e, &f};
    const uint32_t colour = Graphics_D3D11_DrawColor();
    const float z = g_DrawSettings.drawZ;
    if (g_D3D11DrawCache.batchTextureKind == 2) {
      auto* out = static_cast<D3D11VERTEX2DBLEND*>(Graphics_D3D11_VertexBatch_Reserve(Topology::TRIANGLELIST, 6));
      if (!out) return -1;
      for (const Corner* k : order) *out++ = {k->x, k->y, z, 1.0f, colour, 0, k->bu, k->bv, k->u, k->v};
      return 0;
    }
    auto* out = static_cast<D3D11VERTEX2DTEX*>(Graphics_D3D11_VertexBatch_Reserve(Topology::TRIANGLELIST, 6));
    if (!out) return -1;
    for (const Corner* k : order) *out++ = {k->x, k->y, z, 1.0f, colour, k->u, k->v};
    return 0;
  }
  static int Write(const Quad& q) { return Write(q[kTL], q[kTR], q[kBL], q[kBR], q[kBL], q[kTR]); }

 private:
  GRAPHDATA* graph_;
  GRAPHDATA* blend_;
};

struct AreaF {
  float left, top, right, bottom;
};
[[nodiscard]] AreaF DrawAreaF() {
  const float* a = g_DrawSettings.drawAreaF;
  return {a[0], a[1], a[2], a[3]};
}
[[nodiscard]] bool InsideDrawArea(int x1, int y1, int x2, int y2) {
  const int* a = g_DrawSettings.drawArea;
  return std::min(x1, x2) >= a[0] && std::min(y1, y2) >= a[1] && std::max(x1, x2) <= a[2] && std::max(y1, y2) <= a[3];
}

// A graph placed at `origin` and scaled by (sx, sy): the unscaled and the stretched drawing. Outside the draw
// area a corner is clamped to it and its texture coordinates follow, so the visible part keeps its texels.
[[nodiscard]] int DrawAxisAligned(GRAPHDATA* graph, GRAPHDATA* blend, int flags, Point origin, float sx, float sy,
                                  bool clip) {
  GraphFrame frame{graph, blend, flags};
  const AreaF area = DrawAreaF();
  for (int i = 0; i < graph->drawTileCount; ++i) {
    const TileTexture texture = frame.Bind(i);
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    Quad quad;
    for (int k = 0; k < 4; ++k) {
      const float* v = tile.vertex[k];
      Corner& c = quad[static_cast<size_t>(k)];
      c = {origin.x + v[0] * sx, origin.y + v[1] * sy, v[2], v[3], 0, 0};
      float gx = v[0], gy = v[1];
      if (clip) {
        const float x = std::clamp(c.x, area.left, area.right), y = std::clamp(c.y, area.top, area.bottom);
        c.u += (x - c.x) / (static_cast<float>(texture.width) * sx);
        c.v += (y - c.y) / (static_cast<float>(texture.height) * sy);
        gx += (x - c.x) / sx;
        gy += (y - c.y) / sy;
        c.x = x;
        c.y = y;
      }
      frame.BlendCoordinates(i, gx, gy, &c);
    }
    if (GraphFrame::Write(quad) < 0) return -1;
  }
  return 0;
}

struct Pivot {
  Point centre, pivot;
  bool singleQuad, snap;
};

// Where a rotated graph turns. Nearest-point drawing moves the centre by half a pixel where the graph's size or
// position would put its texels on pixel edges.
[[nodiscard]] Pivot RotationPivot(const GRAPHDATA* graph, int x, int y, float xf, float yf, double scale) {
  if (g_DrawSettings.drawMode != 0) return {{xf, yf}, {graph->widthF * 0.5f, graph->heightF * 0.5f}, true, false};
  const int w = graph->width, h = graph->height;
  Pivot p{{static_cast<float>(x), static_cast<float>(y)}, {w * 0.5f, h * 0.5f}, false, false};
  if (std::fabs(xf - static_cast<float>(x)) >= kFractionalPosition ||
      std::fabs(yf - static_cast<float>(y)) >= kFractionalPosition) {
    p.centre.x += 0.5f;
    p.centre.y += 0.5f;
    p.snap = true;
    return p;
  }
  if (scale != 1.0) {
    p.singleQuad = true;
    return p;
  }
  const bool odd_w = w % 2 != 0, odd_h = h % 2 != 0;
  if (odd_w && odd_h) {
    p.centre.x -= 0.5f;
    p.centre.y -= 0.5f;
    p.singleQuad = true;
  } else if (!odd_w && !odd_h) {
    p.pivot = {static_cast<float>(w / 2), static_cast<float>(h / 2)};
  } else {
    if (odd_w) p.pivot.x -= 0.5f;
    if (odd_h) p.pivot.y -= 0.5f;
  }
  return p;
}

// Turned by 90-degree steps, a graph centred half a pixel off would land its corners on whole numbers; half a
// pixel back keeps its texels on pixel centres.
void Snap(Quad& q) {
  const auto whole = [](float value) { return std::fabs(value - std::round(value)) < 0.001f; };
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  if ((near(q[kTL].x, q[kBL].x) || near(q[kTL].x, q[kTR].x)) && whole(q[kTL].x)) {
    for (Corner& c : q) c.x -= 0.5f;
  }
  if ((near(q[kTL].y, q[kBL].y) || near(q[kTL].y, q[kTR].y)) && whole(q[kTL].y)) {
    for (Corner& c : q) c.y -= 0.5f;
  }
}

struct Turn {
  Point centre, pivot;
  float sx, sy, sine, cosine;
  bool rotated;
  Point Place(float cx, float cy) const {
    const float dx = (cx - pivot.x) * sx, dy = (cy - pivot.y) * sy;
    if (!rotated) return {centre.x + dx, centre.y + dy};
    return {centre.x + dx * cosine - dy * sine, centre.y + dy * cosine + dx * sine};
  }
};

[[nodiscard]] int DrawTurned(GRAPHDATA* graph, GRAPHDATA* blend, int flags, const Turn& turn, bool singleQuad,
                             bool snap) {
  GraphFrame frame{graph, blend, flags};
  const bool one_quad = singleQuad && graph->drawTileCount == 1;
  for (int i = 0; i < graph->drawTileCount; ++i) {
    frame.Bind(i);
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    Quad quad;
    for (int k = 0; k < 4; ++k) {
      const float* v = tile.vertex[k];
      Corner& c = quad[static_cast<size_t>(k)];
      c.u = v[2];
      c.v = v[3];
      if (!one_quad || k < 2) {
        const Point at = turn.Place(v[0], v[1]);
        c.x = at.x;
        c.y = at.y;
      }
      frame.BlendCoordinates(i, v[0], v[1], &c);
    }
    if (one_quad) {
      // The other two corners are the first two reflected through the centre.
      quad[kBR].x = 2 * turn.centre.x - quad[kTL].x;
      quad[kBR].y = 2 * turn.centre.y - quad[kTL].y;
      quad[kBL].x = 2 * turn.centre.x - quad[kTR].x;
      quad[kBL].y = 2 * turn.centre.y - quad[kTR].y;
    }
    if (snap && turn.rotated) Snap(quad);
    if (GraphFrame::Write(quad) < 0) return -1;
  }
  return 0;
}

// A free quad on one tile: one quad when it is a parallelogram, else a grid whose rows follow both side edges.
[[nodiscard]] int Graphics_D3D11_Graph_DrawFreeQuadTile(const GRAPHDRAWTILE& tile, const TileTexture& texture, Point tl,
                                                        Point tr, Point bl, Point br) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_SetDrawTexture(texture.view, texture.texture);
  if (g_D3D11DrawCache.textureChanged) (void)Graphics_D3D11_RefreshDrawBlend();
  const auto agree = [](Point a0, Point a1, Point b0, Point b1) {
    return std::fabs((a1.x - a0.x) - (b1.x - b0.x)) <= 1.0f && std::fabs((a1.y - a0.y) - (b1.y - b0.y)) <= 1.0f;
  };
  const float u0 = tile.vertex[kTL][2], v0 = tile.vertex[kTL][3];
  const float u1 = tile.vertex[kBR][2], v1 = tile.vertex[kBR][3];
  const float tw = static_cast<float>(texture.width), th = static_cast<float>(texture.height);
  if (!agree(tl, tr, bl, br) || !agree(tl, bl, tr, br)) {
    // Away from the texture's border the coordinates are pulled in a little, so that no texel of a neighbouring
    // tile's area bleeds in.
    const float du = kGridInset / tw, dv = kGridInset / th;
    const float left = u0 < 0.000001f ? u0 : u0 + du, right = u1 > 0.99999f ? u1 : u1 - du;
    const float top = v0 < 0.000001f ? v0 : v0 + dv, bottom = v1 > 0.99999f ? v1 : v1 - dv;
    constexpr int kPoints = kGridCells + 1;
    std::array<D3D11VERTEX2DTEX, kPoints * kPoints> grid;
    const uint32_t colour = Graphics_D3D11_DrawColor();
    for (int r = 0; r < kPoints; ++r) {
      const float t = static_cast<float>(r) / kGridCells;
      const Point row_left = Lerp(tl, bl, t), row_right = Lerp(tr, br, t);
      for (int c = 0; c < kPoints; ++c) {
        const float s = static_cast<float>(c) / kGridCells;
        const Point p = Lerp(row_left, row_right, s);
        grid[static_cast<size_t>(r * kPoints + c)] = {
            p.x, p.y, g_DrawSettings.drawZ, 1.0f, colour, left + (right - left) * s, top + (bottom - top) * t};
      }
    }
    return Graphics_D3D11_DrawTriangleStripGrid(grid.data(), kPoints, kPoints);
  }
  const float iu = kTexelInset / tw, iv = kTexelInset / th;
  const Corner a{tl.x, tl.y, u0 + iu, v0 + iv, 0, 0}, b{tr.x, tr.y, u1 - iu, v0 + iv, 0, 0};
  const Corner c{bl.x, bl.y, u0 + iu, v1 - iv, 0, 0}, d{br.x, br.y, u1 - iu, v1 - iv, 0, 0};
  if (Cross(tl, tr, bl) > 0 || Cross(br, bl, tr) > 0) return GraphFrame::Write(a, b, c, d, c, b);
  return GraphFrame::Write(a, c, b, d, b, c);
}

// A free quad under a blend graph, on whole pixels: a rectangle is a stretched drawing; any other shape is two
// affine triangles that each tile corner follows by the half it lies in.
[[nodiscard]] int Graphics_D3D11_Graph_DrawFreeQuadSplit(const int (&x)[4], const int (&y)[4], GRAPHDATA* graph,
                                                         GRAPHDATA* blend, int trans) {
  if (x[kTL] == x[kBL] && x[kTR] == x[kBR] && y[kTL] == y[kTR] && y[kBL] == y[kBR]) {
    return Graphics_D3D11_Graph_DrawStretched(x[kTL], y[kTL], x[kBR], y[kBR], static_cast<float>(x[kTL]),
                                              static_cast<float>(y[kTL]), static_cast<float>(x[kBR]),
                                              static_cast<float>(y[kBR]), graph, blend, trans, 1);
  }
  Point p[4];
  for (int k = 0; k < 4; ++k) p[k] = {static_cast<float>(x[k]), static_cast<float>(y[k])};
  const float w = graph->widthF, h = graph->heightF;
  GraphFrame frame{graph, blend, GraphFlags(graph, trans) | kD3D11DrawWholePixels};
  for (int i = 0; i < graph->drawTileCount; ++i) {
    frame.Bind(i);
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    Quad quad;
    for (int k = 0; k < 4; ++k) {
      const float* v = tile.vertex[k];
      const float cx = v[0], cy = v[1];
      Point at;
      if (tile.diagonal[k]) {
        at = {p[kTL].x + cx / w * (p[kTR].x - p[kTL].x) + cy / h * (p[kBL].x - p[kTL].x),
              p[kTL].y + cx / w * (p[kTR].y - p[kTL].y) + cy / h * (p[kBL].y - p[kTL].y)};
      } else {
        at = {p[kBR].x + (cx - w) / w * (p[kBR].x - p[kBL].x) + (cy - h) / h * (p[kBR].x - p[kTR].x),
              p[kBR].y + (cx - w) / w * (p[kBR].y - p[kBL].y) + (cy - h) / h * (p[kBR].y - p[kTR].y)};
      }
      Corner& c = quad[static_cast<size_t>(k)];
      c = {at.x, at.y, v[2], v[3], 0, 0};
      frame.BlendCoordinates(i, cx, cy, &c);
    }
    const Point tl{quad[kTL].x, quad[kTL].y}, tr{quad[kTR].x, quad[kTR].y}, bl{quad[kBL].x, quad[kBL].y};
    const int result = Cross(tl, tr, bl) > 0
                           ? GraphFrame::Write(quad)
                           : GraphFrame::Write(quad[kTL], quad[kBL], quad[kTR], quad[kBR], quad[kTR], quad[kBL]);
    if (result < 0) return -1;
  }
  return 0;
}

[[nodiscard]] bool Usable(const GRAPHDATA* graph) { return graph && graph->drawTileCount > 0; }

}  // namespace

int Graphics_D3D11_Graph_Draw(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans,
                              int wholePixels) {
  if (!D3D11Api_IsDeviceCreated() || !Usable(graph)) return -1;
  const int flags = GraphFlags(graph, trans) | (wholePixels ? kD3D11DrawWholePixels : 0);
  const bool clip = !InsideDrawArea(x, y, FarEdge(x, graph->width), FarEdge(y, graph->height));
  return DrawAxisAligned(graph, blendGraph, flags, {xf, yf}, 1.0f, 1.0f, clip);
}

int Graphics_D3D11_Graph_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                       GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int wholePixels) {
  if (!D3D11Api_IsDeviceCreated() || !Usable(graph)) return -1;
  if (x1 == x2 || y1 == y2) return -1;
  const bool whole = wholePixels && g_DrawSettings.drawMode != 1;
  const int flags = GraphFlags(graph, trans) | (whole ? kD3D11DrawWholePixels : 0);
  const float sx = (x2f - x1f) / graph->widthF, sy = (y2f - y1f) / graph->heightF;
  return DrawAxisAligned(graph, blendGraph, flags, {x1f, y1f}, sx, sy, !InsideDrawArea(x1, y1, x2, y2));
}

int Graphics_D3D11_Graph_DrawRotated(int x, int y, float xf, float yf, double scale, double angle, GRAPHDATA* graph,
                                     GRAPHDATA* blendGraph, int trans, int flipX, int flipY, int) {
  if (!D3D11Api_IsDeviceCreated() || !Usable(graph)) return -1;
  if (scale == 0.0) return -1;
  const Pivot p = RotationPivot(graph, x, y, xf, yf, scale);
  Turn turn{
      p.centre, p.pivot,     static_cast<float>(flipX ? -scale : scale), static_cast<float>(flipY ? -scale : scale), 0,
      1,        angle != 0.0};
  if (turn.rotated) SinCosExact(static_cast<float>(angle), &turn.sine, &turn.cosine);
  return DrawTurned(graph, blendGraph, GraphFlags(graph, trans), turn, p.singleQuad, p.snap);
}

int Graphics_D3D11_Graph_DrawRotatedFast(int, int, float xf, float yf, float scale, float angle, GRAPHDATA* graph,
                                         GRAPHDATA* blendGraph, int trans, int flipX, int flipY, int) {
  if (!D3D11Api_IsDeviceCreated() || !Usable(graph)) return -1;
  if (scale == 0.0f) return -1;
  Turn turn{
      {xf, yf},     {graph->widthF * 0.5f, graph->heightF * 0.5f}, flipX ? -scale : scale, flipY ? -scale : scale, 0, 1,
      angle != 0.0f};
  if (turn.rotated) LookupSinCos(angle, &turn.sine, &turn.cosine);
  return DrawTurned(graph, blendGraph, GraphFlags(graph, trans), turn, true, false);
}

int Graphics_D3D11_Graph_DrawFreeQuad(const float* corners, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int) {
  if (!D3D11Api_IsDeviceCreated() || !Usable(graph) || !corners) return -1;
  if (g_DrawSettings.blendGraph > 0 && blendGraph) {
    // Truncated toward zero and held within the int range; what is not a number is 0.
    int x[4], y[4];
    for (int k = 0; k < 4; ++k) {
      x[k] = HeldTruncated(corners[k * 2]);
      y[k] = HeldTruncated(corners[k * 2 + 1]);
    }
    return Graphics_D3D11_Graph_DrawFreeQuadSplit(x, y, graph, blendGraph, trans);
  }
  // Its corners may lie anywhere, so it never counts as drawing on whole pixels.
  GraphFrame frame{graph, nullptr, GraphFlags(graph, trans)};
  const Point tl{corners[0], corners[1]}, tr{corners[2], corners[3]};
  const Point bl{corners[4], corners[5]}, br{corners[6], corners[7]};
  for (int i = 0; i < graph->drawTileCount; ++i) {
    const GRAPHDRAWTILE& tile = Tiles(graph)[i];
    const TileTexture texture = TextureOf(tile);
    if (graph->drawTileCount == 1) return Graphics_D3D11_Graph_DrawFreeQuadTile(tile, texture, tl, tr, bl, br);
    // Each tile corner is mapped bilinearly into the quad.
    Point mapped[4];
    for (int k = 0; k < 4; ++k) {
      const float t = tile.vertex[k][1] / graph->heightF, s = tile.vertex[k][0] / graph->widthF;
      mapped[k] = Lerp(Lerp(tl, bl, t), Lerp(tr, br, t), s);
    }
    if (Graphics_D3D11_Graph_DrawFreeQuadTile(tile, texture, mapped[kTL], mapped[kTR], mapped[kBL], mapped[kBR]) < 0)
      return -1;
  }
  return 0;
}

int Graphics_D3D11_Graph_DrawQuads(const GraphQuadList* quads, GRAPHDATA* graph, GRAPHDATA* blendGraph) {
  if (!D3D11Api_IsDeviceCreated() || !quads || !Usable(graph)) return -1;
  if (graph->drawTileCount != 1) return -1;
  GraphFrame frame{graph, blendGraph, GraphFlags(graph, quads->trans)};
  std::array<Corner, 4> blend_corners{};
  if (frame.HasBlend()) {
    frame.Bind(0);
    const GRAPHDRAWTILE& tile = Tiles(graph)[0];
    const GRAPHDRAWTILE& b = frame.BlendTile(0);
    for (int k = 0; k < 4; ++k) {
      blend_corners[static_cast<size_t>(k)].bu = (tile.vertex[k][0] - b.vertex[k][0]) * g_D3D11DrawCache.blendInvWidth;
      blend_corners[static_cast<size_t>(k)].bv = (tile.vertex[k][1] - b.vertex[k][1]) * g_D3D11DrawCache.blendInvHeight;
    }
  }
  for (int q = 0; q < quads->quadCount; ++q) {
    Quad quad;
    for (int k = 0; k < 4; ++k) {
      const GraphQuadVertex& v = quads->vertices[q * 4 + k];
      const Corner& b = blend_corners[static_cast<size_t>(k)];
      quad[static_cast<size_t>(k)] = {v.x, v.y, v.u, v.v, b.bu, b.bv};
    }
    if (GraphFrame::Write(quad) < 0) return -1;
  }
  return 0;
}

int Graphics_D3D11_DrawScreenVertices(SCREENVERTEX* vertices, int count, int primitive, GRAPHDATA* graph, int trans,
                                      int depthAndFog, int tile) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  if (!vertices || count <= 0 || primitive < 1 || primitive > 5) return -1;
  int flags = kD3D11DrawAddressModes | kD3D11DrawCull | (trans ? kD3D11DrawTransparent : 0);
  if (depthAndFog) flags |= kD3D11DrawDepth2D | kD3D11DrawFog;
  if (graph && graph->drawTileCount > 0) {
    flags = (flags & ~kD3D11DrawTransparent) | GraphFlags(graph, trans);
    const TileTexture texture = TextureOf(Tiles(graph)[std::clamp(tile, 0, graph->drawTileCount - 1)]);
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawTexture(texture.view, texture.texture);
  } else {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);
  }
  Graphics_D3D11_PrepareDraw(flags);
  const auto swap_red_blue = [&] {
    for (int i = 0; i < count; ++i) std::swap(vertices[i].b, vertices[i].r);
  };
  // The caller's colours are blue first; a device that reads them red first gets them turned for the draw only.
  const bool turn = !g_GraphicsCore.vertexColorBGRA;
  if (turn) swap_red_blue();
  const int result = Graphics_D3D11_SharedVertexBuffer_Draw(1, static_cast<Topology>(primitive), vertices, count, 1);
  ++g_GraphicsSystem.drawCallCount;
  if (turn) swap_red_blue();
  return result;
}

}  // namespace ReZev
