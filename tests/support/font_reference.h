#pragma once

// The font files' own tables, read with FreeType directly, as the expectation for the glyph and text tests.

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct ReferenceFace {
  std::string path;
  int cell_height = 0;
  int em = 0;  // Pixels, rounded.
  int ascent = 0;
  bool has_kerning = false;
};

/// The installed file of a family, by its exact name; empty when it is not installed.
std::string FontFileOf(const char* family);
/// Metrics of the file at a cell height of `cell` pixels, from its OS/2 Windows ascent and descent.
ReferenceFace OpenReferenceFace(const std::string& path, int cell);
/// The cell height at which a font of `size` has an em of `size`: the face's leading (cell less em at a cell of
/// `size`) is given back by making the cell taller by cell x leading / (cell - leading), truncated.
int LeadingCorrectedCell(const std::string& path, int size);
/// The unhinted advance of `code` in whole pixels, from the horizontal metrics table.
int ReferenceAdvance(const ReferenceFace& face, uint32_t code);
/// The kern-table entry between two characters, in whole pixels.
int ReferenceKerning(const ReferenceFace& face, uint32_t left, uint32_t right);

struct ReferenceGlyph {
  int left = 0, top = 0, width = 0, height = 0, advance = 0;
  std::vector<uint8_t> ink;  // One byte per pixel: 1 set, 0 clear (mono); 0..255 coverage (grey).
};
/// The glyph as FreeType renders it, mono or grey; `top` counted from the cell top.
ReferenceGlyph ReferenceRender(const ReferenceFace& face, uint32_t code, bool mono);
/// The same for a glyph named by its index in the file.
ReferenceGlyph ReferenceRenderIndex(const ReferenceFace& face, uint32_t glyph_index, bool mono);

}  // namespace test
