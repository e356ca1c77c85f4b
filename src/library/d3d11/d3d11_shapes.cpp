#include "library/d3d11/d3d11_shapes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "library/base/log.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/color_code.h"
#include "library/raster/circle_walks.h"

namespace ReZev {
namespace {

using Topology = D3D11_PRIMITIVE_TOPOLOGY;
constexpr int kBlockBuffer = 0, kRowBuffer = 1;
constexpr int kBlockVertices = 2000;
constexpr int64_t kBlockBytes = kBlockVertices * static_cast<int64_t>(sizeof(D3D11VERTEX2D));
constexpr int kMinRingThickness = 2;
// Offsets that put a vertex safely inside the pixel it stands for under the rasterizer's rules.
constexpr float kPointInset = 0.1f, kSpanRowInset = 0.2f, kRingRowInset = 0.1f;
constexpr float kLineCentre = 0.5f, kLineNudge = 0.1f;

struct Area {
  int left, top, right, bottom;
  bool Contains(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};
[[nodiscard]] Area DrawArea() {
  const int* a = g_DrawSettings.drawArea;
  return {a[0], a[1], a[2], a[3]};
}

[[nodiscard]] D3D11VERTEX2D V(float x, float y, uint32_t colour) { return {x, y, g_DrawSettings.drawZ, 1.0f, colour}; }

// Every shape draws without texture, with the flags word of untextured drawing.
void PrepareShape() {
  // The cache refuses only without a device, when there is nothing to draw.
  if (g_D3D11DrawCache.drawTexture) (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);
  Graphics_D3D11_PrepareDraw(kD3D11DrawShape);
}

// Vertices collected in work buffer 0 and drawn through the shared vertex buffer whenever it holds a block.
class Block {
 public:
  Block(Topology topology, uint32_t colour)
      : topology_{topology}, colour_{colour}, vertices_{static_cast<D3D11VERTEX2D*>(DrawWorkBuffer(kBlockBuffer))} {}
  ~Block() { Draw(); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  void Add(float x, float y) {
    vertices_[count_++] = V(x, y, colour_);
    if (count_ >= kBlockVertices) Draw();
  }

 private:
  void Draw() {
    if (count_ == 0) return;
    if (Graphics_D3D11_SharedVertexBuffer_Draw(0, topology_, vertices_, count_, 1) == 0)
      ++g_GraphicsSystem.drawCallCount;
    count_ = 0;
  }
  Topology topology_;
  uint32_t colour_;
  D3D11VERTEX2D* vertices_;
  int count_ = 0;
};

class Points {
 public:
  explicit Points(uint32_t colour) : block_{Topology::POINTLIST, colour}, area_{DrawArea()} {}
  void Plot(int64_t x, int64_t y) {
    if (area_.Contains(x, y)) block_.Add(static_cast<float>(x) + kPointInset, static_cast<float>(y) + kPointInset);
  }

 private:
  Block block_;
  Area area_;
};

// Spans of filled shapes: each row is drawn once, by the first span that reaches it.
class FilledSpans {
 public:
  FilledSpans(uint32_t colour, uint8_t* rows) : block_{Topology::LINELIST, colour}, area_{DrawArea()}, rows_{rows} {}
  void Span(int64_t x0, int64_t x1, int64_t y) {
    if (area_.left > x1 || x0 >= area_.right || y < area_.top || y >= area_.bottom || rows_[y]) return;
    const int left = static_cast<int>(std::max<int64_t>(x0, area_.left));
    const int right = static_cast<int>(std::min<int64_t>(x1, area_.right - 1));
    rows_[y] = 1;
    const float row = static_cast<float>(y) + kSpanRowInset;
    block_.Add(static_cast<float>(left) + kPointInset, row);
    block_.Add(static_cast<float>(right + 1) + kPointInset, row);
  }

