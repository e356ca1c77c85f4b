// The choice window through the script's choice command: the branch results by key and by mouse, disabled choices,
// empty layouts, a choice after a message, and the nine-piece frame and cursor against a Pillow composition.
#include "game/text/choice_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/script/command_codes.h"
#include "game/script/event_interpreter.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "game/text/message_window.h"
#include "game/text/window_requests.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "support/files.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

EventCommand Line(std::vector<int32_t> numbers, uint8_t indent = 0, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.indent = indent;
  command.strings = std::move(strings);
  return command;
}
// v0 = value, inside a choice case.
EventCommand SetV0(int32_t value) { return Line({kCommandSetNumber, call_id::kVariableSet, 0, value, 0, 0, 1}, 1); }

constexpr int32_t kLeftExitBit = 1 << 4, kRightExitBit = 1 << 5, kCloseAnswersBit = 1 << 6;

/// A choice of three whose cases store their branch result in v0.
std::vector<EventCommand> ChoiceScript(int32_t options, int32_t cancel_setting,
                                       std::vector<std::string> choices = {"one", "two", "three"}) {
  std::vector<EventCommand> script{Line({kCommandChoice, 3 | options, cancel_setting}, 0, std::move(choices))};
  for (const int32_t answer : {2, 3, 4, 5, 6, 100, 101, 102, INT32_MIN, INT32_MIN + 1, INT32_MAX}) {
    script.push_back(Line({kCommandChoiceCase, answer}));
    script.push_back(SetV0(answer));
  }
  script.push_back(Line({kCommandEndBranch}));
  return script;
}

class ChoiceWindowTest : public TextGame {
 protected:
  void SetUp() override {
    TextGame::SetUp();
    g_TextDrawCalls = &kFixedWidthCalls;
    g_VariableStore.Resize(100, {10}, 20);
    g_InputState = {};
    CloseMessageWindow();
    CloseChoiceWindow();
    g_ChoiceWindow.openDelay = 0;
    g_MessageWindow.openDelay = 0;
    currentChoice = -1;
  }
  void TearDown() override {
    CloseMessageWindow();
    CloseChoiceWindow();
    g_TextDrawCalls = &kLibraryTextDrawCalls;
    TextGame::TearDown();
  }
  int32_t V0() const { return g_VariableStore.normal[0]; }

  // Draws the open window, fully faded in and without its text, at (x, y) with the content size and one line,
  // the first cursor frame on it, on a cleared software screen.
  static void DrawShownWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t line_top,
                              int32_t line_height) {
    Game_ChoiceWindow& window = g_ChoiceWindow;
    window.isShowing = 1;
    window.fadeEnabled = 1;
    window.fadeAlpha = 255;
    window.blinkAlpha = 255;
    window.openDelay = 1;  // no text
    window.windowX = x;
    window.windowY = y;
    window.contentWidth = width;
    window.contentHeight = height;
    window.selected = 0;
    window.cursorFrame = 0;
    window.textBox.lineTops = {line_top};
    window.textBox.lineHeights = {line_height};
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawChoiceWindow();
  }

  // One frame as the frame loop runs it: the scripts, then the choice window before the message window.
  void Frame(const InputState& input = {}) {
    g_InputState = input;
    CommandsThisFrame = 0;
    if (interpreter) interpreter->Update();
    UpdateChoiceWindow();
    UpdateMessageWindow();
    g_InputState = {};
  }
  // Frames without input until the open choice takes input.
  void UntilResponsive() {
    for (int i = 0; i < 20 && currentChoice == -1; ++i) Frame();
    ASSERT_NE(currentChoice, -1);
  }
  void Start(const std::vector<EventCommand>& script) {
    interpreter = std::make_unique<Game_EventInterpreter>();
    interpreter->Setup(1, script, 3, -1, 0);
    currentChoice = -1;  // as the next update publishes it after a close
  }
  // Starts the script, answers with `input` and lets the script run its case.
  int32_t Answer(const std::vector<EventCommand>& script, const InputState& input) {
    g_VariableStore.normal[0] = -1;
    Start(script);
    UntilResponsive();
    Frame(input);
    Frame();
    EXPECT_FALSE(interpreter->IsRunning());
    return V0();
  }

  std::unique_ptr<Game_EventInterpreter> interpreter;
};

InputState Pressed(void (*set)(InputState&)) {
  InputState input;
  set(input);
  return input;
}

