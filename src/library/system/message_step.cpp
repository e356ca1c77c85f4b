// Until the library start is in place there are no messages to run and nothing asks the program to end.
#include "library/system/message_step.h"

namespace ReZev {

int ProcessLibraryMessages() { return 0; }

}  // namespace ReZev
