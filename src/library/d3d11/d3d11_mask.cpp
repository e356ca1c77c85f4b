#include "library/d3d11/d3d11_mask.h"

#include <algorithm>

#include "library/base/log.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/mask.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

D3D11MASKSCREEN g_D3D11MaskScreen{};

namespace {

constexpr uint32_t kViewTexture2D = 4;
constexpr int kOneChannelByteFormatIndex = 27;

// The mask plane goes up one byte per texel, so only the one-channel byte format serves it.
[[nodiscard]] DXGI_FORMAT MaskImageFormat() {
  const DXGI_FORMAT chosen = g_D3D11TextureFormats.formats[kOneChannelByteFormatIndex];
  return chosen == DXGI_FORMAT::R8_UNORM ? chosen : DXGI_FORMAT::UNKNOWN;
}
// Masked drawing lands in the screen's own format, so that copies to and from the target keep every bit.
[[nodiscard]] DXGI_FORMAT MaskScreenFormat() { return g_D3D11TextureFormats.screen; }

template <typename T, typename Release>
void ReleaseInto(T*& object, Release release) {
  if (object) release(object);
  object = nullptr;
}

[[nodiscard]] bool Effective() { return g_MaskState.effective != 0; }

void ReleaseImage() {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  // The cache refuses only without a device, when there is nothing to draw.
  if (m.imageView) (void)Graphics_D3D11_StateCache_UnbindShaderResource(m.imageView);
  ReleaseInto(m.imageView, D3D11Api_ReleaseShaderResourceView);
  ReleaseInto(m.imageTexture, D3D11Api_ReleaseTexture2D);
}

void ReleaseScreenObjects(ID3D11Texture2D*& texture, ID3D11ShaderResourceView*& view,
                          ID3D11RenderTargetView*& targetView) {
  // The cache refuses only without a device, when there is nothing to draw.
  if (view) (void)Graphics_D3D11_StateCache_UnbindShaderResource(view);
  ReleaseInto(view, D3D11Api_ReleaseShaderResourceView);
  ReleaseInto(targetView, D3D11Api_ReleaseRenderTargetView);
  ReleaseInto(texture, D3D11Api_ReleaseTexture2D);
}

// Sends `box` of the mask plane to the image texture.
void UploadPlane(const D3D11_BOX& box) {
  const MaskModuleState& plane = g_MaskState;
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  if (!m.imageTexture || !plane.bytes) return;
  const uint32_t right = std::min<uint32_t>(box.right, static_cast<uint32_t>(m.width));
  const uint32_t bottom = std::min<uint32_t>(box.bottom, static_cast<uint32_t>(m.height));
  if (box.left >= right || box.top >= bottom) return;
  const D3D11_BOX clipped{box.left, box.top, 0, right, bottom, 1};
  const uint8_t* first = plane.bytes + static_cast<size_t>(box.top) * plane.pitch + box.left;
  D3D11Api_UpdateSubresource(m.imageTexture, 0, &clipped, first, static_cast<uint32_t>(plane.pitch), 0);
}

void UploadWholePlane() {
  const D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  UploadPlane({0, 0, 0, static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), 1});
}

// The target drawing lands in while masking is off: the draw-screen graph's texture for its face and mip, else
// the screen's. False where the target cannot be read back.
[[nodiscard]] bool FindRealTarget(ID3D11Texture2D*& texture, ID3D11ShaderResourceView*& view,
                                  ID3D11RenderTargetView*& targetView) {
  const DRAWSETTINGS& s = g_DrawSettings;
  if (GRAPHDATA* graph = GetGraphData(s.renderTarget[0])) {
    if (!graph->orig || graph->orig->tileCount < 1) return false;
    D3D11GRAPHTEXTURE* tile = Graphics_D3D11_GraphTexture(graph->orig->tiles[0]);
    if (!tile || tile->multisampleTexture) return false;
    texture = tile->texture;
    view = tile->view;
    targetView = Graphics_D3D11_TileTargetView(*tile, s.renderTargetFace[0], s.renderTargetMip[0]);
    return texture && view && targetView;
  }
  if (GetShadowMapData(s.renderTarget[0])) return false;
  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  if (sub.texture) {
    if (sub.multisampleTexture) return false;
    texture = sub.texture;
    view = sub.view;
    targetView = sub.targetView;
    return view && targetView;
  }
  const int screen = g_D3D11WindowTargets.screenTarget;
  if (screen < 0 || screen >= kD3D11WindowTargets) return false;
  const D3D11WINDOWTARGET& window = g_D3D11WindowTargets.targets[static_cast<size_t>(screen)];
  texture = window.backBuffer;
  view = window.view;
  targetView = window.targetView;
  return texture && view && targetView;
}

}  // namespace

