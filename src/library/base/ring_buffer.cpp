/*
 * Manages a byte queue in one heap block that grows on demand and wraps at its end. A writer
 * reserves room and then advances the write offset and stored count itself, while RingBufferGet
 * copies out and removes. The stored count, not the offsets, tells a full ring from an empty one.
 */
#include "library/base/ring_buffer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"

namespace ReZev {
namespace {

constexpr int64_t kGrowthSlack = 1000;

}  // namespace

int RingBufferInit(RingBuffer* ring) {
  *ring = RingBuffer{};
  return 0;
}

int RingBufferTerm(RingBuffer* ring) {
  MemFree(ring->storage);
  *ring = RingBuffer{};
  return 0;
}

RingBuffer* RingBufferFoldOffsets(RingBuffer* ring) {
  if (ring->read_offset == ring->capacity) ring->read_offset = 0;
  if (ring->write_offset == ring->capacity) ring->write_offset = 0;
  return ring;
}

int RingBufferReserve(RingBuffer* ring, int count) {
  (void)RingBufferFoldOffsets(ring);  // folds in place
  if (count < 0) return -1;
  if (static_cast<int64_t>(ring->capacity) >= static_cast<int64_t>(ring->stored) + count) return 0;
  // With 100 bytes stored and 50 more wanted this gives 150 + 50 + 1000 = 1200. The sum is made in
  // 64 bits so that a huge count is caught below instead of overflowing.
  const int64_t wanted = static_cast<int64_t>(ring->stored) * 3 / 2 + count + kGrowthSlack;
  auto* grown = wanted <= INT_MAX ? static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(wanted))) : nullptr;
  if (!grown) {
    (void)LogPrintfUtf16(u"リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)",
                         static_cast<int>(wanted > INT_MAX ? INT_MAX : wanted));
    return -1;
  }
  // The stored bytes move to the start of the new block, oldest first.
  if (ring->stored > 0) {
    const int first =
        ring->read_offset + ring->stored > ring->capacity ? ring->capacity - ring->read_offset : ring->stored;
    std::memcpy(grown, ring->storage + ring->read_offset, static_cast<size_t>(first));
    std::memcpy(grown + first, ring->storage, static_cast<size_t>(ring->stored - first));
  }
  // Freed only after the copy; on failure the old block is still in place.
  MemFree(ring->storage);
  ring->storage = grown;
  ring->capacity = static_cast<int>(wanted);
  ring->read_offset = 0;
  ring->write_offset = ring->stored;
  return 0;
}

int RingBufferGet(RingBuffer* ring, void* destination, int count, int peek) {
  (void)RingBufferFoldOffsets(ring);  // folds in place
  if (count < 0 || count > ring->stored) return -1;
  auto* out = static_cast<unsigned char*>(destination);
  const int first = ring->read_offset + count > ring->capacity ? ring->capacity - ring->read_offset : count;
  if (count > 0) {
    std::memcpy(out, ring->storage + ring->read_offset, static_cast<size_t>(first));
    std::memcpy(out + first, ring->storage, static_cast<size_t>(count - first));
  }
  if (!peek) {
    // With capacity 1200, read offset 1100 and count 300, `first` is 100 and the new offset 200.
    // Without a wrap the offset may land on the capacity, which the next fold turns into 0.
    ring->read_offset = first < count ? count - first : ring->read_offset + count;
    ring->stored -= count;
  }
  return 0;
}

}  // namespace ReZev
