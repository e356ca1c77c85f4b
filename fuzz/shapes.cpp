// Turned blits, boxes, lines, circles and ovals with places, sizes, angles, scales, modes and draw areas from the
// input. Whatever they are, nothing outside the destination's pixels is written (the guards around them stay) and
// nothing outside any image is read.

#include "library/raster/shapes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzzed_images.h"
#include "library/graphics/mem_img.h"
#include "library/raster/rotated_blit.h"

namespace {

using namespace ReZev;

using fuzzed::MakeImage;
using fuzzed::Picture;

}  // namespace

// One shape is drawn per run, into a guarded target under freshly set library state. The target
// comes first because without it there is nothing to draw on, and the run ends early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int started = MemImg_InitializeManager();
  (void)started;
  FuzzedDataProvider in(data, size);
  const int color_type = in.ConsumeIntegralInRange(0, 3);
  const int dest_type = in.ConsumeBool() ? color_type : in.ConsumeIntegralInRange(0, 3);

  fuzzed::GuardedTarget target;
  if (!target.Make(in, dest_type)) return 0;
  // The braces evaluate left to right, so the four numbers are taken in member order. Nothing
  // sorts or clamps them, so the area may be inverted, empty or far off the target.
  const MemImgRect area{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>()};
  // Stores: always 0.
  (void)MemImg_SetDrawArea(&area);
  (void)MemImg_SetBlendMode(in.ConsumeIntegralInRange(-1, 12), in.ConsumeIntegralInRange(0, 255));
  (void)MemImg_SetBright(in.ConsumeIntegral<uint32_t>());
  MemImg_SetBlendGraphParam(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
  const uint32_t colour = in.ConsumeIntegral<uint32_t>();

  // Values 0 to 3 have their own case and 4 falls to the default, the oval. Exhausted input gives
  // 0, the rotated blit. A new shape needs both a case and a wider range, or its case is never
  // reached.
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: {
      Picture source, graph;
      if (!MakeImage(in, source, color_type, in.ConsumeBool(), in.ConsumeBool(), 24)) return 0;
      const bool with_graph = in.ConsumeBool();
      // The graph is built only when wanted; otherwise it stays unused and the blit gets null in
      // its place.
      if (with_graph && !MakeImage(in, graph, 2, false, false, 28)) return 0;
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      // These are finite floats of either sign, never NaN or infinity. Exhausted input gives the
      // lowest float, about -3.4e38, rather than 0.
      const float angle = in.ConsumeFloatingPoint<float>(), scale_x = in.ConsumeFloatingPoint<float>(),
                  scale_y = in.ConsumeFloatingPoint<float>();
      const int transparency = in.ConsumeIntegralInRange(0, 2);
      // Mirrored requests take the free quadrangle instead of the rotated walk.
      const int turn_x = in.ConsumeIntegralInRange(0, 1), turn_y = in.ConsumeIntegralInRange(0, 1);
      // What cannot be drawn draws nothing.
      (void)MemImg_BlitRotated(target.Image(), &source.image, x, y, angle, scale_x, scale_y, transparency, turn_x,
                               turn_y, with_graph ? &graph.image : nullptr);
      break;
    }
    case 1: {
      const MemImgRect rect{in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                            in.ConsumeIntegral<int32_t>()};
      // The rectangle's numbers are consumed even when null is passed, so both choices use the
      // same amount of input.
      MemImg_FillBox(target.Image(), in.ConsumeBool() ? &rect : nullptr, colour);
      break;
    }
    case 2: {
      const int x1 = in.ConsumeIntegral<int32_t>(), y1 = in.ConsumeIntegral<int32_t>();
      const int x2 = in.ConsumeIntegral<int32_t>(), y2 = in.ConsumeIntegral<int32_t>();
      MemImg_DrawLine(target.Image(), x1, y1, x2, y2, colour);
      break;
    }
    case 3: {
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      // The radius may be negative, or so large that sums overflow: x = 2147483647 with radius 1
      // already passes 32 bits.
      const int radius = in.ConsumeIntegral<int32_t>();
      MemImg_DrawCircle(target.Image(), x, y, radius, colour, in.ConsumeBool(), in.ConsumeIntegral<int32_t>(),
                        in.ConsumeIntegral<int32_t>());
      break;
    }
    default: {
      const int x = in.ConsumeIntegral<int32_t>(), y = in.ConsumeIntegral<int32_t>();
      // The two radii are independent, so one may be zero or negative while the other is huge.
      const int rx = in.ConsumeIntegral<int32_t>(), ry = in.ConsumeIntegral<int32_t>();
      MemImg_DrawOval(target.Image(), x, y, rx, ry, colour, in.ConsumeBool(), in.ConsumeIntegral<int32_t>(),
                      in.ConsumeIntegral<int32_t>());
      break;
    }
  }
  // Every case breaks to here, so a new one must not return after drawing, or its writes go
  // unchecked.
  target.CheckGuards();
  return 0;
}
