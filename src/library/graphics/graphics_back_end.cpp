/*
 * Forwards hardware graphics calls from plain functions to the entries of the active back end's
 * function table. A call goes through Dispatch, which gives a zero value when there is no back end
 * or no body for it, or through CallBackEndBody. The result is then handed on raw, narrowed to -1
 * or 0 by AsFailure, or dropped in favour of a fixed 0 where a failure is not to be reported. A
 * few calls look at g_ActiveGraphicsSystem first and reach a body only under Direct3D 9. The one
 * piece of state kept here is the dialog mode flag.
 */
#include "library/graphics/graphics_back_end.h"

#include <functional>
#include <type_traits>

#include "library/filter/filter_frame.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

namespace {

// Holds the caller's flag as given, not narrowed to 0 or 1, and does not tell whether a device has
// taken it up.
int gdi_dialog_mode = 0;

/// Calls the active back end's body, or gives 0 when there is none.
template <auto Member, typename... Args>
[[nodiscard]] auto Dispatch(Args... args) {
  // Looked up again on each call, so a change of back end needs no update here. It may be null:
  // the decltype below only names the result type and evaluates nothing, so nothing is read
  // through the pointer before the test.
  const GraphicsBackEndInterface* back_end = ActiveGraphicsBackEnd();
  using Result = decltype((back_end->*Member)(args...));
  // The order matters: the table must exist before its entry can be read. An entry is a data
  // member holding a function pointer, so a back end may leave it null for work it does not do.
  if (!back_end || !(back_end->*Member)) {
    // Void bodies need their own branch, since there is no value to give back for them.
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      // A zero value, so a missing body looks like success to a caller that tests for a negative
      // result. Functions for which that would mislead test for the back end themselves, as
      // Graphics_Hardware_SetFullscreenState does.
      return Result{};
    }
  }
  // The brackets are needed: a call binds tighter than ->*, so without them the member pointer
  // itself would be called.
  return (back_end->*Member)(args...);
}

/// The -1-or-0 form of a body's result.
[[nodiscard]] int AsFailure(int result) { return result < 0 ? -1 : 0; }

}  // namespace

int Graphics_GetGdiDialogMode() { return gdi_dialog_mode; }

