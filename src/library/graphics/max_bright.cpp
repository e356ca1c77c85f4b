/*
 * Scales a colour until its strongest channel reaches 255 while the other two keep their
 * proportion to it, all in integer arithmetic: the channels are ranked first, then the two lesser
 * ones follow from the saturation.
 */
#include "library/graphics/max_bright.h"

#include <algorithm>

namespace ReZev {

void ConvertRGBToMaxBright(int r, int g, int b, uint8_t* out_r, uint8_t* out_g, uint8_t* out_b) {
  *out_r = *out_g = *out_b = 255;
  // Both early returns rely on the white written above; this one also keeps the later division by
  // the largest channel away from black.
  if (r + g + b == 0) return;
  r = std::min(r, 255), g = std::min(g, 255), b = std::min(b, 255);
  // Which channel is largest, smallest and in the middle, ties settled in this order.
  int *largest = nullptr, *smallest = nullptr, *middle = nullptr;
  uint8_t *out_largest = nullptr, *out_smallest = nullptr, *out_middle = nullptr;
  auto pick = [&](int& l, uint8_t* ol, int& s, uint8_t* os, int& m, uint8_t* om) {
    largest = &l, out_largest = ol, smallest = &s, out_smallest = os, middle = &m, out_middle = om;
  };
  if (r > g) {
    if (r > b) {
      if (g > b) {
        pick(r, out_r, b, out_b, g, out_g);
      } else {
        pick(r, out_r, g, out_g, b, out_b);
      }
    } else {
      pick(b, out_b, g, out_g, r, out_r);
    }
  } else if (b < g) {
    if (b < r) {
      pick(g, out_g, b, out_b, r, out_r);
    } else {
      pick(g, out_g, r, out_r, b, out_b);
    }
  } else {
    pick(b, out_b, r, out_r, g, out_g);
  }
  const int big = *largest, small = *smallest, mid = *middle;
  if (big == small) return;
  // For (200, 100, 50), s is 150 * 255 / 200 = 191, so the smallest becomes 64 and the middle 255
  // - 191 * 170 / 255 = 128.
  const int s = (big - small) * 255 / big;
  *out_largest = 255;
  *out_smallest = static_cast<uint8_t>(255 - s);
  *out_middle = static_cast<uint8_t>(255 - s * (((small - mid) * 255) / (big - small) + 255) / 255);
}

}  // namespace ReZev
