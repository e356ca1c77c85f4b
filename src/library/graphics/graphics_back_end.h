#pragma once

// The one way from the graphics core to a GPU back end. Each entry point switches on the active graphics system:
// with no GPU back end it does nothing and returns 0 (or null). Bodies that a loader thread may reach take a
// trailing asynchronous flag, which the entry point passes through; the main thread passes 0.

#include <cstdint>

namespace ReZev {

struct GRAPHORIG;
struct GRAPHDATA;
struct BASEIMAGE;

/// Values of `g_ActiveGraphicsSystem`.
enum GraphicsSystemType : int { kGraphicsSoftware = 0, kGraphicsD3D9 = 1, kGraphicsD3D11 = 2 };

/// The back-end bodies of one graphics system. A null entry behaves as "no such body": the dispatcher returns 0.
struct GraphicsBackEndInterface {
  int (*IsDeviceCreated)();
  int (*Initialize)();
  int (*AfterInitialize)();
  int (*InitializeDeviceState)();
  void (*TerminateDevice)();
  int (*Terminate)();
  int (*RestoreSystem)(int mode, int width, int height, int bits, int refresh);
  void (*CheckDeviceLost)();
  int (*ScreenFlip)();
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
  int (*BltScreenToGraph)(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip, int sourceWidth,
                          int sourceHeight, int x1, int y1, int x2, int y2, int destX, int destY);
};

/// The bodies of the two GPU back ends; filled by the back ends, all null until they exist.
extern GraphicsBackEndInterface g_D3D9BackEnd;
extern GraphicsBackEndInterface g_D3D11BackEnd;

/// The GDI dialog mode flag.
int Graphics_GetGdiDialogMode();
int Graphics_SetGdiDialogMode(int flag);

int Graphics_Hardware_IsDeviceCreated();
int Graphics_Hardware_CreateOrigTexture(GRAPHORIG* orig, int async);
int Graphics_Hardware_ReleaseOrigTexture(GRAPHORIG* orig);
int Graphics_Hardware_FlushVertexBatch(int async);
int Graphics_Hardware_SetupSubBackBuffer();
int Graphics_Hardware_ApplyDepthBuffer();
int Graphics_Hardware_ReleaseShaderConstantBuffer(void* handleObject);
/// 0, or -1 when the body fails.
int Graphics_Hardware_AfterInitialize();
int Graphics_Hardware_InitializeDeviceState();
void Graphics_Hardware_TerminateDevice();
void Graphics_Hardware_CheckDeviceLost();
void Graphics_Hardware_ReleaseIdleWorkObjects();
int Graphics_Hardware_ReleaseAllWorkObjects();
void Graphics_Hardware_SetDialogBoxMode(int flag);
int Graphics_Hardware_UpdateDrawTargetAlpha();
int Graphics_Hardware_SetRenderTargetSlot(int slot, int graph, int face, int mip);
int Graphics_Hardware_CheckDepthBufferGraph(int value, GRAPHDATA* graph);
int Graphics_Hardware_BltBaseImageToGraph(const int* sourceRect, int destX, int destY, int graph,
                                          const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendGraph,
                                          int transparent, int mode, int async);
int Graphics_Hardware_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha, int async);
int Graphics_Hardware_LockGraph(const int* rect, BASEIMAGE* image, int graphHandle, GRAPHDATA* graph, int face, int mip,
                                int readOnly, int tile);
int Graphics_Hardware_UnlockGraph(int graphHandle, GRAPHDATA* graph);
/// Which of the two images must be decompressed before a transfer into a hardware image.
int Graphics_Hardware_GetBlockImageConversion(GRAPHORIG* orig, int colorType, int alphaType, int* convertColor,
                                              int* convertAlpha);
int Graphics_Hardware_BltScreenToGraph(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip,
                                       int sourceWidth, int sourceHeight, int x1, int y1, int x2, int y2, int destX,
                                       int destY);

// The back-end bodies the graphics system's start, end and restore call directly. Until the GPU back ends
// exist they report failure.
int Graphics_D3D11_Initialize();
int Graphics_D3D11_Terminate();
int Graphics_D3D9_Initialize();
int Graphics_D3D9_Terminate();
int Graphics_D3D9_RestoreSystem(int mode, int width, int height, int bits, int refresh);
void Graphics_D3D9_SetDialogBoxMode(int flag);

}  // namespace ReZev
