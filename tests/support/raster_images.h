#pragma once

// Moves reference images in and out of the library's software images.

#include <cstdint>
#include <random>

#include "library/graphics/mem_img.h"
#include "support/raster_reference.h"

namespace test::raster {

/// A software image that terminates itself.
struct OwnedImage {
  ReZev::MEMIMG image{};
  OwnedImage() = default;
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  ~OwnedImage() { ReZev::MemImg_Terminate(&image); }
  ReZev::MEMIMG* operator->() { return &image; }
  ReZev::MEMIMG* get() { return &image; }
};

/// Makes `out` hold `ref` (with a run map and premultiplied plane, rebuilt, when `aux`).
void ToMemImg(const RefImage& ref, OwnedImage& out, bool aux = false);
RefImage FromMemImg(const ReZev::MEMIMG& image, int color_type);

/// A one-byte-per-pixel image of `bytes` (row-major, `width` x `height`).
void GraphImage(const std::vector<uint8_t>& bytes, int width, int height, OwnedImage& out);

/// Seeded pixels of every kind, with the transparent colour and the alpha values 0 and 255 often present.
RefImage RandomImage(std::mt19937& random, int color_type, bool palette, bool alpha, int width, int height);

}  // namespace test::raster
