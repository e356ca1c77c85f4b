#include "library/d3d11/d3d11_device.h"

#include <array>
#include <vector>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_transfer.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/display_info.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"
#include "library/text/char_code.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "platform/window/display.h"

namespace ReZev {
namespace {

D3D11ModelHooks model_hooks{};
D3D11MovieHooks movie_hooks{};

// The cache forgets the objects it names, which end with the device; the values it holds stay, so that a device
// made again gets them all back when the whole state is re-issued.
void ForgetCachedObjects() {
  D3D11DEVICESTATE& s = g_D3D11DeviceState;
  s.vertexBuffer = nullptr;
  s.vertexStride = 0;
  s.indexBuffer = nullptr;
  s.inputLayout = nullptr;
  s.vertexShader = nullptr;
  s.vertexShaderByLibrary = 0;
  s.pixelShader = nullptr;
  s.pixelShaderByLibrary = 0;
  s.geometryShader = nullptr;
  s.vsConstantBuffers.fill(nullptr);
  s.psConstantBuffers.fill(nullptr);
  s.psShaderResources.fill(nullptr);
  s.renderTargets = {};
  s.depthTexture = nullptr;
  s.depthDesc = {};
  s.depthView = nullptr;
}

constexpr int kMaxTextureSize = 16384;
constexpr int kRenderTargets = 8;
constexpr uint32_t kFeatureLevel11_1 = 0xb100;
constexpr size_t kMaxOutputs = 32;
constexpr const char16_t* kAdapterName = u"OpenGL 3.3";

bool g_AdapterTableFilled = false;

void CopyName(char16_t (&out)[512], const char16_t* text) {
  size_t i = 0;
  for (; text[i] && i + 1 < std::size(out); ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

void SetD3D11ModelHooks(const D3D11ModelHooks& hooks) { model_hooks = hooks; }
void SetD3D11MovieHooks(const D3D11MovieHooks& hooks) { movie_hooks = hooks; }

int Graphics_D3D11_LogAdapters() {
  if (g_AdapterTableFilled) return 0;
  const bool own_factory = !D3D11Api_IsDXGIFactoryCreated();
  if (own_factory && (D3D11Api_LoadDXGIDLL(1) < 0 || D3D11Api_CreateDXGIFactory(1) < 0)) return -1;
  (void)LogWriteUtf16(u"IDXGIAdapter を列挙\n");
  // The GPU service is one adapter; its outputs are the displays of the desktop.
  (void)LogPrintfUtf16(u"\tAdapter No.%d Desc:%s  VRAM:%dMB", 0, kAdapterName, 0);
  const std::vector<platform::DisplayDescription> displays = platform::ListDisplays();
  for (size_t n = 0; n < displays.size() && n < kMaxOutputs; ++n) {
    const platform::DisplayDescription& display = displays[n];
    char16_t name[128] = {};
    (void)ConvertCharCodeString(display.name.c_str(), -1, kCharCodeUtf8, name, sizeof name - sizeof name[0],
                                kCharCodeUtf16Le);  // Cut to the name field, always terminated.
    (void)LogPrintfUtf16(u"\t\tOutput Device No.%d Name:%s ( %d, %d )-( %d, %d )", static_cast<int>(n), name,
                         display.left, display.top, display.left + display.width, display.top + display.height);
  }
  if (own_factory) {
    // Tear-down goes on whatever one step reports.
    (void)D3D11Api_ReleaseDXGIFactory();
    (void)D3D11Api_FreeDXGIDLL(1);
  }
  g_AdapterTableFilled = true;
  return 0;
}

int Graphics_D3D11_StartDevice() {
  (void)D3D11Api_ReleaseDevice();  // Tear-down goes on whatever one step reports.
  if (D3D11Api_CreateDXGIFactory(1) < 0 || Graphics_D3D11_LogAdapters() < 0 || D3D11Api_CreateDevice() < 0) return -1;
  if (Graphics_D3D11_WindowTarget_Open(GetDrawTargetWindow(), 1) < 0) return -1;
  g_D3D11WindowTargets.screenTarget = 0;
  // A full screen at its own resolution places the screen by the display table.
  if (!IsWindowMode() && GetFullScreenResModeInUse() != 0 && g_DisplayTable.count == 0)
    (void)Graphics_SetupDisplayInfo();  // Without displays the table stays empty and the defaults hold.

  GRAPHICSDEVICECAPS& caps = g_GraphicsDeviceCaps;
  caps.blendOperationSupported = 1;
  caps.squareOnly = 0;
  caps.noHalfPixelOffset = 1;
  caps.colorCalculation = 1;
  caps.powerOfTwoOnly = 0;
  caps.conditionalNonPowerOfTwo = 1;
  caps.maxTextureWidth = caps.maxTextureHeight = caps.maxTextureSize = kMaxTextureSize;
  caps.renderTargetCount = kRenderTargets;
  // Vertex colours are read blue first.
  g_GraphicsCore.vertexColorBGRA = 1;
  g_D3D11DeviceState.rasterizerDirty = g_D3D11DeviceState.depthStencilDirty = 1;
  g_D3D11DeviceState.blendDirty = g_D3D11DeviceState.anySamplerDirty = 1;
  g_D3D11DeviceState.samplerDirty.fill(1);

  (void)LogPrintfUtf16(u"Graphics Device:%s", kAdapterName);
  CopyName(caps.deviceName, kAdapterName);
  Graphics_D3D11_TextureFormat_Survey(GetScreenBitDepth());
  (void)LogPrintfUtf16(u"使用する機能レベル:%s", D3D11Api_GetFeatureLevel() == kFeatureLevel11_1
                                                     ? u"D3D_FEATURE_LEVEL_11_1"
                                                     : u"D3D_FEATURE_LEVEL_11_0");
  (void)LogPrintfUtf16(u"同時にレンダリングできるバッファの数:%d", caps.renderTargetCount);
  (void)LogPrintfUtf16(u"最大テクスチャサイズ　幅:%d 高さ:%d", caps.maxTextureWidth, caps.maxTextureHeight);
  (void)Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::R8G8B8A8_UNORM);  // For the records it builds.
  return 0;
}

int Graphics_D3D11_StartUp() {
  // The vertex kinds' layouts hold the standard vertex shaders, so they follow the base shaders. In full screen
  // at another size than the desktop's the screen draws into the sub back buffer.
  const auto volume = [] {
    (void)Graphics_D3D11_MaxBrightVolumeTexture_Create();  // Without it only the filters that read it fail.
    return 0;
  };
  if (D3D11Api_LoadD3D11DLL() < 0 || D3D11Api_LoadDXGIDLL(1) < 0 || Graphics_D3D11_StartDevice() < 0 ||
      Graphics_D3D11_VertexBatchBuffer_Create() < 0 || Graphics_D3D11_Shader_Base_Create() < 0 ||
      Graphics_D3D11_CommonConstantBuffers_Setup() < 0 || Graphics_D3D11_InputLayout_Standard_Create() < 0 ||
      volume() < 0 || Graphics_D3D11_StretchRectStates_Create() < 0 || Graphics_D3D11_DepthBuffer_Create() < 0 ||
      (!IsWindowMode() && GetFullScreenResModeInUse() != 0 && Graphics_D3D11_SubBackBuffer_Setup() < 0)) {
    (void)Graphics_D3D11_Device_Terminate();  // Tear-down goes on whatever one step reports.
    return -1;
  }
  g_GraphicsCore.shadersUsable = 1;
  g_GraphicsCore.GraphicsShaderValid = 1;
  g_GraphicsCore.deviceReady = 1;
  return 0;
}

int Graphics_D3D11_TryStartUp() { return Graphics_D3D11_StartUp() < 0 ? -1 : 0; }

int Graphics_D3D11_FinishStartUp() {
  const D3D11WINDOWTARGET& screen =
      g_D3D11WindowTargets.targets[static_cast<size_t>(g_D3D11WindowTargets.screenTarget)];
  // The cache keeps what the graphics core has set since its default state (fog, for one): it is issued again, not
  // reset. The screen is drawn into the sub back buffer when the start made one (full screen with a letterbox).
  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetScreenRenderTarget();
  (void)Graphics_D3D11_StateCache_ReapplyAll();
  std::array<float, 4> background = Graphics_D3D11_BackgroundColour();
  background[3] = 1.0f;  // The first picture is opaque, whatever alpha the background asks of later clears.
  if (screen.targetView) D3D11Api_ClearRenderTargetView(screen.targetView, background.data());
  if (sub.targetView) D3D11Api_ClearRenderTargetView(sub.targetView, background.data());
  if (g_D3D11DepthBuffer.view) D3D11Api_ClearDepthStencilView(g_D3D11DepthBuffer.view, kD3D11_CLEAR_DEPTH, 1.0f, 0);
  CopyName(g_GraphicsDeviceCaps.systemName, u"DirectX 11");
  return 0;
}

int Graphics_D3D11_ReleaseGraphObjects() {
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeGraph)) {
    (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
    auto* graph = reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(handle));
    if (!graph || !graph->orig) continue;
    (void)Graphics_Hardware_ReleaseOrigTexture(graph->orig);  // Always 0.
    // A movie's frame image is made again from the movie after the device comes back.
    if (graph->orig->movieHandle != -1 && movie_hooks.invalidate_frame_image) {
      movie_hooks.invalidate_frame_image(graph->orig->movieHandle);
    }
  }
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeShadowMap)) {
    (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
    if (auto* map = reinterpret_cast<SHADOWMAPDATA*>(LookupHandleNoLock(handle))) {
      (void)Graphics_D3D11_ShadowMap_ReleaseTexture(map);  // Always 0: it lets go of what the map holds.
    }
  }
  for (const int type : {kHandleTypeVertexBuffer, kHandleTypeIndexBuffer}) {
    for (const HandleValue handle : ListHandlesOfType(type)) {
      (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
      if (auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle))) {
        (void)Graphics_D3D11_UserBuffer_Release(buffer);  // Tear-down goes on whatever one step reports.
      }
    }
  }
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeShader)) {
    (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
    if (auto* shader = reinterpret_cast<SHADERDATA*>(LookupHandleNoLock(handle))) {
      (void)Graphics_D3D11_UserShader_Release(shader);  // Tear-down goes on whatever one step reports.
    }
  }
  // Nothing the cache names may outlive this: the device objects behind it are gone.
  ForgetCachedObjects();
  D3D11Api_ClearState();
  return 0;
}

