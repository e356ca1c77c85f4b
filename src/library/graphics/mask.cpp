// Until the mask system is in place it is never started.
#include "library/graphics/mask.h"

namespace ReZev {

int ReleaseMaskScreen() { return -1; }
int DeleteAllMasks() { return -1; }

}  // namespace ReZev
