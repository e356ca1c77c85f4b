// The message window through the message and close-message commands: typing, key waits, the cursor, closing and
// the interpreter that waits on it.
#include "game/text/message_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/script/command_codes.h"
#include "game/script/event_interpreter.h"
#include "game/text/window_requests.h"
#include "library/graphics/graphics_system.h"
#include "support/files.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

EventCommand Line(std::vector<int32_t> numbers, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.strings = std::move(strings);
  return command;
}

class MessageWindowTest : public TextGame {
 protected:
  void SetUp() override {
    TextGame::SetUp();
    g_TextDrawCalls = &kFixedWidthCalls;
    g_InputState = {};
    CloseMessageWindow();
    g_MessageWindow.openDelay = 0;
    g_MessageWindow.positioned = 0;
    g_SystemState.message_open_delay = 0;
  }
  void TearDown() override {
    CloseMessageWindow();
    g_TextDrawCalls = &kLibraryTextDrawCalls;
    TextGame::TearDown();
  }
  void Frame(bool confirm = false) {
    g_InputState = {};
    g_InputState.confirm_pressed = confirm;
    CommandsThisFrame = 0;
    if (interpreter) interpreter->Update();
    UpdateMessageWindow();
    g_InputState = {};
  }
  void Start(std::vector<EventCommand> script) {
    interpreter = std::make_unique<Game_EventInterpreter>();
    interpreter->Setup(1, script, 3, -1, 0);
  }
  std::unique_ptr<Game_EventInterpreter> interpreter;
};

TEST_F(MessageWindowTest, AnEmptyMessageShowsASpaceThatWaitsForAKeyAndReleasesTheScript) {
  Start({Line({kCommandMessage}, {""}), Line({kCommandMessage}, {"next"})});
  Frame();
  ASSERT_TRUE(g_MessageWindow.isOpen);
  EXPECT_EQ(g_MessageWindow.textBox.text, " ");
  EXPECT_TRUE(g_SceneFlags.messageWindowBusy);
  EXPECT_EQ(g_MessageWindow.textBox.originX, 16);  // the default place on a 640 x 480 screen
  EXPECT_EQ(g_MessageWindow.textBox.originY, 304);
  Frame();
  EXPECT_TRUE(messageTextComplete);
  EXPECT_TRUE(g_MessageWindow.cursorShown);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(g_MessageWindow.isOpen);
  EXPECT_EQ(interpreter->line, 1);
  EXPECT_TRUE(interpreter->waiting);

  Frame(/*confirm=*/true);
  EXPECT_FALSE(g_MessageWindow.isOpen);
  EXPECT_FALSE(interpreter->waiting);
  Frame();  // the script goes on; the next message opens in the update after the close
  EXPECT_TRUE(g_MessageWindow.isOpen);
  EXPECT_EQ(g_MessageWindow.textBox.text, "next");
}

TEST_F(MessageWindowTest, TypingFollowsTheSpeedHoldsAtKeyWaitsAndNeverPassesItsCap) {
  g_SystemState.message_typing_speed = 60;  // two units an update
  g_GameSettings.frames_per_update = 2;     // four
  Start({Line({kCommandMessage}, {"abcdef" + Marker(15) + "ghijkl"})});
  Frame();
  Frame();
  EXPECT_EQ(g_MessageWindow.textBox.typingProgress, 4);
  DrawMessageWindow();
  Frame();
  DrawMessageWindow();  // the draw walk reaches the key wait
  ASSERT_TRUE(g_MessageWindow.textBox.keyWaitPending);
  const double held = g_MessageWindow.textBox.typingProgress;
  Frame();
  EXPECT_EQ(g_MessageWindow.textBox.typingProgress, held);
  EXPECT_TRUE(g_MessageWindow.cursorShown);
  Frame(/*confirm=*/true);  // the key goes on with the text, it does not close
  EXPECT_FALSE(g_MessageWindow.textBox.keyWaitPending);
  EXPECT_TRUE(g_MessageWindow.isOpen);
  Frame();
  EXPECT_GT(g_MessageWindow.textBox.typingProgress, held);

  g_MessageWindow.textBox.typingSpeed = 1e12;
  Frame();
  EXPECT_EQ(g_MessageWindow.textBox.typingProgress, 50000000.0);
}

TEST_F(MessageWindowTest, CloseRequestsAndAutoCloseEndTheMessage) {
  Start({Line({kCommandMessage}, {"a long text that is still typing"}), Line({kCommandCloseMessage})});
  Frame();
  Frame();
  ASSERT_TRUE(g_MessageWindow.isOpen);
  messageCloseRequest = 1;
  Frame();
  EXPECT_FALSE(g_MessageWindow.isOpen);
  EXPECT_FALSE(interpreter->waiting);

  // While a choice follows the message, the request waits for the answer.
  pendingMessageText = "hi";
  choiceFollowsMessage = 1;
  Frame();
  messageCloseRequest = 1;
  Frame();
  EXPECT_TRUE(g_MessageWindow.isOpen);
  CloseMessageWindow();

  Start({Line({kCommandMessage}, {"ab" + Marker(16)})});
  for (int i = 0; i < 5; ++i) {
    Frame();
    DrawMessageWindow();
  }
  EXPECT_FALSE(g_MessageWindow.isOpen);
}

