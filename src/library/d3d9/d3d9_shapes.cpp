#include "library/d3d9/d3d9_shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/raster/circle_walks.h"

namespace ReZev {

namespace {

constexpr int kWorkVertices = 2000;
constexpr int kVertexBuffer = 0, kRowBuffer = 1;
// The line offsets put a span's ends on pixel corners, which the GL rasteriser settles by rounding, differently
// from row to row: a quarter pixel further right keeps both ends inside their pixels, whichever start offset the
// device's line test chose.
constexpr float kSpanBias = 0.25f;

[[nodiscard]] bool Device() { return D3D9Api_IsDeviceCreated() != 0; }

struct Area {
  int left, top, right, bottom;
};
[[nodiscard]] Area DrawArea() {
  const auto& a = g_DrawSettings.drawArea;
  return {a[0], a[1], a[2], a[3]};
}

void DropTexture() {
  // The caches refuse only without a device, and then nothing is drawn.
  if (g_D3D9DrawCache.texture != nullptr) (void)Graphics_D3D9_SetDrawTexture(nullptr);
}

// The start every shape shares after its device check: a scene, no texture, the shape preparation; the colour.
[[nodiscard]] uint32_t ShapeStart(uint32_t colour) {
  Graphics_D3D9_DrawBeginScene();
  DropTexture();
  Graphics_D3D9_PrepareWhenNeeded(kD3D9PrepShape);
  return Graphics_D3D9_OneColourDiffuse(colour);
}

[[nodiscard]] D3D9Vertex2D V(float x, float y, uint32_t diffuse) { return {x, y, g_DrawSettings.drawZ, 1.0f, diffuse}; }

// Vertices written into work buffer 0 and drawn 2000 at a time.
class WorkVertices {
 public:
  WorkVertices(D3DPRIMITIVETYPE type, uint32_t diffuse)
      : type_(type), diffuse_(diffuse), at_(static_cast<D3D9Vertex2D*>(DrawWorkBuffer(kVertexBuffer))) {}
  ~WorkVertices() { Draw(); }
  WorkVertices(const WorkVertices&) = delete;
  WorkVertices& operator=(const WorkVertices&) = delete;

  void Add(float x, float y) {
    at_[count_++] = V(x, y, diffuse_);
    if (count_ >= kWorkVertices) Draw();
  }
  void Draw() {
    if (count_ == 0) return;
    // The vertices are spent either way; a device that cannot draw is found lost at the flip.
    (void)D3D9Api_DrawPrimitiveUP(type_, D3D9PrimitiveCount(type_, count_), at_, sizeof(D3D9Vertex2D));
    ++g_GraphicsSystem.drawCallCount;
    count_ = 0;
  }

 private:
  D3DPRIMITIVETYPE type_;
  uint32_t diffuse_;
  D3D9Vertex2D* at_;
  int count_ = 0;
};

// Start of the bodies that draw from the work buffer: pending drawing (the batch and a deferred model mesh)
// first, then the device, the buffer, the
// scene, the texture and the preparation. -1 when there is no device or no buffer.
[[nodiscard]] int WorkStart(uint32_t colour, uint32_t* diffuse) {
  Graphics_D3D9_FlushPendingDrawing();
  if (!Device()) return -1;
  if (ReserveDrawWorkBuffer(kVertexBuffer, kWorkVertices * sizeof(D3D9Vertex2D)) != 0) return -1;
  *diffuse = ShapeStart(colour);
  (void)Graphics_D3D9_SetVertexInput(
      1);  // The caches and the device refuse only without a device, and then nothing is drawn.
  return 0;
}

// Filled circles and ellipses: each row keeps the first span that reaches it, clipped to the area.
class RowSpans {
 public:
  RowSpans(WorkVertices& out, Area area, uint8_t* marks) : out_(out), area_(area), marks_(marks) {}
  void Span(int64_t row, int64_t xa, int64_t xb) {
    if (row < area_.top || row >= area_.bottom || marks_[row]) return;
    if (xb < area_.left || xa >= area_.right) return;
    const int left = static_cast<int>(std::max<int64_t>(xa, area_.left));
    const int right = static_cast<int>(std::min<int64_t>(xb, area_.right - 1));
    out_.Add(static_cast<float>(left) + g_D3D9Screen.line_start + kSpanBias, static_cast<float>(row));
    out_.Add(static_cast<float>(right + 1) + g_D3D9Screen.line_end + kSpanBias, static_cast<float>(row));
    marks_[row] = 1;
  }

