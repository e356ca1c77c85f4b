// Interim bodies until the model module lands: models start without handle types, as when the graphics allow
// none, so the library start goes on; Live2D reports that it cannot start.
#include "library/model/model_system.h"

namespace ReZev {

int InitModelSystem() { return 0; }
int InitLive2DSystem() { return -1; }
int TermModelSystem() { return 0; }
int TermLive2DSystem() { return 0; }

}  // namespace ReZev
