#pragma once
// Drawing graphs onto the current draw target: at a point, stretched, flipped, rotated, into a free quadrangle,
// a source rectangle of a graph, and tiled. `trans` non-zero uses the graph's transparent colour or alpha.
// 0 drawn (or nothing to draw), -1 refused. Main thread only.
#include "library/base/handle.h"

namespace ReZev {

struct BASEIMAGE;

/// One corner of a listed quad: position and texture coordinates (0..1 across the graph's texture).
struct GraphQuadVertex {
  float x, y, u, v;
};
/// Textured quads of one graph, four corners each in Z order: top-left, top-right, bottom-left, bottom-right.
struct GraphQuadList {
  int quadCount;
  const GraphQuadVertex* vertices;
  HandleValue graph;
  int trans;
};

[[nodiscard]] int DrawGraphAt(int x, int y, HandleValue graph, int trans);
[[nodiscard]] int DrawGraphAtF(float x, float y, HandleValue graph, int trans);
/// Reversed corners mirror that axis.
[[nodiscard]] int DrawStretchGraph(int x1, int y1, int x2, int y2, HandleValue graph, int trans);
[[nodiscard]] int DrawStretchGraphF(float x1, float y1, float x2, float y2, HandleValue graph, int trans);
[[nodiscard]] int DrawGraphFlipped(int x, int y, HandleValue graph, int trans, int xflip, int yflip);
[[nodiscard]] int DrawGraphFlippedF(float x, float y, HandleValue graph, int trans, int xflip, int yflip);
/// Rotated by `angle` radians and scaled by `rate` about the graph's centre, which lands on (x, y).
[[nodiscard]] int DrawGraphRotated(float x, float y, double rate, double angle, HandleValue graph, int trans, int xflip,
                                   int yflip);
[[nodiscard]] int DrawGraphRotatedFast(float x, float y, float rate, float angle, HandleValue graph, int trans,
                                       int xflip, int yflip);
/// The graph's pixel (cx, cy) lands on (x, y); the graph is scaled about it and turned by `angle` radians.
[[nodiscard]] int DrawGraphRotatedAtPoint(int x, int y, int cx, int cy, double scaleX, double scaleY, double angle,
                                          HandleValue graph, int trans, int xflip, int yflip);
[[nodiscard]] int DrawGraphRotatedAtPointF(int x, int y, int cx, int cy, float scaleX, float scaleY, float angle,
                                           HandleValue graph, int trans, int xflip, int yflip);
/// Corners clockwise from the top-left.
[[nodiscard]] int DrawQuadGraph(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                HandleValue graph, int trans);
[[nodiscard]] int DrawQuadGraphCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    HandleValue graph, int trans, int alignment);
/// The source rectangle (srcX, srcY, w, h) of the graph with its top-left at (x, y); -1 for an empty rectangle.
[[nodiscard]] int DrawGraphPart(int x, int y, int srcX, int srcY, int w, int h, HandleValue graph, int trans, int xflip,
                                int yflip);
/// As `DrawGraphPart` at a float place; a rectangle reaching past the graph's far edges is cut at them.
[[nodiscard]] int DrawGraphPartF(float x, float y, int srcX, int srcY, int w, int h, HandleValue graph, int trans,
                                 int xflip, int yflip);
/// The source rectangle scaled into (x1, y1, x2, y2); reversed corners mirror.
[[nodiscard]] int DrawGraphPartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int w, int h,
                                         HandleValue graph, int trans);
[[nodiscard]] int DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int w, int h,
                                          HandleValue graph, int trans);
/// Fills the rectangle with copies of the graph, shifted by (tx, ty), scaled and turned about its centre.
/// A negative scale turns the copies half round; nothing for a scale of 0. The copies are capped at
/// `kMaxTilesPerAxis` squared.
[[nodiscard]] int DrawTiledGraph(int x1, int y1, int x2, int y2, int tx, int ty, double scale, double angle,
                                 HandleValue graph, int trans);
[[nodiscard]] int DrawGraphWithBlendGraph(int x, int y, HandleValue graph, int trans, HandleValue blendGraph,
                                          int borderParam, int borderRange);
/// Hardware drawing only: software drawing draws nothing and returns 0.
[[nodiscard]] int DrawGraphQuads(const GraphQuadList* quads);
/// Draws an image through a temporary graph, with transparency when its pixels carry alpha.
[[nodiscard]] int DrawBaseImageViaGraph(int x, int y, const BASEIMAGE* image);

inline constexpr int kMaxTilesPerAxis = 1023;

struct GRAPHDATA;
/// Brings the frame of a graph that shows a movie up to the movie's current time, as every draw of it does first;
/// nothing for any other graph.
void AdvanceGraphMovie(const GRAPHDATA* graph);
// Their GPU back-end entries; with no back end they do nothing and return 0.
[[nodiscard]] int Graphics_Hardware_DrawGraph(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blendGraph,
                                              int trans, int alignment);
[[nodiscard]] int Graphics_Hardware_DrawStretchGraph(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f,
                                                     float y2f, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans,
                                                     int alignment);
/// Corners in Z order: top-left, top-right, bottom-left, bottom-right.
[[nodiscard]] int Graphics_Hardware_DrawQuadGraph(const float* corners, GRAPHDATA* graph, GRAPHDATA* blendGraph,
                                                  int trans, int alignment);
/// Turned by `angle` radians and scaled by `rate` about (x, y); the fast form takes floats and the table's sines.
[[nodiscard]] int Graphics_Hardware_DrawRotatedGraph(int x, int y, float xf, float yf, double rate, double angle,
                                                     GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int xflip,
                                                     int yflip, int alignment);
[[nodiscard]] int Graphics_Hardware_DrawRotatedGraphFast(int x, int y, float xf, float yf, float rate, float angle,
                                                         GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int xflip,
                                                         int yflip, int alignment);
/// -1 when the graph spans several texture tiles.
[[nodiscard]] int Graphics_Hardware_DrawGraphQuads(const GraphQuadList* quads, GRAPHDATA* graph, GRAPHDATA* blendGraph);

}  // namespace ReZev
