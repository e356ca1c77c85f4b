// The table of monitors and the distinct modes each offers.
#include "library/graphics/display_info.h"

#include <algorithm>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/graphics/screen_mode.h"
#include "library/text/char_code.h"
#include "platform/window/window.h"

namespace ReZev {

// Keeps one global table of monitors, each record owning a separately allocated list of display
// modes. Set-up asks the platform layer for the monitors and their modes, drops any earlier table,
// then fills the records first and the mode lists second. The count, mode and choice queries build
// the table on demand when its `displays` pointer is null, so that pointer is the sole sign that a
// table exists. The chosen display lives outside the table, in the screen mode settings, and so
// outlasts a rebuild.
DisplayTable g_DisplayTable{};

namespace {

constexpr int kMinimumModeBits = 16;

// The refresh rate counts too: 1920x1080 at 32 bits stays listed twice if offered at 60 and at 144
// Hz.
[[nodiscard]] bool SameMode(const DISPLAYMODE& a, const platform::DisplayModeRequest& b) {
  return a.width == b.width && a.height == b.height && a.color_bits == b.color_bits && a.refresh_rate == b.refresh_rate;
}

void FillRecord(DISPLAYINFO& record, const platform::DisplayDescription& display) {
  record.primary = display.primary ? 1 : 0;
  record.monitor = nullptr;
  record.dpi_x = display.dpi_x;
  record.dpi_y = display.dpi_y;
  record.left = display.left;
  record.top = display.top;
  // `right` and `bottom` lie one past the last pixel: a monitor at left 1920 and 1280 wide gets
  // right 3200, and its last column is 3199.
  record.right = display.left + display.width;
  record.bottom = display.top + display.height;
  record.width = record.desktop_width = display.width;
  record.height = record.desktop_height = display.height;
  record.color_bits = display.color_bits;
  record.refresh_rate = display.refresh_rate;
  std::memset(record.name, 0, sizeof record.name);
  (void)ConvertCharCodeString(display.name.c_str(), -1, kCharCodeUtf8, record.name, sizeof record.name,
                              kCharCodeUtf16Le);  // Cut to the name field, always terminated.
}

void LogRecord(int index, const DISPLAYINFO& record) {
  if (record.dpi_x || record.dpi_y) {
    (void)LogPrintfUtf16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz  %dx%ddpi", index, record.name, record.width,
                         record.height, record.color_bits, record.refresh_rate, record.dpi_x, record.dpi_y);
  } else {
    (void)LogPrintfUtf16(u"No.%d  モニター名：%s　%dx%d　%dbit　%dHz", index, record.name, record.width, record.height,
                         record.color_bits, record.refresh_rate);
  }
}

// Keeps each distinct mode of 16 or more bits once, in the order reported.
[[nodiscard]] bool FillModes(DISPLAYINFO& record, std::span<const platform::DisplayModeRequest> modes) {
  // Counted before duplicates are dropped, so it is an upper bound for the allocation. Given two
  // identical 32-bit modes, one 16-bit and one 8-bit, room is made for 3 and `mode_count` ends at
  // 2.
  const auto wanted = std::ranges::count_if(modes, [](const auto& m) { return m.color_bits >= kMinimumModeBits; });
  record.mode_count = 0;
  record.modes = nullptr;
  if (wanted == 0) return true;
  record.modes = static_cast<DISPLAYMODE*>(MemAlloc(static_cast<size_t>(wanted) * sizeof(DISPLAYMODE)));
  if (!record.modes) return false;
  for (const platform::DisplayModeRequest& mode : modes) {
    if (mode.color_bits < kMinimumModeBits) continue;
    const auto end = record.modes + record.mode_count;
    if (std::any_of(record.modes, end, [&](const DISPLAYMODE& kept) { return SameMode(kept, mode); })) continue;
    record.modes[record.mode_count++] = {mode.width, mode.height, mode.color_bits, mode.refresh_rate};
  }
  return true;
}

// The records and their modes, logged one level in.
[[nodiscard]] int FillTable(std::span<const platform::DisplayDescription> displays,
                            std::span<const std::vector<platform::DisplayModeRequest>> modes) {
  const int count = static_cast<int>(displays.size());
  (void)LogPrintfUtf16(u"モニターの数：%d  ディスプレイデバイスの数：%d", count, count);
  // At least one record is allocated, so a desktop without monitors still gets a non-null table
  // with count 0 and is not set up again on each query. The zero fill leaves a monitor without a
  // mode list at `mode_count` 0 and `modes` null.
  auto* records = static_cast<DISPLAYINFO*>(MemAllocZero(std::max<size_t>(1, displays.size()) * sizeof(DISPLAYINFO)));
  if (!records) {
    (void)LogWriteUtf16(u"[エラー]ディスプレイ情報保存用のメモリ確保に失敗しました\n");
    return -1;
  }
  // Published before the mode lists are allocated, so that if one of them fails,
  // FreeDisplayInfoTable can still reach the records and the lists already made. Index 0 serves as
  // primary unless a record is flagged.
  g_DisplayTable = {count, records, 0};
  for (int index = 0; index < count; ++index) {
    FillRecord(records[index], displays[static_cast<size_t>(index)]);
    if (records[index].primary) g_DisplayTable.primary_index = index;
    LogRecord(index, records[index]);
  }
  for (int index = 0; index < count; ++index) {
    if (static_cast<size_t>(index) >= modes.size()) break;
    if (!FillModes(records[index], modes[static_cast<size_t>(index)])) return -1;
  }
  return 0;
}

}  // namespace

