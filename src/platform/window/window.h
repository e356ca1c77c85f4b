#pragma once

#include <cstdint>
#include <span>

namespace platform {

/// How the main window opens.
struct WindowSpec {
  const char* title = "";         // UTF-8.
  int x = -1, y = -1;             // Negative: centred on `display`.
  int width = 640, height = 480;  // Of the client area.
  int display = 0;
  bool full_screen = false;  // Covers the display at its current mode.
  bool bordered = true;
  bool resizable = false;
  bool gpu = false;  // Made so that the GPU service can present into it; a plain window when that cannot be had.
};

enum class WindowEventKind : uint8_t {
  CloseRequest,
  Activated,
  Deactivated,
  Minimised,
  Restored,
  Maximised,
  Exposed,
  Resized,  // x, y: the new client size.
  Moved,    // x, y: the new position.
  KeyDown,  // code: the key's USB HID usage.
  KeyUp,
  MouseMove,        // x, y in client pixels.
  MouseButtonDown,  // code: 1 left, 2 middle, 3 right, 4 and 5 the side buttons; x, y.
  MouseButtonUp,
  MouseWheel,  // x, y: horizontal and vertical notches, up positive.
  PadAdded,
  PadRemoved,
  Quit,
};

struct WindowEvent {
  WindowEventKind kind;
  int code;
  int x, y;
};

/// Opens the one main window; false (and nothing open) when there is no display or the window cannot be made.
/// The window draws with plain pixel copies: no GPU context is made.
[[nodiscard]] bool OpenWindow(const WindowSpec& spec);
void CloseWindow();
/// The main window as the GPU service presents into it (made with `WindowSpec::gpu`), or null.
[[nodiscard]] void* GpuPresentWindow();
[[nodiscard]] bool WindowIsOpen();
/// The window system's id of the window (the X window), 0 when none is open.
[[nodiscard]] uint64_t NativeWindowId();

/// Takes the next event of the window system, if one waits.
[[nodiscard]] bool PollWindowEvent(WindowEvent& event);

void SetWindowTitle(const char* utf8);
void SetWindowClientSize(int width, int height);
void GetWindowClientSize(int& width, int& height);
void SetWindowPosition(int x, int y);
void GetWindowPosition(int& x, int& y);
void SetWindowBordered(bool bordered);
void SetWindowResizable(bool resizable);
/// Covers the window's display at its current mode, or goes back to a window.
[[nodiscard]] bool SetWindowFullScreen(bool full_screen);
void RaiseWindow();
void MinimiseWindow();
/// Asks the window system to maximise the window, or to give it back its size; without a window manager nothing
/// happens.
void MaximiseWindow();
void RestoreWindow();
/// True while the window is maximised, by the window system or by our own hand.
[[nodiscard]] bool WindowIsMaximised();
[[nodiscard]] bool SetWindowIcon(std::span<const uint32_t> argb, int width, int height);
void ShowCursor(bool visible);
/// Keeps the cursor inside the window while `on`, or lets it go. False when the window system would not confine it.
[[nodiscard]] bool ConfineCursor(bool on);
/// Where the cursor is on the desktop.
void GetGlobalCursorPosition(int& x, int& y);

enum class ScaleFilter : uint8_t { Nearest, Linear };

/// A picture in memory to show: 16-bit or 32-bit pixels described by their colour masks.
struct PixelSource {
  const void* pixels;
  int pitch;  // Bytes from one row to the next.
  int width, height;
  int bits;  // 16 or 32.
  uint32_t red_mask, green_mask, blue_mask;
};

struct PixelRect {
  int x, y, width, height;
};

/// Shows the source's `from` rectangle in `to` of the client area and paints the rest black when asked. Nothing
/// is allocated while the source keeps its pixels, size and format from one call to the next.
[[nodiscard]] bool PresentPixels(const PixelSource& source, PixelRect from, PixelRect to, bool clear_rest,
                                 ScaleFilter filter);

/// True when a window system can be reached.
[[nodiscard]] bool DisplayAvailable();

enum class MessageBoxKind : uint8_t { Information, Warning, Error, Question };

/// A modal box with the buttons given (up to three, UTF-8); the index of the one chosen, -1 when no box could be
/// shown. Never waits without a display.
[[nodiscard]] int ShowMessageBox(const char* title, const char* text, MessageBoxKind kind,
                                 std::span<const char* const> buttons);

}  // namespace platform
