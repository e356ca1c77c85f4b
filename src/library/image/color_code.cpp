/*
 * Packs 8-bit components into the pixel value of the current screen and takes such a value apart
 * again. Both directions read the shared screenColorState at each call, so a code made under one
 * state should not be taken apart under another. With hardware drawing the layout is fixed at
 * 0xFFRRGGBB; otherwise it is built from the colour depth.
 */
#include "library/image/color_code.h"

#include "library/image/base_image.h"

namespace ReZev {

ScreenColorState screenColorState;

namespace {

[[nodiscard]] COLORFORMAT SoftwareScreenFormat() {
  COLORFORMAT format{};
  if (screenColorState.color_bit_depth == 16) {
    (void)CreateR5G6B5ColorFormat(&format);  // Fills the record; cannot fail.
  } else {
    (void)CreateXRGB8ColorFormat(&format);  // Fills the record; cannot fail.
  }
  return format;
}

}  // namespace

uint32_t GetColorCode(int red, int green, int blue) {
  if (screenColorState.hardware)
    return 0xFF000000u | static_cast<uint32_t>(red & 0xFF) << 16 | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(blue & 0xFF);
  const COLORFORMAT f = SoftwareScreenFormat();
  auto place = [](int value, int width, int shift) {
    return (static_cast<uint32_t>(value & 0xFF) >> (8 - width)) << shift;
  };
  return place(red, f.red_width, f.red_shift) | place(green, f.green_width, f.green_shift) |
         place(blue, f.blue_width, f.blue_shift) | f.unused_mask;
}

int GetColorComponents(uint32_t color, int* red, int* green, int* blue) {
  int r, g, b;
  if (screenColorState.hardware) {
    r = static_cast<int>(color >> 16 & 0xFF), g = static_cast<int>(color >> 8 & 0xFF);
    b = static_cast<int>(color & 0xFF);
  } else {
    const COLORFORMAT f = SoftwareScreenFormat();
    auto component = [color](uint32_t mask, int shift, int width) {
      // Full scale comes back as 255, but 16-bit colour loses precision on the way: green 128 is
      // stored as 32 and returns as 32 * 255 / 63 = 129.
      return static_cast<int>(((color & mask) >> shift) * 255 / ((1u << width) - 1));
    };
    r = component(f.red_mask, f.red_shift, f.red_width);
    g = component(f.green_mask, f.green_shift, f.green_width);
    b = component(f.blue_mask, f.blue_shift, f.blue_width);
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
  return 0;
}

}  // namespace ReZev
