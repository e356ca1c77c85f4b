/*
 * Runs a second SDL window beside the main one, with its handle and event queue in one file-wide
 * state. `TakeSideWindowEvent` is offered SDL events, claims those that carry the side window's id
 * and queues the few kinds its owner cares about; the owner drains them with `PollSideWindowEvent`
 * and draws with `PresentSideWindow`. Opening hands the keyboard focus to the main window, and
 * closing does so if the side window held it. The last three functions deal with the desktop or
 * the main window and need no side window.
 */
#include "platform/window/side_window.h"

#include <SDL.h>

#include <cctype>
#include <deque>
#include <string>
#include <string_view>

#include "platform/window/side_window_events.h"
#include "platform/window/video.h"

namespace platform {
namespace {

struct SideWindowState {
  SDL_Window* window = nullptr;
  std::deque<SideWindowEvent> events;
};

SideWindowState side;

constexpr size_t kMostQueuedEvents = 256;

// With 256 events waiting, the oldest is dropped, so an owner that stops polling cannot make the
// queue grow without end.
void Queue(SideWindowEvent event) {
  if (side.events.size() >= kMostQueuedEvents) side.events.pop_front();
  side.events.push_back(event);
}

// 0 marks a button that is not reported, such as the side buttons.
[[nodiscard]] int ButtonCode(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    case SDL_BUTTON_RIGHT:
      return 3;
    default:
      return 0;
  }
}

[[nodiscard]] uint32_t SideWindowId() { return side.window ? SDL_GetWindowID(side.window) : 0; }

}  // namespace

bool TakeSideWindowEvent(const SDL_Event& in) {
  const uint32_t id = SideWindowId();
  // Events with no window carry id 0, so without this test they would match a side window that
  // does not exist.
  if (id == 0) return false;
  switch (in.type) {
    case SDL_WINDOWEVENT:
      if (in.window.windowID != id) return false;
      if (in.window.event == SDL_WINDOWEVENT_CLOSE) Queue({SideWindowEventKind::CloseRequest, 0, 0, 0});
      if (in.window.event == SDL_WINDOWEVENT_EXPOSED) Queue({SideWindowEventKind::Exposed, 0, 0, 0});
      // Other window events, such as moves and focus changes, are claimed but not queued, which
      // keeps them from the main window.
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      // Reading `key` for the text events works too, since SDL keeps `windowID` at the same place
      // in all these structs.
      return in.key.windowID == id;  // The side window takes no typing.
    case SDL_MOUSEMOTION:
      return in.motion.windowID == id;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (in.button.windowID != id) return false;
      // A press of an unreported button is still claimed below, just not queued.
      if (const int code = ButtonCode(in.button.button); code != 0) {
        Queue(
            {in.type == SDL_MOUSEBUTTONDOWN ? SideWindowEventKind::MouseButtonDown : SideWindowEventKind::MouseButtonUp,
             code, in.button.x, in.button.y});
      }
      return true;
    case SDL_MOUSEWHEEL:
      if (in.wheel.windowID != id) return false;
      Queue({SideWindowEventKind::MouseWheel, 0, in.wheel.x, in.wheel.y});
      return true;
    default:
      return false;
  }
}

bool KeyboardFocusInSideWindow() { return side.window && SDL_GetKeyboardFocus() == side.window; }

bool OpenSideWindow(const SideWindowSpec& spec) {
  if (side.window) return true;
  SDL_Window* main = MainSdlWindow();
  if (!main || spec.width <= 0 || spec.height <= 0) return false;
  side.window = SDL_CreateWindow(spec.title, spec.x, spec.y, spec.width, spec.height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY);
  if (!side.window) return false;
  SDL_ShowWindow(side.window);
  // The keyboard stays with the game, also on a desktop that gives a new window the focus.
  SDL_RaiseWindow(main);
  SDL_SetWindowInputFocus(main);
  return true;
}

void CloseSideWindow() {
  if (!side.window) return;
  // This must be asked before the window is destroyed. Handing over the focus only when the side
  // window had it avoids taking it from another program.
  const bool had_focus = SDL_GetKeyboardFocus() == side.window;
  SDL_DestroyWindow(side.window);
  if (SDL_Window* main = MainSdlWindow(); main && had_focus) SDL_SetWindowInputFocus(main);
  side.window = nullptr;
  side.events.clear();
}

bool SideWindowIsOpen() { return side.window != nullptr; }

bool PollSideWindowEvent(SideWindowEvent& event) {
  if (side.events.empty()) return false;
  event = side.events.front();
  side.events.pop_front();
  return true;
}

bool PresentSideWindow(const uint32_t* pixels, int pitch, int width, int height) {
  if (!side.window || !pixels || width <= 0 || height <= 0) return false;
  // SDL owns this surface, so it is not freed here; it is fetched on each call because a resize
  // invalidates it.
  SDL_Surface* target = SDL_GetWindowSurface(side.window);
  // The surface borrows the caller's pixels without copying. The cast only satisfies SDL's
  // signature, as the blit just reads them.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, pitch,
                                                            SDL_PIXELFORMAT_RGB888);
  if (!target || !picture) {
    if (picture) SDL_FreeSurface(picture);
    return false;
  }
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  // The blit clips a picture larger than the window; a smaller one leaves the rest of the surface
  // as it was.
  const int result = SDL_BlitSurface(picture, nullptr, target, nullptr);
  SDL_FreeSurface(picture);
  return result == 0 && SDL_UpdateWindowSurface(side.window) == 0;
}

bool OpenWithDesktopProgram(const char* absolute_path) {
  if (!absolute_path || absolute_path[0] != '/') return false;
  std::string url = "file://";
  // Bytes are taken as unsigned because `std::isalnum` is undefined for negative values, which
  // UTF-8 bytes would be as signed char.
  for (const unsigned char c : std::string_view{absolute_path}) {
    // Everything but the unreserved characters and "/" is percent-encoded, so the path stays one path.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      url += '%';
      // High half first: a space, 0x20, becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return SDL_OpenURL(url.c_str()) == 0;
}

void FocusMainWindow() {
  SDL_Window* main = MainSdlWindow();
  if (!main) return;
  SDL_RaiseWindow(main);
  SDL_SetWindowInputFocus(main);
}

PixelRect MainWindowFrame() {
  SDL_Window* main = MainSdlWindow();
  if (!main) return {0, 0, 0, 0};
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(main, &x, &y);
  SDL_GetWindowSize(main, &width, &height);
  int top = 0, left = 0, bottom = 0, right = 0;
  // Where the borders are unknown, the frame is the client area alone.
  if (SDL_GetWindowBordersSize(main, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  // A client area of 800 x 600 at (100, 130) with a top border of 30 and 5 on the other sides
  // gives (95, 100), 810 x 635.
  return {x - left, y - top, width + left + right, height + top + bottom};
}

}  // namespace platform
