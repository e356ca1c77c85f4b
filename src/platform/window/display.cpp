/*
 * Describes monitors and their modes through SDL and switches the main window to a chosen mode.
 * The listing functions hold a `VideoScope` for their whole body and return an empty list when it
 * is not Ok, while the switch needs an existing main window and opens nothing itself. Both convert
 * pixel formats with one helper, so a depth taken from a listing compares equal when it comes back
 * in a request.
 */
#include "platform/window/display.h"

#include <SDL.h>

#include "platform/window/video.h"

namespace platform {
namespace {

constexpr int kPaddedBytes = 4;
constexpr int kPaddedBits = 32;

// RGB888 has 24 colour bits in four bytes and gives 32; RGB565 has two bytes and stays 16.
[[nodiscard]] int ColorBitsOf(uint32_t format) {
  // 24 colour bits kept in 32-bit pixels, X11's usual visual, count as a 32-bit mode.
  return SDL_BYTESPERPIXEL(format) == kPaddedBytes ? kPaddedBits : static_cast<int>(SDL_BITSPERPIXEL(format));
}

}  // namespace

[[nodiscard]] std::vector<DisplayDescription> ListDisplays() {
  const VideoScope video;
  std::vector<DisplayDescription> displays;
  if (!video.Ok()) return displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int index = 0; index < count; ++index) {
    SDL_DisplayMode mode;
    SDL_Rect bounds;
    // A display that fails either query is left out, so positions in the result can differ from
    // SDL's indexes.
    if (SDL_GetCurrentDisplayMode(index, &mode) != 0 || SDL_GetDisplayBounds(index, &bounds) != 0) continue;
    DisplayDescription display;
    display.primary = index == 0;
    display.left = bounds.x;
    display.top = bounds.y;
    display.width = mode.w;
    display.height = mode.h;
    display.color_bits = ColorBitsOf(mode.format);
    display.refresh_rate = mode.refresh_rate;
    float dpi_x = 0, dpi_y = 0;
    if (SDL_GetDisplayDPI(index, nullptr, &dpi_x, &dpi_y) == 0) {
      display.dpi_x = static_cast<int>(dpi_x);
      display.dpi_y = static_cast<int>(dpi_y);
    }
    if (const char* name = SDL_GetDisplayName(index)) display.name = name;
    displays.push_back(std::move(display));
  }
  return displays;
}

DisplayDescription PrimaryDisplay() {
  auto displays = ListDisplays();
  return displays.empty() ? DisplayDescription{} : displays.front();
}

[[nodiscard]] std::vector<DisplayModeRequest> ListDisplayModes(int display) {
  const VideoScope video;
  std::vector<DisplayModeRequest> modes;
  if (!video.Ok()) return modes;
  const int count = SDL_GetNumDisplayModes(display);
  for (int index = 0; index < count; ++index) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, index, &mode) != 0) continue;
    modes.push_back({mode.w, mode.h, ColorBitsOf(mode.format), mode.refresh_rate});
  }
  return modes;
}

bool ChangeDisplayMode(int display, const DisplayModeRequest& request) {
  SDL_Window* window = MainSdlWindow();
  if (!window || SDL_GetWindowDisplayIndex(window) != display) return false;
  SDL_DisplayMode wanted{};
  wanted.w = request.width;
  wanted.h = request.height;
  wanted.refresh_rate = request.refresh_rate;
  SDL_DisplayMode found;
  if (!SDL_GetClosestDisplayMode(display, &wanted, &found)) return false;
  // SDL answers with the closest mode, not necessarily the one asked for, so a near match is
  // turned down here.
  if (found.w != request.width || found.h != request.height) return false;
  // A requested rate of 0 accepts whatever rate was found.
  if (request.refresh_rate != 0 && found.refresh_rate != request.refresh_rate) return false;
  // The search was given no pixel format, so the depth is compared afterwards.
  if (ColorBitsOf(found.format) != request.color_bits) return false;
  // A window not yet in full screen only remembers the mode here; the next call applies it.
  if (SDL_SetWindowDisplayMode(window, &found) != 0) return false;
  return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

}  // namespace platform
