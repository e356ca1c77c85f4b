#include "library/d3d9/d3d9_mask.h"

#include <algorithm>
#include <cstring>

#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

D3D9MASKSCREEN g_D3D9MaskScreen{};

namespace {

constexpr D3DFORMAT kMaskImageFormat = D3DFORMAT::A8R8G8B8;
constexpr uint32_t kMaskVertexFormat =
    D3DFVF::XYZRHW | D3DFVF::DIFFUSE | D3DFVF::SPECULAR | (2 << D3DFVF::TEXCOUNT_SHIFT);

/// Position with reciprocal w, diffuse, specular and two coordinate sets: 40 bytes.
struct MaskVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(MaskVertex) == 40);

template <typename T>
void ReleaseInto(T*& object) {
  if (object) (void)D3DApi_Release(object);  // The reference count left is the other holders' business.
  object = nullptr;
}

// The format masked drawing is done in: the screen's, so that copies to and from the screen keep every bit.
[[nodiscard]] D3DFORMAT MaskScreenFormat() {
  IDirect3DSurface9* screen = Graphics_D3D9_ScreenSurface();
  if (!screen) return D3DFORMAT::UNKNOWN;
  D3DSURFACE_DESC desc;
  if (D3DApi_GetDesc(screen, &desc) != kD3D_OK) return D3DFORMAT::UNKNOWN;
  return desc.Format;
}

// Writes the plane's bytes of `rect` into the alpha of the image texture's texels.
[[nodiscard]] int WritePlane(int x1, int y1, int x2, int y2) {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  const MaskModuleState& plane = g_MaskState;
  if (!m.imageTexture || !plane.bytes) return 0;
  x2 = std::min({x2, plane.width, m.textureWidth});
  y2 = std::min({y2, plane.height, m.textureHeight});
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  if (x1 >= x2 || y1 >= y2) return 0;
  const RECT rect{x1, y1, x2, y2};
  D3DLOCKED_RECT locked;
  if (D3D9Api_Texture_LockRect_ASync(m.imageTexture, 0, &locked, &rect, 0, 0) != kD3D_OK) return -1;
  for (int y = y1; y < y2; ++y) {
    const uint8_t* from = plane.bytes + static_cast<size_t>(y) * plane.pitch;
    auto* to = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y - y1) * locked.Pitch;
    for (int x = x1; x < x2; ++x) to[(x - x1) * 4 + 3] = from[x];
  }
  (void)D3D9Api_Texture_UnlockRect_ASync(m.imageTexture, 0, 0);  // After a lock that succeeded.
  return 0;
}

// The surface drawing lands in while masking is off.
[[nodiscard]] IDirect3DSurface9* RealTarget() {
  const DRAWSETTINGS& s = g_DrawSettings;
  if (GetShadowMapData(s.renderTarget[0])) return nullptr;
  if (GRAPHDATA* graph = GetGraphData(s.renderTarget[0])) {
    return Graphics_D3D9_GraphTargetSurface(graph, s.renderTargetFace[0]);
  }
  return Graphics_D3D9_ScreenSurface();
}

void SetDrawAreaViewport() {
  const int* a = g_DrawSettings.drawArea;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetViewportRect(a[0], a[1], a[2], a[3]);
}

}  // namespace

bool Graphics_D3D9_MaskInUse() {
  // A shadow map's depth is not masked: it keeps its own target, so that nothing drawn there is held back for good.
  return g_MaskState.effective && g_D3D9MaskScreen.screenSurface && !GetShadowMapData(g_DrawSettings.renderTarget[0]);
}

