#pragma once

#include <cstdint>
#include <span>

namespace platform {

constexpr int kKeyUsageCount = 512;  // USB HID keyboard usages.

/// Opens keyboard, mouse and game-controller input. False when the controller subsystem cannot start; keys and
/// the mouse then still work through the window.
[[nodiscard]] bool StartInputDevices();
void StopInputDevices();

/// 1 for each key held now, indexed by USB HID usage.
void ReadKeyState(std::span<uint8_t, kKeyUsageCount> keys);
/// The cursor in client pixels of the main window and the buttons held (bit 0 left, 1 right, 2 middle, 3 and 4
/// the side buttons).
[[nodiscard]] uint32_t ReadMouseState(int& x, int& y);
void WarpMouse(int x, int y);

/// A game controller's state in the common layout.
struct PadState {
  bool connected;
  int16_t left_x, left_y, right_x, right_y;  // -32768 .. 32767, down and right positive.
  uint8_t left_trigger, right_trigger;       // 0 .. 255.
  uint32_t buttons;                          // Bit per `PadButton`.
};

enum PadButton : uint32_t {
  kPadA,
  kPadB,
  kPadX,
  kPadY,
  kPadBack,
  kPadGuide,
  kPadStart,
  kPadLeftStick,
  kPadRightStick,
  kPadLeftShoulder,
  kPadRightShoulder,
  kPadUp,
  kPadDown,
  kPadLeft,
  kPadRight,
  kPadButtonCount
};

constexpr int kMaxPads = 16;

/// The number of connected controllers, after taking in any that were plugged or unplugged.
[[nodiscard]] int RefreshPads();
/// The number of controllers open now.
[[nodiscard]] int PadCount();
[[nodiscard]] PadState ReadPad(int index);
/// Runs the motors at 0 .. 65535 for `milliseconds`; false when the pad has none.
[[nodiscard]] bool VibratePad(int index, uint16_t low, uint16_t high, uint32_t milliseconds);

}  // namespace platform
