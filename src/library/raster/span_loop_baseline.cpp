/*
 * Includes the shared kernels inside a namespace of its own, which keeps their names apart from
 * the AVX2 build's, and hands out pointers to them.
 */
#include "library/raster/packed_ops.h"
#include "library/raster/span_loop.h"

namespace ReZev::raster::baseline {

// The plain build has no hand-widened loops.
template <PixelFormat, SourceKind, int, bool, bool>
[[nodiscard]] SpanFn FastSpan(SpanForm) {
  // Null for every form, so no combination gets a special loop here.
  return nullptr;
}

#include "library/raster/span_kernels.inc"
}  // namespace ReZev::raster::baseline

namespace ReZev::raster {

[[nodiscard]] SpanFn FindBaselineSpan(const SpanKey& key) { return baseline::Find(key); }
[[nodiscard]] GatherFn FindBaselineGather32() { return &baseline::Gather32; }
[[nodiscard]] TurnedGatherFn FindBaselineTurnedGather32() { return &baseline::TurnedGather32; }

}  // namespace ReZev::raster