TEST_F(ChoiceWindowTest, KeysGiveTheStatedBranchResults) {
  const auto confirm = Pressed([](InputState& i) { i.confirm_pressed = true; });
  const auto down_then_confirm = Pressed([](InputState& i) {
    i.menu_direction = 2;
    i.confirm_pressed = true;
  });
  const auto up_then_confirm = Pressed([](InputState& i) {
    i.menu_direction = 8;
    i.confirm_pressed = true;
  });
  const auto cancel = Pressed([](InputState& i) { i.cancel_pressed = true; });
  const auto left = Pressed([](InputState& i) { i.left_pressed = true; });
  const auto right = Pressed([](InputState& i) { i.right_pressed = true; });

  EXPECT_EQ(Answer(ChoiceScript(0, 1), confirm), 2);
  EXPECT_EQ(Answer(ChoiceScript(0, 1), down_then_confirm), 3);
  EXPECT_EQ(Answer(ChoiceScript(0, 1), up_then_confirm), 4);  // wraps to the last
  EXPECT_EQ(Answer(ChoiceScript(0, 5), cancel), 5);
  // A cancel setting at the ends of the int range comes back as it was set, without overflowing; but the lowest
  // value is the branch slot's mark of a block already taken, so no case runs for it.
  EXPECT_EQ(Answer(ChoiceScript(0, INT32_MAX), cancel), INT32_MAX);
  EXPECT_EQ(Answer(ChoiceScript(0, INT32_MIN + 1), cancel), INT32_MIN + 1);
  EXPECT_EQ(Answer(ChoiceScript(0, INT32_MIN), cancel), -1);
  EXPECT_EQ(Answer(ChoiceScript(kLeftExitBit, 1), left), 100);
  EXPECT_EQ(Answer(ChoiceScript(kRightExitBit, 1), right), 101);

  // Without the option bits the side keys, and without a cancel setting the cancel key, do nothing.
  for (const InputState& ignored : {left, right, cancel}) {
    g_VariableStore.normal[0] = -1;
    Start(ChoiceScript(0, 1));
    UntilResponsive();
    Frame(ignored);
    EXPECT_TRUE(g_ChoiceWindow.isOpen);
    Frame(confirm);
    Frame();
    EXPECT_EQ(V0(), 2);
  }
}

TEST_F(ChoiceWindowTest, ACloseRequestAnswersWithItsOwnResultOnlyWhenAsked) {
  for (const auto& [options, expected] : {std::pair{kCloseAnswersBit, 102}, std::pair{0, 3}}) {
    g_VariableStore.normal[0] = -1;
    Start(ChoiceScript(options, 1));
    UntilResponsive();
    Frame(Pressed([](InputState& i) { i.menu_direction = 2; }));
    choiceCloseRequest = 1;
    Frame();
    Frame();
    EXPECT_EQ(V0(), expected) << options;
  }

  // A request with no choice open is spent on nothing: the next choice waits for its answer.
  choiceCloseRequest = 1;
  Frame();
  g_VariableStore.normal[0] = -1;
  Start(ChoiceScript(kCloseAnswersBit, 1));
  UntilResponsive();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(V0(), -1);
  EXPECT_TRUE(g_ChoiceWindow.isOpen);
  Frame(Pressed([](InputState& i) { i.confirm_pressed = true; }));
  Frame();
  EXPECT_EQ(V0(), 2);
}

TEST_F(ChoiceWindowTest, TheMouseSelectsTheLineUnderItAndClicksAnswer) {
  g_SystemState.mouse_operation = 1;
  // Widths 30, 30 and 50 at 24 pixels a line: the window is 50 x 72 at (295, 134); the line rectangles start
  // 12 + 1 below each line top and run from x 304 to 347.
  const auto at = [](int x, int y, bool left, bool right) {
    InputState input;
    input.mouse_x = x;
    input.mouse_y = y;
    input.mouse_left_pressed = left;
    input.mouse_right_pressed = right;
    return input;
  };
  EXPECT_EQ(Answer(ChoiceScript(0, 1), at(320, 180, true, false)), 3);
  EXPECT_EQ(Answer(ChoiceScript(0, 1), at(320, 205, true, false)), 4);
  EXPECT_EQ(Answer(ChoiceScript(0, 6), at(320, 180, false, true)), 6);
  // Outside every line the click answers the selection, which stays where it was.
  EXPECT_EQ(Answer(ChoiceScript(0, 1), at(350, 180, true, false)), 2);

  // A right click without a cancel setting does nothing; hovering moves the selection.
  Start(ChoiceScript(0, 1));
  UntilResponsive();
  Frame(at(320, 205, false, true));
  EXPECT_TRUE(g_ChoiceWindow.isOpen);
  EXPECT_EQ(currentChoice, 2);
}

// With 16-pixel tiles the line rectangles end 9 pixels short of the window's right edge less 6: the window is at
// x 135 (16 x 10 - 50 / 2), so they run to x 170. That holds for every option byte the game reads as 16.
TEST_F(ChoiceWindowTest, TheMouseRectanglesFollowTheTileSizeTheGameRunsAt) {
  g_SystemState.mouse_operation = 1;
  g_GameSettings.tile_size = 16;
  const auto click = [](int x) {
    InputState input;
    input.mouse_x = x;
    input.mouse_y = 180;
    input.mouse_left_pressed = true;
    return input;
  };
  for (const uint8_t option : {16, 0, 200}) {
    g_BasicGameData.options[0] = option;
    EXPECT_EQ(Answer(ChoiceScript(0, 1), click(160)), 3) << int{option};
    EXPECT_EQ(Answer(ChoiceScript(0, 1), click(175)), 2) << int{option};  // Past the end: the selection answers.
  }
}

