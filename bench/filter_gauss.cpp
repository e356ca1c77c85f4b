// Blurring a 1280 x 720 screen in software with the separable, unrolled blur, against the plain per-pixel
// convolution with the same fixed-point weights.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness/comparison.h"
#include "library/filter/graph_filter.h"

namespace {

using namespace ReZev;

constexpr int kWidth = 1280, kHeight = 720;
// The strength is in hundredths: both sides divide it by 100 and blur with 16.0.
constexpr int kPixelWidth = 16, kStrength = 1600;  // the heaviest blur the screen effects ask for

struct Screens {
  std::vector<uint8_t> source, ours, reference;
  // The other two buffers take their size from `source`, so `source` has to stay the first member
  // declared.
  Screens() : source(kWidth * kHeight * 4), ours(source.size()), reference(source.size()) {
    uint32_t seed = 7;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    // The unsigned product simply wraps.
    for (auto& b : source) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  static PixelView View(std::vector<uint8_t>& bytes) { return {bytes.data(), kWidth, kHeight, kWidth * 4}; }
};

Screens& Data() {
  static Screens screens;
  return screens;
}

void Reference(PixelView in, PixelView out) {
  const GaussKernel kernel = GaussWeightTable(kPixelWidth, kStrength / 100.0f);
  uint32_t wf[16];
  // Weights become 16.16 fixed point with the fraction cut off, so 0.25 turns into 16384. The
  // results are compared byte for byte, so rounding here instead could make them differ.
  for (int j = 0; j < kernel.count; ++j) wf[j] = static_cast<uint32_t>(kernel.weights[j] * 65536.0f);
  std::vector<uint8_t> work(static_cast<size_t>(kWidth) * kHeight * 4);
  auto pass = [&](const uint8_t* src, uint8_t* dst, bool across) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int d) -> uint32_t {
            // Samples beyond an edge repeat the edge pixel: at x = 0, an offset of -2 reads column
            // 0.
            const int px = across ? std::clamp(x + d, 0, kWidth - 1) : x;
            const int py = across ? y : std::clamp(y + d, 0, kHeight - 1);
            return src[(static_cast<size_t>(py) * kWidth + px) * 4 + c];
          };
          uint32_t pairs = 0;
          // Each weight after the first serves two neighbouring distances on both sides: j = 1
          // covers 1 and 2, j = 2 covers 3 and 4.
          for (int j = 1; j < kernel.count; ++j)
            pairs += (at(-2 * j + 1) + at(-2 * j) + at(2 * j - 1) + at(2 * j)) * wf[j];
          // As a weight is shared by two distances, the sum of the pairs is halved. Halving once,
          // after adding, loses at most one low bit; halving every term could change the result.
          dst[(static_cast<size_t>(y) * kWidth + x) * 4 + c] =
              static_cast<uint8_t>((at(0) * wf[0] + (pairs >> 1)) >> 16);
        }
  };
  // The second pass has to read the finished first pass, so the two go through `work`.
  pass(in.pixels, work.data(), true);
  pass(work.data(), out.pixels, false);
}

void Ours(benchmark::State& state) {
  Screens& s = Data();
  const auto start = std::chrono::steady_clock::now();
  // Measured, not checked.
  for (auto _ : state) (void)SoftGauss(Screens::View(s.source), Screens::View(s.ours), kPixelWidth, kStrength / 100.0f);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations());
  // The harness calls this body many times, but one comparison is enough. It comes after the clock
  // has been read, and needs the loop to have filled `ours`.
  static bool checked = false;
  if (!checked) {
    checked = true;
    Reference(Screens::View(s.source), Screens::View(s.reference));
    if (s.ours != s.reference) {
      std::fprintf(stderr, "filter_gauss: the blur differs from the per-pixel convolution\n");
      std::exit(1);
    }
  }
  // A 60 Hz frame lasts 16.67 ms, so a blur of 5 ms is shown as 30%.
  std::fprintf(stderr, "filter_gauss: %.2f ms a screen, %.0f%% of a 60 Hz frame\n", seconds * 1e3 / state.iterations(),
               seconds / state.iterations() * 60 * 100);
}

void PerPixel(benchmark::State& state) {
  Screens& s = Data();
  for (auto _ : state) Reference(Screens::View(s.source), Screens::View(s.reference));
  state.SetItemsProcessed(state.iterations());
}

const bench::Comparison kGauss{"filter_gauss", Ours, PerPixel, 4.0};

}  // namespace
