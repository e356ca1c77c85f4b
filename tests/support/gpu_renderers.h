// The GPU renderers that the tables of scenes run on, and the count of GPU objects left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d9/d3d9_device.h"

namespace ReZev::scenes {

/// A renderer the scenes run on.
struct Renderer {
  const char* name;
  int deviceKind;   // SetGraphicsDeviceKind's value.
  bool shadersOff;  // A Direct3D 9 device that offers no programmable shaders.
  int system;       // The graphics system that must come up.
};

inline std::string RendererName(const ::testing::TestParamInfo<Renderer>& info) { return info.param.name; }

/// Every object of both GPU layers that is still alive.
inline int LiveGpuObjects() {
  int total = D3D9Api_LiveObjects();
  for (int kind = 0; kind < kD3D11ObjectKinds; ++kind)
    total += D3D11Api_GetObjectCount(static_cast<D3D11ObjectKind>(kind));
  return total;
}

}  // namespace ReZev::scenes
