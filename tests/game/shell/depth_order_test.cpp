// The depth order of the characters between the tile rows of the middle pass.
#include "game/shell/depth_order.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kTile = 32;

TEST(DepthOrder, EachCharacterFollowsTheRowItsFeetStandOn) {
  // Scrolled 40 pixels down: screen y 0 is map pixel 40, in map row 1. The view is map rows 1 to 4. The feet
  // stand on the pixel row just above the screen y of a character's bottom.
  const DepthKey keys[] = {
      {0, 24, 0},   // feet on map pixel 63: the last pixel row of map row 1
      {0, 20, 1},   // map pixel 59, row 1 too, higher up: drawn first
      {0, 25, 2},   // map pixel 64: row 2
      {0, -10, 3},  // map pixel 29: row 0, above the view
      {0, 500, 4},  // below the view
      {kAlwaysOnTop, -50, 5},
      {0, 120, 6},  // map pixel 159: row 4
  };
  const DepthPlan plan = PlanDepthOrder(keys, 40, kTile, 1, 5);
  EXPECT_EQ(plan.before_rows, (std::vector<size_t>{3}));
  ASSERT_EQ(plan.after_row.size(), 4u);
  EXPECT_EQ(plan.after_row[0], (std::vector<size_t>{1, 0}));
  EXPECT_EQ(plan.after_row[1], (std::vector<size_t>{2}));
  EXPECT_TRUE(plan.after_row[2].empty());
  EXPECT_EQ(plan.after_row[3], (std::vector<size_t>{6}));
  EXPECT_EQ(plan.after_rows, (std::vector<size_t>{4, 5})) << "always on top comes last, whatever its feet";
}

TEST(DepthOrder, EqualFeetKeepTheScenesOrderAndNegativeScrollRoundsDown) {
  const DepthKey keys[] = {{0, 10, 2}, {0, 10, 0}, {0, 10, 1}};
  const DepthPlan plan = PlanDepthOrder(keys, -40, kTile, -2, 1);
  // Map pixel -31: row -1, the second row of the view.
  ASSERT_EQ(plan.after_row.size(), 3u);
  EXPECT_EQ(plan.after_row[1], (std::vector<size_t>{2, 0, 1}));
}

}  // namespace
