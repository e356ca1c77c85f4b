#pragma once

// The Direct3D 11 bodies of textured drawing: a graph at a point, stretched, rotated (exact and fast), into a free
// quadrangle, as a list of quads, and the caller's screen vertices. A graph may lie on several texture tiles;
// each tile becomes one quad of the vertex batch, and a blend graph adds a second set of texture coordinates.
// All return 0 after drawing, or -1 without a device or on the refusals named.

#include <cstdint>

namespace ReZev {

struct GRAPHDATA;
struct GraphQuadList;
struct SCREENVERTEX;

/// `wholePixels`: the position is the integer one (the float one is its copy).
[[nodiscard]] int Graphics_D3D11_Graph_Draw(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blendGraph,
                                            int trans, int wholePixels);
/// Reversed corners mirror the graph; -1 for a rectangle without width or height.
[[nodiscard]] int Graphics_D3D11_Graph_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f,
                                                     float y2f, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans,
                                                     int wholePixels);
/// About the centre (x, y), angle in radians; nearest-point drawing keeps texels on pixel centres. -1 for scale 0.
[[nodiscard]] int Graphics_D3D11_Graph_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                                   GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int flipX,
                                                   int flipY, int mode);
/// As `Graphics_D3D11_Graph_DrawRotated` without the pixel rules, with table sines.
[[nodiscard]] int Graphics_D3D11_Graph_DrawRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                                       GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int flipX,
                                                       int flipY, int mode);
/// `corners`: x, y of top-left, top-right, bottom-left, bottom-right. The drawing counts as on whole pixels only
/// under a blend graph, which truncates the corners; the caller's `wholePixels` is not read.
[[nodiscard]] int Graphics_D3D11_Graph_DrawFreeQuad(const float* corners, GRAPHDATA* graph, GRAPHDATA* blendGraph,
                                                    int trans, int wholePixels);
/// -1 unless the graph lies on one tile.
[[nodiscard]] int Graphics_D3D11_Graph_DrawQuads(const GraphQuadList* quads, GRAPHDATA* graph, GRAPHDATA* blendGraph);
/// `primitive` is the topology number (1 points to 5 triangle strip); `graph` may be null. The caller's vertices
/// come back unchanged.
[[nodiscard]] int Graphics_D3D11_DrawScreenVertices(SCREENVERTEX* vertices, int count, int primitive, GRAPHDATA* graph,
                                                    int trans, int depthAndFog, int tile);

}  // namespace ReZev
