#pragma once

#include <array>
#include <cstdint>

/// One poll of the devices, as `UpdateInputState` hands it to `ComputeInputState`.
struct RawInput {
  std::array<uint8_t, 256> keys{};   // 1 per held key, by the library's key code
  uint32_t pad_buttons = 0;          // every connected pad's buttons, or-ed (`JoypadState::buttons`)
  int32_t pad_x = 0, pad_y = 0;      // the strongest left-stick reading of any pad, -1000 .. 1000
  int32_t mouse_buttons = 0;         // `MouseButtonBits`
  int32_t mouse_x = 0, mouse_y = 0;  // game-screen pixels
  int32_t mouse_wheel = 0;
  bool window_active = true;
};

/// The player's input as the latest `UpdateInputState` saw it. "Pressed" means held now and not at the poll
/// before; the function keys count only while the window is active. Confirm is Enter, Space, Z or pad button 1;
/// cancel is Escape, Backspace, X or pad button 2; directions are the arrows, the keypad, the pad's cross or its
/// left stick.
struct InputState {
  bool f11_held = false;
  bool f12_held = false;
  bool confirm_held = false;
  bool confirm_pressed = false;
  bool cancel_held = false;
  bool cancel_pressed = false;
  bool mouse_left_held = false;
  bool mouse_left_pressed = false;
  bool mouse_middle_held = false;
  bool mouse_right_held = false;
  bool mouse_right_pressed = false;

  bool up_held = false, down_held = false, left_held = false, right_held = false;
  bool left_pressed = false, right_pressed = false;
  /// 1 to 9 as on a numeric keypad, 5 for none.
  int32_t direction8 = 5;
  /// 2, 4, 6 or 8: the held direction pressed last; 5 for none.
  int32_t direction4 = 5;
  /// 2, 4, 6 or 8 in the frame a direction was pressed, else 0.
  int32_t direction_pressed = 0;
  /// 8 up, 2 down, 4 left, 6 right in the frame of a press and then at the key repeat; 0 otherwise.
  int32_t menu_direction = 0;

  bool shift_held = false;
  bool ctrl_pressed = false;
  bool system_key_held = false;  // PrintScreen, Scroll Lock or Pause
  bool windows_key_pressed = false;
  /// F1 to F12 at index 1 to 12.
  std::array<bool, 13> function_held{};
  std::array<bool, 13> function_pressed{};

  int32_t mouse_x = 0, mouse_y = 0;
  int32_t mouse_wheel = 0;

  /// One byte per key code, 1 = the game reads the key.
  std::array<uint8_t, 256> key_enabled = [] {
    std::array<uint8_t, 256> all{};
    all.fill(1);
    return all;
  }();

  // What the next poll compares with.
  RawInput previous;
  int32_t repeat_direction = 0;
  int32_t repeat_frames = 0;
};

extern InputState g_InputState;

/// Frames a held direction waits before the menu direction repeats, and the frames between repeats.
inline constexpr int32_t kMenuRepeatDelay = 24;
inline constexpr int32_t kMenuRepeatInterval = 4;

/// Recomputes every flag of `state` from one poll.
void ComputeInputState(InputState& state, const RawInput& raw);

/// Polls keyboard, pads and mouse once and recomputes `g_InputState`; without a window it leaves it as it is.
void UpdateInputState();