int Graphics_SetGdiDialogMode(int flag) {
  // Stored before the device is looked at, so the getter reports the new flag even when nothing
  // can be applied yet.
  gdi_dialog_mode = flag;
  // The device test comes last because it goes through the active table; with no body there it
  // gives 0, which counts as no device.
  if (g_HardwareGraphicsReady && g_ActiveGraphicsSystem == kGraphicsD3D9 && Graphics_Hardware_IsDeviceCreated()) {
    // The mode is switched off first in either case, then on if asked. A flag of 5 gives the calls
    // 0 and 1, a flag of 0 just the call 0.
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
  (void)Dispatch<&GraphicsBackEndInterface::ReleaseOrigTexture>(orig);  // A release leaves nothing to report.
  return 0;
}
int Graphics_Hardware_FlushVertexBatch(int async) {
  return Dispatch<&GraphicsBackEndInterface::FlushVertexBatch>(async);
}
int Graphics_Hardware_SetupSubBackBuffer() {
  // Without a sub back buffer the front buffer is drawn on, as in a window.
  (void)Dispatch<&GraphicsBackEndInterface::SetupSubBackBuffer>();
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
  // The filters make their shaders again on a new device.
  (void)ResetFilterShaderHandles();
  // A state the device refuses now is sent again before the draw that needs it.
  (void)Dispatch<&GraphicsBackEndInterface::InitializeDeviceState>();
  return 0;
}
void Graphics_Hardware_TerminateDevice() { Dispatch<&GraphicsBackEndInterface::TerminateDevice>(); }
int Graphics_Hardware_SetFullscreenState(int on) {
  const GraphicsBackEndInterface* back_end = ActiveGraphicsBackEnd();
  // Tested here rather than left to Dispatch, whose 0 would tell the caller that the screen had
  // changed when nothing was there to change it.
  if (!back_end || !back_end->SetFullscreenState) return -1;
  return AsFailure(back_end->SetFullscreenState(on));
}
void Graphics_Hardware_CheckDeviceLost() { Dispatch<&GraphicsBackEndInterface::CheckDeviceLost>(); }
void Graphics_Hardware_ReleaseIdleWorkObjects() {
  // Under any other system the pools are left alone, whatever the table holds.
  if (g_ActiveGraphicsSystem != kGraphicsD3D9) return;
  Dispatch<&GraphicsBackEndInterface::ReleaseIdleWorkObjects>();
}
int GraphicsBackEndFrameStep() {
  // Staging objects given back long ago are let go, so that a pool grown by one busy scene does not stay grown.
  Graphics_Hardware_ReleaseIdleWorkObjects();
  return 0;
}

int Graphics_Hardware_ReleaseAllWorkObjects() {
  if (g_ActiveGraphicsSystem == kGraphicsD3D9)
    (void)Dispatch<&GraphicsBackEndInterface::ReleaseAllWorkObjects>();  // A release leaves nothing to report.
  return 0;
}
// Goes straight to the Direct3D 9 function, past the table. It leaves the stored dialog mode as it
// is, so Graphics_GetGdiDialogMode does not show the change.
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
  // Handed on raw, not through AsFailure: FillGraph compares the result with kNotDrawValid, which
  // is 2, and then fills by way of an image. Narrowed to 0, that answer would pass for a finished
  // fill.
  return Dispatch<&GraphicsBackEndInterface::FillGraph>(graph, red, green, blue, alpha, async);
}
int Graphics_Hardware_LockGraph(const int* rect, BASEIMAGE* image, int graphHandle, GRAPHDATA* graph, int face, int mip,
                                int readOnly, int tile) {
  // A missing body gives 0 with the image record untouched, so LockGraphToBaseImage calls this
  // only once g_HardwareGraphicsReady is set.
  return AsFailure(
      Dispatch<&GraphicsBackEndInterface::LockGraph>(rect, image, graphHandle, graph, face, mip, readOnly, tile));
}
int Graphics_Hardware_UnlockGraph(int graphHandle, GRAPHDATA* graph) {
  // UnlockGraphBaseImage passes -1 and null here, so a body has to know the open lock by itself
  // and cannot find it from these arguments.
  return AsFailure(Dispatch<&GraphicsBackEndInterface::UnlockGraph>(graphHandle, graph));
}

int Graphics_Hardware_GetBlockImageConversion(GRAPHORIG* orig, int colorType, int alphaType, int* convertColor,
                                              int* convertAlpha) {
  // Unless a back end says it keeps the blocks, they are decompressed.
  if (convertColor) *convertColor = 1;
  // Both flags are set before the call, so a body has to write only the ones it wants at 0. Either
  // pointer may be null and is passed on as it is.
  if (convertAlpha) *convertAlpha = 1;
  // The answer is in the two flags, which stay 1 where no back end answers.
  (void)Dispatch<&GraphicsBackEndInterface::GetBlockImageConversion>(orig, colorType, alphaType, convertColor,
                                                                     convertAlpha);
  return 0;
}
int Graphics_Hardware_BltScreenToGraph(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip,
                                       int sourceWidth, int sourceHeight, int x1, int y1, int x2, int y2, int destX,
                                       int destY) {
  // The source record is null when BltScreenAreaToGraph copies from a screen; sourceValue and the
  // two source sizes then describe it.
  return AsFailure(Dispatch<&GraphicsBackEndInterface::BltScreenToGraph>(
      dest, source, sourceValue, face, mip, sourceWidth, sourceHeight, x1, y1, x2, y2, destX, destY));
}

using BE = GraphicsBackEndInterface;