TEST_F(ChoiceWindowTest, EmptyChoicesAreSkippedAndAnEmptyLayoutAnswersTheCancelSetting) {
  const auto down = Pressed([](InputState& i) { i.menu_direction = 2; });
  const auto up = Pressed([](InputState& i) { i.menu_direction = 8; });
  for (const InputState& move : {down, up}) {
    Start(ChoiceScript(0, 1, {"one", "", "three"}));
    UntilResponsive();
    Frame(move);
    EXPECT_EQ(currentChoice, 2);
    CloseChoiceWindow();
  }

  // An empty layout answers at once, yet the window counts out its open delay before it goes. Its selection is
  // the cancel answer, which names no line: no cursor is drawn for it, even without a frame to wait for.
  const auto cursor = ReZev::testing::MakeBmp(24, 24, [](int, int) { return 0xC08040u; });
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{cursor}));
  SetDatabaseType(10, {{1}, {1}, {1}}, {"", "", "cursor.bmp"});
  LoadWindowSkinGraphics();
  ASSERT_TRUE(g_ChoiceWindow.cursorLoaded);
  g_SystemState.choice_frame_mode = 0;
  g_VariableStore.normal[0] = -1;
  Start(ChoiceScript(0, 5, {"", "", ""}));
  for (int i = 0; i < 5 && !g_ChoiceWindow.isShowing; ++i) Frame();
  ASSERT_TRUE(g_ChoiceWindow.isShowing);
  EXPECT_FALSE(g_ChoiceWindow.isOpen);
  EXPECT_EQ(g_ChoiceWindow.selected, 3);
  const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
  for (int frame = 0; frame < 8 && g_ChoiceWindow.isShowing; ++frame) {
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawChoiceWindow();
    int lit = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
        lit += (v & 0xFFFFFF) != 0;
      }
    }
    EXPECT_EQ(lit, 0) << frame;
    Frame();
  }
  EXPECT_FALSE(g_ChoiceWindow.isShowing);
  EXPECT_EQ(V0(), 5);
}

TEST_F(ChoiceWindowTest, AChoiceAfterAMessageWaitsForItsTextAndClosesItWhenAnswered) {
  g_SystemState.message_typing_speed = 30;  // one unit an update
  g_SystemState.message_open_delay = 0;
  g_VariableStore.normal[0] = -1;
  std::vector<EventCommand> script = ChoiceScript(0, 1);
  script.insert(script.begin(), Line({kCommandMessage}, 0, {"abcdef"}));
  Start(script);
  Frame();
  ASSERT_TRUE(g_MessageWindow.isOpen);
  EXPECT_TRUE(choiceFollowsMessage);
  for (int i = 0; i < 20 && !messageTextComplete; ++i) {
    EXPECT_FALSE(g_ChoiceWindow.isOpen) << i;  // no typing or answers before the message is typed
    Frame();
  }
  ASSERT_TRUE(messageTextComplete);
  Frame(Pressed([](InputState& i) { i.confirm_pressed = true; }));
  EXPECT_TRUE(g_MessageWindow.isOpen);  // the decide key does not close a message that a choice follows
  UntilResponsive();
  EXPECT_TRUE(g_MessageWindow.isOpen);
  EXPECT_FALSE(g_MessageWindow.cursorShown);
  Frame(Pressed([](InputState& i) {
    i.menu_direction = 2;
    i.confirm_pressed = true;
  }));
  EXPECT_FALSE(g_MessageWindow.isOpen);  // closed in the update after the answer
  Frame();
  EXPECT_EQ(V0(), 3);
}

TEST_F(ChoiceWindowTest, AnInterpreterDestroyedWhileItWaitsIsNotWrittenTo) {
  Start(ChoiceScript(0, 1));
  UntilResponsive();
  interpreter.reset();  // a page refresh or a map change let it go
  EXPECT_EQ(choiceInterpreter.get(), nullptr);
  Frame(Pressed([](InputState& i) { i.confirm_pressed = true; }));
  EXPECT_FALSE(g_ChoiceWindow.isOpen);
}

