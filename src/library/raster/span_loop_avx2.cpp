// The span loops built for AVX2; the compiler widens each loop to eight pixels a step.

#include "library/raster/packed_ops.h"
#include "library/raster/span_loop.h"

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")

namespace ReZev::raster::avx2 {
#include "library/raster/span_kernels.inc"
}  // namespace ReZev::raster::avx2

#pragma GCC pop_options

namespace ReZev::raster {

SpanFn FindAvx2Span(const SpanKey& key) { return avx2::Find(key); }

}  // namespace ReZev::raster
#endif
