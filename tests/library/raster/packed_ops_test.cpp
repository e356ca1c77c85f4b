/*
 * Checks saturating add and subtract on whole 16-bit and 32-bit pixel words, where a carry or
 * borrow in one channel can disturb the low bit of the next. Fixed tables pin exact results first.
 * The same tables then vouch for the reference functions, which in turn judge the packed ones on
 * seeded random words.
 */
#include "library/raster/packed_ops.h"

#include <gtest/gtest.h>

#include <random>

#include "support/raster_reference.h"

namespace ReZev {
namespace {

struct PackedCase {
  uint32_t d, t, result;
};

// Worked values, the low-bit and carry cases included.
constexpr PackedCase kAdd32[] = {{0x00000101, 0x00000101, 0x00000102}, {0x000000F0, 0x00000020, 0x000001FF},
                                 {0x00800000, 0x00800000, 0x01FF0000}, {0x00010203, 0x00010101, 0x00010304},
                                 {0xFF7F7F7F, 0x00010101, 0x007F7F80}, {0x00020000, 0x00FF0000, 0x01FF0000},
                                 {0x00010000, 0x00FF0000, 0x00FF0000}, {0x00000064, 0x000000C8, 0x000001FF}};
// Channels written as 0xXXRRGGBB.
constexpr PackedCase kSub32[] = {{0x80102030, 0x00000000, 0x00112130}, {0xFFFFFFFF, 0x00FFFFFF, 0x00010100},
                                 {0x80FEFEFE, 0x00FFFFFF, 0x00010000}, {0x80808080, 0x00FFFFFF, 0x00000000},
                                 {0x00102030, 0x00203010, 0x00000020}, {0x00000000, 0x00000000, 0x00010100},
                                 {0xFF123456, 0x00000000, 0x00133556}};
// Blue overflow spills into green: 0x001F + 1 saturates blue at 0x1F and sets green's low bit
// 0x20, giving 0x003F. Red's own overflow leaves no bit 16, so 0xFFFF + 0x1234 stays 0xFFFF.
constexpr PackedCase kAdd16[] = {{0x001F, 0x0001, 0x003F}, {0x0020, 0x0020, 0x0020}, {0x0840, 0x0840, 0x0880},
                                 {0x07C0, 0x07C0, 0x0FC0}, {0xF800, 0x0800, 0xF800}, {0x0821, 0x0821, 0x0822},
                                 {0x7BEF, 0x0841, 0x7C30}, {0x1234, 0x0000, 0x1234}, {0xFFFF, 0x1234, 0xFFFF}};
// Even subtracting zero changes the word: 0x1234 becomes 0x1A14, because red's low bit 0x0800 is
// set and green's low bit 0x0020 is cleared.
constexpr PackedCase kSub16[] = {{0xFFFF, 0xFFFF, 0x0800}, {0xFFFF, 0xF800, 0x0FDF}, {0x0000, 0x0000, 0x0800},
                                 {0x07E0, 0x0000, 0x0FC0}, {0x0001, 0x0002, 0x0800}, {0x1000, 0x0800, 0x1800},
                                 {0xF800, 0x0800, 0xF800}, {0xFFFF, 0x0021, 0xFFDE}, {0x1234, 0x0000, 0x1A14}};

TEST(PackedOps, GiveTheWorkedValues) {
  // Two odd green or red values sum to one less than expected, blue does not: 0x0101 + 0x0101
  // gives 0x0102.
  for (const auto& c : kAdd32) EXPECT_EQ(PackedAdd32(c.d, c.t), c.result) << std::hex << c.d << " + " << c.t;
  for (const auto& c : kSub32) EXPECT_EQ(PackedSub32(c.d, c.t), c.result) << std::hex << c.d << " - " << c.t;
  for (const auto& c : kAdd16) EXPECT_EQ(PackedAdd16(c.d, c.t), c.result) << std::hex << c.d << " + " << c.t;
  for (const auto& c : kSub16) EXPECT_EQ(PackedSub16(c.d, c.t), c.result) << std::hex << c.d << " - " << c.t;
}

// The channel-by-channel statement of the same operations, which the blit model uses, on seeded words.
TEST(PackedOps, AgreeWithTheChannelByChannelRules) {
  for (const auto& c : kAdd32) EXPECT_EQ(test::raster::RefPackedAdd32(c.d, c.t), c.result & 0x01FFFFFF);
  for (const auto& c : kSub16) EXPECT_EQ(test::raster::RefPackedSub16(c.d, c.t), c.result);
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(3);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t d = random(), t = random() & 0x00FFFFFF;
    ASSERT_EQ(PackedAdd32(d, t), test::raster::RefPackedAdd32(d, t)) << std::hex << d << " " << t;
    // Only the packed call gets random bits in byte 3 of t, so equality also requires that it
    // ignores them.
    ASSERT_EQ(PackedSub32(d, t | (random() & 0xFF000000)), test::raster::RefPackedSub32(d, t));
    const uint32_t d16 = d & 0xFFFF, t16 = t & 0xFFFF;
    ASSERT_EQ(PackedAdd16(d16, t16), test::raster::RefPackedAdd16(d16, t16)) << std::hex << d16 << " " << t16;
    ASSERT_EQ(PackedSub16(d16, t16), test::raster::RefPackedSub16(d16, t16)) << std::hex << d16 << " " << t16;
  }
}

}  // namespace
}  // namespace ReZev