// The frame and cursor pieces are solid colours, so stretching cannot blur them: the composition is exact, up to
// the rounding of a blend.
TEST_F(ChoiceWindowTest, FrameAndCursorMatchANinePieceComposition) {
  const auto piece_colour = [](int base) {
    return
        [base](int x, int y) { return static_cast<uint32_t>(base + (y / 8) * 0x30 + (x / 8) * 0x300000 + 0x101010); };
  };
  const auto skin = ReZev::testing::MakeBmp(24, 24, piece_colour(0x002000));
  const auto cursor = ReZev::testing::MakeBmp(
      24, 48, [](int x, int y) { return static_cast<uint32_t>(0x800000 + (x / 8) * 0x2000 + (y / 8) * 0x18 + 0x40); });
  test::WriteFile("Data/skin.bmp", std::as_bytes(std::span{skin}));
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{cursor}));
  SetDatabaseType(10, {{1}, {1}, {2}}, {"", "skin.bmp", "cursor.bmp"});
  LoadWindowSkinGraphics();
  ASSERT_TRUE(g_ChoiceWindow.skinLoaded);
  ASSERT_EQ(g_ChoiceWindow.cursorGraphs.size(), 1u + 18u);
  EXPECT_EQ(g_ChoiceWindow.cursorPieceHeight, 8);

  g_SystemState.choice_margin_x = 8;
  g_SystemState.choice_margin_y = 6;
  struct Case {
    int version, tile, scale;
    int fade, blink, cursor_blend;  // frame opacity, cursor opacity, the cursor's blend setting
  };
  // Each game-data era and tile-size class places the frame and the cursor by its own table; the screen scale
  // multiplies every rectangle and shrinks the newer cursor's overhang; a fading frame blends and hides the
  // cursor; the cursor blends by its own setting at its blink opacity.
  for (const Case& c : {Case{230, 32, 1, 255, 255, 0}, Case{229, 48, 1, 255, 255, 0}, Case{228, 40, 1, 255, 255, 0},
                        Case{220, 40, 1, 255, 255, 0}, Case{220, 32, 1, 255, 255, 0}, Case{210, 16, 1, 255, 255, 0},
                        Case{230, 32, 2, 255, 255, 0}, Case{220, 48, 2, 255, 255, 0}, Case{230, 32, 1, 128, 255, 0},
                        Case{230, 32, 1, 255, 200, 0}, Case{220, 32, 1, 255, 150, 1}}) {
    const std::string name = std::to_string(c.version) + " with " + std::to_string(c.tile) + "-pixel tiles at scale " +
                             std::to_string(c.scale) + ", frame " + std::to_string(c.fade) + ", cursor " +
                             std::to_string(c.blink) + " blend " + std::to_string(c.cursor_blend);
    g_BasicGameData.version = static_cast<uint16_t>(c.version);
    g_GameSettings.tile_size = c.tile;
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.choice_cursor_blend = c.cursor_blend;
    Game_ChoiceWindow& window = g_ChoiceWindow;
    window.isShowing = 1;
    window.fadeEnabled = 1;
    window.fadeAlpha = c.fade;
    window.blinkAlpha = c.blink;
    window.openDelay = 1;  // no text
    window.windowX = 40;
    window.windowY = 30;
    window.contentWidth = 100;
    window.contentHeight = 50;
    window.selected = 1;
    window.cursorFrame = 7;  // the second cursor frame
    window.textBox.lineTops = {0, 10};
    window.textBox.lineHeights = {24, 20};
    ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0);
    DrawChoiceWindow();

    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    std::string pixels;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
        pixels += std::to_string(v & 0xFFFFFF) + ' ';
      }
    }
    test::WriteFile("screen.txt", pixels);
    const std::string result =
        test::RunPython("version, tile, s, fade, blink, cursor_blend = " + std::to_string(c.version) + ", " +
                        std::to_string(c.tile) + ", " + std::to_string(c.scale) + ", " + std::to_string(c.fade) + ", " +
                        std::to_string(c.blink) + ", " + std::to_string(c.cursor_blend) + R"(
from PIL import Image
skin = Image.open('Data/skin.bmp').convert('RGB')
cursor = Image.open('Data/cursor.bmp').convert('RGB')
out = Image.new('RGB', (320, 240))
def blend(dst, src, mode, a):
    if mode == 'alpha':
        return tuple((s * a + d * (255 - a)) // 255 for s, d in zip(src, dst))
    if mode == 'add':
        return tuple(min(255, d + s * a // 255) for s, d in zip(src, dst))
    return src
def nine(image, top, w, h, L, T, R, B, mode, a):
    # pieces in row order; drawn corners first, then edges and centre, then the bottom row; every corner x s
    pieces = [image.crop((c * w, top + r * h, c * w + w, top + r * h + h)) for r in range(3) for c in range(3)]
    boxes = [(0, L, T, L + w, T + h), (2, R - w, T, R, T + h), (1, L + w, T, R - w, T + h),
             (3, L, T + h, L + w, B - h), (5, R - w, T + h, R, B - h), (4, L + w, T + h, R - w, B - h),
             (6, L, B - h, L + w, B), (8, R - w, B - h, R, B), (7, L + w, B - h, R - w, B)]
    for index, x1, y1, x2, y2 in boxes:
        x1, y1, x2, y2 = x1 * s, y1 * s, x2 * s, y2 * s
        if x2 > x1 and y2 > y1:
            piece = pieces[index].resize((x2 - x1, y2 - y1), Image.NEAREST)
            for py in range(y2 - y1):
                for px in range(x2 - x1):
                    at = (x1 + px, y1 + py)
                    out.putpixel(at, blend(out.getpixel(at), piece.getpixel((px, py)), mode, a))
x, y, width, height, mx, my = 40, 30, 100, 50, 8, 6
y0, h = 10, 20  # the selected line
z = {48: 3, 40: 2, 32: 1}.get(tile, 0)
if version >= 230:
    frame = (x, y, x + width + 2 * mx, y + height + 2 * my)
    a, b = min(mx, 4) // s, 3 // s
    box = (x + mx - a, y + my + y0 - b, x + width + mx + a, y + my + y0 + h + b)
else:
    bottom = [-10, 2, 8, 12] if version >= 228 else [-10, 2, 2, 12]
    frame = (x - 1 if z == 0 else x, y, x + width + [-8, 3, 13, 16][z], y + height + bottom[z])
    t1, t2 = tile * 4 // 10, tile * 2 // 10
    box = (x + t1 + t2 + [-3, -8, -8, -13][z], y + y0 + t1 + (1 if z == 0 else 0),
           x + width - t1 + [-9, 3, 13, 21][z], y + y0 + h + t1 + 3)
nine(skin, 0, 8, 8, *frame, 'none' if fade == 255 else 'alpha', fade)
if fade == 255:  # a frame still fading in shows no cursor
    nine(cursor, 24, 8, 8, *box, ['alpha', 'add'][cursor_blend], blink)  # cursor frame 1 starts 24 rows down
got = [int(v) for v in open('screen.txt').read().split()]
def near(value, pixel):
    return all(abs((value >> shift & 255) - channel) <= 2 for shift, channel in zip((16, 8, 0), pixel))
bad = [(i % 320, i // 320) for i, pixel in enumerate(out.getdata()) if not near(got[i], pixel)]
print(len(bad), bad[:5])
)");
    EXPECT_EQ(result, "0 []\n") << name;
  }
}

}  // namespace

namespace {

TEST_F(ChoiceWindowTest, AFrameAndCursorAtTheEndsOfTheIntRangeStayOffTheScreen) {
  const auto plain = ReZev::testing::MakeBmp(24, 24, [](int, int) { return 0x808080u; });
  test::WriteFile("Data/skin.bmp", std::as_bytes(std::span{plain}));
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{plain}));
  SetDatabaseType(10, {{1}, {1}, {1}}, {"", "skin.bmp", "cursor.bmp"});
  LoadWindowSkinGraphics();
  ASSERT_TRUE(g_ChoiceWindow.skinLoaded);
  ASSERT_TRUE(g_ChoiceWindow.cursorLoaded);
  g_SystemState.choice_margin_x = 8;
  g_SystemState.choice_margin_y = 6;
  struct Case {
    int version, tile, scale, x, y;
  };
  // A saved place puts the window just inside an end of the range, where its far edges (and an older tile
  // class's one pixel to the left) would wrap round to the other end and across the screen.
  for (const Case& c :
       {Case{230, 32, 1, INT32_MAX - 50, 30}, Case{230, 32, 2, INT32_MAX / 2, 30}, Case{230, 32, 1, 40, INT32_MAX - 30},
        Case{220, 16, 1, INT32_MIN, 30}, Case{230, 32, 2, INT32_MIN / 2 - 1, 30}}) {
    g_BasicGameData.version = static_cast<uint16_t>(c.version);
    g_GameSettings.tile_size = c.tile;
    g_GameSettings.screen_scale = c.scale;
    DrawShownWindow(c.x, c.y, 100, 50, 0, 24);
    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    int lit = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t v;
        std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
        lit += (v & 0xFFFFFF) != 0;
      }
    }
    EXPECT_EQ(lit, 0) << c.version << " at " << c.x << ',' << c.y << " scale " << c.scale;
  }
}

