#pragma once

// The one way from the graphics core to a GPU back end. Each entry point switches on the active graphics system:
// with no GPU back end it does nothing and returns 0 (or null). Bodies that a loader thread may reach take a
// trailing asynchronous flag, which the entry point passes through; the main thread passes 0.

#include <cstdint>

namespace ReZev {

struct SCREENVERTEX;
struct Matrix4;
struct LIGHTPARAM;
struct SHADERDATA;
struct USERBUFFERDATA;
struct SHADOWMAPDATA;
struct GRAPHORIG;
struct GRAPHDATA;
struct BASEIMAGE;
struct GraphQuadList;

/// Values of `g_ActiveGraphicsSystem`.
enum GraphicsSystemType : int { kGraphicsSoftware = 0, kGraphicsD3D9 = 1, kGraphicsD3D11 = 2 };

/// The back-end bodies of one graphics system. A null entry of a query or state change behaves as "no such body"
/// (the dispatcher returns 0); a null drawing, creation or upload entry of the active GPU back end is a failure.
struct GraphicsBackEndInterface {
  int (*IsDeviceCreated)();
  int (*Initialize)();
  int (*AfterInitialize)();
  int (*InitializeDeviceState)();
  void (*TerminateDevice)();
  int (*SetFullscreenState)(int on);  // A back end that keeps its device across activation changes in full screen.
  int (*Terminate)();
  int (*RestoreSystem)(int mode, int width, int height, int bits, int refresh);
  void (*CheckDeviceLost)();
  int (*ScreenFlip)();

