#pragma once

#include <cstddef>

namespace ReZev {

/// A growable byte ring, embedded by its owner, who also guards it. Offsets equal to the capacity mean 0.
struct RingBuffer {
  unsigned char* storage;  // Null while empty.
  int read_offset;
  int write_offset;
  int stored;
  int capacity;
};

[[nodiscard]] int RingBufferInit(RingBuffer* ring);
[[nodiscard]] int RingBufferTerm(RingBuffer* ring);
/// Makes room for `count` more bytes, growing to stored x 3 / 2 + count + 1000. 0, or -1 when the bigger block
/// cannot be had; the stored bytes stay as they were then.
[[nodiscard]] int RingBufferReserve(RingBuffer* ring, int count);
/// Copies the oldest `count` bytes out and, unless `peek`, removes them. -1, copying nothing, when fewer are
/// stored.
[[nodiscard]] int RingBufferGet(RingBuffer* ring, void* destination, int count, int peek);
[[nodiscard]] RingBuffer* RingBufferFoldOffsets(RingBuffer* ring);

}  // namespace ReZev
