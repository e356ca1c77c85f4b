/*
 * Draws a row-major grid of vertices from caller memory as indexed triangle strips. The grid is
 * first cut into index lists, with neighbouring rows joined inside a list, and each list then
 * becomes one draw call over the same vertex array. Pending drawing is flushed and the scene begun
 * before the first call.
 */
#include "library/d3d9/d3d9_strip_grid.h"

#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

constexpr int kGridVertexKind = 2;

}  // namespace

std::vector<std::vector<uint16_t>> Graphics_D3D9_StripGridPieces(int columns, int rows) {
  std::vector<std::vector<uint16_t>> pieces;
  if (columns < 2 || rows < 2 || !StripGridFitsIndices16(columns, rows)) return pieces;
  const auto index = [columns](int row, int column) { return static_cast<uint16_t>(row * columns + column); };
  std::vector<uint16_t> list;
  for (int r = 0; r + 1 < rows; ++r) {
    // Counts the worst case for a row: two indices per column, one joining index before and one
    // repeat after.
    if (static_cast<int>(list.size()) + 2 * columns + 2 > kD3D9StripGridIndices) {
      // A strip longer than a whole list starts a list of its own, with no empty piece before it.
      if (!list.empty()) pieces.push_back(std::move(list));
      list.clear();
    } else if (!list.empty()) {
      list.push_back(index(r + 1, 0));  // Joins the strips with degenerate triangles.
    }
    for (int c = 0; c < columns; ++c) {
      list.push_back(index(r + 1, c));
      list.push_back(index(r, c));
    }
    // The repeat and the next row's joining index add two, so winding is kept: 3 by 3 gives 3 0 4
    // 1 5 2, 2 6, 6 3 7 4 8 5.
    if (r + 2 < rows) list.push_back(list.back());
  }
  pieces.push_back(std::move(list));
  return pieces;
}

// Without a device this succeeds before the arguments are checked; a failed draw leaves earlier
// pieces drawn.
int Graphics_D3D9_DrawTriangleStripGrid(const void* vertices, int columns, int rows) {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  if (!vertices) return -1;
  const auto pieces = Graphics_D3D9_StripGridPieces(columns, rows);
  if (pieces.empty()) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  Graphics_D3D9_DrawBeginScene();
  const auto stride = static_cast<uint32_t>(D3D9VertexKindOf(kGridVertexKind).size);
  for (const auto& piece : pieces) {
    (void)Graphics_D3D9_SetVertexInput(
        kGridVertexKind);  // The caches and the device refuse only without a device, and then nothing is drawn.
    // Indices count from the grid's first vertex, so every piece passes the full vertex count; 14
    // indices make 12 triangles, degenerate ones included.
    if (D3D9Api_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 0, static_cast<uint32_t>(columns * rows),
                                       static_cast<uint32_t>(piece.size() - 2), piece.data(), D3DFORMAT::INDEX16,
                                       vertices, stride) != kD3D_OK)
      return -1;
    ++g_GraphicsSystem.drawCallCount;
  }
  return 0;
}

}  // namespace ReZev
