#include "library/filter/level_gamma.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filter_fixture.h"
#include "library/graphics/graph.h"

namespace ReZev {
namespace {

class LevelGamma : public testing::FilterGraphs {};

TEST_F(LevelGamma, TheShaderGraphHoldsTheCurveAndIsMadeAgainAfterADelete) {
  const int graph = LevelGammaGraph(2.0f);
  ASSERT_GE(graph, 0);
  testing::Pixels pixels = Read(graph);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(pixels[128] & 0xFFFFFF, 180u * 0x010101u);  // trunc(sqrt(128 / 255) x 255)
  EXPECT_EQ(pixels[255] & 0xFF, 255u);
  EXPECT_EQ(LevelGammaTable(2.0f)[128], 180);
  // A gamma within 0.0001 keeps the curve; a larger move refills the same graph.
  EXPECT_EQ(LevelGammaGraph(2.00005f), graph);
  EXPECT_EQ(Read(graph)[128], pixels[128]);
  EXPECT_EQ(LevelGammaGraph(1.0f), graph);
  EXPECT_EQ(Read(graph)[100] & 0xFF, 100u);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  const int again = LevelGammaGraph(1.0f);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(IsValidGraphHandle(again));
  EXPECT_EQ(Read(again)[100] & 0xFF, 100u);
}

}  // namespace
}  // namespace ReZev