bool Graphics_D3D11_Mask_InUse() {
  const D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  if (!Effective() || !m.screenTexture || !m.screenTargetView) return false;
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11RenderTargetView* targetView = nullptr;
  return FindRealTarget(texture, view, targetView);
}

ID3D11RenderTargetView* Graphics_D3D11_Mask_RealTargetView() {
  if (!Graphics_D3D11_Mask_InUse()) return nullptr;
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11RenderTargetView* targetView = nullptr;
  (void)FindRealTarget(texture, view, targetView);  // Graphics_D3D11_Mask_InUse found it above.
  return targetView;
}

namespace {

[[nodiscard]] D3D11RECT RectOf(const int* rect) { return {rect[0], rect[1], rect[2], rect[3]}; }

}  // namespace

int Graphics_D3D11_Mask_CreateScreen(int width, int height) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  const DXGI_FORMAT image_format = MaskImageFormat(), screen_format = MaskScreenFormat();
  if (screen_format == DXGI_FORMAT::UNKNOWN || image_format == DXGI_FORMAT::UNKNOWN) {
    // Without either format masking has no visible effect.
    if (screen_format == DXGI_FORMAT::UNKNOWN)
      (void)LogWriteUtf16(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    if (image_format == DXGI_FORMAT::UNKNOWN)
      (void)LogWriteUtf16(
          u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  m.width = width;
  m.height = height;
  D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1, image_format, 1, 0,
                            D3D11_USAGE::DEFAULT,         kD3D11_BIND_SHADER_RESOURCE,   0, 0};
  if (!m.imageTexture) {
    if (D3D11Api_CreateTexture2D(&desc, nullptr, &m.imageTexture) != kS_OK) {
      m.imageTexture = nullptr;
      (void)LogWriteUtf16(u"マスクイメージ用テクスチャの作成に失敗しました");
    } else {
      const D3D11_VIEW_DESC view{image_format, kViewTexture2D, 0, 0, 1};
      if (D3D11Api_CreateShaderResourceView(m.imageTexture, &view, &m.imageView) != kS_OK) {
        m.imageView = nullptr;
        (void)LogWriteUtf16(u"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました");
      }
      UploadWholePlane();
    }
  }
  if (!m.screenTexture) {
    desc.Format = screen_format;
    desc.BindFlags = kD3D11_BIND_SHADER_RESOURCE | kD3D11_BIND_RENDER_TARGET;
    if (D3D11Api_CreateTexture2D(&desc, nullptr, &m.screenTexture) != kS_OK) {
      m.screenTexture = nullptr;
      (void)LogWriteUtf16(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
      return -1;
    }
    const D3D11_VIEW_DESC view{screen_format, kViewTexture2D, 0, 0, 1};
    if (D3D11Api_CreateShaderResourceView(m.screenTexture, &view, &m.screenView) != kS_OK) {
      m.screenView = nullptr;
      (void)LogWriteUtf16(u"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました");
    }
    if (D3D11Api_CreateRenderTargetView(m.screenTexture, &view, &m.screenTargetView) != kS_OK) {
      m.screenTargetView = nullptr;
      (void)LogWriteUtf16(u"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました");
    }
  }
  return 0;
}

int Graphics_D3D11_Mask_SetAsideScreen() {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  Graphics_D3D11_StateCache_FlushPending();
  ReleaseImage();
  ReleaseScreenObjects(m.oldScreenTexture, m.oldScreenView, m.oldScreenTargetView);
  m.oldScreenTexture = m.screenTexture;
  m.oldScreenView = m.screenView;
  m.oldScreenTargetView = m.screenTargetView;
  m.screenTexture = nullptr;
  m.screenView = nullptr;
  m.screenTargetView = nullptr;
  return 0;
}

int Graphics_D3D11_Mask_CopyOldScreen(int oldWidth, int oldHeight) {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  UploadPlane({0, 0, 0, static_cast<uint32_t>(oldWidth), static_cast<uint32_t>(oldHeight), 1});
  int copied = 0;
  if (m.oldScreenView && m.screenTexture && m.screenTargetView) {
    const D3D11RECT area{0, 0, oldWidth, oldHeight};
    copied = Graphics_D3D11_StretchTextureRect({.source = {m.oldScreenTexture, m.oldScreenView, area},
                                                .destination = {m.screenTexture, m.screenTargetView, area}});
  }
  // Every slot that drew into the old screen draws into the new one.
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    if (m.oldScreenTexture &&
        g_D3D11DeviceState.renderTargets[static_cast<size_t>(slot)].texture == m.oldScreenTexture) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetRenderTarget(m.screenTexture, m.screenTargetView, slot);
    }
  }
  ReleaseScreenObjects(m.oldScreenTexture, m.oldScreenView, m.oldScreenTargetView);
  return copied;
}