int Graphics_D3D11_HandleResources_Restore() {
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeGraph)) {
    auto* graph = reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(handle));
    if (graph && graph->orig)
      (void)Graphics_Hardware_CreateOrigTexture(graph->orig, 0);  // A texture that cannot be made draws nothing.
  }
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeShadowMap)) {
    auto* map = reinterpret_cast<SHADOWMAPDATA*>(LookupHandleNoLock(handle));
    // A map the new device cannot make stays without its objects, as after its own failed set-up: it draws nothing.
    if (map && map->width > 0 && map->height > 0) (void)Graphics_D3D11_ShadowMap_CreateTexture(map, 0);
  }
  for (const int type : {kHandleTypeVertexBuffer, kHandleTypeIndexBuffer}) {
    for (const HandleValue handle : ListHandlesOfType(type)) {
      auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
      if (!buffer || !buffer->elements || buffer->count <= 0) continue;
      // Writing the kept copy makes the device buffer again and fills it; one that cannot be made keeps its copy
      // for the next write.
      (void)Graphics_D3D11_UserBuffer_SetData(buffer, 0, buffer->elements, buffer->count,
                                              type == kHandleTypeIndexBuffer ? 1 : 0);
    }
  }
  for (const HandleValue handle : ListHandlesOfType(kHandleTypeShader)) {
    auto* shader = reinterpret_cast<SHADERDATA*>(LookupHandleNoLock(handle));
    if (!shader || !shader->code || shader->platformPart.objects[0]) continue;
    const auto size = static_cast<size_t>(shader->codeSize);
    void*& object = shader->platformPart.objects[0];
    HRESULT made = kE_FAIL;
    if (shader->kind == kShaderVertex) {
      made = D3D11Api_CreateVertexShader(shader->code, size, nullptr, reinterpret_cast<ID3D11VertexShader**>(&object));
    } else if (shader->kind == kShaderPixel) {
      made = D3D11Api_CreatePixelShader(shader->code, size, nullptr, reinterpret_cast<ID3D11PixelShader**>(&object));
    } else if (shader->kind == kShaderGeometry) {
      made =
          D3D11Api_CreateGeometryShader(shader->code, size, nullptr, reinterpret_cast<ID3D11GeometryShader**>(&object));
    }
    if (made != kS_OK) object = nullptr;
  }
  return 0;
}

