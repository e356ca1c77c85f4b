// Blits with sizes, places, stretches, modes and draw areas from the input. Whatever they are, nothing outside the
// destination's pixels is written (the guards around them stay) and nothing outside any image is read.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzzed_images.h"
#include "library/graphics/mem_img.h"
#include "library/raster/blit.h"

using namespace ReZev;
using fuzzed::MakeImage;
using fuzzed::Picture;

// The setters store library state that the blit reads without being passed it, so each run sets
// them all before drawing. The order of the Consume calls is the input format: moving one changes
// what saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int started = MemImg_InitializeManager();
  (void)started;
  FuzzedDataProvider in(data, size);
  const int color_type = in.ConsumeIntegralInRange(0, 3);
  // Evenly spread input gives equal types about 5 times in 8: 1/2 forced, plus 1/2 * 1/4 by
  // chance.
  const int dest_type = in.ConsumeBool() ? color_type : in.ConsumeIntegralInRange(0, 3);

  fuzzed::GuardedTarget target;
  if (!target.Make(in, dest_type)) return 0;
  Picture source, graph;
  if (!MakeImage(in, source, color_type, in.ConsumeBool(), in.ConsumeBool(), 24)) return 0;
  const bool with_graph = in.ConsumeBool();
  if (with_graph && !MakeImage(in, graph, 2, false, false, 28)) return 0;

  const MemImgRect area{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>()};
  // Stores: always 0.
  (void)MemImg_SetDrawArea(&area);
  (void)MemImg_SetBlendMode(in.ConsumeIntegralInRange(-1, 12), in.ConsumeIntegral<int32_t>());
  (void)MemImg_SetBright(in.ConsumeIntegral<uint32_t>());
  MemImg_SetBlendGraphParam(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
  const int transparency = in.ConsumeIntegralInRange(0, 2);
  const MEMIMG* blend_graph = with_graph ? &graph.image : nullptr;
  if (in.ConsumeBool()) {
    // Once the input runs out, a signed ConsumeIntegral returns its type's minimum, so x and y
    // become -2147483648, not 0.
    const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
    MemImg_BlitPlain(target.Image(), &source.image, x, y, transparency, blend_graph);
  } else {
    const MemImgRect rect{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                          in.ConsumeIntegral<int32_t>()};
    MemImg_BlitScaled(target.Image(), &source.image, &rect, transparency, blend_graph);
  }
  // Must follow the blit. Guards reveal stray writes only; a stray read leaves them unchanged and
  // needs a memory checker to show.
  target.CheckGuards();
  return 0;
}
