#pragma once

// The brightest colour of a hue, which both GPU back ends bake into a look-up texture.

#include <cstdint>

namespace ReZev {

/// The colour of the same hue and saturation with its largest channel at 255 (grey and black give white).
void ConvertRGBToMaxBright(int r, int g, int b, uint8_t* out_r, uint8_t* out_g, uint8_t* out_b);

}  // namespace ReZev
