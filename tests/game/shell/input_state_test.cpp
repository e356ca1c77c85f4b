// The input state: which keys and buttons confirm, cancel and steer, and how presses and repeats are counted.
#include "game/shell/input_state.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Builds one frame's raw input in which just the listed keys are down, each code being used
// directly as an index into the key array. An empty list gives a frame with no key held, which the
// tests use as a release. Everything else in the result keeps its default.
RawInput Keys(std::initializer_list<int> codes) {
  RawInput raw;
  for (const int code : codes) raw.keys[static_cast<size_t>(code)] = 1;
  return raw;
}

// Key codes of the PC keyboard.
constexpr int kEnter = 0x1C, kSpace = 0x39, kZ = 0x2C, kEscape = 0x01, kBackspace = 0x0E, kX = 0x2D, kUp = 0xC8,
              kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kF12 = 0x58, kF5 = 0x3F;

TEST(InputState, EnterSpaceZAndTheFirstPadButtonConfirm) {
  for (const int code : {kEnter, kSpace, kZ}) {
    // A fresh state for each key matters because the state remembers the frame before: a hold
    // carried over from the previous key could hide the next press.
    InputState state;
    ComputeInputState(state, Keys({code}));
    EXPECT_TRUE(state.confirm_held) << code;
    EXPECT_TRUE(state.confirm_pressed) << code;
    EXPECT_FALSE(state.cancel_held) << code;
  }
  InputState pad;
  RawInput raw;
  // The buttons are a bit mask, so 1 is bit 0, the first button, and 2 in the cancel test is bit
  // 1, the second.
  raw.pad_buttons = 1;
  ComputeInputState(pad, raw);
  EXPECT_TRUE(pad.confirm_pressed);
}

TEST(InputState, EscapeBackspaceXAndTheSecondPadButtonCancel) {
  for (const int code : {kEscape, kBackspace, kX}) {
    InputState state;
    ComputeInputState(state, Keys({code}));
    EXPECT_TRUE(state.cancel_held) << code;
    EXPECT_TRUE(state.cancel_pressed) << code;
    EXPECT_FALSE(state.confirm_held) << code;
  }
  InputState pad;
  RawInput raw;
  raw.pad_buttons = 2;
  ComputeInputState(pad, raw);
  EXPECT_TRUE(pad.cancel_pressed);
}

TEST(InputState, APressCountsOnlyInTheFrameItBegins) {
  InputState state;
  ComputeInputState(state, Keys({kEnter}));
  ComputeInputState(state, Keys({kEnter}));
  EXPECT_TRUE(state.confirm_held);
  EXPECT_FALSE(state.confirm_pressed);
  // The frame without keys ends the hold, so that Space begins a new press instead of continuing
  // the one Enter began.
  ComputeInputState(state, Keys({}));
  ComputeInputState(state, Keys({kSpace}));
  EXPECT_TRUE(state.confirm_pressed);
}

// Directions are numbered as on a numeric keypad, with 5 for none: down and left give 1, up and
// right give 9. Opposite keys cancel out to 5. On the stick, negative x is left and negative y is
// up, so (-800, -900) gives 7, while an x of 300 is too weak to count.
TEST(InputState, DirectionsByKeysPadCrossAndStick) {
  struct Case {
    RawInput raw;
    int32_t eight_way;
  };
  RawInput stick_up_left;
  stick_up_left.pad_x = -800;
  stick_up_left.pad_y = -900;
  RawInput cross_right;
  cross_right.pad_buttons = 1u << 14;
  RawInput weak_stick;
  weak_stick.pad_x = 300;
  const Case cases[] = {
      {Keys({}), 5},
      {Keys({kDown}), 2},
      {Keys({kLeft}), 4},
      {Keys({kRight}), 6},
      {Keys({kUp}), 8},
      {Keys({kDown, kLeft}), 1},
      {Keys({kDown, kRight}), 3},
      {Keys({kUp, kLeft}), 7},
      {Keys({kUp, kRight}), 9},
      {Keys({kLeft, kRight}), 5},
      {stick_up_left, 7},
      {cross_right, 6},
      {weak_stick, 5},
  };
  for (const Case& c : cases) {
    InputState state;
    ComputeInputState(state, c.raw);
    EXPECT_EQ(state.direction8, c.eight_way) << c.eight_way;
  }
}

