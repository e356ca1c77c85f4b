// Keys and clicks sent to the X server reach the window's messages and the input state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "library/base/clock.h"
#include "library/base/mersenne_twister.h"
#include "library/system/library.h"
#include "library/window/input.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "platform/window/window.h"
#include "support/files.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

constexpr int kKeyA = 0x1E;
constexpr int kKeyEscape = 0x01;

class WindowOnX : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    (void)ClearQuitRequested();  // A store: always 0.
    g_WindowModuleState.quit = 0;
    g_WindowModuleState.windowed = 1;
    ASSERT_EQ(StartWindowAndSystem(), 0);
    ASSERT_EQ(InitInputSystem(), 0);
    Collect(150);
  }
  void TearDown() override {
    (void)TermInputSystem();                                           // Always 0.
    if (g_WindowModuleState.main_window) (void)TermWindowAndSystem();  // Always 0.
  }

  // Runs the window's messages for a while, keeping what arrived.
  void Collect(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      for (WindowMessage message{}; TakeWindowMessage(&message);) {
        seen_.push_back(message);
        DispatchWindowMessage(&message);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Runs the messages until `code` with `first` has arrived, or two seconds have passed.
  void CollectUntil(uint32_t code, uintptr_t first) {
    for (int i = 0; i < 40 && !Arrived(code, first); ++i) Collect(50);
  }

  bool Arrived(uint32_t code, uintptr_t first) const {
    for (const WindowMessage& message : seen_) {
      if (message.code == code && message.first == first) return true;
    }
    return false;
  }

  // Sends an input action through the X server's test extension, with the pointer over the window.
  void Send(const std::string& action) {
    int x, y;
    platform::GetWindowPosition(x, y);
    test::RunCommand("DISPLAY=" + x_.Name() + " xdotool mousemove " + std::to_string(x + 20) + " " +
                     std::to_string(y + 30) + " " + action);
  }

  test::XDisplay x_{800, 600};
  std::vector<WindowMessage> seen_;
};

TEST_F(WindowOnX, KeyPressArrivesAsKeyCodeAndIsSeenByTheNextRefresh) {
  Send("key a");
  CollectUntil(kMessageKeyUp, kKeyA);
  EXPECT_TRUE(Arrived(kMessageKeyDown, kKeyA));
  EXPECT_TRUE(Arrived(kMessageKeyUp, kKeyA));
  // The press was over before the refresh, yet the frame sees it once.
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  EXPECT_EQ(CheckHitKey(kKeyA), 1);
  EXPECT_EQ(CheckHitKey(kKeyEscape), 0);
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  EXPECT_EQ(CheckHitKey(kKeyA), 0);
}

TEST_F(WindowOnX, AHeldKeyLetGoAndPressedAgainBetweenTwoRefreshesIsSeenAsANewPress) {
  Send("keydown a");
  CollectUntil(kMessageKeyDown, kKeyA);
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  ASSERT_EQ(CheckHitKey(kKeyA), 1);
  // Up and down again before the next refresh, as a quick second press of a slow frame.
  seen_.clear();
  Send("keyup a keydown a");
  CollectUntil(kMessageKeyDown, kKeyA);
  ASSERT_TRUE(Arrived(kMessageKeyUp, kKeyA));
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  EXPECT_EQ(CheckHitKey(kKeyA), 0);
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  EXPECT_EQ(CheckHitKey(kKeyA), 1);
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  EXPECT_EQ(CheckHitKey(kKeyA), 1);     // Still held: no further release is made up.
  Send("keyup a");
}

TEST_F(WindowOnX, ClickArrivesAtItsPlaceInTheClientArea) {
  Send("click 1");
  CollectUntil(kMessageButtonUp, 1);
  bool found = false;
  for (const WindowMessage& message : seen_) {
    if (message.code != kMessageButtonDown || message.first != 1) continue;
    found = true;
    EXPECT_EQ(message.second & 0xFFFF, 20);
    EXPECT_EQ((message.second >> 16) & 0xFFFF, 30);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(Arrived(kMessageButtonUp, 1));
  EXPECT_EQ(GetMouseInput() & kMouseLeft, kMouseLeft);  // Seen once though already released.
  int x = -1, y = -1;
  (void)GetMousePosition(&x, &y);  // Always 0.
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
}

TEST_F(WindowOnX, AWindowOpenedAgainAfterALibraryEndIsNotEnding) {
  (void)TermWindowAndSystem();             // Always 0.
  g_WindowModuleState.library_ending = 1;  // As the library's end leaves it.
  g_WindowModuleState.quit = 0;
  (void)ClearQuitRequested();  // A store: always 0.
  ASSERT_EQ(StartWindowAndSystem(), 0);
  EXPECT_EQ(g_WindowModuleState.library_ending, 0);
}

TEST_F(WindowOnX, TheWindowStartSeedsTheGeneratorWithTheMillisecondCounter) {
  (void)TermWindowAndSystem();  // Always 0.
  g_WindowModuleState.quit = 0;
  (void)ClearQuitRequested();  // A store: always 0.
  const int before = GetMilliSecondCounter();
  ASSERT_EQ(StartWindowAndSystem(), 0);
  const int after = GetMilliSecondCounter();
  const MersenneTwister seeded = GetRandomMT();
  bool found = false;
  for (int ms = before; ms <= after && !found; ++ms) {
    SeedRandomMT(static_cast<uint32_t>(ms));
    found = std::equal(std::begin(seeded.output), std::end(seeded.output), std::begin(GetRandomMT().output));
  }
  EXPECT_TRUE(found) << "no millisecond from " << before << " to " << after << " gives the generator's state";
}

TEST_F(WindowOnX, ClosingTheWindowEndsTheProgram) {
  (void)PostWindowMessage(kMessageClose, 0, 0);  // A full queue drops the message, as the system queue does.
  Collect(50);
  EXPECT_EQ(g_WindowModuleState.main_window, nullptr);
  EXPECT_EQ(g_WindowModuleState.window_destroyed, 1);
  EXPECT_EQ(g_WindowModuleState.quit, 1);
  EXPECT_EQ(GetQuitRequested(), 1);
  EXPECT_FALSE(platform::WindowIsOpen());
}

}  // namespace
}  // namespace ReZev
