#include "library/d3d9/d3d9_lifecycle.h"

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/display_info.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/software_presenter.h"
#include "library/graphics/transform.h"
#include "library/image/color_code.h"
#include "library/window/input.h"
#include "library/window/window_state.h"

namespace ReZev {

D3D9SCREEN g_D3D9Screen;

namespace {

D3D9ModelHooks model_hooks{};
D3D9MovieHooks movie_hooks{};

template <typename Object>
void Drop(Object*& object) {
  if (object) (void)D3DApi_Release(object);  // The reference count left is the other holders' business.
  object = nullptr;
}

/// Undoes a start-up that stopped part way.
[[nodiscard]] int FailStartUp() {
  Drop(g_D3D9Resources.z_buffer);
  Graphics_D3D9_EndDevice();
  g_D3D9Resources.scene_open = 0;
  // Tear-down goes on whatever one release reports.
  (void)D3D9Api_ReleaseDirect3D9();
  (void)D3D9Api_FreeD3D9DLL();
  Graphics_DDraw_ReleaseObject();
  return -1;
}

/// The handle walk: the predicate never selects a block, so each live handle of the type is visited once.
template <int (*Visit)(HANDLEHEAD*)>
void ForEachHandle(int type) {
  (void)DeleteHandlesOfType(type, [](HANDLEHEAD* block) {  // fails only for a type never set up
    if (HandleLoadSteps(*block) > 0) {
      // The wait lets go of the type's lock, and a load that fails deletes its handle meanwhile.
      const HandleValue handle = block->handle;
      (void)WaitHandleASyncLoad(handle);  // whether the handle is still there is asked next
      block = LookupHandleNoLock(handle);
      if (!block) return 0;
    }
    (void)Visit(block);  // Each handle is visited whatever the one before reported.
    return 0;
  });
}

[[nodiscard]] int ReleaseGraphObjects(HANDLEHEAD* block) {
  auto* graph = reinterpret_cast<GRAPHDATA*>(block);
  if (!graph->orig) return 0;
  (void)Graphics_Hardware_ReleaseOrigTexture(graph->orig);  // Always 0.
  if (graph->orig->movieHandle != -1 && movie_hooks.invalidate_frame_image) {
    movie_hooks.invalidate_frame_image(graph->orig->movieHandle);
  }
  return 0;
}
[[nodiscard]] int ReleaseShadowMapObjects(HANDLEHEAD* block) {
  // Tear-down goes on whatever one release reports.
  (void)Graphics_D3D9_ShadowMap_ReleaseTexture(reinterpret_cast<SHADOWMAPDATA*>(block));
  return 0;
}
[[nodiscard]] int ReleaseBufferObjects(HANDLEHEAD* block) {
  // Tear-down goes on whatever one release reports.
  (void)Graphics_D3D9_UserBuffer_Release(reinterpret_cast<USERBUFFERDATA*>(block));
  return 0;
}
[[nodiscard]] int ReleaseShaderObjects(HANDLEHEAD* block) {
  // Tear-down goes on whatever one release reports.
  (void)Graphics_D3D9_UserShader_Release(reinterpret_cast<SHADERDATA*>(block));
  return 0;
}

int restore_result = 0;
[[nodiscard]] int RestoreGraphObjects(HANDLEHEAD* block) {
  auto* graph = reinterpret_cast<GRAPHDATA*>(block);
  if (graph->orig && Graphics_D3D9_OrigTexture_Create(graph->orig, 0) != 0) restore_result = -1;
  return 0;
}
[[nodiscard]] int RestoreShadowMapObjects(HANDLEHEAD* block) {
  auto* shadow = reinterpret_cast<SHADOWMAPDATA*>(block);
  if (shadow->width > 0 && Graphics_D3D9_ShadowMap_CreateTexture(shadow, 0) != 0) restore_result = -1;
  return 0;
}
template <int Index>
[[nodiscard]] int RestoreBufferObjects(HANDLEHEAD* block) {
  if (Graphics_D3D9_UserBuffer_Create(reinterpret_cast<USERBUFFERDATA*>(block), Index) != 0) restore_result = -1;
  return 0;
}
[[nodiscard]] int RestoreShaderObjects(HANDLEHEAD* block) {
  if (Graphics_D3D9_UserShader_Restore(reinterpret_cast<SHADERDATA*>(block)) != 0) restore_result = -1;
  return 0;
}

/// One pass of the line test: is the left edge pixel dark and the right one lit?
[[nodiscard]] bool LineTestPasses() {
  const uint32_t white = GetColorCode(255, 255, 255);
  const uint32_t background =
      GetColorCode(g_GraphicsSystem.backgroundRed, g_GraphicsSystem.backgroundGreen, g_GraphicsSystem.backgroundBlue);
  if (DrawCircle(16, 16, 10, white, 1, 1) != 0) return true;  // Without circles there is nothing to correct.
  const int64_t left = GetDrawTargetPixel(5, 16), right = GetDrawTargetPixel(26, 16);
  (void)DrawRectangle(5, 5, 28, 28, background, 1);  // Only wipes the test circle; the next pass draws its own.
  const auto lit = [](int64_t pixel) { return pixel >= 0 && (pixel & 0xffffff) != 0; };
  return !lit(left) && lit(right);
}

}  // namespace

void SetD3D9ModelHooks(const D3D9ModelHooks& hooks) { model_hooks = hooks; }
void SetD3D9MovieHooks(const D3D9MovieHooks& hooks) { movie_hooks = hooks; }

int Graphics_D3D9_StartUp() {
  g_GraphicsCore.deviceReady = 0;
  if (D3D9Api_LoadD3D9DLL() != 0 || Graphics_DDraw_CreateObject() != 0) return FailStartUp();
  for (;;) {
    if (D3D9Api_CreateDirect3D9() != 0) return FailStartUp();
    const int started = Graphics_D3D9_StartDevice();
    if (started == -2) continue;
    if (started != 0) return FailStartUp();
    break;
  }
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  if (Graphics_D3D9_ZBuffer_Create(width, height) != 0) return FailStartUp();
  (void)Graphics_D3D9_Shader_Base_Create();  // It reports through the shaders-in-use flag, read below.
  Graphics_D3D9_BlendRefresh_Reset();
  Graphics_D3D9_DrawState_Reset();
  if (g_GraphicsCore.GraphicsShaderValid) {
    (void)Graphics_D3D9_VertexDecls_Create();  // Each failure is logged; a missing declaration refuses only the drawing
                                               // that needs it.
    // Each failure is logged. Without the volume texture toon shading reads no full-brightness colour; without the
    // sub back buffer the flip presents the back buffer itself.
    (void)Graphics_D3D9_MaxBrightVolumeTexture_Create();
    if (!g_WindowModuleState.windowed && GetFullScreenResModeInUse() != 0) (void)Graphics_D3D9_SubBackBuffer_Setup();
  }
  // Programs of the caller's own can be made only where the built-in ones run, and only then is there a shader
  // model to report.
  g_GraphicsCore.shadersUsable = g_GraphicsCore.GraphicsShaderValid;
  g_GraphicsCore.shaderModel = Graphics_D3D9_GetShaderModelVersion();
  g_GraphicsCore.deviceReady = 1;
  return 0;
}

int Graphics_D3D9_TryStartUp() {
  if (Graphics_D3D9_StartUp() != 0) return -1;
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConstStore_Initialize(g_D3D9ShaderConstStore);
  (void)Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, 1);
  return 0;
}