TEST_F(MessageWindowTest, ACloseRequestWithNoMessageOpenDoesNotCloseTheNextOne) {
  Start({Line({kCommandCloseMessage}), Line({kCommandMessage}, {"shown until a key"})});
  Frame();  // The close request, then the message, which opens
  for (int i = 0; i < 5; ++i) {
    Frame();
    ASSERT_TRUE(g_MessageWindow.isOpen) << i;
  }
  Frame(/*confirm=*/true);
  EXPECT_FALSE(g_MessageWindow.isOpen);

  Start({Line({kCommandCloseMessage})});
  Frame();
  Frame();
  Start({Line({kCommandMessage}, {"a later one"})});
  for (int i = 0; i < 5; ++i) {
    Frame();
    ASSERT_TRUE(g_MessageWindow.isOpen) << i;
  }
}

TEST_F(MessageWindowTest, ASavedMessagePositionAtTheEndsOfTheIntRangeIsScaledWithoutWrapping) {
  g_GameSettings.screen_scale = 2;
  g_SystemState.message_x = INT32_MAX;
  g_SystemState.message_y = INT32_MIN;
  Start({Line({kCommandMessage}, {"far away"})});
  Frame();
  ASSERT_TRUE(g_MessageWindow.isOpen);
  EXPECT_EQ(g_MessageWindow.textBox.originX, static_cast<float>(INT32_MAX));  // held to the int range
  EXPECT_EQ(g_MessageWindow.textBox.originY, static_cast<float>(INT32_MIN));
  g_GameSettings.screen_scale = 1;
  g_SystemState.message_x = g_SystemState.message_y = -1;
}

TEST_F(MessageWindowTest, AnInterpreterDestroyedWhileItsMessageIsOpenIsNotWrittenTo) {
  Start({Line({kCommandMessage}, {"hello"})});
  Frame();
  interpreter.reset();
  EXPECT_EQ(waitingInterpreter.get(), nullptr);
  for (int i = 0; i < 10; ++i) Frame(true);
  EXPECT_FALSE(g_MessageWindow.isOpen);
}

TEST_F(MessageWindowTest, TheCursorCyclesItsPatternsEveryFiveFramesBelowTheText) {
  // Four 16 x 8 patterns, each a colour of its own.
  const auto image =
      ReZev::testing::MakeBmp(16, 32, [](int, int y) { return static_cast<uint32_t>(0x204060 + (y / 8) * 0x300000); });
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{image}));
  SetDatabaseType(10, {{4}}, {"cursor.bmp"});
  LoadMessageCursorGraphic();
  ASSERT_TRUE(g_MessageWindow.cursorLoaded);
  EXPECT_EQ(g_MessageWindow.cursorRows, 4);

  g_GameSettings.screen_width = 320;
  g_GameSettings.screen_height = 240;
  g_SystemState.key_wait_cursor_x = 100;
  pendingMessageText = " ";
  std::vector<uint32_t> seen;
  const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
  for (int frame = 0; frame < 21; ++frame) {
    Frame();
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawMessageWindow();
    if (!g_MessageWindow.cursorShown) continue;
    // Left edge at 100 - 16 / 2, top at 240 x 14.2 / 15.
    uint32_t v;
    std::memcpy(&v, screen.Pixels + 227 * screen.Store->Pitch + 4 * 92, 4);
    seen.push_back(v & 0xFFFFFF);
  }
  ASSERT_GE(seen.size(), 20u);
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    const int pattern = static_cast<int>((g_MessageWindow.cursorFrame - (seen.size() - 1 - i) + 20) % 20) / 5;
    // The software renderer draws the cursor at opacity 254 over black.
    const uint32_t colour = 0x204060 + static_cast<uint32_t>(pattern) * 0x300000;
    for (const int shift : {0, 8, 16}) {
      const int expected = static_cast<int>((colour >> shift) & 0xFF) * 254 / 255;
      EXPECT_NEAR(static_cast<int>((seen[i] >> shift) & 0xFF), expected, 1) << i;
    }
  }
}

}  // namespace

namespace {

TEST_F(MessageWindowTest, ASecondScriptsMessageWaitsUntilTheFirstHasClosed) {
  Start({Line({kCommandMessage}, {"first"})});
  Game_EventInterpreter other;
  other.Setup(1, {Line({kCommandMessage}, {"second"})}, 4, -1, 0);
  const auto both = [&](bool confirm) {
    g_InputState = {};
    g_InputState.confirm_pressed = confirm;
    CommandsThisFrame = 0;
    interpreter->Update();
    other.Update();
    UpdateMessageWindow();
  };
  both(false);
  ASSERT_TRUE(g_MessageWindow.isOpen);
  for (int i = 0; i < 10; ++i) both(false);
  EXPECT_EQ(g_MessageWindow.textBox.text, "first");
  EXPECT_EQ(other.line, 0);  // tries again every frame
  both(true);
  both(false);
  both(false);
  EXPECT_EQ(g_MessageWindow.textBox.text, "second");
  EXPECT_TRUE(other.waiting);
}

}  // namespace