 private:
  Block block_;
  Area area_;
  uint8_t* rows_;
};

// Flush, device check and the block buffer: the start of every round shape.
[[nodiscard]] int StartRound() {
  Graphics_D3D11_StateCache_FlushPending();
  if (!D3D11Api_IsDeviceCreated()) return -1;
  return ReserveDrawWorkBuffer(kBlockBuffer, kBlockBytes) == 0 ? 0 : -1;
}

// The zeroed row map of filled shapes, one byte a row down to the draw area's bottom; null (logged) on failure.
[[nodiscard]] uint8_t* ReserveRowMap() {
  const int rows = std::max(g_DrawSettings.drawArea[3], 1);
  if (ReserveDrawWorkBuffer(kRowBuffer, rows) != 0 || !DrawWorkBuffer(kRowBuffer)) {
    (void)LogWriteUtf16(u"メモリの確保に失敗しました in G_D3D_DrawCircle");
    return nullptr;
  }
  auto* map = static_cast<uint8_t*>(DrawWorkBuffer(kRowBuffer));
  std::memset(map, 0, static_cast<size_t>(rows));
  return map;
}

[[nodiscard]] RingSpan* ReserveRingTable() {
  const int rows = std::max(g_DrawSettings.drawArea[3], 1);
  const auto bytes = static_cast<int64_t>(rows) * static_cast<int64_t>(sizeof(RingSpan));
  if (ReserveDrawWorkBuffer(kRowBuffer, bytes) != 0 || !DrawWorkBuffer(kRowBuffer)) return nullptr;
  auto* table = static_cast<RingSpan*>(DrawWorkBuffer(kRowBuffer));
  std::memset(table, 0, static_cast<size_t>(bytes));
  return table;
}

void DrawRingTable(const RingSpan* table, uint32_t colour) {
  const Area area = DrawArea();
  Block block{Topology::LINELIST, colour};
  const auto span = [&](int x0, int x1, int y) {
    x0 = std::max(x0, area.left);
    x1 = std::min(x1, area.right - 1);
    // A span wholly outside the area comes out reversed from the clip; it has no pixel to light.
    if (x0 > x1) return;
    const float row = static_cast<float>(y) + kRingRowInset;
    block.Add(static_cast<float>(x0) + kPointInset, row);
    block.Add(static_cast<float>(x1 + 1) + kPointInset, row);
  };
  for (int y = area.top; y < area.bottom; ++y) {
    const RingSpan& s = table[y];
    if (s.flags == 0) continue;
    if ((s.flags & (kRingInnerLeft | kRingInnerRight)) && s.innerLeft < s.innerRight) {
      span(s.outerLeft, s.innerLeft, y);
      span(s.innerRight, s.outerRight, y);
    } else {
      span(s.outerLeft, s.outerRight, y);
    }
  }
}

template <size_t N>
[[nodiscard]] int AddToBatch(Topology topology, const D3D11VERTEX2D (&vertices)[N]) {
  return Graphics_D3D11_VertexBatch_Add(topology, vertices, static_cast<int>(N));
}

// The start of the shapes that join the batch.
[[nodiscard]] bool StartBatched() {
  if (!D3D11Api_IsDeviceCreated()) return false;
  PrepareShape();
  return true;
}

}  // namespace

uint32_t Graphics_D3D11_ShapeColour(uint32_t color) {
  int red = 0, green = 0, blue = 0;
  (void)GetColorComponents(color, &red, &green, &blue);  // Splits the colour; cannot fail.
  const uint32_t draw = Graphics_D3D11_DrawColor();
  const bool blue_first = g_GraphicsCore.vertexColorBGRA != 0;
  // In memory the colour is blue, green, red, alpha with the colour-order flag, else red, green, blue, alpha.
  const uint32_t low = draw & 0xFF, mid = draw >> 8 & 0xFF, high = draw >> 16 & 0xFF;
  const uint32_t draw_red = blue_first ? high : low, draw_blue = blue_first ? low : high;
  const auto scale = [](uint32_t a, int b) { return a * static_cast<uint32_t>(b) / 255; };
  const uint32_t r = scale(draw_red, red), g = scale(mid, green), b = scale(draw_blue, blue);
  return (draw & 0xFF000000u) | (blue_first ? (r << 16 | g << 8 | b) : (b << 16 | g << 8 | r));
}

int Graphics_D3D11_Shape_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int, int) {
  if (StartRound() < 0) return -1;
  PrepareShape();
  const uint32_t colour = Graphics_D3D11_ShapeColour(color);
  const Area area = DrawArea();
  // Steps whose pixels all miss the draw area are jumped over, so a huge circle costs what its visible arc does.
  const auto sight = CircleSight::Of(area.left, area.top, area.right, area.bottom, x, x, y, y, fill != 0);
  const int64_t cx = x, cy = y;
  if (!fill) {
    Points points{colour};
    // The octant's symmetry plots each diagonal point twice where the walk meets x = y; under blending it shows.
    WalkCircle(radius, sight, [&](int64_t dx, int64_t dy, bool) {
      if (dx == 0) {
        points.Plot(cx - dy, cy);
        points.Plot(cx + dy, cy);
        points.Plot(cx, cy + dy);
        points.Plot(cx, cy - dy);
        return;
      }
      points.Plot(cx - dy, cy + dx);
      points.Plot(cx + dy, cy + dx);
      points.Plot(cx + dx, cy + dy);
      points.Plot(cx - dx, cy + dy);
      points.Plot(cx + dy, cy - dx);
      points.Plot(cx - dy, cy - dx);
      points.Plot(cx + dx, cy - dy);
      points.Plot(cx - dx, cy - dy);
    });
    return 0;
  }
  uint8_t* rows = ReserveRowMap();
  if (!rows) return -1;
  FilledSpans spans{colour, rows};
  WalkCircle(radius, sight, [&](int64_t dx, int64_t dy, bool lastInRow) {
    spans.Span(cx - dy, cx + dy, cy + dx);
    spans.Span(cx - dy, cx + dy, cy - dx);
    if (lastInRow) {
      spans.Span(cx - dx, cx + dx, cy + dy);
      spans.Span(cx - dx, cx + dx, cy - dy);
    }
  });
  return 0;
}

int Graphics_D3D11_Shape_DrawCircleRing(int x, int y, int radius, uint32_t color, int thickness) {
  if (thickness < kMinRingThickness) return -1;
  if (StartRound() < 0) return -1;
  PrepareShape();
  RingSpan* table = ReserveRingTable();
  if (!table) return -1;
  (void)CalcCircleRingSpans(x, y, radius, thickness, table);  // Always 0.
  DrawRingTable(table, Graphics_D3D11_ShapeColour(color));
  return 0;
}

int Graphics_D3D11_Shape_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int, int) {
  const int64_t a = std::abs(int64_t{radiusX}), b = std::abs(int64_t{radiusY});
  if (a == 0 || b == 0) return -1;
  if (StartRound() < 0) return -1;
  PrepareShape();
  const uint32_t colour = Graphics_D3D11_ShapeColour(color);
  // The quarter ellipse is stepped along the major axis u from the larger radius down, and the minor axis v
  // from 0 up, with an accumulator that spreads the minor steps evenly. The walk starts one step in.
  const bool wide = a >= b;
  const int64_t major = wide ? a : b, minor = wide ? b : a;
  QuadrantWalk walk(major, minor);
  bool emit = false;
  if (major == 1) {
    walk.u = 0, walk.v = 1, walk.m = 0;
    walk.d = 5 - 2 * major + 4 * (walk.v - walk.u);
    walk.e = 5 - 4 * major + 4 * (walk.v - walk.u);
    emit = true;
  } else {
    emit = walk.Step().v;
  }
  const Area area = DrawArea();
  // Steps whose pixels all miss the draw area are jumped over, so a huge oval costs what its visible arc does.
  const auto sight = OvalSight::Of(area.left, area.top, area.right, area.bottom, x, x, y, y, wide, fill != 0);
  const int64_t cx = x, cy = y;

  if (!fill) {
    Points points{colour};
    if (wide) {
      points.Plot(cx - a, cy);
      points.Plot(cx + a, cy);
    } else {
      points.Plot(cx, cy - b);
      points.Plot(cx, cy + b);
    }
    while (walk.u > 0) {
      if (emit) {
        const int64_t ox = wide ? walk.u : walk.v, oy = wide ? walk.v : walk.u;
        points.Plot(cx - ox, cy + oy);
        points.Plot(cx + ox, cy + oy);
        points.Plot(cx - ox, cy - oy);
        points.Plot(cx + ox, cy - oy);
      }
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
      emit = walk.Step().any;
    }
    if (wide) {
      points.Plot(cx, cy - walk.v);
      points.Plot(cx, cy + walk.v);
    } else {
      points.Plot(cx - walk.v, cy);
      points.Plot(cx + walk.v, cy);
    }
    return 0;
  }

  uint8_t* rows = ReserveRowMap();
  if (!rows) return -1;
  FilledSpans spans{colour, rows};
  if (wide) spans.Span(cx - a, cx + a, cy);
  while (walk.u >= 0) {
    if (wide) {
      if (emit) {
        spans.Span(cx - walk.u, cx + walk.u, cy + walk.v);
        spans.Span(cx - walk.u, cx + walk.u, cy - walk.v);
      }
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    } else {
      // A tall oval draws each row at the step that leaves it, which a jump lands on.
      (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
      if (walk.d >= 0) {
        spans.Span(cx - walk.v, cx + walk.v, cy - walk.u);
        spans.Span(cx - walk.v, cx + walk.v, cy + walk.u);
      }
    }
    emit = walk.Step().v;
  }
  if (wide) spans.Span(cx - walk.u, cx + walk.u, cy - walk.v);
  return 0;
}

int Graphics_D3D11_Shape_DrawOvalRing(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  if (thickness < kMinRingThickness) return -1;
  if (StartRound() < 0) return -1;
  PrepareShape();
  RingSpan* table = ReserveRingTable();
  if (!table) return -1;
  if (CalcOvalRingSpans(x, y, radiusX, radiusY, thickness, table) < 0) return -1;
  DrawRingTable(table, Graphics_D3D11_ShapeColour(color));
  return 0;
}

int Graphics_D3D11_Shape_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!StartBatched()) return -1;
  DrawRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  const DrawRect area = {g_DrawSettings.drawArea[0], g_DrawSettings.drawArea[1], g_DrawSettings.drawArea[2],
                         g_DrawSettings.drawArea[3]};
  (void)ClipRect(&box, &area);  // Always 0.
  if (box.x1 == box.x2 || box.y1 == box.y2) return 0;
  const uint32_t c = Graphics_D3D11_ShapeColour(color);
  const auto l = static_cast<float>(box.x1), t = static_cast<float>(box.y1);
  const auto r = static_cast<float>(box.x2), b = static_cast<float>(box.y2);
  const D3D11VERTEX2D quad[] = {V(l, t, c), V(r, t, c), V(l, b, c), V(r, b, c), V(l, b, c), V(r, t, c)};
  return AddToBatch(Topology::TRIANGLELIST, quad);
}

