// Until the screen format is known every colour is black.
#include "library/image/color_code.h"

namespace ReZev {

unsigned GetColorCode(int, int, int) { return 0; }

}  // namespace ReZev
