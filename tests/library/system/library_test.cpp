/*
 * Checks how the library starts, ends and steps through its messages, with entries of the module
 * table and of the platform table swapped for stubs. The start tests run InitLibrary and
 * EndLibrary and judge them by the recorded calls, g_LibraryState, the process's thread count and
 * the text of Log.txt. The message tests feed window messages in through take_window_message and
 * watch what reaches dispatch_window_message and g_WindowModuleState. Stubs are plain function
 * pointers that cannot capture, so they share namespace-level variables with the tests, and both
 * must be set before the call under test. The last tests cover the fatal exit, the clipboard and
 * the asynchronous load setting.
 */
#include "library/system/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/base/last_error.h"
#include "library/base/network_state.h"
#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/graphics/graphics_system.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_play.h"
#include "library/system/library_modules.h"
#include "library/window/input.h"
#include "library/window/message_queue.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace ReZev {
namespace {

// Linux keeps one directory per live thread under /proc/self/task, so the distance from the first
// entry to the end iterator is the thread count, the calling thread included.
size_t ThreadsOfProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator{"/proc/self/task"}, {}));
}

// A thread that has returned may take a moment to leave the process's list.
size_t ThreadsOfProcessOnceSettled(size_t expected) {
  // Polls up to 1000 times with a sleep of 1 ms between looks. The count is read afresh for the
  // return value, so a thread that stays shows up as a wrong number in the caller's expectation
  // rather than as a hang.
  for (int wait = 0; wait < 1000 && ThreadsOfProcess() != expected; ++wait) SleepMilliSeconds(1);
  return ThreadsOfProcess();
}

bool LogHas(const std::string& text) { return test::ReadText("Log.txt").find(text) != std::string::npos; }

// Modules that start for real where they can: the window part brings up the loader and its threads, as the
// window module does; every call is recorded.
std::vector<std::string> calls;
// Holds a Step value. The stub of that step returns -1 while it is set, and kNone lets them all
// succeed.
int failing_step = 0;

// The values count up from 0 and end up in the recorded text: Start<kInput> records "start 2" and
// Start<kModel> records "start 4".
enum Step { kNone, kWindow, kInput, kGraphics, kModel };

// The step is a template argument because a slot of the module table takes a function without
// parameters. Each instantiation is a function of its own that knows which step it stands for. The
// test against kNone keeps the idle value of failing_step from counting as a match.
template <Step step>
int Start() {
  calls.push_back("start " + std::to_string(step));
  return failing_step == step && step != kNone ? -1 : 0;
}

// Uses the real loader calls, so that the thread count tells whether a failed or ended library has
// cleaned up after itself. The calling thread is noted as the window's thread.
int StartWindow() {
  calls.push_back("start window");
  if (InitASyncLoad(GetCurrentThreadIdApi()) != 0 || StartASyncLoadThreads(4) != 0) return -1;
  g_WindowModuleState.window_thread_id = GetCurrentThreadIdApi();
  return failing_step == kWindow ? -1 : 0;  // Fails late, with the loader's threads already up.
}

// Undoes StartWindow in reverse: the loader's threads are closed before the loader itself is
// ended. It leaves quit at 1, and a message step reports -1 for as long as that stays set.
int TermWindow() {
  calls.push_back("term window");
  (void)CloseASyncLoadThreads();  // always 0
  (void)TermASyncLoad();          // refused only when never set up
  g_WindowModuleState.quit = 1;
  return 0;
}

int Ignore() { return 0; }