TEST_F(ChoiceWindowTest, WithoutAFrameTheCursorShowsAtOnceAndItBlinksBetween185And255) {
  g_SystemState.choice_frame_mode = 0;
  Start(ChoiceScript(0, 1));
  UntilResponsive();
  EXPECT_EQ(g_ChoiceWindow.fadeEnabled, 0);
  EXPECT_EQ(g_ChoiceWindow.fadeAlpha, 0);  // no frame is ever drawn; the cursor does not wait for one

  int lowest = 255, highest = 0;
  for (int i = 0; i < 140; ++i) {
    Frame();
    lowest = std::min(lowest, g_ChoiceWindow.blinkAlpha);
    highest = std::max(highest, g_ChoiceWindow.blinkAlpha);
  }
  // Stepping 3 of 140 an update, the phase meets every value in 140 updates: both ends of the blink.
  EXPECT_EQ(lowest, 185);
  EXPECT_EQ(highest, 255);
}

}  // namespace

namespace {

TEST_F(ChoiceWindowTest, TheWindowIsPlacedByItsSettingsAndItsTextByTheDataVersion) {
  g_SystemState.choice_margin_x = 8;
  g_SystemState.choice_margin_y = 6;
  struct Case {
    uint16_t version;
    int scale, x, y;
    int window_x, window_y, width, height;
    float origin_x, origin_y;
  };
  // Choices 30, 30 and 50 wide on 24-pixel lines. By default the window is centred on x = 10 tiles and y =
  // 170 / scale; older data adds 26 to the content and puts the text 2 pixels inside 4 / 10 of a tile.
  for (const Case& c :
       {Case{230, 1, -1, -1, 295, 134, 50, 72, 303, 140}, Case{220, 1, -1, -1, 282, 121, 76, 98, 296, 135},
        Case{230, 2, 100, 50, 88, 50, 25, 72, 192, 112}, Case{230, 2, -1, -1, 308, 49, 25, 72, 632, 110},
        // A saved place at the ends of the int range: the window stays there and its text follows, unwrapped and
        // held to the int range.
        Case{230, 2, INT32_MAX, INT32_MIN, INT32_MAX - 12, INT32_MIN, 25, 72, static_cast<float>(INT32_MAX),
             static_cast<float>(INT32_MIN)},
        Case{230, 2, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 25, 72, static_cast<float>(INT32_MIN),
             static_cast<float>(INT32_MAX)}}) {
    g_BasicGameData.version = c.version;
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.choice_x = c.x;
    g_SystemState.choice_y = c.y;
    Start(ChoiceScript(0, 1));
    for (int i = 0; i < 5 && !g_ChoiceWindow.isOpen; ++i) Frame();
    const Game_ChoiceWindow& window = g_ChoiceWindow;
    ASSERT_TRUE(window.isOpen);
    EXPECT_EQ(std::vector<int>({window.windowX, window.windowY, window.contentWidth, window.contentHeight}),
              std::vector<int>({c.window_x, c.window_y, c.width, c.height}))
        << c.version << " at scale " << c.scale;
    EXPECT_EQ(window.textBox.originX, c.origin_x);
    EXPECT_EQ(window.textBox.originY, c.origin_y);
    CloseChoiceWindow();
  }
}

TEST_F(ChoiceWindowTest, TheStartingCursorIsTakenOnceClampedAndMovedOffADisabledChoice) {
  struct Case {
    int32_t start;
    std::vector<std::string> choices;
    int32_t selected;
  };
  for (const Case& c :
       {Case{1, {"one", "two", "three"}, 1}, Case{7, {"one", "two", "three"}, 2}, Case{-3, {"one", "two", "three"}, 0},
        Case{1, {"one", "", "three"}, 2}, Case{2, {"one", "two", ""}, 0}}) {
    g_SystemState.choice_cursor = c.start;
    Start(ChoiceScript(0, 1, c.choices));
    UntilResponsive();
    EXPECT_EQ(currentChoice, c.selected) << c.start;
    EXPECT_EQ(g_SystemState.choice_cursor, 0);
    CloseChoiceWindow();
  }
}

TEST_F(ChoiceWindowTest, AfterAMessageTheChoiceWaitsTheMessageOpenDelayAndAnOpaqueFrameShortensIt) {
  g_SystemState.message_open_delay = 10;
  pendingMessageText = " ";
  choiceFollowsMessage = 1;
  UpdateMessageWindow();  // the message opens and waits its own delay
  for (int i = 0; i < 10; ++i) UpdateMessageWindow();
  UpdateMessageWindow();  // the space is typed: the choice may open
  ASSERT_TRUE(messageTextComplete);
  pendingChoiceText = "a\nb";
  choiceCount = 2;
  UpdateChoiceWindow();
  ASSERT_TRUE(g_ChoiceWindow.isOpen);
  EXPECT_EQ(g_ChoiceWindow.openDelay, 10);
  g_ChoiceWindow.fadeAlpha = 255;
  UpdateMessageWindow();
  UpdateChoiceWindow();
  EXPECT_EQ(g_ChoiceWindow.openDelay, 7);  // one update and two more while the frame is opaque
}

}  // namespace

