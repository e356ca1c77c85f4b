/*
 * Checks the saved byte form of a move route in both directions against one array packed by hand,
 * so writer and reader are each held to the layout and not just to each other. Damaged copies of
 * that array must be refused.
 */
#include "game/data/move_route.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace {

using ReZev::ByteReader;
using ReZev::ByteWriter;

MoveRoute TwoCommandRoute() {
  MoveRoute route;
  route.options = {1, 2, 3, 4, 5, 6};
  route.commands.push_back({29, {5}, ""});
  // The arguments -1 and 300 need the sign and more than one byte; 300 is 0x12C, packed low byte
  // first as 2C 01 00 00.
  route.commands.push_back({7, {-1, 300}, "ab"});
  return route;
}

// The save form packed by hand from the layout: options, count, then code, argument count, arguments,
// text length + 1 and the text with its zero.
const test::Bytes kPacked = [] {
  const uint8_t bytes[] = {1,  2, 3,    4,    5,    6,    2,    0, 0, 0,  //
                           29, 1, 5,    0,    0,    0,    1,    0,        //
                           7,  2, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0, 3, 'a', 'b', 0};
  test::Bytes packed(sizeof bytes);
  for (size_t i = 0; i < sizeof bytes; ++i) packed[i] = std::byte{bytes[i]};
  return packed;
}();

TEST(MoveRoute, WritesTheSaveFormByteForByte) {
  ByteWriter out;
  WriteMoveRoute(out, TwoCommandRoute());
  EXPECT_EQ(test::Bytes(out.View().begin(), out.View().end()), kPacked);
}

TEST(MoveRoute, ReadsTheHandPackedFormBack) {
  ByteReader in{kPacked};
  MoveRoute route;
  ASSERT_TRUE(ReadMoveRoute(in, route));
  EXPECT_EQ(route, TwoCommandRoute());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(MoveRoute, EveryTruncationIsAReadErrorAndLeavesNoCommands) {
  for (size_t size = 0; size < kPacked.size(); ++size) {
    ByteReader in{std::span{kPacked}.first(size)};
    // The route starts out filled, so the check shows that a failed read clears old commands.
    MoveRoute route = TwoCommandRoute();
    EXPECT_FALSE(ReadMoveRoute(in, route)) << size;
    EXPECT_TRUE(route.commands.empty()) << size;
  }
}

TEST(MoveRoute, RefusesCountsBeyondTheBytesAndTextsWithoutTheirZero) {
  auto huge_count = kPacked;
  // Bytes 6 to 9 hold the command count, so this makes it 0x7F000002.
  huge_count[9] = std::byte{0x7F};
  auto missing_zero = kPacked;
  missing_zero.back() = std::byte{'c'};
  auto zero_length = kPacked;
  // Byte 16 is the first command's text length, which counts the closing zero and so is at least
  // 1.
  zero_length[16] = std::byte{0};
  for (const auto& bytes : {huge_count, missing_zero, zero_length}) {
    ByteReader in{bytes};
    MoveRoute route;
    EXPECT_FALSE(ReadMoveRoute(in, route));
  }
}

TEST(MoveRoute, DefaultRouteHasTheStatedOptionBytes) {
  const MoveRoute route;
  EXPECT_EQ(route.options, (std::array<uint8_t, 6>{0, 3, 3, 3, 3, 2}));
  EXPECT_TRUE(route.commands.empty());
}

}  // namespace
