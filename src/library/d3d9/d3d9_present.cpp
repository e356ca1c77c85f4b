#include "library/d3d9/d3d9_present.h"

#include <algorithm>
#include <cstdlib>

#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/software_presenter.h"
#include "library/image/color_convert.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"

namespace ReZev {

namespace {

constexpr int kDesktopResMode = 0;
constexpr int kNativeResMode = 2;  // The screen's own size: no letterbox.
constexpr int kNearestScaling = 1;
constexpr uint32_t kMagFilterLinearCap = 0x2000000;
constexpr uint32_t kQuadVertexFormat = D3DFVF::XYZRHW | D3DFVF::DIFFUSE | 1u << D3DFVF::TEXCOUNT_SHIFT;

struct D3D9PresentState {
  int border_countdown = 0;
};
D3D9PresentState g_Present;

[[nodiscard]] int32_t Truncated(double value) { return static_cast<int32_t>(value); }

// An edge within a pixel of the maximised client area's goes onto it, so that rounding leaves no 1-pixel seam.
void SnapToClient(RECT& r, const RECT& client) {
  const auto snap = [](int32_t& edge, int32_t onto) {
    if (std::abs(edge - onto) <= 1) edge = onto;
  };
  snap(r.left, client.left);
  snap(r.top, client.top);
  snap(r.right, client.right);
  snap(r.bottom, client.bottom);
}

[[nodiscard]] D3D9PRESENTLAYOUT CurrentLayout() {
  const WindowModuleState& window = g_WindowModuleState;
  const SCREENMODESETTINGS& mode = g_ScreenModeSettings;
  D3D9PRESENTLAYOUT l{};
  l.windowed = IsWindowMode();
  l.resMode = GetFullScreenResModeInUse();
  l.screenWidth = g_GraphicsSystem.screenWidth;
  l.screenHeight = g_GraphicsSystem.screenHeight;
  (void)GetMainScreenSizeSetting(&l.settingWidth, &l.settingHeight);  // Always 0.
  if (l.screenWidth == 0 || l.screenHeight == 0) l.screenWidth = l.settingWidth, l.screenHeight = l.settingHeight;
  (void)GetWindowScale(&l.scaleX, &l.scaleY);  // Always 0.
  l.doubling320x240 = mode.doubling_320x240;
  l.flipTarget = mode.flip_target_window != nullptr;
  l.flipScaleX = mode.flip_target_scale_x;
  l.flipScaleY = mode.flip_target_scale_y;
  l.maximised = window.maximised;
  const WindowRect& m = window.maximised_client_rect;
  l.maximisedClient = {m.left, m.top, m.right, m.bottom};
  l.frameOption = window.user_client_layout || window.tool_bar;
  l.toolBarShift = window.tool_bar_shifts_picture;
  l.toolBarHeight = l.toolBarShift && l.frameOption ? GetToolbarHeight() : 0;
  l.windowHeight = window.window_rect.bottom - window.window_rect.top;
  return l;
}

[[nodiscard]] uint32_t BorderColour() {
  const GraphicsSystemState& s = g_GraphicsSystem;
  if (s.backgroundColorUsed != 1) return 0;  // The stock black brush.
  return static_cast<uint32_t>(s.backgroundRed & 0xFF) << 16 | static_cast<uint32_t>(s.backgroundGreen & 0xFF) << 8 |
         static_cast<uint32_t>(s.backgroundBlue & 0xFF);
}

// The window's borders around a centred picture, painted on a few flips after the window asked: a present
// reaches only its own rectangle, and what the window showed around it before would otherwise stay.
void RepaintBorders(const RECT& destination) {
  WindowModuleState& window = g_WindowModuleState;
  if (window.border_repaint_request) {
    window.border_repaint_request = 0;
    g_Present.border_countdown = kD3D9BorderRepaintFlips;
  } else if (g_Present.border_countdown <= 0) {
    return;
  }
  --g_Present.border_countdown;
  const WindowRect& c = window.client_rect;
  const RECT client{c.left, c.top, c.right, c.bottom};
  RECT strips[4];
  const int count = Graphics_D3D9_BorderStrips(client, destination, strips);
  // A strip the window refuses keeps what it showed; the picture itself is not touched.
  if (count > 0) (void)D3D9Api_FillWindowRects(strips, static_cast<uint32_t>(count), BorderColour());
}

// A layered window takes the picture from the screen itself; nothing goes through the swap chain. A window that
// could not take it has shown nothing, and the flip says so.
[[nodiscard]] int UpdateLayeredWindow() {
  if (!g_ScreenModeSettings.no_vsync) Graphics_DDraw_WaitVSync();
  return UpdateLayeredWindowFromBackScreen();
}

// The screen kept as an image in memory replaces what the sub back buffer holds.
[[nodiscard]] int UploadSoftwareScreen(const BASEIMAGE& image) {
  const D3D9SCREEN& sub = g_D3D9Screen;
  const int slot = Graphics_D3D9_SysMemSurface_GetWaiting(sub.sub_width, sub.sub_height, sub.sub_format);
  if (slot < 0) return -1;
  IDirect3DSurface9* system = g_D3D9Resources.surfaces[static_cast<size_t>(slot)].surface;
  const COLORFORMAT* format = Graphics_D3D9_GetColorFormatOfD3DFormat(static_cast<uint32_t>(sub.sub_format));
  D3DLOCKED_RECT locked;
  int result = -1;
  if (format && D3D9Api_Surface_LockRect(system, &locked, nullptr, kD3DLOCK_DISCARD) == kD3D_OK) {
    const ImageRect whole{0, 0, std::min(image.width, sub.sub_width), std::min(image.height, sub.sub_height)};
    (void)ConvertColorFormatBlt(locked.pBits, locked.Pitch, format, image.pixels, image.pitch, &image.format, nullptr,
                                0, nullptr, 0, 0, &whole, 0, 0, 0, 0, 0, 0, 0,
                                0);  // Refused only for an empty area or a nibble target; a surface is neither.
    (void)D3D9Api_Surface_UnlockRect(system);  // After a lock that succeeded.
    const int32_t origin[2] = {0, 0};
    result = D3D9Api_UpdateSurface_ASync(system, nullptr, sub.sub_surface, origin, 0) == kD3D_OK ? 0 : -1;
  }
  (void)Graphics_D3D9_SysMemSurface_Release(slot, 0);  // Releasing goes on whatever one staging object reports.
  return result;
}

// The sub back buffer into the back buffer, by the window's mode.
[[nodiscard]] int CopyToBackBuffer(const RECT& source, const D3D9PRESENTLAYOUT& l) {
  IDirect3DSurface9* sub = g_D3D9Screen.sub_surface;
  IDirect3DSurface9* back = g_D3D9Start.back_buffer;
  const int filter = g_ScreenModeSettings.sub_rect_on ? D3DTEXF::POINT : D3DTEXF::NONE;
  if (l.windowed || l.resMode == kNativeResMode) {
    const HRESULT copied = D3D9Api_StretchRect(sub, &source, back, nullptr, filter);
    if (copied == kD3D_OK) return 0;
    (void)LogPrintfUtf16(l.windowed ? u"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x"
                                    : u"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                         static_cast<unsigned>(copied));
    return -1;
  }
  if (Graphics_D3D9_CopySubBackBuffer(&source) == 0) return 0;
  (void)LogPrintfUtf16(u"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました");
  return -1;
}

}  // namespace

void Graphics_D3D9_PresentRectangles(const D3D9PRESENTLAYOUT& l, RECT* source, RECT* destination) {
  RECT src{0, 0, l.screenWidth, l.screenHeight};
  RECT dst{};
  const int32_t picture_w = Truncated(l.settingWidth * l.scaleX), picture_h = Truncated(l.settingHeight * l.scaleY);
  if (!l.windowed && l.resMode != kDesktopResMode) {
    dst = src;
  } else if (l.flipTarget) {
    dst = {0, 0, Truncated(l.settingWidth * l.scaleX * l.flipScaleX),
           Truncated(l.settingHeight * l.scaleY * l.flipScaleY)};
  } else {
    if (l.maximised && !l.frameOption) {
      const RECT& m = l.maximisedClient;
      dst.left = (m.right - Truncated(l.screenWidth * l.scaleX) - m.left) / 2;
      dst.top = (m.bottom - Truncated(l.screenHeight * l.scaleY) - m.top) / 2;
      dst.right = dst.left + picture_w;
      dst.bottom = dst.top + picture_h;
      SnapToClient(dst, m);
    } else {
      dst = {0, 0, picture_w, picture_h};
    }
    if (l.toolBarShift) {
      if (l.frameOption) {
        dst.top = l.toolBarHeight;
        dst.bottom = dst.top + picture_h;
      } else {
        dst.bottom = l.windowHeight;
        dst.top = dst.bottom - picture_h;
      }
    }
  }
  if ((l.windowed || l.resMode == kDesktopResMode) && l.doubling320x240) {
    dst = {0, 0, Truncated(640 * l.scaleX), Truncated(480 * l.scaleY)};
    src = {0, 0, 320, 240};
  }
  *source = src;
  *destination = dst;
}

int Graphics_D3D9_BorderStrips(const RECT& c, const RECT& d, RECT strips[4]) {
  int count = 0;
  if (c.top != d.top) strips[count++] = {c.left, c.top, c.right, d.top};
  if (c.bottom != d.bottom) strips[count++] = {c.left, d.bottom, c.right, c.bottom};
  if (c.left != d.left) strips[count++] = {c.left, d.top, d.left, d.bottom};
  if (c.right != d.right) strips[count++] = {d.right, d.top, c.right, d.bottom};
  return count;
}

int Graphics_D3D9_PresentScreen() {
  const D3D9PRESENTLAYOUT layout = CurrentLayout();
  RECT source{}, destination{};
  Graphics_D3D9_PresentRectangles(layout, &source, &destination);
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const WindowModuleState& window = g_WindowModuleState;
  const SCREENMODESETTINGS& mode = g_ScreenModeSettings;
  if (window.layered_transparent_colour || window.layered_per_pixel_alpha) return UpdateLayeredWindow();
  if (!g_D3D9Start.back_buffer) return 0;  // No device: nothing to show.

  if (g_D3D9Screen.sub_surface) {
    RECT copy{0, 0, layout.screenWidth, layout.screenHeight};
    if (mode.sub_rect_on) {
      DrawRect area{mode.sub_rect.x1, mode.sub_rect.y1, mode.sub_rect.x2, mode.sub_rect.y2};
      const DrawRect screen{0, 0, layout.screenWidth, layout.screenHeight};
      (void)ClipRect(&area, &screen);  // Always 0.
      if (area.x2 <= area.x1 || area.y2 <= area.y1) return -1;
      copy = {area.x1, area.y1, area.x2, area.y2};
    }
    if (mode.software_screen_image && UploadSoftwareScreen(*mode.software_screen_image) < 0) return -1;
    if (CopyToBackBuffer(copy, layout) < 0) return -1;
  }

  const bool wait_vsync = mode.no_vsync == 0;
  const int filter = mode.scale_filter == kNearestScaling ? D3DTEXF::POINT : D3DTEXF::LINEAR;
  if (!window.minimised) {
    if (layout.windowed) {
      const HRESULT shown = D3D9Api_SwapChain_Present(&source, &destination, filter);
      if (shown != kD3D_OK) return -1;
      if (!layout.flipTarget && !layout.toolBarShift && layout.maximised && !layout.frameOption)
        RepaintBorders(destination);
    } else if (D3D9Api_SwapChain_Present(nullptr, nullptr, filter) != kD3D_OK) {
      return -1;
    }
    // The device presents once a refresh unless told not to wait; the GPU service has no swap interval, so the
    // display's pace is kept here.
    if (wait_vsync) Graphics_DDraw_WaitVSync();
  }
  // Nothing is shown while minimised; a game that runs on still keeps the display's pace.
  if (window.run_while_inactive && wait_vsync && window.minimised) Graphics_DDraw_WaitVSync();
  return 0;
}

int Graphics_D3D9_CopySubBackBuffer(const RECT* source) {
  (void)CalcFullScreenLetterboxRect();  // Always 0.
  const LetterboxRect& box = g_ScreenModeSettings.letterbox;
  const RECT letterbox{box.x1, box.y1, box.x2, box.y2};
  const D3D9SCREEN& sub = g_D3D9Screen;
  IDirect3DSurface9* back = g_D3D9Start.back_buffer;
  const bool nearest = g_ScreenModeSettings.scale_filter == kNearestScaling;
  if (!sub.sub_texture) {
    const bool linear = !nearest && (g_D3D9Start.caps.StretchRectFilterCaps & kMagFilterLinearCap) != 0;
    const HRESULT copied =
        D3D9Api_StretchRect(sub.sub_surface, source, back, &letterbox, linear ? D3DTEXF::LINEAR : D3DTEXF::POINT);
    if (copied == kD3D_OK) return 0;
    (void)LogPrintfUtf16(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(copied));
    return -1;
  }

  // The texture drawn as one quad over the letterbox, every state it changes put back afterwards.
  D3D9DEVICESTATE& state = g_D3D9DeviceState;
  const auto targets = state.targets;
  const D3D9SAMPLERSTATE sampler = state.samplers[0];
  const int32_t draw_mode = state.draw_mode, z_enable = state.z_enable;
  const D3DVIEWPORT9 viewport = state.viewport;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetRenderTarget(back, 0);
  for (int i = 1; i < kD3D9CacheTargets; ++i) (void)Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  // The whole back buffer, set before the scene opens: a new viewport closes an open scene.
  D3DSURFACE_DESC back_desc;
  (void)D3DApi_GetDesc(back, &back_desc);  // Of the back buffer in hand.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(back_desc.Width),
                                                 static_cast<int>(back_desc.Height));
  Graphics_D3D9_DrawBeginScene();
  const int filter = nearest ? D3DTEXF::POINT : D3DTEXF::LINEAR;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetSamplerFilter(0, 16, filter);
  (void)Graphics_D3D9_StateCache_SetSamplerFilter(0, 17, filter);
  (void)Graphics_D3D9_StateCache_SetZEnable(0);
  (void)Graphics_D3D9_StateCache_ClearVertexShader(0);
  (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  (void)Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  (void)Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);

