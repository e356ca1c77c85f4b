/*
 * Reads the keyboard, mouse and game controllers through SDL, with a tour's schedule standing in
 * for the real keyboard. Open controllers live in one file-wide table: starting the devices fills
 * it, a refresh closes and reopens it from SDL's current list, and reading or vibrating a pad
 * indexes into it. A pad number is therefore a position in that table and holds only until the
 * next refresh. Keys and mouse need just a main window, whether or not the controller subsystem
 * started.
 */
#include "platform/window/input_devices.h"

#include <SDL.h>

#include <algorithm>

#include "platform/window/tour_input.h"
#include "platform/window/tour_schedule.h"
#include "platform/window/video.h"

namespace platform {
namespace {

struct InputPlatformState {
  bool controllers = false;
  // The first `pad_count` slots hold open handles owned here; the rest are null.
  SDL_GameController* pads[kMaxPads] = {};
  int pad_count = 0;
};

InputPlatformState input;

// Slots are nulled as they are closed, so a repeated call closes no handle twice.
void ClosePads() {
  for (auto*& pad : input.pads) {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
  }
  input.pad_count = 0;
}

[[nodiscard]] int16_t Axis(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  return SDL_GameControllerGetAxis(pad, axis);
}

// SDL's triggers run from 0 to 32767, so 16384 / 128 gives 128 and 32767 / 128 gives 255. The
// clamp keeps a negative reading from wrapping in the cast.
[[nodiscard]] uint8_t Trigger(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  return static_cast<uint8_t>(std::clamp(SDL_GameControllerGetAxis(pad, axis) / 128, 0, 255));
}

}  // namespace

bool StartInputDevices() {
  // SDL counts subsystem starts, so starting again here would need a second quit to match.
  if (input.controllers) return true;
  if (TourRunning()) return true;  // A tour's input is its schedule alone: a pad at hand would change its game.
  // The second attempt leaves out haptics, so a system without force feedback still gets its pads.
  input.controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) == 0 ||
                      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (input.controllers) (void)RefreshPads();  // Only the list is refreshed; its count is read where it is used.
  return input.controllers;
}

void StopInputDevices() {
  if (!input.controllers) return;
  // The handles must be closed while their subsystem is still running.
  ClosePads();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
  input.controllers = false;
}

void ReadKeyState(std::span<uint8_t, kKeyUsageCount> keys) {
  // Clearing first makes every early return, and any usage past the end of SDL's array, read as
  // not held.
  std::ranges::fill(keys, uint8_t{0});
  if (!MainSdlWindow()) return;
  if (TourRunning()) {
    // A tour whose schedule failed to load has no playback; all keys then stay released.
    if (const TourPlayback* playback = ActiveTour()) std::ranges::copy(playback->held(), keys.begin());
    return;
  }
  // Pumping brings SDL's key array up to date without taking events off the queue, so an event
  // poll still finds them.
  SDL_PumpEvents();
  int count = 0;
  const uint8_t* held = SDL_GetKeyboardState(&count);
  // SDL scancodes follow the USB HID usages, so the array is copied without translation.
  std::copy_n(held, std::min(count, kKeyUsageCount), keys.begin());
}

uint32_t ReadMouseState(int& x, int& y) {
  x = y = 0;
  if (!MainSdlWindow()) return 0;
  const uint32_t held = SDL_GetMouseState(&x, &y);
  // SDL numbers the middle button before the right one, so the mask cannot be passed on as it is:
  // right goes from SDL's 4 to 2, middle from 2 to 4.
  uint32_t buttons = 0;
  if (held & SDL_BUTTON_LMASK) buttons |= 1;
  if (held & SDL_BUTTON_RMASK) buttons |= 2;
  if (held & SDL_BUTTON_MMASK) buttons |= 4;
  if (held & SDL_BUTTON_X1MASK) buttons |= 8;
  if (held & SDL_BUTTON_X2MASK) buttons |= 16;
  return buttons;
}

void WarpMouse(int x, int y) {
  if (SDL_Window* window = MainSdlWindow()) SDL_WarpMouseInWindow(window, x, y);
}

int RefreshPads() {
  if (!input.controllers) return 0;
  // Lets SDL notice plugged and unplugged devices before they are counted.
  SDL_GameControllerUpdate();
  ClosePads();
  const int joysticks = SDL_NumJoysticks();
  // Devices that are no game controller or fail to open leave no gap: if only joysticks 0 and 2 of
  // three are usable, they become pads 0 and 1.
  for (int index = 0; index < joysticks && input.pad_count < kMaxPads; ++index) {
    if (!SDL_IsGameController(index)) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(index)) input.pads[input.pad_count++] = pad;
  }
  return input.pad_count;
}

int PadCount() { return input.pad_count; }

// A bad index gives an all-zero, unconnected state. A pad unplugged since the last refresh keeps
// its slot and reads as not connected.
PadState ReadPad(int index) {
  PadState state{};
  if (index < 0 || index >= input.pad_count || !input.pads[index]) return state;
  SDL_GameController* pad = input.pads[index];
  SDL_GameControllerUpdate();
  state.connected = SDL_GameControllerGetAttached(pad) == SDL_TRUE;
  state.left_x = Axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  state.left_y = Axis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  state.right_x = Axis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
  state.right_y = Axis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
  state.left_trigger = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  state.right_trigger = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // The order must match `PadButton`, because the position here becomes the bit: START, at
  // position 6, sets 1 << 6 = 64.
  static constexpr SDL_GameControllerButton kOrder[kPadButtonCount] = {SDL_CONTROLLER_BUTTON_A,
                                                                       SDL_CONTROLLER_BUTTON_B,
                                                                       SDL_CONTROLLER_BUTTON_X,
                                                                       SDL_CONTROLLER_BUTTON_Y,
                                                                       SDL_CONTROLLER_BUTTON_BACK,
                                                                       SDL_CONTROLLER_BUTTON_GUIDE,
                                                                       SDL_CONTROLLER_BUTTON_START,
                                                                       SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                       SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                                       SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                       SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                       SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                                       SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                                       SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                                       SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  for (uint32_t button = 0; button < kPadButtonCount; ++button) {
    if (SDL_GameControllerGetButton(pad, kOrder[button])) state.buttons |= 1u << button;
  }
  return state;
}

// A new call replaces a rumble still running, and zero for both motors stops it.
bool VibratePad(int index, uint16_t low, uint16_t high, uint32_t milliseconds) {
  if (index < 0 || index >= input.pad_count || !input.pads[index]) return false;
  return SDL_GameControllerRumble(input.pads[index], low, high, milliseconds) == 0;
}

}  // namespace platform
