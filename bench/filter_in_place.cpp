// The screen effects' whole call, a filter in place on a 1280 x 720 graph, against the filter's body alone on
// the same pixels: what the copies between the graph and the work images, and the graph's own bookkeeping after
// a transfer, add. The whole call keeps at least 0.4 of the body's speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "harness/comparison.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_system.h"

namespace {

using namespace ReZev;

constexpr int kWidth = 1280, kHeight = 720;

struct Scene {
  HandleValue graph = -1;
  std::vector<uint8_t> source, out;
  Scene() : source(size_t{kWidth} * kHeight * 4), out(source.size()) {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    (void)InitializeGraphics();          // Software drawing starts without a device.
    uint32_t seed = 5;
    for (auto& b : source) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    BASEIMAGE image{};
    if (CreateARGB8BaseImage(kWidth, kHeight, &image) != 0) std::abort();  // No image, nothing to measure.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch,
                  &source[size_t{kWidth} * 4 * y], size_t{kWidth} * 4);
    graph = CreateGraphFromBaseImage(&image);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
  PixelView View(std::vector<uint8_t>& bytes) { return {bytes.data(), kWidth, kHeight, kWidth * 4}; }
};

Scene& Data() {
  static Scene scene;
  return scene;
}

template <int Type>
void WholeCall(benchmark::State& state) {
  Scene& s = Data();
  const double gauss[] = {16, 1600}, hsb[] = {0, 40, 77, -51};
  const auto start = std::chrono::steady_clock::now();
  const std::span<const double> arguments = Type == kFilterGauss ? std::span<const double>(gauss) : hsb;
  // A filter that cannot run leaves the picture as drawn.
  for (auto _ : state) (void)ApplyGraphFilterInPlace(s.graph, Type, arguments);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations());
  std::fprintf(stderr, "%s in place: %.2f ms a screen, %.0f%% of a 60 Hz frame\n",
               Type == kFilterGauss ? "gauss" : "hsb", seconds * 1e3 / state.iterations(),
               seconds / state.iterations() * 60 * 100);
}

template <int Type>
void BodyAlone(benchmark::State& state) {
  Scene& s = Data();
  for (auto _ : state) {
    if (Type == kFilterGauss)
      // Measured, not checked.
      (void)SoftGauss(s.View(s.source), s.View(s.out), 16, 16.0f);
    else
      SoftHsb(s.View(s.source), s.View(s.out), 0, 40, 30, -20);
  }
  state.SetItemsProcessed(state.iterations());
}

const bench::Comparison kGauss{"filter_in_place_gauss", WholeCall<kFilterGauss>, BodyAlone<kFilterGauss>, 0.4};
const bench::Comparison kHsb{"filter_in_place_hsb", WholeCall<kFilterHsb>, BodyAlone<kFilterHsb>, 0.4};

}  // namespace
