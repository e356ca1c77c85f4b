#pragma once

#include <cstdint>

namespace ReZev {

constexpr int kDeferredActivationCapacity = 512;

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
};

/// The window module's globals that the library start, end and message step read and write.
struct WindowModuleState {
  void* main_window;  // Null until the window exists.
  uint32_t window_thread_id;
  int quit;  // 1 when the program must end.
  int window_destroyed;
  uint16_t active;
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
  int windowed;
  int user_resized;
  int user_resized_clear_deferred;
};

extern WindowModuleState g_WindowModuleState;

/// Takes the next message of the calling thread, if any: 1 when one was taken, 0 when none waits.
int TakeWindowMessage(WindowMessage* message);
/// True when the registered dialog window takes the message as its own.
int IsDialogWindowMessage(void* dialog, const WindowMessage* message);
void DispatchWindowMessage(const WindowMessage* message);

}  // namespace ReZev
