/*
 * Each lookup hands out the AVX2 build's function when the processor has AVX2 and the baseline
 * switch is off, and the plain build's otherwise.
 */
#include "library/raster/span_loop.h"

namespace ReZev::raster {

[[nodiscard]] SpanFn FindBaselineSpan(const SpanKey& key);
[[nodiscard]] GatherFn FindBaselineGather32();
[[nodiscard]] TurnedGatherFn FindBaselineTurnedGather32();
#if defined(__x86_64__)
[[nodiscard]] SpanFn FindAvx2Span(const SpanKey& key);
[[nodiscard]] GatherFn FindAvx2Gather32();
[[nodiscard]] TurnedGatherFn FindAvx2TurnedGather32();
#endif

namespace {

// Read on each lookup, so a change affects later lookups only; pointers already handed out keep
// their build.
bool use_baseline = false;

[[nodiscard]] bool HasAvx2() {
#if defined(__x86_64__)
  // The processor is asked once, on the first call, and the answer is kept.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace

SpanFn FindSpan(const SpanKey& key) {
#if defined(__x86_64__)
  // A null from the AVX2 lookup goes straight to the caller; the plain build is not tried after
  // it.
  if (!use_baseline && HasAvx2()) return FindAvx2Span(key);
#endif
  return FindBaselineSpan(key);
}

GatherFn FindGather32() {
#if defined(__x86_64__)
  if (!use_baseline && HasAvx2()) return FindAvx2Gather32();
#endif
  return FindBaselineGather32();
}

TurnedGatherFn FindTurnedGather32() {
#if defined(__x86_64__)
  if (!use_baseline && HasAvx2()) return FindAvx2TurnedGather32();
#endif
  return FindBaselineTurnedGather32();
}

void UseBaselineSpans(bool baseline) { use_baseline = baseline; }

}  // namespace ReZev::raster
