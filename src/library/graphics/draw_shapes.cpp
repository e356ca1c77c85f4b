/*
 * Turns shape requests into either a hardware back-end call or software raster calls on
 * `softDrawTarget`, as `HardwareDrawing()` decides at the time of the call. A box, line or
 * triangle first works out its bounding box, then hands it with a drawing lambda to `DrawShape`,
 * which goes on to `DrawInFrame`. Screen vertices take their own way there: they are tinted into a
 * shared work buffer when the settings ask for it, and go to the hardware alone. Clearing and
 * pixel reading use no bounding box, and in software they work on the image that `TargetImage`
 * picks.
 */
#include "library/graphics/draw_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/graphics/draw_frame.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/raster/shapes.h"
#include "library/raster/triangle.h"

namespace ReZev {

namespace {

// The bounding box of a triangle starts from these, so any point inside the target replaces them.
constexpr int kBoundsStartMin = 0xFFFFFF;
constexpr int kBoundsStartMax = 0;
// Shared work buffer that holds the tinted copy of a caller's vertices.
constexpr int kScreenVertexBuffer = 2;

[[nodiscard]] DrawRect Sorted(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

/// The box a line of thickness `t` may touch around its sorted ends; the far edges are open.
[[nodiscard]] DrawRect GrownBox(const DrawRect& s, int t) {
  // The far sums are made in 64 bits, so an end near the limit of int cannot overflow before
  // `HeldPlace` brings it back to int. The extra 1 makes the edge exclusive: an end at 20 with `t`
  // 1 gives 22, which keeps pixel 21 inside.
  return {FarEdge(s.x1, -t), FarEdge(s.y1, -t), HeldPlace(int64_t{s.x2} + t + 1), HeldPlace(int64_t{s.y2} + t + 1)};
}

template <class Draw>
[[nodiscard]] int DrawShape(DrawRect box, Draw&& draw) {
  // An empty draw area counts as success: 0 is returned and `draw` is not called.
  if (g_DrawSettings.drawAreaEmpty) return 0;
  return DrawInFrame(box, HardwareDrawing(), draw);
}

[[nodiscard]] MemImgLineRecord LineRecord(int x1, int y1, int x2, int y2, uint32_t color) {
  return {x1, y1, x2, y2, static_cast<int32_t>(color), g_DrawSettings.blendParam};
}

struct Corner {
  int x, y;
};

// Software drawing: each of these draws into the software draw target with the renderer's blend state and clip;
// -1 when there is no software draw target.

[[nodiscard]] int SoftDrawFillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  if (softDrawTarget == nullptr) return -1;
  const MemImgRect rect{x1, y1, x2, y2};
  MemImg_FillBox(softDrawTarget, &rect, color);
  return 0;
}

/// The end point is left out.
[[nodiscard]] int SoftDrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  if (softDrawTarget == nullptr) return -1;
  MemImg_DrawLine(softDrawTarget, x1, y1, x2, y2, color);
  return 0;
}

/// The border of the sorted box (x2, y2 exclusive), at least two pixels wide and high, as four lines.
[[nodiscard]] int SoftDrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (softDrawTarget == nullptr) return -1;
  // Each side starts at the corner where the one before it ends, and the last returns to the
  // first. For a box 0, 0, 4, 3 the corners run (0,0), (3,0), (3,2), (0,2). In a box one pixel
  // wide, `x2 - 1` equals `x1` and both upright sides would fall on the same column, hence the
  // two-pixel minimum.
  const MemImgLineRecord lines[4] = {
      LineRecord(x1, y1, x2 - 1, y1, color), LineRecord(x2 - 1, y1, x2 - 1, y2 - 1, color),
      LineRecord(x2 - 1, y2 - 1, x1, y2 - 1, color), LineRecord(x1, y2 - 1, x1, y1, color)};
  MemImg_DrawLineList(softDrawTarget, lines, 4);
  return 0;
}

[[nodiscard]] int SoftDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (softDrawTarget == nullptr) return -1;
  if (fill) {
    const MEMIMGVERTEX v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
    MemImg_DrawTexturedTriangle(softDrawTarget, nullptr, v, 0, nullptr, color);
  } else {
    const MemImgLineRecord lines[3] = {LineRecord(x1, y1, x2, y2, color), LineRecord(x2, y2, x3, y3, color),
                                       LineRecord(x3, y3, x1, y1, color)};
    MemImg_DrawLineList(softDrawTarget, lines, 3);
  }
  return 0;
}