// Gives each start test a module table of stubs. A test then replaces just the slots it is about,
// before it calls InitLibrary.
class LibraryStartTest : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    failing_step = kNone;
    LibraryModules& modules = Modules();
    // These slots succeed silently and leave nothing in calls. A slot missing both here and in the
    // assignments below would keep the function it already held.
    for (auto* module : {&modules.start_com,
                         &modules.end_com,
                         &modules.term_input,
                         &modules.init_input_char_buffer,
                         &modules.term_input_char_buffer,
                         &modules.start_sound_decoders,
                         &modules.end_sound_decoders,
                         &modules.start_sound,
                         &modules.end_sound,
                         &modules.end_playing_music,
                         &modules.init_base_image,
                         &modules.term_base_image,
                         &modules.init_soft_image,
                         &modules.delete_all_soft_images,
                         &modules.term_soft_image,
                         &modules.init_movie,
                         &modules.term_movie,
                         &modules.term_graphics,
                         &modules.term_model,
                         &modules.init_live2d,
                         &modules.term_live2d}) {
      *module = Ignore;
    }
    // The window, input, graphics and model starts are the ones that record themselves and can be
    // made to fail through failing_step.
    modules.start_window = StartWindow;
    modules.term_window = TermWindow;
    modules.init_input = Start<kInput>;
    modules.init_graphics = Start<kGraphics>;
    modules.init_model = Start<kModel>;
    // A windowed start is the default here. Tests of a full-screen start set this back to 0 after
    // SetUp has run.
    g_WindowModuleState.windowed = 1;
    std::thread{[] {}}.join();  // A sanitizer may keep a thread of its own from the first thread on.
    // The baseline is taken after the throwaway thread above has been joined, so a helper thread
    // that came with it is already counted and is not mistaken for a leaked loader thread.
    threads_before_ = ThreadsOfProcess();
  }

  size_t threads_before_ = 0;
};

// Every start and end of the module table, recorded by name.
struct ModuleSlot {
  // Points at a slot inside LibraryModules, not at a function. Modules().*member is therefore the
  // slot itself and can be assigned to.
  int (*LibraryModules::*member)();
  const char* name;
};
// Being constexpr, the table can be indexed by a template argument. Its order carries no meaning,
// as the expected orders are written out in the test, where each of the 26 names stands in just
// one of the two lists: 12 starts and 14 ends.
constexpr ModuleSlot kModuleSlots[] = {
    {&LibraryModules::start_com, "start com"},
    {&LibraryModules::end_com, "end com"},
    {&LibraryModules::start_window, "start window"},
    {&LibraryModules::term_window, "term window"},
    {&LibraryModules::init_input, "init input"},
    {&LibraryModules::term_input, "term input"},
    {&LibraryModules::init_input_char_buffer, "init char buffer"},
    {&LibraryModules::term_input_char_buffer, "term char buffer"},
    {&LibraryModules::start_sound_decoders, "start sound decoders"},
    {&LibraryModules::end_sound_decoders, "end sound decoders"},
    {&LibraryModules::start_sound, "start sound"},
    {&LibraryModules::end_sound, "end sound"},
    {&LibraryModules::end_playing_music, "end playing music"},
    {&LibraryModules::init_base_image, "init base images"},
    {&LibraryModules::term_base_image, "term base images"},
    {&LibraryModules::init_soft_image, "init soft images"},
    {&LibraryModules::delete_all_soft_images, "delete all soft images"},
    {&LibraryModules::term_soft_image, "term soft images"},
    {&LibraryModules::init_movie, "init movies"},
    {&LibraryModules::term_movie, "term movies"},
    {&LibraryModules::init_graphics, "init graphics"},
    {&LibraryModules::term_graphics, "term graphics"},
    {&LibraryModules::init_model, "init models"},
    {&LibraryModules::term_model, "term models"},
    {&LibraryModules::init_live2d, "init live2d"},
    {&LibraryModules::term_live2d, "term live2d"},
};

// One function per slot index, since a function pointer has no room to carry the name it should
// record.
template <size_t kSlot>
int RecordModule() {
  calls.push_back(kModuleSlots[kSlot].name);
  return 0;
}

// The fold over the comma operator makes one assignment per index, so slot 0 gets RecordModule<0>,
// slot 1 gets RecordModule<1>, and so on.
template <size_t... kSlot>
void RecordEveryModule(std::index_sequence<kSlot...>) {
  ((Modules().*kModuleSlots[kSlot].member = RecordModule<kSlot>), ...);
}

