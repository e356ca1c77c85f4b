#pragma once

#include <cstdint>

#include "library/image/base_image.h"

namespace ReZev {

/// Left, top, right, bottom in pixels; right and bottom are exclusive.
struct ImageRect {
  int32_t left, top, right, bottom;
};

enum DitherMode : int { kDitherNone = 0, kDitherOrdered = 1, kDitherErrorCarry = 2 };

/// The one converter between any two pixel layouts. It does not clip: the rectangle must lie inside the source and
/// the destination area inside the destination. `transparent` is 0x00RRGGBB for `transparent_to_alpha`, a raw
/// source pixel for `skip_transparent`. Returns 0; -1 for an empty rectangle or a 4-bit destination it cannot
/// fill; the largest byte copied in a plain 8-bit copy.
[[nodiscard]] int ConvertColorFormatBlt(void* destination, int destination_pitch, const COLORFORMAT* destination_format,
                                        const void* source, int source_pitch, const COLORFORMAT* source_format,
                                        const void* alpha_pixels, int alpha_pitch, const COLORFORMAT* alpha_format,
                                        int destination_x, int destination_y, const ImageRect* source_rect, int reverse,
                                        int transparent_to_alpha, uint32_t transparent, int dither, int colour_off,
                                        int alpha_from_red, int skip_transparent, int palette_match);

}  // namespace ReZev