  // Shapes.
  int (*DrawFillBox)(int x1, int y1, int x2, int y2, uint32_t color);
  int (*DrawBoxOutline)(int x1, int y1, int x2, int y2, uint32_t color);
  int (*DrawLine)(int x1, int y1, int x2, int y2, uint32_t color);
  int (*DrawThickLine)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, uint32_t color,
                       int fill);
  int (*DrawTriangle)(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
  int (*DrawScreenVertices)(SCREENVERTEX* vertices, int count, int primitive, void* graph, int trans);
  int (*ClearDrawTarget)(const int* rect);
  int64_t (*GetDrawTargetPixel)(int x, int y);
  int (*DrawCircle)(int x, int y, int radius, uint32_t color, int fill, int rightInset, int bottomInset);
  int (*DrawCircleRing)(int x, int y, int radius, uint32_t color, int thickness);
  int (*DrawOval)(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int rightInset, int bottomInset);
  int (*DrawOvalRing)(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);

  // Masks.
  int (*Mask_SetAsideScreen)();
  int (*Mask_CreateScreen)(int width, int height);
  int (*Mask_CopyOldScreen)(int oldWidth, int oldHeight);
  int (*Mask_EndDraw)(const int* rect);
  int (*Mask_BeginDraw)(const int* rect);
  int (*Mask_Fill)(int flag);
  int (*Mask_ReleaseScreen)();
  int (*Mask_ApplyRenderTarget)();
  int (*Mask_UpdateImage)(const int* rect);

  // 3D transform and lights.
  int (*ApplyWorldMatrix)(const Matrix4& m);
  int (*ApplyViewMatrix)(const Matrix4& m);
  int (*ApplyProjection)();
  int (*SetWorldMatrixDirect)(const Matrix4& m);
  int (*SetViewMatrixDirect)(const Matrix4& m);
  int (*SetTextureTransform)(int use, const Matrix4& m, int stage);
  int (*SetLightingEnable)(int flag);
  int (*SetLightState)(int slot, const LIGHTPARAM* param);
  int (*SetLightEnable)(int slot, int flag);

  // Shaders, user buffers and shadow maps.
  int (*Shader_Create)(int handle, int kind, const void* code, int size, int freeCode, int async);
  int (*Shader_Release)(SHADERDATA* shader);
  int (*VertexBuffer_SetData)(USERBUFFERDATA* buffer, int start, const void* data, int count);
  int (*IndexBuffer_SetData)(USERBUFFERDATA* buffer, int start, const void* data, int count);
  int (*UserBuffer_Release)(USERBUFFERDATA* buffer);
  void (*ShadowMap_UploadParams)();
  void (*ShadowMap_UploadMatrices)();
  int (*ShadowMap_Release)(SHADOWMAPDATA* shadowMap);
  int (*ShadowMapSlotsChanged)();
  int (*RefreshShaderSelection)();

  int (*CreateOrigTexture)(GRAPHORIG* orig, int async);
  int (*ReleaseOrigTexture)(GRAPHORIG* orig);
  int (*FlushVertexBatch)(int async);
  int (*SetupSubBackBuffer)();
  int (*ApplyDepthBuffer)();
  int (*ReleaseShaderConstantBuffer)(void* handleObject);
  void (*ReleaseIdleWorkObjects)();
  int (*ReleaseAllWorkObjects)();
  int (*UpdateDrawTargetAlpha)();
  int (*SetRenderTargetSlot)(int slot, int graph, int face, int mip);
  int (*CheckDepthBufferGraph)(int value, GRAPHDATA* graph);
  int (*BltBaseImageToGraph)(const int* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                             const BASEIMAGE* alphaImage, int blendGraph, int transparent, int mode, int async);
  int (*FillGraph)(GRAPHDATA* graph, int red, int green, int blue, int alpha, int async);
  int (*LockGraph)(const int* rect, BASEIMAGE* image, int graphHandle, GRAPHDATA* graph, int face, int mip,
                   int readOnly, int tile);
  int (*UnlockGraph)(int graphHandle, GRAPHDATA* graph);
  int (*GetBlockImageConversion)(GRAPHORIG* orig, int colorType, int alphaType, int* convertColor, int* convertAlpha);
  // The frame a movie decoder left on the device into the graph's first texture; absent where decoders leave none.
  int (*CopyMovieFrame)(void* frameSurface, GRAPHDATA* graph);
  int (*BltScreenToGraph)(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip, int sourceWidth,
                          int sourceHeight, int x1, int y1, int x2, int y2, int destX, int destY);

  // The draw settings.
  int (*UpdateDrawColor)();
  int (*SetAddColor)(int red, int green, int blue);
  int (*SetBlendGraph)(void* graph, int type, const int* params);
  int (*SetDrawArea)(int x1, int y1, int x2, int y2);
  int (*SetDrawMode)(int mode);
  int (*SetRenderTarget)(int target, int oldFace, int oldMip, void* newGraph, void* oldGraph, void* newShadowMap,
                         void* oldShadowMap);
  int (*SetDrawTargetPost)(int target);
  int (*SetFogColor)(uint32_t color);
  int (*SetFogEnable)(int on);
  int (*ApplyFogEnable)();  // The draw settings' fog switch, when the device's differs.
  int (*SetFogMode)(int mode);
  int (*SetFogStartEnd)(float start, float end);
  int (*SetMaxAnisotropy)(int value);
  int (*SetSamplerAddressMode)(int u, int v, int sampler);
  int (*ReapplyAllStates)();

  // Drawing graphs.
  int (*DrawGraph)(int x, int y, float xf, float yf, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int alignment);
  int (*DrawStretchGraph)(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f, GRAPHDATA* graph,
                          GRAPHDATA* blendGraph, int trans, int alignment);
  int (*DrawQuadGraph)(const float* corners, GRAPHDATA* graph, GRAPHDATA* blendGraph, int trans, int alignment);
  int (*DrawRotatedGraph)(int x, int y, float xf, float yf, double rate, double angle, GRAPHDATA* graph,
                          GRAPHDATA* blendGraph, int trans, int xflip, int yflip, int alignment);
  int (*DrawRotatedGraphFast)(int x, int y, float xf, float yf, float rate, float angle, GRAPHDATA* graph,
                              GRAPHDATA* blendGraph, int trans, int xflip, int yflip, int alignment);
  int (*DrawGraphQuads)(const GraphQuadList* quads, GRAPHDATA* graph, GRAPHDATA* blendGraph);
};

/// The bodies of the two GPU back ends, each defined by its back end.
extern GraphicsBackEndInterface g_D3D9BackEnd;
extern GraphicsBackEndInterface g_D3D11BackEnd;

extern int g_ActiveGraphicsSystem;

/// The bodies of the active GPU back end, or null in software drawing.
[[nodiscard]] inline const GraphicsBackEndInterface* ActiveGraphicsBackEnd() {
  switch (g_ActiveGraphicsSystem) {
    case kGraphicsD3D9:
      return &g_D3D9BackEnd;
    case kGraphicsD3D11:
      return &g_D3D11BackEnd;
    default:
      return nullptr;
  }
}

/// Calls `Member` of the active GPU back end and gives its result: 0 in software drawing, where there is no device
/// state to keep in step; -1 while the active back end has no such body, so that nothing passes for done.
template <auto Member, typename... Args>
[[nodiscard]] auto CallBackEndBody(Args... args) {
  const GraphicsBackEndInterface* back_end = ActiveGraphicsBackEnd();
  using Result = decltype((back_end->*Member)(args...));
  if (back_end == nullptr) return Result{0};
  if (back_end->*Member == nullptr) return Result{-1};
  return (back_end->*Member)(args...);
}

/// The GDI dialog mode flag.
[[nodiscard]] int Graphics_GetGdiDialogMode();
[[nodiscard]] int Graphics_SetGdiDialogMode(int flag);

[[nodiscard]] int Graphics_Hardware_IsDeviceCreated();
[[nodiscard]] int Graphics_Hardware_CreateOrigTexture(GRAPHORIG* orig, int async);
[[nodiscard]] int Graphics_Hardware_ReleaseOrigTexture(GRAPHORIG* orig);
[[nodiscard]] int Graphics_Hardware_FlushVertexBatch(int async);
[[nodiscard]] int Graphics_Hardware_SetupSubBackBuffer();
[[nodiscard]] int Graphics_Hardware_ApplyDepthBuffer();
[[nodiscard]] int Graphics_Hardware_ReleaseShaderConstantBuffer(void* handleObject);
/// 0, or -1 when the body fails.
[[nodiscard]] int Graphics_Hardware_AfterInitialize();
[[nodiscard]] int Graphics_Hardware_InitializeDeviceState();
void Graphics_Hardware_TerminateDevice();
/// Switches the swap chain in or out of exclusive full screen; -1 when the active back end does not keep its
/// device across activation changes, which then end and restore it.
[[nodiscard]] int Graphics_Hardware_SetFullscreenState(int on);
void Graphics_Hardware_CheckDeviceLost();
void Graphics_Hardware_ReleaseIdleWorkObjects();
[[nodiscard]] int Graphics_Hardware_ReleaseAllWorkObjects();
/// The message step's per-frame work of the GPU back end (the idle release of staging objects); 0.
[[nodiscard]] int GraphicsBackEndFrameStep();
void Graphics_Hardware_SetDialogBoxMode(int flag);
[[nodiscard]] int Graphics_Hardware_UpdateDrawTargetAlpha();
[[nodiscard]] int Graphics_Hardware_SetRenderTargetSlot(int slot, int graph, int face, int mip);
[[nodiscard]] int Graphics_Hardware_CheckDepthBufferGraph(int value, GRAPHDATA* graph);
[[nodiscard]] int Graphics_Hardware_BltBaseImageToGraph(const int* sourceRect, int destX, int destY, int graph,
                                                        const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                                        int blendGraph, int transparent, int mode, int async);
[[nodiscard]] int Graphics_Hardware_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha, int async);
[[nodiscard]] int Graphics_Hardware_LockGraph(const int* rect, BASEIMAGE* image, int graphHandle, GRAPHDATA* graph,
                                              int face, int mip, int readOnly, int tile);
