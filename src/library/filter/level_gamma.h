#pragma once

// The gamma curve of the level filter, kept between calls: a table for the software body and a 256 x 1 graph
// for the shaders. Main thread only.

#include <array>
#include <cstdint>

namespace ReZev {

/// T[i] = trunc(pow(i / 255, 1 / gamma) x 255), at most 255; rebuilt only when `gamma` moves by more than 0.0001.
[[nodiscard]] const std::array<int, 256>& LevelGammaTable(float gamma);

/// The level filter's output byte of every input byte, ranges on the 0 .. 255 scale. An empty input range is a
/// step: the output maximum from the input minimum up, the output minimum below it.
[[nodiscard]] std::array<uint8_t, 256> LevelOutputTable(float inMin, float inMax, float gamma, float outMin,
                                                        float outMax);

/// A 256 x 1 graph whose pixel i holds T[i] in all four bytes. Made on first use, refilled when the gamma moves by
/// more than 0.0001, made again after the graph has been deleted; -1 when it cannot be made.
[[nodiscard]] int LevelGammaGraph(float gamma);

}  // namespace ReZev
