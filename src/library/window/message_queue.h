#pragma once

// The main window's own message queue and timers. Events of the window system become messages here, in the
// order they happened, and timers post theirs when due.

#include <cstdint>

#include "library/window/window_state.h"

namespace platform {
struct WindowEvent;
}

namespace ReZev {

enum WindowMessageCode : uint32_t {
  kMessageNull = 0x0000,
  kMessageDestroy = 0x0002,
  kMessageMove = 0x0003,      // first, second: the new position.
  kMessageSize = 0x0005,      // first: 0 restored, 1 minimised, 2 maximised; second: width | height << 16.
  kMessageActivate = 0x0006,  // first: non-zero when active.
  kMessagePaint = 0x000F,
  kMessageClose = 0x0010,
  kMessageQuit = 0x0012,
  kMessageActivateApp = 0x001C,  // first: non-zero when active.
  kMessageKeyDown = 0x0100,      // first: the key's scan code.
  kMessageKeyUp = 0x0101,
  kMessageSystemCommand = 0x0112,  // first: the command, its four low bits the system's own.
  kMessageTimer = 0x0113,          // first: the timer id.
  kMessageMouseMove = 0x0200,      // second: x | y << 16.
  kMessageButtonDown = 0x0201,     // first: the button (1 left, 2 middle, 3 right, 4, 5).
  kMessageButtonUp = 0x0202,
  kMessageMouseWheel = 0x020A,  // first: vertical notches; second: horizontal notches.
  kMessageMidiNotify = 0x03B9,  // The music sequencer reached the end of its song.
  kMessageNetWork = 0x0505,
};

/// System commands that the window posts when the player maximises or restores it by its frame.
constexpr uintptr_t kSystemCommandMaximize = 0xF030;
constexpr uintptr_t kSystemCommandRestore = 0xF120;

constexpr int kWindowMessageCapacity = 1024;
constexpr int kWindowTimerCapacity = 16;

using WindowTimerProcedure = void (*)(void* window, uint32_t message, uintptr_t timer_id, uint32_t time);

/// Appends a message for the main window; false when the queue is full (the message is dropped).
[[nodiscard]] bool PostWindowMessage(uint32_t code, uintptr_t first, intptr_t second);
/// Starts or restarts timer `id`; its message arrives every `milliseconds` and runs `procedure` when set.
[[nodiscard]] bool SetWindowTimer(uintptr_t id, int milliseconds, WindowTimerProcedure procedure);
void KillWindowTimer(uintptr_t id);
/// Turns one event of the window system into the window's messages, in the order the system would send them.
void PostPlatformEvent(const platform::WindowEvent& event);
/// Empties the queue and stops every timer.
void ResetWindowMessages();

/// The main window's procedure: the installed hook first, then the library's own handling.
[[nodiscard]] intptr_t WindowProcedure(void* window, uint32_t message, uintptr_t first, intptr_t second);
/// Installs the hook that sees every message first; null removes it.
[[nodiscard]] int SetWindowProcedureHook(WindowProcedureHook hook);
/// Called by the hook: keeps the current message from the library's own handling.
[[nodiscard]] int SetWindowHookHandled(int handled);

}  // namespace ReZev