  // The sub back buffer's texels as they are: no modulation, no blending.
  D3D9USERBLEND blend{};
  blend.stage_count = 1;
  D3D9USERBLENDSTAGE& stage = blend.stages[0];
  stage.texture = 0;
  stage.texcoord_index = 0;
  stage.result_temp = 0;
  stage.colour_op = D3DTOP::SELECTARG1, stage.colour_arg1 = D3DTA::TEXTURE, stage.colour_arg2 = D3DTA::DIFFUSE;
  stage.alpha_op = D3DTOP::SELECTARG1, stage.alpha_arg1 = D3DTA::TEXTURE, stage.alpha_arg2 = D3DTA::DIFFUSE;
  D3D9StageTextures textures{};
  textures[0] = sub.sub_texture;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(&blend, 0, 0, 0, &textures);
  (void)Graphics_D3D9_StateCache_SetFVF(kQuadVertexFormat);

  struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  static_assert(sizeof(QuadVertex) == 28);
  const float tw = 1.0f / static_cast<float>(sub.sub_width), th = 1.0f / static_cast<float>(sub.sub_height);
  const auto corner = [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    return QuadVertex{static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu,
                      static_cast<float>(u) * tw,   static_cast<float>(v) * th};
  };
  const RECT& s = *source;
  const QuadVertex quad[4] = {corner(letterbox.left, letterbox.top, s.left, s.top),
                              corner(letterbox.right, letterbox.top, s.right, s.top),
                              corner(letterbox.left, letterbox.bottom, s.left, s.bottom),
                              corner(letterbox.right, letterbox.bottom, s.right, s.bottom)};
  const HRESULT drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
  ++g_GraphicsSystem.drawCallCount;
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.

  (void)D3D9Api_SetTexture(0, nullptr);  // The device refuses only once it is gone, or a stage out of range.
  g_D3D9AppliedBlend.textures[0] = nullptr;
  g_D3D9DrawCache.shader_refresh = g_D3D9DrawCache.texture_changed = 1;
  for (int i = 0; i < kD3D9CacheTargets; ++i)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetRenderTarget(targets[static_cast<size_t>(i)], i);
  (void)Graphics_D3D9_StateCache_SetSamplerFilter(0, 16, sampler.mag_filter);
  (void)Graphics_D3D9_StateCache_SetSamplerFilter(0, 17, sampler.min_filter);
  state.draw_mode = draw_mode;  // The filters are as they were, so is the mode that set them.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetZEnable(z_enable);
  state.force = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetViewport(viewport);
  state.force = 0;
  state.changed = 1;
  return drawn == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_SetPresentTimer(int on) {
  if (on) StartFrontScreenFlipTimer();
  return 0;
}

int Graphics_D3D9_BorderRepaintCountdown() { return g_Present.border_countdown; }

}  // namespace ReZev
