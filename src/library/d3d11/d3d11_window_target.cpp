#include "library/d3d11/d3d11_window_target.h"

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"

namespace ReZev {

D3D11WINDOWTARGETS g_D3D11WindowTargets{};

namespace {

constexpr uint32_t kBufferUsage = 0x30;  // Shader input and render-target output.
constexpr uint32_t kBufferCount = 2;
constexpr uint32_t kAllowModeSwitch = 2;
constexpr uint32_t kNoWindowChanges = 3;  // The window module switches modes itself.

[[nodiscard]] D3D11WINDOWTARGET* Target(int index) {
  if (index < 0 || index >= kD3D11WindowTargets) return nullptr;
  return &g_D3D11WindowTargets.targets[static_cast<size_t>(index)];
}

void ReleaseObjects(D3D11WINDOWTARGET& target, int index) {
  (void)Graphics_D3D11_WindowTarget_ReleaseViews(index);  // Tear-down goes on whatever one step reports.
  (void)D3DApi_Release(target.output);                    // The reference count left is the other holders' business.
  target.output = nullptr;
  (void)D3DApi_Release(target.swapChain);  // The reference count left is the other holders' business.
  target.swapChain = nullptr;
}

// The render-target slot of the state cache that holds this target's back buffer, or -1.
[[nodiscard]] int BoundSlot(const D3D11WINDOWTARGET& target) {
  if (!target.backBuffer) return -1;
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    if (g_D3D11DeviceState.renderTargets[static_cast<size_t>(slot)].texture == target.backBuffer) return slot;
  }
  return -1;
}

}  // namespace

int Graphics_D3D11_WindowTarget_ReleaseViews(int index) {
  D3D11WINDOWTARGET* target = Target(index);
  if (!target) return -1;
  // The reference count left is the other holders' business.
  if (target->view) (void)D3D11Api_ReleaseShaderResourceView(target->view);
  if (target->targetView) (void)D3D11Api_ReleaseRenderTargetView(target->targetView);
  if (target->backBuffer) (void)D3D11Api_ReleaseTexture2D(target->backBuffer);
  target->view = nullptr;
  target->targetView = nullptr;
  target->backBuffer = nullptr;
  return 0;
}