namespace {

TEST_F(MessageWindowTest, TheCursorSitsByTheMessagePositionAndTheScreenScale) {
  const auto image = ReZev::testing::MakeBmp(16, 32, [](int, int) { return 0x40C080u; });
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{image}));
  SetDatabaseType(10, {{4}}, {"cursor.bmp"});
  LoadMessageCursorGraphic();
  ASSERT_TRUE(g_MessageWindow.cursorLoaded);
  g_GameSettings.screen_width = 320;
  g_GameSettings.screen_height = 240;  // window pixels, whatever the scale
  g_SystemState.key_wait_cursor_x = 60;

  struct Case {
    int scale, message_y, offset;
    int left, top, right, bottom;  // the lit rectangle on the 320 x 240 screen, right and bottom excluded
  };
  // Left at the centre less half the width; by default 14.2 / 15 of the height down (at scale 2 only x is
  // scaled there, and the rectangle reaches far below the screen); else the message's y plus the offset, at
  // most 14.5 / 15 of the height and at least 0.
  for (const Case& c :
       {Case{1, -1, 0, 52, 227, 68, 235}, Case{1, 100, 20, 52, 120, 68, 128}, Case{1, 100, 200, 52, 232, 68, 240},
        Case{1, 0, -50, 52, 0, 68, 8}, Case{2, 40, 10, 104, 100, 136, 116}, Case{2, -1, 0, 104, 227, 136, 240},
        // A saved position at the ends of the int range, with the offset carrying it further out.
        Case{1, INT32_MAX, 100, 52, 232, 68, 240}, Case{1, INT32_MIN, -100, 52, 0, 68, 8}}) {
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.message_y = c.message_y;
    g_SystemState.key_wait_cursor_y = static_cast<int16_t>(c.offset);
    g_MessageWindow.cursorShown = 1;
    g_MessageWindow.openDelay = 1;  // no text
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawMessageWindow();
    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    int left = 320, top = 240, right = 0, bottom = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
        if ((v & 0xFFFFFF) == 0) continue;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    }
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({c.left, c.top, c.right, c.bottom}))
        << "scale " << c.scale << ", y " << c.message_y << " + " << c.offset;
  }
}

}  // namespace

namespace {

// A script may place the message anywhere in the int range: the text's origin and the key-wait cursor stay at the
// range's ends, never wrapping to the other side of the screen.
TEST_F(MessageWindowTest, APositionAtTheEndsOfTheIntRangeHoldsTheTextAndTheCursorThere) {
  const auto image = ReZev::testing::MakeBmp(16, 8, [](int, int) { return 0x40C080u; });
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{image}));
  SetDatabaseType(10, {{1}}, {"cursor.bmp"});
  LoadMessageCursorGraphic();
  ASSERT_TRUE(g_MessageWindow.cursorLoaded);
  g_GameSettings.screen_width = 320;
  g_GameSettings.screen_height = 240;
  g_SystemState.key_wait_cursor_x = 60;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

  struct Case {
    int scale, message_x, message_y, offset;
    double origin_x, origin_y;  // the scaled position, held to the int range
    int cursor_top;  // the first lit screen row: the message's y plus the offset, at most 14.5 / 15 of 240 and at
                     // least 0, then scaled; 240 where that is below the screen
  };
  for (const Case& c : {Case{1, kMax, kMax, 20, kMax, kMax, 232}, Case{2, kMax, kMin, -50, kMax, kMin, 0},
                        Case{2, kMin, kMax / 2 + 1, 100, kMin, kMax, 240}, Case{1, 10, kMin, -1, 10, kMin, 0}}) {
    const std::string name = "scale " + std::to_string(c.scale) + " at " + std::to_string(c.message_x) + ", " +
                             std::to_string(c.message_y) + " + " + std::to_string(c.offset);
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.message_x = c.message_x;
    g_SystemState.message_y = c.message_y;
    g_SystemState.key_wait_cursor_y = static_cast<int16_t>(c.offset);
    Start({Line({kCommandMessage}, {"a"})});
    for (int i = 0; i < 3 && !g_MessageWindow.isOpen; ++i) Frame();
    ASSERT_TRUE(g_MessageWindow.isOpen) << name;
    EXPECT_EQ(g_MessageWindow.textBox.originX, static_cast<float>(c.origin_x)) << name;
    EXPECT_EQ(g_MessageWindow.textBox.originY, static_cast<float>(c.origin_y)) << name;

    g_MessageWindow.cursorShown = 1;
    g_MessageWindow.openDelay = 1;  // the cursor alone
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawMessageWindow();
    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    int top = 240;
    for (int y = 0; y < 240 && top == 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
        if ((v & 0xFFFFFF) != 0) top = y;
      }
    }
    EXPECT_EQ(top, c.cursor_top) << name;
    CloseMessageWindow();
  }
}

}  // namespace
