// Interim body until the numeric helpers land.
#include "library/base/sin_cos.h"

namespace ReZev {

int InitSinCosTable() { return 0; }

}  // namespace ReZev