int Graphics_D3D11_Device_Terminate() {
  // A batch the device refuses is dropped; the next draw starts anew.
  (void)Graphics_Hardware_FlushVertexBatch(0);  // What is batched goes out while the device is still there.
  if (model_hooks.release_vertex_buffers) model_hooks.release_vertex_buffers();
  // Bindings hold references: unbinding first lets each release below end its object.
  ForgetCachedObjects();
  D3D11Api_ClearState();
  (void)Graphics_D3D11_StretchRectStates_Release();    // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_Texture_ReleaseCommonBuffer();  // Always 0: it frees a block.
  // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_SamplerStateCache_Release();
  (void)Graphics_D3D11_RasterizerStateCache_Release();
  (void)Graphics_D3D11_DepthStencilStateCache_Release();
  (void)Graphics_D3D11_BlendStateCache_Release();
  (void)Graphics_D3D11_SharedVertexBuffer_Terminate();
  (void)Graphics_D3D11_SharedIndexBuffer_Terminate();
  (void)Graphics_D3D11_VertexBatchBuffer_Release();
  if (model_hooks.release_shader_objects) model_hooks.release_shader_objects();
  // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_InputLayout_Standard_Release();
  (void)Graphics_D3D11_InputLayout_Model_Release();
  (void)Graphics_D3D11_Shader_ReleaseAll();
  (void)Graphics_D3D11_CommonConstantBuffers_Terminate();
  if (g_D3D11WindowTargets.fullscreenState) {
    g_D3D11WindowTargets.fullscreenState = 0;
    D3D11WINDOWTARGET& main = g_D3D11WindowTargets.targets[0];
    // Leaving full screen on the way out: the swap chain goes below whether or not it left.
    if (main.swapChain) (void)D3D11Api_DXGISwapChain_SetFullscreenState(main.swapChain, 0, nullptr);
  }
  // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_DepthBuffer_Release();
  (void)Graphics_D3D11_SubBackBuffer_Release();
  (void)Graphics_D3D11_MaxBrightVolumeTexture_Release();
  for (int i = 0; i < kD3D11WindowTargets; ++i) {
    // Closing fails only for a target not in use.
    if (g_D3D11WindowTargets.targets[static_cast<size_t>(i)].used) (void)Graphics_D3D11_WindowTarget_Close(nullptr, i);
  }
  // Tear-down goes on whatever one step reports.
  (void)D3D11Api_ReleaseDevice();
  (void)D3D11Api_ReleaseDXGIFactory();
  (void)D3D11Api_FreeD3D11DLL();
  (void)D3D11Api_FreeDXGIDLL(1);
  (void)D3D11Api_DumpObjectCounts();  // Always 0: the counts go to the log.
  ForgetCachedObjects();
  g_GraphicsCore.deviceReady = 0;
  g_GraphicsCore.GraphicsShaderValid = 0;
  return 0;
}