// The recorders replace all the stubs from SetUp, StartWindow included, so no loader threads are
// brought up here. The ends are not a plain reversal of the starts: soft images are deleted first
// of all, yet their module ends only after graphics and base images.
TEST_F(LibraryStartTest, StartsAndEndsEveryModuleInItsOrder) {
  RecordEveryModule(std::make_index_sequence<std::size(kModuleSlots)>{});
  ASSERT_EQ(InitLibrary(), 0);
  const std::vector<std::string> starts = {
      "start com",        "start window", "init input",    "start sound decoders", "start sound", "init base images",
      "init soft images", "init movies",  "init graphics", "init char buffer",     "init models", "init live2d"};
  EXPECT_EQ(calls, starts);
  // Emptied between the two halves so that the second comparison sees the ends alone.
  calls.clear();
  EXPECT_EQ(EndLibrary(), 0);
  const std::vector<std::string> ends = {"delete all soft images",
                                         "term live2d",
                                         "end playing music",
                                         "term models",
                                         "term graphics",
                                         "term base images",
                                         "term soft images",
                                         "term movies",
                                         "term input",
                                         "term char buffer",
                                         "end sound",
                                         "end sound decoders",
                                         "term window",
                                         "end com"};
  EXPECT_EQ(calls, ends);
}

TEST_F(LibraryStartTest, StartsEndsAndStartsAgain) {
  // A failing sound start is tolerated, unlike the window, input, graphics and model starts, whose
  // failure makes InitLibrary return -1.
  Modules().start_sound = [] { return -1; };  // The library plays on without sound.
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(g_LibraryState.started, 1);
  EXPECT_EQ(g_LibraryState.start_in_progress, 0);
  // Kept as a copy of the whole log, so that one further line written by the second InitLibrary
  // would show as a difference.
  const std::string log = test::ReadText("Log.txt");
  EXPECT_EQ(InitLibrary(), 0);  // Already started: nothing happens, and nothing is logged.
  EXPECT_EQ(test::ReadText("Log.txt"), log);
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(g_LibraryState.started, 0);
  EXPECT_EQ(ThreadsOfProcessOnceSettled(threads_before_), threads_before_);

  // TermWindow set this to 1 during EndLibrary. The second round starts from the same state as the
  // first.
  g_WindowModuleState.quit = 0;
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(EndLibrary(), 0);  // Not started any more.
  EXPECT_EQ(ThreadsOfProcessOnceSettled(threads_before_), threads_before_);
  // The two lines say that the initialisation begins and that it has finished.
  EXPECT_TRUE(LogHas("ZIzederの初期化処理開始\r\n"));
  EXPECT_TRUE(LogHas("ZIzederの初期化処理終了\r\n"));
}

// Fails each of the four steps in turn. For kWindow the stub returns -1 with the loader's threads
// already running, so the window part has to be ended even though its own start failed.
TEST_F(LibraryStartTest, AFailedStepEndsTheWindowAndTheLoaderThreads) {
  for (const Step step : {kWindow, kInput, kGraphics, kModel}) {
    calls.clear();
    failing_step = step;
    EXPECT_EQ(InitLibrary(), -1) << step;
    EXPECT_EQ(g_LibraryState.started, 0) << step;
    EXPECT_EQ(g_LibraryState.start_in_progress, 0) << step;
    EXPECT_EQ(ThreadsOfProcessOnceSettled(threads_before_), threads_before_) << step;
    // An end stubbed with Ignore leaves no record, so the last recorded call is the window's end
    // whichever step failed. Clearing calls at the top of the loop keeps an earlier round from
    // satisfying this.
    EXPECT_EQ(calls.back(), "term window") << step;
    EXPECT_TRUE(LogHas("ZIzederの初期化処理開始\r\n")) << step;  // The failed start's lines are kept.
    // The line says that the initialisation failed.
    EXPECT_TRUE(LogHas("ZIzederの初期化処理失敗\r\n")) << step;
  }
  failing_step = kNone;
  EXPECT_EQ(InitLibrary(), 0);  // A failed start may be tried again.
  EXPECT_EQ(EndLibrary(), 0);
}

