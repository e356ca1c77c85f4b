// The main window's start and end, and what the library does when the window gains or loses the focus.
#include "library/window/window_system.h"

#include <string>

#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/base/mersenne_twister.h"
#include "library/base/traced_lock.h"
#include "library/file/file_handle.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_play.h"
#include "library/system/library.h"
#include "library/text/char_code.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "platform/system/cpu.h"
#include "platform/system/machine.h"
#include "platform/window/window.h"

namespace ReZev {

WindowModuleState g_WindowModuleState{.active = 1, .windowed = 1, .scale_x = 1.0, .scale_y = 1.0, .cursor_visible = 1};

namespace {

constexpr int kWindowCreationFailedCode = 0x1010003;
constexpr int kAsyncThreadsFailedCode = 0x1010004;

WindowGraphicsHooks graphics_hooks{};
WindowMovieHooks movie_hooks{};
int com_started = 0;
int main_window_token = 0;  // The main window's handle where the window system gives no number of its own.

[[nodiscard]] WindowModuleState& Window() { return g_WindowModuleState; }

[[nodiscard]] int FailWindowStart() {
  Window().quit = 1;
  (void)SetQuitRequested();  // A store: always 0.
  return -1;
}

[[nodiscard]] platform::WindowSpec MainWindowSpec(const char* title) {
  WindowModuleState& window = Window();
  platform::WindowSpec spec;
  spec.title = title;
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  double x_scale, y_scale;
  (void)GetWindowScale(&x_scale, &y_scale);  // Always 0.
  spec.width = static_cast<int>(width * x_scale);
  spec.height = static_cast<int>(height * y_scale);
  spec.display = GetUsedDisplayIndex() < 0 ? 0 : GetUsedDisplayIndex();
  spec.full_screen = window.windowed == 0;
  // A GPU back end presents into the window itself; software drawing needs no more than a plain window.
  spec.gpu = GetHardwareAllowed() != 0;
  if (window.position_fixed) {
    spec.x = window.position_x;
    spec.y = window.position_y;
  }
  return spec;
}

[[nodiscard]] bool FullScreenWithResMode() {
  return !Window().windowed && GetFullScreenResModeInUse() != kFullScreenResDesktop;
}

}  // namespace

void SetWindowGraphicsHooks(const WindowGraphicsHooks& hooks) { graphics_hooks = hooks; }

void SetWindowMovieHooks(const WindowMovieHooks& hooks) { movie_hooks = hooks; }

int StartWindowAndSystem() {
  WindowModuleState& window = Window();
  (void)InitFileAccess();  // Refused only once begun.
  SeedRandomMT(static_cast<uint32_t>(GetMilliSecondCounter()));
  if (window.processor_count == 0) window.processor_count = platform::LogicalProcessorCount();

  char title[kWindowTitleCapacity * 4] = {};
  (void)ConvertCharCodeString(window.title, -1, kCharCodeUtf16Le, title, sizeof title,
                              kCharCodeUtf8);  // Cut to the buffer, always terminated.
  if (!platform::OpenWindow(MainWindowSpec(title))) {
    (void)LogWriteUtf16WithError(kWindowCreationFailedCode, u"ウインドウの作成に失敗しました\n");
    return FailWindowStart();
  }
  const uint64_t native = platform::NativeWindowId();
  window.main_window = native ? reinterpret_cast<void*>(static_cast<uintptr_t>(native)) : &main_window_token;
  window.window_thread_id = GetCurrentThreadIdApi();
  window.window_destroyed = 0;
  window.close_posted = 0;
  window.library_ending = 0;  // A restart after a library end opens a window that is not ending.
  window.active = 1;
  window.minimised = 0;
  (void)ApplyWindowModeStyle(0);    // Always 0.
  (void)SetMouseCursorVisible(-1);  // Always 0.

  (void)InitASyncLoad(window.window_thread_id);  // refused only when already set up
  if (StartASyncLoadThreads(window.processor_count) != 0) {
    (void)LogWriteUtf16WithError(kAsyncThreadsFailedCode,
                                 u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
    return FailWindowStart();
  }
  return 0;
}

int TermWindowAndSystem() {
  WindowModuleState& window = Window();
  (void)LogWriteUtf16(u"ウィンドウ関連の終了処理... ");
  if (window.main_window) {
    window.close_posted = 1;
    (void)PostWindowMessage(kMessageClose, 0, 0);  // A full queue drops the message, as the system queue does.
    while (window.main_window && !window.window_destroyed) {
      if (ProcessLibraryMessagesBody() != 0) break;
    }
  }
  platform::CloseWindow();
  window.main_window = nullptr;
  window.quit = 1;
  ResetWindowMessages();
  (void)CloseASyncLoadThreads();  // always 0
  (void)TermFileAccess();         // refused only when already ended
  (void)TermASyncLoad();          // refused only when never set up
  (void)LogWriteUtf16(u"完了\n");
  return 0;
}

int StartComLibrary() {
  if (com_started) return -1;
  com_started = 1;  // No component system exists here: there is nothing to start.
  return 0;
}

int EndComLibrary() {
  if (!com_started) return -1;
  com_started = 0;
  return 0;
}

int LogSystemInfo() {
  (void)LogWriteUtf16(u"システムの情報を出力します\n");
  LogIndentScope indent;
  const std::string system = platform::OperatingSystemName();  // Plain ASCII.
  (void)LogPrintfUtf16(u"ＯＳ：%s\n", std::u16string(system.begin(), system.end()).c_str());
  Window().processor_count = platform::LogicalProcessorCount();
  (void)LogPrintfUtf16(u"論理プロセッサの数：%d\n", Window().processor_count);
  return 0;
}

void ForceWindowToForeground(void* window, int) {
  if (window && window == Window().main_window) platform::RaiseWindow();
}

int UpdateMenuAutoDisplay() { return 0; }  // The window has no menu.

int ChangeActiveState(int active, int, int, int) {
  WindowModuleState& window = Window();
  window.activation_changing = 1;
  window.active = static_cast<uint16_t>(active ? 1 : 0);
  if (!window.run_while_inactive) {
    (void)SetSoundsActiveState(active ? 0 : 1);            // refused only before the sound system starts
    (void)SetSoftSoundPlayersActiveState(active ? 0 : 1);  // refused only while no sound output runs
    // Refused only while the movie handle type is not set up, and then there are no movies.
    if (const auto step = active ? movie_hooks.restart_all : movie_hooks.pause_all) (void)step();
  }
  if (active) {
    if (!FullScreenWithResMode()) {
      if (graphics_hooks.check_device_lost) graphics_hooks.check_device_lost();
    } else if (g_LibraryState.started && graphics_hooks.restore_graphics) {
      graphics_hooks.restore_graphics();
    }
  } else if (FullScreenWithResMode() && g_LibraryState.started) {
    if (graphics_hooks.terminate_device) graphics_hooks.terminate_device();
    platform::MinimiseWindow();
  }
  window.activation_changing = 0;
  return 0;
}

}  // namespace ReZev
