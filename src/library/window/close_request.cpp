// Until the window module is in place there is no window to close.
#include "library/window/close_request.h"

namespace ReZev {

int GetCloseRequestedFlag() { return 0; }

}  // namespace ReZev
