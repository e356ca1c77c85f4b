#pragma once

// The colour rule behind both GPU back ends' brightness volume texture.

#include <cstdint>

namespace ReZev {

/// The colour of the same hue and saturation with its largest channel at 255 (grey and black give white); inputs
/// above 255 count as 255.
void ConvertRGBToMaxBright(int r, int g, int b, uint8_t* out_r, uint8_t* out_g, uint8_t* out_b);

}  // namespace ReZev
