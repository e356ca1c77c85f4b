#pragma once

// The Direct3D 9 back end's only door to the GPU: the system object and device on the GPU drawing service, and
// ref-counted buffers whose Lock hands out CPU memory. Unlike the Direct3D 11 layer, nothing is counted here.

#include <cstdint>
#include <vector>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

inline constexpr HRESULT kD3D_OK = 0;
inline constexpr HRESULT kD3DERR_INVALIDCALL = static_cast<int32_t>(0x8876086cu);
inline constexpr HRESULT kD3DERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086au);
inline constexpr HRESULT kD3DERR_DEVICELOST = static_cast<int32_t>(0x88760868u);

/// Formats by their numbers in the back end's tables.
enum class D3DFORMAT : uint32_t {
  UNKNOWN = 0,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  A8 = 28,
  G16R16 = 34,
  A16B16G16R16 = 36,
  P8 = 41,
  L8 = 50,
  A8L8 = 51,
  A4L4 = 52,
  D32 = 71,
  D24S8 = 75,
  D24X8 = 77,
  D16 = 80,
  L16 = 81,
  INDEX16 = 101,
  INDEX32 = 102,
  R16F = 111,
  G16R16F = 112,
  A16B16G16R16F = 113,
  R32F = 114,
  G32R32F = 115,
  A32B32G32R32F = 116,
  DXT1 = 0x31545844,
  DXT2 = 0x32545844,
  DXT3 = 0x33545844,
  DXT4 = 0x34545844,
  DXT5 = 0x35545844,
};

enum class D3DPOOL : uint32_t { DEFAULT = 0, MANAGED = 1, SYSTEMMEM = 2, SCRATCH = 3 };

/// A vertex or index buffer: Lock gives its CPU copy, Unlock sends what was written to the GPU.
struct IDirect3DBuffer9 : D3D11Object {
  ~IDirect3DBuffer9() override;
  bool index = false;
  D3DFORMAT format = D3DFORMAT::UNKNOWN;  // Of an index buffer.
  uint32_t usage = 0, fvf = 0;
  D3DPOOL pool = D3DPOOL::DEFAULT;
  int gpu = -1;
  std::vector<std::byte> memory;
  bool locked = false;
};
using IDirect3DVertexBuffer9 = IDirect3DBuffer9;
using IDirect3DIndexBuffer9 = IDirect3DBuffer9;

[[nodiscard]] int D3D9Api_LoadD3D9DLL();
[[nodiscard]] int D3D9Api_FreeD3D9DLL();
/// The Ex object unless the no-Ex flag is set; 0, or -1 without OpenGL 3.3.
[[nodiscard]] int D3D9Api_CreateDirect3D9();
[[nodiscard]] int D3D9Api_ReleaseDirect3D9();
/// Opens the device on the GPU context at the screen size: 0, -1, or -2 when the Ex object could not make one
/// (the no-Ex flag is then set, so that the next system object is the plain one).
[[nodiscard]] int D3D9Api_CreateDevice();
[[nodiscard]] int D3D9Api_ReleaseDevice();
/// Test hook: the next `count` attempts at a device fail (each call makes up to two).
void D3D9Api_FailDeviceAttempts(int count);
[[nodiscard]] int D3D9Api_IsDirect3D9Created();
[[nodiscard]] int D3D9Api_IsDirect3D9ExCreated();
[[nodiscard]] int D3D9Api_IsDeviceCreated();
void D3D9Api_SetNoExFlag(int flag);
[[nodiscard]] int D3D9Api_GetNoExFlag();
/// 1 when the device was made with vertex processing on the GPU, 0 when that attempt failed.
[[nodiscard]] int D3D9Api_IsHardwareVertexProcessing();

/// D3D_OK when the GPU service keeps `format`, else not available, so that the format survey falls back.
[[nodiscard]] HRESULT D3D9Api_CheckDeviceFormat(D3DFORMAT format);

/// The quality levels of `samples` for `format` (0 samples: the plain surface); D3D_OK or not available.
[[nodiscard]] HRESULT D3D9Api_CheckDeviceMultiSampleTypeRaw(D3DFORMAT format, uint32_t samples, uint32_t* levels);
/// Brings `samples` and `quality` into what the colour format and 16-bit depth support together.
[[nodiscard]] int D3D9Api_CheckDeviceMultiSampleType(D3DFORMAT format, uint32_t* samples, uint32_t* quality,
                                                     int strict);
[[nodiscard]] int D3D9Api_CheckDeviceMultiSampleType_ASync(D3DFORMAT format, uint32_t* samples, uint32_t* quality,
                                                           int strict, int async);

/// 0 when made, -1 for any failure or without a device.
[[nodiscard]] int D3D9Api_CreateVertexBuffer_ASync(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                                   IDirect3DVertexBuffer9** out, int async);
[[nodiscard]] int D3D9Api_CreateIndexBuffer_ASync(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DIndexBuffer9** out, int async);
/// `size` 0 locks to the end of the buffer.
[[nodiscard]] HRESULT D3D9Api_LockBuffer(IDirect3DBuffer9* buffer, uint32_t offset, uint32_t size, void** data,
                                         uint32_t flags);
[[nodiscard]] HRESULT D3D9Api_LockBuffer_ASync(IDirect3DBuffer9* buffer, uint32_t offset, uint32_t size, void** data,
                                               uint32_t flags, int async);
[[nodiscard]] HRESULT D3D9Api_UnlockBuffer(IDirect3DBuffer9* buffer);
[[nodiscard]] HRESULT D3D9Api_UnlockBuffer_ASync(IDirect3DBuffer9* buffer, int async);
[[nodiscard]] uint32_t D3D9Api_Release_ASync(D3D11Object* object, int async);

/// 0 while the device can draw, 1 once it is lost.
[[nodiscard]] int D3D9Api_TestCooperativeLevel();

}  // namespace ReZev
