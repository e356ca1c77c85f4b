#pragma once

// Small ARGB images for the filter tests: made-up contents, views for the filter bodies, parts and comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "library/filter/graph_filter.h"

namespace ReZev::filter_test {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB row by row: bytes blue, green, red, alpha in memory

/// Pixels of every value, the same for the same seed.
inline Pixels Noise(int width, int height, uint32_t seed) {
  Pixels pixels(static_cast<size_t>(width) * height);
  for (auto& p : pixels) p = seed = seed * 1664525u + 1013904223u;
  return pixels;
}
inline Pixels Opaque(Pixels pixels) {
  for (auto& p : pixels) p |= 0xFF000000u;
  return pixels;
}
inline PixelView View(Pixels& pixels, int width, int height) {
  return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4};
}
/// The rectangle (x, y, width, height) of an image as an image of its own.
inline Pixels Crop(const Pixels& image, int imageWidth, int x, int y, int width, int height) {
  Pixels out;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      out.push_back(image[static_cast<size_t>(y + row) * imageWidth + x + column]);
  return out;
}
/// The largest difference of one channel between two images of equal size.
inline int Distance(const Pixels& a, const Pixels& b) {
  EXPECT_EQ(a.size(), b.size());
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst =
          std::max(worst, std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF)));
  return worst;
}

}  // namespace ReZev::filter_test
