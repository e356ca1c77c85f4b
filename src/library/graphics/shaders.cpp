/*
 * Registers the handle types for shaders, constant buffers and vertex and index buffers, creates
 * shaders, and applies the choices of shader, texture and render target to the shared drawing
 * state. Registration comes first, since it gives each type the callbacks that prepare and release
 * its blocks. Lookups then turn a handle into its block, and the setters check that block before
 * they touch `g_GraphicsCore` or `g_DrawSettings`. Shader creation runs at once or as a queued
 * job, and both ways end in the same back-end call. Refused input returns -1.
 */
#include "library/graphics/shaders.h"

#include <algorithm>
#include <cstring>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/image/image_loaders.h"

namespace ReZev {

namespace {

// Stored in a texture slot that holds nothing. Callers clear with -1 instead, so a 0 passed in is
// looked up as an ordinary handle.
constexpr int kNoTexture = 0;

// The cast holds only because each data struct begins with its HANDLEHEAD, so `type` must be the
// handle type registered with the size of `Data`.
template <class Data>
[[nodiscard]] Data* HandleData(HandleValue handle, int type, int noWait) {
  return reinterpret_cast<Data*>(LookupLoadedHandle(handle, type, !noWait));
}

[[nodiscard]] USERBUFFERDATA* UserBuffer(HandleValue handle, int type) {
  return HandleData<USERBUFFERDATA>(handle, type, 0);
}

// `platform` points into the very block that holds it, so a bytewise copy of the block would still
// point at the first one's platform part.
template <class Data>
[[nodiscard]] int SetPlatformPointer(HANDLEHEAD* block) {
  auto* data = reinterpret_cast<Data*>(block);
  data->platform = &data->platformPart;
  return 0;
}

// Clears the handle from all three user shader settings before the shader is released, so that no
// later draw selects a handle that is gone.
[[nodiscard]] int ShaderDeleteCallback(HANDLEHEAD* block) {
  auto* shader = reinterpret_cast<SHADERDATA*>(block);
  const HandleValue handle = block->handle;
  GRAPHICSCORESTATE& core = g_GraphicsCore;
  for (int* setting : {&core.userVertexShader, &core.userGeometryShader, &core.userPixelShader}) {
    if (*setting == handle) *setting = 0;
  }
  MemFree(shader->code);
  shader->code = nullptr;
  (void)Graphics_Hardware_Shader_Release(shader);  // Always 0.
  return 0;
}

[[nodiscard]] int ShaderConstantBufferDeleteCallback(HANDLEHEAD* block) {
  auto* buffer = reinterpret_cast<SHADERCONSTANTBUFFERDATA*>(block);
  // Releasing what exists cannot fail in a way left to mend.
  (void)Graphics_Hardware_ReleaseShaderConstantBuffer(buffer);
  return 0;
}

[[nodiscard]] int UserBufferDeleteCallback(HANDLEHEAD* block) {
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(block);
  (void)Graphics_Hardware_UserBuffer_Release(buffer);  // Always 0.
  MemFree(buffer->elements);
  buffer->elements = nullptr;
  return 0;
}

// The fields must be read in the order `QueueShaderCreation` packs them: handle, kind, code, size,
// free flag. The final 1 tells the back end that the call comes from a job.
void CreateShaderASyncJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  const HandleValue handle = fields.Int();
  const int kind = fields.Int();
  const auto* code = fields.Pointer<const void>();
  const int size = fields.Int();
  const int free_code = fields.Int();
  const int result = Graphics_Hardware_Shader_Create(handle, kind, code, size, free_code, 1);
  EndHandleASyncJob(handle, result, result < 0);
}

// Only the address of `code` is packed, not its bytes, so the block must stay valid until the job
// has run.
[[nodiscard]] bool QueueShaderCreation(HandleValue handle, int kind, const void* code, int size, int freeCode) {
  return QueueHandleASyncJob(handle, CreateShaderASyncJob, [&](ASyncJobPacker& job) {
    job.Int(handle);
    job.Int(kind);
    job.Pointer(code);
    job.Int(size);
    job.Int(freeCode);
  });
}

// A refused handle leaves both the setting and the changed flag as they were. Looking up a shader
// that is still being created waits for it, because its kind is compared here.
[[nodiscard]] int SetUserShader(HandleValue handle, int kind, int* setting) {
  if (handle <= 0) {
    *setting = 0;
  } else {
    const SHADERDATA* shader = GetShaderData(handle);
    if (shader == nullptr || shader->kind != kind) return -1;
    *setting = handle;
  }
  g_DrawSettingsChanged = 1;
  return 0;
}

[[nodiscard]] int SetUserBufferData(int start, const void* data, int count, HandleValue handle, int type) {
  USERBUFFERDATA* buffer = UserBuffer(handle, type);
  if (buffer == nullptr || start < 0 || count < 0 || data == nullptr) return -1;
  // The sum is taken in 64 bits, so a `start` near the int limit cannot wrap past the test. With
  // 100 elements, start 90 and count 10 pass, while count 11 is refused.
  if (static_cast<int64_t>(start) + count > buffer->count) return -1;
  if (count == 0) return 0;
  // The memory copy is written before the device, so it holds the new elements even when the
  // device write then fails. With a stride of 32, start 90 writes from byte 2880.
  std::memcpy(static_cast<uint8_t*>(buffer->elements) + static_cast<size_t>(start) * buffer->stride, data,
              static_cast<size_t>(count) * buffer->stride);
  const int result = type == kHandleTypeVertexBuffer
                         ? Graphics_Hardware_VertexBuffer_SetData(buffer, start, data, count)
                         : Graphics_Hardware_IndexBuffer_SetData(buffer, start, data, count);
  return result < 0 ? -1 : 0;
}

}  // namespace

