/*
 * Runs the one main window on SDL, with its events, its placement, the pictures shown in it and
 * modal questions. The functions share a single `state`; without an open window most of them do
 * nothing or report failure. Events leave through PollWindowEvent, which merges the focus of the
 * main and side windows before translating the rest. Pictures enter through PresentPixels, which
 * widens 16-bit pixels, wraps the result in a cached surface and copies it to the window's own
 * surface. A question may start the video subsystem before the window exists; OpenWindow then
 * takes it over and CloseWindow ends it.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/system/shared_library.h"
#include "platform/window/side_window.h"
#include "platform/window/side_window_events.h"
#include "platform/window/tour_input.h"
#include "platform/window/tour_schedule.h"
#include "platform/window/video.h"

namespace platform {
namespace {

struct WindowPlatformState {
  SDL_Window* window = nullptr;
  // True when closing the window must also shut the video subsystem down; false when something
  // else had started it first.
  bool video_owned = false;
  // The display that a question opened before the window, left open for the window to take over.
  bool video_kept = false;
  // The activation last handed on, so that the focus passing through the side window reports no change.
  bool reported_active = true;
  // The last source, kept so that a flip of the same screen allocates nothing.
  SDL_Surface* source = nullptr;
  // What `source` was made from: SourceSurface compares these with the next picture to decide
  // whether it can be reused.
  const void* source_pixels = nullptr;
  int source_pitch = 0, source_width = 0, source_height = 0, source_bits = 0;
  uint32_t source_masks[3] = {};
  // 16-bit pictures are widened here, each channel by repeating its top bits, so that every path shows the
  // same colours.
  std::vector<uint32_t> wide_pixels;
  std::vector<uint32_t> wide_table;  // 16-bit pixel -> X8R8G8B8.
  uint32_t wide_masks[3] = {};
  // Where the window was before it covered the work area by itself, to put it back there on a restore.
  bool placed_maximised = false;
  // Meaningful only while `placed_maximised` is true.
  SDL_Rect before_maximise{};
};

WindowPlatformState state;

void ReleaseSource() {
  if (state.source) SDL_FreeSurface(state.source);
  state.source = nullptr;
  state.source_pixels = nullptr;
}

// The surface borrows the memory it is given, so new pixels at the same address show without a
// rebuild. After a failed creation `state.source` stays null and the next call tries again.
[[nodiscard]] SDL_Surface* SourceSurface(const PixelSource& source) {
  const bool same = state.source && state.source_pixels == source.pixels && state.source_pitch == source.pitch &&
                    state.source_width == source.width && state.source_height == source.height &&
                    state.source_bits == source.bits && state.source_masks[0] == source.red_mask &&
                    state.source_masks[1] == source.green_mask && state.source_masks[2] == source.blue_mask;
  if (same) return state.source;
  ReleaseSource();
  state.source = SDL_CreateRGBSurfaceFrom(const_cast<void*>(source.pixels), source.width, source.height, source.bits,
                                          source.pitch, source.red_mask, source.green_mask, source.blue_mask, 0);
  if (!state.source) return nullptr;
  SDL_SetSurfaceBlendMode(state.source, SDL_BLENDMODE_NONE);
  state.source_pixels = source.pixels;
  state.source_pitch = source.pitch;
  state.source_width = source.width;
  state.source_height = source.height;
  state.source_bits = source.bits;
  state.source_masks[0] = source.red_mask;
  state.source_masks[1] = source.green_mask;
  state.source_masks[2] = source.blue_mask;
  return state.source;
}

[[nodiscard]] bool HasDisplayVariable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

[[nodiscard]] bool StartVideo() {
  // Starting twice would need two shutdowns, since SDL counts them; CloseWindow makes one.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // A tour runs unattended, with its window in memory: it needs no display and never shows on one.
  if (TourRunning()) {
    // Override priority wins over a driver chosen in the environment. The hint must be set before
    // the subsystem starts, which is when SDL picks its driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  } else if (!HasDisplayVariable()) {
    return false;
  }
  // Plain pixel copies into the window: no GPU context is needed to show a software screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Repeats the channel's bits until at least 8 are filled, then keeps the top 8. Five bits 10110
// become 1011010110 and, shifted right by 2, 10110101 (181); a full 31 gives 255. The mask must be
// one unbroken run of bits.
[[nodiscard]] uint32_t WidenChannel(uint32_t pixel, uint32_t mask) {
  // An empty mask has zero bits, with which the loop below would not end.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  uint32_t value = (pixel & mask) >> shift;
  uint32_t wide = 0;
  for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | value;
  const int total = ((8 + bits - 1) / bits) * bits;
  return (wide >> (total - 8)) & 0xFF;
}

[[nodiscard]] PixelSource Widened(const PixelSource& source) {
  constexpr int kTableSize = 1 << 16;
  const uint32_t masks[3] = {source.red_mask, source.green_mask, source.blue_mask};
  // The table maps each of the 65536 pixel values once per set of masks, so a frame costs one
  // lookup per pixel. The test for empty matters on the first call, when `wide_masks` is still
  // zero.
  if (state.wide_table.empty() || std::memcmp(masks, state.wide_masks, sizeof masks) != 0) {
    state.wide_table.resize(kTableSize);
    for (uint32_t pixel = 0; pixel < kTableSize; ++pixel) {
      state.wide_table[pixel] =
          WidenChannel(pixel, masks[0]) << 16 | WidenChannel(pixel, masks[1]) << 8 | WidenChannel(pixel, masks[2]);
    }
    std::memcpy(state.wide_masks, masks, sizeof masks);
  }
  const size_t count = static_cast<size_t>(source.width) * source.height;
  // Keeping the buffer while the count is unchanged keeps its address, so SourceSurface can reuse
  // its surface. A new count may move the buffer, but then width or height differs too and the
  // surface is made anew.
  if (state.wide_pixels.size() != count) state.wide_pixels.assign(count, 0);
  for (int y = 0; y < source.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source.pixels) +
                                                        static_cast<ptrdiff_t>(y) * source.pitch);
    uint32_t* out = state.wide_pixels.data() + static_cast<size_t>(y) * source.width;
    for (int x = 0; x < source.width; ++x) out[x] = state.wide_table[row[x]];
  }
  return {state.wide_pixels.data(), source.width * 4, source.width, source.height, 32, 0xFF0000, 0xFF00, 0xFF};
}

[[nodiscard]] SDL_Rect ToSdl(PixelRect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

[[nodiscard]] bool TranslateWindowEvent(const SDL_WindowEvent& in, WindowEvent& out) {
  switch (in.event) {
    case SDL_WINDOWEVENT_CLOSE:
      out = {WindowEventKind::CloseRequest, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      out = {WindowEventKind::Activated, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      out = {WindowEventKind::Deactivated, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_MINIMIZED:
      out = {WindowEventKind::Minimised, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_MAXIMIZED:
      out = {WindowEventKind::Maximised, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_RESTORED:
      out = {WindowEventKind::Restored, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
      out = {WindowEventKind::Exposed, 0, 0, 0};
      return true;
    // SDL sends this one for a size set by the program as well as by the user.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out = {WindowEventKind::Resized, 0, in.data1, in.data2};
      return true;
    case SDL_WINDOWEVENT_MOVED:
      out = {WindowEventKind::Moved, 0, in.data1, in.data2};
      return true;
    default:
      return false;
  }
}

[[nodiscard]] int ButtonCode(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    case SDL_BUTTON_RIGHT:
      return 3;
    case SDL_BUTTON_X1:
      return 4;
    case SDL_BUTTON_X2:
      return 5;
    default:
      return 0;
  }
}

// Events that name a window name the main one; the rest name none.
[[nodiscard]] bool ForMainWindow(const SDL_Event& in) {
  const uint32_t main = state.window ? SDL_GetWindowID(state.window) : 0;
  // SDL gives input an id of 0 when no window has the focus; it is still taken as the main
  // window's.
  const auto mine = [&](uint32_t id) { return id == 0 || id == main; };
  switch (in.type) {
    case SDL_WINDOWEVENT:
      return in.window.windowID == main;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return mine(in.key.windowID);
    case SDL_MOUSEMOTION:
      return mine(in.motion.windowID);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return mine(in.button.windowID);
    case SDL_MOUSEWHEEL:
      return mine(in.wheel.windowID);
    default:
      return true;
  }
}

[[nodiscard]] bool Translate(const SDL_Event& in, WindowEvent& out) {
  switch (in.type) {
    case SDL_QUIT:
      out = {WindowEventKind::Quit, 0, 0, 0};
      return true;
    case SDL_WINDOWEVENT:
      return TranslateWindowEvent(in.window, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A held key repeats its press; dropping the repeats leaves one KeyDown per press.
      if (in.key.repeat) return false;
      // SDL's scancodes are numbered by USB HID usage, so the scancode is handed on unchanged.
      out = {in.type == SDL_KEYDOWN ? WindowEventKind::KeyDown : WindowEventKind::KeyUp,
             static_cast<int>(in.key.keysym.scancode), 0, 0};
      return true;
    case SDL_MOUSEMOTION:
      out = {WindowEventKind::MouseMove, 0, in.motion.x, in.motion.y};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out = {in.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::MouseButtonDown : WindowEventKind::MouseButtonUp,
             ButtonCode(in.button.button), in.button.x, in.button.y};
      return out.code != 0;
    case SDL_MOUSEWHEEL:
      out = {WindowEventKind::MouseWheel, 0, in.wheel.x, in.wheel.y};
      return true;
    case SDL_CONTROLLERDEVICEADDED:
      // SDL gives a device index on adding but an instance id on removal, so the two codes cannot
      // be compared directly.
      out = {WindowEventKind::PadAdded, in.cdevice.which, 0, 0};
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      out = {WindowEventKind::PadRemoved, in.cdevice.which, 0, 0};
      return true;
    default:
      return false;
  }
}

}  // namespace

// Connecting to the display reads its keyboard and input method anew, which costs tens of milliseconds: the
// display opened for a question stays open, and the window that opens next takes it over.
VideoScope::VideoScope() : owned_{SDL_WasInit(SDL_INIT_VIDEO) == 0} {
  if (owned_) ok_ = state.video_kept = StartVideo();
}

VideoScope::~VideoScope() = default;

SDL_Window* MainSdlWindow() { return state.window; }

void* GpuPresentWindow() {
  return state.window && (SDL_GetWindowFlags(state.window) & SDL_WINDOW_OPENGL) ? state.window : nullptr;
}

bool DisplayAvailable() {
  const VideoScope video;
  return video.Ok();
}

bool OpenWindow(const WindowSpec& spec) {
  if (state.window) return true;
  // Must be read before the two steps below change both. If DisplayAvailable opened the display,
  // `video_kept` makes this false, so the window owns the display and CloseWindow shuts it down.
  const bool had_video = SDL_WasInit(SDL_INIT_VIDEO) != 0 && !state.video_kept;
  state.video_kept = false;
  if (!StartVideo()) return false;
  // Hidden until it is placed and sized, so that a full-screen start does not show the smaller
  // window first.
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (!spec.bordered) flags |= SDL_WINDOW_BORDERLESS;
  if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int x = spec.x < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(spec.display)) : spec.x;
  const int y = spec.y < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(spec.display)) : spec.y;
  if (spec.gpu) state.window = SDL_CreateWindow(spec.title, x, y, spec.width, spec.height, flags | SDL_WINDOW_OPENGL);
  if (spec.gpu && state.window) KeepGraphicsDriverLoaded();
  if (!state.window) state.window = SDL_CreateWindow(spec.title, x, y, spec.width, spec.height, flags);
  // A display that refuses keeps the window as it was.
  if (state.window && spec.full_screen) (void)SetWindowFullScreen(true);
  if (!state.window) {
    // A display left open by a question is shut here too, as `video_kept` was cleared above.
    if (!had_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  state.video_owned = !had_video;
  SDL_ShowWindow(state.window);
  return true;
}

void CloseWindow() {
  if (!state.window) return;
  // The surface and the side window go before the main window, and the video subsystem goes last
  // because the windows belong to it.
  ReleaseSource();
  CloseSideWindow();
  SDL_DestroyWindow(state.window);
  state.window = nullptr;
  state.placed_maximised = false;
  if (state.video_owned) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  state.video_owned = false;
}

bool WindowIsOpen() { return state.window != nullptr; }

uint64_t NativeWindowId() {
  if (!state.window) return 0;
  SDL_SysWMinfo info;
  // SDL reads the version to learn the layout of the struct, so it must be filled before the
  // query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(state.window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
  return 0;
}

bool PollWindowEvent(WindowEvent& event) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  if (TakeTourCloseRequest()) {
    event = {WindowEventKind::CloseRequest, 0, 0, 0};
    return true;
  }
  for (SDL_Event in; SDL_PollEvent(&in);) {
    const bool side_focus =
        in.type == SDL_WINDOWEVENT && state.window && in.window.windowID != SDL_GetWindowID(state.window) &&
        (in.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || in.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
    if (TakeSideWindowEvent(in)) {
      // The focus moving to the side window and back keeps the main window active; leaving both deactivates it.
      if (!side_focus) continue;
      // Moving from the side window to another program loses the focus without the main window
      // gaining it: `to_main` is false and Deactivated is reported once. Moving between the two
      // windows gives true, which matches an already active window, and nothing is reported.
      const bool to_main = in.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || SDL_GetKeyboardFocus() == state.window;
      if (to_main == state.reported_active) continue;
      state.reported_active = to_main;
      event = {to_main ? WindowEventKind::Activated : WindowEventKind::Deactivated, 0, 0, 0};
      return true;
    }
    // The side window now has the keyboard, so passing this loss on would report a deactivation
    // while the main window still counts as active.
    if (in.type == SDL_WINDOWEVENT && in.window.event == SDL_WINDOWEVENT_FOCUS_LOST && KeyboardFocusInSideWindow()) {
      continue;
    }
    if (!ForMainWindow(in)) continue;  // A side window's last events after it was destroyed.
    if (!Translate(in, event)) continue;
    if (event.kind == WindowEventKind::Activated) state.reported_active = true;
    if (event.kind == WindowEventKind::Deactivated) state.reported_active = false;
    return true;
  }
  return false;
}

void SetWindowTitle(const char* utf8) {
  if (state.window) SDL_SetWindowTitle(state.window, utf8);
}

void SetWindowClientSize(int width, int height) {
  if (state.window) SDL_SetWindowSize(state.window, width, height);
}

void GetWindowClientSize(int& width, int& height) {
  // Without a window the caller reads zeros, not leftovers.
  width = height = 0;
  if (state.window) SDL_GetWindowSize(state.window, &width, &height);
}

void SetWindowPosition(int x, int y) {
  if (state.window) SDL_SetWindowPosition(state.window, x, y);
}

void GetWindowPosition(int& x, int& y) {
  x = y = 0;
  if (state.window) SDL_GetWindowPosition(state.window, &x, &y);
}

void SetWindowBordered(bool bordered) {
  if (state.window) SDL_SetWindowBordered(state.window, bordered ? SDL_TRUE : SDL_FALSE);
}

void SetWindowResizable(bool resizable) {
  if (state.window) SDL_SetWindowResizable(state.window, resizable ? SDL_TRUE : SDL_FALSE);
}

bool SetWindowFullScreen(bool full_screen) {
  if (!state.window) return false;
  if (full_screen) {
    // Also covers the display by itself, for a desktop without a window manager to do it.
    SDL_Rect bounds;
    // The bounds are in desktop coordinates: a display to the right of a 1920-wide one may start
    // at x 1920.
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(state.window), &bounds) == 0) {
      SDL_SetWindowBordered(state.window, SDL_FALSE);
      SDL_SetWindowPosition(state.window, bounds.x, bounds.y);
      SDL_SetWindowSize(state.window, bounds.w, bounds.h);
    }
  }
  return SDL_SetWindowFullscreen(state.window, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void RaiseWindow() {
  if (state.window) SDL_RaiseWindow(state.window);
}

void MinimiseWindow() {
  if (state.window) SDL_MinimizeWindow(state.window);
}

void MaximiseWindow() {
  if (!state.window) return;
  // Read before maximising, since afterwards the window may report its new size.
  SDL_Rect before{};
  SDL_GetWindowPosition(state.window, &before.x, &before.y);
  SDL_GetWindowSize(state.window, &before.w, &before.h);
  SDL_MaximizeWindow(state.window);
  // A borderless window also covers the display's work area by itself, for a desktop without a window manager.
  SDL_Rect bounds;
  if ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_BORDERLESS) != 0 &&
      SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(state.window), &bounds) == 0) {
    // A second maximise keeps the place of the first, which is where a restore goes back to.
    if (!state.placed_maximised) state.before_maximise = before;
    state.placed_maximised = true;
    SDL_SetWindowPosition(state.window, bounds.x, bounds.y);
    SDL_SetWindowSize(state.window, bounds.w, bounds.h);
  }
}

void RestoreWindow() {
  if (!state.window) return;
  SDL_RestoreWindow(state.window);
  // The window covered the work area by our own hand: no window manager knows where it was, so it goes back here.
  if (!std::exchange(state.placed_maximised, false)) return;
  // The exchange above has cleared the flag, so a second restore does not move a window that has
  // been placed elsewhere since.
  const SDL_Rect& before = state.before_maximise;
  SDL_SetWindowPosition(state.window, before.x, before.y);
  SDL_SetWindowSize(state.window, before.w, before.h);
}

bool ConfineCursor(bool on) {
  if (!state.window) return false;
  SDL_SetWindowMouseGrab(state.window, on ? SDL_TRUE : SDL_FALSE);
  // Reads the grab back, so the result tells whether the window took the state asked for, on or
  // off.
  return (SDL_GetWindowMouseGrab(state.window) == SDL_TRUE) == on;
}

bool WindowIsMaximised() {
  if (!state.window) return false;
  return state.placed_maximised || (SDL_GetWindowFlags(state.window) & SDL_WINDOW_MAXIMIZED) != 0;
}

[[nodiscard]] bool SetWindowIcon(std::span<const uint32_t> argb, int width, int height) {
  // The product is taken in size_t so that it cannot overflow an int. More pixels than needed are
  // accepted and ignored.
  if (!state.window || width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return false;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), width, height, 32,
                                                         width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return false;
  // SDL makes its own copy of the icon, so the surface and the caller's pixels are not needed
  // afterwards.
  SDL_SetWindowIcon(state.window, icon);
  SDL_FreeSurface(icon);
  return true;
}

void ShowCursor(bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void GetGlobalCursorPosition(int& x, int& y) {
  x = y = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_GetGlobalMouseState(&x, &y);
}

bool PresentPixels(const PixelSource& source, PixelRect from, PixelRect to, bool clear_rest, ScaleFilter filter) {
  if (!state.window) return false;
  // Fetched on each call, because a resize makes the earlier surface invalid.
  SDL_Surface* target = SDL_GetWindowSurface(state.window);
  // 16-bit pixels are copied again on each call; 32-bit ones are read where they lie, so they must
  // stay in place until this returns.
  SDL_Surface* picture = SourceSurface(source.bits == 16 ? Widened(source) : source);
  if (!target || !picture) return false;
  if (clear_rest) {
    // Only the bars around the picture: the picture covers the rest.
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    const int right = to.x + to.width, bottom = to.y + to.height;
    // The top and bottom bars span the full width, the side bars only the picture's height. A
    // 640x400 picture at y 40 in a 640x480 window leaves two bars 40 high, at y 0 and 440, and
    // side bars of width 0.
    const SDL_Rect bars[4] = {{0, 0, target->w, to.y},
                              {0, bottom, target->w, target->h - bottom},
                              {0, to.y, to.x, to.height},
                              {right, to.y, target->w - right, to.height}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(target, &bar, black);
    }
  }
  SDL_Rect source_rect = ToSdl(from);
  SDL_Rect target_rect = ToSdl(to);
  int result;
  if (from.width == to.width && from.height == to.height) {
    result = SDL_BlitSurface(picture, &source_rect, target, &target_rect);
  } else if (filter == ScaleFilter::Linear && picture->format->format == target->format->format &&
             SDL_BYTESPERPIXEL(target->format->format) == 4) {
    // This routine needs 32-bit pixels of one format on both sides.
    result = SDL_SoftStretchLinear(picture, &source_rect, target, &target_rect);
  } else {
    // Also taken for Linear when the formats differ, with nearest sampling then.
    result = SDL_BlitScaled(picture, &source_rect, target, &target_rect);
  }
  // The copies reach the screen only with this update, which is skipped after a failed copy.
  return result == 0 && SDL_UpdateWindowSurface(state.window) == 0;
}

[[nodiscard]] int ShowMessageBox(const char* title, const char* text, MessageBoxKind kind,
                                 std::span<const char* const> buttons) {
  if (TourRunning()) return -1;  // Nobody is there to answer.
  const VideoScope video;
  if (!video.Ok() || buttons.empty() || buttons.size() > 3) return -1;
  SDL_MessageBoxButtonData data[3] = {};
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The id is the index, so what SDL reports as chosen can be returned as it is.
    data[i].buttonid = static_cast<int>(i);
    data[i].text = buttons[i];
  }
  data[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  // With one button this is the same entry as `data[0]`, so the flag is added and Return and
  // Escape both pick it.
  data[buttons.size() - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
  // Question has no icon of its own here and shows as Information.
  if (kind == MessageBoxKind::Warning) flags = SDL_MESSAGEBOX_WARNING;
  if (kind == MessageBoxKind::Error) flags = SDL_MESSAGEBOX_ERROR;
  const SDL_MessageBoxData box{flags, state.window, title, text, static_cast<int>(buttons.size()), data, nullptr};
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
  return chosen;
}

}  // namespace platform
