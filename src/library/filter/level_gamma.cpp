#include "library/filter/level_gamma.h"

#include <cmath>

#include "library/base/handle.h"
#include "library/base/numeric.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"

namespace ReZev {
namespace {

constexpr float kNoGamma = -10000000.0f;
constexpr float kSameGamma = 0.0001f;

struct LevelGammaState {
  std::array<int, 256> table{};
  float tableGamma = kNoGamma;
  int graph = -1;  // turns back to -1 when the graph is deleted
  float graphGamma = kNoGamma;
};
LevelGammaState g_LevelGamma;

void Fill(std::array<int, 256>& table, float gamma) {
  for (int i = 0; i < 256; ++i) {
    const float v = PowFloat(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f;
    table[i] = v > 255.0f ? 255 : static_cast<int>(v);
  }
}

}  // namespace

const std::array<int, 256>& LevelGammaTable(float gamma) {
  if (std::fabs(g_LevelGamma.tableGamma - gamma) > kSameGamma) {
    Fill(g_LevelGamma.table, gamma);
    g_LevelGamma.tableGamma = gamma;
  }
  return g_LevelGamma.table;
}

int LevelGammaGraph(float gamma) {
  LevelGammaState& s = g_LevelGamma;
  if (s.graph < 0 || !IsValidGraphHandle(s.graph)) {
    GRAPHCREATEPARAM param{};
    InitGraphCreateParamDefault(&param, 32, 0, 0);
    s.graph = CreateEmptyGraphHandle(&param, 256, 1, 0, 0, 0, 0, 0);
    if (s.graph < 0) return s.graph = -1;
    (void)SetHandleDeleteNotify(s.graph,
                                &s.graph);  // fails only for a handle already gone, which has nothing to notify
    s.graphGamma = kNoGamma;
  }
  if (std::fabs(s.graphGamma - gamma) <= kSameGamma) return s.graph;
  BASEIMAGE image{};
  // Without the image the graph keeps its old curve, and says so by its stored gamma.
  if (CreateXRGB8BaseImage(256, 1, &image) != 0) return s.graph;
  std::array<int, 256> table;
  Fill(table, gamma);
  auto* pixels = static_cast<uint32_t*>(image.pixels);
  for (int i = 0; i < 256; ++i) pixels[i] = static_cast<uint32_t>(table[i]) * 0x01010101u;
  const int rect[4] = {0, 0, 256, 1};
  if (BltBmpOrBaseImageToGraph3(rect, 0, 0, s.graph, &image, nullptr, 0, 0, 0, 0) == 0) s.graphGamma = gamma;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  return s.graph;
}

}  // namespace ReZev