int Graphics_D3D9_FinishStartUp() {
  (void)Graphics_D3D9_StateCache_ReapplyAll();  // The caches refuse only without a device, and then nothing is drawn.
  auto& s = g_D3D9Screen;
  s.line_start = s.line_end = -0.5f;
  if (LineTestPasses()) return 0;
  s.line_start = -0.1f;
  if (!LineTestPasses()) s.line_start = 0.0f;
  return 0;
}

int Graphics_D3D9_ReleaseDeviceObjects() {
  ForEachHandle<ReleaseGraphObjects>(kHandleTypeGraph);
  ForEachHandle<ReleaseShadowMapObjects>(kHandleTypeShadowMap);
  ForEachHandle<ReleaseBufferObjects>(kHandleTypeVertexBuffer);
  ForEachHandle<ReleaseBufferObjects>(kHandleTypeIndexBuffer);
  ForEachHandle<ReleaseShaderObjects>(kHandleTypeShader);
  Graphics_D3D9_StagingPools_ReleaseObjects();
  return 0;
}

int Graphics_D3D9_TerminateDevice() {
  (void)ReleaseMaskScreenSurfaces();           // Always 0.
  (void)Graphics_D3D9_ReleaseDeviceObjects();  // Tear-down goes on whatever one release reports.
  return Graphics_D3D9_Device_Terminate();
}