// The refusal comes before the window start, so there is nothing to undo and TermWindow is not
// called either. With the depth changed to 32 the same process can start normally.
TEST_F(LibraryStartTest, RefusesA24BitDesktopForAWindowedProgram) {
  (void)LoadWinAPIFunctions();  // a slot left null is a service that is absent
  g_WinAPI.desktop_color_depth = [] { return 24; };
  EXPECT_EQ(InitLibrary(), -1);
  EXPECT_TRUE(calls.empty());  // No module was started.
  EXPECT_EQ(g_LibraryState.start_in_progress, 0);
  EXPECT_EQ(GetLastErrorCode(), 0x1010001);
  // The line says that 24-bit colour mode is not supported.
  EXPECT_TRUE(LogHas("\tZIzederは２４ビットカラーモードに対応していません\r\n"));
  EXPECT_TRUE(LogHas(":ZIzederの初期化処理失敗\r\n"));

  g_WinAPI.desktop_color_depth = [] { return 32; };
  EXPECT_EQ(InitLibrary(), 0);
  EXPECT_EQ(EndLibrary(), 0);
}

// A full-screen start with a resolution mode in use, on a display with the given modes.
struct DisplayCase {
  // Decides what happens when no 16-bit mode fits: with 1 the setting is changed to 32 bits, with
  // 0 the setting stays at 16 and 32-bit modes are accepted for it.
  int hardware_allowed;
  std::vector<DISPLAYMODE> modes;
  std::vector<int> checked_bits;  // The colour bits of each "設定されている画面設定" line.
  int unsupported_lines;          // "対応している画面モードなし" lines.
  int final_bits;                 // The setting the start goes on with.
};

// Takes the place of the library's own screen setting: the stubs read the depth from it and write
// a changed mode back. Its refresh rate of 75 differs from the 60 of the display modes below, so a
// rate copied from a mode would be noticed.
struct ScreenSetting {
  int bits = 16;
  int refresh = 75;
};
ScreenSetting setting;
std::vector<DISPLAYMODE> display_modes;

class DisplayModeCheckTest : public LibraryStartTest, public testing::WithParamInterface<DisplayCase> {
 protected:
  void SetUp() override {
    // Must run first, because it sets windowed to 1 and the next line turns that into a
    // full-screen start.
    LibraryStartTest::SetUp();
    g_WindowModuleState.windowed = 0;
    setting = {};
    display_modes = GetParam().modes;
    LibraryModules& modules = Modules();
    modules.get_full_screen_res_mode_in_use = [] { return 1; };
    modules.get_screen_bit_depth = [] { return setting.bits; };
    modules.get_main_screen_size_setting = [](int* width, int* height) { *width = 640, *height = 480; };
    // GetParam is a static member function, which is why a lambda without captures can call it.
    modules.get_hardware_allowed = [] { return GetParam().hardware_allowed; };
    modules.build_display_info_table = [] { return 0; };
    modules.get_display_mode_count = [](int) { return static_cast<int>(display_modes.size()); };
    modules.get_display_mode_info = [](int mode, int) { return display_modes[static_cast<size_t>(mode)]; };
    g_ScreenModeSettings.refresh_rate = 75;
    // The comma expression stores the depth and the refresh rate and then yields 0 for success.
    // The size is ignored, as get_main_screen_size_setting reports 640 x 480 in any case.
    modules.set_screen_mode = [](int, int, int bits, int refresh) {
      return setting.bits = bits, setting.refresh = refresh, 0;
    };
  }
};