int Graphics_D3D11_WindowTarget_MakeViews(int index) {
  D3D11WINDOWTARGET* target = Target(index);
  if (!target || !target->swapChain) return -1;
  if (D3D11Api_DXGISwapChain_GetBuffer(target->swapChain, 0, &target->backBuffer) != kS_OK) {
    target->backBuffer = nullptr;
    (void)LogWriteUtf16(u"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
    return -1;
  }
  D3D11Api_Texture2D_GetDesc(target->backBuffer, &target->backBufferDesc);
  if (D3D11Api_CreateShaderResourceView(target->backBuffer, nullptr, &target->view) != kS_OK) {
    target->view = nullptr;
    (void)LogWriteUtf16(u"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_CreateRenderTargetView(target->backBuffer, nullptr, &target->targetView) != kS_OK) {
    target->targetView = nullptr;
    (void)LogWriteUtf16(u"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
    return -1;
  }
  return 0;
}

int Graphics_D3D11_WindowTarget_CreateSwapChain(int index) {
  D3D11WINDOWTARGET* target = Target(index);
  if (!target) return -1;
  D3D11WINDOWTARGETS& all = g_D3D11WindowTargets;
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  const bool exclusive = target->mainTarget && !IsWindowMode() && GetFullScreenResModeInUse() != 0;
  target->fullscreen = exclusive ? 1 : 0;
  all.fullscreenState = target->fullscreen;
  if (exclusive) {
    (void)DecideFullScreenDisplayMode();  // Always 0.
    width = g_ScreenModeSettings.chosen_mode.width;
    height = g_ScreenModeSettings.chosen_mode.height;
    (void)LogPrintfUtf16(u"[フルスクリーンモード %dx%d]", width, height);
  } else if (target->mainTarget) {
    const WindowRect& r = g_WindowModuleState.window_rect;
    (void)LogPrintfUtf16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", width, height, r.left, r.top, r.right,
                         r.bottom);
  } else {
    const WindowRect& r = g_WindowModuleState.window_rect;
    (void)LogPrintfUtf16(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d ) Not Main Target]", width, height, r.left,
                         r.top, r.right, r.bottom);
  }
  uint32_t samples = g_D3D11ScreenMultisample.count, quality = g_D3D11ScreenMultisample.quality;
  if (samples > 1) {
    // Not strict: the counts are lowered to what the device takes, which cannot be refused.
    (void)D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT::R8G8B8A8_UNORM, &samples, &quality, 0);
  } else {
    samples = 1;
    quality = 0;
  }
  g_D3D11ScreenMultisample = {samples, quality};
  // The screen's refresh-rate setting, 60 when it leaves the rate open; the flip waits by the same rate.
  all.refreshRate = g_GraphicsSystem.refreshRate > 0 ? static_cast<uint32_t>(g_GraphicsSystem.refreshRate) : 0;
  DXGI_SWAP_CHAIN_DESC desc{static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height),
                            all.refreshRate ? all.refreshRate : 60,
                            1,
                            DXGI_FORMAT::R8G8B8A8_UNORM,
                            samples,
                            quality,
                            kBufferUsage,
                            kBufferCount,
                            target->window,
                            exclusive ? 0 : 1,
                            0,
                            kAllowModeSwitch};
  // The newer factory makes the swap chain for the window from its two descriptions.
  const bool factory2 = D3D11Api_IsDXGIFactory2Created() != 0;
  HRESULT result;
  if (factory2) {
    (void)LogWriteUtf16(u"IDXGISwapChain2 を作成します.... ");
    const DXGI_SWAP_CHAIN_DESC1 buffers{
        desc.Width,       desc.Height, desc.Format,     0, desc.SampleCount, desc.SampleQuality, desc.BufferUsage,
        desc.BufferCount, 0,           desc.SwapEffect, 0, desc.Flags};
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{desc.RefreshNumerator, desc.RefreshDenominator, 0, 0,
                                                     desc.Windowed};
    result = D3D11Api_DXGIFactory2_CreateSwapChainForHwnd(target->window, &buffers, &fullscreen, nullptr,
                                                          &target->swapChain);
  } else {
    (void)LogWriteUtf16(u"IDXGISwapChain を作成します.... ");
    result = D3D11Api_DXGIFactory_CreateSwapChain(&desc, &target->swapChain);
  }
  if (result != kS_OK || !target->swapChain) {
    target->swapChain = nullptr;
    (void)LogPrintfUtf16(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(result));
    ReleaseObjects(*target, index);
    return -1;
  }
  // It only keeps the system's own full-screen keys away from the window; the swap chain works without it.
  (void)D3D11Api_DXGIFactory_MakeWindowAssociation(target->window, kNoWindowChanges);
  (void)LogWriteUtf16(u"成功\n");
  (void)LogPrintfUtf16(factory2 ? u"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x"
                                : u"IDXGIFactory->CreateSwapChain の戻り値：0x%08x",
                       static_cast<unsigned>(result));
  (void)D3DApi_GetDesc(target->swapChain, &target->desc);  // A live swap chain always describes itself.
  (void)LogWriteUtf16(u"IDXGIOutput を取得します.... ");
  const HRESULT output = D3D11Api_DXGISwapChain_GetContainingOutput(target->swapChain, &target->output);
  if (output != kS_OK) {
    target->output = nullptr;
    (void)LogPrintfUtf16(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(output));
    ReleaseObjects(*target, index);
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_WindowTarget_Open(void* window, int mainTarget) {
  D3D11WINDOWTARGETS& all = g_D3D11WindowTargets;
  int free_slot = -1, seen = 0;
  for (int i = 0; i < kD3D11WindowTargets && seen < all.count; ++i) {
    const D3D11WINDOWTARGET& target = all.targets[static_cast<size_t>(i)];
    if (!target.used) {
      free_slot = i;
      continue;
    }
    ++seen;
    if (target.desc.OutputWindow == window) return i;
  }
  if (all.count >= kD3D11WindowTargets) return -1;
  if (free_slot < 0) {
    for (int i = 0; i < kD3D11WindowTargets; ++i) {
      if (!all.targets[static_cast<size_t>(i)].used) {
        free_slot = i;
        break;
      }
    }
  }
  D3D11WINDOWTARGET& target = all.targets[static_cast<size_t>(free_slot)];
  target = {};
  target.window = window;
  target.mainTarget = mainTarget;
  if (Graphics_D3D11_WindowTarget_CreateSwapChain(free_slot) < 0 ||
      Graphics_D3D11_WindowTarget_MakeViews(free_slot) < 0) {
    ReleaseObjects(target, free_slot);
    target = {};
    return -1;
  }
  target.used = 1;
  ++all.count;
  return free_slot;
}

int Graphics_D3D11_WindowTarget_Resize(int index, int width, int height) {
  D3D11WINDOWTARGET* target = Target(index);
  if (!target || width <= 0 || height <= 0 || !target->swapChain) return -1;
  const int slot = BoundSlot(*target);
  // The cache refuses only without a device, when there is nothing to draw.
  if (slot >= 0) (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  (void)Graphics_D3D11_WindowTarget_ReleaseViews(index);  // Tear-down goes on whatever one step reports.
  if (D3D11Api_DXGISwapChain_ResizeBuffers(target->swapChain, kBufferCount, static_cast<uint32_t>(width),
                                           static_cast<uint32_t>(height), DXGI_FORMAT::R8G8B8A8_UNORM, 0) != kS_OK) {
    (void)LogWriteUtf16(u"バックバッファのサイズ変更に失敗しました\n");
    return -1;
  }
  (void)D3DApi_GetDesc(target->swapChain, &target->desc);  // A live swap chain always describes itself.
  if (Graphics_D3D11_WindowTarget_MakeViews(index) < 0) return -1;
  // The cache refuses only without a device, when there is nothing to draw.
  if (slot >= 0) (void)Graphics_D3D11_StateCache_SetRenderTarget(target->backBuffer, target->targetView, slot);
  return 0;
}

int Graphics_D3D11_WindowTarget_Rebuild(int index) {
  D3D11WINDOWTARGET* target = Target(index);
  if (!target) return -1;
  const int slot = BoundSlot(*target);
  // The cache refuses only without a device, when there is nothing to draw.
  if (slot >= 0) (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  // The swap chain is released next, whether or not it left full screen.
  if (target->fullscreen && target->swapChain)
    (void)D3D11Api_DXGISwapChain_SetFullscreenState(target->swapChain, 0, nullptr);
  ReleaseObjects(*target, index);
  if (Graphics_D3D11_WindowTarget_CreateSwapChain(index) < 0) return -1;
  if (Graphics_D3D11_WindowTarget_MakeViews(index) < 0) return -1;
  // The cache refuses only without a device, when there is nothing to draw.
  if (slot >= 0) (void)Graphics_D3D11_StateCache_SetRenderTarget(target->backBuffer, target->targetView, slot);
  return 0;
}

int Graphics_D3D11_WindowTarget_Close(void* window, int index) {
  D3D11WINDOWTARGETS& all = g_D3D11WindowTargets;
  if (window) {
    index = -1;
    for (int i = 0; i < kD3D11WindowTargets; ++i) {
      const D3D11WINDOWTARGET& target = all.targets[static_cast<size_t>(i)];
      if (target.used && target.desc.OutputWindow == window) {
        index = i;
        break;
      }
    }
  }
  D3D11WINDOWTARGET* target = Target(index);
  if (!target || !target->used) return -1;
  ReleaseObjects(*target, index);
  *target = {};
  --all.count;
  return 0;
}

int Graphics_D3D11_SetFullscreenState(int on) {
  D3D11WINDOWTARGETS& all = g_D3D11WindowTargets;
  D3D11WINDOWTARGET& main = all.targets[0];
  const int state = on ? 1 : 0;
  if (!main.swapChain || state == all.fullscreenState) return 0;
  // A switch the swap chain refused is not taken for made, so the next activation change asks again.
  if (D3D11Api_DXGISwapChain_SetFullscreenState(main.swapChain, state, state ? main.output : nullptr) == kS_OK)
    all.fullscreenState = state;
  return 0;
}

}  // namespace ReZev