 private:
  WorkVertices& out_;
  Area area_;
  uint8_t* marks_;
};

// Outlines: points inside the area only.
struct Points {
  WorkVertices& out;
  Area area;
  void Add(int64_t x, int64_t y) const {
    if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
      out.Add(static_cast<float>(x), static_cast<float>(y));
  }
};

// The row marks of a filled shape; false (with the message written) when they cannot be had.
[[nodiscard]] uint8_t* RowMarks(const Area& area) {
  const int rows = std::max(area.bottom, 0);
  if (ReserveDrawWorkBuffer(kRowBuffer, std::max(rows, 1)) != 0) {
    (void)LogWriteWide(u"メモリの確保に失敗しました in G_D3D_DrawCircle");
    return nullptr;
  }
  auto* marks = static_cast<uint8_t*>(DrawWorkBuffer(kRowBuffer));
  std::memset(marks, 0, static_cast<size_t>(std::max(rows, 1)));
  return marks;
}

// The span record of a ring row as lines, each clipped to the area; a span wholly outside it is skipped.
void RingRows(const RingSpan* spans, const Area& area, WorkVertices& out) {
  const auto line = [&](int y, int xa, int xb) {
    if (xb < area.left || xa >= area.right) return;
    out.Add(static_cast<float>(std::max(xa, area.left)), static_cast<float>(y));
    out.Add(static_cast<float>(std::min(xb, area.right - 1) + 1), static_cast<float>(y));
  };
  for (int y = std::max(area.top, 0); y < area.bottom; ++y) {
    const RingSpan& s = spans[y];
    if (s.flags == 0) continue;
    if ((s.flags & (kRingInnerLeft | kRingInnerRight)) && s.innerLeft < s.innerRight) {
      line(y, s.outerLeft, s.innerLeft);
      line(y, s.innerRight, s.outerRight);
    } else {
      line(y, s.outerLeft, s.outerRight);
    }
  }
}

template <typename Fill>
[[nodiscard]] int Ring(int thickness, uint32_t colour, Fill fill) {
  if (thickness <= 1) return -1;
  uint32_t diffuse = 0;
  if (WorkStart(colour, &diffuse) != 0) return -1;
  const Area area = DrawArea();
  const int rows = std::max(area.bottom, 1);
  if (ReserveDrawWorkBuffer(kRowBuffer, static_cast<int64_t>(rows) * sizeof(RingSpan)) != 0) return -1;
  auto* spans = static_cast<RingSpan*>(DrawWorkBuffer(kRowBuffer));
  std::memset(spans, 0, static_cast<size_t>(rows) * sizeof(RingSpan));
  if (fill(spans) != 0) return -1;
  WorkVertices out(D3DPRIMITIVETYPE::LINELIST, diffuse);
  RingRows(spans, area, out);
  return 0;
}

}  // namespace

int G_D3D_DrawCircle(int cx_in, int cy_in, int r, uint32_t colour, int fill, int px_in, int py_in) {
  uint32_t diffuse = 0;
  if (WorkStart(colour, &diffuse) != 0) return -1;
  const Area area = DrawArea();
  const int64_t cx = cx_in, cy = cy_in, px = px_in, py = py_in;
  // Steps whose pixels all miss the draw area are jumped over, so a huge circle costs what its visible arc does.
  const auto sight = CircleSight::Of(area.left, area.top, area.right, area.bottom, cx - px, cx, cy - py, cy, fill != 0);
  if (fill) {
    uint8_t* marks = RowMarks(area);
    if (marks == nullptr) return -1;
    WorkVertices out(D3DPRIMITIVETYPE::LINELIST, diffuse);
    RowSpans spans(out, area, marks);
    if (!py) spans.Span(cy, cx - r, cx + r - px);
    WalkCircle(r, sight, [&](int64_t x, int64_t y, bool y_steps) {
      if (x == 0) {
        if (y_steps) {
          spans.Span(cy + r - py, cx, cx - px);
          spans.Span(cy - r, cx, cx - px);
        }
        return;
      }
      if (y < x + py) return;
      spans.Span(cy + x - py, cx - y, cx + y - px);
      spans.Span(cy - x, cx - y, cx + y - px);
      if (y_steps) {
        spans.Span(cy + y - py, cx - x, cx + x - px);
        spans.Span(cy - y, cx - x, cx + x - px);
      }
    });
    return 0;
  }
  WorkVertices out(D3DPRIMITIVETYPE::POINTLIST, diffuse);
  const Points points{out, area};
  if (!py) points.Add(cx - r, cy), points.Add(cx + r - px, cy);
  if (!px) points.Add(cx, cy + r - py), points.Add(cx, cy - r);
  WalkCircle(r, sight, [&](int64_t x, int64_t y, bool) {
    if (x == 0 || y < x + py) return;
    points.Add(cx + x - px, cy + y - py), points.Add(cx - x, cy + y - py);
    points.Add(cx + x - px, cy - y), points.Add(cx - x, cy - y);
    points.Add(cx + y - px, cy + x - py), points.Add(cx - y, cy + x - py);
    points.Add(cx + y - px, cy - x), points.Add(cx - y, cy - x);
  });
  return 0;
}

int Graphics_D3D9_Shape_DrawOval(int cx_in, int cy_in, int rx_in, int ry_in, uint32_t colour, int fill, int px_in,
                                 int py_in) {
  if (rx_in == 0 || ry_in == 0) return -1;
  uint32_t diffuse = 0;
  if (WorkStart(colour, &diffuse) != 0) return -1;
  // The ellipse sets no texture whether or not one is set, which under the cache's force flag marks it changed.
  (void)Graphics_D3D9_SetDrawTexture(nullptr);  // The caches refuse only without a device, and then nothing is drawn.
  const int64_t rx = std::abs(int64_t{rx_in}), ry = std::abs(int64_t{ry_in});
  const int64_t cx = cx_in, cy = cy_in, px = px_in, py = py_in;
  const Area area = DrawArea();
  const bool horizontal = rx >= ry;
  // The walk along the long axis: t (u) from R down, s (v) from 0 up.
  QuadrantWalk walk(horizontal ? rx : ry, horizontal ? ry : rx);
  const int64_t R = walk.R;
  // Steps whose pixels all miss the draw area are jumped over, so a huge ellipse costs what its visible arc does.
  const auto sight =
      OvalSight::Of(area.left, area.top, area.right, area.bottom, cx - px, cx, cy - py, cy, horizontal, fill != 0);
  if (fill) {
    uint8_t* marks = RowMarks(area);
    if (marks == nullptr) return -1;
    WorkVertices out(D3DPRIMITIVETYPE::LINELIST, diffuse);
    RowSpans spans(out, area, marks);
    if (horizontal) {
      if (!py) spans.Span(cy, cx - R, cx + R - px);
      for (bool first = true; walk.u >= 0; first = false) {
        const bool grew = walk.Step().v;
        if (walk.u < 0) break;
        if (grew || (first && walk.last_u)) {
          spans.Span(cy + walk.v - py, cx - walk.u, cx + walk.u - px);
          spans.Span(cy - walk.v, cx - walk.u, cx + walk.u - px);
        }
        (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
      }
    } else {
      for (bool first = true; walk.u >= 0; first = false) {
        // A step that moves along the long axis draws the rows it leaves; a jump lands on such a step.
        if (!first) (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
        if (!first && walk.d >= 0) {
          spans.Span(cy - walk.u, cx - walk.v, cx + walk.v - px);
          spans.Span(cy + walk.u - py, cx - walk.v, cx + walk.v - px);
        }
        (void)walk.Step();  // Where the walk lands is read from the walk.
      }
    }
    return 0;
  }
  WorkVertices out(D3DPRIMITIVETYPE::POINTLIST, diffuse);
  const Points points{out, area};
  // (t, s) along the long and the short axis become screen offsets.
  const auto four = [&](int64_t t, int64_t s) {
    const int64_t dx = horizontal ? t : s, dy = horizontal ? s : t;
    points.Add(cx - dx, cy + dy - py), points.Add(cx + dx - px, cy + dy - py);
    points.Add(cx - dx, cy - dy), points.Add(cx + dx - px, cy - dy);
  };
  if (horizontal)
    points.Add(cx - R, cy), points.Add(cx + R - px, cy);
  else
    points.Add(cx, cy - R), points.Add(cx, cy + R - py);
  int64_t last_t = walk.u, last_s = walk.v, s_at_zero = 0;
  while (walk.u >= 0) {
    (void)walk.Step();  // Where the walk lands is read from the walk.
    if (walk.u < 0) break;
    if (walk.u == 0) s_at_zero = walk.v;
    if ((walk.u != last_t || walk.v != last_s) && walk.u >= 1) four(walk.u, walk.v);
    (void)sight.Skip(walk);  // Where the walk lands is read from the walk.
    last_t = walk.u, last_s = walk.v;
  }
  if (horizontal)
    points.Add(cx, cy - s_at_zero), points.Add(cx, cy + s_at_zero - py);
  else
    points.Add(cx - s_at_zero, cy), points.Add(cx + s_at_zero - px, cy);
  return 0;
}

int Graphics_D3D9_Shape_DrawCircleRing(int cx, int cy, int r, uint32_t colour, int thickness) {
  return Ring(thickness, colour, [&](RingSpan* spans) { return CalcCircleRingSpans(cx, cy, r, thickness, spans); });
}

int Graphics_D3D9_Shape_DrawOvalRing(int cx, int cy, int rx, int ry, uint32_t colour, int thickness) {
  return Ring(thickness, colour, [&](RingSpan* spans) { return CalcOvalRingSpans(cx, cy, rx, ry, thickness, spans); });
}

int Graphics_D3D9_Shape_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!Device()) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  DrawRect rect{x1, y1, x2, y2};
  const auto& a = g_DrawSettings.drawArea;
  const DrawRect clip{a[0], a[1], a[2], a[3]};
  (void)ClipRect(&rect, &clip);  // Always 0.
  if (rect.x2 - rect.x1 <= 0 || rect.y2 - rect.y1 <= 0) return 0;
  const uint32_t diffuse = ShapeStart(colour);
  const float l = static_cast<float>(rect.x1), t = static_cast<float>(rect.y1);
  const float r = static_cast<float>(rect.x2), b = static_cast<float>(rect.y2);
  auto* v = static_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 6));
  // Flat shading: the first vertex of each triangle carries the colour.
  v[0] = V(l, t, diffuse), v[1] = V(r, t, 0), v[2] = V(l, b, 0);
  v[3] = V(r, b, diffuse), v[4] = V(l, b, 0), v[5] = V(r, t, 0);
  return 0;
}

