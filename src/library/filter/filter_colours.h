#pragma once

// The colour words the filter bodies and their shader passes are handed: packed 0xAARRGGBB, bytes blue, green,
// red, alpha from the lowest up, as a pixel of the work images.

#include <cstdint>

namespace ReZev {

/// The word of four floats 0 .. 1 (red, green, blue, alpha) as a body takes a colour argument: each byte is
/// trunc(value x 255) held to 0 .. 255, and a value that is not a number gives 0.
[[nodiscard]] constexpr uint32_t FloatColour(const float* rgba) {
  const auto byte = [](float v) -> uint32_t {
    const float scaled = v * 255.0f;
    return scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
  };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

/// The word with its colours multiplied by its own alpha, c x a / 255 truncated: what the image tables'
/// multiplication gives for each byte.
[[nodiscard]] constexpr uint32_t PremultipliedWord(uint32_t argb) {
  const uint32_t a = argb >> 24;
  const auto mul = [a](uint32_t v) { return v * a / 255; };
  return (argb & 0xFF000000u) | mul(argb >> 16 & 0xFF) << 16 | mul(argb >> 8 & 0xFF) << 8 | mul(argb & 0xFF);
}

}  // namespace ReZev
