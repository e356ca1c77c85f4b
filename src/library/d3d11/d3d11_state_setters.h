#pragma once

// What the setters of the Direct3D 11 device-state cache share, across the files of its topics: the cache, the
// device test, the comparison that the force flag overrides, and the writes into the shared constant buffers.

#include <cstdint>
#include <cstring>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"

namespace ReZev::d3d11_state {

[[nodiscard]] inline D3D11DEVICESTATE& State() { return g_D3D11DeviceState; }
[[nodiscard]] inline bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }
/// The value is already cached, and the force flag does not ask for it again.
[[nodiscard]] inline bool Same(bool equal) { return equal && !State().force; }

[[nodiscard]] inline float* Register(D3D11SharedConstantBuffer which, int index) {
  D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(which);
  return record ? record->Register(index) : nullptr;
}

inline void MarkChanged(D3D11SharedConstantBuffer which) {
  if (D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(which)) record->changed = 1;
}

inline void Write(D3D11SharedConstantBuffer which, int index, float x, float y, float z, float w) {
  if (float* r = Register(which, index)) {
    r[0] = x;
    r[1] = y;
    r[2] = z;
    r[3] = w;
    MarkChanged(which);
  }
}

inline void WriteInt(D3D11SharedConstantBuffer which, int index, int component, int32_t value) {
  if (float* r = Register(which, index)) {
    std::memcpy(&r[component], &value, sizeof value);
    MarkChanged(which);
  }
}

}  // namespace ReZev::d3d11_state
