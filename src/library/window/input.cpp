// Keyboard, mouse and pads, read from the window system once per frame.
#include "library/window/input.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/graphics/screen_mode.h"
#include "library/text/input_guard.h"
#include "library/window/close_request.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "platform/window/input_devices.h"

namespace ReZev {
namespace {

constexpr int kStickRange = 1000;
constexpr int kStickDeadZone = 350;  // Of `kStickRange`: a stick nearer the centre reads as centred.
constexpr int kNoVibration = 0;
constexpr uint32_t kVibrationForever = 0xFFFFFFFF;

struct PadRecord {
  int32_t direction_values[4];  // Unknown (-1) until the pad reports.
  int vibrating;
  int vibration_start;   // Millisecond counter.
  int vibration_length;  // Milliseconds, or -1 for until stopped.
};

struct InputModuleState {
  int started;
  int refreshing;
  std::array<uint8_t, kKeyCodeCount> keys;
  std::array<uint8_t, kKeyCodeCount> pressed_since_refresh;
  std::array<uint8_t, kKeyCodeCount> released_since_refresh;
  int mouse_buttons_pressed;
  int wheel;
  PadRecord pads[kJoypadCapacity];
};

InputModuleState input{};

void ResetPadRecords() {
  for (PadRecord& pad : input.pads) {
    std::memset(pad.direction_values, 0xFF, sizeof pad.direction_values);
    pad.vibrating = 0;
  }
}

[[nodiscard]] bool Ready() { return EnsureInputSystem() == 0 && input.started; }

void RefreshKeys() {
  std::array<uint8_t, platform::kKeyUsageCount> usages;
  platform::ReadKeyState(usages);
  const std::array<uint8_t, kKeyCodeCount> before = input.keys;
  input.keys = input.pressed_since_refresh;
  input.pressed_since_refresh.fill(0);
  for (int usage = 0; usage < platform::kKeyUsageCount; ++usage) {
    if (!usages[static_cast<size_t>(usage)]) continue;
    if (const int code = KeyCodeFromUsage(usage)) input.keys[static_cast<size_t>(code)] = 1;
  }
  // A held key let go and pressed again between two refreshes reads as up once and down at the next refresh, so
  // that the second press is seen as a press of its own.
  for (size_t code = 0; code < kKeyCodeCount; ++code) {
    if (!input.released_since_refresh[code] || !before[code] || !input.keys[code]) continue;
    input.keys[code] = 0;
    input.pressed_since_refresh[code] = 1;
  }
  input.released_since_refresh.fill(0);
}

[[nodiscard]] int32_t ScaleStick(int16_t value) {
  const int scaled = value * kStickRange / 32767;
  if (std::abs(scaled) < kStickDeadZone) return 0;
  return std::clamp(scaled, -kStickRange, kStickRange);
}

}  // namespace

int InitInputSystem() {
  if (input.started) return 0;
  SetInputSystemHooks({GetCloseRequestedFlag, InitInputSystem});
  // Keys and the mouse come with the window; a machine without pads still has input.
  if (!platform::StartInputDevices()) (void)LogWriteUtf16(u"ゲームパッドの初期化に失敗しました\n");
  ResetPadRecords();
  input.keys.fill(0);
  input.pressed_since_refresh.fill(0);
  input.released_since_refresh.fill(0);
  input.started = 1;
  return 0;
}

int TermInputSystem() {
  if (!input.started) return 0;
  for (int pad = 0; pad < kJoypadCapacity; ++pad) {
    if (input.pads[pad].vibrating) (void)StopJoypadVibration(pad);  // The pad was vibrating, so it exists.
  }
  platform::StopInputDevices();
  input.started = 0;
  return 0;
}

int InitInputCharBuffer() {
  (void)LogWriteUtf16(u"文字コードバッファの初期化を行います... ");
  (void)LogWriteUtf16(u"完了\n");
  return 0;
}

int TermInputCharBuffer() { return 0; }
int TextInputStep() { return 0; }  // No text entry is read: the game takes its input from keys alone.

int UpdateKeyboardStateGuarded(int) {
  if (input.refreshing || !input.started) return 0;
  input.refreshing = 1;
  RefreshKeys();
  input.refreshing = 0;
  return 0;
}

int UpdatePadVibration() {
  const int now = GetMilliSecondCounter();
  for (int pad = 0; pad < kJoypadCapacity; ++pad) {
    const PadRecord& record = input.pads[pad];
    // The pad was vibrating, so it exists.
    if (record.vibrating && record.vibration_length >= 0 &&
        MilliSecondsBetween(record.vibration_start, now) >= record.vibration_length)
      (void)StopJoypadVibration(pad);
  }
  return 0;
}

void NoteInputMessage(uint32_t message, uintptr_t code) {
  if (message == kMessageKeyDown && code < kKeyCodeCount) input.pressed_since_refresh[code] = 1;
  if (message == kMessageKeyUp && code < kKeyCodeCount) input.released_since_refresh[code] = 1;
  if (message == kMessageButtonDown) {
    static constexpr int kBits[] = {0, kMouseLeft, kMouseMiddle, kMouseRight, kMouseSide1, kMouseSide2};
    if (code < std::size(kBits)) input.mouse_buttons_pressed |= kBits[code];
  }
}

void AddMouseWheel(int vertical, int) { input.wheel += vertical; }

void RefreshJoypads() {
  if (input.started) (void)platform::RefreshPads();  // Only the list is refreshed; its count is read where it is used.
}

int GetHitKeyStateAll(uint8_t* keys) {
  if (!keys || !Ready()) return -1;
  std::copy(input.keys.begin(), input.keys.end(), keys);
  return 0;
}

int CheckHitKey(int key_code) {
  if (key_code < 0 || key_code >= kKeyCodeCount || !Ready()) return 0;
  return input.keys[static_cast<size_t>(key_code)];
}

int GetMouseInput() {
  int x, y;
  const int held = static_cast<int>(platform::ReadMouseState(x, y)) | input.mouse_buttons_pressed;
  input.mouse_buttons_pressed = 0;
  return held;
}

namespace {

// Where the flip shows the screen in the window: scaled, and centred when the client is larger than that.
struct WindowPicture {
  int x, y;
  double scale_x, scale_y;
};

[[nodiscard]] WindowPicture PictureInWindow() {
  WindowPicture picture{0, 0, 1.0, 1.0};
  (void)GetWindowScale(&picture.scale_x, &picture.scale_y);  // Always 0.
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  const int shown_width = static_cast<int>(width * picture.scale_x);
  const int shown_height = static_cast<int>(height * picture.scale_y);
  const WindowRect& client = g_WindowModuleState.client_rect;
  const int client_width = client.right - client.left, client_height = client.bottom - client.top;
  if (shown_width != width || shown_height != height) {
    picture.x = (client_width - shown_width) / 2;
    picture.y = (client_height - shown_height) / 2;
  }
  return picture;
}

}  // namespace

int GetMousePosition(int* x, int* y) {
  int window_x, window_y;
  (void)platform::ReadMouseState(window_x, window_y);  // Only the position is wanted here.
  int screen_x = window_x, screen_y = window_y;
  if (IsWindowMode()) {
    const WindowPicture picture = PictureInWindow();
    screen_x = static_cast<int>((window_x - picture.x) / picture.scale_x);
    screen_y = static_cast<int>((window_y - picture.y) / picture.scale_y);
  } else {
    (void)WindowToScreenPos(window_x, window_y, &screen_x, &screen_y);  // -1 leaves the outputs as given.
  }
  if (x) *x = screen_x;
  if (y) *y = screen_y;
  return 0;
}

int SetMousePosition(int x, int y) {
  int window_x = x, window_y = y;
  if (IsWindowMode()) {
    const WindowPicture picture = PictureInWindow();
    window_x = static_cast<int>(x * picture.scale_x) + picture.x;
    window_y = static_cast<int>(y * picture.scale_y) + picture.y;
  } else {
    (void)ScreenToWindowPos(x, y, &window_x, &window_y);  // -1 leaves the outputs as given.
  }
  platform::WarpMouse(window_x, window_y);
  return 0;
}

int GetMouseWheelRotVol() {
  const int notches = input.wheel;
  input.wheel = 0;
  return notches;
}

int GetJoypadNum() {
  if (!Ready()) return 0;
  return platform::PadCount();
}

int GetJoypadState(int pad, JoypadState* state) {
  if (!state || pad < 0 || pad >= kJoypadCapacity || !Ready()) return -1;
  const platform::PadState read = platform::ReadPad(pad);
  if (!read.connected) return -1;
  *state = {1,
            ScaleStick(read.left_x),
            ScaleStick(read.left_y),
            ScaleStick(read.right_x),
            ScaleStick(read.right_y),
            read.left_trigger,
            read.right_trigger,
            read.buttons};
  return 0;
}

int StartJoypadVibration(int pad, int power, int milliseconds) {
  if (pad < 0 || pad >= kJoypadCapacity || !Ready()) return -1;
  const auto strength = static_cast<uint16_t>(std::clamp(power, 0, kStickRange) * 65535 / kStickRange);
  const uint32_t length = milliseconds < 0 ? kVibrationForever : static_cast<uint32_t>(milliseconds);
  if (!platform::VibratePad(pad, strength, strength, length)) return -1;
  PadRecord& record = input.pads[pad];
  record.vibrating = strength != kNoVibration;
  record.vibration_start = GetMilliSecondCounter();
  record.vibration_length = milliseconds < 0 ? -1 : milliseconds;
  return 0;
}

int StopJoypadVibration(int pad) {
  if (pad < 0 || pad >= kJoypadCapacity) return -1;
  (void)platform::VibratePad(pad, 0, 0, 0);  // A pad without motors has nothing to stop.
  input.pads[pad].vibrating = 0;
  return 0;
}

int CheckAnyInput(int kinds) {
  if (!Ready()) return 0;
  if (kinds & kAnyInputKeys) {
    for (int code = 1; code < kKeyCodeCount; ++code) {
      if (input.keys[static_cast<size_t>(code)]) return code;
    }
  }
  if (kinds & kAnyInputPads) {
    const int pads = platform::PadCount();
    for (int pad = 0; pad < pads; ++pad) {
      if (platform::ReadPad(pad).buttons) return -1;
    }
  }
  if (kinds & kAnyInputMouse) {
    int x, y;
    const bool held = platform::ReadMouseState(x, y) != 0;
    const WindowRect& client = g_WindowModuleState.client_rect;
    if (held && x >= client.left && x < client.right && y >= client.top && y < client.bottom) return -1;
  }
  return 0;
}

}  // namespace ReZev