int Graphics_Hardware_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  return AsFailure(CallBackEndBody<&BE::DrawFillBox>(x1, y1, x2, y2, color));
}
int Graphics_Hardware_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  return AsFailure(CallBackEndBody<&BE::DrawBoxOutline>(x1, y1, x2, y2, color));
}
int Graphics_Hardware_DrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  return AsFailure(CallBackEndBody<&BE::DrawLine>(x1, y1, x2, y2, color));
}
int Graphics_Hardware_DrawThickLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    uint32_t color, int fill) {
  return AsFailure(CallBackEndBody<&BE::DrawThickLine>(x1, y1, x2, y2, x3, y3, x4, y4, color, fill));
}
int Graphics_Hardware_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  return AsFailure(CallBackEndBody<&BE::DrawTriangle>(x1, y1, x2, y2, x3, y3, color, fill));
}
int Graphics_Hardware_DrawScreenVertices(SCREENVERTEX* vertices, int count, int primitive, void* graph, int trans) {
  return AsFailure(CallBackEndBody<&BE::DrawScreenVertices>(vertices, count, primitive, graph, trans));
}
int Graphics_Hardware_ClearDrawTarget(const int* rect) {
  return AsFailure(CallBackEndBody<&BE::ClearDrawTarget>(rect));
}
int64_t Graphics_Hardware_GetDrawTargetPixel(int x, int y) {
  // Without this test a missing device could not be told from a pixel whose value is 0.
  if (!ActiveGraphicsBackEnd()) return -1;  // No device holds a pixel.
  // The 64-bit result has room for -1 beside every 32-bit value: 0xFFFFFFFF stays 4294967295
  // instead of turning into -1. AsFailure would lose the pixel, as it makes 0 of everything that
  // is not negative.
  return CallBackEndBody<&BE::GetDrawTargetPixel>(x, y);
}
int Graphics_Hardware_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int rightInset, int bottomInset) {
  return AsFailure(CallBackEndBody<&BE::DrawCircle>(x, y, radius, color, fill, rightInset, bottomInset));
}
int Graphics_Hardware_DrawCircleRing(int x, int y, int radius, uint32_t color, int thickness) {
  return AsFailure(CallBackEndBody<&BE::DrawCircleRing>(x, y, radius, color, thickness));
}
int Graphics_Hardware_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int rightInset,
                               int bottomInset) {
  return AsFailure(CallBackEndBody<&BE::DrawOval>(x, y, radiusX, radiusY, color, fill, rightInset, bottomInset));
}
int Graphics_Hardware_DrawOvalRing(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  return AsFailure(CallBackEndBody<&BE::DrawOvalRing>(x, y, radiusX, radiusY, color, thickness));
}

int Graphics_Hardware_Mask_SetAsideScreen() { return AsFailure(CallBackEndBody<&BE::Mask_SetAsideScreen>()); }
int Graphics_Hardware_Mask_CreateScreen(int width, int height) {
  return AsFailure(CallBackEndBody<&BE::Mask_CreateScreen>(width, height));
}
int Graphics_Hardware_Mask_CopyOldScreen(int oldWidth, int oldHeight) {
  return AsFailure(CallBackEndBody<&BE::Mask_CopyOldScreen>(oldWidth, oldHeight));
}
int Graphics_Hardware_Mask_EndDraw(const int* rect) { return AsFailure(CallBackEndBody<&BE::Mask_EndDraw>(rect)); }
int Graphics_Hardware_Mask_BeginDraw(const int* rect) { return AsFailure(CallBackEndBody<&BE::Mask_BeginDraw>(rect)); }
int Graphics_Hardware_Mask_Fill(int flag) { return AsFailure(CallBackEndBody<&BE::Mask_Fill>(flag)); }
// Uses Dispatch, so releasing the mask screen with no back end, or none that has a body for it,
// counts as done and gives 0.
int Graphics_Hardware_Mask_ReleaseScreen() { return AsFailure(Dispatch<&BE::Mask_ReleaseScreen>()); }
int Graphics_Hardware_Mask_ApplyRenderTarget() { return AsFailure(CallBackEndBody<&BE::Mask_ApplyRenderTarget>()); }
int Graphics_Hardware_Mask_UpdateImage(const int* rect) {
  return AsFailure(CallBackEndBody<&BE::Mask_UpdateImage>(rect));
}

