#include "library/raster/packed_ops.h"
#include "library/raster/span_loop.h"

namespace ReZev::raster::baseline {
#include "library/raster/span_kernels.inc"
}  // namespace ReZev::raster::baseline

namespace ReZev::raster {

SpanFn FindBaselineSpan(const SpanKey& key) { return baseline::Find(key); }

}  // namespace ReZev::raster