// Moves on by one character after each match, so overlapping matches would count too. The log
// lines searched for here cannot overlap themselves.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(DisplayModeCheckTest, FallsBackFrom16To32BitsAndAlwaysGoesOn) {
  ASSERT_EQ(InitLibrary(), 0);
  const std::string log = test::ReadText("Log.txt");
  std::vector<int> checked;
  // Collects the checks grouped by depth, not in the order of the log. This gives the same list as
  // long as a 32-bit check does not come before a 16-bit one, which holds for the cases below.
  for (const int bits : {16, 32}) {
    const int lines = Count(log, "設定されている画面設定 640x480 " + std::to_string(bits) + "bit color\r\n");
    checked.insert(checked.end(), static_cast<size_t>(lines), bits);
  }
  EXPECT_EQ(checked, GetParam().checked_bits);
  // The line says that there is no supported screen mode. It is logged once for each check that
  // finds none.
  EXPECT_EQ(Count(log, "対応している画面モードなし\r\n"), GetParam().unsupported_lines);
  EXPECT_EQ(setting.bits, GetParam().final_bits);
  EXPECT_EQ(setting.refresh, 75);  // A changed mode keeps the refresh rate that was set.
  EXPECT_EQ(EndLibrary(), 0);
}

constexpr DISPLAYMODE k640x480x16{640, 480, 16, 60}, k640x480x32{640, 480, 32, 60}, k800x600x16{800, 600, 16, 60};

// In the second case the 16-bit check finds only 800 x 600, logs one unsupported line and sets 32
// bits, and the next check finds 640 x 480 at 32. In the last case nothing fits at either depth,
// so there are two unsupported lines, but both checks log 16 because the setting was not changed.
INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayModeCheckTest,
    testing::Values(DisplayCase{1, {k800x600x16, k640x480x16}, {16}, 0, 16},      // The mode exists.
                    DisplayCase{1, {k800x600x16, k640x480x32}, {16, 32}, 1, 32},  // Hardware: set to 32 bits.
                    DisplayCase{0, {k800x600x16, k640x480x32}, {16, 16}, 1, 16},  // Software: 32 allowed.
                    DisplayCase{1, {k800x600x16}, {16, 32}, 2, 32},               // No 640 x 480 at all.
                    DisplayCase{0, {k800x600x16}, {16, 16}, 2, 16}));

// The same 24-bit desktop that stops a windowed start is no obstacle in full screen. The mode
// count of 0 means that no mode can match, and the start succeeds even so.
TEST_F(LibraryStartTest, AFullScreenStartOnA24BitDesktopGoesOn) {
  (void)LoadWinAPIFunctions();  // a slot left null is a service that is absent
  g_WinAPI.desktop_color_depth = [] { return 24; };
  g_WindowModuleState.windowed = 0;
  Modules().get_full_screen_res_mode_in_use = [] { return 1; };
  Modules().build_display_info_table = [] { return 0; };
  Modules().get_display_mode_count = [](int) { return 0; };
  EXPECT_EQ(InitLibrary(), 0);
  EXPECT_EQ(EndLibrary(), 0);
}

// The keyboard as the window procedure notes it, one step at a time: a key held over the first three message
// steps, nothing for two, then a new press in every later step.
int key_steps = 0;

// Returns 0 for "no message", so a step's pump ends at once and the number of calls equals the
// number of message steps. 0x20 is the space key and 0x41 the A key.
int TakeNoMessageButNoteTheKeys(WindowMessage*) {
  ++key_steps;
  if (key_steps <= 3) NoteInputMessage(kMessageKeyDown, 0x20);
  if (key_steps >= 6) NoteInputMessage(kMessageKeyDown, 0x41);
  return 0;
}

TEST_F(LibraryStartTest, WaitingForAKeyWaitsForTheHeldOneToBeLetGoThenForANewPress) {
  // The real input system replaces the stubs, since the noted key messages have to arrive in its
  // state for WaitAnyKey to see them.
  Modules().init_input = InitInputSystem;
  Modules().term_input = TermInputSystem;
  Modules().take_window_message = TakeNoMessageButNoteTheKeys;
  ASSERT_EQ(InitLibrary(), 0);
  // Only the address matters, as a window handle that is not null. It is static because
  // g_WindowModuleState keeps pointing at it after the test body has ended.
  static int window;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.active = 1;
  g_WindowModuleState.run_while_inactive = 1;
  // Space is down in steps 1 to 3 and nothing in steps 4 and 5, so the press of A in step 6 is the
  // first that counts. Returning 0x20 would mean that the held key had been taken for a new press.
  EXPECT_EQ(WaitAnyKey(), 0x41);
  EXPECT_EQ(key_steps, 6);
  EXPECT_EQ(EndLibrary(), 0);
}

