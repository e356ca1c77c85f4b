#pragma once

#include <cstdint>

namespace ReZev {

constexpr int kDeferredActivationCapacity = 512;
constexpr int kWindowTitleCapacity = 256;

/// One activation change that arrived during a message step, applied after it.
struct DeferredActivation {
  int values[3];
};

/// What a message from the window system means to the message step.
enum class WindowMessageKind : uint8_t { Other, Quit, ActivateApp };

struct WindowMessage {
  WindowMessageKind kind;
  void* window;
  uintptr_t first;  // For ActivateApp: non-zero when the program became active.
  intptr_t second;
  uint32_t code;  // A `WindowMessageCode`.
};

/// Left, top, right (exclusive), bottom (exclusive), in pixels.
struct WindowRect {
  int32_t left, top, right, bottom;
};

/// The window procedure's hook: it sees every message first and sets `*handled` to keep it from the library.
using WindowProcedureHook = intptr_t (*)(void* window, uint32_t message, uintptr_t first, intptr_t second,
                                         int* handled);

/// The window module's globals: what the library start, end and message step, the flip and the back ends read.
struct WindowModuleState {
  void* main_window;  // Null until the window exists.
  uint32_t window_thread_id;
  int quit;            // 1 when the program must end.
  int quit_requested;  // Raised with `quit`, and by the library's message step.
  int window_destroyed;
  uint16_t active;  // 1 while the main window is active.
  int minimised;
  int close_posted;
  int run_while_inactive;
  DeferredActivation deferred[kDeferredActivationCapacity];
  int deferred_count;
  int deferred_read;
  int repaint_pending;
  int last_repaint_time;
  int wait_start_time;
  int wait_start_marked;
  int library_ending;
  int processor_count;
  void* dialog_window;
  int windowed;  // 1 in window mode, 0 in full screen.
  int user_resized;
  int user_resized_clear_deferred;

  // Read by the flip and the hardware back ends.
  WindowRect window_rect;  // The whole window in desktop coordinates.
  WindowRect client_rect;  // The drawing area, at (0, 0).
  int maximised;
  WindowRect maximised_client_rect;
  int user_client_layout;  // The caller lays out the client area itself.
  int tool_bar;
  int tool_bar_shifts_picture;
  int layered_transparent_colour;  // Layered window modes; they cannot be shown here and stay 0.
  int layered_per_pixel_alpha;
  int border_repaint_request;
  int fpu_preserve;
  double scale_x;  // The window size scale; not positive means 1.
  double scale_y;
  int mode_switching;        // 1 while `ChangeWindowMode` runs the screen-mode change.
  int activation_changing;   // 1 while an activation change is handled.
  void* draw_target_window;  // A caller's child window to present into, or null for the main window.

  // The window's look and place.
  int style_mode;  // Index into the window style table.
  int position_fixed;
  int position_x;
  int position_y;
  int cursor_visible;
  int accept_dropped_files;
  char16_t title[kWindowTitleCapacity];
  int icon_id;
  WindowProcedureHook procedure_hook;
  int hook_handled;
};
using WINDOWSTATE = WindowModuleState;

extern WindowModuleState g_WindowModuleState;

/// Takes the next message of the calling thread, if any: 1 when one was taken, 0 when none waits.
[[nodiscard]] int TakeWindowMessage(WindowMessage* message);
/// True when the registered dialog window takes the message as its own.
[[nodiscard]] int IsDialogWindowMessage(void* dialog, const WindowMessage* message);
void DispatchWindowMessage(const WindowMessage* message);

}  // namespace ReZev
