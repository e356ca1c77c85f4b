// Until the screen flip is in place nothing is shown, and the call reports that.
#include "library/graphics/draw.h"

namespace ReZev {

int FlipScreen() { return -1; }

}  // namespace ReZev
