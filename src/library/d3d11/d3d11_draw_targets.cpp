#include "library/d3d11/d3d11_draw_targets.h"

#include <algorithm>
#include <array>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_mask.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

namespace {

constexpr uint32_t kViewTexture2D = 4, kDepthViewTexture2D = 3;
constexpr int kShadowFormatInteger16 = 42, kShadowFormatFloat16 = 43, kShadowFormatFloat32 = 44;
constexpr int kDepthIndex16 = 0, kDepthIndex32 = 2;

[[nodiscard]] bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

// The graph and face each render-target slot was last given here. The graphics core stores a slot's new values
// before it calls, so the graph that leaves a slot, whose samples must be resolved, is known only from this.
struct SlotGraph {
  HandleValue graph = -1;
  int face = 0;
};
std::array<SlotGraph, kRenderTargetSlotCount> g_SlotGraphs{};

// The five objects of a shadow map, in the order they sit in its platform part.
enum ShadowObject : int { kShadowTexture, kShadowView, kShadowTargetView, kShadowDepthTexture, kShadowDepthView };
template <typename T>
T*& ShadowObjectOf(SHADOWMAPDATA& map, ShadowObject which) {
  return reinterpret_cast<T*&>(map.platform->objects[which]);
}

[[nodiscard]] D3D11GRAPHTEXTURE* FirstTile(GRAPHDATA* graph) {
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return nullptr;
  return Graphics_D3D11_GraphTexture(graph->orig->tiles[0]);
}

[[nodiscard]] DXGI_FORMAT FormatOf(const GRAPHORIG& orig) {
  const int index = orig.formatIndex;
  return index >= 0 && index < kD3D11FormatIndexes ? g_D3D11TextureFormats.formats[static_cast<size_t>(index)]
                                                   : DXGI_FORMAT::UNKNOWN;
}

void BindScreen() {
  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  if (sub.texture) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(sub.multisampleTexture ? sub.multisampleTexture : sub.texture,
                                                    sub.targetView, 0);
    return;
  }
  const int screen = g_D3D11WindowTargets.screenTarget;
  if (screen < 0 || screen >= kD3D11WindowTargets) return;
  const D3D11WINDOWTARGET& target = g_D3D11WindowTargets.targets[static_cast<size_t>(screen)];
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetRenderTarget(target.backBuffer, target.targetView, 0);
}

}  // namespace

void Graphics_D3D11_ResolveTileMultisample(const D3D11GRAPHTEXTURE& tile, int face, const GRAPHORIG& orig) {
  if (!tile.multisampleTexture || !tile.texture) return;
  D3D11Api_ResolveSubresource(tile.texture, static_cast<uint32_t>(face), tile.multisampleTexture,
                              static_cast<uint32_t>(face), FormatOf(orig));
}

int Graphics_D3D11_SetDrawScreen(GRAPHDATA* newGraph, GRAPHDATA* oldGraph, SHADOWMAPDATA* newShadowMap) {
  if (NoDevice()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);  // Always 0: the device is there.
  // No texture may stay bound for reading while it becomes a render target.
  const std::array<ID3D11ShaderResourceView*, kD3D11CachedShaderResources> none{};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, kD3D11CachedShaderResources, none.data());
  const DRAWSETTINGS& s = g_DrawSettings;
  if (D3D11GRAPHTEXTURE* old_tile = FirstTile(oldGraph))
    Graphics_D3D11_ResolveTileMultisample(*old_tile, s.renderTargetFace[0], *oldGraph->orig);

  g_SlotGraphs[0] = {};
  if (Graphics_D3D11_Mask_InUse()) {
    const D3D11MASKSCREEN& mask = g_D3D11MaskScreen;
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(mask.screenTexture, mask.screenTargetView, 0);
  } else if (newShadowMap && newShadowMap->platform) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(
        ShadowObjectOf<ID3D11Texture2D>(*newShadowMap, kShadowTexture),
        ShadowObjectOf<ID3D11RenderTargetView>(*newShadowMap, kShadowTargetView), 0);
  } else if (D3D11GRAPHTEXTURE* tile = FirstTile(newGraph)) {
    g_SlotGraphs[0] = {newGraph->head.handle, s.renderTargetFace[0]};
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(
        tile->multisampleTexture ? tile->multisampleTexture : tile->texture,
        Graphics_D3D11_TileTargetView(*tile, s.renderTargetFace[0], s.renderTargetMip[0]), 0);
  } else {
    BindScreen();
  }
  return Graphics_D3D11_ApplyDepthBuffer();
}

