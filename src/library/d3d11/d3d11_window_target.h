#pragma once

// Window targets: for every window the back end presents into, a swap chain, the output that shows it and the back
// buffer with its views. The main window gets target 0 at device creation; the screen flip presents the screen
// target.

#include <array>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

inline constexpr int kD3D11WindowTargets = 256;

struct D3D11WINDOWTARGET {
  int32_t used;
  void* window;
  int32_t mainTarget;  // The window the library presents into: its size and mode follow the screen's.
  int32_t fullscreen;
  IDXGISwapChain* swapChain;
  DXGI_SWAP_CHAIN_DESC desc;  // As the swap chain reports it; targets are found by its window.
  IDXGIOutput* output;
  ID3D11Texture2D* backBuffer;
  D3D11_TEXTURE2D_DESC backBufferDesc;
  ID3D11ShaderResourceView* view;
  ID3D11RenderTargetView* targetView;
};

struct D3D11WINDOWTARGETS {
  std::array<D3D11WINDOWTARGET, kD3D11WindowTargets> targets;
  int32_t count;
  int32_t fullscreenState;  // Of the main swap chain.
  int32_t screenTarget;     // The target the flip presents.
  uint32_t refreshRate;     // Of the swap chains, from the screen's setting when each was made; 0 is 60.
};
extern D3D11WINDOWTARGETS g_D3D11WindowTargets;

/// The target index, or -1. Opening a window again gives its target back.
[[nodiscard]] int Graphics_D3D11_WindowTarget_Open(void* window, int mainTarget);
[[nodiscard]] int Graphics_D3D11_WindowTarget_CreateSwapChain(int index);
[[nodiscard]] int Graphics_D3D11_WindowTarget_MakeViews(int index);
/// 0, or -1 for an index above 255.
[[nodiscard]] int Graphics_D3D11_WindowTarget_ReleaseViews(int index);
[[nodiscard]] int Graphics_D3D11_WindowTarget_Rebuild(int index);
/// Refuses a size of 0 (a minimised window) and leaves the target as it was.
[[nodiscard]] int Graphics_D3D11_WindowTarget_Resize(int index, int width, int height);
/// Closes the target of `window`, or target `index` when `window` is null.
[[nodiscard]] int Graphics_D3D11_WindowTarget_Close(void* window, int index);
/// Switches the main swap chain in or out of full screen; nothing when it is already so.
[[nodiscard]] int Graphics_D3D11_SetFullscreenState(int on);

}  // namespace ReZev
