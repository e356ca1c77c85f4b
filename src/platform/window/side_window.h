#pragma once

// A second, plain window beside the main one that the caller draws itself (a tool window). Its events never reach
// the main window's queue: closing it asks only the caller, and moving the keyboard focus between it and the main
// window does not deactivate the main window.

#include <cstdint>

#include "platform/window/window.h"

namespace platform {

struct SideWindowSpec {
  const char* title = "";  // UTF-8.
  int x = 0, y = 0;        // Desktop position of the client area.
  int width = 0, height = 0;
};

enum class SideWindowEventKind : uint8_t {
  CloseRequest,
  MouseButtonDown,  // code: 1 left, 2 middle, 3 right; x, y in client pixels.
  MouseButtonUp,
  MouseWheel,  // x, y: horizontal and vertical notches, up positive.
  Exposed,
};

struct SideWindowEvent {
  SideWindowEventKind kind;
  int code;
  int x, y;
};

/// Opens the side window, shown, and leaves the keyboard focus with the main window. False without a display or a
/// main window; an open side window is kept as it is.
[[nodiscard]] bool OpenSideWindow(const SideWindowSpec& spec);
void CloseSideWindow();
[[nodiscard]] bool SideWindowIsOpen();
/// Takes the next event of the side window that the main window's event poll set aside.
[[nodiscard]] bool PollSideWindowEvent(SideWindowEvent& event);
/// Copies 32-bit X8R8G8B8 pixels (`width` x `height`, rows `pitch` bytes apart) to the client area's top left.
[[nodiscard]] bool PresentSideWindow(const uint32_t* pixels, int pitch, int width, int height);
/// Opens a file of the local disk (absolute UTF-8 path) in the desktop's program for it, without a shell. False when
/// the desktop cannot be asked.
[[nodiscard]] bool OpenWithDesktopProgram(const char* absolute_path);
/// Gives the keyboard focus back to the main window, as after a click in the side window.
void FocusMainWindow();
/// The main window's frame on the desktop, decorations included where the window system reports them.
[[nodiscard]] PixelRect MainWindowFrame();

}  // namespace platform
