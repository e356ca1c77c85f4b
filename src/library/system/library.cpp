// Library start, end and the message step: the one place that knows every module.
#include "library/system/library.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <thread>

#include "library/archive/archive_stream.h"
#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/base/log_format.h"
#include "library/base/memory.h"
#include "library/base/network.h"
#include "library/base/sin_cos.h"
#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/file/file_handle.h"
#include "library/file/stream.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_system.h"
#include "library/system/library_modules.h"
#include "library/system/screen_log.h"
#include "library/text/char_code.h"
#include "library/window/api_lock.h"
#include "library/window/input.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"

namespace ReZev {

LibraryState g_LibraryState{};

namespace {

constexpr int kStartFailedCode = 0x1010001;
constexpr int kUnsupportedDepth = 24;
constexpr int kBackScreen = -2;
constexpr int kFrontScreen = -4;
constexpr int kFallbackWidth = 640, kFallbackHeight = 480, kFallbackBits = 16, kWideBits = 32;
constexpr int kEndingPasses = 10;
constexpr int kInactiveSleepMilliSeconds = 24;
constexpr int kRepaintIntervalMilliSeconds = 64;
constexpr size_t kFatalFormatUnits = 1024;

[[nodiscard]] WindowModuleState& Window() { return g_WindowModuleState; }
[[nodiscard]] LibraryState& Library() { return g_LibraryState; }

[[nodiscard]] bool RunsFullScreenResMode() {
  return !Window().windowed && Modules().get_full_screen_res_mode_in_use() != 0;
}

// What a start brought up, so that a failed start ends exactly that.
struct StartedModules {
  bool com, window, input, sound, images, graphics, char_buffer, models;
};

StartedModules started_modules;

// The modules' ends, in the order the end runs them; only those that were started.
void EndModules(const StartedModules& started) {
  const LibraryModules& modules = Modules();
  if (started.images) modules.delete_all_soft_images();
  (void)EndScreenLog();  // always 0
  (void)TermNetWork();   // clean-up
  if (started.models) modules.term_live2d();
  if (started.sound) modules.end_playing_music();
  if (started.models) modules.term_model();
  if (started.graphics) modules.term_graphics();
  if (started.images) {
    modules.term_base_image();
    modules.term_soft_image();
    modules.term_movie();
  }
  if (started.input) modules.term_input();
  if (started.char_buffer) modules.term_input_char_buffer();
  if (started.sound) {
    modules.end_sound();
    modules.end_sound_decoders();
  }
  if (started.window) modules.term_window();
  // refused only when already ended
  (void)TermFileAccess();  // Refused when the window's own shut-down has already ended it.
  if (started.com) modules.end_com();
}

[[nodiscard]] bool DisplayHasMode(int width, int height, int bits, bool allow_wide) {
  const LibraryModules& modules = Modules();
  if (!g_DisplayTable.displays) modules.build_display_info_table();
  const int display = GetUsedDisplayIndex();
  const int count = modules.get_display_mode_count(display);
  for (int mode = 0; mode < count; ++mode) {
    const DISPLAYMODE info = modules.get_display_mode_info(mode, display);
    if (info.width != width || info.height != height) continue;
    if (info.color_bits == bits || (allow_wide && info.color_bits == kWideBits)) return true;
  }
  return false;
}

// In full screen, makes sure the display offers the mode the program asks for, falling back from 640 x 480 at
// 16 bits to 32 bits. The repeat happens at most once, so a display without any 640 x 480 mode goes on too.
void CheckDisplayMode() {
  if (!RunsFullScreenResMode()) return;
  const LibraryModules& modules = Modules();
  for (bool allow_wide = false;; allow_wide = true) {
    int width = 0, height = 0;
    modules.get_main_screen_size_setting(&width, &height);
    const int bits = modules.get_screen_bit_depth();
    (void)LogPrintfUtf16(u"設定されている画面設定 %dx%d %dbit color", width, height, bits);
    if (DisplayHasMode(width, height, bits, allow_wide)) return;
    (void)LogPrintfUtf16(u"対応している画面モードなし");
    if (allow_wide || width != kFallbackWidth || height != kFallbackHeight || bits != kFallbackBits) return;
    if (modules.get_hardware_allowed()) {
      modules.set_screen_mode(kFallbackWidth, kFallbackHeight, kWideBits, g_ScreenModeSettings.refresh_rate);
    }
  }
}

[[nodiscard]] bool DesktopDepthUnsupported() {
  const auto& table = WinAPI();
  const int desktop = table.desktop_color_depth ? table.desktop_color_depth() : 0;
  return desktop == kUnsupportedDepth && (Window().windowed || Modules().get_full_screen_res_mode_in_use() == 0 ||
                                          Modules().get_screen_bit_depth() == kUnsupportedDepth);
}

[[nodiscard]] int FailStart() {
  // Whatever came up before the failing step is ended again, the window and the loader's threads included.
  // A start that got as far as the models ends through the full end, which closes the log: the failure is
  // logged first, since a line after the close would begin a new log and lose the start's lines.
  const bool full_end = Library().started != 0;
  if (!full_end) EndModules(started_modules);
  (void)LogIndentDecrease();
  (void)LogPrintfUtf16(u"ZIzederの初期化処理失敗");
  if (full_end) (void)EndLibraryBody();  // the library ends either way
  started_modules = {};
  Library().start_in_progress = 0;
  return -1;
}

}  // namespace

int InitLibraryBody() {
  LibraryState& library = Library();
  if (library.started) return 0;
  (void)LogPrintfUtf16(u"ZIzederの初期化処理開始");
  (void)LogIndentIncrease();
  (void)WinAPI();  // loads the table; its slots are read later
  library.start_in_progress = 1;
  Window().quit = 0;
  (void)ClearQuitRequested();  // A store: always 0.
  SetASyncLoadMessageStep(ProcessLibraryMessagesBody);
  SetWaitHooks({ProcessLibraryMessagesBody, ProcessLibraryMessages, CheckAnyInput});

  (void)InitSinCosTable();  // always 0
  SetDefaultCharCodes();
  (void)InitArchiveLayer();                       // fails only when already set up
  (void)SetStreamFunctionTableCharCode(nullptr);  // always 0
  SetFileASyncLoadQuery(GetASyncLoadEnabled);
  (void)FileStreamGetCurrentDir(
      library.start_directory,
      sizeof library.start_directory);  // An unreadable start folder stays empty: the end then stays where it is.
  (void)OpenLogFile();
  CheckDisplayMode();

  if (DesktopDepthUnsupported()) {
    (void)LogWriteUtf16(u"ZIzederは２４ビットカラーモードに対応していません\n");
    (void)LogIndentDecrease();
    (void)LogPrintfUtf16WithError(kStartFailedCode, u"ZIzederの初期化処理失敗");
    library.start_in_progress = 0;
    return -1;
  }

  InitPerfCounter();
  (void)LogSystemInfo();  // Always 0.
  // The sound service thread runs only with more than one processor; with one, the message step does its work.
  Window().processor_count = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  (void)SetGraphRestoreHandler(nullptr);  // A store: always 0.

  const LibraryModules& modules = Modules();
  started_modules = {};
  started_modules.com = modules.start_com() == 0;
  started_modules.window = true;  // A failed window start may have left part of itself up.
  if (modules.start_window() == -1) return FailStart();
  (void)InitFileAccess();  // Refused when the window's own start-up has already begun it.
  started_modules.input = true;
  if (modules.init_input() == -1) return FailStart();
  started_modules.sound = true;  // Sound may fail to start; the library plays on without it.
  modules.start_sound_decoders();
  modules.start_sound();
  started_modules.images = true;
  modules.init_base_image();
  modules.init_soft_image();
  modules.init_movie();
  started_modules.graphics = true;
  if (modules.init_graphics() < 0) return FailStart();
  started_modules.char_buffer = true;
  modules.init_input_char_buffer();
  library.started = 1;

  if (RunsFullScreenResMode()) ForceWindowToForeground(Window().main_window, 1);
  (void)InitScreenLog();  // -1 without a device to draw it: the library runs without the on-screen log.
  // The screens are draw targets whenever graphics run, as they do from here on.
  (void)SetDrawTarget(kBackScreen);
  (void)SetDrawTarget(kFrontScreen);
  started_modules.models = true;
  if (modules.init_model() < 0) return FailStart();
  modules.init_live2d();

  library.start_in_progress = 0;
  if (Window().user_resized_clear_deferred) {
    Window().user_resized = 0;
    Window().user_resized_clear_deferred = 0;
  }
  (void)LogIndentDecrease();
  (void)LogPrintfUtf16(u"ZIzederの初期化処理終了");
  return 0;
}

int InitLibrary() {
  if (Library().started) return 0;
  EnterApiLock();
  const int result = InitLibraryBody();
  UnlockApiLock();
  return result;
}

int EndLibraryBody() {
  LibraryState& library = Library();
  if (!library.started) return 0;
  (void)WinAPI();  // loads the table; its slots are read later
  Window().library_ending = 1;
  EndModules(started_modules);
  started_modules = {};
  library.started = 0;
  // Lets the window finish closing. Without a window there is nothing to wait for.
  while (Window().main_window && !Window().quit && !Window().window_destroyed) {
    if (ProcessLibraryMessagesBody() != 0) break;
  }
  (void)FileStreamChDir(library.start_directory);  // The start folder may have gone; the library ends either way.
  (void)TermArchiveLayer();                        // refused only when never set up
  MemDumpAllocs();
  (void)CloseLogFile();
  // always 0
  (void)MemTerminate();
  (void)FreeWinAPIFunctions();
  return 0;
}

int EndLibrary() {
  if (!Library().started) return 0;
  EnterApiLock();
  const int result = EndLibraryBody();
  UnlockApiLock();
  DestroyApiLock();
  return result;
}

int ProcessLibraryMessages() {
  EnterApiLock();
  const int result = ProcessLibraryMessagesBody();
  UnlockApiLock();
  return result;
}

namespace {

[[nodiscard]] bool InactiveWaiting() {
  const WindowModuleState& window = Window();
  return (window.active == 0 || window.minimised) && !window.run_while_inactive;
}

[[nodiscard]] bool OnWindowThread() { return GetCurrentThreadIdApi() == Window().window_thread_id; }

void RunSoundStreamServiceOnSingleProcessor() {
  if (Window().processor_count > 1) return;  // Elsewhere the stream service has its own thread.
  (void)RunSoundServiceStep();               // always 0
}

// Takes and handles every waiting message. False when the quit state cut the pump short.
[[nodiscard]] bool PumpMessages(bool& handled) {
  WindowModuleState& window = Window();
  const LibraryModules& modules = Modules();
  for (WindowMessage message{}; modules.take_window_message(&message);) {
    if (window.dialog_window && IsDialogWindowMessage(window.dialog_window, &message)) {
      handled = true;
      continue;
    }
    if (message.kind == WindowMessageKind::ActivateApp &&
        (window.windowed || modules.get_full_screen_res_mode_in_use() == 0)) {
      window.active = static_cast<uint16_t>(message.first & 0xFFFF);
    }
    if (window.quit) return false;
    if (message.kind == WindowMessageKind::Quit) {
      window.quit = 1;
      (void)SetQuitRequested();  // A store: always 0.
    }
    modules.dispatch_window_message(&message);
    handled = true;
  }
  return true;
}

void RunMessageLoop() {
  WindowModuleState& window = Window();
  bool handled = true;  // The first pass always runs.
  bool wait_recorded = false;
  for (int passes = 0;;) {
    const bool waiting = InactiveWaiting();
    // An inactive window holds the program here, unless something must still reach it; otherwise the pump
    // ends with the first pass that finds no message.
    const bool holds = waiting && !window.close_posted && window.deferred_count == 0 && !window.run_while_inactive;
    if (!holds && (!handled || window.quit)) break;
    if (waiting && !wait_recorded) {
      window.wait_start_time = GetMilliSecondCounter();
      window.wait_start_marked = 1;
      wait_recorded = true;
    }
    if (waiting) {
      SleepMilliSeconds(1);
      if (window.repaint_pending &&
          MilliSecondsBetween(window.last_repaint_time, GetMilliSecondCounter()) > kRepaintIntervalMilliSeconds) {
        (void)FlipScreenFromWindow();  // A repaint that cannot show waits for the next one.
        window.last_repaint_time = GetMilliSecondCounter();
        window.repaint_pending = 0;
      }
    }
    handled = false;
    if (!PumpMessages(handled)) break;
    if (waiting) {
      // always 0
      (void)MemProcess();
      (void)ProcessNetWorkEvents(1);
      RunSoundStreamServiceOnSingleProcessor();
      (void)ProcessDeleteWhenStopped();   // -1 only while no sound output runs; the next step tries again
      (void)GraphicsBackEndFrameStep();   // Always 0.
      (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
      SleepMilliSeconds(kInactiveSleepMilliSeconds);
    }
    if (window.quit || !OnWindowThread()) break;
    if (++passes >= kEndingPasses && window.library_ending) break;
  }
}

void RunDeferredActivationChanges() {
  WindowModuleState& window = Window();
  while (window.deferred_count > 0) {
    const DeferredActivation change = window.deferred[window.deferred_read];
    window.deferred_read = (window.deferred_read + 1) % kDeferredActivationCapacity;
    --window.deferred_count;
    (void)ChangeActiveState(change.values[0], change.values[1], change.values[2], 0);  // Always 0.
  }
}

// The modules' per-frame work, once the window's messages are through.
void RunFrameWork() {
  RunSoundStreamServiceOnSingleProcessor();
  (void)ProcessDeleteWhenStopped();  // -1 only while no sound output runs; the next step tries again
  (void)GraphicsBackEndFrameStep();  // Always 0.
  if (!Window().quit) (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
  (void)UpdateMusicHandles();           // -1 only while no sound output runs; the next step tries again
  (void)UpdateKeyboardStateGuarded(0);  // Always 0.
  (void)UpdatePadVibration();           // Always 0.
  // always 0
  (void)ProcessNetWorkEvents(1);
  (void)MemProcess();
  (void)CheckSoundDeviceChange();  // always 0: a device that cannot restart leaves the output off, as calls then report
  LibraryState& library = Library();
  library.text_input_running = 1;
  (void)TextInputStep();  // Always 0.
  library.text_input_running = 0;
}

}  // namespace

int ProcessLibraryMessagesBody() {
  LibraryState& library = Library();
  if (library.text_input_running) return 0;
  (void)WinAPI();  // loads the table; its slots are read later
  library.in_message_step = 1;
  WindowModuleState& window = Window();
  if (window.main_window) {
    RunMessageLoop();
    if (OnWindowThread()) (void)UpdateMenuAutoDisplay();  // Always 0.
    if (!window.close_posted) RunDeferredActivationChanges();
    RunFrameWork();
  }
  library.in_message_step = 0;
  return window.quit == 1 ? -1 : 0;
}

namespace {
// A play to the end and a stop of the sequencer's music keep the message step running in every program that holds
// the library, also before it starts, when the step serves no window and reports only a quit.
[[maybe_unused]] const bool g_SoundStepLent = [] {
  SetSoundMessageStep(ProcessLibraryMessagesBody);
  return true;
}();
}  // namespace

void FatalErrorExit(const char16_t* text) {
  (void)LogWriteWide(text);
  (void)LogWriteWide(u"\n");
  (void)EndLibraryBody();  // the library ends either way
  DestroyApiLock();
  std::_Exit(-1);  // Every log line is already on disk; nothing else may run on the way out.
}

int FatalErrorExitUtf16(const char16_t* text) {
  if (!text || GetWideCharCode() == kCharCodeUtf16Le) FatalErrorExit(text);
  std::u16string converted(
      static_cast<size_t>(ConvertCharCodeString(text, -1, kCharCodeUtf16Le, nullptr, 0, GetWideCharCode())) /
              sizeof(char16_t) +
          1,
      u'\0');
  (void)ConvertCharCodeString(text, -1, kCharCodeUtf16Le, converted.data(),
                              static_cast<int>(converted.size() * sizeof(char16_t)),
                              GetWideCharCode());  // Room measured above.
  FatalErrorExit(converted.c_str());
}

int FatalErrorFormatUtf16(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::u16string text = FormatLogText(format, arguments, true, GetApiCharCode(), kFatalFormatUnits - 1);
  va_end(arguments);
  return FatalErrorExitUtf16(text.c_str());
}

int GetClipboardWideText(char16_t* buffer) {
  const auto& table = WinAPI();
  if (!table.get_clipboard_text) return -1;
  const auto text = table.get_clipboard_text();
  if (!text) return -1;
  const int bytes = ConvertCharCodeString(text->c_str(), -1, kCharCodeUtf8, nullptr, 0, kCharCodeUtf16Le);
  if (!buffer) return bytes + 1;
  (void)ConvertCharCodeString(text->c_str(), -1, kCharCodeUtf8, buffer, bytes,
                              kCharCodeUtf16Le);  // Room measured above.
  return 0;
}

int SetClipboardWideText(const char16_t* text) {
  const auto& table = WinAPI();
  if (!text || !table.set_clipboard_text) return 0;
  std::string utf8(static_cast<size_t>(ConvertCharCodeString(text, -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8)),
                   '\0');
  (void)ConvertCharCodeString(text, -1, kCharCodeUtf16Le, utf8.data(), static_cast<int>(utf8.size()),
                              kCharCodeUtf8);  // Room measured above.
  table.set_clipboard_text(utf8.c_str());
  return 0;
}

int ReadClipboardWideText(char16_t* buffer) { return GetClipboardWideText(buffer); }
int WriteClipboardWideText(const char16_t* text) { return SetClipboardWideText(text); }

}  // namespace ReZev