int Graphics_D3D11_Terminate() {
  (void)Graphics_D3D11_Device_Terminate();  // Tear-down goes on whatever one step reports.
  Graphics_D3D11_ForgetSlotGraphs();
  Graphics_D3D11_ShaderCode_ReleaseAll();
  return 0;
}

int Graphics_D3D11_RestoreOrChangeSystem(int, int width, int height, int bits, int refresh) {
  (void)ReleaseMaskScreenSurfaces();  // Always 0.
  // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_ReleaseGraphObjects();
  (void)Graphics_D3D11_Device_Terminate();
  (void)SetMainScreenSizeValue(width, height);  // A store: always 0.
  g_GraphicsSystem.colorBits = bits;
  g_GraphicsSystem.refreshRate = refresh;
  (void)SetFullScreenResModeInUse(GetFullScreenResMode());  // A store: always 0.
  // Without a device nothing below can run: the re-creation stops there and says so.
  if (Graphics_D3D11_StartUp() < 0) return -1;
  (void)Graphics_D3D11_HandleResources_Restore();  // Always 0: an object not made again draws nothing.
  (void)RestoreMaskScreen();                       // -1 leaves no mask screen; the next restore tries again.
  // Graphs, the render targets and the cached state come back, as the other back end's re-creation does. The
  // library's own graphs (the white one, the noise) are made again on their next use: no restore refills them.
  (void)DeleteInternalGraphs();  // -1 only without the Graph type, which the graphics start set up.
  (void)RestoreGraphHandles();   // Always 0.
  if (model_hooks.create_vertex_buffers) model_hooks.create_vertex_buffers(0);
  g_GraphicsCore.lightsChanged = 1;
  // The further render targets the graphics core holds are bound again; the draw screen follows in the restore.
  const DRAWSETTINGS& draw = g_DrawSettings;
  for (int slot = 1; slot < kRenderTargets; ++slot) {
    const size_t at = static_cast<size_t>(slot);
    if (draw.renderTarget[at] <= 0) continue;
    // A graph that cannot be drawn into any more is left out of the slot, as setting it anew would leave it.
    (void)Graphics_D3D11_SetRenderTargetSlot(slot, draw.renderTarget[at], draw.renderTargetFace[at],
                                             draw.renderTargetMip[at]);
  }
  // -1 only without a device, which the start above made.
  (void)Graphics_D3D11_ReapplyDrawSettings();
  const int screen = g_D3D11WindowTargets.screenTarget;
  // A switch between window and full screen makes the swap chain again; a new size in a window only resizes it.
  // A screen without its back buffer is no device to draw on: the re-creation says so.
  const int made = IsWindowMode() && !g_WindowModuleState.mode_switching
                       ? Graphics_D3D11_WindowTarget_Resize(screen, width, height)
                       : Graphics_D3D11_WindowTarget_Rebuild(screen);
  if (made < 0) return -1;
  (void)SetDrawClipArea(0, 0, width, height);  // A target without a size keeps its area; every other one takes this.
  return 0;
}

}  // namespace ReZev