int Graphics_D3D9_HandleResources_Restore() {
  restore_result = 0;
  // The staging pools first, as the graphs' uploads may borrow from them.
  if (Graphics_D3D9_StagingPools_Recreate() != 0) restore_result = -1;
  ForEachHandle<RestoreGraphObjects>(kHandleTypeGraph);
  ForEachHandle<RestoreShadowMapObjects>(kHandleTypeShadowMap);
  // User vertex and index buffers serve the caller's shaders, so only a device with vertex shaders takes them.
  if (g_D3D9Start.shader20) {
    ForEachHandle<RestoreBufferObjects<0>>(kHandleTypeVertexBuffer);
    ForEachHandle<RestoreBufferObjects<1>>(kHandleTypeIndexBuffer);
  }
  ForEachHandle<RestoreShaderObjects>(kHandleTypeShader);
  return restore_result;
}

int Graphics_D3D9_RestoreOrChangeSystem(int mode, int width, int height, int bits, int refreshRate) {
  Graphics_Hardware_TerminateDevice();
  if (mode == 1) {
    (void)SetMainScreenSizeValue(width, height);  // A store: always 0.
    g_GraphicsSystem.refreshRate = refreshRate;
    g_GraphicsSystem.colorBits = bits;
    (void)MemImg_SetScreenColorType(bits == 32 ? 1 : 0);  // A store: always 0.
  } else {
    (void)TermInputSystem();  // Always 0.
    (void)InitInputSystem();  // Always 0.
  }
  (void)SetFullScreenResModeInUse(GetFullScreenResMode());  // A store: always 0.
  // Without a device nothing below can run: the caller learns of it and falls back.
  if (Graphics_D3D9_StartUp() != 0) return -1;
  // A handle whose objects could not be made again draws nothing; the others and the state come back all the same.
  (void)Graphics_D3D9_HandleResources_Restore();
  (void)RestoreMaskScreen();  // -1 leaves no mask screen; the next restore tries again.
  const Matrix4D view = g_Transform.view, projection = g_Transform.projection, viewport = g_Transform.viewport;
  const Matrix4D world = g_Transform.world;
  const auto& d = g_DrawSettings;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_SetDrawScreen(d.renderTargetFace[0], GetGraphData(d.renderTarget[0]), nullptr,
                                    GetShadowMapData(d.renderTarget[0]));
  (void)Graphics_D3D9_ReapplyDrawSettings();    // -1 only without a device, which the start above made.
  (void)DeleteInternalGraphs();                 // -1 only without the Graph type, which the graphics start set up.
  (void)RestoreGraphHandles();                  // Always 0.
  (void)Graphics_D3D9_StateCache_ReapplyAll();  // The caches refuse only without a device, and then nothing is drawn.
  if (model_hooks.create_vertex_buffers) model_hooks.create_vertex_buffers(0);
  g_GraphicsCore.lightsChanged = 1;
  if (mode == 0) {
    // The area was on this same target before, and matrices are always taken.
    (void)SetDrawClipArea(d.drawArea[0], d.drawArea[1], d.drawArea[2], d.drawArea[3]);
    (void)SetWorldMatrixD(world);
    (void)SetViewMatrixD(view);
    (void)SetProjectionMatrix(projection);
    (void)SetViewportMatrixD(viewport);
  }
  const int targets = g_GraphicsDeviceCaps.renderTargetCount;
  for (int slot = 1; slot < targets && slot < kD3D9CacheTargets; ++slot)
    if (d.renderTarget[slot] >= 0)
      // A slot whose graph is gone stays unset.
      (void)Graphics_D3D9_SetRenderTargetSlot(slot, d.renderTarget[slot], d.renderTargetFace[slot]);
  return 0;
}

int Graphics_D3D9_Device_Terminate() {
  // A batch the device refuses is dropped; the next draw starts anew.
  (void)Graphics_Hardware_FlushVertexBatch(0);  // What is batched goes out while the device is still there.
  if (model_hooks.release_vertex_buffers) model_hooks.release_vertex_buffers();
  // Tear-down goes on whatever one release reports.
  (void)Graphics_D3D9_VertexDecls_Release();
  (void)Graphics_D3D9_Shader_ReleaseAll();
  g_GraphicsCore.displaySettingsChanged = 0;  // The window system keeps the display as it is.
  auto& s = g_D3D9Screen;
  Drop(g_D3D9Resources.z_buffer);
  Drop(s.sub_surface);
  Drop(s.sub_texture);
  Drop(g_D3D9Resources.max_bright);
  Graphics_D3D9_EndDevice();  // The back-buffer surface, then the device.
  // Whatever is still alive now was never released by its owner: name the count, so that a leak shows.
  if (const int live = D3D9Api_LiveObjects(); live > 0)
    (void)LogPrintfUtf16(u"解放されていない Direct3D 9 のオブジェクトが %d 個あります\n", live);
  g_D3D9Resources.scene_open = 0;
  (void)D3D9Api_ReleaseDirect3D9();  // Tear-down goes on whatever one release reports.
  Graphics_DDraw_ReleaseObject();
  (void)D3D9Api_FreeD3D9DLL();  // Tear-down goes on whatever one release reports.
  // The displays are listed afresh when next asked for: the device may come back on a changed desktop.
  (void)FreeDisplayInfoTable();  // Always 0.
  g_GraphicsCore.deviceReady = 0;
  g_GraphicsCore.shadersUsable = 0;
  return 0;
}