int Graphics_D3D11_Shape_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!StartBatched()) return -1;
  // Each axis on its own: a box given from its top-right corner is the same box.
  const auto l = static_cast<float>(std::min(x1, x2)), r = static_cast<float>(std::max(x1, x2));
  const auto t = static_cast<float>(std::min(y1, y2)), b = static_cast<float>(std::max(y1, y2));
  const uint32_t c = Graphics_D3D11_ShapeColour(color);
  const auto band = [&](float bx0, float by0, float bx1, float by1, D3D11VERTEX2D* out) {
    const D3D11VERTEX2D v[] = {V(bx0, by0, c), V(bx1, by0, c), V(bx0, by1, c),
                               V(bx1, by1, c), V(bx0, by1, c), V(bx1, by0, c)};
    std::copy(std::begin(v), std::end(v), out);
  };
  D3D11VERTEX2D frame[24];
  band(l, t, r, t + 1, frame);
  band(r - 1, t + 1, r, b, frame + 6);
  band(l, t + 1, l + 1, b, frame + 12);
  band(l + 1, b - 1, r - 1, b, frame + 18);
  return AddToBatch(Topology::TRIANGLELIST, frame);
}

int Graphics_D3D11_Shape_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  PrepareShape();
  float ax = static_cast<float>(x1) + kLineCentre, ay = static_cast<float>(y1) + kLineCentre;
  float bx = static_cast<float>(x2) + kLineCentre, by = static_cast<float>(y2) + kLineCentre;
  // An axis-parallel line is pulled back a little along its direction, so that it lights its first pixel and
  // leaves its last one, as every other line does.
  if (x1 == x2) {
    const float nudge = y1 < y2 ? -kLineNudge : kLineNudge;
    ay += nudge;
    by += nudge;
  } else if (y1 == y2) {
    const float nudge = x1 < x2 ? -kLineNudge : kLineNudge;
    ax += nudge;
    bx += nudge;
  }
  const uint32_t c = Graphics_D3D11_ShapeColour(color);
  const D3D11VERTEX2D line[] = {V(ax, ay, c), V(bx, by, c)};
  return AddToBatch(Topology::LINELIST, line);
}

