/*
 * Runs ConvertRGBToMaxBright over a small table of colours and compares the three output bytes
 * with the wanted ones.
 */
#include "library/graphics/max_bright.h"

#include <gtest/gtest.h>

namespace ReZev {
namespace {

// Halves round up: for 200, 100, 50 the factor is 255 / 200, so 100 gives 127.5, stored as 128,
// and 50 gives 63.75, stored as 64.
TEST(MaxBright, ChannelsScaleSoTheLargestReaches255) {
  struct Case {
    int r, g, b;
    uint8_t want_r, want_g, want_b;
  };
  const Case cases[] = {
      {200, 100, 50, 255, 128, 64},                          // The worked example.
      {0, 0, 0, 255, 255, 255},                              // Black.
      {90, 90, 90, 255, 255, 255},                           // Grey has no hue.
      {0, 0, 128, 0, 0, 255},       {400, 0, 0, 255, 0, 0},  // Inputs above 255 are 255.
  };
  for (const auto& c : cases) {
    uint8_t r = 0, g = 0, b = 0;
    ConvertRGBToMaxBright(c.r, c.g, c.b, &r, &g, &b);
    EXPECT_EQ(r, c.want_r) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(g, c.want_g) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(b, c.want_b) << c.r << "," << c.g << "," << c.b;
  }
}

}  // namespace
}  // namespace ReZev