TEST(InputState, TheFourWayDirectionIsTheHeldOnePressedLast) {
  InputState state;
  ComputeInputState(state, Keys({kDown}));
  EXPECT_EQ(state.direction4, 2);
  EXPECT_EQ(state.direction_pressed, 2);
  // Down is still held here, so the eight-way direction would be 3; the four-way one has to choose
  // and takes the newcomer, 6.
  ComputeInputState(state, Keys({kDown, kRight}));
  EXPECT_EQ(state.direction4, 6);
  ComputeInputState(state, Keys({kDown, kRight}));
  EXPECT_EQ(state.direction4, 6);
  // With no new press this field is 0, whereas the held direction rests at 5.
  EXPECT_EQ(state.direction_pressed, 0);
  ComputeInputState(state, Keys({kDown}));  // right let go: back to the one still held
  EXPECT_EQ(state.direction4, 2);
  ComputeInputState(state, Keys({}));
  EXPECT_EQ(state.direction4, 5);
}

TEST(InputState, TheMenuDirectionRepeatsAfterTheDelay) {
  InputState state;
  std::vector<int> frames_with_direction;
  // The extra 1 makes the loop reach the frame of the third repeat, which is the last one
  // expected. Frame 0 is the press itself; the first repeat comes after the delay and the later
  // ones after the shorter-named interval each.
  for (int frame = 0; frame < kMenuRepeatDelay + 3 * kMenuRepeatInterval + 1; ++frame) {
    ComputeInputState(state, Keys({kDown}));
    if (state.menu_direction == 2) frames_with_direction.push_back(frame);
  }
  const std::vector<int> expected = {0, kMenuRepeatDelay, kMenuRepeatDelay + kMenuRepeatInterval,
                                     kMenuRepeatDelay + 2 * kMenuRepeatInterval,
                                     kMenuRepeatDelay + 3 * kMenuRepeatInterval};
  EXPECT_EQ(frames_with_direction, expected);
  ComputeInputState(state, Keys({}));
  EXPECT_EQ(state.menu_direction, 0);
}

TEST(InputState, FunctionKeysCountOnlyWhileTheWindowIsActive) {
  InputState state;
  RawInput raw = Keys({kF12, kF5});
  raw.window_active = false;
  ComputeInputState(state, raw);
  EXPECT_FALSE(state.f12_held);
  EXPECT_FALSE(state.function_held[5]);
  // The keys stay down and only the window's activity changes, so the press seen next comes from
  // the window becoming active. The function arrays are indexed by the key's number, 5 for F5 and
  // 12 for F12.
  raw.window_active = true;
  ComputeInputState(state, raw);
  EXPECT_TRUE(state.f12_held);
  EXPECT_TRUE(state.function_pressed[12]) << "held while inactive does not hide the press when it comes back";
  EXPECT_TRUE(state.function_held[5]);
}

TEST(InputState, ADisabledKeyIsNotRead) {
  InputState state;
  state.key_enabled[kZ] = 0;
  ComputeInputState(state, Keys({kZ}));
  EXPECT_FALSE(state.confirm_held);
  // Z is still down from the frame before. Had it counted there, confirm would already be held and
  // Enter would not register as a new press.
  ComputeInputState(state, Keys({kZ, kEnter}));
  EXPECT_TRUE(state.confirm_pressed);
}

TEST(InputState, MouseButtonsAndPosition) {
  InputState state;
  RawInput raw;
  raw.mouse_buttons = 0x01 | 0x02;
  raw.mouse_x = 17;
  raw.mouse_y = 23;
  ComputeInputState(state, raw);
  EXPECT_TRUE(state.mouse_left_pressed);
  EXPECT_TRUE(state.mouse_right_pressed);
  EXPECT_EQ(state.mouse_x, 17);
  EXPECT_EQ(state.mouse_y, 23);
  // The same input again: the button stays held, but its press belonged to the first frame alone.
  ComputeInputState(state, raw);
  EXPECT_TRUE(state.mouse_left_held);
  EXPECT_FALSE(state.mouse_left_pressed);
}

}  // namespace