int Graphics_D3D9_Mask_CreateScreen(int width, int height) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  const D3DFORMAT screen_format = MaskScreenFormat();
  if (screen_format == D3DFORMAT::UNKNOWN) {
    (void)LogWriteUtf16(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  m.textureWidth = PowerOfTwoHolding(width);
  m.textureHeight = PowerOfTwoHolding(height);
  if (m.textureWidth < 0 || m.textureHeight < 0) {
    // A screen wider or taller than 2^30 has no power-of-two mask texture: as a texture the device refuses.
    m.textureWidth = m.textureHeight = 0;
    (void)LogWriteUtf16(u"マスク用イメージテクスチャの作成に失敗しました");
    return 0;
  }
  const auto w = static_cast<uint32_t>(m.textureWidth), h = static_cast<uint32_t>(m.textureHeight);
  if (!m.imageTexture) {
    if (D3D9Api_CreateTexture(w, h, 1, kD3DUSAGE_DYNAMIC, kMaskImageFormat, D3DPOOL::DEFAULT, &m.imageTexture) !=
        kD3D_OK) {
      m.imageTexture = nullptr;
      (void)LogWriteUtf16(u"マスク用イメージテクスチャの作成に失敗しました");
    } else {
      D3DLOCKED_RECT locked;
      if (D3D9Api_Texture_LockRect_ASync(m.imageTexture, 0, &locked, nullptr, 0, 0) == kD3D_OK) {
        for (uint32_t y = 0; y < h; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, w * 4);
        (void)D3D9Api_Texture_UnlockRect_ASync(m.imageTexture, 0, 0);  // After a lock that succeeded.
      }
      // A refused lock leaves the image as it was; the next change of the mask writes its area again.
      (void)WritePlane(0, 0, width, height);
    }
  }
  if (!m.screenTexture) {
    if (D3D9Api_CreateTexture(w, h, 1, kD3DUSAGE_RENDERTARGET, screen_format, D3DPOOL::DEFAULT, &m.screenTexture) !=
        kD3D_OK) {
      m.screenTexture = nullptr;
      (void)LogWriteUtf16(u"マスク用スクリーンテクスチャの作成に失敗しました");
      return 0;
    }
    if (D3D9Api_Texture_GetSurfaceLevel(m.screenTexture, 0, &m.screenSurface) != kD3D_OK) m.screenSurface = nullptr;
  }
  return 0;
}

int Graphics_D3D9_Mask_SetAsideScreen() {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  ReleaseInto(m.oldImageTexture);
  ReleaseInto(m.oldScreenSurface);
  ReleaseInto(m.oldScreenTexture);
  m.oldImageTexture = m.imageTexture;
  m.oldScreenTexture = m.screenTexture;
  m.oldScreenSurface = m.screenSurface;
  m.imageTexture = nullptr;
  m.screenTexture = nullptr;
  m.screenSurface = nullptr;
  return 0;
}

int Graphics_D3D9_Mask_CopyOldScreen(int oldWidth, int oldHeight) {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  // A refused lock leaves the image as it was; the next change of the mask writes its area again.
  (void)WritePlane(0, 0, oldWidth, oldHeight);
  ReleaseInto(m.oldImageTexture);
  if (m.oldScreenSurface && m.screenSurface) {
    const RECT area{0, 0, oldWidth, oldHeight};
    // The old picture carried over; a copy that fails leaves the new screen as it was made.
    (void)D3D9Api_StretchRect(m.oldScreenSurface, &area, m.screenSurface, &area, D3DTEXF::NONE);
  }
  // Every slot that drew into the old screen draws into the new one.
  for (int slot = 0; slot < kD3D9CacheTargets; ++slot) {
    if (m.oldScreenSurface && g_D3D9DeviceState.targets[static_cast<size_t>(slot)] == m.oldScreenSurface) {
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetRenderTarget(m.screenSurface, slot);
    }
  }
  ReleaseInto(m.oldScreenSurface);
  ReleaseInto(m.oldScreenTexture);
  return 0;
}

int Graphics_D3D9_Mask_BeginDraw(const int* rect) {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  m.realTarget = nullptr;
  if (!Graphics_D3D9_MaskInUse()) return 0;
  m.realTarget = RealTarget();
  if (!m.realTarget || rect[0] >= rect[2] || rect[1] >= rect[3]) return 0;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const RECT area{rect[0], rect[1], rect[2], rect[3]};
  // Masked drawing starts from what the target shows; without it the mask would draw back a stale picture.
  return D3D9Api_StretchRect(m.realTarget, &area, m.screenSurface, &area, D3DTEXF::NONE) == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_Mask_EndDraw(const int* rect) {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  if (!Graphics_D3D9_MaskInUse() || !m.realTarget) return 0;
  // What the drawing left in the batch lands in the mask screen first.
  Graphics_D3D9_FlushPendingDrawing();
  D3D9DEVICESTATE& state = g_D3D9DeviceState;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetRenderTarget(m.realTarget, 0);
  Graphics_D3D9_DrawBeginScene();
  const int z_enable = state.z_enable;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetZEnable(0);
  (void)Graphics_D3D9_StateCache_ClearVertexShader(0);
  (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  (void)Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  (void)Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  SetDrawAreaViewport();

  // The screen's colour through, and the alpha test on the mask byte: only a 0 lets the pixel pass.
  D3D9USERBLEND blend{};
  blend.alpha_test_enable = 1;
  blend.alpha_ref = 0;
  blend.alpha_func = D3DCMP::EQUAL;
  blend.blend_enable = 0;
  blend.stage_count = 2;
  D3D9USERBLENDSTAGE& colour = blend.stages[0];
  colour.texcoord_index = 0;
  colour.result_temp = 0;
  colour.colour_op = D3DTOP::SELECTARG1, colour.colour_arg1 = D3DTA::TEXTURE, colour.colour_arg2 = D3DTA::DIFFUSE;
  colour.alpha_op = D3DTOP::SELECTARG1, colour.alpha_arg1 = D3DTA::TEXTURE, colour.alpha_arg2 = D3DTA::DIFFUSE;
  D3D9USERBLENDSTAGE& mask = blend.stages[1];
  mask.texcoord_index = 1;
  mask.result_temp = 0;
  mask.colour_op = D3DTOP::SELECTARG1, mask.colour_arg1 = D3DTA::CURRENT, mask.colour_arg2 = D3DTA::DIFFUSE;
  mask.alpha_op = D3DTOP::SELECTARG1, mask.alpha_arg1 = D3DTA::TEXTURE, mask.alpha_arg2 = D3DTA::CURRENT;
  const D3D9StageTextures textures{m.screenTexture, m.imageTexture};
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_RefreshBlendState(&blend, 0, 0, 0, &textures);
  (void)Graphics_D3D9_StateCache_SetFVF(kMaskVertexFormat);

  const float tw = 1.0f / static_cast<float>(m.textureWidth), th = 1.0f / static_cast<float>(m.textureHeight);
  const auto corner = [&](int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return MaskVertex{fx - 0.5f, fy - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0, fx * tw, fy * th, fx * tw, fy * th};
  };
  const MaskVertex quad[4] = {corner(rect[0], rect[1]), corner(rect[2], rect[1]), corner(rect[0], rect[3]),
                              corner(rect[2], rect[3])};
  const HRESULT drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(MaskVertex));
  ++g_GraphicsSystem.drawCallCount;
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  Graphics_D3D9_DrawBeginScene();

  // The next drawing sets its own textures and stages again.
  g_D3D9DrawCache.shader_refresh = g_D3D9DrawCache.texture_changed = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetZEnable(z_enable);
  (void)Graphics_D3D9_StateCache_SetRenderTarget(m.screenSurface, 0);
  SetDrawAreaViewport();
  state.changed = 1;
  return drawn == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_Mask_Fill(int flag) {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  if (!m.imageTexture) return 0;
  D3DLOCKED_RECT locked;
  if (D3D9Api_Texture_LockRect_ASync(m.imageTexture, 0, &locked, nullptr, 0, 0) != kD3D_OK) return -1;
  const int rows = std::min(g_MaskState.height, m.textureHeight);
  const int width = std::min(g_MaskState.width, m.textureWidth);
  for (int y = 0; y < rows; ++y) {
    std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, flag ? 0xFF : 0,
                static_cast<size_t>(width) * 4);
  }
  (void)D3D9Api_Texture_UnlockRect_ASync(m.imageTexture, 0, 0);  // After a lock that succeeded.
  return 0;
}

int Graphics_D3D9_Mask_UpdateImage(const int* rect) {
  const int* a = g_DrawSettings.drawArea;
  return WritePlane(std::max(rect[0], a[0]), std::max(rect[1], a[1]), std::min(rect[2], a[2]), std::min(rect[3], a[3]));
}

int Graphics_D3D9_Mask_ReleaseScreen() {
  D3D9MASKSCREEN& m = g_D3D9MaskScreen;
  // A state cache that still draws into the mask screen draws into nothing rather than into a freed surface.
  for (int slot = 0; slot < kD3D9CacheTargets; ++slot) {
    if (m.screenSurface && g_D3D9DeviceState.targets[static_cast<size_t>(slot)] == m.screenSurface) {
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
    }
  }
  ReleaseInto(m.imageTexture);
  ReleaseInto(m.screenSurface);
  ReleaseInto(m.screenTexture);
  ReleaseInto(m.oldImageTexture);
  ReleaseInto(m.oldScreenSurface);
  ReleaseInto(m.oldScreenTexture);
  m = D3D9MASKSCREEN{};
  return 0;
}

int Graphics_D3D9_Mask_ApplyRenderTarget() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  const DRAWSETTINGS& s = g_DrawSettings;
  // The draw-screen choice binds the mask screen while it is in use.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_SetDrawScreen(s.renderTargetFace[0], GetGraphData(s.renderTarget[0]), nullptr,
                                    GetShadowMapData(s.renderTarget[0]));
  const int* a = s.drawArea;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_SetDrawArea(a[0], a[1], a[2], a[3]);
  return 0;
}

}  // namespace ReZev
