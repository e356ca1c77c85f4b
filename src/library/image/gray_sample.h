#pragma once

#include <cstdint>

namespace ReZev {

/// A grey sample of `depth` bits (1, 2 or 4) spread over 0..255, so that the lightest value is white; 8-bit
/// samples are returned as they are.
[[nodiscard]] inline uint8_t WidenGray(uint8_t sample, int depth) {
  switch (depth) {
    case 1:
      return sample ? 255 : 0;
    case 2:
      return static_cast<uint8_t>(sample * 85);
    case 4:
      return static_cast<uint8_t>(sample * 17);
    default:
      return sample;
  }
}

}  // namespace ReZev
