#pragma once

#include <cstddef>
#include <cstdint>

#include "library/base/byte_reader.h"

namespace ReZev {

/// Walks 8- or 4-bit run-length bitmap data, handing each pixel that lands inside the image to `put(x, stored
/// row, index)`; stored row 0 is the first row of the data (the bottom one of a bottom-up bitmap). Runs, deltas and
/// absolute runs stop at the image's edges, and data that ends without an end-of-bitmap code ends the image there;
/// pixels that no run reaches are never handed over.
template <class Put>
void WalkBmpRuns(ByteReader& in, bool four_bit, int64_t width, int64_t height, Put&& put) {
  int64_t x = 0, row = 0;
  auto emit = [&](uint8_t index) {
    if (x < width && row < height) put(x, row, index);
    ++x;
  };
  while (row < height) {
    const uint8_t count = in.U8(), value = in.U8();
    if (!in.Ok()) return;
    if (count > 0) {
      for (int i = 0; i < count; ++i) emit(four_bit ? (i & 1 ? value & 0xF : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // End of line.
        x = 0, ++row;
        break;
      case 1:  // End of bitmap.
        return;
      case 2: {  // Delta: right and down.
        const uint8_t right = in.U8(), down = in.U8();
        x += right, row += down;
        break;
      }
      default: {  // An absolute run, padded to an even length.
        const size_t bytes = four_bit ? (value + 1u) / 2 : value;
        const auto run = in.Bytes(bytes);
        if (!in.Ok()) return;
        for (int i = 0; i < value; ++i) {
          const uint8_t b = static_cast<uint8_t>(run[four_bit ? i / 2 : i]);
          emit(four_bit ? (i & 1 ? b & 0xF : b >> 4) : b);
        }
        if (bytes & 1) in.Skip(1);
      }
    }
  }
}

}  // namespace ReZev