// The old table is released first, so pointers into its records or mode lists do not survive this
// call.
int SetupDisplayInfoFrom(std::span<const platform::DisplayDescription> displays,
                         std::span<const std::vector<platform::DisplayModeRequest>> modes) {
  (void)FreeDisplayInfoTable();  // Always 0.
  (void)LogWriteUtf16(u"ディスプレイ情報のセットアップ開始\n");
  int result = 0;
  {
    LogIndentScope indent;
    result = FillTable(displays, modes);
  }
  // The end of the set-up is logged at the level it started at.
  if (result == 0) (void)LogWriteUtf16(u"ディスプレイ情報のセットアップ完了\n");
  return result;
}

int Graphics_SetupDisplayInfo() {
  const std::vector<platform::DisplayDescription> displays = platform::ListDisplays();
  std::vector<std::vector<platform::DisplayModeRequest>> modes;
  modes.reserve(displays.size());
  // The mode lists are matched to the monitors by position alone, so they must be gathered in the
  // order of `displays`.
  for (size_t index = 0; index < displays.size(); ++index)
    modes.push_back(platform::ListDisplayModes(static_cast<int>(index)));
  return SetupDisplayInfoFrom(displays, modes);
}

// Mode lists go before the array that holds their pointers. Clearing the table afterwards makes a
// second call do nothing and the next query build afresh.
int FreeDisplayInfoTable() {
  if (!g_DisplayTable.displays) return 0;
  for (int index = 0; index < g_DisplayTable.count; ++index) MemFree(g_DisplayTable.displays[index].modes);
  MemFree(g_DisplayTable.displays);
  g_DisplayTable = {};
  return 0;
}

namespace {

// Success is judged by the table pointer, not by the set-up's result.
[[nodiscard]] bool EnsureTable() {
  if (!g_DisplayTable.displays)
    (void)Graphics_SetupDisplayInfo();  // Without displays the table stays empty and the defaults hold.
  return g_DisplayTable.displays != nullptr;
}

}  // namespace

int GetDisplayCount() { return EnsureTable() ? g_DisplayTable.count : -1; }

int GetDisplayModeCount(int display) {
  if (!EnsureTable() || display < 0 || display >= g_DisplayTable.count) return -1;
  return g_DisplayTable.displays[display].mode_count;
}

// The no-mode record is written before the checks, so each early return below leaves it in
// `destination`; null comes back only for a null `destination`.
DISPLAYMODE* GetDisplayModeInfo(DISPLAYMODE* destination, int mode, int display) {
  if (!destination) return nullptr;
  *destination = kNoDisplayMode;
  if (!EnsureTable() || display < 0 || display >= g_DisplayTable.count) return destination;
  const DISPLAYINFO& record = g_DisplayTable.displays[display];
  if (mode < 0 || mode >= record.mode_count) return destination;
  *destination = record.modes[mode];
  return destination;
}

int ChooseDisplay(int display) {
  if (!EnsureTable()) return -1;
  if (display < 0) {
    int x, y;
    platform::GetGlobalCursorPosition(x, y);
    display = -1;
    for (int index = 0; index < g_DisplayTable.count; ++index) {
      const DISPLAYINFO& record = g_DisplayTable.displays[index];
      // Right and bottom are excluded, so a cursor at x 1920 between monitors spanning 0 to 1920
      // and 1920 to 3200 belongs to the second alone.
      if (x >= record.left && x < record.right && y >= record.top && y < record.bottom) {
        display = index;
        break;
      }
    }
    // The cursor lies on no listed monitor; the earlier choice stays as it was.
    if (display < 0) return -1;
  }
  if (display >= g_DisplayTable.count) return -1;
  g_ScreenModeSettings.chosen_display_index = display;
  g_ScreenModeSettings.display_chosen = 1;
  return 0;
}

// Does not build the table: with no choice made and no table yet, the answer is 0.
int GetUsedDisplayIndex() {
  if (g_ScreenModeSettings.display_chosen) return g_ScreenModeSettings.chosen_display_index;
  return g_DisplayTable.primary_index;
}

}  // namespace ReZev
