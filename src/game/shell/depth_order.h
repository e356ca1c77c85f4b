#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// The layer of a character that is drawn over every other.
inline constexpr int32_t kAlwaysOnTop = 999;

/// One character as the depth order sees it: its layer (`kAlwaysOnTop`, else 0), the screen y of its feet and its
/// place in the scene's sprite list.
struct DepthKey {
  int32_t priority = 0;
  int32_t screen_z = 0;
  size_t sprite = 0;
};

/// Where the characters go between the tile rows of the middle pass: `before_rows` are drawn before the first row,
/// `after_row[i]` right after row `first_row + i`, `after_rows` after the last one (feet below the view, then the
/// always-on-top characters). Each group is in the order of the feet from the top of the screen, so whoever
/// stands lower covers whoever stands behind, and a chip of the row below covers both.
struct DepthPlan {
  std::vector<size_t> before_rows;
  std::vector<std::vector<size_t>> after_row;
  std::vector<size_t> after_rows;
};

/// The rows are map rows `first_row` to `end_row - 1`; `scroll_y` is the display origin in pixels.
[[nodiscard]] DepthPlan PlanDepthOrder(std::span<const DepthKey> keys, int32_t scroll_y, int32_t tile_size,
                                       int32_t first_row, int32_t end_row);
