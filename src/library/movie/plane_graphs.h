#pragma once

// The pair of graphs that a movie's Y plane and interleaved UV plane go into, so that the GPU turns them into
// colour (the graph filter's luma-and-chroma conversion) instead of the CPU.

#include <cstdint>
#include <span>

#include "library/base/handle.h"

namespace ReZev {

/// One plane of 8-bit samples, `width` samples (pairs, for the UV plane) a row at `pitch` bytes.
struct PlaneView {
  std::span<const uint8_t> bytes;
  int width, height, pitch;
};

/// The Y graph (luma in blue) and the UV graph (U in blue, V in green), both -1 when there are none. Each handle
/// turns back to -1 when its graph is deleted elsewhere (all graphs released), so the record must stay where it
/// is while the graphs live. Main thread only.
struct PlaneGraphs {
  HandleValue y;
  HandleValue uv;
};
inline constexpr PlaneGraphs kNoPlaneGraphs{-1, -1};

/// The range of a player's samples, the same as its CPU conversion takes them.
enum class PlaneRange { kStudio, kFull };

/// Copies the planes into the pair, making a graph that is missing or has another size. The GPU conversion takes
/// full-range samples, so studio-range planes are stretched to full range on their way: either way the picture
/// comes out as the player's own CPU conversion gives it. False when a graph cannot be made or filled.
[[nodiscard]] bool FillPlaneGraphs(PlaneGraphs& graphs, const PlaneView& y, const PlaneView& uv, PlaneRange range);
/// Deletes both graphs.
void ReleasePlaneGraphs(PlaneGraphs& graphs);

}  // namespace ReZev
