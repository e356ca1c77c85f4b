/*
 * Polls keyboard, pads and mouse and turns the reading into held, pressed, direction and
 * key-repeat values. UpdateInputState merges the devices into one RawInput; ComputeInputState
 * compares it with the reading kept from the call before and touches no device or global itself.
 * Presses and repeats are counted in calls, so one poll a frame is assumed: a second poll in the
 * same frame would already clear the "pressed" flags.
 */
#include "game/shell/input_state.h"

#include <cstdlib>
#include <initializer_list>

#include "library/graphics/screen_mode.h"
#include "library/window/input.h"
#include "library/window/window_control.h"

InputState g_InputState;

namespace {

// The library's key codes.
namespace key {
// The codes index the 256-entry key arrays. F1 to F10 are reached by counting up from kF1, while
// F11 and F12 lie apart and need their own constants.
constexpr int kEscape = 0x01, kBackspace = 0x0E, kEnter = 0x1C, kLeftCtrl = 0x1D, kLeftShift = 0x2A, kZ = 0x2C,
              kX = 0x2D, kRightShift = 0x36, kSpace = 0x39, kF1 = 0x3B, kF11 = 0x57, kF12 = 0x58, kScrollLock = 0x46,
              kPad8 = 0x48, kPad4 = 0x4B, kPad6 = 0x4D, kPad2 = 0x50, kPadEnter = 0x9C, kRightCtrl = 0x9D,
              kPrintScreen = 0xB7, kPause = 0xC5, kUp = 0xC8, kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0,
              kLeftWindows = 0xDB, kRightWindows = 0xDC;
}

// Pad buttons as `JoypadState::buttons` numbers them.
constexpr uint32_t kPadConfirm = 1u << 0, kPadCancel = 1u << 1, kPadUp = 1u << 11, kPadDown = 1u << 12,
                   kPadLeft = 1u << 13, kPadRight = 1u << 14;
// Half of the stick's full range of 1000; a reading of exactly 500 does not count yet.
constexpr int32_t kStickThreshold = 500;

struct Buttons {
  bool confirm, cancel, up, down, left, right;
};

// A key switched off in key_enabled reads as up. Today's mask is applied to the previous reading
// too, so a key switched on again while it is held down does not count as a new press.
[[nodiscard]] bool Key(const InputState& state, const RawInput& raw, int code) {
  return raw.keys[static_cast<size_t>(code)] != 0 && state.key_enabled[static_cast<size_t>(code)] != 0;
}

[[nodiscard]] bool AnyKey(const InputState& state, const RawInput& raw, std::initializer_list<int> codes) {
  for (const int code : codes)
    if (Key(state, raw, code)) return true;
  return false;
}

// The sources of a button are merged before presses are worked out, so pressing Z while Enter is
// held gives no second confirm press.
[[nodiscard]] Buttons ReadButtons(const InputState& state, const RawInput& raw) {
  return {
      AnyKey(state, raw, {key::kEnter, key::kPadEnter, key::kSpace, key::kZ}) || (raw.pad_buttons & kPadConfirm),
      AnyKey(state, raw, {key::kEscape, key::kBackspace, key::kX}) || (raw.pad_buttons & kPadCancel),
      AnyKey(state, raw, {key::kUp, key::kPad8}) || (raw.pad_buttons & kPadUp) || raw.pad_y < -kStickThreshold,
      AnyKey(state, raw, {key::kDown, key::kPad2}) || (raw.pad_buttons & kPadDown) || raw.pad_y > kStickThreshold,
      AnyKey(state, raw, {key::kLeft, key::kPad4}) || (raw.pad_buttons & kPadLeft) || raw.pad_x < -kStickThreshold,
      AnyKey(state, raw, {key::kRight, key::kPad6}) || (raw.pad_buttons & kPadRight) || raw.pad_x > kStickThreshold,
  };
}

// Opposite directions cancel out. Up and right give 5 + 1 + 3 = 9, down and left give 5 - 1 - 3 =
// 1.
[[nodiscard]] int32_t EightWay(const Buttons& b) {
  const int dx = (b.right ? 1 : 0) - (b.left ? 1 : 0);
  const int dy = (b.up ? 1 : 0) - (b.down ? 1 : 0);
  return 5 + dx + 3 * dy;
}

// The direction pressed this frame, the latest one winning when several come at once.
[[nodiscard]] int32_t NewPress(const Buttons& now, const Buttons& before) {
  // Directions that go down in the same poll are settled by this order: up and right together give
  // 8.
  if (now.up && !before.up) return 8;
  if (now.down && !before.down) return 2;
  if (now.left && !before.left) return 4;
  if (now.right && !before.right) return 6;
  return 0;
}

// The values 0 and 5, which stand for no direction, count as not held; the direction4 step relies
// on that to look for a new one.
[[nodiscard]] bool Held(const Buttons& b, int32_t direction) {
  switch (direction) {
    case 2:
      return b.down;
    case 4:
      return b.left;
    case 6:
      return b.right;
    case 8:
      return b.up;
    default:
      return false;
  }
}

[[nodiscard]] int32_t AnyHeld(const Buttons& b) {
  if (b.down) return 2;
  if (b.left) return 4;
  if (b.right) return 6;
  if (b.up) return 8;
  return 5;
}

}  // namespace