namespace {

TEST_F(ChoiceWindowTest, ACursorTooShortForItsRowsIsReportedAndTheChoiceStillAnswers) {
  const auto cursor = ReZev::testing::MakeBmp(24, 24, [](int, int) { return 0xC08040u; });
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{cursor}));
  // 27 piece rows in 24 pixels, and counts that would fill the handle table with empty pieces or overflow.
  for (const int32_t rows : {9, 100000, std::numeric_limits<int32_t>::max()}) {
    SetDatabaseType(10, {{1}, {1}, {rows}}, {"", "", "cursor.bmp"});
    g_InputState.confirm_pressed = true;  // the error screen is confirmed at once
    std::filesystem::remove("Game_ErrorLog.txt");
    const int handles = ReZev::GetGraphHandleCount();
    LoadWindowSkinGraphics();
    g_InputState = {};
    EXPECT_TRUE(g_ChoiceWindow.cursorLoaded) << rows;
    EXPECT_EQ(g_ChoiceWindow.cursorPieceHeight, 0) << rows;
    EXPECT_LE(ReZev::GetGraphHandleCount(), handles + 1) << rows;  // the whole image, and no piece
    const std::string log = ErrorLog();
    for (const char* line : {"システムデータベース タイプ10「ウィンドウ画像」、データ2の",
                             "選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！",
                             "「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"}) {
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
  }
  g_SystemState.choice_frame_mode = 0;
  g_VariableStore.normal[0] = -1;
  Start(ChoiceScript(0, 1));
  UntilResponsive();
  for (int i = 0; i < 50; ++i) {  // every animation frame of the cursor
    Frame();
    DrawChoiceWindow();
  }
  Frame(Pressed([](InputState& i) { i.confirm_pressed = true; }));
  Frame();
  EXPECT_EQ(V0(), 2);
}

}  // namespace

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A script may place the window and set its margins anywhere in the int range: the window and its text stay at
// the range's ends rather than wrapping to the other side.
TEST_F(ChoiceWindowTest, APlaceOrMarginAtTheEndsOfTheIntRangeHoldsTheWindowAndItsTextThere) {
  g_SystemState.mouse_operation = 1;
  struct Case {
    uint16_t version;
    int scale, x, y, margin_x, margin_y;
    int window_x, window_y;
    double origin_x, origin_y;
  };
  // Choices 30, 30 and 50 wide on 24-pixel lines: 50 wide (25 at scale 2), 76 for older data.
  for (const Case& c : {Case{230, 1, kMin, kMin, 8, 6, kMin, kMin, kMin + 8.0, kMin + 6.0},
                        Case{230, 1, 100, 50, kMax, kMax, 75, 50, kMax, kMax},
                        Case{230, 2, kMax, kMax, 8, 6, kMax - 12, kMax, kMax, kMax},
                        Case{230, 1, kMin, -1, kMin, kMin, kMin, 134, kMin, 134.0 + kMin},
                        Case{220, 1, kMax, kMax, kMin, kMin, kMax - 38, kMax, kMax - 24.0, kMax}}) {
    const std::string name = std::to_string(c.version) + " at scale " + std::to_string(c.scale) + ", " +
                             std::to_string(c.x) + ", " + std::to_string(c.y) + " margins " +
                             std::to_string(c.margin_x) + ", " + std::to_string(c.margin_y);
    g_BasicGameData.version = c.version;
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.choice_x = c.x;
    g_SystemState.choice_y = c.y;
    g_SystemState.choice_margin_x = c.margin_x;
    g_SystemState.choice_margin_y = c.margin_y;
    Start(ChoiceScript(0, 1));
    for (int i = 0; i < 5 && !g_ChoiceWindow.isOpen; ++i) Frame();
    const Game_ChoiceWindow& window = g_ChoiceWindow;
    ASSERT_TRUE(window.isOpen) << name;
    EXPECT_EQ(std::vector<int>({window.windowX, window.windowY}), std::vector<int>({c.window_x, c.window_y})) << name;
    EXPECT_EQ(window.textBox.originX, static_cast<float>(c.origin_x)) << name;
    EXPECT_EQ(window.textBox.originY, static_cast<float>(c.origin_y)) << name;
    UntilResponsive();
    Frame();  // the mouse, at the screen's corner, is over no line
    EXPECT_TRUE(window.isOpen) << name;
    CloseChoiceWindow();
  }
}

