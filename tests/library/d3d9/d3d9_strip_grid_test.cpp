#include "library/d3d9/d3d9_strip_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9_fixture.h"
#include "library/d3d9/d3d9_types.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

TEST(D3D9StripGrid, AWideGridIsCutIntoPiecesOfAtMostAThousandIndices) {
  const auto pieces = Graphics_D3D9_StripGridPieces(100, 10);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 807u) << "row pairs 0 to 3";
  EXPECT_EQ(pieces[1].size(), 807u) << "row pairs 4 to 7";
  EXPECT_EQ(pieces[2].size(), 200u) << "row pair 8, with no repeat after the last";
  // Each piece starts with the strip of its first row pair; pair 4 begins at row 5, column 0 over row 4.
  EXPECT_EQ(pieces[1][0], 500);
  EXPECT_EQ(pieces[1][1], 400);
  EXPECT_TRUE(Graphics_D3D9_StripGridPieces(1, 5).empty());
}

TEST(D3D9StripGrid, ThreeRowsJoinTheirStripsWithDegenerateTriangles) {
  // Columns 2, rows 3: (3, 0) (2, 0)... as (row + 1, column), (row, column), the last repeated, then the next
  // strip's first index.
  const auto pieces = Graphics_D3D9_StripGridPieces(2, 3);
  ASSERT_EQ(pieces.size(), 1u);
  const std::vector<uint16_t> want = {2, 0, 3, 1, 1, 4, 4, 2, 5, 3};
  EXPECT_EQ(pieces[0], want);
}

TEST(D3D9StripGrid, AStripLongerThanAListGetsAListOfItsOwnAndAGridBeyondSixteenBitIndicesNone) {
  // 600 columns: 1200 indices a strip, more than one list holds, and no empty list before it.
  const auto wide = Graphics_D3D9_StripGridPieces(600, 2);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].size(), 1200u);
  // 65,536 vertices is the most 16-bit indices name; one more row or column is refused, however large.
  EXPECT_FALSE(Graphics_D3D9_StripGridPieces(256, 256).empty());
  const struct { int columns, rows; } kRefused[] = {{256, 257}, {65537, 2}, {2, 1 << 30}, {1 << 16, 1 << 16}};
  for (const auto& c : kRefused)
    EXPECT_TRUE(Graphics_D3D9_StripGridPieces(c.columns, c.rows).empty()) << c.columns << " x " << c.rows;
}

class D3D9StripGridDraw : public d3d9_test::D3D9DeviceFixture<> {};

TEST_F(D3D9StripGridDraw, ColoursTheWholeGridAndNothingBeyond) {
  if (!Ready()) return;
  EXPECT_EQ(Graphics_D3D9_DrawTriangleStripGrid(nullptr, 1, 4), -1);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLOROP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLORARG2, D3DTA::DIFFUSE), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAOP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAARG2, D3DTA::DIFFUSE), kD3D_OK);
  struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  constexpr int kColumns = 4, kRows = 3, kCell = 4;
  std::vector<Vertex> grid;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) grid.push_back({c * kCell - 0.5f, r * kCell - 0.5f, 0, 1, 0xffffffffu, 0, 0});
  ASSERT_EQ(Graphics_D3D9_DrawTriangleStripGrid(grid.data(), kColumns, kRows), 0);

  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back), kD3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D9Api_Surface_LockRect(back, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
  const auto pixel = [&](int x, int y) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    return value & 0xffffff;
  };
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x < (kColumns - 1) * kCell && y < (kRows - 1) * kCell;
      EXPECT_EQ(pixel(x, y), inside ? 0xffffffu : 0u) << x << ',' << y;
    }
  EXPECT_EQ(D3D9Api_Surface_UnlockRect(back), kD3D_OK);
  (void)D3DApi_Release(back);  // The reference count left is the other holders' business.
}

TEST_F(D3D9StripGridDraw, AGridWithMoreVerticesThanItsIndicesReachIsRefusedAndDrawsNothing) {
  if (!Ready()) return;
  // 300 x 300 vertices: index 65,536 and beyond would wrap to vertices of the grid's first rows.
  const std::vector<uint8_t> grid(size_t{300} * 300 * 28);
  const auto before = g_GraphicsSystem.drawCallCount;
  EXPECT_EQ(Graphics_D3D9_DrawTriangleStripGrid(grid.data(), 300, 300), -1);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount, before);
}

}  // namespace
}  // namespace ReZev
