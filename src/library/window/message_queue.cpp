#include "library/window/message_queue.h"

#include <array>
#include <mutex>

#include "library/base/clock.h"
#include "library/base/network.h"
#include "library/graphics/screen_flip.h"
#include "library/sound/sound_midi.h"
#include "library/system/library.h"
#include "library/window/input.h"
#include "library/window/key_codes.h"
#include "library/window/window_control.h"
#include "library/window/window_system.h"
#include "platform/window/window.h"

namespace ReZev {
namespace {

struct WindowTimer {
  uintptr_t id;
  int period;
  int started;  // Millisecond counter at the last firing, or when set.
  WindowTimerProcedure procedure;
  bool running;
};

struct MessageQueueState {
  std::mutex guard;  // Other threads may post; only the window's thread takes.
  std::array<WindowMessage, kWindowMessageCapacity> ring{};
  int read = 0;
  int count = 0;
  std::array<WindowTimer, kWindowTimerCapacity> timers{};
};

MessageQueueState queue;

[[nodiscard]] WindowModuleState& Window() { return g_WindowModuleState; }

[[nodiscard]] WindowMessageKind KindOf(uint32_t code) {
  if (code == kMessageQuit) return WindowMessageKind::Quit;
  if (code == kMessageActivateApp) return WindowMessageKind::ActivateApp;
  return WindowMessageKind::Other;
}

[[nodiscard]] intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
}

void PostActivation(bool active) {
  // A full queue drops the message, as the system queue does.
  (void)PostWindowMessage(kMessageActivateApp, active ? 1 : 0, 0);
  // A full queue drops the message, as the system queue does.
  (void)PostWindowMessage(kMessageActivate, active ? 1 : 0, 0);
}

}  // namespace

void PostPlatformEvent(const platform::WindowEvent& event) {
  switch (event.kind) {
    case platform::WindowEventKind::CloseRequest:
    case platform::WindowEventKind::Quit:
      (void)PostWindowMessage(kMessageClose, 0, 0);  // A full queue drops the message, as the system queue does.
      break;
    case platform::WindowEventKind::Activated:
      PostActivation(true);
      break;
    case platform::WindowEventKind::Deactivated:
      PostActivation(false);
      break;
    case platform::WindowEventKind::Minimised:
      (void)PostWindowMessage(kMessageSize, 1, 0);  // A full queue drops the message, as the system queue does.
      break;
    case platform::WindowEventKind::Maximised:
    case platform::WindowEventKind::Restored: {
      // The player maximised or restored the window by its frame: the system command comes first, as it does
      // when the program asks for it, so that a hook that follows maximising sees both ways.
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(
          kMessageSystemCommand,
          event.kind == platform::WindowEventKind::Maximised ? kSystemCommandMaximize : kSystemCommandRestore, 0);
      int width, height;
      platform::GetWindowClientSize(width, height);
      (void)PostWindowMessage(kMessageSize, event.kind == platform::WindowEventKind::Maximised ? 2 : 0,
                              PackPoint(width, height));  // A full queue drops the message, as the system queue does.
      break;
    }
    case platform::WindowEventKind::Resized:
      // A size change that comes with maximising (before or after the maximise itself) keeps the window
      // maximised.
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(kMessageSize, platform::WindowIsMaximised() ? 2 : 0, PackPoint(event.x, event.y));
      break;
    case platform::WindowEventKind::Moved:
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(kMessageMove, static_cast<uintptr_t>(event.x), event.y);
      break;
    case platform::WindowEventKind::Exposed:
      (void)PostWindowMessage(kMessagePaint, 0, 0);  // A full queue drops the message, as the system queue does.
      break;
    case platform::WindowEventKind::KeyDown:
    case platform::WindowEventKind::KeyUp: {
      const int scan = KeyCodeFromUsage(event.code);
      if (scan == 0) break;
      (void)PostWindowMessage(event.kind == platform::WindowEventKind::KeyDown ? kMessageKeyDown : kMessageKeyUp,
                              static_cast<uintptr_t>(scan),
                              0);  // A full queue drops the message, as the system queue does.
      break;
    }
    case platform::WindowEventKind::MouseMove:
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(kMessageMouseMove, 0, PackPoint(event.x, event.y));
      break;
    case platform::WindowEventKind::MouseButtonDown:
    case platform::WindowEventKind::MouseButtonUp:
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(
          event.kind == platform::WindowEventKind::MouseButtonDown ? kMessageButtonDown : kMessageButtonUp,
          static_cast<uintptr_t>(event.code), PackPoint(event.x, event.y));
      break;
    case platform::WindowEventKind::MouseWheel:
      // A full queue drops the message, as the system queue does.
      (void)PostWindowMessage(kMessageMouseWheel, static_cast<uintptr_t>(event.y), event.x);
      break;
    case platform::WindowEventKind::PadAdded:
    case platform::WindowEventKind::PadRemoved:
      RefreshJoypads();
      break;
  }
}