int Graphics_D3D9_Shape_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!Device()) return -1;
  const uint32_t diffuse = ShapeStart(colour);
  // Each axis is ordered on its own: a box reversed in one axis only is the same box.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  auto* v = static_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 24));
  const auto band = [&](int l, int t, int r, int b) {
    const float fl = static_cast<float>(l), ft = static_cast<float>(t);
    const float fr = static_cast<float>(r), fb = static_cast<float>(b);
    v[0] = V(fl, ft, diffuse), v[1] = V(fr, ft, diffuse), v[2] = V(fl, fb, diffuse);
    v[3] = V(fr, fb, diffuse), v[4] = V(fl, fb, diffuse), v[5] = V(fr, ft, diffuse);
    v += 6;
  };
  band(x1, y1, x2, y1 + 1);
  band(x2 - 1, y1 + 1, x2, y2);
  band(x1, y1 + 1, x1 + 1, y2);
  band(x1 + 1, y2 - 1, x2 - 1, y2);
  return 0;
}

int Graphics_D3D9_Shape_DrawLine(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!Device()) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  const uint32_t diffuse = ShapeStart(colour);
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  // The end point is not drawn: an axis-aligned line stops a tenth of a pixel short of it.
  if (x1 == x2) ey += y2 > y1 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x2 > x1 ? -0.1f : 0.1f;
  auto* v = static_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::LINELIST, 2));
  v[0] = V(static_cast<float>(x1), static_cast<float>(y1), diffuse);
  v[1] = V(ex, ey, diffuse);
  return 0;
}

