#include "platform/window/desktop.h"

#include <SDL.h>

#include "platform/window/video.h"

namespace platform {
namespace {

constexpr int kPaddedDepth = 32;
constexpr int kPaddedBytes = 4;

}  // namespace

int DesktopColorDepth() {
  const VideoScope video;
  SDL_DisplayMode mode;
  if (!video.Ok() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  // 24 colour bits kept in 32-bit pixels, as X11 reports its usual visual, is a 32-bit desktop.
  return SDL_BYTESPERPIXEL(mode.format) == kPaddedBytes ? kPaddedDepth : SDL_BITSPERPIXEL(mode.format);
}

std::optional<std::string> GetClipboardText() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string copy{text};
  SDL_free(text);
  return copy;
}

bool SetClipboardText(const char* text) { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text) == 0; }

}  // namespace platform
