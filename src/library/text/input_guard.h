#pragma once

namespace ReZev {

/// What the input guard needs of the window and input module, which installs it at start-up.
struct InputSystemHooks {
  int (*close_requested)();    ///< Non-zero once the library has posted its own window-close request.
  int (*init_input_system)();  ///< Starts input once: 0 when running (now or before), -1 on failure.
};

void SetInputSystemHooks(const InputSystemHooks& hooks);

/// The key and joypad queries call this before they touch the input state, so that input starts on first use
/// and not after the library has begun to close. 0 after the close request (input stays as it is); otherwise
/// what starting input gives; -1 while no input module is installed.
[[nodiscard]] int EnsureInputSystem();

}  // namespace ReZev
