#pragma once
// The graphics handle types beside graphs: shaders, shader constant buffers, vertex and index buffers (each kept
// in system memory and on the device), and the settings that select user shaders and shader textures for
// drawing. Only the GPU back ends make device objects, so in software drawing these fail or do nothing. Main
// thread only, except the queued shader creation.
#include <cstdint>

#include "library/base/handle.h"

namespace ReZev {

enum ShaderKind : int32_t { kShaderVertex = 0, kShaderPixel = 1, kShaderGeometry = 2 };

inline constexpr int kShaderTextureSlotCount = 16;
inline constexpr int kMaxShaderHandles = 4096;
inline constexpr int kMaxShaderConstantBufferHandles = 0x8000;
inline constexpr int kMaxUserBufferHandles = 0x4000;
inline constexpr int kMaxShadowMapHandles = 8192;
/// Device objects a back end may keep in one handle's platform part.
inline constexpr int kPlatformObjectCount = 5;

struct PlatformPart {
  void* objects[kPlatformObjectCount];
};

struct SHADERDATA {
  HANDLEHEAD head;
  int32_t kind;
  void* code;  // The back end's copy of the shader code, freed with the handle.
  int32_t codeSize;
  PlatformPart* platform;
  PlatformPart platformPart;
};

struct SHADERCONSTANTBUFFERDATA {
  HANDLEHEAD head;
  PlatformPart* platform;
  PlatformPart platformPart;
};

/// A VertexBuffer or IndexBuffer.
struct USERBUFFERDATA {
  HANDLEHEAD head;
  int32_t stride;  // Bytes of one element.
  int32_t count;
  void* elements;  // count x stride bytes, owned.
  PlatformPart* platform;
  PlatformPart platformPart;
};

/// Registers Shader, ShaderConstantBuffer, VertexBuffer, IndexBuffer and ShadowMap, in that order; a type already
/// registered is kept. -1 when a type's table cannot be made.
[[nodiscard]] int RegisterShaderHandleTypes();
/// Ends ShadowMap, VertexBuffer, IndexBuffer, Shader and ShaderConstantBuffer, in that order.
[[nodiscard]] int TermShaderHandleTypes();

/// A shader of `kind` from compiled `code`; with `freeCode` the code block (from MemAlloc) passes to the
/// library. With `async` (and not already on a loader thread) the creation is queued and the handle returned at
/// once. -1 without a GPU device with programmable shaders, or before the graphics start.
[[nodiscard]] HandleValue CreateShaderHandle(int kind, const void* code, int size, int freeCode, int async,
                                             int onAsyncThread);
/// A pixel shader, created in the background when the library loads asynchronously.
[[nodiscard]] HandleValue CreatePixelShaderFromCode(const void* code, int size);
/// Null for an invalid handle; without `noWait` a shader still being created is waited for.
[[nodiscard]] SHADERDATA* GetShaderData(HandleValue handle, int noWait = 0);

/// A handle above 0 must be a shader of the matching kind; 0 or below clears the setting. 0 or -1.
[[nodiscard]] int SetUserVertexShader(HandleValue handle);
[[nodiscard]] int SetUserPixelShader(HandleValue handle);
/// `handle` a graph or shadow map, or -1 to clear. -1 for a slot above 15 or any other handle.
[[nodiscard]] int SetShaderTextureSlot(int slot, HandleValue handle);

/// Copies `count` elements from `data` into the buffer from element `start`, then onto the device. -1 for an
/// invalid handle or a range outside the buffer (nothing is copied then), or when the device write fails.
[[nodiscard]] int SetVertexBufferData(int start, const void* data, int count, HandleValue handle);
[[nodiscard]] int SetIndexBufferData(int start, const void* data, int count, HandleValue handle);

/// Render target `slot` (below the device's count) becomes face `face`, mip level `mip` of `graph`. Slot 0 at
/// face 0, level 0 is `SetDrawTarget`; anything else needs GPU drawing. 0 or -1.
[[nodiscard]] int SetRenderTargetSlot(int slot, HandleValue graph, int face, int mip);
/// The colour that graph loading makes transparent, 0x00RRGGBB; ignored on an 8-bit screen.
[[nodiscard]] int SetTransparentColor(int red, int green, int blue);

}  // namespace ReZev
