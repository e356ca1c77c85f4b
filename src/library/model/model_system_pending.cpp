// Interim bodies until the model module lands: models report that they cannot start.
#include "library/model/model_system.h"

namespace ReZev {

int InitModelSystem() { return -1; }
int InitLive2DSystem() { return -1; }
int TermModelSystem() { return 0; }
int TermLive2DSystem() { return 0; }

}  // namespace ReZev
