#pragma once

// Graphs drawn by the Direct3D 9 back end: each texture tile becomes a quad of two triangles in the vertex batch
// (beside the blend graph's tile when one is set), unscaled, stretched, rotated, on four free corners, or as a
// list of quads. Each returns 0, or -1 without a device or on the refusals noted.

#include <cstdint>

namespace ReZev {

struct GRAPHDATA;
struct GraphQuadList;

/// `whole` says that (x, y) came as integers.
[[nodiscard]] int Graphics_D3D9_Graph_Draw(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blend,
                                           int trans, int whole);
/// -1 for an empty rectangle; a reversed one mirrors the graph.
[[nodiscard]] int Graphics_D3D9_Graph_DrawStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f,
                                                    float y2f, GRAPHDATA* graph, GRAPHDATA* blend, int trans,
                                                    int whole);
/// -1 for scale 0.
[[nodiscard]] int Graphics_D3D9_Graph_DrawRotated(int x, int y, float xf, float yf, double scale, double angle,
                                                  GRAPHDATA* graph, GRAPHDATA* blend, int trans, int turn_x, int turn_y,
                                                  int whole);
[[nodiscard]] int Graphics_D3D9_Graph_DrawRotatedFast(int x, int y, float xf, float yf, float scale, float angle,
                                                      GRAPHDATA* graph, GRAPHDATA* blend, int trans, int turn_x,
                                                      int turn_y, int whole);
/// `corners`: top-left, top-right, bottom-left, bottom-right, x and y each.
[[nodiscard]] int Graphics_D3D9_Graph_DrawFreeQuad(const float* corners, GRAPHDATA* graph, GRAPHDATA* blend, int trans,
                                                   int);
/// -1 unless the graph has exactly one tile.
[[nodiscard]] int Graphics_D3D9_Graph_DrawQuads(const GraphQuadList* list, GRAPHDATA* graph, GRAPHDATA* blend);

}  // namespace ReZev
