#include "platform/system/desktop.h"

#include <SDL.h>

namespace platform {
namespace {

constexpr int kPaddedDepth = 32;
constexpr int kPaddedBytes = 4;

// Opens the display for the question when the window has not, and closes it again afterwards.
class VideoScope {
 public:
  VideoScope() : owned_{SDL_WasInit(SDL_INIT_VIDEO) == 0} {
    if (owned_) ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~VideoScope() {
    if (owned_ && ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  VideoScope(const VideoScope&) = delete;
  VideoScope& operator=(const VideoScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool owned_;
  bool ok_ = true;
};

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
