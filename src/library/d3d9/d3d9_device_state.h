#pragma once

// What the parts of the Direct3D 9 device layer share, private to this folder: the one device record, the live
// object count and the rule for holding bound objects.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_fixed_function.h"
#include "platform/gpu/gpu.h"

namespace ReZev::d3d9_device {

inline constexpr int kStages = 16, kSamplers = 16, kTargets = 8;
inline constexpr std::array<int, 6> kRegisterCounts{256, 16, 16, 224, 16, 16};
inline constexpr uint32_t kD3DSCISSORTESTENABLE = 174;

struct Device {
  bool open = false;
  IDirect3DSurface9* back_buffer = nullptr;
  std::array<uint32_t, D3DRS::kCount> render{};
  std::array<std::array<uint32_t, D3DTSS::kCount>, kStages> stage{};
  std::array<std::array<uint32_t, D3DSAMP::kCount>, kSamplers> sampler{};
  std::array<IDirect3DBaseTexture9*, kStages> textures{};
  std::array<IDirect3DSurface9*, kTargets> targets{};
  IDirect3DSurface9* depth = nullptr;
  D3DVIEWPORT9 viewport;
  RECT scissor;
  uint32_t fvf = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  D3DMATRIX world, view, projection;
  std::array<D3DMATRIX, kD3D9FixedStages> texture_transform;
  IDirect3DShader9* vertex_shader = nullptr;
  IDirect3DShader9* pixel_shader = nullptr;
  IDirect3DBuffer9* stream = nullptr;
  uint32_t stream_offset = 0, stream_stride = 0;
  IDirect3DBuffer9* indices = nullptr;
  std::array<std::vector<std::array<uint32_t, 4>>, 6> constants;
  std::unordered_map<int, D3DLIGHT9> lights;
  std::vector<uint32_t> enabled_lights;  // In the order they were switched on.
  D3DMATERIAL9 material;
  std::unordered_map<std::string, int> programs;
  int vertices = -1;
  size_t vertex_capacity = 0;
  int uniforms = -1;
  int glsl_constants = -1, glsl_view = -1;  // Of the GLSL pixel programs.
  int model_registers = -1;                 // Of the model programs.
  bool in_scene = false;
};

extern Device g_Device;
extern int g_LiveObjects;
extern bool g_ShadersOff;

// Holding and letting go of bound objects.
template <typename T>
void Hold(T*& slot, T* object) {
  if (object) (void)D3DApi_AddRef(object);  // The new reference count is not needed.
  if (slot) (void)D3DApi_Release(slot);     // The reference count left is the other holders' business.
  slot = object;
}

[[nodiscard]] inline platform::gpu::Rect ToGpuRect(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

/// A D3DCOLOR as red, green, blue and alpha from 0 to 1.
[[nodiscard]] inline std::array<float, 4> Colour(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 0xff) / 255.0f, static_cast<float>((argb >> 8) & 0xff) / 255.0f,
          static_cast<float>(argb & 0xff) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

[[nodiscard]] inline bool IsDepth(D3DFORMAT format) {
  return format == D3DFORMAT::D16 || format == D3DFORMAT::D24S8 || format == D3DFORMAT::D24X8 ||
         format == D3DFORMAT::D32;
}

}  // namespace ReZev::d3d9_device
