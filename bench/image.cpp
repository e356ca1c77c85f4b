// Image decoding speed against the codec library itself.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "harness/comparison.h"
#include "library/image/image_loaders.h"

namespace {

using namespace ReZev;

// Times two decoders on the same PNG bytes, which are encoded once in memory before either timed
// loop starts. Both count kSide * kSide pixels a pass, so their rates compare directly.
constexpr int kSide = 512;

// libpng hands the file over in pieces. The vector passed to png_set_write_fn comes back as the io
// pointer, and each piece goes on its end.
void Append(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

/// A 512 x 512 RGBA picture with smooth areas and noise, written by libpng with its default filters.
const std::vector<uint8_t>& RgbaFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> out;
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // The unsigned product wraps, and the fixed start value gives the same picture every run.
        // The high bits used below add 0 to 7 to red and 0 to 3 to blue.
        seed = seed * 1664525 + 1013904223;
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
        p[0] = static_cast<uint8_t>(x / 2 + (seed >> 29));
        p[1] = static_cast<uint8_t>(y / 2);
        p[2] = static_cast<uint8_t>((x ^ y) + (seed >> 30));
        // The left half is opaque; on the right, alpha is the row modulo 256, so row 300 gets 44.
        p[3] = static_cast<uint8_t>(x < 256 ? 255 : y);
      }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

void DecodeWithOurs(benchmark::State& state) {
  const auto& file = RgbaFile();
  for (auto _ : state) {
    // Stream and image records start afresh each pass, and the release at the end of the pass is
    // timed too.
    MemoryStream stream{file.data(), static_cast<uint32_t>(file.size()), 0, 0};
    StreamSource source{GetMemoryStreamOps(), &stream};
    BASEIMAGE image{};
    if (LoadPngImage(&source, &image, 0) != 0) state.SkipWithError("decoder refused the file");
    benchmark::DoNotOptimize(image.pixels);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

struct Cursor {
  const uint8_t* data;
  size_t size, position;
};

void ReadFromCursor(png_structp png, png_bytep out, size_t length) {
  auto* cursor = static_cast<Cursor*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids an overflowing sum: at position 96 of 100, a request for
  // 8 exceeds 4. png_error does not return, so the copy is not reached.
  if (length > cursor->size - cursor->position) png_error(png, "short");
  std::memcpy(out, cursor->data + cursor->position, length);
  cursor->position += length;
}

void DecodeWithLibpng(benchmark::State& state) {
  const auto& file = RgbaFile();
  std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
  // Pixels and row table are made once, so no picture allocation of this function's own is timed.
  std::vector<png_bytep> rows(kSide);
  for (int y = 0; y < kSide; ++y) rows[y] = &pixels[static_cast<size_t>(y) * kSide * 4];
  for (auto _ : state) {
    Cursor cursor{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &cursor, ReadFromCursor);
    png_read_info(png, info);
    // Must come before png_read_update_info, which settles the row layout; rows then hold B, G, R,
    // A.
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

const bench::Comparison kPngDecode{"png_decode", DecodeWithOurs, DecodeWithLibpng, 1.0};

}  // namespace
