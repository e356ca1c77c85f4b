/*
 * Sorts the characters by layer and feet, then deals them out in that order to the gaps between
 * the tile rows, so each group comes out already sorted.
 */
#include "game/shell/depth_order.h"

#include <algorithm>

#include "game/foundation/int_range.h"

DepthPlan PlanDepthOrder(std::span<const DepthKey> keys, int32_t scroll_y, int32_t tile_size, int32_t first_row,
                         int32_t end_row) {
  std::vector<DepthKey> order(keys.begin(), keys.end());
  // Stable, so characters with equal feet keep the scene's order (player, followers, events).
  std::ranges::stable_sort(order, [](const DepthKey& a, const DepthKey& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.screen_z < b.screen_z;
  });
  DepthPlan plan;
  // An empty or reversed row range gives no slots; the checks below then never reach `after_row`.
  plan.after_row.resize(static_cast<size_t>(std::max(0, end_row - first_row)));
  std::vector<size_t> on_top;
  for (const DepthKey& key : order) {
    if (key.priority >= kAlwaysOnTop) {
      on_top.push_back(key.sprite);
      continue;
    }
    // The feet stand on the last pixel row above screen_z.
    const int32_t row = FloorDiv(key.screen_z - 1 + scroll_y, tile_size);
    // With 32-pixel tiles and no scroll, feet at 32 fall in row 0 and feet at 33 in row 1. Feet at
    // 0 give row -1, because the division rounds down.
    if (row < first_row) {
      plan.before_rows.push_back(key.sprite);
    } else if (row >= end_row) {
      plan.after_rows.push_back(key.sprite);
    } else {
      plan.after_row[static_cast<size_t>(row - first_row)].push_back(key.sprite);
    }
  }
  plan.after_rows.insert(plan.after_rows.end(), on_top.begin(), on_top.end());
  return plan;
}
