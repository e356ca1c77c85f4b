#pragma once

#include <cstdint>

#include "library/image/loader_input.h"

namespace ReZev {

/// Whether a movie frame of `width` x `height` pixels can be held. Its XRGB frame image is a decoded picture like
/// any other, so it keeps to the image decoders' limit; the planes, the stock and the decoder's own frames are all
/// sized by the same frame, so a file whose header claims more is refused before any of them is made.
[[nodiscard]] constexpr bool MovieFrameWithinLimit(int64_t width, int64_t height) {
  constexpr int64_t kXrgbPixelBytes = 4;
  return width > 0 && height > 0 && width <= kMaxDecodedImageBytes / kXrgbPixelBytes / height;
}

}  // namespace ReZev
