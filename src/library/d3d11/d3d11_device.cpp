#include "library/d3d11/d3d11_device.h"

#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_system.h"
#include "library/window/window_control.h"

namespace ReZev {
namespace {

constexpr int kMaxTextureSize = 16384;
constexpr int kRenderTargets = 8;
constexpr uint32_t kFeatureLevel11_1 = 0xb100;

bool g_AdapterTableFilled = false;

void CopyName(char16_t (&out)[512], const char16_t* text) {
  size_t i = 0;
  for (; text[i] && i + 1 < std::size(out); ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

int Graphics_D3D11_LogAdapters() {
  if (g_AdapterTableFilled) return 0;
  const bool own_factory = !D3D11Api_IsDXGIFactoryCreated();
  if (own_factory && (D3D11Api_LoadDXGIDLL(1) < 0 || D3D11Api_CreateDXGIFactory(1) < 0)) return -1;
  LogWriteUtf16(u"IDXGIAdapter を列挙\n");
  // The GPU service offers one adapter with one output.
  LogWriteUtf16(u"\tAdapter No.0 Desc:OpenGL 3.3  VRAM:0MB");
  LogWriteUtf16(u"\t\tOutput Device No.0 Name:0 ( 0, 0 )-( 0, 0 )");
  if (own_factory) {
    D3D11Api_ReleaseDXGIFactory();
    D3D11Api_FreeDXGIDLL(1);
  }
  g_AdapterTableFilled = true;
  return 0;
}

int Graphics_D3D11_StartDevice() {
  D3D11Api_ReleaseDevice();
  if (D3D11Api_CreateDXGIFactory(1) < 0 || Graphics_D3D11_LogAdapters() < 0 || D3D11Api_CreateDevice() < 0) return -1;
  if (Graphics_D3D11_WindowTarget_Open(GetDrawTargetWindow(), 1) < 0) return -1;
  g_D3D11WindowTargets.screenTarget = 0;

  GRAPHICSDEVICECAPS& caps = g_GraphicsDeviceCaps;
  caps.blendOperationSupported = 1;
  caps.squareOnly = 0;
  caps.noHalfPixelOffset = 1;
  caps.colorCalculation = 1;
  caps.powerOfTwoOnly = 0;
  caps.conditionalNonPowerOfTwo = 1;
  caps.maxTextureWidth = caps.maxTextureHeight = caps.maxTextureSize = kMaxTextureSize;
  caps.renderTargetCount = kRenderTargets;
  g_D3D11DeviceState.rasterizerDirty = g_D3D11DeviceState.depthStencilDirty = 1;
  g_D3D11DeviceState.blendDirty = g_D3D11DeviceState.anySamplerDirty = 1;
  g_D3D11DeviceState.samplerDirty.fill(1);

  LogWriteUtf16(u"Graphics Device:OpenGL 3.3");
  CopyName(caps.deviceName, u"OpenGL 3.3");
  Graphics_D3D11_TextureFormat_Survey(GetScreenBitDepth());
  LogPrintfUtf16(u"使用する機能レベル:%s", D3D11Api_GetFeatureLevel() == kFeatureLevel11_1 ? u"D3D_FEATURE_LEVEL_11_1"
                                                                                           : u"D3D_FEATURE_LEVEL_11_0");
  LogPrintfUtf16(u"同時にレンダリングできるバッファの数:%d", caps.renderTargetCount);
  LogPrintfUtf16(u"最大テクスチャサイズ　幅:%d 高さ:%d", caps.maxTextureWidth, caps.maxTextureHeight);
  return 0;
}

int Graphics_D3D11_StartUp() {
  // The vertex batch's buffer and layouts and the brightness volume texture are made by their own modules once
  // they exist. In full screen at another size than the desktop's the screen draws into the sub back buffer.
  if (D3D11Api_LoadD3D11DLL() < 0 || D3D11Api_LoadDXGIDLL(1) < 0 || Graphics_D3D11_StartDevice() < 0 ||
      Graphics_D3D11_Shader_Base_Create() < 0 || Graphics_D3D11_CommonConstantBuffers_Setup() < 0 ||
      Graphics_D3D11_DepthBuffer_Create() < 0 || Graphics_D3D11_StretchRectStates_Create() < 0 ||
      (!IsWindowMode() && GetFullScreenResModeInUse() != 0 && Graphics_D3D11_SubBackBuffer_Setup() < 0)) {
    Graphics_D3D11_TerminateDevice();
    return -1;
  }
  g_GraphicsCore.shadersUsable = 1;
  g_GraphicsCore.deviceReady = 1;
  return 0;
}

int Graphics_D3D11_TryStartUp() { return Graphics_D3D11_StartUp() < 0 ? -1 : 0; }

int Graphics_D3D11_FinishStartUp() {
  const D3D11WINDOWTARGET& screen =
      g_D3D11WindowTargets.targets[static_cast<size_t>(g_D3D11WindowTargets.screenTarget)];
  Graphics_D3D11_StateCache_SetDefault();
  Graphics_D3D11_StateCache_SetRenderTarget(screen.backBuffer, screen.targetView, 0);
  Graphics_D3D11_StateCache_ReapplyAll();
  const GraphicsSystemState& g = g_GraphicsSystem;
  const float background[4] = {static_cast<float>(g.backgroundRed) / 255, static_cast<float>(g.backgroundGreen) / 255,
                               static_cast<float>(g.backgroundBlue) / 255, 1.0f};
  if (screen.targetView) D3D11Api_ClearRenderTargetView(screen.targetView, background);
  if (g_D3D11DepthBuffer.view) D3D11Api_ClearDepthStencilView(g_D3D11DepthBuffer.view, kD3D11_CLEAR_DEPTH, 1.0f, 0);
  CopyName(g_GraphicsDeviceCaps.systemName, u"DirectX 11");
  return 0;
}

int Graphics_D3D11_TerminateDevice() {
  MV1_ReleaseAllModelVertexBuffers();
  Graphics_D3D11_StateCache_Clear();
  D3D11Api_ClearState();
  Graphics_D3D11_StretchRectStates_Release();
  Graphics_D3D11_DepthBuffer_Release();
  Graphics_D3D11_SubBackBuffer_Release();
  Graphics_D3D11_Shader_ReleaseAll();
  MV1_D3D11_ReleaseShaderObjects();
  Graphics_D3D11_SharedVertexBuffer_Terminate();
  Graphics_D3D11_SharedIndexBuffer_Terminate();
  Graphics_D3D11_CommonConstantBuffers_Terminate();
  Graphics_D3D11_BlendStateCache_Release();
  Graphics_D3D11_DepthStencilStateCache_Release();
  Graphics_D3D11_RasterizerStateCache_Release();
  Graphics_D3D11_SamplerStateCache_Release();
  for (int i = 0; i < kD3D11WindowTargets; ++i) {
    if (g_D3D11WindowTargets.targets[static_cast<size_t>(i)].used) Graphics_D3D11_WindowTarget_Close(nullptr, i);
  }
  Graphics_D3D11_StateCache_Clear();
  D3D11Api_ReleaseDevice();
  D3D11Api_ReleaseDXGIFactory();
  D3D11Api_FreeD3D11DLL();
  D3D11Api_FreeDXGIDLL(1);
  D3D11Api_DumpObjectCounts();
  g_GraphicsCore.deviceReady = 0;
  return 0;
}

int Graphics_D3D11_RestoreOrChangeSystem(int, int width, int height, int bits, int refresh) {
  Graphics_D3D11_TerminateDevice();
  SetMainScreenSizeValue(width, height);
  g_GraphicsSystem.colorBits = bits;
  g_GraphicsSystem.refreshRate = refresh;
  g_D3D11WindowTargets.refreshRate = static_cast<uint32_t>(refresh);
  SetFullScreenResModeInUse(GetFullScreenResMode());
  // Without a device nothing below can run: the caller falls back to another system.
  if (Graphics_D3D11_StartUp() < 0) return -1;
  // Graphs and the cached state come back, as the other back end's re-creation does.
  RestoreGraphHandles();
  MV1_CreateAllModelBaseVertexBuffers(0);
  Graphics_D3D11_StateCache_ReapplyAll();
  const int screen = g_D3D11WindowTargets.screenTarget;
  if (IsWindowMode()) {
    Graphics_D3D11_WindowTarget_Resize(screen, width, height);
  } else {
    Graphics_D3D11_WindowTarget_Rebuild(screen);
  }
  return 0;
}

}  // namespace ReZev
