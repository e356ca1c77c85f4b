#include "library/d3d11/d3d11_screen_flip.h"

#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/image/base_image.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"

namespace ReZev {

namespace {

constexpr int kResModeNative = 2;  // The screen's own size: no letterbox.

}  // namespace

void Graphics_D3D11_FlipRectangles(const D3D11FLIPLAYOUT& l, D3D11RECT* source, D3D11RECT* destination) {
  D3D11RECT src{0, 0, l.screenWidth, l.screenHeight};
  D3D11RECT dst{};
  // A window scale can be any number: the scaled sizes and the edges they give are held within 32 bits.
  if (!l.windowed) {
    dst = l.resMode == kResModeNative ? src : l.letterbox;
  } else if (l.doubling320x240) {
    src = {0, 0, 320, 240};
    dst = {0, 0, HeldTruncated(640 * l.scaleX), HeldTruncated(480 * l.scaleY)};
  } else {
    const int32_t w = HeldTruncated(l.screenWidth * l.scaleX), h = HeldTruncated(l.screenHeight * l.scaleY);
    int32_t left = 0, top = 0;
    if (l.maximised && !l.frameOption) {
      const D3D11RECT& m = l.maximisedClient;
      left = HeldPlace((int64_t{m.right} - w - m.left) / 2);
      top = HeldPlace((int64_t{m.bottom} - h - m.top) / 2);
    }
    dst = {left, top, FarEdge(left, w), FarEdge(top, h)};
    if (l.toolBarShift) {
      if (l.frameOption) {
        dst.top = l.toolBarHeight;
        dst.bottom = FarEdge(dst.top, h);
      } else {
        dst.bottom = l.clientHeight;
        dst.top = HeldPlace(int64_t{dst.bottom} - h);
      }
    }
  }
  // Cut at the back buffer, the source in proportion (unsigned, as the edges are never negative here; 64 bits, so
  // that a far edge times the source's does not wrap).
  if (dst.right > l.backBufferWidth && dst.right > 0) {
    const uint64_t over = static_cast<uint32_t>(dst.right - l.backBufferWidth);
    src.right -= static_cast<int32_t>(over * static_cast<uint32_t>(src.right) / static_cast<uint32_t>(dst.right));
    dst.right = l.backBufferWidth;
  }
  if (dst.bottom > l.backBufferHeight && dst.bottom > 0) {
    const uint64_t over = static_cast<uint32_t>(dst.bottom - l.backBufferHeight);
    src.bottom -= static_cast<int32_t>(over * static_cast<uint32_t>(src.bottom) / static_cast<uint32_t>(dst.bottom));
    dst.bottom = l.backBufferHeight;
  }
  *source = src;
  *destination = dst;
}

int Graphics_D3D11_ScreenFlip() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  const int res_mode = GetFullScreenResModeInUse();
  const bool windowed = IsWindowMode() != 0;
  // Without a sub back buffer the screen is drawn straight into the window's back buffer, which is presented.
  if (windowed || res_mode != kResModeNative) (void)Graphics_D3D11_SubBackBuffer_Setup();
  Graphics_D3D11_StateCache_FlushPending();
  const WindowModuleState& window = g_WindowModuleState;
  if (window.window_destroyed) return 0;

