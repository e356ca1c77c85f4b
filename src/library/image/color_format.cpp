// Pixel layouts: building COLORFORMAT records, packing components into pixels and splitting them again.
#include <bit>
#include <cstring>

#include "library/image/base_image.h"

namespace ReZev {
namespace {

// Bit position and length of one component within a pixel; width 0 means the component is absent.
struct Run {
  uint8_t shift, width;
};

/// The lowest run of set bits; a mask with a gap counts only that run.
[[nodiscard]] Run LowestRun(uint32_t mask) {
  // Zero has to leave early: countr_zero would give 32, and shifting a 32-bit value by 32 is
  // undefined.
  if (mask == 0) return {0, 0};
  const int shift = std::countr_zero(mask);
  // For 0x07E0 the shift is 5 and the shifted mask is 0x3F, which gives width 6.
  return {static_cast<uint8_t>(shift), static_cast<uint8_t>(std::countr_one(mask >> shift))};
}

// All bits that a pixel of this depth can use, such as 0xFFFF for 16. Depths of 32 and more are
// handled apart because shifting 1u by 32 is undefined.
[[nodiscard]] uint32_t DepthMask(int bit_depth) {
  if (bit_depth >= 32) return 0xFFFFFFFFu;
  if (bit_depth <= 0) return 0;
  return (1u << bit_depth) - 1;
}

// Stores the masks together with the shifts and widths derived from them, so the two stay in step.
// Packing and splitting read the shifts and widths, so a mask changed on its own would leave them
// stale.
void SetMasks(COLORFORMAT* format, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  format->red_mask = red;
  format->green_mask = green;
  format->blue_mask = blue;
  format->alpha_mask = alpha;
  const Run r = LowestRun(red), g = LowestRun(green), b = LowestRun(blue), a = LowestRun(alpha);
  format->red_shift = r.shift, format->red_width = r.width;
  format->green_shift = g.shift, format->green_width = g.width;
  format->blue_shift = b.shift, format->blue_width = b.width;
  format->alpha_shift = a.shift, format->alpha_width = a.width;
}

/// The fields every fixed creator writes; the palette stays as it was.
void SetFixed(COLORFORMAT* format, int bytes, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha,
              uint32_t unused, int highest_palette_index) {
  format->type = 0;
  format->channel_count = format->channel_bits = format->float_type = 0;
  format->bytes_per_pixel = static_cast<uint8_t>(bytes);
  format->bit_depth = static_cast<uint8_t>(bytes * 8);
  SetMasks(format, red, green, blue, alpha);
  format->unused_mask = unused;
  format->highest_palette_index = highest_palette_index;
}

void SetUnusedRun(COLORFORMAT* format) {
  const Run run = LowestRun(format->unused_mask);
  format->unused_shift = run.shift;
  format->unused_width = run.width;
}

constexpr uint32_t kRed8 = 0x00FF0000, kGreen8 = 0x0000FF00, kBlue8 = 0x000000FF, kAlpha8 = 0xFF000000;

}  // namespace

int CreateColorFormat(COLORFORMAT* format, int bit_depth, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
                      uint32_t alpha_mask, int channel_count, int channel_bits, int float_type) {
  // Clears the whole record first, so whichever form is built below leaves the other form's fields
  // at zero.
  std::memset(format, 0, sizeof *format);
  // Both channel values must be nonzero to select the channel form; the depth and masks are then
  // ignored. Four channels of 16 bits give 4 * 16 / 8 = 8 bytes per pixel.
  if (channel_count != 0 && channel_bits != 0) {
    format->channel_count = static_cast<uint8_t>(channel_count);
    format->channel_bits = static_cast<uint8_t>(channel_bits);
    format->float_type = static_cast<uint8_t>(float_type);
    format->bytes_per_pixel = static_cast<uint8_t>(channel_count * channel_bits / 8);
    return 0;
  }
  format->bit_depth = static_cast<uint8_t>(bit_depth);
  format->bytes_per_pixel = static_cast<uint8_t>(bit_depth / 8);
  SetMasks(format, red_mask, green_mask, blue_mask, alpha_mask);
  // Bits inside the depth that no component claims. Depth 16 with masks 0x7C00, 0x03E0 and 0x001F
  // leaves 0x8000.
  format->unused_mask = DepthMask(bit_depth) & ~(red_mask | green_mask | blue_mask | alpha_mask);
  SetUnusedRun(format);
  return 0;
}

int CreateARGB8ColorFormat(COLORFORMAT* format) {
  SetFixed(format, 4, kRed8, kGreen8, kBlue8, kAlpha8, 0, 0);
  SetUnusedRun(format);
  return 0;
}

int CreateXRGB8ColorFormat(COLORFORMAT* format) {
  // The top byte is unused rather than alpha, so MakeColorFormatPixel sets it to 0xFF in each
  // pixel it packs.
  SetFixed(format, 4, kRed8, kGreen8, kBlue8, 0, kAlpha8, 0);
  SetUnusedRun(format);
  return 0;
}

int CreateFullColorFormat(COLORFORMAT* format) {
  SetFixed(format, 3, kRed8, kGreen8, kBlue8, 0, 0, 0);
  return 0;
}

int CreateR5G6B5ColorFormat(COLORFORMAT* format) {
  SetFixed(format, 2, 0xF800, 0x07E0, 0x001F, 0, 0, 0);
  return 0;
}

int CreateX1R5G5B5ColorFormat(COLORFORMAT* format) {
  SetFixed(format, 2, 0x7C00, 0x03E0, 0x001F, 0, 0x8000, 0);
  return 0;
}

int CreatePaletteColorFormat(COLORFORMAT* format) {
  // The pixel is a one-byte index, while the masks describe the 32-bit palette entries. The
  // entries themselves are left for the caller to fill.
  SetFixed(format, 1, kRed8, kGreen8, kBlue8, 0, kAlpha8, 255);
  return 0;
}

int CreateGrayColorFormat(COLORFORMAT* format) {
  (void)CreatePaletteColorFormat(format);  // Fills the record; cannot fail.
  for (uint32_t i = 0; i < 256; ++i) format->palette[i] = i << 16 | i << 8 | i;
  return 0;
}

int CreatePal8ColorFormat(COLORFORMAT* format, int alpha) {
  SetFixed(format, 1, kRed8, kGreen8, kBlue8, alpha ? kAlpha8 : 0, alpha ? 0 : kAlpha8, 255);
  const uint32_t alpha_byte = alpha ? 0xFF000000u : 0;
  for (uint32_t i = 0; i < 256; ++i) {
    // The index holds three bits of red, three of green and two of blue, from the lowest bit up,
    // each stretched to 0..255. Index 90 has the parts 2, 3 and 1, giving red 72, green 109 and
    // blue 85.
    const uint32_t red = (i & 7) * 255 / 7, green = ((i >> 3) & 7) * 255 / 7, blue = ((i >> 6) & 3) * 85;
    format->palette[i] = alpha_byte | red << 16 | green << 8 | blue;
  }
  return 0;
}

int UpdateColorFormatUnusedMask(COLORFORMAT* format) {
  format->unused_mask = 0;
  const int widths = format->red_width + format->green_width + format->blue_width + format->alpha_width;
  // Components that fill the depth exactly leave nothing unused, as in 5 + 6 + 5 = 16.
  if (widths == format->bit_depth) return 0;
  format->unused_mask =
      DepthMask(format->bit_depth) & ~(format->red_mask | format->green_mask | format->blue_mask | format->alpha_mask);
  return 0;
}

// Tries the layouts in order: 8-bit channels with red in the lowest byte, then a palette index,
// then masked components. In the last case unused bits are set to one.
uint32_t MakeColorFormatPixel(const COLORFORMAT* format, int red, int green, int blue, int alpha) {
  if (format->channel_count != 0 && format->channel_bits == 8) {
    const uint32_t r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF, a = alpha & 0xFF;
    switch (format->channel_count) {
      case 1:
        return r;
      case 2:
        return r | g << 8;
      case 3:
        return r | g << 8 | b << 16;
      default:
        return r | g << 8 | b << 16 | a << 24;
    }
  }
  if (format->bytes_per_pixel == 1) {
    int best = 0, best_distance = 0x7FFFFFFF;
    for (int i = 0; i < 256; ++i) {
      const uint32_t entry = format->palette[i];
      const int db = static_cast<int>(entry & 0xFF) - blue, dg = static_cast<int>(entry >> 8 & 0xFF) - green,
                dr = static_cast<int>(entry >> 16 & 0xFF) - red;
      const int distance = db * db + dg * dg + dr * dr;
      // The strict comparison keeps the lowest index when entries are equally near. Alpha plays no
      // part in the distance.
      if (distance < best_distance) best = i, best_distance = distance;
    }
    return static_cast<uint32_t>(best);
  }
  // Components wider than 8 bits (10-bit DDS layouts) take the byte as their top bits.
  auto place = [](int value, int width, int shift) -> uint32_t {
    if (width == 0) return 0;
    const uint32_t byte = static_cast<uint32_t>(value & 0xFF);
    // Narrow components drop low bits: red 200 in five bits becomes 25, and at shift 11 that is
    // 0xC800. In ten bits, 200 becomes 800.
    return (width <= 8 ? byte >> (8 - width) : byte << (width - 8)) << shift;
  };
  uint32_t pixel = place(red, format->red_width, format->red_shift) |
                   place(green, format->green_width, format->green_shift) |
                   place(blue, format->blue_width, format->blue_shift) | format->unused_mask;
  if (format->alpha_width != 0) pixel |= place(alpha, format->alpha_width, format->alpha_shift);
  return pixel;
}

// Scales each component to 0..255, rounding down; a null output pointer is skipped. A five-bit 25
// returns as 25 * 255 / 31 = 205. For palette layouts pass the palette entry, not the index, since
// the masks apply to entries.
void SplitColorFormatPixel(const COLORFORMAT* format, uint32_t pixel, int* red, int* green, int* blue, int* alpha) {
  const bool full8 = format->red_width == 8 && format->green_width == 8 && format->blue_width == 8;
  auto component = [&](uint32_t mask, int shift, int width) -> int {
    // An absent component reads as 0, alpha included; going on would divide by zero.
    if (width == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    if (full8 && width == 8) return static_cast<int>(value);
    // In 64 bits: a component of more than 24 bits times 255 passes 32.
    return static_cast<int>(uint64_t{value} * 255 / ((uint64_t{1} << width) - 1));
  };
  if (red) *red = component(format->red_mask, format->red_shift, format->red_width);
  if (green) *green = component(format->green_mask, format->green_shift, format->green_width);
  if (blue) *blue = component(format->blue_mask, format->blue_shift, format->blue_width);
  if (alpha) *alpha = component(format->alpha_mask, format->alpha_shift, format->alpha_width);
}

// Keeps the low eight bits of each value without clamping, so 256 becomes 0 and -1 becomes 255.
uint32_t MakeARGBCode(int red, int green, int blue, int alpha) {
  return static_cast<uint32_t>(alpha & 0xFF) << 24 | static_cast<uint32_t>(red & 0xFF) << 16 |
         static_cast<uint32_t>(green & 0xFF) << 8 | static_cast<uint32_t>(blue & 0xFF);
}

FloatColor* MakeColorF(FloatColor* color, float red, float green, float blue, float alpha) {
  *color = {red, green, blue, alpha};
  // Hands back the caller's own pointer, so the call can stand inside an expression.
  return color;
}

float HalfToFloat(uint16_t half) {
  if (half == 0) return 0.0f;
  const uint32_t sign = half >> 15, exponent = half >> 10 & 0x1F, mantissa = half & 0x3FF;
  // Moves the exponent bias from 15 to 127 by adding 112, and widens the mantissa from 10 to 23
  // bits. 0x3C00 has exponent 15, which becomes 127, so the result is 1.0.
  return std::bit_cast<float>(sign << 31 | (exponent + 112) << 23 | mantissa << 13);
}

uint16_t FloatToHalf(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if (bits == 0) return 0;
  int exponent = static_cast<int>(bits >> 23 & 0xFF) - 112;
  // Magnitudes below 2^-15 become zero, and their sign is dropped.
  if (exponent < 0) return 0;
  // Keeps the exponent within its five bits; 32 shifted by 10 would land on the sign bit.
  if (exponent > 31) exponent = 31;
  // The low 13 mantissa bits are cut off, not rounded.
  return static_cast<uint16_t>((bits >> 31) << 15 | static_cast<uint32_t>(exponent) << 10 | (bits >> 13 & 0x3FF));
}

}  // namespace ReZev
