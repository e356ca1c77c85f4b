#pragma once

// The built-in fallback font, made at build time: a font data file without glyphs, and the picture of the
// characters 0..127 that stand in for them.

#include <cstddef>
#include <cstdint>

namespace ReZev {

/// "FNTF" version 1: face "ＭＳ ゴシック", size 16, height 18, cell width 40, ascent 15, one bit per pixel; its
/// size is what the packer makes of the header block.
extern const uint8_t kFallbackFontFile[];
extern const size_t kFallbackFontFileSize;
/// A Base64 blob (six characters of byte count, then the Base64) of an LZ-packed image file: 16 columns by 8 rows
/// of 8 x 16 cells, cell (c, r) the picture of character 16 r + c, white with alpha.
extern const char kFallbackGlyphImageText[];

inline constexpr int kFallbackGlyphCount = 128;
inline constexpr int kFallbackGlyphColumns = 16;
inline constexpr int kFallbackGlyphRows = 8;
inline constexpr int kFallbackGlyphWidth = 8;
inline constexpr int kFallbackGlyphHeight = 16;

}  // namespace ReZev