int RegisterShaderHandleTypes() {
  // The chain stops at the first type that fails, and types registered before it stay registered
  // until `TermShaderHandleTypes`.
  const bool ready =
      RegisterGraphicsHandleType(kHandleTypeShader, sizeof(SHADERDATA), kMaxShaderHandles,
                                 SetPlatformPointer<SHADERDATA>, ShaderDeleteCallback, u"Shader") == 0 &&
      RegisterGraphicsHandleType(kHandleTypeShaderConstantBuffer, sizeof(SHADERCONSTANTBUFFERDATA),
                                 kMaxShaderConstantBufferHandles, SetPlatformPointer<SHADERCONSTANTBUFFERDATA>,
                                 ShaderConstantBufferDeleteCallback, u"ShaderConstantBuffer") == 0 &&
      RegisterGraphicsHandleType(kHandleTypeVertexBuffer, sizeof(USERBUFFERDATA), kMaxUserBufferHandles,
                                 SetPlatformPointer<USERBUFFERDATA>, UserBufferDeleteCallback, u"VertexBuffer") == 0 &&
      RegisterGraphicsHandleType(kHandleTypeIndexBuffer, sizeof(USERBUFFERDATA), kMaxUserBufferHandles,
                                 SetPlatformPointer<USERBUFFERDATA>, UserBufferDeleteCallback, u"IndexBuffer") == 0 &&
      RegisterShadowMapHandleType() == 0;
  return ready ? 0 : -1;
}

// Failures are passed over, so this can also follow a registration that stopped partway.
int TermShaderHandleTypes() {
  for (int type : {kHandleTypeShadowMap, kHandleTypeVertexBuffer, kHandleTypeIndexBuffer, kHandleTypeShader,
                   kHandleTypeShaderConstantBuffer}) {
    (void)TermHandleType(type);  // fails only for a type never set up
  }
  return 0;
}

