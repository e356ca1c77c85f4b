// Blits with sizes, places, stretches, modes and draw areas from the input. Whatever they are, nothing outside the
// destination's pixels is written (the guards around them stay) and nothing outside any image is read.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/graphics/mem_img.h"
#include "library/raster/blit.h"

namespace {

using namespace ReZev;

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Picture {
  MEMIMG image{};
  ~Picture() { MemImg_Terminate(&image); }
};

bool MakeImage(FuzzedDataProvider& in, Picture& out, int color_type, bool palette, bool alpha, int max_size) {
  const int width = in.ConsumeIntegralInRange(1, max_size), height = in.ConsumeIntegralInRange(1, max_size);
  if (MemImg_Initialize(&out.image, width, height, -1, in.ConsumeIntegral<uint32_t>(), color_type, palette, alpha,
                        in.ConsumeBool(), nullptr) != 0) {
    return false;
  }
  const MEMIMGPIXELS& store = *out.image.Store;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < store.Pitch; ++x) out.image.Pixels[y * store.Pitch + x] = in.ConsumeIntegral<uint8_t>();
  }
  if (store.Palette) std::memset(store.Palette, in.ConsumeIntegral<uint8_t>(), 256 * (color_type == 0 ? 2 : 4));
  out.image.Store->TransparencyUsable = in.ConsumeBool();
  if (in.ConsumeBool()) MemImg_RebuildAuxiliary(&out.image);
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
  Picture dest, source, graph;
  if (MemImg_Initialize(&dest.image, dest_width, dest_height, pitch, 0, dest_type, in.ConsumeBool(), in.ConsumeBool(),
                        0, buffer.data() + kGuard) != 0) {
    return 0;
  }
  if (!MakeImage(in, source, color_type, in.ConsumeBool(), in.ConsumeBool(), 24)) return 0;
  const bool with_graph = in.ConsumeBool();
  if (with_graph && !MakeImage(in, graph, 2, false, false, 28)) return 0;

  const MemImgRect area{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>()};
  MemImg_SetDrawArea(&area);
  MemImg_SetBlendMode(in.ConsumeIntegralInRange(-1, 12), in.ConsumeIntegral<int32_t>());
  MemImg_SetBright(in.ConsumeIntegral<uint32_t>());
  MemImg_SetBlendGraphParam(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
  const int transparency = in.ConsumeIntegralInRange(0, 2);
  const MEMIMG* blend_graph = with_graph ? &graph.image : nullptr;
  if (in.ConsumeBool()) {
    const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
    MemImg_BlitPlain(&dest.image, &source.image, x, y, transparency, blend_graph);
  } else {
    const MemImgRect rect{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                          in.ConsumeIntegral<int32_t>()};
    MemImg_BlitScaled(&dest.image, &source.image, &rect, transparency, blend_graph);
  }
  for (int i = 0; i < kGuard; ++i) {
    if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) std::abort();
  }
  return 0;
}
