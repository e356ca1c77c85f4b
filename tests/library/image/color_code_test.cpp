/*
 * Checks that packing and splitting a colour code both follow the global screenColorState, which
 * each group of checks therefore sets before calling either function.
 */
#include "library/image/color_code.h"

#include <gtest/gtest.h>

#include <array>

namespace ReZev {
namespace {

std::array<int, 3> Components(uint32_t code) {
  std::array<int, 3> rgb{};
  (void)GetColorComponents(code, &rgb[0], &rgb[1], &rgb[2]);  // Splits the colour; cannot fail.
  return rgb;
}

TEST(ColorCode, FollowsTheScreenFormat) {
  screenColorState = {.hardware = true, .color_bit_depth = 32};
  EXPECT_EQ(GetColorCode(1, 2, 3), 0xFF010203u);
  EXPECT_EQ(Components(0xFF010203u), (std::array{1, 2, 3}));

  screenColorState = {.hardware = false, .color_bit_depth = 16};
  EXPECT_EQ(GetColorCode(255, 255, 255), 0xFFFFu);
  // One unit per field: 8 >> 3 = 1 at bit 11, 4 >> 2 = 1 at bit 5, 8 >> 3 = 1 at bit 0.
  EXPECT_EQ(GetColorCode(8, 4, 8), 0x0821u);
  // Full fields must widen to 255; a bare left shift would stop at 248, 252, 248.
  EXPECT_EQ(Components(0xFFFF), (std::array{255, 255, 255}));
  EXPECT_EQ(Components(0x0821), (std::array{8, 4, 8}));

  // Ending on the defaults also keeps the 16-bit state out of later tests.
  screenColorState = {};  // Software drawing in 32-bit colour until the graphics core says otherwise.
  EXPECT_EQ(GetColorCode(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(GetColorCode(0x12, 0x34, 0x56), 0xFF123456u);
  EXPECT_EQ(Components(0xFF123456u), (std::array{0x12, 0x34, 0x56}));
}

}  // namespace
}  // namespace ReZev