int Graphics_D3D9_SelectDirect3D9(int allowEx) {
  if (SetHardwareAllowed(1) != 0) return -1;
  (void)SetDirect3D11Allowed(0);  // -1 only after the library started.
  D3D9Api_SetNoExFlag(allowEx == 0 ? 1 : 0);
  return 0;
}

int Graphics_D3D9_SubBackBuffer_Setup() {
  auto& s = g_D3D9Screen;
  if (s.sub_surface) return 0;
  if (!D3D9Api_IsDeviceCreated()) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  const D3DFORMAT format = g_D3D9Start.screen_format;
  int texture_width = width, texture_height = height;
  if (g_GraphicsDeviceCaps.powerOfTwoOnly) {
    texture_width = PowerOfTwoHolding(width);
    texture_height = PowerOfTwoHolding(height);
  }
  // A side beyond what a power of two holds gets no texture; the plain render target below stands in.
  if (texture_width < 0 || texture_height < 0) {
    s.sub_texture = nullptr;
  } else if (D3D9Api_CreateTexture(static_cast<uint32_t>(texture_width), static_cast<uint32_t>(texture_height), 1,
                                   kD3DUSAGE_RENDERTARGET, format, D3DPOOL::DEFAULT, &s.sub_texture) != kD3D_OK) {
    (void)LogPrintfUtf16(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                         static_cast<int>(format), texture_width, texture_height);
    s.sub_texture = nullptr;
  } else if (D3D9Api_Texture_GetSurfaceLevel(s.sub_texture, 0, &s.sub_surface) != kD3D_OK) {
    (void)LogWriteUtf16(u"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
    Drop(s.sub_texture);
    return -1;
  }
  if (!s.sub_surface) {
    if (D3D9Api_CreateRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format, 0, 0, 0,
                                   &s.sub_surface) != kD3D_OK) {
      (void)LogWriteUtf16(u"サブバックバッファの作成に失敗しました\n");
      s.sub_surface = nullptr;
      return -1;
    }
    texture_width = width, texture_height = height;
  }
  s.sub_width = texture_width, s.sub_height = texture_height, s.sub_format = format;
  IDirect3DSurface9* back = g_D3D9Start.back_buffer;
  const RECT screen{0, 0, width, height};
  // The picture so far moves over and the back buffer starts black; a copy or fill that fails shows for one frame.
  (void)D3D9Api_StretchRect(back, &screen, s.sub_surface, &screen, D3DTEXF::NONE);
  (void)D3D9Api_ColorFill(back, nullptr, 0);
  g_D3D9DeviceState.force = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetRenderTarget(s.sub_surface, 0);
  g_D3D9DeviceState.force = 0;
  return 0;
}

int Graphics_D3D9_EnsureSubBackBuffer() {
  // Logged when it fails; the flip then presents the back buffer itself.
  if (!g_WindowModuleState.windowed && GetFullScreenResModeInUse() != 0) (void)Graphics_D3D9_SubBackBuffer_Setup();
  return 0;
}

void Graphics_D3D9_CheckDeviceLost() {
  if (!D3D9Api_IsDeviceCreated()) return;
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  if (D3D9Api_TestCooperativeLevel() != 0)
    (void)RestoreGraphicsSystem();  // Always 0: a restore that fails falls back by itself.
}

int Graphics_D3D9_ReapplyDeviceState() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  (void)Graphics_D3D9_StateCache_ReapplyAll();  // The caches refuse only without a device, and then nothing is drawn.
  auto& force = g_D3D9DeviceState.force;
  force = 1;
  const auto& d = g_D3D9DrawCache;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_SetDrawBlendMode(d.blend_mode, d.custom.data(), d.transparent_colour, d.alpha_channel);
  Graphics_D3D9_ApplyDrawSettings(0);
  force = 0;
  return 0;
}

}  // namespace ReZev