namespace {

// Turns what the window system reported into the window's messages.
void TakeInPlatformEvents() {
  for (platform::WindowEvent event; platform::PollWindowEvent(event);) PostPlatformEvent(event);
}

void PostDueTimers() {
  const int now = GetMilliSecondCounter();
  for (WindowTimer& timer : queue.timers) {
    if (!timer.running || MilliSecondsBetween(timer.started, now) < timer.period) continue;
    timer.started = now;
    (void)PostWindowMessage(kMessageTimer, timer.id, 0);  // A full queue drops the message, as the system queue does.
  }
}

void RunTimer(void* window, uintptr_t id) {
  WindowTimerProcedure procedure = nullptr;
  for (const WindowTimer& timer : queue.timers) {
    if (timer.running && timer.id == id) procedure = timer.procedure;
  }
  if (procedure) procedure(window, kMessageTimer, id, static_cast<uint32_t>(GetMilliSecondCounter()));
}

void OnActivation(uintptr_t first) {
  WindowModuleState& window = Window();
  const int active = first != 0 ? 1 : 0;
  if (g_LibraryState.in_message_step) {
    if (window.deferred_count >= kDeferredActivationCapacity) return;
    const int slot = (window.deferred_read + window.deferred_count) % kDeferredActivationCapacity;
    window.deferred[slot] = {{active, window.minimised, 0}};
    ++window.deferred_count;
    return;
  }
  (void)ChangeActiveState(active, window.minimised, 0, 0);  // Always 0.
}

void OnSize(uintptr_t kind, intptr_t size) {
  WindowModuleState& window = Window();
  window.minimised = kind == 1 ? 1 : 0;
  window.maximised = kind == 2 ? 1 : 0;
  if (kind == 1) return;
  const int width = static_cast<int>(size & 0xFFFF);
  const int height = static_cast<int>((size >> 16) & 0xFFFF);
  window.client_rect = {0, 0, width, height};
  if (window.maximised) window.maximised_client_rect = window.client_rect;
  // The area around the picture is new or was uncovered: the next flips paint it.
  window.border_repaint_request = 1;
  int x, y;
  platform::GetWindowPosition(x, y);
  window.window_rect = {x, y, x + width, y + height};
}

void OnPaint() {
  WindowModuleState& window = Window();
  if (!g_LibraryState.started) return;
  window.border_repaint_request = 1;
  // An inactive window is repainted by the message step at its own pace; an active one at once.
  window.repaint_pending = 1;
  if (window.active || window.run_while_inactive) {
    (void)FlipScreenFromWindow();  // A repaint that cannot show waits for the next one.
    window.last_repaint_time = GetMilliSecondCounter();
    window.repaint_pending = 0;
  }
}

void DestroyMainWindow() {
  WindowModuleState& window = Window();
  if (!window.main_window) return;
  platform::CloseWindow();
  window.main_window = nullptr;
  window.window_destroyed = 1;
  window.quit = 1;
  (void)SetQuitRequested();                     // A store: always 0.
  (void)PostWindowMessage(kMessageQuit, 0, 0);  // A full queue drops the message, as the system queue does.
}

}  // namespace

