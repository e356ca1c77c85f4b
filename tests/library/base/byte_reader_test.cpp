/*
 * Checks that a failed read stays failed, so that later reads give 0 even after seeking back, and
 * that a count is refused when its items cannot fit.
 */
#include "library/base/byte_reader.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace ReZev {
namespace {

using namespace std::string_view_literals;

TEST(ByteReader, AReadPastTheEndFailsItForGood) {
  const auto bytes = test::ToBytes("\x01\x02\x03\x04\x05");
  ByteReader in{bytes};
  EXPECT_EQ(in.U16(), 0x0201);
  EXPECT_EQ(in.U32(), 0u);
  in.Seek(0);
  EXPECT_EQ(in.U8(), 0);
  EXPECT_FALSE(in.Ok());
}

TEST(ByteReader, RefusesACountThatTheRestCannotHold) {
  const auto bytes = test::ToBytes("\x02\0\0\0abcdef"sv);
  ByteReader fits{bytes};
  EXPECT_EQ(fits.Count(3), 2u);
  ByteReader too_short{bytes};
  // Two items of 4 bytes need 8, but only six letters follow the count; at 3 bytes they fit
  // exactly.
  EXPECT_EQ(too_short.Count(4), 0u);
  EXPECT_FALSE(too_short.Ok());
}

}  // namespace
}  // namespace ReZev
