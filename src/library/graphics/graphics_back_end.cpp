#include "library/graphics/graphics_back_end.h"

#include <type_traits>

#include "library/graphics/graphics_system.h"

namespace ReZev {

GraphicsBackEndInterface g_D3D9BackEnd{};
GraphicsBackEndInterface g_D3D11BackEnd{};

namespace {

int gdi_dialog_mode = 0;

/// The bodies of the active GPU back end, or null in software drawing.
const GraphicsBackEndInterface* ActiveBackEnd() {
  switch (g_ActiveGraphicsSystem) {
    case kGraphicsD3D9:
      return &g_D3D9BackEnd;
    case kGraphicsD3D11:
      return &g_D3D11BackEnd;
    default:
      return nullptr;
  }
}

/// Calls the active back end's body, or gives 0 when there is none.
template <auto Member, typename... Args>
auto Dispatch(Args... args) {
  const GraphicsBackEndInterface* back_end = ActiveBackEnd();
  using Result = decltype((back_end->*Member)(args...));
  if (!back_end || !(back_end->*Member)) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
  return (back_end->*Member)(args...);
}

/// The -1-or-0 form of a body's result.
int AsFailure(int result) { return result < 0 ? -1 : 0; }

}  // namespace

int Graphics_GetGdiDialogMode() { return gdi_dialog_mode; }

int Graphics_SetGdiDialogMode(int flag) {
  gdi_dialog_mode = flag;
  if (g_HardwareGraphicsReady && g_ActiveGraphicsSystem == kGraphicsD3D9 && Graphics_Hardware_IsDeviceCreated()) {
    Graphics_D3D9_SetDialogBoxMode(0);
    if (flag) Graphics_D3D9_SetDialogBoxMode(1);
  }
  return 0;
}

int Graphics_Hardware_IsDeviceCreated() { return Dispatch<&GraphicsBackEndInterface::IsDeviceCreated>(); }
int Graphics_Hardware_CreateOrigTexture(GRAPHORIG* orig, int async) {
  return Dispatch<&GraphicsBackEndInterface::CreateOrigTexture>(orig, async);
}
int Graphics_Hardware_ReleaseOrigTexture(GRAPHORIG* orig) {
  Dispatch<&GraphicsBackEndInterface::ReleaseOrigTexture>(orig);
  return 0;
}
int Graphics_Hardware_FlushVertexBatch(int async) {
  return Dispatch<&GraphicsBackEndInterface::FlushVertexBatch>(async);
}
int Graphics_Hardware_SetupSubBackBuffer() {
  Dispatch<&GraphicsBackEndInterface::SetupSubBackBuffer>();
  return 0;
}
int Graphics_Hardware_ApplyDepthBuffer() { return Dispatch<&GraphicsBackEndInterface::ApplyDepthBuffer>(); }
int Graphics_Hardware_ReleaseShaderConstantBuffer(void* handleObject) {
  // The older back end keeps no constant buffers of its own.
  if (g_ActiveGraphicsSystem == kGraphicsD3D9) return -1;
  return Dispatch<&GraphicsBackEndInterface::ReleaseShaderConstantBuffer>(handleObject);
}
int Graphics_Hardware_AfterInitialize() { return AsFailure(Dispatch<&GraphicsBackEndInterface::AfterInitialize>()); }
int Graphics_Hardware_InitializeDeviceState() {
  Dispatch<&GraphicsBackEndInterface::InitializeDeviceState>();
  return 0;
}
void Graphics_Hardware_TerminateDevice() { Dispatch<&GraphicsBackEndInterface::TerminateDevice>(); }
void Graphics_Hardware_CheckDeviceLost() {
  if (g_ActiveGraphicsSystem != kGraphicsD3D9) return;
  Dispatch<&GraphicsBackEndInterface::CheckDeviceLost>();
}
void Graphics_Hardware_ReleaseIdleWorkObjects() {
  if (g_ActiveGraphicsSystem != kGraphicsD3D9) return;
  Dispatch<&GraphicsBackEndInterface::ReleaseIdleWorkObjects>();
}
int Graphics_Hardware_ReleaseAllWorkObjects() {
  if (g_ActiveGraphicsSystem == kGraphicsD3D9) Dispatch<&GraphicsBackEndInterface::ReleaseAllWorkObjects>();
  return 0;
}
void Graphics_Hardware_SetDialogBoxMode(int flag) { Graphics_D3D9_SetDialogBoxMode(flag); }
int Graphics_Hardware_UpdateDrawTargetAlpha() { return Dispatch<&GraphicsBackEndInterface::UpdateDrawTargetAlpha>(); }
int Graphics_Hardware_SetRenderTargetSlot(int slot, int graph, int face, int mip) {
  return Dispatch<&GraphicsBackEndInterface::SetRenderTargetSlot>(slot, graph, face, mip);
}
int Graphics_Hardware_CheckDepthBufferGraph(int value, GRAPHDATA* graph) {
  return Dispatch<&GraphicsBackEndInterface::CheckDepthBufferGraph>(value, graph);
}
int Graphics_Hardware_BltBaseImageToGraph(const int* sourceRect, int destX, int destY, int graph,
                                          const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendGraph,
                                          int transparent, int mode, int async) {
  return AsFailure(Dispatch<&GraphicsBackEndInterface::BltBaseImageToGraph>(
      sourceRect, destX, destY, graph, image, alphaImage, blendGraph, transparent, mode, async));
}
int Graphics_Hardware_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha, int async) {
  return Dispatch<&GraphicsBackEndInterface::FillGraph>(graph, red, green, blue, alpha, async);
}
int Graphics_Hardware_LockGraph(const int* rect, BASEIMAGE* image, int graphHandle, GRAPHDATA* graph, int face, int mip,
                                int readOnly, int tile) {
  return AsFailure(
      Dispatch<&GraphicsBackEndInterface::LockGraph>(rect, image, graphHandle, graph, face, mip, readOnly, tile));
}
int Graphics_Hardware_UnlockGraph(int graphHandle, GRAPHDATA* graph) {
  return AsFailure(Dispatch<&GraphicsBackEndInterface::UnlockGraph>(graphHandle, graph));
}

int Graphics_Hardware_GetBlockImageConversion(GRAPHORIG* orig, int colorType, int alphaType, int* convertColor,
                                              int* convertAlpha) {
  // Unless a back end says it keeps the blocks, they are decompressed.
  if (convertColor) *convertColor = 1;
  if (convertAlpha) *convertAlpha = 1;
  Dispatch<&GraphicsBackEndInterface::GetBlockImageConversion>(orig, colorType, alphaType, convertColor, convertAlpha);
  return 0;
}
int Graphics_Hardware_BltScreenToGraph(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip,
                                       int sourceWidth, int sourceHeight, int x1, int y1, int x2, int y2, int destX,
                                       int destY) {
  return AsFailure(Dispatch<&GraphicsBackEndInterface::BltScreenToGraph>(
      dest, source, sourceValue, face, mip, sourceWidth, sourceHeight, x1, y1, x2, y2, destX, destY));
}

}  // namespace ReZev
