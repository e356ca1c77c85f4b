#pragma once

// Private to the window folder: the video subsystem's lifetime and the one main window.

struct SDL_Window;

namespace platform {

/// Opens the display for a question when the window has not; it stays open for the window, which takes it over.
class VideoScope {
 public:
  VideoScope();
  ~VideoScope();
  VideoScope(const VideoScope&) = delete;
  VideoScope& operator=(const VideoScope&) = delete;
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  bool owned_;
  bool ok_ = true;
};

/// The open main window, or null.
[[nodiscard]] SDL_Window* MainSdlWindow();

}  // namespace platform
