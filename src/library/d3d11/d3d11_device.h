#pragma once

namespace ReZev {

/// 1 when the device exists, else 0.
int D3D11Api_IsDeviceCreated();

}  // namespace ReZev