/// Corners clockwise from the top-left.
[[nodiscard]] int SoftDrawQuadShape(const Corner (&c)[4], uint32_t color, int fill) {
  if (softDrawTarget == nullptr) return -1;
  if (fill) {
    // The quad is split along the diagonal from `c[1]` to `c[3]`, and both triangles run the same
    // way round. The corners must follow the perimeter; in a crossed order the two halves would no
    // longer make up the quad.
    const MEMIMGVERTEX first[3] = {{c[0].x, c[0].y, 0, 0}, {c[1].x, c[1].y, 0, 0}, {c[3].x, c[3].y, 0, 0}};
    const MEMIMGVERTEX second[3] = {{c[2].x, c[2].y, 0, 0}, {c[3].x, c[3].y, 0, 0}, {c[1].x, c[1].y, 0, 0}};
    MemImg_DrawTexturedTriangle(softDrawTarget, nullptr, first, 0, nullptr, color);
    MemImg_DrawTexturedTriangle(softDrawTarget, nullptr, second, 0, nullptr, color);
    return 0;
  }
  const MemImgLineRecord lines[4] = {
      LineRecord(c[0].x, c[0].y, c[1].x, c[1].y, color), LineRecord(c[1].x, c[1].y, c[2].x, c[2].y, color),
      LineRecord(c[2].x, c[2].y, c[3].x, c[3].y, color), LineRecord(c[3].x, c[3].y, c[0].x, c[0].y, color)};
  MemImg_DrawLineList(softDrawTarget, lines, 4);
  return 0;
}

/// The image software drawing of the current target lands in.
[[nodiscard]] MEMIMG* TargetImage() {
  // A render target that is not a live graph handle gives null here, and the software screen is
  // used. The image stays owned by the graph or the graphics system and may hold no pixels, so
  // callers test it with `MemImg_IsValid`.
  if (GRAPHDATA* graph = GetGraphData(g_DrawSettings.renderTarget[0])) return &graph->softImage;
  return &g_GraphicsSystem.softScreen;
}

}  // namespace

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  return fill ? DrawFillBox(x1, y1, x2, y2, color) : DrawBoxOutline(x1, y1, x2, y2, color);
}

int DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  const DrawRect box = Sorted(x1, y1, x2, y2);
  return DrawShape(box, [&] {
    if (HardwareDrawing()) return Graphics_Hardware_DrawFillBox(box.x1, box.y1, box.x2, box.y2, color);
    return SoftDrawFillBox(box.x1, box.y1, box.x2, box.y2, color);
  });
}

int DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  // Sorted, so that a box given from any corner has the same border.
  const DrawRect b = Sorted(x1, y1, x2, y2);
  // A box without width or height has no border. In one a pixel wide or high every pixel is border, and the four
  // sides would cover it twice or more, which blending shows: it is filled once instead.
  if (b.x1 == b.x2 || b.y1 == b.y2) return 0;
  // The differences are taken in 64 bits because corners at opposite ends of the int range lie
  // further apart than an int can hold.
  if (int64_t{b.x2} - b.x1 == 1 || int64_t{b.y2} - b.y1 == 1) return DrawFillBox(b.x1, b.y1, b.x2, b.y2, color);
  return DrawShape(b, [&] {
    if (HardwareDrawing()) return Graphics_Hardware_DrawBoxOutline(b.x1, b.y1, b.x2, b.y2, color);
    return SoftDrawBoxOutline(b.x1, b.y1, b.x2, b.y2, color);
  });
}

int DrawLine(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
  if (thickness > 1) return DrawThickLine(x1, y1, x2, y2, color, thickness);
  const DrawRect s = Sorted(x1, y1, x2, y2);
  // A thickness of 0 or below is drawn as 1. The sorted ends serve the bounding box only; the draw
  // calls get the ends as given, since the direction decides which end point is left out.
  const int t = std::max(thickness, 1);
  return DrawShape(GrownBox(s, t), [&] {
    if (HardwareDrawing()) return Graphics_Hardware_DrawLine(x1, y1, x2, y2, color);
    return SoftDrawLine(x1, y1, x2, y2, color);
  });
}

