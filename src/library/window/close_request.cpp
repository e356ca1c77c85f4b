#include "library/window/close_request.h"

#include "library/window/window_state.h"

namespace ReZev {

int GetCloseRequestedFlag() { return g_WindowModuleState.close_posted ? 1 : 0; }

}  // namespace ReZev
