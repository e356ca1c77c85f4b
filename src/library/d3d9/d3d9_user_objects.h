#pragma once

// The device objects of the library's Shader, VertexBuffer, IndexBuffer and ShadowMap handles on the Direct3D 9
// back end, and the shadow maps' shader constants.

namespace ReZev {

struct SHADERDATA;
struct USERBUFFERDATA;
struct SHADOWMAPDATA;
struct IDirect3DBaseTexture9;

/// Kind 0 a vertex program, 1 a pixel program; the handle keeps a copy of the code. With `freeCode` the caller's
/// block (from MemAlloc) is freed. 0 or -1.
[[nodiscard]] int Graphics_D3D9_UserShader_Create(int shaderHandle, int kind, const void* code, int codeSize,
                                                  int freeCode, int async);
[[nodiscard]] int Graphics_D3D9_UserShader_Release(SHADERDATA* shader);
/// Makes the program again from the kept code (after a device loss); 0 or -1.
[[nodiscard]] int Graphics_D3D9_UserShader_Restore(SHADERDATA* shader);

/// Writes `count` elements from `start` into the device buffer; 0 without a buffer, -1 when it cannot be locked.
[[nodiscard]] int Graphics_D3D9_VertexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count);
[[nodiscard]] int Graphics_D3D9_IndexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count);
/// Makes the device buffer of a VertexBuffer (`index` 0) or IndexBuffer handle that has none and writes the
/// handle's kept elements into it; 0, or -1 when the buffer cannot be made or written.
[[nodiscard]] int Graphics_D3D9_UserBuffer_Create(USERBUFFERDATA* buffer, int index);
[[nodiscard]] int Graphics_D3D9_UserBuffer_Release(USERBUFFERDATA* buffer);

/// The shadow map's depth surface and render-target texture, made where missing; 0 or -1.
[[nodiscard]] int Graphics_D3D9_ShadowMap_CreateTexture(SHADOWMAPDATA* shadowMap, int async);
[[nodiscard]] int Graphics_D3D9_ShadowMap_ReleaseTexture(SHADOWMAPDATA* shadowMap);
/// The render-target texture that drawing into `shadowMap` fills, for drawing that reads it; null before it is made.
[[nodiscard]] IDirect3DBaseTexture9* Graphics_D3D9_ShadowMap_Texture(SHADOWMAPDATA* shadowMap);

/// The three shadow-map slots' parameters (pixel registers 18 to 21) and light-space matrices (vertex registers
/// 44 to 55) in constant layer 0.
void Graphics_D3D9_ShadowMap_SetPixelConstants();
void Graphics_D3D9_ShadowMap_SetVertexConstants();

}  // namespace ReZev
