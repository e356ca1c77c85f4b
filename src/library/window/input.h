#pragma once

#include <cstdint>

#include "library/window/key_codes.h"

namespace ReZev {

/// 0 when input is ready (now or before), -1 when its set-up fails.
[[nodiscard]] int InitInputSystem();
[[nodiscard]] int TermInputSystem();
[[nodiscard]] int InitInputCharBuffer();
[[nodiscard]] int TermInputCharBuffer();
/// The text-input step; it may run window messages itself.
[[nodiscard]] int TextInputStep();
[[nodiscard]] int UpdateKeyboardStateGuarded(int flag);
[[nodiscard]] int UpdatePadVibration();

/// Mouse buttons as `GetMouseInput` reports them.
enum MouseButtonBits : int {
  kMouseLeft = 0x01,
  kMouseRight = 0x02,
  kMouseMiddle = 0x04,
  kMouseSide1 = 0x08,
  kMouseSide2 = 0x10,
};

/// What `CheckAnyInput` looks at.
enum AnyInputKinds : int { kAnyInputKeys = 1, kAnyInputPads = 2, kAnyInputMouse = 4 };

constexpr int kJoypadCapacity = 16;

/// One pad's state: sticks -1000 .. 1000 (right and down positive), triggers 0 .. 255, a bit per button.
struct JoypadState {
  int32_t connected;
  int32_t left_x, left_y, right_x, right_y;
  int32_t left_trigger, right_trigger;
  uint32_t buttons;  // Bit n: button n + 1 (A, B, X, Y, back, guide, start, sticks, shoulders, then up, down,
                     // left, right of the direction pad).
};

/// Copies the keyboard's state, 1 per held key, into 256 bytes indexed by key code. 0, or -1 without input.
[[nodiscard]] int GetHitKeyStateAll(uint8_t* keys);
/// 1 while the key is held (or was pressed since the last refresh), else 0.
[[nodiscard]] int CheckHitKey(int key_code);
/// The buttons held, as `MouseButtonBits`.
[[nodiscard]] int GetMouseInput();
/// The cursor in screen pixels of the game. 0.
[[nodiscard]] int GetMousePosition(int* x, int* y);
[[nodiscard]] int SetMousePosition(int x, int y);
/// The wheel's notches since the last call, up positive.
[[nodiscard]] int GetMouseWheelRotVol();
[[nodiscard]] int GetJoypadNum();
/// 0, or -1 for a pad that does not exist.
[[nodiscard]] int GetJoypadState(int pad, JoypadState* state);
/// Runs the pad's motors at `power` 0 .. 1000 for `milliseconds` (-1 until stopped).
[[nodiscard]] int StartJoypadVibration(int pad, int power, int milliseconds);
[[nodiscard]] int StopJoypadVibration(int pad);
/// The first key held, -1 for a held pad button or a mouse button inside the client area, else 0.
[[nodiscard]] int CheckAnyInput(int kinds);

/// The window procedure's notes of key and button messages, so that a press shorter than a frame is seen.
void NoteInputMessage(uint32_t message, uintptr_t code);
void AddMouseWheel(int vertical, int horizontal);
/// Takes in pads that were plugged in or pulled out.
void RefreshJoypads();

}  // namespace ReZev