int DrawThickLine(int x1, int y1, int x2, int y2, uint32_t color, int t) {
  if (t <= 1) return DrawLine(x1, y1, x2, y2, color, 1);
  const int h = t / 2;
  // An odd thickness centres exactly on a pixel column or row, so an upright or level line becomes
  // a plain box. With `t` 5 and `x1` 10, `h` is 2 and the exclusive far edge is 10 + 5 - 2 = 13,
  // which gives columns 8 to 12. Even thicknesses go through the general quad below.
  if (t % 2 == 1 && x1 == x2) return DrawFillBox(FarEdge(x1, -h), y1, HeldPlace(int64_t{x1} + t - h), y2, color);
  if (t % 2 == 1 && y1 == y2) return DrawFillBox(x1, FarEdge(y1, -h), x2, HeldPlace(int64_t{y1} + t - h), color);
  // Converted to double before subtracting, so that far-apart ends cannot overflow int.
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) return 0;  // No direction to widen along.
  if (g_DrawSettings.drawAreaEmpty) return 0;
  // (`ox`, `oy`) is the line's direction turned a quarter and scaled to half the thickness. From
  // (0,0) to (30,40) with `t` 10 the length is 50, `k` is 0.1 and the offset is (4,-3), which is 5
  // long. Adding and subtracting it at both ends gives (4,-3), (34,37), (26,43), (-4,3), in
  // perimeter order.
  const double k = (t * 0.5) / length;
  const double ox = k * dy;
  const double oy = -k * dx;
  const double fx[4] = {x1 + ox, x2 + ox, x2 - ox, x1 - ox};
  const double fy[4] = {y1 + oy, y2 + oy, y2 - oy, y1 - oy};
  const DrawRect s = Sorted(x1, y1, x2, y2);
  // The corners lie at most `t / 2` from the ends, so a box grown by the full `t` holds them with
  // room to spare.
  return DrawShape(GrownBox(s, t), [&] {
    if (HardwareDrawing()) {
      return Graphics_Hardware_DrawThickLine(static_cast<float>(fx[0]), static_cast<float>(fy[0]),
                                             static_cast<float>(fx[1]), static_cast<float>(fy[1]),
                                             static_cast<float>(fx[2]), static_cast<float>(fy[2]),
                                             static_cast<float>(fx[3]), static_cast<float>(fy[3]), color, 1);
    }
    Corner corners[4];
    // Software drawing takes whole pixels, so the fractions that the hardware call keeps are
    // dropped here.
    for (int i = 0; i < 4; ++i) corners[i] = {HeldTruncated(fx[i]), HeldTruncated(fy[i])};
    return SoftDrawQuadShape(corners, color, 1);
  });
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  DrawRect box{kBoundsStartMin, kBoundsStartMin, kBoundsStartMax, kBoundsStartMax};
  for (const Corner p : {Corner{x1, y1}, Corner{x2, y2}, Corner{x3, y3}}) {
    // The box can be larger than the triangle but never cuts it. Corners at x -30, -20 and -10
    // give `x1` -30, while `x2` stays at its start value 0.
    box = {std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y)};
  }
  // The outline plots its corners, so the right- and bottom-most ones lie inside the box, not on its open edge.
  box.x2 = FarEdge(box.x2, 1);
  box.y2 = FarEdge(box.y2, 1);
  return DrawShape(box, [&] {
    if (HardwareDrawing()) return Graphics_Hardware_DrawTriangle(x1, y1, x2, y2, x3, y3, color, fill);
    return SoftDrawTriangle(x1, y1, x2, y2, x3, y3, color, fill);
  });
}

