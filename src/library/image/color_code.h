#pragma once

#include <cstdint>

namespace ReZev {

/// What the colour codes depend on; the graphics core sets it when drawing starts or the screen mode changes.
struct ScreenColorState {
  bool hardware = false;     // Direct3D drawing: codes are 0xFFRRGGBB.
  int color_bit_depth = 32;  // Software drawing: 16 is R5G6B5, anything else X8R8G8B8.
};

extern ScreenColorState screenColorState;

/// A colour code of the current screen from components 0..255.
[[nodiscard]] uint32_t GetColorCode(int red, int green, int blue);
[[nodiscard]] int GetColorComponents(uint32_t color, int* red, int* green, int* blue);

}  // namespace ReZev