// Uses no fixture, so the module table keeps its own functions and the window start is the real
// one. Ending a library that was not started returns 0.
TEST(LibraryWithoutDisplay, StartFailsCleanlyWithoutAWindow) {
  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(InitLibrary(), -1);
  EXPECT_EQ(g_LibraryState.started, 0);
  EXPECT_EQ(g_LibraryState.start_in_progress, 0);
  EXPECT_EQ(GetQuitRequested(), 1);  // A failed window start asks the program to end.
  EXPECT_TRUE(LogHas("ZIzederの初期化処理失敗\r\n"));
}

// A window whose queue holds the given messages; dispatching records them.
std::vector<WindowMessage> queue;
std::vector<WindowMessageKind> dispatched;

// Hands over the oldest message and returns 1, or returns 0 without touching the message when the
// queue is empty, which is what ends a pump.
int TakeQueued(WindowMessage* message) {
  if (queue.empty()) return 0;
  *message = queue.front();
  queue.erase(queue.begin());
  return 1;
}

void Dispatch(const WindowMessage* message) { dispatched.push_back(message->kind); }

// Presents an active window owned by the test's own thread, without starting the library. SetUp
// does not clear the queue or the list of dispatched kinds, so a test that compares them relies on
// their being empty at the start.
class MessageStepTest : public testing::Test {
 protected:
  void SetUp() override {
    Modules().take_window_message = TakeQueued;
    Modules().dispatch_window_message = Dispatch;
    static int window;
    g_WindowModuleState.main_window = &window;
    g_WindowModuleState.window_thread_id = GetCurrentThreadIdApi();
    g_WindowModuleState.active = 1;
  }
};

// The quit message is still dispatched, which is why two kinds are recorded. The third message
// leaves the queue without being dispatched, and quit stays set, so the second step returns -1
// with nothing queued.
TEST_F(MessageStepTest, AQuitMessageEndsThisAndEveryLaterStepAndDropsWhatFollows) {
  queue = {{WindowMessageKind::Other}, {WindowMessageKind::Quit}, {WindowMessageKind::Other}};
  EXPECT_EQ(ProcessLibraryMessages(), -1);
  EXPECT_EQ(dispatched, (std::vector{WindowMessageKind::Other, WindowMessageKind::Quit}));
  EXPECT_EQ(GetQuitRequested(), 1);
  EXPECT_TRUE(queue.empty());  // Taken and dropped.
  EXPECT_EQ(ProcessLibraryMessages(), -1);
}

TEST_F(MessageStepTest, RunningWhileInactivePumpsEverythingWithoutWaiting) {
  g_WindowModuleState.run_while_inactive = 1;
  // The last member of the activation message is 0 here, which makes the window inactive in the
  // middle of the pump. The two messages behind it must still be handled in the same step.
  queue = {{WindowMessageKind::ActivateApp, nullptr, 0}, {WindowMessageKind::Other}, {WindowMessageKind::Other}};
  g_WindowModuleState.windowed = 1;
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(g_WindowModuleState.active, 0);  // The activation message reached the state.
  EXPECT_EQ(dispatched.size(), 3u);
  // Stays 0 because the step did not wait. The test of the held inactive window below expects 1.
  EXPECT_EQ(g_WindowModuleState.wait_start_marked, 0);
}

TEST_F(MessageStepTest, AppliesDeferredActivationChangesAfterThePump) {
  g_WindowModuleState.deferred_count = 2;
  // With two entries waiting, the first is read from the last slot and the second from slot 0,
  // which leaves the read position at 1.
  g_WindowModuleState.deferred_read = kDeferredActivationCapacity - 1;  // The ring wraps.
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(g_WindowModuleState.deferred_count, 0);
  EXPECT_EQ(g_WindowModuleState.deferred_read, 1);
}

int takes_while_inactive = 0;

