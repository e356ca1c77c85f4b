#include "library/window/message_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "library/graphics/screen_mode.h"
#include "library/system/library.h"
#include "library/window/message_box.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "platform/window/window.h"
#include "support/fake_clock.h"

namespace ReZev {
namespace {

int window_token;
std::vector<uint32_t> hooked;
int hook_keeps = 0;

intptr_t RecordingHook(void*, uint32_t message, uintptr_t, intptr_t, int* handled) {
  hooked.push_back(message);
  if (hook_keeps) *handled = 1;
  return 0;
}

class MessageQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetWindowMessages();
    g_WindowModuleState.main_window = &window_token;
    g_WindowModuleState.window_destroyed = 0;
    g_WindowModuleState.quit = 0;
    g_WindowModuleState.deferred_count = 0;
    g_WindowModuleState.deferred_read = 0;
    (void)ClearQuitRequested();  // A store: always 0.
    hooked.clear();
    hook_keeps = 0;
  }
  void TearDown() override {
    (void)SetWindowProcedureHook(nullptr);  // A store: always 0.
    g_WindowModuleState.main_window = nullptr;
    g_LibraryState.in_message_step = 0;
  }

  static void Pump() {
    for (WindowMessage message{}; TakeWindowMessage(&message);) DispatchWindowMessage(&message);
  }
};

TEST_F(MessageQueueTest, HookSeesEveryMessageFirstAndMayKeepItFromTheLibrary) {
  (void)SetWindowProcedureHook(RecordingHook);  // A store: always 0.
  hook_keeps = 1;
  (void)PostWindowMessage(kMessageClose, 0, 0);  // A full queue drops the message, as the system queue does.
  Pump();
  EXPECT_EQ(hooked, std::vector<uint32_t>{kMessageClose});
  EXPECT_EQ(g_WindowModuleState.main_window, &window_token);  // Kept: the window stays.

  hook_keeps = 0;
  (void)PostWindowMessage(kMessageClose, 0, 0);  // A full queue drops the message, as the system queue does.
  Pump();
  EXPECT_EQ(g_WindowModuleState.main_window, nullptr);
  EXPECT_EQ(g_WindowModuleState.quit, 1);
  // The window's end posts the quit message, which the hook sees as well.
  EXPECT_EQ(hooked.back(), kMessageQuit);
}

TEST_F(MessageQueueTest, ActivationInsideTheMessageStepWaitsInTheRing) {
  g_WindowModuleState.active = 1;
  g_LibraryState.in_message_step = 1;
  (void)PostWindowMessage(kMessageActivateApp, 0, 0);  // A full queue drops the message, as the system queue does.
  Pump();
  EXPECT_EQ(g_WindowModuleState.active, 1);
  ASSERT_EQ(g_WindowModuleState.deferred_count, 1);
  EXPECT_EQ(g_WindowModuleState.deferred[0].values[0], 0);

  g_LibraryState.in_message_step = 0;
  (void)PostWindowMessage(kMessageActivateApp, 0, 0);  // A full queue drops the message, as the system queue does.
  Pump();
  EXPECT_EQ(g_WindowModuleState.active, 0);
  g_WindowModuleState.active = 1;
}

TEST_F(MessageQueueTest, MessagesKeepTheirOrderAndAFullQueueRefusesMore) {
  for (int i = 0; i < kWindowMessageCapacity; ++i) ASSERT_TRUE(PostWindowMessage(kMessageNull, i, 0));
  EXPECT_FALSE(PostWindowMessage(kMessageNull, 0, 0));
  for (int i = 0; i < kWindowMessageCapacity; ++i) {
    WindowMessage message{};
    ASSERT_EQ(TakeWindowMessage(&message), 1);
    ASSERT_EQ(message.first, static_cast<uintptr_t>(i));
  }
  WindowMessage message{};
  EXPECT_EQ(TakeWindowMessage(&message), 0);
}

std::vector<std::pair<uint32_t, uintptr_t>> commands;

intptr_t CommandHook(void*, uint32_t message, uintptr_t first, intptr_t, int*) {
  if (message == kMessageSystemCommand || message == kMessageSize) commands.emplace_back(message, first);
  return 0;
}

