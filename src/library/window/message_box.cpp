// Until the window module is in place no box can be shown.
#include "library/window/message_box.h"

namespace ReZev {

int WinMessageBoxW(void*, const char16_t*, const char16_t*, unsigned) { return 0; }

}  // namespace ReZev
