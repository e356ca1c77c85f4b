// Interim body until the back end lands.
#include "library/d3d11/d3d11_device.h"

namespace ReZev {

int D3D11Api_IsDeviceCreated() { return 0; }

}  // namespace ReZev