int Graphics_D3D11_Mask_BeginDraw(const int* rect) {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  if (!Graphics_D3D11_Mask_InUse()) return 0;
  m.realTexture = nullptr;
  m.realView = nullptr;
  m.realTargetView = nullptr;
  if (!FindRealTarget(m.realTexture, m.realView, m.realTargetView)) return 0;
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  const D3D11RECT area = RectOf(rect);
  return Graphics_D3D11_StretchTextureRect(
      {.source = {m.realTexture, m.realView, area}, .destination = {m.screenTexture, m.screenTargetView, area}});
}

int Graphics_D3D11_Mask_EndDraw(const int* rect) {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  if (!Graphics_D3D11_Mask_InUse() || !m.screenView || !m.realTargetView) return 0;
  // What the drawing left in the batch lands in the mask screen first.
  Graphics_D3D11_StateCache_FlushPending();
  ID3D11PixelShader* shader = g_D3D11BaseShaders.maskPixel;
  if (!shader || !m.imageView) {
    // Without the shader or the plane nothing is held back: everything drawn goes through.
    shader = nullptr;
  }
  const D3D11RECT area = RectOf(rect);
  D3D11STRETCHRECT stretch{.source = {m.screenTexture, m.screenView, area},
                           .destination = {m.realTexture, m.realTargetView, area}};
  if (shader) {
    stretch.pixelShader = shader;
    stretch.second = {m.imageTexture, m.imageView, area};
  }
  return Graphics_D3D11_StretchTextureRect(stretch);
}

int Graphics_D3D11_Mask_Fill(int) {
  UploadWholePlane();
  return 0;
}

int Graphics_D3D11_Mask_UpdateImage(const int* rect) {
  if (rect[0] < 0 || rect[1] < 0) return 0;
  UploadPlane({static_cast<uint32_t>(rect[0]), static_cast<uint32_t>(rect[1]), 0, static_cast<uint32_t>(rect[2]),
               static_cast<uint32_t>(rect[3]), 1});
  return 0;
}

int Graphics_D3D11_Mask_ReleaseScreen() {
  D3D11MASKSCREEN& m = g_D3D11MaskScreen;
  if (D3D11Api_IsDeviceCreated()) Graphics_D3D11_StateCache_FlushPending();
  // A state cache that still draws into the mask screen draws into nothing rather than into a freed texture.
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    if (m.screenTexture && g_D3D11DeviceState.renderTargets[static_cast<size_t>(slot)].texture == m.screenTexture) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
    }
  }
  ReleaseImage();
  ReleaseScreenObjects(m.screenTexture, m.screenView, m.screenTargetView);
  ReleaseScreenObjects(m.oldScreenTexture, m.oldScreenView, m.oldScreenTargetView);
  m = D3D11MASKSCREEN{};
  return 0;
}

int Graphics_D3D11_Mask_ApplyRenderTarget() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  const DRAWSETTINGS& s = g_DrawSettings;
  // The draw-screen choice binds the mask screen while masking is effective and the screen texture exists. Both
  // fail only without the device checked above; an empty draw area keeps the viewport it had.
  (void)Graphics_D3D11_SetDrawScreen(GetGraphData(s.renderTarget[0]), nullptr, GetShadowMapData(s.renderTarget[0]));
  (void)Graphics_D3D11_SetDrawArea();
  return 0;
}

}  // namespace ReZev