// Maximising by the window's frame reaches the hook as the system command, then as the size, as it does when the
// program itself asks; restoring likewise.
TEST_F(MessageQueueTest, MaximisingAndRestoringByTheFramePostTheSystemCommandFirst) {
  commands.clear();
  (void)SetWindowProcedureHook(CommandHook);  // A store: always 0.
  PostPlatformEvent({platform::WindowEventKind::Maximised, 0, 0, 0});
  Pump();
  EXPECT_EQ(g_WindowModuleState.maximised, 1);
  PostPlatformEvent({platform::WindowEventKind::Restored, 0, 0, 0});
  Pump();
  EXPECT_EQ(g_WindowModuleState.maximised, 0);
  const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{kMessageSystemCommand, kSystemCommandMaximize},
                                                                {kMessageSize, 2},
                                                                {kMessageSystemCommand, kSystemCommandRestore},
                                                                {kMessageSize, 0}};
  EXPECT_EQ(commands, expected);
}

int timer_calls = 0;
void CountTimer(void*, uint32_t, uintptr_t, uint32_t) { ++timer_calls; }

TEST_F(MessageQueueTest, TimerRunsItsProcedureWhenDueUntilKilled) {
  timer_calls = 0;
  ASSERT_TRUE(SetWindowTimer(7, 10, CountTimer));
  Pump();
  EXPECT_EQ(timer_calls, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Pump();
  EXPECT_EQ(timer_calls, 1);  // One message per check, however late.
  KillWindowTimer(7);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Pump();
  EXPECT_EQ(timer_calls, 1);
}

TEST_F(MessageQueueTest, ATimerGoesOnFiringAcrossTheWrapOfTheMillisecondCounter) {
  ::test::FakeMillisecondClock fake_clock{0x7FFFFFFF - 5};
  // The clock stands still while the queue is emptied, so a timer that is due fires once; a few messages more
  // than that show a timer firing without end.
  const auto pump_a_little = [] {
    WindowMessage message{};
    for (int taken = 0; taken < 8 && TakeWindowMessage(&message); ++taken) DispatchWindowMessage(&message);
  };
  timer_calls = 0;
  ASSERT_TRUE(SetWindowTimer(7, 10, CountTimer));
  pump_a_little();
  EXPECT_EQ(timer_calls, 0);
  for (int period = 1; period <= 3; ++period) {
    fake_clock.Advance(12);  // the counter wraps to 6 in the first period
    pump_a_little();
    EXPECT_EQ(timer_calls, period);
  }
  KillWindowTimer(7);
}

int device_checks = 0, restores = 0, device_ends = 0;

TEST(ActivationChange, ChecksTheDeviceInAWindowAndGivesItUpInAChangedFullScreen) {
  SetWindowGraphicsHooks(
      {[] { return ++device_checks, 0; }, [] { return ++restores, 0; }, [] { return ++device_ends, 0; }});
  g_WindowModuleState.windowed = 1;
  (void)ChangeActiveState(0, 0, 0, 0);  // Always 0.
  EXPECT_EQ(g_WindowModuleState.active, 0);
  (void)ChangeActiveState(1, 0, 0, 0);  // Always 0.
  EXPECT_EQ(g_WindowModuleState.active, 1);
  EXPECT_EQ(device_checks, 1);
  EXPECT_EQ(device_ends, 0);

  g_WindowModuleState.windowed = 0;
  g_ScreenModeSettings.res_mode_in_use = kFullScreenResMaximum;
  g_LibraryState.started = 1;
  (void)ChangeActiveState(0, 0, 0, 0);  // Always 0.
  EXPECT_EQ(device_ends, 1);
  (void)ChangeActiveState(1, 0, 0, 0);  // Always 0.
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(device_checks, 1);
  EXPECT_EQ(g_WindowModuleState.activation_changing, 0);
  g_LibraryState.started = 0;
  g_WindowModuleState.windowed = 1;
  g_ScreenModeSettings.res_mode_in_use = 0;
}

TEST(MessageBox, WithoutADisplayWritesTheTextAndReturnsAtOnce) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMessageBoxW(nullptr, u"保存できません", u"エラー", kMessageBoxYesNo | kMessageBoxIconError),
            kMessageBoxNotShown);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "エラー: 保存できません\n");
}

}  // namespace
}  // namespace ReZev