// The third look finds the program activated again.
int TakeActivationOnTheThirdLook(WindowMessage* message) {
  // Calls 1 and 2 find nothing, call 3 delivers the activation, and later calls find nothing
  // again.
  if (++takes_while_inactive != 3) return 0;
  *message = {WindowMessageKind::ActivateApp, nullptr, 1};
  return 1;
}

TEST_F(MessageStepTest, AnInactiveWindowHoldsTheStepAndRepaintsUntilItIsActiveAgain) {
  Modules().take_window_message = TakeActivationOnTheThirdLook;
  g_WindowModuleState.windowed = 1;
  g_WindowModuleState.active = 0;
  g_WindowModuleState.repaint_pending = 1;
  // Puts the last repaint a full second back, so that the pending one is due while the step waits.
  g_WindowModuleState.last_repaint_time = GetMilliSecondCounter() - 1000;
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(g_WindowModuleState.active, 1);
  EXPECT_EQ(g_WindowModuleState.wait_start_marked, 1);
  EXPECT_EQ(g_WindowModuleState.repaint_pending, 0);  // Flipped while it waited.
  // Three looks while inactive, then the active window's pass ends with the first look that finds nothing.
  EXPECT_EQ(takes_while_inactive, 5);
  EXPECT_EQ(dispatched, std::vector{WindowMessageKind::ActivateApp});
}

int takes_on_other_thread = 0;

int CountTakes(WindowMessage*) {
  ++takes_on_other_thread;
  return 0;
}

TEST_F(MessageStepTest, AStepOnAnotherThreadMakesOnePassEvenForAnInactiveWindow) {
  Modules().take_window_message = CountTakes;
  g_WindowModuleState.active = 0;  // Would hold a step on the window's thread until activated.
  // Starts at a value that is neither 0 nor -1, so the check below fails if the thread does not
  // store a result.
  int result = 1;
  // The join comes before the result is read. CountTakes does not deliver an activation, so a step
  // that waited for one would never let this join return.
  std::thread{[&] { result = ProcessLibraryMessagesBody(); }}.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(takes_on_other_thread, 1);
}

// The modules' per-frame work runs only for a window: the network step, for one, drops a handle in error.
TEST_F(MessageStepTest, RunsTheModulesFrameWorkOnlyWhileThereIsAWindow) {
  NetWork().started = NetWork().window = 1;
  // Registers the handle type with the size of NetWorkHandleData, which is what makes the cast of
  // the looked-up handle below valid.
  ASSERT_EQ(
      InitHandleType(kHandleTypeNetwork, sizeof(NetWorkHandleData), 4, nullptr, DeleteNetWorkHandleData, u"Network"),
      0);
  const HandleValue failed = CreateHandle(kHandleTypeNetwork, 0, -1);
  auto& data = *reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(failed));
  // Marks the handle as in use and in error, the condition under which the network step deletes
  // it. There is no socket behind it.
  data.in_use = data.error = 1;
  data.socket = platform::kNoSocket;
  NetWork().handles.push_back(failed);

  void* const window = g_WindowModuleState.main_window;
  // The same handle goes through two steps that differ only in the window: without one it
  // survives, and with the window put back it is gone.
  g_WindowModuleState.main_window = nullptr;
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_NE(LookupHandleNoLock(failed), nullptr);
  g_WindowModuleState.main_window = window;
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(LookupHandleNoLock(failed), nullptr);
}