// The text box holds its line records to the int range, so the widest line or the last line's top can stand at its
// end: the content size stays there, with or without the older data's 26 added.
TEST_F(ChoiceWindowTest, LineRecordsAtTheEndOfTheIntRangeHoldTheContentSizeThere) {
  // A 16384-pixel square icon at the largest image size (991231 percent) is 162403287 pixels a side: twenty in a
  // row or in a column pass the int range.
  const std::string huge = Marker(37, Digits(241 * 64 * 64 + 63 * 64 + 63, 3)) + Marker(22, Digits(1, 3));
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 16384;
  g_TextResources.iconHeights[1] = 16384;
  std::string text;
  for (int i = 0; i < 20; ++i) text += huge;
  for (int i = 0; i < 20; ++i) text += "\n" + huge;
  text += "\nb";
  for (const uint16_t version : {230, 220}) {
    g_BasicGameData.version = version;
    pendingChoiceText = text;
    choiceCount = 22;  // a choice a line
    OpenChoiceWindow();
    const Game_ChoiceWindow& window = g_ChoiceWindow;
    ASSERT_EQ(window.textBox.lineTops.size(), 22u) << version;
    ASSERT_EQ(window.textBox.lineTops.back(), kMax) << version;
    ASSERT_EQ(window.textBox.lineHeights.size(), 22u) << version;
    ASSERT_GT(window.textBox.lineHeights.back(), 0) << version;  // so the last choice ends past the range
    EXPECT_EQ(std::vector<int>({window.contentWidth, window.contentHeight}), std::vector<int>({kMax, kMax})) << version;
    CloseChoiceWindow();
  }
  g_TextResources.iconHandles.clear();
  g_TextResources.iconWidths[1] = g_TextResources.iconHeights[1] = 0;
}

