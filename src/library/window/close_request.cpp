/*
 * Reports the posted close and keeps the quit request, two separate fields of the shared window
 * state, so clearing the request leaves a posted close standing.
 */
#include "library/window/close_request.h"

#include "library/window/window_state.h"

namespace ReZev {

int GetCloseRequestedFlag() { return g_WindowModuleState.close_posted ? 1 : 0; }

int SetQuitRequested() {
  g_WindowModuleState.quit_requested = 1;
  return 0;
}

int ClearQuitRequested() {
  g_WindowModuleState.quit_requested = 0;
  return 0;
}

int GetQuitRequested() { return g_WindowModuleState.quit_requested; }

}  // namespace ReZev
