#pragma once

// A grid of screen vertices drawn as triangle strips joined by degenerate triangles, in pieces of at most 1000
// indices.

#include <cstdint>
#include <vector>

namespace ReZev {

/// Indices of one draw.
inline constexpr int kD3D9StripGridIndices = 1000;

/// The index lists that draw a grid of `columns` x `rows` vertices, row after row; empty for fewer than 2 of
/// either or more vertices than 16-bit indices name. A caller keeps 2 x columns + 2 within 1000; a longer strip
/// gets a list of its own.
[[nodiscard]] std::vector<std::vector<uint16_t>> Graphics_D3D9_StripGridPieces(int columns, int rows);

/// Draws the grid from `vertices` (vertex kind 2, 28 bytes each); 0 without a device, -1 for fewer than 2
/// columns or rows, more than 65,536 vertices or a refused draw.
[[nodiscard]] int Graphics_D3D9_DrawTriangleStripGrid(const void* vertices, int columns, int rows);

}  // namespace ReZev
