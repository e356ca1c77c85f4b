#pragma once

// The buffers that live as long as the Direct3D 11 device: the constant-buffer records (the seven shared ones and
// those of ShaderConstantBuffer handles), the shared vertex and index buffers of immediate drawing and the
// screen's depth buffer.
//
// The register layouts of the seven shared constant buffers are the contract with the built-in shaders; a register
// is four floats, matrices are stored transposed (one register per column of the library's row-vector matrix).

#include <array>
#include <cstddef>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

/// One constant buffer: the GPU buffer and the system-memory copy that every writer changes. The copy follows the
/// record in the same block and is uploaded before the next draw when `changed` is set.
struct D3D11CONSTANTBUFFER {
  int32_t size;  // Bytes, a multiple of 16.
  ID3D11Buffer* buffer;
  void* data;
  int32_t changed;
  D3D11CONSTANTBUFFER* next;
  D3D11CONSTANTBUFFER* prev;
  /// Register `index` of the copy as four floats.
  [[nodiscard]] float* Register(int index) { return static_cast<float*>(data) + index * 4; }
};

/// The seven shared buffers, in the order they are made and bound.
enum D3D11SharedConstantBuffer : int {
  D3D11_CB_COMMON,        // 768 bytes: lights, material, fog. Vertex and pixel slot 0.
  D3D11_CB_VS_BASE,       // 256: anti-viewport, projection, view, world, outline, material sources. Vertex slot 1.
  D3D11_CB_VS_SHADOWTEX,  // 288: shadow-map matrices, texture transform. Vertex slot 2.
  D3D11_CB_VS_SKIN,       // 2592: 54 skinning matrices. Vertex slot 3.
  D3D11_CB_PS_BASE,       // 80: factor colour, alpha test, pixel switches, add colour. Pixel slot 1.
  D3D11_CB_PS_SHADOW,     // 96: shadow-map parameters. Pixel slot 2.
  D3D11_CB_PS_FILTER,     // 1280: graph-filter parameters. Pixel slot 3.
  kD3D11SharedConstantBuffers,
};
inline constexpr std::array<int, kD3D11SharedConstantBuffers> kD3D11SharedConstantBufferSizes = {768, 256, 288, 2592,
                                                                                                 80,  96,  1280};
/// The shared buffers, null while the device has none.
extern std::array<D3D11CONSTANTBUFFER*, kD3D11SharedConstantBuffers> g_D3D11ConstantBuffers;
[[nodiscard]] inline D3D11CONSTANTBUFFER* D3D11ConstantBuffer(D3D11SharedConstantBuffer which) {
  return g_D3D11ConstantBuffers[which];
}

// Registers named by the shaders and the state cache.
inline constexpr int kCommonLightRegisters = 7;  // Light i starts at register 7i.
inline constexpr int kCommonMaterialDiffuse = 42, kCommonMaterialSpecular = 43, kCommonAmbient = 44,
                     kCommonPowerAndGlobalAmbient = 45, kCommonFogTerms = 46, kCommonFogColour = 47;
inline constexpr int kVsBaseAntiViewport = 0, kVsBaseProjection = 4, kVsBaseView = 8, kVsBaseWorld = 11,
                     kVsBaseOutline = 14, kVsBaseMaterialSources = 15;
inline constexpr int kVsShadowTexTransform = 12;
inline constexpr int kPsBaseFactor = 0, kPsBaseSwitches = 1, kPsBaseIntegers = 2, kPsBaseVariants = 3,
                     kPsBaseAddColour = 4;

