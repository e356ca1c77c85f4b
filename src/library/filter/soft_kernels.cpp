/*
 * Picks at run time between the blur line built here for the baseline and the AVX2 forms, with
 * null standing for no wide hue row.
 */
#include "library/filter/soft_kernels.h"

namespace ReZev::filter_kernels {

#if defined(__x86_64__)
BlurLineFn FindAvx2BlurLine(int n);
HsbRowFn FindAvx2HsbRow();
#endif

namespace baseline {
#include "library/filter/blur_line.inc"
}  // namespace baseline

namespace {

bool baseline_only = false;

bool HasAvx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace

BlurLineFn FindBlurLine(int n) {
#if defined(__x86_64__)
  if (!baseline_only && HasAvx2()) return FindAvx2BlurLine(n);
#endif
  return baseline::FindLine(n);
}

HsbRowFn FindWideHsbRow() {
#if defined(__x86_64__)
  if (!baseline_only && HasAvx2()) return FindAvx2HsbRow();
#endif
  return nullptr;
}

// Read on every Find call, so a pointer fetched earlier keeps its form until it is fetched again.
void UseBaselineOnly(bool baseline) { baseline_only = baseline; }

}  // namespace ReZev::filter_kernels