[[nodiscard]] int Graphics_Hardware_UnlockGraph(int graphHandle, GRAPHDATA* graph);
/// Which of the two images must be decompressed before a transfer into a hardware image.
[[nodiscard]] int Graphics_Hardware_GetBlockImageConversion(GRAPHORIG* orig, int colorType, int alphaType,
                                                            int* convertColor, int* convertAlpha);
[[nodiscard]] int Graphics_Hardware_BltScreenToGraph(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face,
                                                     int mip, int sourceWidth, int sourceHeight, int x1, int y1, int x2,
                                                     int y2, int destX, int destY);

// Shapes (a null body of the active GPU back end fails with -1; in software drawing they do nothing).
[[nodiscard]] int Graphics_Hardware_DrawFillBox(int x1, int y1, int x2, int y2, uint32_t color);
[[nodiscard]] int Graphics_Hardware_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
[[nodiscard]] int Graphics_Hardware_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
[[nodiscard]] int Graphics_Hardware_DrawThickLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                                  float y4, uint32_t color, int fill);
[[nodiscard]] int Graphics_Hardware_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color,
                                                 int fill);
[[nodiscard]] int Graphics_Hardware_DrawScreenVertices(SCREENVERTEX* vertices, int count, int primitive, void* graph,
                                                       int trans);
[[nodiscard]] int Graphics_Hardware_ClearDrawTarget(const int* rect);
/// The pixel, or -1.
[[nodiscard]] int64_t Graphics_Hardware_GetDrawTargetPixel(int x, int y);
[[nodiscard]] int Graphics_Hardware_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int rightInset,
                                               int bottomInset);
[[nodiscard]] int Graphics_Hardware_DrawCircleRing(int x, int y, int radius, uint32_t color, int thickness);
[[nodiscard]] int Graphics_Hardware_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill,
                                             int rightInset, int bottomInset);
[[nodiscard]] int Graphics_Hardware_DrawOvalRing(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);

