// Turned blits, boxes, lines, circles and ovals with places, sizes, angles, scales, modes and draw areas from the
// input. Whatever they are, nothing outside the destination's pixels is written (the guards around them stay) and
// nothing outside any image is read.

#include "library/raster/shapes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/graphics/mem_img.h"
#include "library/raster/rotated_blit.h"

namespace {

using namespace ReZev;

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kMaxRadius = 4096;  // A circle's walk takes a step per pixel of its radius.

struct Picture {
  MEMIMG image{};
  ~Picture() { MemImg_Terminate(&image); }
};

bool MakeImage(FuzzedDataProvider& in, Picture& out, int color_type, bool palette, bool alpha, int max_size) {
  const int width = in.ConsumeIntegralInRange(1, max_size), height = in.ConsumeIntegralInRange(1, max_size);
  if (MemImg_Initialize(&out.image, width, height, -1, in.ConsumeIntegral<uint32_t>(), color_type, palette, alpha, 0,
                        nullptr) != 0) {
    return false;
  }
  const MEMIMGPIXELS& store = *out.image.Store;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < store.Pitch; ++x) out.image.Pixels[y * store.Pitch + x] = in.ConsumeIntegral<uint8_t>();
  }
  if (store.Palette) std::memset(store.Palette, in.ConsumeIntegral<uint8_t>(), 256 * (color_type == 0 ? 2 : 4));
  out.image.Store->TransparencyUsable = in.ConsumeBool();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int started = MemImg_InitializeManager();
  (void)started;
  FuzzedDataProvider in(data, size);
  const int color_type = in.ConsumeIntegralInRange(0, 3);
  const int dest_type = in.ConsumeBool() ? color_type : in.ConsumeIntegralInRange(0, 3);

  const int dest_width = in.ConsumeIntegralInRange(1, 40), dest_height = in.ConsumeIntegralInRange(1, 40);
  const int pitch = (dest_width * 4 + 15) / 16 * 16;
  std::vector<uint8_t> buffer(kGuard + static_cast<size_t>(pitch) * dest_height + kGuard, kGuardByte);
  Picture dest;
  if (MemImg_Initialize(&dest.image, dest_width, dest_height, pitch, 0, dest_type, in.ConsumeBool(), in.ConsumeBool(),
                        0, buffer.data() + kGuard) != 0) {
    return 0;
  }
  const MemImgRect area{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>()};
  MemImg_SetDrawArea(&area);
  MemImg_SetBlendMode(in.ConsumeIntegralInRange(-1, 12), in.ConsumeIntegralInRange(0, 255));
  MemImg_SetBright(in.ConsumeIntegral<uint32_t>());
  MemImg_SetBlendGraphParam(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
  const uint32_t colour = in.ConsumeIntegral<uint32_t>();

  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: {
      Picture source, graph;
      if (!MakeImage(in, source, color_type, in.ConsumeBool(), in.ConsumeBool(), 24)) return 0;
      const bool with_graph = in.ConsumeBool();
      if (with_graph && !MakeImage(in, graph, 2, false, false, 28)) return 0;
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      const float angle = in.ConsumeFloatingPoint<float>(), scale_x = in.ConsumeFloatingPoint<float>(),
                  scale_y = in.ConsumeFloatingPoint<float>();
      const int transparency = in.ConsumeIntegralInRange(0, 2);
      // Mirrored requests take the free quadrangle instead of the rotated walk.
      const int turn_x = in.ConsumeIntegralInRange(0, 1), turn_y = in.ConsumeIntegralInRange(0, 1);
      MemImg_BlitRotated(&dest.image, &source.image, x, y, angle, scale_x, scale_y, transparency, turn_x, turn_y,
                         with_graph ? &graph.image : nullptr);
      break;
    }
    case 1: {
      const MemImgRect rect{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                            in.ConsumeIntegral<int32_t>()};
      MemImg_FillBox(&dest.image, in.ConsumeBool() ? &rect : nullptr, colour);
      break;
    }
    case 2: {
      const int x1 = in.ConsumeIntegral<int32_t>(), y1 = in.ConsumeIntegral<int32_t>();
      const int x2 = in.ConsumeIntegral<int32_t>(), y2 = in.ConsumeIntegral<int32_t>();
      MemImg_DrawLine(&dest.image, x1, y1, x2, y2, colour);
      break;
    }
    case 3: {
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      const int radius = in.ConsumeIntegralInRange(-8, kMaxRadius);
      MemImg_DrawCircle(&dest.image, x, y, radius, colour, in.ConsumeBool(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>());
      break;
    }
    default: {
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      const int rx = in.ConsumeIntegral<int32_t>(), ry = in.ConsumeIntegral<int32_t>();
      MemImg_DrawOval(&dest.image, x, y, rx, ry, colour, in.ConsumeBool(), in.ConsumeIntegral<int32_t>(),
                      in.ConsumeIntegral<int32_t>());
      break;
    }
  }
  for (int i = 0; i < kGuard; ++i) {
    if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) std::abort();
  }
  return 0;
}
