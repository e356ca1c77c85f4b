/*
 * Checks the ring buffer's growth, its wrap-around and its refusals. Put writes straight into the
 * storage after reserving room, and Take reads back through the library, so a test sees both the
 * fields and the bytes. The fixture gives a test an empty ring and frees its storage afterwards.
 */
#include "library/base/ring_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "library/base/memory.h"

namespace ReZev {
namespace {

// The fold comes before the write because the previous write may have left the offset at the
// capacity, one past the storage; folded, it goes on at 0.
void Put(RingBuffer& ring, std::string_view bytes) {
  ASSERT_EQ(RingBufferReserve(&ring, static_cast<int>(bytes.size())), 0);
  for (const char byte : bytes) {
    (void)RingBufferFoldOffsets(&ring);  // folds in place
    ring.storage[ring.write_offset++] = static_cast<unsigned char>(byte);
    ++ring.stored;
  }
}

std::string Take(RingBuffer& ring, int count, int peek = 0) {
  std::string out(static_cast<size_t>(count), '\0');
  return RingBufferGet(&ring, out.data(), count, peek) == 0 ? out : "(refused)";
}

class RingBufferTest : public testing::Test {
 protected:
  void SetUp() override { (void)RingBufferInit(&ring); }     // always 0
  void TearDown() override { (void)RingBufferTerm(&ring); }  // always 0
  RingBuffer ring;
};

TEST_F(RingBufferTest, GrowsToOneAndAHalfTimesTheStoredBytesPlusTheNeedPlus1000) {
  ASSERT_EQ(RingBufferReserve(&ring, 10), 0);
  EXPECT_EQ(ring.capacity, 1010);
  (void)RingBufferTerm(&ring);  // always 0

  // A full ring of 1000 bytes, its write offset at the end.
  ring.storage = static_cast<unsigned char*>(MemAlloc(1000));
  std::memset(ring.storage, 'x', 1000);
  // 1000 stored bytes count as 1500; with the need of 1 and 1000 more that makes 2501.
  ring.capacity = ring.stored = ring.write_offset = 1000;
  ASSERT_EQ(RingBufferReserve(&ring, 1), 0);
  EXPECT_EQ(ring.capacity, 2501);
  EXPECT_EQ(Take(ring, 1000), std::string(1000, 'x'));
}

TEST_F(RingBufferTest, GrowingKeepsWrappedBytesInOrderFromTheStart) {
  ASSERT_EQ(RingBufferReserve(&ring, 10), 0);
  // With nothing stored, both offsets can move together: at 1007 of 1010, six bytes fill 1007 to
  // 1009 and then 0 to 2.
  ring.read_offset = ring.write_offset = ring.capacity - 3;
  Put(ring, "abcdef");  // Wraps: "abc" at the end, "def" at the start.
  ASSERT_EQ(ring.write_offset, 3);
  ASSERT_EQ(RingBufferReserve(&ring, 2000), 0);
  EXPECT_EQ(ring.read_offset, 0);
  EXPECT_EQ(ring.write_offset, 6);
  EXPECT_EQ(std::memcmp(ring.storage, "abcdef", 6), 0);
}

TEST_F(RingBufferTest, PeekingLeavesTheBytesAndAskingTooMuchChangesNothing) {
  Put(ring, "hello");
  EXPECT_EQ(Take(ring, 3, 1), "hel");
  EXPECT_EQ(Take(ring, 3, 1), "hel");
  EXPECT_EQ(Take(ring, 6), "(refused)");
  EXPECT_EQ(ring.stored, 5);
  EXPECT_EQ(Take(ring, 5), "hello");
  EXPECT_EQ(ring.stored, 0);
}

TEST_F(RingBufferTest, AGrowthThatCannotBeHadKeepsTheStoredBytes) {
  Put(ring, "precious");
  // With 8 bytes stored the new size would be 12 + INT_MAX - 100 + 1000, more than an int holds.
  EXPECT_EQ(RingBufferReserve(&ring, INT_MAX - 100), -1);
  EXPECT_EQ(RingBufferReserve(&ring, -1), -1);
  EXPECT_EQ(ring.capacity, 1008);
  EXPECT_EQ(Take(ring, 8), "precious");
}

}  // namespace
}  // namespace ReZev
