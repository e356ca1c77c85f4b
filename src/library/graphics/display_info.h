#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/window/display.h"

namespace ReZev {

/// One display mode; all four fields -1 stand for no mode.
struct DISPLAYMODE {
  int32_t width;
  int32_t height;
  int32_t color_bits;
  int32_t refresh_rate;  // Hz.
};

constexpr DISPLAYMODE kNoDisplayMode{-1, -1, -1, -1};
constexpr int kDisplayNameCapacity = 128;

/// One monitor of the desktop.
struct DISPLAYINFO {
  int32_t primary;  // 1 for the primary monitor.
  void* monitor;
  int32_t dpi_x;  // 0 when the system reports no per-monitor density.
  int32_t dpi_y;
  int32_t left, top, right, bottom;  // In desktop pixels.
  int32_t width;
  int32_t height;
  int32_t desktop_width;
  int32_t desktop_height;
  int32_t color_bits;
  int32_t refresh_rate;
  char16_t name[kDisplayNameCapacity];
  int32_t mode_count;
  DISPLAYMODE* modes;  // Owned by the table.
};

/// The monitors, built on first use and kept until the graphics system ends.
struct DisplayTable {
  int count;
  DISPLAYINFO* displays;  // Null while there is no table.
  int primary_index;
};

extern DisplayTable g_DisplayTable;

/// Builds the table from the desktop. 0, or -1 when memory runs out.
[[nodiscard]] int Graphics_SetupDisplayInfo();
/// Builds the table from the monitors given and the modes each offers (`modes[i]` for `displays[i]`; a monitor
/// beyond `modes` has none). 0, or -1 when memory runs out.
[[nodiscard]] int SetupDisplayInfoFrom(std::span<const platform::DisplayDescription> displays,
                                       std::span<const std::vector<platform::DisplayModeRequest>> modes);
/// Frees every mode list and the table.
[[nodiscard]] int FreeDisplayInfoTable();
/// The number of displays, building the table when there is none; -1 when it cannot be built.
[[nodiscard]] int GetDisplayCount();
/// -1 for an index outside the table or when the table cannot be built.
[[nodiscard]] int GetDisplayModeCount(int display);
/// Fills and returns `destination`; the no-mode record for any index out of range.
[[nodiscard]] DISPLAYMODE* GetDisplayModeInfo(DISPLAYMODE* destination, int mode, int display);
/// Chooses the display the program runs on; a negative index takes the one under the mouse cursor. 0, or -1.
[[nodiscard]] int ChooseDisplay(int display);
/// The chosen display, else the primary one.
[[nodiscard]] int GetUsedDisplayIndex();

}  // namespace ReZev