  const int screen = g_D3D11WindowTargets.screenTarget;
  if (screen < 0 || screen >= kD3D11WindowTargets) return -1;
  D3D11WINDOWTARGET& target = g_D3D11WindowTargets.targets[static_cast<size_t>(screen)];
  const int client_w = window.client_rect.right - window.client_rect.left;
  const int client_h = window.client_rect.bottom - window.client_rect.top;
  if (client_w != 0 && client_h != 0 &&
      (static_cast<uint32_t>(client_w) != target.backBufferDesc.Width ||
       static_cast<uint32_t>(client_h) != target.backBufferDesc.Height)) {
    (void)Graphics_D3D11_SubBackBuffer_Setup();  // As above: the back buffer takes the drawing without it.
    // A back buffer that could not take the new size is gone with its views: the device is made again.
    if (Graphics_D3D11_WindowTarget_Resize(screen, client_w, client_h) < 0) return -1;
  }

  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  if (sub.texture && target.backBuffer && target.targetView) {
    int screen_w = 0, screen_h = 0;
    (void)GetMainScreenSizeSetting(&screen_w, &screen_h);  // Always 0.
    D3D11FLIPLAYOUT layout{};
    layout.windowed = windowed;
    layout.resMode = res_mode;
    layout.screenWidth = screen_w;
    layout.screenHeight = screen_h;
    layout.backBufferWidth = static_cast<int32_t>(target.backBufferDesc.Width);
    layout.backBufferHeight = static_cast<int32_t>(target.backBufferDesc.Height);
    (void)GetWindowScale(&layout.scaleX, &layout.scaleY);  // Always 0.
    layout.doubling320x240 = g_ScreenModeSettings.doubling_320x240;
    if (!windowed && res_mode != kResModeNative) {
      (void)CalcFullScreenLetterboxRect();  // Always 0.
      const LetterboxRect& box = g_ScreenModeSettings.letterbox;
      layout.letterbox = {box.x1, box.y1, box.x2, box.y2};
    }
    layout.maximised = window.maximised;
    const WindowRect& m = window.maximised_client_rect;
    layout.maximisedClient = {m.left, m.top, m.right, m.bottom};
    layout.frameOption = window.user_client_layout || window.tool_bar;
    layout.toolBarShift = window.tool_bar_shifts_picture;
    layout.toolBarHeight = layout.toolBarShift && layout.frameOption ? GetToolbarHeight() : 0;
    layout.clientHeight = client_h;
    D3D11RECT source{}, destination{};
    Graphics_D3D11_FlipRectangles(layout, &source, &destination);

    if (layout.backBufferWidth != sub.width || layout.backBufferHeight != sub.height) {
      D3D11Api_ClearRenderTargetView(target.targetView, Graphics_D3D11_BackgroundColour().data());
    }
    if (sub.multisampleTexture) {
      D3D11Api_ResolveSubresource(sub.texture, 0, sub.multisampleTexture, 0, DXGI_FORMAT::R8G8B8A8_UNORM);
    }
    // Without its quad the back buffer keeps the last frame, which is still the best the window can show.
    (void)Graphics_D3D11_StretchTextureRect({.source = {sub.texture, sub.view, source},
                                             .destination = {target.backBuffer, target.targetView, destination},
                                             .bilinear = g_ScreenModeSettings.scale_filter == 0});
  }

  const bool wait_vsync = !g_ScreenModeSettings.no_vsync;
  const uint32_t rate = g_D3D11WindowTargets.refreshRate;
  if (window.layered_transparent_colour || window.layered_per_pixel_alpha) {
    // A layered window is updated from the picture itself; nothing goes through the swap chain.
    // Without an output to wait on, the frame pacing of the flip still holds the rate.
    if (wait_vsync) (void)D3D11Api_DXGIOutput_WaitForVBlank(target.output, rate);
    // A window that could not take the picture has shown nothing.
    if (UpdateLayeredWindowFromBackScreen() < 0) return -1;
  } else if (target.swapChain) {
    // The present keeps the frame's pace itself, minimised or not, so no second wait follows it.
    const HRESULT presented = D3D11Api_DXGISwapChain_Present(target.swapChain, wait_vsync ? 1 : 0, 0);
    // A lost device shows nothing: the graphics core makes it again for the next frame.
    if (presented < 0) return -1;
  }
  // Re-issuing the cache fails only without a device, which has just presented.
  (void)Graphics_D3D11_ReapplyDeviceState();
  return 0;
}

int Graphics_D3D11_ReapplyDeviceState() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (Graphics_D3D11_StateCache_ReapplyAll() < 0) return -1;
  // The draw cache's blend and the draw settings go out again too, whatever the cache thinks the device holds.
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  const D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  const D3D11BLENDSETTING& c = cache.custom;
  const int custom[7] = {c.enable,      c.source,           c.destination,   c.operation,
                         c.alphaSource, c.alphaDestination, c.alphaOperation};
  state.force = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_SetDrawBlendMode(cache.blendMode, custom, cache.transparentColour, cache.alphaChannel);
  Graphics_D3D11_ApplyDrawSettings(0);
  state.force = 0;
  return 0;
}

}  // namespace ReZev
