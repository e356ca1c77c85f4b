// Until the graphics core is in place nothing is drawn, and every call reports that.
#include "library/graphics/draw.h"

namespace ReZev {

int SetBlendMode(int, int) { return -1; }
int SetDrawBrightness(int, int, int) { return -1; }
int DrawRectangle(int, int, int, int, unsigned, int) { return -1; }

}  // namespace ReZev
