// Interim bodies until the window module lands: no window, no input, and a plain recursive lock.
#include <mutex>

#include "library/window/api_lock.h"
#include "library/window/input.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"

namespace ReZev {

// Answers the window and input calls with fixed results: no message is ever taken, starting the
// window or the input fails with -1, and the other calls that return a value give 0. The shared
// state starts zeroed, and only the API lock does real work.
WindowModuleState g_WindowModuleState{};

int TakeWindowMessage(WindowMessage*) { return 0; }
int IsDialogWindowMessage(void*, const WindowMessage*) { return 0; }
void DispatchWindowMessage(const WindowMessage*) {}

int StartWindowAndSystem() {
  // Raised before the failure is returned, so a reader of the shared state alone also learns that
  // the program must end.
  g_WindowModuleState.quit = 1;
  return -1;
}
int TermWindowAndSystem() { return 0; }
int StartComLibrary() { return 0; }
int EndComLibrary() { return 0; }
int LogSystemInfo() { return 0; }
void ForceWindowToForeground(void*, int) {}
int UpdateMenuAutoDisplay() { return 0; }
int ChangeActiveState(int, int, int, int) { return 0; }

int InitInputSystem() { return -1; }
int TermInputSystem() { return 0; }
int InitInputCharBuffer() { return 0; }
int TermInputCharBuffer() { return 0; }
int TextInputStep() { return 0; }
int UpdateKeyboardStateGuarded(int) { return 0; }
int UpdatePadVibration() { return 0; }

namespace {
// Recursive, so a thread already holding it may enter again; each entry needs its own unlock on
// that same thread.
std::recursive_mutex api_lock;
}  // namespace

void EnterApiLock() { api_lock.lock(); }
void UnlockApiLock() { api_lock.unlock(); }
void DestroyApiLock() {}

}  // namespace ReZev