int Graphics_D3D11_Shape_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (!StartBatched()) return -1;
  const uint32_t c = Graphics_D3D11_ShapeColour(color);
  const D3D11VERTEX2D p1 = V(static_cast<float>(x1), static_cast<float>(y1), c);
  const D3D11VERTEX2D p2 = V(static_cast<float>(x2), static_cast<float>(y2), c);
  const D3D11VERTEX2D p3 = V(static_cast<float>(x3), static_cast<float>(y3), c);
  if (fill) {
    const D3D11VERTEX2D triangle[] = {p1, p2, p3};
    return AddToBatch(Topology::TRIANGLELIST, triangle);
  }
  const D3D11VERTEX2D lines[] = {p1, p2, p2, p3, p3, p1};
  return AddToBatch(Topology::LINELIST, lines);
}

int Graphics_D3D11_Shape_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                        uint32_t color, int fill) {
  if (!StartBatched()) return -1;
  const uint32_t c = Graphics_D3D11_ShapeColour(color);
  const D3D11VERTEX2D p1 = V(x1, y1, c), p2 = V(x2, y2, c), p3 = V(x3, y3, c), p4 = V(x4, y4, c);
  if (fill) {
    const D3D11VERTEX2D quad[] = {p1, p2, p4, p3, p4, p2};
    return AddToBatch(Topology::TRIANGLELIST, quad);
  }
  const D3D11VERTEX2D edges[4][2] = {{p1, p2}, {p2, p3}, {p3, p4}, {p4, p1}};
  for (const auto& edge : edges) {
    if (AddToBatch(Topology::LINELIST, edge) < 0) return -1;
  }
  return 0;
}

}  // namespace ReZev