/// A record of `size` bytes (a multiple of 16), zero-filled; null after logging why. `async` posts the device call.
[[nodiscard]] D3D11CONSTANTBUFFER* Graphics_D3D11_ConstantBuffer_Create(int size, int async);
/// Unbinds the buffer from every cached slot, releases it and frees the record; 0.
[[nodiscard]] int Graphics_D3D11_ConstantBuffer_Release(D3D11CONSTANTBUFFER* record);
/// Uploads the copy when it changed; 0.
[[nodiscard]] int Graphics_D3D11_ConstantBuffer_Update(D3D11CONSTANTBUFFER* record);
/// The live records.
[[nodiscard]] int Graphics_D3D11_ConstantBuffer_Count();
/// Binds the buffers of `count` records to pixel slots from `start`; -1 when they pass slot 13.
[[nodiscard]] int Graphics_D3D11_StateCache_SetPSConstantBufferRecords(int start, int count,
                                                                       D3D11CONSTANTBUFFER* const* records);

[[nodiscard]] int Graphics_D3D11_CommonConstantBuffers_Setup();
[[nodiscard]] int Graphics_D3D11_CommonConstantBuffers_Terminate();

/// Grows the shared buffers to hold `bytes` (plus 16 KB of headroom); 0, or -1: leaving none when the device
/// refuses, keeping the one there for a size that int cannot hold with its headroom.
[[nodiscard]] int Graphics_D3D11_SharedVertexBuffer_Setup(size_t bytes);
[[nodiscard]] int Graphics_D3D11_SharedIndexBuffer_Setup(size_t bytes);
[[nodiscard]] int Graphics_D3D11_SharedVertexBuffer_Terminate();
[[nodiscard]] int Graphics_D3D11_SharedIndexBuffer_Terminate();
[[nodiscard]] ID3D11Buffer* Graphics_D3D11_SharedVertexBuffer();
[[nodiscard]] ID3D11Buffer* Graphics_D3D11_SharedIndexBuffer();
[[nodiscard]] int Graphics_D3D11_SharedVertexBuffer_Size();
[[nodiscard]] int Graphics_D3D11_SharedIndexBuffer_Size();

/// The library's vertex kinds 0 to 6 and their strides; each kind's input layout and standard vertex shader are
/// made with the vertex batch and kept here.
inline constexpr int kD3D11VertexKinds = 7;
inline constexpr int kD3D11Vertex3DKind = 5;
inline constexpr std::array<int, kD3D11VertexKinds> kD3D11VertexStrides = {20, 28, 40, 16, 24, 48, 88};
struct D3D11VERTEXKIND {
  ID3D11InputLayout* layout;
  ID3D11VertexShader* shader;
};
extern std::array<D3D11VERTEXKIND, kD3D11VertexKinds> g_D3D11VertexKinds;

/// Sets what a draw of vertices of `kind` needs: the topology, the kind's input layout and, when `setShaders`, its
/// vertex shader (the 3D kind chooses its shaders from the lighting state). 0, or -1 when no 3D shader fits.
[[nodiscard]] int Graphics_D3D11_SetDrawVertexKind(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, int setShaders);
/// One draw of `count` vertices of `kind` through the shared vertex buffer, with the kind's input layout and,
/// when `setShaders`, its vertex shader (the 3D kind chooses its shaders from the lighting state). 0 or -1.
[[nodiscard]] int Graphics_D3D11_SharedVertexBuffer_Draw(int kind, D3D11_PRIMITIVE_TOPOLOGY topology,
                                                         const void* vertices, int count, int setShaders);

/// The screen's depth buffer: always 16-bit, of the screen's size and sample count.
struct D3D11DEPTHBUFFER {
  ID3D11Texture2D* texture;
  ID3D11DepthStencilView* view;
  int32_t width, height, bits;
};
extern D3D11DEPTHBUFFER g_D3D11DepthBuffer;
/// The screen's multisampling, as the swap chain was made with it (count 1: none).
struct D3D11MULTISAMPLE {
  uint32_t count = 1, quality = 0;
};
extern D3D11MULTISAMPLE g_D3D11ScreenMultisample;
/// Makes the depth buffer of the screen's size and multisampling, binds and clears it.
[[nodiscard]] int Graphics_D3D11_DepthBuffer_Create();
[[nodiscard]] int Graphics_D3D11_DepthBuffer_Release();

}  // namespace ReZev