// The frame and the cursor are summed from the window's place and size, the margins and the selected line's
// record, each of which can stand at an end of the int range: a window beyond the screen draws nothing there, and
// one that reaches past the range's end keeps its far corners beyond the screen.
TEST_F(ChoiceWindowTest, AFrameOrCursorAtTheEndsOfTheIntRangeStaysOnItsSideOfTheScreen) {
  // Each 8 x 8 piece has its own colour: piece p (0..8 in row order) of the skin, and of the cursor.
  const auto skin_piece = [](int p) { return 0x101010u * static_cast<uint32_t>(1 + p); };
  const auto cursor_piece = [](int p) { return 0xA00000u + 0x000800u * static_cast<uint32_t>(1 + p); };
  const auto skin = ReZev::testing::MakeBmp(24, 24, [&](int x, int y) { return skin_piece(x / 8 + 3 * (y / 8)); });
  const auto cursor = ReZev::testing::MakeBmp(24, 24, [&](int x, int y) { return cursor_piece(x / 8 + 3 * (y / 8)); });
  test::WriteFile("Data/skin.bmp", std::as_bytes(std::span{skin}));
  test::WriteFile("Data/cursor.bmp", std::as_bytes(std::span{cursor}));
  SetDatabaseType(10, {{1}, {1}, {1}}, {"", "skin.bmp", "cursor.bmp"});
  LoadWindowSkinGraphics();
  ASSERT_TRUE(g_ChoiceWindow.skinLoaded);
  ASSERT_TRUE(g_ChoiceWindow.cursorLoaded);

  struct Case {
    uint16_t version;
    int tile, scale, x, y, width, height, margin_x, margin_y, line_top, line_height;
    std::vector<uint32_t> absent;      // colours no screen pixel shows; empty for a blank screen
    int corner_x = -1, corner_y = -1;  // a pixel that shows the frame's top-left piece
  };
  const std::vector<uint32_t> skin_right{skin_piece(2), skin_piece(5), skin_piece(8)};
  const std::vector<uint32_t> cursor_right{cursor_piece(2), cursor_piece(5), cursor_piece(8)};
  const std::vector<uint32_t> cursor_bottom{cursor_piece(6), cursor_piece(7), cursor_piece(8)};
  std::vector<uint32_t> skin_right_and_bottom = skin_right;
  skin_right_and_bottom.insert(skin_right_and_bottom.end(), {skin_piece(6), skin_piece(7)});
  skin_right_and_bottom.insert(skin_right_and_bottom.end(), cursor_right.begin(), cursor_right.end());
  for (const Case& c :
       {Case{230, 32, 1, kMax - 40, 30, 100, 50, 8, 6, 0, 24, {}}, Case{220, 16, 1, kMin, 30, 100, 50, 8, 6, 0, 24, {}},
        Case{230, 32, 2, kMax / 2 + 10, 30, 100, 50, 8, 6, 0, 24, {}},
        Case{230, 32, 1, 40, kMax - 10, 100, 50, 8, 6, kMax, 24, {}},
        Case{220, 48, 1, kMax - 200, 30, 100, 50, 8, 6, kMax, kMax, {}},
        Case{230, 32, 1, 40, 30, 100, 50, kMax, 6, 0, 24, skin_right, 41, 31},
        Case{230, 32, 1, 40, 30, 100, 50, 8, 6, 0, kMax, cursor_bottom, 41, 31},
        Case{230, 32, 2, 40, 30, kMax, kMax, 8, 6, 0, 24, skin_right_and_bottom, 82, 62}}) {
    const std::string name = std::to_string(c.version) + " tile " + std::to_string(c.tile) + " scale " +
                             std::to_string(c.scale) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                             " size " + std::to_string(c.width) + " x " + std::to_string(c.height) + " margins " +
                             std::to_string(c.margin_x) + ", " + std::to_string(c.margin_y) + " line " +
                             std::to_string(c.line_top) + " + " + std::to_string(c.line_height);
    g_BasicGameData.version = c.version;
    g_GameSettings.tile_size = c.tile;
    g_GameSettings.screen_scale = c.scale;
    g_SystemState.choice_margin_x = c.margin_x;
    g_SystemState.choice_margin_y = c.margin_y;
    DrawShownWindow(c.x, c.y, c.width, c.height, c.line_top, c.line_height);

    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    const auto pixel = [&screen](int x, int y) {
      uint32_t v;
      std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
      return v & 0xFFFFFF;
    };
    int lit = 0, far_corners = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        lit += pixel(x, y) != 0;
        far_corners += std::count(c.absent.begin(), c.absent.end(), pixel(x, y)) != 0;
      }
    }
    if (c.absent.empty()) {
      EXPECT_EQ(lit, 0) << name;
    } else {
      EXPECT_EQ(far_corners, 0) << name;
      EXPECT_EQ(pixel(c.corner_x, c.corner_y), skin_piece(0)) << name;
    }
  }
}

}  // namespace
