#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/image/base_image.h"
#include "library/image/image_loaders.h"
#include "support/files.h"

namespace ReZev::test_image {

/// Runs the loading chain over a file image in memory; the result owns its pixels.
int LoadFromBytes(const test::Bytes& bytes, BASEIMAGE* image);
/// One decoder over a file image in a memory stream, as the chain hands it over.
int LoadWith(ImageLoader loader, const test::Bytes& bytes, BASEIMAGE* image);

/// Every pixel as 0xAARRGGBB, read through GetBaseImagePixelRGBA; `with_alpha` false forces alpha 255.
std::vector<uint32_t> Argb(BASEIMAGE* image, bool with_alpha = true);

/// A file decoded by Pillow, as 0xAARRGGBB pixels, with its width and height.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
Decoded DecodeWithPillow(const std::string& path);

/// The largest difference of any component between two pixel lists of equal size.
int LargestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

/// A test picture as a Python expression building a Pillow RGBA image.
std::string PillowGradient(int width, int height);

}  // namespace ReZev::test_image
