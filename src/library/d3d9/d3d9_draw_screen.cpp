#include "library/d3d9/d3d9_draw_screen.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_mask.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_transfer.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"

namespace ReZev {
namespace {

/// The one lock of the draw buffer.
struct DrawBufferLock {
  IDirect3DSurface9* direct = nullptr;  // Locked as it is.
  int pool_slot = -1;                   // Or a pooled copy.
};
DrawBufferLock draw_lock;

/// The graph in each render-target slot 1..7 and its surface index.
struct RenderTargetSlots {
  std::array<int, kD3D9CacheTargets> graph{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, kD3D9CacheTargets> surface{};
};
RenderTargetSlots slots;

[[nodiscard]] const D3D9GRAPHTEXTURE* FirstRecord(const GRAPHDATA* graph) {
  if (!graph || !graph->orig || graph->orig->tileCount < 1) return nullptr;
  return Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
}

[[nodiscard]] IDirect3DSurface9* SurfaceOf(const D3D9GRAPHTEXTURE* record, int index) {
  if (!record) return nullptr;
  return record->surfaces[static_cast<size_t>(std::clamp(index, 0, 5))];
}

/// The surface drawing goes to for a graph: its multisample surface, else its surface of the index.
[[nodiscard]] IDirect3DSurface9* TargetSurfaceOf(const D3D9GRAPHTEXTURE* record, int index) {
  if (!record) return nullptr;
  return record->multisample ? record->multisample : SurfaceOf(record, index);
}

[[nodiscard]] IDirect3DSurface9* ShadowMapSurface(const SHADOWMAPDATA* shadow) {
  return shadow && shadow->platform ? static_cast<IDirect3DSurface9*>(shadow->platform->objects[1]) : nullptr;
}
[[nodiscard]] IDirect3DSurface9* ShadowMapDepth(const SHADOWMAPDATA* shadow) {
  return shadow && shadow->platform ? static_cast<IDirect3DSurface9*>(shadow->platform->objects[0]) : nullptr;
}

/// The current draw target's surface and size: of a multisampled graph its samples, which drawing goes to and which
/// are resolved over its texture when it stops being the target.
[[nodiscard]] IDirect3DSurface9* CurrentTarget() {
  const int target = g_DrawSettings.renderTarget[0];
  if (SHADOWMAPDATA* shadow = GetShadowMapData(target)) return ShadowMapSurface(shadow);
  if (GRAPHDATA* graph = GetGraphData(target))
    return TargetSurfaceOf(FirstRecord(graph), g_DrawSettings.renderTargetFace[0]);
  return Graphics_D3D9_ScreenSurface();
}

[[nodiscard]] uint8_t ToByte(float value) {
  if (!(value > 0.0f)) return 0;  // Not a number reads as nothing, as 0 and below do.
  if (value >= 1.0f) return 255;
  return static_cast<uint8_t>(value * 255.0f);
}

/// Reads the float channels of one pixel; channels the format lacks read 1.0.
void FloatPixel(const BASEIMAGE& image, uint8_t* rgb) {
  const auto& f = image.format;
  float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int c = 0; c < std::min<int>(f.channel_count, 3); ++c) {
    if (f.channel_bits == 16) {
      uint16_t half;
      std::memcpy(&half, static_cast<const uint8_t*>(image.pixels) + 2 * c, 2);
      channels[c] = HalfToFloat(half);
    } else if (f.channel_bits == 32) {
      std::memcpy(&channels[c], static_cast<const uint8_t*>(image.pixels) + 4 * c, 4);
    }
  }
  for (int c = 0; c < 3; ++c) rgb[c] = ToByte(channels[c]);
}

/// A new render target is not drawn from: the draw cache lets its texture go.
void DropDrawTexture() {
  auto& d = g_D3D9DrawCache;
  if (!d.texture && !g_D3D9DeviceState.force) return;
  d.texture = nullptr;
  d.texture_changed = 1;
  d.shader_refresh = 1;
  g_D3D9DeviceState.changed = 1;
}

}  // namespace

IDirect3DSurface9* Graphics_D3D9_GraphTargetSurface(const GRAPHDATA* graph, int surfaceIndex) {
  return TargetSurfaceOf(FirstRecord(graph), surfaceIndex);
}

IDirect3DSurface9* Graphics_D3D9_ScreenSurface() {
  return g_D3D9Screen.sub_surface ? g_D3D9Screen.sub_surface : g_D3D9Start.back_buffer;
}

int Graphics_D3D9_ClearDrawScreen(const int* rect) {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  const int target_value = g_DrawSettings.renderTarget[0];
  // A target still loading is finished before the scene closes; whether it is still live is asked below.
  (void)LookupLoadedHandle(target_value, HandleTypeOf(target_value));
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  IDirect3DSurface9* target = CurrentTarget();
  if (!target) return 0;
  D3DSURFACE_DESC desc;
  (void)D3DApi_GetDesc(target, &desc);  // Of the target in hand.
  D3DVIEWPORT9 whole{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
  // Masked drawing goes to the mask screen; the clear goes to the target itself.
  const bool masked = Graphics_D3D9_MaskInUse();
  // The caches and the device refuse only without a device, and then nothing is drawn.
  if (masked) (void)Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  (void)D3D9Api_SetViewport(&whole);
  const auto& s = g_GraphicsSystem;
  const uint32_t colour =
      static_cast<uint32_t>(s.backgroundAlpha & 0xff) << 24 | static_cast<uint32_t>(s.backgroundRed & 0xff) << 16 |
      static_cast<uint32_t>(s.backgroundGreen & 0xff) << 8 | static_cast<uint32_t>(s.backgroundBlue & 0xff);
  const RECT area = rect ? RECT{rect[0], rect[1], rect[2], rect[3]} : RECT{};
  const bool cleared =
      D3D9Api_Clear(rect ? 1 : 0, rect ? &area : nullptr, kD3DCLEAR_TARGET, colour, 1.0f, 0) == kD3D_OK &&
      (!g_D3D9Resources.z_buffer ||
       D3D9Api_Clear(rect ? 1 : 0, rect ? &area : nullptr, kD3DCLEAR_ZBUFFER, 0, 1.0f, 0) == kD3D_OK);
  if (masked) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetRenderTarget(g_D3D9MaskScreen.screenSurface, 0);
    const int* a = g_DrawSettings.drawArea;
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetViewportRect(a[0], a[1], a[2], a[3]);
  }
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetViewport(&g_D3D9DeviceState.viewport);
  return cleared ? 0 : -1;
}

int64_t Graphics_D3D9_GetPixel(int x, int y) {
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const int area[4] = {x, y, x + 1, y + 1};
  BASEIMAGE image{};
  if (LockGraphToBaseImage(area, &image, -1, 0, 0, 1, 0) != 0) return -1;
  uint8_t rgb[3] = {0, 0, 0};
  if (image.format.float_type) {
    FloatPixel(image, rgb);
  } else if (image.format.bytes_per_pixel == 2 || image.format.bytes_per_pixel == 4) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, image.pixels, image.format.bytes_per_pixel);
    int r = 0, g = 0, b = 0, a = 0;
    SplitColorFormatPixel(&image.format, pixel, &r, &g, &b, &a);
    rgb[0] = static_cast<uint8_t>(r), rgb[1] = static_cast<uint8_t>(g), rgb[2] = static_cast<uint8_t>(b);
  }
  (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  return static_cast<int64_t>(0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
}

int Graphics_D3D9_LockDrawBuffer(const int* rect, BASEIMAGE* image, GRAPHDATA* graph, int surfaceIndex, int mip,
                                 int readOnly, int tile) {
  if (!rect || !image) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const int width = rect[2] - rect[0], height = rect[3] - rect[1];
  IDirect3DSurface9* source = nullptr;
  bool direct = false;
  int dx = 0, dy = 0;
  if (graph) {
    // Only level 0 is drawn into and read back: a level above it is refused rather than shown as level 0.
    if (!graph->orig || tile < 0 || tile >= graph->orig->tileCount || mip > 0) return -1;
    source = TargetSurfaceOf(Graphics_D3D9_GraphTexture(graph->orig->tiles[tile]), surfaceIndex);
    // The graph is a rectangle of its shared image, which the tile holds from its own corner.
    const GRAPHTEXTILE& held = graph->orig->tiles[tile];
    dx = graph->x - held.x, dy = graph->y - held.y;
  } else {
    source = Graphics_D3D9_ScreenSurface();
    direct = g_D3D9Start.back_buffer_lock != 0;
  }
  if (!source) return -1;
  D3DSURFACE_DESC desc;
  (void)D3DApi_GetDesc(source, &desc);  // Of the source in hand.
  const D3DFORMAT format = desc.Format;
  // A format without a pixel layout would hand the caller bytes it cannot read.
  COLORFORMAT layout;
  if (!D3D9ColorFormatOf(format, &layout)) return -1;
  const RECT area{rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy};
  D3DLOCKED_RECT locked{};
  bool done = false;
  if (direct && D3D9Api_Surface_LockRect(source, &locked, &area, readOnly ? kD3DLOCK_READONLY : 0) == kD3D_OK) {
    draw_lock.direct = source;
    done = true;
  }
  if (!done) {
    IDirect3DSurface9* target = nullptr;
    if (D3D9Api_CreateRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format, 0, 0, 0,
                                   &target) != kD3D_OK) {
      (void)LogWriteUtf16(u"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
      return -1;
    }
    const int slot = Graphics_D3D9_SysMemSurface_GetWaiting(width, height, format);
    if (slot < 0) {
      (void)LogWriteUtf16(u"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
      (void)D3DApi_Release(target);  // The reference count left is the other holders' business.
      return -1;
    }
    IDirect3DSurface9* system = g_D3D9Resources.surfaces[static_cast<size_t>(slot)].surface;
    const bool copied = D3D9Api_StretchRect(source, &area, target, nullptr, D3DTEXF::NONE) == kD3D_OK &&
                        D3D9Api_GetRenderTargetData(target, system) == kD3D_OK &&
                        D3D9Api_Surface_LockRect(system, &locked, nullptr, readOnly ? kD3DLOCK_READONLY : 0) == kD3D_OK;
    (void)D3DApi_Release(target);  // The reference count left is the other holders' business.
    if (!copied) {
      (void)Graphics_D3D9_SysMemSurface_Release(slot, 0);  // Releasing goes on whatever one staging object reports.
      return -1;
    }
    draw_lock.pool_slot = slot;
  }
  *image = BASEIMAGE{};
  image->format = layout;
  image->width = width, image->height = height;
  image->pitch = locked.Pitch;
  image->pixels = locked.pBits;
  return 0;
}

int Graphics_D3D9_UnlockDrawBuffer() {
  if (draw_lock.pool_slot >= 0) {
    // After a lock that succeeded.
    (void)D3D9Api_Surface_UnlockRect(g_D3D9Resources.surfaces[static_cast<size_t>(draw_lock.pool_slot)].surface);
    // Releasing goes on whatever one staging object reports.
    (void)Graphics_D3D9_SysMemSurface_Release(draw_lock.pool_slot, 0);
    draw_lock.pool_slot = -1;
  } else if (draw_lock.direct) {
    (void)D3D9Api_Surface_UnlockRect(draw_lock.direct);  // After a lock that succeeded.
    draw_lock.direct = nullptr;
  }
  return 0;
}

int Graphics_D3D9_LockedPoolSlot() { return draw_lock.pool_slot; }

int Graphics_D3D9_SetDrawScreen(int surfaceIndex, GRAPHDATA* graph, GRAPHDATA* previous, SHADOWMAPDATA* shadowMap) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  DropDrawTexture();
  if (const D3D9GRAPHTEXTURE* before = FirstRecord(previous); before && before->multisample)
    // The target changes either way; a graph whose resolve failed keeps what it showed before.
    (void)Graphics_D3D9_ResolveMSAASurface(const_cast<D3D9GRAPHTEXTURE*>(before), g_DrawSettings.renderTargetFace[0]);
  if (Graphics_D3D9_MaskInUse()) {
    // The caches and the device refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetRenderTarget(g_D3D9MaskScreen.screenSurface, 0);
    (void)Graphics_D3D9_ApplyDepthBuffer();
    return 0;
  }
  IDirect3DSurface9* target = shadowMap ? ShadowMapSurface(shadowMap)
                              : graph   ? TargetSurfaceOf(FirstRecord(graph), surfaceIndex)
                                        : Graphics_D3D9_ScreenSurface();
  // The caches and the device refuse only without a device, and then nothing is drawn.
  if (target) (void)Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  (void)Graphics_D3D9_ApplyDepthBuffer();
  return 0;
}

int Graphics_D3D9_SetRenderTargetSlot(int slot, int graphHandle, int surfaceIndex) {
  if (!g_GraphicsCore.GraphicsShaderValid || !D3D9Api_IsDeviceCreated()) return -1;
  if (slot < 1 || slot >= kD3D9CacheTargets) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  DropDrawTexture();
  const auto index = static_cast<size_t>(slot);
  if (const D3D9GRAPHTEXTURE* before = FirstRecord(GetGraphData(slots.graph[index])); before && before->multisample)
    // The slot changes either way; a graph whose resolve failed keeps what it showed before.
    (void)Graphics_D3D9_ResolveMSAASurface(const_cast<D3D9GRAPHTEXTURE*>(before), slots.surface[index]);
  if (GRAPHDATA* graph = GetGraphData(graphHandle)) {
    if (!graph->orig || !graph->orig->format.drawValidFlag) return -1;
    slots.graph[index] = graphHandle, slots.surface[index] = surfaceIndex;
    return Graphics_D3D9_StateCache_SetRenderTarget(TargetSurfaceOf(FirstRecord(graph), surfaceIndex), slot);
  }
  slots.graph[index] = -1, slots.surface[index] = 0;
  return Graphics_D3D9_StateCache_SetRenderTarget(nullptr, slot);
}

int Graphics_D3D9_ApplyDepthBuffer() {
  auto& r = g_D3D9Resources;
  const int target_value = g_DrawSettings.renderTarget[0];
  if (SHADOWMAPDATA* shadow = GetShadowMapData(target_value)) {
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetDepthStencilSurface(ShadowMapDepth(shadow));
    return 0;
  }
  if (Graphics_D3D9_MaskInUse()) {
    // The device refuses only once it is gone, or a stage out of range.
    (void)D3D9Api_SetDepthStencilSurface(r.z_buffer);
    return 0;
  }
  const GRAPHDATA* target = GetGraphData(target_value);
  const GRAPHDATA* depth =
      g_GraphicsCore.depthBufferGraph >= 0 ? GetGraphData(g_GraphicsCore.depthBufferGraph) : nullptr;
  const auto depth_of = [](const GRAPHDATA* graph) {
    const D3D9GRAPHTEXTURE* record = FirstRecord(graph);
    return record ? record->depth : nullptr;
  };
  const int width = g_DrawSettings.drawScreenWidth, height = g_DrawSettings.drawScreenHeight;
  IDirect3DSurface9* chosen = r.z_buffer;
  if (!target) {
    if (depth && depth->width >= width && depth->height >= height) chosen = depth_of(depth);
  } else if (!depth || depth->width < target->width || depth->height < target->height) {
    chosen = depth_of(target);
    if (!chosen) chosen = r.z_width >= target->width && r.z_height >= target->height ? r.z_buffer : nullptr;
  } else {
    chosen = depth_of(depth);
  }
  (void)D3D9Api_SetDepthStencilSurface(chosen);  // The device refuses only once it is gone, or a stage out of range.
  return 0;
}

int Graphics_D3D9_SetDrawArea(int x1, int y1, int x2, int y2) {
  if (!D3D9Api_IsDeviceCreated() || x2 <= x1 || y2 <= y1) return -1;
  const D3DVIEWPORT9 viewport{static_cast<uint32_t>(x1),
                              static_cast<uint32_t>(y1),
                              static_cast<uint32_t>(x2 - x1),
                              static_cast<uint32_t>(y2 - y1),
                              0.0f,
                              1.0f};
  // The caches and the device refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetViewport(viewport);
  (void)Graphics_D3D9_StateCache_SetScissorRect(RECT{x1, y1, x2, y2});
  (void)Graphics_D3D9_SetProjection();
  return 0;
}

int Graphics_D3D9_SetProjection() {
  const auto& t = g_Transform;
  // Screen-space 2D drawing keeps only the draw area's own mapping.
  Matrix4 projection_viewport, combined;
  (void)SetMatrixIdentity(&projection_viewport);  // writes its output; 0 for a real one
  if (!g_DrawSettings.transform2DActive)
    (void)MultiplyMatrixFloat(&projection_viewport, t.projectionF, t.viewportF);  // writes its output; 0 for a real one
  (void)MultiplyMatrixFloat(&combined, projection_viewport,
                            t.drawAreaMatrixInverseF);  // writes its output; 0 for a real one
  if (!D3D9Api_IsDeviceCreated()) return 0;
  D3DMATRIX device;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      device.m[static_cast<size_t>(row * 4 + column)] = combined.m[row][column];
  // The device refuses only once it is gone, or a stage out of range.
  (void)D3D9Api_SetTransform(kD3DTS_PROJECTION, &device);
  float transposed[16];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) transposed[row * 4 + column] = combined.m[column][row];
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 0, 0, 2, transposed, 4, 1);
  return 0;
}

int Graphics_D3D9_UpdateDrawTargetAlphaFlag() {
  int alpha = 0;
  const bool others = std::any_of(slots.graph.begin() + 1, slots.graph.end(), [](int g) { return g >= 0; });
  if (!others) {
    const GRAPHDATA* target = GetGraphData(g_DrawSettings.renderTarget[0]);
    alpha = target && target->orig && target->orig->format.textureFlag && target->orig->format.alphaChannelFlag;
  }
  if (alpha != g_GraphicsCore.drawTargetAlpha) {
    g_GraphicsCore.drawTargetAlpha = alpha;
    g_GraphicsCore.settingsChanged = 1;
    g_D3D9DrawCache.shader_refresh = 1;
    g_D3D9DeviceState.changed = 1;
  }
  return 0;
}

}  // namespace ReZev