void ComputeInputState(InputState& state, const RawInput& raw) {
  const Buttons now = ReadButtons(state, raw);
  const Buttons before = ReadButtons(state, state.previous);

  state.confirm_held = now.confirm;
  state.confirm_pressed = now.confirm && !before.confirm;
  state.cancel_held = now.cancel;
  state.cancel_pressed = now.cancel && !before.cancel;
  state.up_held = now.up;
  state.down_held = now.down;
  state.left_held = now.left;
  state.right_held = now.right;
  state.left_pressed = now.left && !before.left;
  state.right_pressed = now.right && !before.right;
  state.direction8 = EightWay(now);

  state.direction_pressed = NewPress(now, before);
  // Holding right gives 6; pressing up as well gives 8, and letting go of up falls back to 6
  // through AnyHeld, because right is still down.
  if (state.direction_pressed != 0) {
    state.direction4 = state.direction_pressed;
  } else if (!Held(now, state.direction4)) {
    state.direction4 = AnyHeld(now);
  }

  if (state.direction_pressed != 0) {
    state.repeat_direction = state.direction_pressed;
    state.repeat_frames = 0;
    state.menu_direction = state.direction_pressed;
  } else if (state.repeat_direction != 0 && Held(now, state.repeat_direction)) {
    ++state.repeat_frames;
    // With a delay of 24 and an interval of 4, the direction is reported at the press and again at
    // frames 24, 28, 32 and so on. The test for `past >= 0` is needed because -4 % 4 is 0 too and
    // would fire during the delay.
    const int32_t past = state.repeat_frames - kMenuRepeatDelay;
    state.menu_direction = past >= 0 && past % kMenuRepeatInterval == 0 ? state.repeat_direction : 0;
  } else {
    // Unlike direction4, the menu does not fall back to another held direction; it stays at 0
    // until a new press.
    state.repeat_direction = 0;
    state.menu_direction = 0;
  }

  const auto was = [&](int code) { return Key(state, state.previous, code); };
  const auto is = [&](int code) { return Key(state, raw, code); };
  for (int n = 1; n <= 12; ++n) {
    const int code = n <= 10 ? key::kF1 + n - 1 : (n == 11 ? key::kF11 : key::kF12);
    const bool held = raw.window_active && is(code);
    state.function_held[static_cast<size_t>(n)] = held;
    // A key already down when the window becomes active counts as pressed, since the inactive poll
    // before is taken as not held.
    state.function_pressed[static_cast<size_t>(n)] = held && !(state.previous.window_active && was(code));
  }
  state.f11_held = state.function_held[11];
  state.f12_held = state.function_held[12];
  state.shift_held = is(key::kLeftShift) || is(key::kRightShift);
  // Each Ctrl key is compared by itself, so pressing the second while the first is held counts as
  // a new press.
  state.ctrl_pressed = (is(key::kLeftCtrl) && !was(key::kLeftCtrl)) || (is(key::kRightCtrl) && !was(key::kRightCtrl));
  state.system_key_held = is(key::kPrintScreen) || is(key::kScrollLock) || is(key::kPause);
  state.windows_key_pressed =
      (is(key::kLeftWindows) && !was(key::kLeftWindows)) || (is(key::kRightWindows) && !was(key::kRightWindows));

  const auto mouse = [](const RawInput& input, int bit) { return (input.mouse_buttons & bit) != 0; };
  state.mouse_left_held = mouse(raw, ReZev::kMouseLeft);
  state.mouse_left_pressed = state.mouse_left_held && !mouse(state.previous, ReZev::kMouseLeft);
  state.mouse_right_held = mouse(raw, ReZev::kMouseRight);
  state.mouse_right_pressed = state.mouse_right_held && !mouse(state.previous, ReZev::kMouseRight);
  state.mouse_middle_held = mouse(raw, ReZev::kMouseMiddle);
  state.mouse_x = raw.mouse_x;
  state.mouse_y = raw.mouse_y;
  state.mouse_wheel = raw.mouse_wheel;

  // Must stay last: the comparisons above need the old reading. It is stored without the key mask,
  // which Key applies at each use.
  state.previous = raw;
}

void UpdateInputState() {
  RawInput raw;
  // Without a window the input system has not started: there is nothing to poll and the state stays as it is.
  if (ReZev::GetHitKeyStateAll(raw.keys.data()) != 0) return;
  const int pads = ReZev::GetJoypadNum();
  for (int pad = 0; pad < pads; ++pad) {
    ReZev::JoypadState joypad{};
    if (ReZev::GetJoypadState(pad, &joypad) != 0 || !joypad.connected) continue;
    raw.pad_buttons |= joypad.buttons;
    // The larger deflection wins and keeps its sign: -700 and 300 give -700. Each axis is chosen
    // by itself, so x and y may come from different pads.
    if (std::abs(joypad.left_x) > std::abs(raw.pad_x)) raw.pad_x = joypad.left_x;
    if (std::abs(joypad.left_y) > std::abs(raw.pad_y)) raw.pad_y = joypad.left_y;
  }
  raw.mouse_buttons = ReZev::GetMouseInput();
  (void)ReZev::GetMousePosition(&raw.mouse_x, &raw.mouse_y);  // Always 0.
  raw.mouse_wheel = ReZev::GetMouseWheelRotVol();
  raw.window_active = ReZev::GetWindowActiveFlag() != 0;
  ComputeInputState(g_InputState, raw);
}