ID3D11RenderTargetView* Graphics_D3D11_DrawTargetViewOfSlot(int slot) {
  if (slot < 0 || slot >= kRenderTargetSlotCount) return nullptr;
  const DRAWSETTINGS& s = g_DrawSettings;
  const auto at = static_cast<size_t>(slot);
  const int value = s.renderTarget[at];
  if (value == 0) return nullptr;
  // The lookups finish a target still loading; a failed load leaves it invalid and it is passed over.
  if (SHADOWMAPDATA* map = GetShadowMapData(value); map && map->platform)
    return ShadowObjectOf<ID3D11RenderTargetView>(*map, kShadowTargetView);
  if (GRAPHDATA* graph = GetGraphData(value)) {
    const D3D11GRAPHTEXTURE* tile = FirstTile(graph);
    return tile ? Graphics_D3D11_TileTargetView(*tile, s.renderTargetFace[at], s.renderTargetMip[at]) : nullptr;
  }
  if (value == kDrawTargetSetSize) return g_D3D11DeviceState.renderTargets[at].view;
  if (slot > 0) return nullptr;
  if (g_D3D11SubBackBuffer.texture) return g_D3D11SubBackBuffer.targetView;
  const int screen = g_D3D11WindowTargets.screenTarget;
  if (screen < 0 || screen >= kD3D11WindowTargets) return nullptr;
  return g_D3D11WindowTargets.targets[static_cast<size_t>(screen)].targetView;
}

int Graphics_D3D11_SetRenderTargetSlot(int slot, int graphHandle, int face, int mip) {
  if (!g_GraphicsCore.shadersUsable || NoDevice()) return -1;
  if (slot < 0 || slot >= kRenderTargetSlotCount) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);  // Always 0: the device is there.
  DRAWSETTINGS& s = g_DrawSettings;
  SlotGraph& leaving = g_SlotGraphs[static_cast<size_t>(slot)];
  if (GRAPHDATA* current = leaving.graph > 0 ? GetGraphData(leaving.graph) : nullptr) {
    if (D3D11GRAPHTEXTURE* tile = FirstTile(current))
      Graphics_D3D11_ResolveTileMultisample(*tile, leaving.face, *current->orig);
  }
  if (GRAPHDATA* graph = GetGraphData(graphHandle)) {
    D3D11GRAPHTEXTURE* tile = FirstTile(graph);
    if (!graph->orig->format.drawValidFlag || !tile) return -1;
    // A face or level the graph lacks has no view to draw into: the slot stays as it was.
    ID3D11RenderTargetView* view = Graphics_D3D11_TileTargetView(*tile, face, mip);
    if (!view) return -1;
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(tile->multisampleTexture ? tile->multisampleTexture : tile->texture,
                                                    view, slot);
    leaving = {graphHandle, face};
    if (slot == 0) (void)ApplyDrawScreenDepthBuffer();  // The depth buffer is set again before the next draw.
    // The graphics core stores the slot before it calls here and leaves the alpha flag to the back end.
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_UpdateDrawTargetAlphaFlag();
    return 0;
  }
  leaving = {};
  s.renderTarget[slot] = 0;
  s.renderTargetFace[slot] = 0;
  s.renderTargetMip[slot] = 0;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
  (void)Graphics_D3D11_UpdateDrawTargetAlphaFlag();
  return 0;
}

void Graphics_D3D11_ForgetSlotGraphs() { g_SlotGraphs.fill({}); }

int Graphics_D3D11_ApplyDepthBuffer() {
  const DRAWSETTINGS& s = g_DrawSettings;
  const D3D11DEPTHBUFFER& screen = g_D3D11DepthBuffer;
  const int target = s.renderTarget[0];
  if (SHADOWMAPDATA* map = target > 0 ? GetShadowMapData(target) : nullptr; map && map->platform) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetDepthStencil(ShadowObjectOf<ID3D11Texture2D>(*map, kShadowDepthTexture),
                                                    ShadowObjectOf<ID3D11DepthStencilView>(*map, kShadowDepthView));
    return 0;
  }
  if (GRAPHDATA* graph = target > 0 ? GetGraphData(target) : nullptr) {
    D3D11GRAPHTEXTURE* tile = FirstTile(graph);
    const int mip = s.renderTargetMip[0];
    if (tile && tile->depthTexture && tile->depthViews && mip >= 0 && mip < tile->levels) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetDepthStencil(tile->depthTexture, tile->depthViews[mip]);
    } else if (graph->width == screen.width && graph->height == screen.height) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetDepthStencil(screen.texture, screen.view);
    } else {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    }
    return 0;
  }
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetDepthStencil(screen.texture, screen.view);
  return 0;
}