bool PostWindowMessage(uint32_t code, uintptr_t first, intptr_t second) {
  std::lock_guard hold{queue.guard};
  if (queue.count == kWindowMessageCapacity) return false;
  const int slot = (queue.read + queue.count) % kWindowMessageCapacity;
  queue.ring[slot] = {KindOf(code), Window().main_window, first, second, code};
  ++queue.count;
  return true;
}

bool SetWindowTimer(uintptr_t id, int milliseconds, WindowTimerProcedure procedure) {
  WindowTimer* free_slot = nullptr;
  for (WindowTimer& timer : queue.timers) {
    if (timer.running && timer.id == id) free_slot = &timer;
  }
  for (WindowTimer& timer : queue.timers) {
    if (!free_slot && !timer.running) free_slot = &timer;
  }
  if (!free_slot) return false;
  *free_slot = {id, milliseconds, GetMilliSecondCounter(), procedure, true};
  return true;
}

void KillWindowTimer(uintptr_t id) {
  for (WindowTimer& timer : queue.timers) {
    if (timer.id == id) timer.running = false;
  }
}

void ResetWindowMessages() {
  std::lock_guard hold{queue.guard};
  queue.read = queue.count = 0;
  for (WindowTimer& timer : queue.timers) timer.running = false;
}

int TakeWindowMessage(WindowMessage* message) {
  TakeInPlatformEvents();
  PostDueTimers();
  std::lock_guard hold{queue.guard};
  if (queue.count == 0) return 0;
  *message = queue.ring[queue.read];
  queue.read = (queue.read + 1) % kWindowMessageCapacity;
  --queue.count;
  return 1;
}

int IsDialogWindowMessage(void*, const WindowMessage*) { return 0; }  // Dialogs share the main window's queue.

void DispatchWindowMessage(const WindowMessage* message) {
  // A posted message has no sender to hear the result.
  (void)WindowProcedure(message->window, message->code, message->first, message->second);
}

intptr_t WindowProcedure(void* window, uint32_t message, uintptr_t first, intptr_t second) {
  WindowModuleState& state = Window();
  state.hook_handled = 0;
  if (state.procedure_hook) {
    const intptr_t result = state.procedure_hook(window, message, first, second, &state.hook_handled);
    if (state.hook_handled) return result;
  }
  switch (message) {
    case kMessageActivateApp:
      OnActivation(first);
      break;
    case kMessageSize:
      OnSize(first, second);
      break;
    case kMessageMove: {
      const int width = state.window_rect.right - state.window_rect.left;
      const int height = state.window_rect.bottom - state.window_rect.top;
      const int x = static_cast<int>(first), y = static_cast<int>(second);
      state.window_rect = {x, y, x + width, y + height};
      break;
    }
    case kMessagePaint:
      OnPaint();
      break;
    case kMessageClose:
      state.library_ending = state.library_ending || state.close_posted;
      DestroyMainWindow();
      break;
    case kMessageTimer:
      RunTimer(window, first);
      break;
    case kMessageKeyDown:
    case kMessageKeyUp:
    case kMessageButtonDown:
    case kMessageButtonUp:
      NoteInputMessage(message, first);
      break;
    case kMessageMouseWheel:
      AddMouseWheel(static_cast<int>(static_cast<intptr_t>(first)), static_cast<int>(second));
      break;
    case kMessageMidiNotify:
      (void)OnMidiMciNotify();  // always 0
      break;
    case kMessageNetWork:
      (void)NetWorkWindowMessage(window, message, static_cast<intptr_t>(first),
                                 second);  // 0 only says that no handle owns the socket.
      break;
    default:
      break;
  }
  return 0;
}

int SetWindowProcedureHook(WindowProcedureHook hook) {
  Window().procedure_hook = hook;
  return 0;
}

int SetWindowHookHandled(int handled) {
  Window().hook_handled = handled;
  return 0;
}

}  // namespace ReZev
