#pragma once

// Software images made from fuzzer input, and a destination whose pixels lie between guard bytes, shared by the
// renderer's fuzz targets.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/graphics/mem_img.h"

namespace fuzzed {

inline constexpr int kGuard = 64;
inline constexpr uint8_t kGuardByte = 0xA5;

struct Picture {
  ReZev::MEMIMG image{};
  ~Picture() { ReZev::MemImg_Terminate(&image); }
};

/// An image of up to `max_size` pixels a side, every byte from the input, run map and premultiplied plane when the
/// input asks for them.
inline bool MakeImage(FuzzedDataProvider& in, Picture& out, int color_type, bool palette, bool alpha, int max_size) {
  const int width = in.ConsumeIntegralInRange(1, max_size), height = in.ConsumeIntegralInRange(1, max_size);
  if (ReZev::MemImg_Initialize(&out.image, width, height, -1, in.ConsumeIntegral<uint32_t>(), color_type, palette,
                               alpha, in.ConsumeBool(), nullptr) != 0) {
    return false;
  }
  const ReZev::MEMIMGPIXELS& store = *out.image.Store;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < store.Pitch; ++x) out.image.Pixels[y * store.Pitch + x] = in.ConsumeIntegral<uint8_t>();
  }
  if (store.Palette) std::memset(store.Palette, in.ConsumeIntegral<uint8_t>(), 256 * (color_type == 0 ? 2 : 4));
  out.image.Store->TransparencyUsable = in.ConsumeBool();
  if (in.ConsumeBool()) ReZev::MemImg_RebuildAuxiliary(&out.image);
  return true;
}

/// A destination of up to 40 x 40 pixels over a caller buffer with guard bytes on both sides.
class GuardedTarget {
 public:
  /// False when the input asks for an image that cannot be made.
  bool Make(FuzzedDataProvider& in, int color_type) {
    const int width = in.ConsumeIntegralInRange(1, 40), height = in.ConsumeIntegralInRange(1, 40);
    const int pitch = (width * 4 + 15) / 16 * 16;
    buffer_.assign(kGuard + static_cast<size_t>(pitch) * height + kGuard, kGuardByte);
    return ReZev::MemImg_Initialize(&picture_.image, width, height, pitch, 0, color_type, in.ConsumeBool(),
                                    in.ConsumeBool(), 0, buffer_.data() + kGuard) == 0;
  }

  ReZev::MEMIMG* Image() { return &picture_.image; }

  /// Stops the process when a draw wrote outside the destination's pixels.
  void CheckGuards() const {
    for (int i = 0; i < kGuard; ++i) {
      if (buffer_[i] != kGuardByte || buffer_[buffer_.size() - 1 - i] != kGuardByte) std::abort();
    }
  }

 private:
  std::vector<uint8_t> buffer_;
  Picture picture_;  // Ends before the buffer it draws into.
};

}  // namespace fuzzed
