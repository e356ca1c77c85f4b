#include "library/movie/plane_graphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"

namespace ReZev {

namespace {

constexpr int kLumaBlack = 16, kLumaRange = 219;  // Studio range: 16 .. 235.
constexpr int kChromaRange = 224;                 // 16 .. 240 around 128.

struct RangeTables {
  std::array<uint8_t, 256> luma, chroma;
};

[[nodiscard]] const RangeTables& TablesFor(PlaneRange range) {
  static const RangeTables same = [] {
    RangeTables t{};
    for (int i = 0; i < 256; ++i)
      t.luma[static_cast<size_t>(i)] = t.chroma[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return t;
  }();
  static const RangeTables stretched = [] {
    RangeTables t{};
    for (int i = 0; i < 256; ++i) {
      const double luma = std::round((i - kLumaBlack) * 255.0 / kLumaRange);
      const double chroma = std::round((i - 128) * 255.0 / kChromaRange) + 128;
      t.luma[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(luma, 0.0, 255.0));
      t.chroma[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(chroma, 0.0, 255.0));
    }
    return t;
  }();
  return range == PlaneRange::kStudio ? stretched : same;
}

/// A graph of `width` x `height` in `graph`, made anew when it is missing or of another size. False when it
/// cannot be made.
[[nodiscard]] bool EnsureGraph(HandleValue& graph, int width, int height) {
  int w = 0, h = 0;
  if (graph != -1 && GetGraphDimensions(graph, &w, &h) == 0 && w == width && h == height) return true;
  if (graph != -1) (void)DeleteHandle(graph);  // the handle goes either way; it fails only when already gone
  graph = -1;
  GRAPHCREATEPARAM create{};
  InitGraphCreateParamDefault(&create, 32, 0, 0);
  const HandleValue made = CreateEmptyGraphHandle(&create, width, height, 0, 0, 0, 0, 0);
  if (made == -1) return false;
  graph = made;
  (void)SetHandleDeleteNotify(made, &graph);  // fails only for a handle already gone, which has nothing to notify
  return true;
}

/// Sends `pixels` (X8R8G8B8, `width` a row) into the whole graph.
[[nodiscard]] bool Upload(HandleValue graph, std::span<uint32_t> pixels, int width, int height) {
  BASEIMAGE image{};
  (void)CreateXRGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  image.width = width;
  image.height = height;
  image.pitch = width * 4;
  image.pixels = pixels.data();
  image.mip_map_count = 1;
  const int rect[4] = {0, 0, width, height};
  return BltBmpOrBaseImageToGraph3(rect, 0, 0, graph, &image, nullptr, 0, 0, kTransferIntoGraph, 0) == 0;
}

[[nodiscard]] bool Fits(const PlaneView& plane, int bytesPerSample) {
  if (plane.width <= 0 || plane.height <= 0 || plane.pitch < plane.width * bytesPerSample) return false;
  return plane.bytes.size() >=
         static_cast<size_t>(plane.pitch) * (plane.height - 1) + static_cast<size_t>(plane.width) * bytesPerSample;
}

}  // namespace

bool FillPlaneGraphs(PlaneGraphs& graphs, const PlaneView& y, const PlaneView& uv, PlaneRange samples) {
  if (!Fits(y, 1) || !Fits(uv, 2)) return false;
  // The conversion takes chroma of exactly half the luma size; an odd picture, whose chroma covers one more
  // column or row, gets that luma column or row repeated.
  const int width = uv.width * 2 == y.width + 1 ? y.width + 1 : y.width;
  const int height = uv.height * 2 == y.height + 1 ? y.height + 1 : y.height;
  if (!EnsureGraph(graphs.y, width, height) || !EnsureGraph(graphs.uv, uv.width, uv.height)) return false;
  const RangeTables& range = TablesFor(samples);
  static std::vector<uint32_t> scratch;  // One plane's pixels on their way into its graph; main thread only.
  try {
    scratch.resize(std::max(static_cast<size_t>(width) * height, static_cast<size_t>(uv.width) * uv.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint32_t* out = scratch.data();
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = y.bytes.data() + static_cast<size_t>(std::min(row, y.height - 1)) * y.pitch;
    for (int x = 0; x < y.width; ++x) *out++ = 0xFF000000u | range.luma[in[x]];
    if (width > y.width) *out++ = 0xFF000000u | range.luma[in[y.width - 1]];
  }
  if (!Upload(graphs.y, scratch, width, height)) return false;
  out = scratch.data();
  for (int row = 0; row < uv.height; ++row) {
    const uint8_t* in = uv.bytes.data() + static_cast<size_t>(row) * uv.pitch;
    for (int x = 0; x < uv.width; ++x)
      *out++ = 0xFF000000u | static_cast<uint32_t>(range.chroma[in[2 * x + 1]]) << 8 | range.chroma[in[2 * x]];
  }
  return Upload(graphs.uv, scratch, uv.width, uv.height);
}

void ReleasePlaneGraphs(PlaneGraphs& graphs) {
  for (HandleValue* graph : {&graphs.y, &graphs.uv}) {
    const HandleValue held = *graph;
    *graph = -1;
    if (held != -1) {
      (void)SetHandleDeleteNotify(held, nullptr);  // fails only for a handle already gone, which has nothing to notify
      (void)DeleteHandle(held);                    // the handle goes either way; it fails only when already gone
    }
  }
}

}  // namespace ReZev