int DrawScreenVertices(const SCREENVERTEX* vertices, int count, int primitive, int graph, int trans) {
  GRAPHDATA* data = nullptr;
  if (graph != kNoScreenVertexGraph) {
    data = GetGraphData(graph);
    if (data == nullptr) return -1;
    AdvanceGraphMovie(data);
  }
  // With a graph, its image must be a hardware texture; without one, hardware drawing must be
  // active. Anything else returns 0 like an empty vertex list, whereas an invalid graph has
  // already returned -1, even for a count of 0.
  const bool device_source =
      data == nullptr ? HardwareDrawing() : data->orig != nullptr && data->orig->format.textureFlag;
  if (!device_source || vertices == nullptr || count <= 0) return 0;
  const DRAWSETTINGS& s = g_DrawSettings;
  const bool tinted = (s.brightColor & 0xFFFFFF) != 0xFFFFFF;
  const bool faded = s.blendMode != kBlendNone && s.blendParam != 255;
  // The cast only lets one pointer stand for either array. Writes through `drawn` happen after it
  // has been pointed at the work buffer, so the caller's vertices stay untouched.
  SCREENVERTEX* drawn = const_cast<SCREENVERTEX*>(vertices);
  if (tinted || faded) {
    // The size is computed in 64 bits: 100 million vertices of 28 bytes need 2.8 billion bytes,
    // more than an int holds. The buffer pointer is fetched only once the reservation has
    // succeeded.
    if (ReserveDrawWorkBuffer(kScreenVertexBuffer, static_cast<int64_t>(count) * sizeof(SCREENVERTEX)) != 0) return -1;
    drawn = static_cast<SCREENVERTEX*>(DrawWorkBuffer(kScreenVertexBuffer));
    // Each bright colour channel picks one table row, which the loop then indexes with the
    // vertex's own channel value. A bright colour of 0x80FF40 takes row 0x80 for red, 0xFF for
    // green and 0x40 for blue.
    const auto* red = MemImgProductTable[(s.brightColor >> 16) & 0xFF];
    const auto* green = MemImgProductTable[(s.brightColor >> 8) & 0xFF];
    const auto* blue = MemImgProductTable[s.brightColor & 0xFF];
    const auto* alpha = MemImgProductTable[s.blendParam];
    for (int i = 0; i < count; ++i) {
      drawn[i] = vertices[i];
      drawn[i].b = static_cast<uint8_t>(blue[vertices[i].b]);
      drawn[i].g = static_cast<uint8_t>(green[vertices[i].g]);
      drawn[i].r = static_cast<uint8_t>(red[vertices[i].r]);
      // Without a blend mode the vertex alpha is kept as copied, even when the colours are tinted.
      if (s.blendMode != kBlendNone) drawn[i].a = static_cast<uint8_t>(alpha[vertices[i].a]);
    }
  }
  // The whole draw area stands in for a bounding box, so the vertices are not scanned for their
  // extent.
  const DrawRect area{s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  return DrawInFrame(area, true,
                     [&] { return Graphics_Hardware_DrawScreenVertices(drawn, count, primitive, data, trans); });
}

int ClearDrawTarget(const int* rect) {
  CloseMaskPendingArea();
  // Only the first corner is tested: a negative `x1` or `y1` turns the request into a clear of the
  // whole target.
  if (rect != nullptr && (rect[0] < 0 || rect[1] < 0)) rect = nullptr;
  if (HardwareDrawing()) {
    return Graphics_Hardware_ClearDrawTarget(rect) < 0 ? -1 : 0;
  }
  MEMIMG* image = TargetImage();
  // A software target without a valid image returns 0, while a failed hardware clear returns -1.
  if (!MemImg_IsValid(image)) return 0;
  const GraphicsSystemState& s = g_GraphicsSystem;
  // The colour is packed in the target image's own format, which for a graph need not be the
  // screen's.
  const uint32_t background = MakeColorFormatPixel(image->Store->Format, s.backgroundRed, s.backgroundGreen,
                                                   s.backgroundBlue, s.backgroundAlpha);
  if (rect == nullptr) {
    MemImg_Clear(image, nullptr, background);
  } else {
    const MemImgRect area{rect[0], rect[1], rect[2], rect[3]};
    MemImg_Clear(image, &area, background);
  }
  return 0;
}

int ClearDrawTargetAll() { return ClearDrawTarget(nullptr); }

int64_t GetDrawTargetPixel(int x, int y) {
  const DRAWSETTINGS& d = g_DrawSettings;
  // The 64-bit result keeps -1 distinct from every pixel: a 32-bit pixel 0xFFFFFFFF comes back as
  // 4294967295.
  if (x < 0 || y < 0 || x >= d.drawScreenWidth || y >= d.drawScreenHeight) return -1;
  if (HardwareDrawing()) return Graphics_Hardware_GetDrawTargetPixel(x, y);
  const MEMIMG* image = TargetImage();
  // The software image is checked against its own size as well, since the draw screen size is kept
  // separately from it.
  if (!MemImg_IsValid(image) || x >= image->Width || y >= image->Height) return -1;
  const uint8_t* row = image->Pixels + static_cast<ptrdiff_t>(y) * image->Store->Pitch;
  switch (image->Store->Format->bytes_per_pixel) {
    case 2: {
      uint16_t value;
      // Copied bytewise, so the read needs no alignment of the pixel address.
      std::memcpy(&value, row + x * 2, sizeof value);
      return value;
    }
    case 4: {
      uint32_t value;
      std::memcpy(&value, row + x * 4, sizeof value);
      return value;
    }
    default:
      // Pixels of any size other than 2 or 4 bytes cannot be read and give the same -1 as a
      // position outside.
      return -1;
  }
}

}  // namespace ReZev
