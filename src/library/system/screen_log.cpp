#include "library/system/screen_log.h"

#include <algorithm>
#include <cstring>

#include "library/d3d11/d3d11_device.h"
#include "library/font/font_handle.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

constexpr int kLines = 80;
constexpr int kLineUnits = 255;
constexpr int kFontSize = 16;
constexpr int kFontThickness = 4;
constexpr int kFontType = 1;
constexpr int kNoFont = -1;
constexpr int kFontFailed = -2;  // The drawing calls then use the library's default font.

struct ScreenLog {
  int initialised;
  int font;
  int font_needs_creating;
  int font_size;
  int shown;
  char16_t text[kLines][kLineUnits];
  unsigned text_color[kLines][kLineUnits];
  unsigned edge_color[kLines][kLineUnits];
};

ScreenLog screen_log{.font = kNoFont, .font_needs_creating = 1};

}  // namespace

int IsLogOutputReady() {
  if (!g_WindowModuleState.main_window) return 0;
  // Before the hardware drawing is ready, and with the first hardware back end, the software presenter is the
  // drawing device; with the second, its device.
  if (!g_HardwareGraphicsReady || g_ActiveGraphicsSystem == kGraphicsD3D9) return Graphics_DDraw_GetObject() ? 1 : 0;
  if (g_ActiveGraphicsSystem == kGraphicsD3D11) return D3D11Api_IsDeviceCreated() ? 1 : 0;
  return 0;
}

int InitScreenLog() {
  if (!IsLogOutputReady()) return -1;
  if (screen_log.initialised) return 0;
  screen_log.initialised = 1;
  screen_log.font = kNoFont;
  screen_log.font_needs_creating = 1;
  screen_log.font_size = kFontSize;
  screen_log.shown = 0;
  std::memset(screen_log.text, 0, sizeof screen_log.text);
  return 0;
}

int CreateScreenLogFont() {
  if (!screen_log.initialised && InitScreenLog() != 0) return 0;
  if (screen_log.font_needs_creating) {
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    screen_log.font = CreateFontHandleWide(&settings, nullptr, kFontSize, kFontThickness, kFontType, -1, -1, 0, -1, 0);
    if (screen_log.font == -1) {
      screen_log.font = kFontFailed;
    } else {
      // The font was made just before.
      (void)SetFontDeleteFlagPointer(screen_log.font, &screen_log.font_needs_creating);
    }
    screen_log.font_needs_creating = 0;
  }
  return 0;
}

void DrawScreenLog() {
  if (!screen_log.initialised && InitScreenLog() != 0) return;
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  (void)CreateScreenLogFont();                      // always 0; without a font the log draws nothing
  const int line_height = screen_log.font_size;
  const int lines = std::min(kLines, height / line_height);
  for (int i = 0; i < lines; ++i) {
    const char16_t* line = screen_log.text[i];
    const int length = static_cast<int>(std::find(line, line + kLineUnits, u'\0') - line);
    int x = 0;
    // Runs of equal colours are drawn as one text each.
    for (int start = 0; start < length;) {
      int end = start + 1;
      while (end < length && screen_log.text_color[i][end] == screen_log.text_color[i][start] &&
             screen_log.edge_color[i][end] == screen_log.edge_color[i][start]) {
        ++end;
      }
      // A line that cannot be drawn leaves the rest as it is.
      (void)DrawWideTextToHandle(x, i * line_height, line + start, end - start, screen_log.text_color[i][start],
                                 screen_log.font, screen_log.edge_color[i][start], 0);
      // A run that cannot be measured leaves no known place for the rest of its line.
      const int advance = GetWideTextWidthToHandle(line + start, end - start, end - start, screen_log.font, 0);
      if (advance < 0) break;
      x += advance;
      start = end;
    }
  }
}

int IsScreenLogShown() { return screen_log.shown; }

int EndScreenLog() {
  if (!screen_log.initialised) return 0;
  // A font deleted elsewhere first has set the flag through its pointer, so the handle deleted here is live.
  if (!screen_log.font_needs_creating && screen_log.font > 0) (void)DeleteFontToHandle(screen_log.font);
  screen_log.font_needs_creating = 1;
  screen_log.font = kNoFont;
  screen_log.initialised = 0;
  return 0;
}

}  // namespace ReZev
