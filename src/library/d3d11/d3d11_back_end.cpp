// The Direct3D 11 bodies of the graphics core's back-end interface, and the start, end and re-creation of the back
// end as the graphics system calls them.

#include <array>

#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_filter_pass.h"
#include "library/d3d11/d3d11_graph_draw.h"
#include "library/d3d11/d3d11_mask.h"
#include "library/d3d11/d3d11_screen_flip.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_shapes.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_transfer.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shadow_map.h"
#include "platform/gpu/gpu.h"

namespace ReZev {

namespace {

using BE = GraphicsBackEndInterface;

// A device whose GPU context was reset is made again with everything it held, as after a change of screen mode.
void CheckDeviceLost() {
  // Both conditions must hold, so a reset reported while no device exists starts no restore. The
  // check is cheap to repeat, because without a loss it changes nothing.
  if (D3D11Api_IsDeviceCreated() && platform::gpu::DeviceLost())
    (void)RestoreGraphicsSystem();  // Always 0: a restore that fails falls back by itself.
}

// Adapts three tear-down steps to the table's TerminateDevice entry. Mask surfaces and graph
// objects live on the device, so they are released while it still exists and the device goes last.
void TerminateDeviceForRecreation() {
  (void)ReleaseMaskScreenSurfaces();  // Always 0.
  // Tear-down goes on whatever one step reports.
  (void)Graphics_D3D11_ReleaseGraphObjects();
  (void)Graphics_D3D11_Device_Terminate();
}

// Builds the whole table from plain functions and captureless lambdas. Filling it calls none of
// them, so it can run before any device exists. Lambdas stand where the table's parameter list
// differs from the function's.
[[nodiscard]] GraphicsBackEndInterface MakeTable() {
  // The empty braces matter: an entry that gets no assignment below starts out empty instead of
  // holding garbage, and Graphics_D3D11_Initialize relies on that when it tests entries.
  GraphicsBackEndInterface t{};
  t.IsDeviceCreated = D3D11Api_IsDeviceCreated;
  t.AfterInitialize = Graphics_D3D11_FinishStartUp;
  t.InitializeDeviceState = Graphics_D3D11_StateCache_SetDefault;
  t.TerminateDevice = TerminateDeviceForRecreation;
  t.SetFullscreenState = Graphics_D3D11_SetFullscreenState;
  t.CheckDeviceLost = CheckDeviceLost;
  t.Terminate = Graphics_D3D11_Terminate;
  t.RestoreSystem = Graphics_D3D11_RestoreSystem;
  t.ScreenFlip = Graphics_D3D11_ScreenFlip;

  t.DrawFillBox = Graphics_D3D11_Shape_DrawFillBox;
  t.DrawBoxOutline = Graphics_D3D11_Shape_DrawBoxOutline;
  t.DrawLine = Graphics_D3D11_Shape_DrawLine;
  // The quadrangle drawer is assigned without an adapter, so its parameters must stay compatible
  // with the thick-line entry.
  t.DrawThickLine = Graphics_D3D11_Shape_DrawQuadrangle;
  t.DrawTriangle = Graphics_D3D11_Shape_DrawTriangle;
  // The table passes graphs as void*, and the cast back is unchecked: callers must pass a
  // GRAPHDATA or null. The two trailing arguments are fixed at 0 for draws through this entry.
  t.DrawScreenVertices = [](SCREENVERTEX* vertices, int count, int primitive, void* graph, int trans) {
    return Graphics_D3D11_DrawScreenVertices(vertices, count, primitive, static_cast<GRAPHDATA*>(graph), trans, 0, 0);
  };
  t.DrawCircle = Graphics_D3D11_Shape_DrawCircle;
  t.DrawCircleRing = Graphics_D3D11_Shape_DrawCircleRing;
  t.DrawOval = Graphics_D3D11_Shape_DrawOval;
  t.DrawOvalRing = Graphics_D3D11_Shape_DrawOvalRing;
  t.DrawGraph = Graphics_D3D11_Graph_Draw;
  t.DrawStretchGraph = Graphics_D3D11_Graph_DrawStretched;
  t.DrawQuadGraph = Graphics_D3D11_Graph_DrawFreeQuad;
  t.DrawRotatedGraph = Graphics_D3D11_Graph_DrawRotated;
  t.DrawRotatedGraphFast = Graphics_D3D11_Graph_DrawRotatedFast;
  t.DrawGraphQuads = Graphics_D3D11_Graph_DrawQuads;
  // Callers choose only `async`; the first argument is fixed at -1 for flushes made through the
  // table.
  t.FlushVertexBatch = [](int async) { return Graphics_D3D11_FlushVertexBatch(-1, async); };

  t.Mask_SetAsideScreen = Graphics_D3D11_Mask_SetAsideScreen;
  t.Mask_CreateScreen = Graphics_D3D11_Mask_CreateScreen;
  t.Mask_CopyOldScreen = Graphics_D3D11_Mask_CopyOldScreen;
  t.Mask_EndDraw = Graphics_D3D11_Mask_EndDraw;
  t.Mask_BeginDraw = Graphics_D3D11_Mask_BeginDraw;
  t.Mask_Fill = Graphics_D3D11_Mask_Fill;
  t.Mask_ReleaseScreen = Graphics_D3D11_Mask_ReleaseScreen;
  t.Mask_ApplyRenderTarget = Graphics_D3D11_Mask_ApplyRenderTarget;
  t.Mask_UpdateImage = Graphics_D3D11_Mask_UpdateImage;

  t.ClearDrawTarget = Graphics_D3D11_ClearDrawScreen;
  t.GetDrawTargetPixel = Graphics_D3D11_GetPixel;

  t.ApplyWorldMatrix = Graphics_D3D11_SetWorldMatrix;
  t.ApplyViewMatrix = Graphics_D3D11_SetViewMatrix;
  t.ApplyProjection = Graphics_D3D11_SetProjection;
  // The direct world and view entries use the same functions as the Apply entries above, so a
  // change to either function affects both routes.
  t.SetWorldMatrixDirect = Graphics_D3D11_SetWorldMatrix;
  t.SetViewMatrixDirect = Graphics_D3D11_SetViewMatrix;
  t.SetTextureTransform = [](int use, const Matrix4& m, int) { return Graphics_D3D11_SetTextureTransform(use, m); };
  t.SetLightingEnable = Graphics_D3D11_StateCache_SetLightingEnable;
  t.SetLightState = Graphics_D3D11_SetLight;
  t.SetLightEnable = Graphics_D3D11_SetLightEnable;

  t.Shader_Create = Graphics_D3D11_UserShader_Create;
  t.Shader_Release = Graphics_D3D11_UserShader_Release;
  // Vertex and index data share one upload function; the last argument tells them apart, 0 here
  // and 1 for the index entry below. Swapping them would send the data down the other path.
  t.VertexBuffer_SetData = [](USERBUFFERDATA* buffer, int start, const void* data, int count) {
    return Graphics_D3D11_UserBuffer_SetData(buffer, start, data, count, 0);
  };
  t.IndexBuffer_SetData = [](USERBUFFERDATA* buffer, int start, const void* data, int count) {
    return Graphics_D3D11_UserBuffer_SetData(buffer, start, data, count, 1);
  };
  t.UserBuffer_Release = Graphics_D3D11_UserBuffer_Release;
  t.ShadowMap_UploadParams = Graphics_D3D11_ShadowMap_SetPixelConstants;
  t.ShadowMap_UploadMatrices = Graphics_D3D11_ShadowMap_SetVertexConstants;
  t.ShadowMap_Release = Graphics_D3D11_ShadowMap_ReleaseTexture;
  t.ShadowMapSlotsChanged = Graphics_D3D11_ShadowMap_SetUse;

  t.CreateOrigTexture = Graphics_D3D11_OrigTexture_Create;
  t.ReleaseOrigTexture = Graphics_D3D11_OrigTexture_Release;
  t.SetupSubBackBuffer = Graphics_D3D11_SubBackBuffer_Ensure;
  t.ApplyDepthBuffer = Graphics_D3D11_ApplyDepthBuffer;
  t.ReleaseShaderConstantBuffer = Graphics_D3D11_ShaderConstantBuffer_Release;
  t.UpdateDrawTargetAlpha = Graphics_D3D11_UpdateDrawTargetAlphaFlag;
  t.SetRenderTargetSlot = Graphics_D3D11_SetRenderTargetSlot;
  t.BltBaseImageToGraph = Graphics_D3D11_BltBmpOrBaseImageToGraph3;
  t.FillGraph = [](GRAPHDATA* graph, int red, int green, int blue, int alpha, int) {
    return Graphics_D3D11_FillGraph(graph, red, green, blue, alpha);
  };
  // The two unnamed integers are dropped and the graph moves behind the image, so the arguments
  // are not passed on in the table's order.
  t.LockGraph = [](const int* rect, BASEIMAGE* image, int, GRAPHDATA* graph, int face, int mip, int, int tile) {
    return Graphics_D3D11_LockDrawBuffer(rect, image, graph, face, mip, tile);
  };
  // The two unnamed integers between `mip` and `x1` are dropped. All the coordinates are plain
  // ints, so a slip in their order would still compile.
  t.BltScreenToGraph = [](GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip, int, int, int x1,
                          int y1, int x2, int y2, int destX, int destY) {
    return Graphics_D3D11_CopyGraphRect(dest, source, sourceValue, face, mip, x1, y1, x2, y2, destX, destY);
  };
  // Neither argument is passed on: naming a different graph here makes no difference to what is
  // unlocked.
  t.UnlockGraph = [](int, GRAPHDATA*) { return Graphics_D3D11_UnlockDrawBuffer(); };
  // The order changes here: the table has both types and then both outputs, while the function
  // takes each type followed by its own output pointer.
  t.GetBlockImageConversion = [](GRAPHORIG* orig, int colourType, int alphaType, int* convertColour,
                                 int* convertAlpha) {
    return Graphics_D3D11_Texture_NeedsConversion(orig, colourType, convertColour, alphaType, convertAlpha);
  };

  t.UpdateDrawColor = Graphics_D3D11_UpdateBaseDiffuseColor;
  t.SetAddColor = Graphics_D3D11_SetDrawAddColor;
  t.SetBlendGraph = [](void* graph, int kind, const int* params) {
    return Graphics_D3D11_SetBlendGraphTexture(static_cast<GRAPHDATA*>(graph), kind, params);
  };
  // The four coordinates are ignored, so the new area must already be in the state that
  // Graphics_D3D11_SetDrawArea reads when this entry is called.
  t.SetDrawArea = [](int, int, int, int) { return Graphics_D3D11_SetDrawArea(); };
  t.SetDrawMode = Graphics_D3D11_SetDrawMode;
  t.SetDrawTargetPost = Graphics_D3D11_SetDrawScreenPost;
  // Only the new graph, the old graph and the new shadow map are used. The casts are unchecked, so
  // each pointer must have the type its position implies, or be null.
  t.SetRenderTarget = [](int, int, int, void* newGraph, void* oldGraph, void* newShadowMap, void*) {
    return Graphics_D3D11_SetDrawScreen(static_cast<GRAPHDATA*>(newGraph), static_cast<GRAPHDATA*>(oldGraph),
                                        static_cast<SHADOWMAPDATA*>(newShadowMap));
  };
  t.SetFogColor = Graphics_D3D11_SetFogColor;
  t.SetFogEnable = Graphics_D3D11_SetFogEnable;
  t.ApplyFogEnable = Graphics_D3D11_ApplyFogEnable;
  t.SetFogMode = Graphics_D3D11_SetFogMode;
  t.SetFogStartEnd = Graphics_D3D11_SetFogStartEnd;
  // Reduces the cache's result to the table's two values: a return of 2 becomes 0, and -3 becomes
  // -1.
  t.SetMaxAnisotropy = [](int value) { return Graphics_D3D11_StateCache_SetMaxAnisotropy(value, -1) < 0 ? -1 : 0; };
  t.SetSamplerAddressMode = Graphics_D3D11_SetTextureAddressUV;
  t.ReapplyAllStates = Graphics_D3D11_ReapplyDeviceState;
  return t;
}

}  // namespace

// Initialised at program start, so static initialisers in other source files must not count on it
// being filled yet. It is writable, and the members can be replaced after start-up.
GraphicsBackEndInterface g_D3D11BackEnd = MakeTable();

// Returns 0 once the back end is up, or -1 if it cannot be used. The ready flag is set last, so
// neither failure path sets it.
int Graphics_D3D11_Initialize() {
  // Without its graph and box drawing the back end could show no picture: the graphics system takes the next one.
  if (!g_D3D11BackEnd.DrawGraph || !g_D3D11BackEnd.DrawFillBox) {
    (void)LogWriteUtf16(u"Direct3D11 の描画処理がないため Direct3D11 は使用しません\n");
    return -1;
  }
  // Runs before start-up and after the check above, so a table refused there is left as it was.
  Graphics_D3D11_Filter_FillBackEnd();
  // On failure the shader model and the ready flag keep their earlier values.
  if (Graphics_D3D11_TryStartUp() < 0) return -1;
  g_GraphicsCore.shaderModel = Graphics_D3D11_GetShaderModelVersion();
  g_HardwareGraphicsReady = 1;
  return 0;
}

// Re-creates the system and then puts back the draw target, which a new device does not have
// bound.
int Graphics_D3D11_RestoreSystem(int mode, int width, int height, int bits, int refresh) {
  // A restore after a lost device passes -1 for what stays as it is.
  int screen_width = 0, screen_height = 0;
  (void)GetMainScreenSizeSetting(&screen_width, &screen_height);  // Always 0.
  // Each negative value is replaced on its own: with a 640 x 480 setting, a width of -1 and a
  // height of 720 give 640 x 720.
  if (width < 0) width = screen_width;
  if (height < 0) height = screen_height;
  if (bits < 0) bits = g_GraphicsSystem.colorBits;
  if (refresh < 0) refresh = g_GraphicsSystem.refreshRate;
  // This is a reference, not a copy: `renderTarget[0]` is read only after the re-creation. That
  // one handle is looked up both as a graph and as a shadow map, so either kind can be bound
  // again.
  const DRAWSETTINGS& d = g_DrawSettings;
  // Copied by value before the re-creation, because later changes to the settings would show
  // through `d`. The copy is used only when `mode` is 0; other modes keep the area that the calls
  // below leave.
  const std::array<int, 4> area{d.drawArea[0], d.drawArea[1], d.drawArea[2], d.drawArea[3]};
  // A failure returns before the target and the area are touched here.
  if (Graphics_D3D11_RestoreOrChangeSystem(mode, width, height, bits, refresh) < 0) return -1;
  // The new device draws where the old one did: the same draw target, inside the same draw area. Binding it fails
  // only without a device, which the re-creation has just made.
  (void)Graphics_D3D11_SetDrawScreen(GetGraphData(d.renderTarget[0]), nullptr, GetShadowMapData(d.renderTarget[0]));
  // The area was on this same target before, so it is taken again.
  if (mode == 0) (void)SetDrawClipArea(area[0], area[1], area[2], area[3]);
  // Reports the re-creation alone; the results of binding the target and setting the area are not
  // passed on.
  return 0;
}

}  // namespace ReZev