int Graphics_Hardware_ApplyWorldMatrix(const Matrix4& m) {
  // The matrix is wrapped with std::cref so that a template taking its arguments by value copies a
  // small reference and not the matrix. The reference is good only for the length of the call.
  return CallBackEndBody<&BE::ApplyWorldMatrix>(std::cref(m));
}
int Graphics_Hardware_ApplyViewMatrix(const Matrix4& m) { return CallBackEndBody<&BE::ApplyViewMatrix>(std::cref(m)); }
int Graphics_Hardware_ApplyProjection() { return CallBackEndBody<&BE::ApplyProjection>(); }
int Graphics_Hardware_SetWorldMatrixDirect(const Matrix4& m) {
  return CallBackEndBody<&BE::SetWorldMatrixDirect>(std::cref(m));
}
int Graphics_Hardware_SetViewMatrixDirect(const Matrix4& m) {
  return CallBackEndBody<&BE::SetViewMatrixDirect>(std::cref(m));
}
int Graphics_Hardware_SetTextureTransform(int use, const Matrix4& m, int stage) {
  return CallBackEndBody<&BE::SetTextureTransform>(use, std::cref(m), stage);
}
int Graphics_Hardware_SetLightingEnable(int flag) { return CallBackEndBody<&BE::SetLightingEnable>(flag); }
int Graphics_Hardware_SetLightState(int slot, const LIGHTPARAM* param) {
  return CallBackEndBody<&BE::SetLightState>(slot, param);
}
int Graphics_Hardware_SetLightEnable(int slot, int flag) { return CallBackEndBody<&BE::SetLightEnable>(slot, flag); }

int Graphics_Hardware_Shader_Create(int handle, int kind, const void* code, int size, int freeCode, int async) {
  return AsFailure(CallBackEndBody<&BE::Shader_Create>(handle, kind, code, size, freeCode, async));
}
int Graphics_Hardware_Shader_Release(SHADERDATA* shader) {
  (void)Dispatch<&BE::Shader_Release>(shader);  // A release leaves nothing to report.
  // A fixed 0 lets clean-up code go on to its next object, whether or not a back end was still
  // there to do the release.
  return 0;
}
int Graphics_Hardware_VertexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count) {
  return AsFailure(CallBackEndBody<&BE::VertexBuffer_SetData>(buffer, start, data, count));
}
int Graphics_Hardware_IndexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count) {
  return AsFailure(CallBackEndBody<&BE::IndexBuffer_SetData>(buffer, start, data, count));
}
int Graphics_Hardware_UserBuffer_Release(USERBUFFERDATA* buffer) {
  (void)Dispatch<&BE::UserBuffer_Release>(buffer);  // A release leaves nothing to report.
  return 0;
}
void Graphics_Hardware_ShadowMap_UploadParams() { Dispatch<&BE::ShadowMap_UploadParams>(); }
void Graphics_Hardware_ShadowMap_UploadMatrices() { Dispatch<&BE::ShadowMap_UploadMatrices>(); }
int Graphics_Hardware_ShadowMap_Release(SHADOWMAPDATA* shadowMap) {
  (void)Dispatch<&BE::ShadowMap_Release>(shadowMap);  // A release leaves nothing to report.
  return 0;
}
int Graphics_Hardware_ShadowMapSlotsChanged() { return Dispatch<&BE::ShadowMapSlotsChanged>(); }
int Graphics_Hardware_RefreshShaderSelection() {
  // Other systems get 0 here without a look at their table, so a body they supply for this entry
  // is not reached through this function.
  if (g_ActiveGraphicsSystem != kGraphicsD3D9) return 0;
  return Dispatch<&BE::RefreshShaderSelection>();
}

}  // namespace ReZev
