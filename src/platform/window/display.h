#pragma once

#include <string>
#include <vector>

namespace platform {

/// One monitor as the desktop reports it.
struct DisplayDescription {
  bool primary = false;
  int left = 0, top = 0;  // In desktop pixels.
  int width = 0, height = 0;
  int color_bits = 0;
  int refresh_rate = 0;      // Hz, 0 when unknown.
  int dpi_x = 0, dpi_y = 0;  // 0 when unknown.
  std::string name;          // UTF-8.
};

struct DisplayModeRequest {
  int width, height, color_bits, refresh_rate;
};

/// Every monitor, the primary one first; empty when no display can be opened.
[[nodiscard]] std::vector<DisplayDescription> ListDisplays();
/// The primary monitor; all zero without a display.
[[nodiscard]] DisplayDescription PrimaryDisplay();
/// The modes a monitor offers, as reported (duplicates and low depths included).
[[nodiscard]] std::vector<DisplayModeRequest> ListDisplayModes(int display);
/// Switches the full-screen window on `display` to the mode. False when there is no such window or mode.
[[nodiscard]] bool ChangeDisplayMode(int display, const DisplayModeRequest& mode);

}  // namespace platform