int Graphics_D3D11_UpdateDrawTargetAlphaFlag() {
  const DRAWSETTINGS& s = g_DrawSettings;
  int flag = 1;
  for (int slot = 1; slot < kRenderTargetSlotCount; ++slot) {
    if (s.renderTarget[slot] != 0) flag = 0;
  }
  const int target = s.renderTarget[0];
  if (target == kDrawTargetBackScreen || target == kDrawTargetFrontScreen || target == kDrawTargetUnsizedA ||
      target == kDrawTargetUnsizedB) {
    flag = 0;
  }
  if (flag) {
    const GRAPHDATA* graph = target > 0 ? GetGraphData(target) : nullptr;
    flag = graph && graph->orig && graph->orig->format.textureFlag && graph->orig->format.alphaChannelFlag ? 1 : 0;
  }
  if (flag != g_GraphicsCore.drawTargetAlpha) {
    g_GraphicsCore.drawTargetAlpha = flag;
    g_D3D11DrawCache.shaderRefresh = 1;
    g_GraphicsCore.settingsChanged = 1;
    g_DrawSettingsChanged = 1;
  }
  return 0;
}

int Graphics_D3D11_ShadowMap_CreateTexture(SHADOWMAPDATA* map, int async) {
  if (!map || !map->platform) return -1;
  if (map->bitDepth == 16) {
    map->formatIndex = map->floatFlag ? kShadowFormatFloat16 : kShadowFormatInteger16;
    map->depthFormatIndex = kDepthIndex16;
  } else {
    map->formatIndex = kShadowFormatFloat32;
    map->depthFormatIndex = kDepthIndex32;
  }
  const DXGI_FORMAT format = g_D3D11TextureFormats.formats[static_cast<size_t>(map->formatIndex)];
  if (format == DXGI_FORMAT::UNKNOWN) {
    (void)LogWriteUtf16(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const D3D11DEPTHFORMAT& depth = g_D3D11TextureFormats.depth[static_cast<size_t>(map->depthFormatIndex)];
  const auto width = static_cast<uint32_t>(map->width), height = static_cast<uint32_t>(map->height);
  auto*& depth_texture = ShadowObjectOf<ID3D11Texture2D>(*map, kShadowDepthTexture);
  auto*& depth_view = ShadowObjectOf<ID3D11DepthStencilView>(*map, kShadowDepthView);
  if (!depth_texture) {
    const D3D11_TEXTURE2D_DESC desc{
        width, height, 1, 1, depth.texture, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_DEPTH_STENCIL, 0, 0};
    if (D3D11Api_CreateTexture2D_ASync(&desc, nullptr, &depth_texture, async) != kS_OK) {
      depth_texture = nullptr;
      (void)LogWriteUtf16(u"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
      return -1;
    }
    const D3D11_VIEW_DESC view{depth.depth, kDepthViewTexture2D, 0, 0, 0};
    if (D3D11Api_CreateDepthStencilView_ASync(depth_texture, &view, &depth_view, async) != kS_OK) {
      depth_view = nullptr;
      (void)LogWriteUtf16(u"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
      return -1;
    }
  }
  auto*& texture = ShadowObjectOf<ID3D11Texture2D>(*map, kShadowTexture);
  if (texture) return 0;
  const D3D11_TEXTURE2D_DESC desc{
      width, height, 1, 1, format, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE | kD3D11_BIND_RENDER_TARGET,
      0,     0};
  if (D3D11Api_CreateTexture2D_ASync(&desc, nullptr, &texture, async) != kS_OK) {
    texture = nullptr;
    (void)LogWriteUtf16(u"シャドウマップ用テクスチャの作成に失敗しました\n");
    return -1;
  }
  const D3D11_VIEW_DESC view{format, kViewTexture2D, 0, 0, 1};
  auto*& target_view = ShadowObjectOf<ID3D11RenderTargetView>(*map, kShadowTargetView);
  if (D3D11Api_CreateRenderTargetView_ASync(texture, &view, &target_view, async) != kS_OK) {
    target_view = nullptr;
    (void)LogPrintfUtf16(
        u"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
        static_cast<int>(format), map->width, map->height);
    return -1;
  }
  auto*& resource_view = ShadowObjectOf<ID3D11ShaderResourceView>(*map, kShadowView);
  if (D3D11Api_CreateShaderResourceView_ASync(texture, &view, &resource_view, async) != kS_OK) {
    resource_view = nullptr;
    (void)LogPrintfUtf16(
        u"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
        static_cast<int>(format), map->width, map->height);
    return -1;
  }
  return 0;
}

ID3D11ShaderResourceView* Graphics_D3D11_ShadowMap_TextureView(SHADOWMAPDATA* map) {
  return map && map->platform ? ShadowObjectOf<ID3D11ShaderResourceView>(*map, kShadowView) : nullptr;
}

int Graphics_D3D11_ShadowMap_ReleaseTexture(SHADOWMAPDATA* map) {
  if (!map || !map->platform) return 0;
  if (auto*& texture = ShadowObjectOf<ID3D11Texture2D>(*map, kShadowTexture)) {
    (void)D3D11Api_ReleaseTexture2D(texture);  // The reference count left is the other holders' business.
    texture = nullptr;
  }
  if (auto*& view = ShadowObjectOf<ID3D11ShaderResourceView>(*map, kShadowView)) {
    (void)Graphics_D3D11_ShaderResourceView_Release(view);  // Tear-down goes on whatever one step reports.
    view = nullptr;
  }
  if (auto*& view = ShadowObjectOf<ID3D11RenderTargetView>(*map, kShadowTargetView)) {
    (void)D3D11Api_ReleaseRenderTargetView(view);  // The reference count left is the other holders' business.
    view = nullptr;
  }
  if (auto*& texture = ShadowObjectOf<ID3D11Texture2D>(*map, kShadowDepthTexture)) {
    (void)D3D11Api_ReleaseTexture2D(texture);  // The reference count left is the other holders' business.
    texture = nullptr;
  }
  if (auto*& view = ShadowObjectOf<ID3D11DepthStencilView>(*map, kShadowDepthView)) {
    (void)D3D11Api_ReleaseDepthStencilView(view);  // The reference count left is the other holders' business.
    view = nullptr;
  }
  return 0;
}

void Graphics_D3D11_ShadowMap_SetPixelConstants() {
  D3D11CONSTANTBUFFER* buffer = D3D11ConstantBuffer(D3D11_CB_PS_SHADOW);
  if (NoDevice() || !buffer) return;
  for (int i = 0; i < kShadowMapUseSlots; ++i) {
    float* first = buffer->Register(2 * i);
    float* second = buffer->Register(2 * i + 1);
    // The per-light switches stay on: the light table keeps no choice of which lights cast into which map.
    first[2] = first[3] = second[0] = 1.0f;
    const HandleValue handle = g_ShadowMaps.use[i];
    if (const SHADOWMAPDATA* map = handle > 0 ? GetShadowMapData(handle) : nullptr) {
      first[0] = map->adjustDepth;
      first[1] = map->gradation;
    } else {
      first[0] = 1.0f;
      first[1] = 0.0f;
    }
  }
  buffer->changed = 1;
}

void Graphics_D3D11_ShadowMap_SetVertexConstants() {
  D3D11CONSTANTBUFFER* buffer = D3D11ConstantBuffer(D3D11_CB_VS_SHADOWTEX);
  if (NoDevice() || !buffer) return;
  auto* floats = static_cast<float*>(buffer->data);
  for (int i = 0; i < kShadowMapUseSlots; ++i) {
    float* out = floats + 16 * i;
    const HandleValue handle = g_ShadowMaps.use[i];
    if (const SHADOWMAPDATA* map = handle > 0 ? GetShadowMapData(handle) : nullptr) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = map->lightViewProjection.m[r][c];
    } else {
      for (int r = 0; r < 4; ++r) {
        out[r * 4 + 0] = out[r * 4 + 1] = out[r * 4 + 2] = 0.0f;
        out[r * 4 + 3] = -1.0f;
      }
    }
  }
  buffer->changed = 1;
}

int Graphics_D3D11_ShadowMap_SetUse() {
  g_D3D11DrawCache.shaderRefresh = 1;
  g_D3D11DeviceState.changed = 1;
  return 0;
}

}  // namespace ReZev