// Without a sound service thread the step does the service thread's round: the streams, and the 3D sounds,
// which leave their list at their first round with an output that mixes in software.
TEST_F(MessageStepTest, OnOneProcessorTheStepServesTheThreeDSoundsAsTheServiceThreadWould) {
  // SDL's disk driver writes the output to a file, so no sound device is needed. Both variables
  // have to be set before StartSoundSystem, which opens the output.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
  // With a single processor no sound service thread is started, and the work falls to the message
  // step.
  g_WindowModuleState.processor_count = 1;
  ASSERT_EQ(StartSoundSystem(), 0);
  ASSERT_EQ(GetSoundOutputState().own_mixing, 1);
  WAVEFORMATEX format{};
  format.wFormatTag = kWaveFormatPcm;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 16;
  // One channel of 16 bits makes 2 bytes per sample frame, and 22050 frames of 2 bytes make the
  // 44100 bytes per second below. The 44100 zero bytes of pcm are thus one second of silence.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 44100;
  const std::vector<std::byte> pcm(44100);
  const auto image = BuildRiffWaveImage(format, pcm);
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.is_3d = 1;
  const HandleValue sound =
      LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image.data(), int64_t(image.size()), 1, -1);
  ASSERT_NE(sound, -1);
  // Looped, so that the sound does not leave the active list simply by coming to its end.
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
  ASSERT_EQ(GetSoundHandle(sound)->in_active_3d_list, 1);
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  EXPECT_EQ(GetSoundHandle(sound)->in_active_3d_list, 0);
  EXPECT_EQ(EndSoundSystem(), 0);
}

// While text input is running the step returns 0 even with quit set. The request is not lost: once
// the flag is cleared, each of the two following steps reports -1.
TEST(LibraryMessageStep, ReportsTheEndOnceQuitIsSetAndSkipsInsideTextInput) {
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  g_LibraryState.text_input_running = 1;
  g_WindowModuleState.quit = 1;
  EXPECT_EQ(ProcessLibraryMessages(), 0);
  g_LibraryState.text_input_running = 0;
  EXPECT_EQ(ProcessLibraryMessages(), -1);
  EXPECT_EQ(ProcessLibraryMessages(), -1);
}

TEST(LibraryFatalExit, LogsTheTextAndEndsTheProcess) {
  // The death test runs the call in a child process. The child writes to the same Log.txt, so the
  // parent can look for the formatted text afterwards.
  EXPECT_EXIT((void)FatalErrorFormatUtf16(u"broken %d", 7), testing::ExitedWithCode(255), "");  // it ends the process
  EXPECT_TRUE(LogHas("broken 7\r\n"));
}

// Reading reports the failure with -1, while putting text returns 0 even here.
TEST(LibraryClipboard, FailsWithoutTheWindowsDisplay) {
  EXPECT_EQ(GetClipboardWideText(nullptr), -1);
  EXPECT_EQ(SetClipboardWideText(u"abc"), 0);
}

TEST(LibraryClipboard, GivesTheSizeItNeedsThenTheTextAndPutsTextOnWhole) {
  (void)LoadWinAPIFunctions();  // a slot left null is a service that is absent
  // Static, because the two stubs below cannot capture and yet have to share the text.
  static std::string board = "abc";
  g_WinAPI.get_clipboard_text = [] { return std::optional<std::string>{board}; };
  g_WinAPI.set_clipboard_text = [](const char* text) {
    board = text;
    return true;
  };
  // The size is in bytes: (3 + 1) units of 2 bytes, plus 1, make 9. The buffer of 9 char16_t below
  // is therefore more than large enough.
  EXPECT_EQ(GetClipboardWideText(nullptr), 9);  // Three units and the terminator, plus one.
  char16_t buffer[9];
  EXPECT_EQ(GetClipboardWideText(buffer), 0);
  EXPECT_EQ(std::u16string{buffer}, u"abc");
  EXPECT_EQ(SetClipboardWideText(u"ü€ 𝄞"), 0);
  EXPECT_EQ(board, "ü€ 𝄞");
  // The text has 5 UTF-16 units, as the last character lies outside the basic plane and takes a
  // surrogate pair. With the terminator that is 6 units or 12 bytes, plus 1.
  EXPECT_EQ(GetClipboardWideText(nullptr), 13);
}

TEST(LibrarySettings, TheAsynchronousLoadSettingIsOffUntilSet) {
  EXPECT_EQ(GetASyncLoadEnabled(), 0);
  (void)SetASyncLoadEnabled(5);  // always 0
  // The setting is kept as a flag: the 5 passed in is read back as 1.
  EXPECT_EQ(GetASyncLoadEnabled(), 1);
}

}  // namespace
}  // namespace ReZev