HandleValue CreateShaderHandle(int kind, const void* code, int size, int freeCode, int async, int onAsyncThread) {
  if (!g_GraphicsSystem.started || !Graphics_Hardware_IsDeviceCreated() || !g_GraphicsCore.shadersUsable) return -1;
  // A call already on a loader thread creates the shader directly instead of queueing a second
  // job.
  const bool queued = async && !onAsyncThread;
  const HandleValue handle = CreateHandle(kHandleTypeShader, queued ? 1 : 0, -1);
  if (handle < 0) return -1;
  // The comparison with 0 belongs to the direct creation alone; queueing already yields a bool.
  // For a queued shader, success means only that the job was accepted, and a later failure is
  // reported through `EndHandleASyncJob`.
  if (queued ? QueueShaderCreation(handle, kind, code, size, freeCode)
             : Graphics_Hardware_Shader_Create(handle, kind, code, size, freeCode, onAsyncThread) == 0) {
    return handle;
  }
  (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
  return -1;
}

HandleValue CreatePixelShaderFromCode(const void* code, int size) {
  return CreateShaderHandle(kShaderPixel, code, size, 0, GetASyncLoadEnabled(), 0);
}

SHADERDATA* GetShaderData(HandleValue handle, int noWait) {
  return HandleData<SHADERDATA>(handle, kHandleTypeShader, noWait);
}

int SetUserVertexShader(HandleValue handle) {
  return SetUserShader(handle, kShaderVertex, &g_GraphicsCore.userVertexShader);
}
int SetUserPixelShader(HandleValue handle) {
  return SetUserShader(handle, kShaderPixel, &g_GraphicsCore.userPixelShader);
}

int SetShaderTextureSlot(int slot, HandleValue handle) {
  if (slot < 0 || slot >= kShaderTextureSlotCount) return -1;
  if (handle == -1) {
    g_GraphicsCore.userTextures[slot] = kNoTexture;
  } else if (GetGraphData(handle) != nullptr || GetShadowMapData(handle) != nullptr) {
    g_GraphicsCore.userTextures[slot] = handle;
  } else {
    return -1;
  }
  g_DrawSettingsChanged = 1;
  return 0;
}

int SetVertexBufferData(int start, const void* data, int count, HandleValue handle) {
  return SetUserBufferData(start, data, count, handle, kHandleTypeVertexBuffer);
}
int SetIndexBufferData(int start, const void* data, int count, HandleValue handle) {
  return SetUserBufferData(start, data, count, handle, kHandleTypeIndexBuffer);
}

int SetRenderTargetSlot(int slot, HandleValue graph, int face, int mip) {
  // A device count of 0 still leaves slot 0 usable, and a count above the settings' array size is
  // cut to it.
  const int slots = std::clamp(g_GraphicsDeviceCaps.renderTargetCount, 1, kRenderTargetSlotCount);
  if (slot < 0 || slot >= slots) return -1;
  if (slot == 0 && face == 0 && mip == 0) return SetDrawTarget(graph);
  if (!g_HardwareGraphicsReady) return -1;
  DRAWSETTINGS& s = g_DrawSettings;
  // What the slot held, for a device that refuses the new target: the settings then still name what it draws on.
  const int old_target = s.renderTarget[slot], old_face = s.renderTargetFace[slot], old_mip = s.renderTargetMip[slot];
  const int old_width = s.drawScreenWidth, old_height = s.drawScreenHeight;
  s.renderTarget[slot] = graph;
  s.renderTargetFace[slot] = face;
  s.renderTargetMip[slot] = mip;
  // Only slot 0 decides the draw screen's size; the other slots leave it alone.
  if (slot == 0) {
    int width = 0, height = 0;
    (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
    if (mip > 0) (void)CalcMipLevelSize(width, height, mip, &width, &height);  // Always 0.
    s.drawScreenWidth = width;
    s.drawScreenHeight = height;
  }
  if (Graphics_Hardware_SetRenderTargetSlot(slot, graph, face, mip) < 0) {
    s.renderTarget[slot] = old_target;
    s.renderTargetFace[slot] = old_face;
    s.renderTargetMip[slot] = old_mip;
    s.drawScreenWidth = old_width;
    s.drawScreenHeight = old_height;
    return -1;
  }
  // This comes after the device has accepted the target. `EndDrawingInto` therefore puts back the
  // render targets first and the saved camera afterwards, as the other order would lose the camera
  // here.
  if (slot == 0) (void)ResetCameraForDrawScreen();  // Always 0.
  return 0;
}

int SetTransparentColor(int red, int green, int blue) {
  if (GetScreenBitDepth() == 8) return 0;
  // Each channel keeps its low 8 bits: 255, 128, 0 gives 0xFF8000, and 256 becomes 0. Graph
  // creation and image loading each hold a copy, so both are set together.
  const uint32_t colour = static_cast<uint32_t>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
  g_GraphCreationSettings.transparentColor = colour;
  imageLoadSettings.transparent_colour = colour;
  return 0;
}

}  // namespace ReZev