int Graphics_D3D9_Shape_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t colour, int fill) {
  if (!Device()) return -1;
  const uint32_t diffuse = ShapeStart(colour);
  const float p[3][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                         {static_cast<float>(x2), static_cast<float>(y2)},
                         {static_cast<float>(x3), static_cast<float>(y3)}};
  if (fill) {
    // Corners may lie a whole int range apart: each difference then needs 33 bits and each product 66.
    using Wide = __int128;
    const Wide c = Wide{int64_t{x2} - x1} * (int64_t{y3} - y1) - Wide{int64_t{x3} - x1} * (int64_t{y2} - y1);
    const int cull = g_DrawSettings.cullMode;
    // Ordered so that the culling of the draw settings never removes the triangle.
    const bool keep = cull == 0 || (cull == 1 && c > 0) || (cull == 2 && c < 0) || (cull != 1 && cull != 2);
    const int second = keep ? 1 : 2, third = keep ? 2 : 1;
    auto* v = static_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::TRIANGLELIST, 3));
    v[0] = V(p[0][0], p[0][1], diffuse);
    v[1] = V(p[second][0], p[second][1], 0);
    v[2] = V(p[third][0], p[third][1], 0);
    return 0;
  }
  auto* v = static_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE::LINELIST, 6));
  for (int i = 0; i < 3; ++i) {
    v[2 * i] = V(p[i][0], p[i][1], diffuse);
    v[2 * i + 1] = V(p[(i + 1) % 3][0], p[(i + 1) % 3][1], diffuse);
  }
  return 0;
}

