// Interim bodies until the model module lands: models start without handle types, as when the graphics allow
// none, so the library start goes on; Live2D reports that it cannot start.
#include "library/model/model_system.h"

namespace ReZev {

int MV1_StartUp() { return 0; }
int MV1_ShutDown() { return 0; }
int Live2D_StartUp() { return -1; }
int Live2D_ShutDown() { return 0; }

}  // namespace ReZev
