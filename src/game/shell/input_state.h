#pragma once

/// The player's input as the latest `UpdateInputState` saw it. "Pressed" means held now and not at the poll
/// before; the function keys count only while the window is active.
struct InputState {
  bool f11_held = false;
  bool f12_held = false;
  bool confirm_held = false;
  bool confirm_pressed = false;
  bool cancel_held = false;
  bool mouse_left_held = false;
  bool mouse_left_pressed = false;
};

extern InputState g_InputState;

/// Polls keyboard, pads and mouse once and recomputes `g_InputState`.
void UpdateInputState();
