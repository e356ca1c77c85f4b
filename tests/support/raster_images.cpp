/*
 * Copies pixels between `RefImage`, which keeps one 32-bit word per pixel without gaps, and the
 * library's images, whose rows lie `Pitch` bytes apart and whose pixels take `bytes_per_pixel`
 * bytes. It also fills reference images with random pixels that depend only on the arguments and
 * the generator's state.
 */
#include "support/raster_images.h"

#include <cstring>
#include <stdexcept>

namespace test::raster {

using namespace ReZev;

void ToMemImg(const RefImage& ref, OwnedImage& out, bool aux) {
  if (MemImg_Initialize(&out.image, ref.width, ref.height, -1, ref.key, ref.color_type, ref.palette, ref.alpha, aux,
                        nullptr) != 0) {
    throw std::runtime_error("MemImg_Initialize failed");
  }
  MEMIMGPIXELS& store = *out.image.Store;
  store.TransparencyUsable = ref.key_usable;
  const int size = store.Format->bytes_per_pixel;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const uint32_t value = ref.At(x, y);
      // Copies the low bytes of the word, which come first on a little-endian machine: the 16-bit
      // pixel 0xF800 is stored as 00 F8.
      std::memcpy(out.image.Pixels + y * store.Pitch + x * size, &value, size);
    }
  }
  if (ref.palette) {
    const int entry = ref.color_type == 0 ? 2 : 4;
    for (int i = 0; i < 256; ++i) std::memcpy(static_cast<uint8_t*>(store.Palette) + i * entry, &ref.entries[i], entry);
  }
  // Comes last, so that the rebuild sees the finished pixels and palette.
  if (aux) MemImg_RebuildAuxiliary(&out.image);
}

// Takes over size, colour type and pixels only; key, palette and alpha settings keep the defaults
// of `RefImage`.
RefImage FromMemImg(const MEMIMG& image, int color_type) {
  RefImage ref;
  ref.color_type = color_type;
  ref.width = image.Width;
  ref.height = image.Height;
  ref.pixels.resize(static_cast<size_t>(ref.width) * ref.height);
  const int size = image.Store->Format->bytes_per_pixel;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      // Cleared first, so the upper bits of narrower pixels are 0 and whole words can be compared.
      uint32_t value = 0;
      std::memcpy(&value, image.Pixels + y * image.Store->Pitch + x * size, size);
      ref.At(x, y) = value;
    }
  }
  return ref;
}

void GraphImage(const std::vector<uint8_t>& bytes, int width, int height, OwnedImage& out) {
  if (MemImg_Initialize(&out.image, width, height, -1, 0, 2, 0, 0, 0, nullptr) != 0) {
    throw std::runtime_error("MemImg_Initialize failed");
  }
  // `bytes` must hold at least `width * height` entries.
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.image.Pixels + y * out.image.Store->Pitch, bytes.data() + static_cast<size_t>(y) * width, width);
  }
}

RefImage RandomImage(std::mt19937& random, int color_type, bool palette, bool alpha, int width, int height) {
  RefImage ref;
  ref.color_type = color_type;
  ref.palette = palette;
  ref.alpha = alpha;
  ref.width = width;
  ref.height = height;
  std::uniform_int_distribution<uint32_t> word;
  const uint32_t colour_mask = color_type == 0 ? 0xFFFF : 0xFFFFFFFF;
  for (auto& entry : ref.entries) entry = word(random) & colour_mask;
  // With a palette the key is an index from 0 to 255, otherwise a colour word.
  ref.key = palette ? word(random) & 0xFF : word(random) & colour_mask;
  ref.pixels.resize(static_cast<size_t>(width) * height);
  for (auto& pixel : ref.pixels) {
    const uint32_t roll = word(random) % 8;
    if (palette) {
      pixel = roll == 0 ? ref.key : word(random) & 0xFF;
    } else if (!alpha) {
      pixel = roll == 0 ? ref.key : word(random) & colour_mask;
    } else {
      // One roll in eight forces alpha 0 and another 255, the two values at which drawing changes
      // its path.
      const uint32_t a = roll == 0 ? 0 : roll == 1 ? 255 : word(random) & 0xFF;
      // 16-bit alpha pixels carry junk in bits 24-31, which nothing may read.
      pixel = color_type == 1 ? (word(random) & 0xFFFFFF) | a << 24 : (word(random) & 0xFF00FFFF) | a << 16;
    }
  }
  return ref;
}

}  // namespace test::raster