int Graphics_D3D9_Shape_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                       uint32_t colour, int fill) {
  Graphics_D3D9_FlushPendingDrawing();
  if (!Device()) return -1;
  const uint32_t diffuse = ShapeStart(colour);
  (void)Graphics_D3D9_StateCache_SetFVF(0x044);  // The caches refuse only without a device, and then nothing is drawn.
  D3D9Vertex2D v[5];
  D3DPRIMITIVETYPE type;
  uint32_t primitives;
  if (fill) {
    const float w = (x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1);
    const float a = (y2 - y3) * (x4 - x3) - (x2 - x3) * (y4 - y3);
    const double wd = w, ad = a;
    // A strip over P1, P2, P4, P3, its middle pair exchanged so that either winding gives the same triangles.
    const bool exchange = (wd <= 0 && ad <= 0) || (wd < 0 && ad > 0);
    v[0] = V(x1, y1, diffuse);
    v[1] = exchange ? V(x4, y4, diffuse) : V(x2, y2, diffuse);
    v[2] = exchange ? V(x2, y2, diffuse) : V(x4, y4, diffuse);
    v[3] = V(x3, y3, diffuse);
    type = D3DPRIMITIVETYPE::TRIANGLESTRIP;
    primitives = 2;
  } else {
    v[0] = V(x1, y1, diffuse), v[1] = V(x2, y2, diffuse), v[2] = V(x3, y3, diffuse);
    v[3] = V(x4, y4, diffuse), v[4] = V(x1, y1, diffuse);
    type = D3DPRIMITIVETYPE::LINESTRIP;
    primitives = 4;
  }
  const HRESULT drawn = D3D9Api_DrawPrimitiveUP(type, primitives, v, sizeof(D3D9Vertex2D));
  ++g_GraphicsSystem.drawCallCount;
  return drawn == kD3D_OK ? 0 : -1;
}

}  // namespace ReZev