// Masks.
[[nodiscard]] int Graphics_Hardware_Mask_SetAsideScreen();
[[nodiscard]] int Graphics_Hardware_Mask_CreateScreen(int width, int height);
[[nodiscard]] int Graphics_Hardware_Mask_CopyOldScreen(int oldWidth, int oldHeight);
[[nodiscard]] int Graphics_Hardware_Mask_EndDraw(const int* rect);
[[nodiscard]] int Graphics_Hardware_Mask_BeginDraw(const int* rect);
[[nodiscard]] int Graphics_Hardware_Mask_Fill(int flag);
[[nodiscard]] int Graphics_Hardware_Mask_ReleaseScreen();
[[nodiscard]] int Graphics_Hardware_Mask_ApplyRenderTarget();
[[nodiscard]] int Graphics_Hardware_Mask_UpdateImage(const int* rect);

// 3D transform and lights.
[[nodiscard]] int Graphics_Hardware_ApplyWorldMatrix(const Matrix4& m);
[[nodiscard]] int Graphics_Hardware_ApplyViewMatrix(const Matrix4& m);
/// The back end makes the device projection from the cached float matrices and the draw-area matrix.
[[nodiscard]] int Graphics_Hardware_ApplyProjection();
[[nodiscard]] int Graphics_Hardware_SetWorldMatrixDirect(const Matrix4& m);
[[nodiscard]] int Graphics_Hardware_SetViewMatrixDirect(const Matrix4& m);
/// `stage` -1 sets every stage.
[[nodiscard]] int Graphics_Hardware_SetTextureTransform(int use, const Matrix4& m, int stage);
[[nodiscard]] int Graphics_Hardware_SetLightingEnable(int flag);
[[nodiscard]] int Graphics_Hardware_SetLightState(int slot, const LIGHTPARAM* param);
[[nodiscard]] int Graphics_Hardware_SetLightEnable(int slot, int flag);

// Shaders, user buffers and shadow maps.
[[nodiscard]] int Graphics_Hardware_Shader_Create(int handle, int kind, const void* code, int size, int freeCode,
                                                  int async);
[[nodiscard]] int Graphics_Hardware_Shader_Release(SHADERDATA* shader);
[[nodiscard]] int Graphics_Hardware_VertexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data,
                                                         int count);
[[nodiscard]] int Graphics_Hardware_IndexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count);
[[nodiscard]] int Graphics_Hardware_UserBuffer_Release(USERBUFFERDATA* buffer);
void Graphics_Hardware_ShadowMap_UploadParams();
void Graphics_Hardware_ShadowMap_UploadMatrices();
[[nodiscard]] int Graphics_Hardware_ShadowMap_Release(SHADOWMAPDATA* shadowMap);
[[nodiscard]] int Graphics_Hardware_ShadowMapSlotsChanged();
/// The older back end only.
[[nodiscard]] int Graphics_Hardware_RefreshShaderSelection();

// The back-end bodies the graphics system's start, end and restore call directly; a start reports failure when
// its device cannot be made, and the choice moves on to the next back end.
[[nodiscard]] int Graphics_D3D11_Initialize();
/// The device's end, then the unpacked shader code; 0.
[[nodiscard]] int Graphics_D3D11_Terminate();
[[nodiscard]] int Graphics_D3D11_RestoreSystem(int mode, int width, int height, int bits, int refresh);
[[nodiscard]] int Graphics_D3D9_Initialize();
/// Before the start: hardware drawing with the older back end, its extended system object only when `allowEx`;
/// -1 once the library has started.
[[nodiscard]] int Graphics_D3D9_SelectDirect3D9(int allowEx);
[[nodiscard]] int Graphics_D3D9_Terminate();
[[nodiscard]] int Graphics_D3D9_RestoreSystem(int mode, int width, int height, int bits, int refresh);
void Graphics_D3D9_SetDialogBoxMode(int flag);

/// The smallest power of two at least `side` (1 for a side of 1 or less), as a texture or depth buffer that must
/// have power-of-two sides takes it; -1 for a side beyond 2^30, which no int power of two holds.
[[nodiscard]] constexpr int PowerOfTwoHolding(int side) {
  constexpr int kLargest = 1 << 30;
  if (side > kLargest) return -1;
  int power = 1;
  while (power < side) power *= 2;
  return power;
}

/// Both GPU back ends draw a grid of screen vertices with 16-bit indices, which name at most 65,536 vertices; a
/// larger grid would draw a vertex past the reach as one near the grid's start, so each refuses it. Asked without
/// the product, which large sides would carry past int.
[[nodiscard]] constexpr bool StripGridFitsIndices16(int columns, int rows) {
  constexpr int64_t kMostVertices = 65536;
  return columns >= 0 && rows >= 0 && static_cast<int64_t>(columns) * rows <= kMostVertices;
}

}  // namespace ReZev
