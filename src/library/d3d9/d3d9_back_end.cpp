// The Direct3D 9 bodies of the graphics core's back-end interface, and the entry points that the graphics
// system's start, end and restore call directly.

#include <algorithm>

#include "library/base/matrix.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_filter_pass.h"
#include "library/d3d9/d3d9_graph_draw.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_mask.h"
#include "library/d3d9/d3d9_present.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_shapes.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shadow_map.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

/// The full-screen resolution mode that shows the back buffer as it is, without a scaled copy.
constexpr int kFullScreenResModeNative = 2;

// Seeds the state cache with its defaults from three sources: the texture address modes in the
// draw settings, the main screen's size and the screen surface. The result is that of the cache
// call, so a failure there reaches the caller unchanged.
[[nodiscard]] int InitializeDeviceState() {
  // Zeroed first, because the loop below may fill fewer entries than the cache has samplers; an
  // entry it doesn't reach goes to the cache as three zeros.
  std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
  const auto& d = g_DrawSettings;
  // Bounded by both counts: the first keeps the writes inside `address`, the second keeps the
  // reads inside the settings' own arrays. Either count can change without an overrun here.
  for (int i = 0; i < kD3D9CacheSamplers && i < kSamplerSlotCount; ++i)
    address[static_cast<size_t>(i)] = {d.addressModeU[i], d.addressModeV[i], d.addressModeW[i]};
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  return Graphics_D3D9_StateCache_SetDefault(width, height, Graphics_D3D9_ScreenSurface(), address);
}

// Tear-down goes on whatever one release reports.
void TerminateDevice() { (void)Graphics_D3D9_TerminateDevice(); }

// Prepares the sub back buffer before presenting, except in full screen at the native mode, where
// no scaled copy is needed. The set-up runs at each such flip, and its outcome doesn't affect the
// return value, which comes from the present alone.
[[nodiscard]] int Graphics_D3D9_ScreenFlip() {
  // A sub back buffer that cannot be made is logged; the flip then presents the back buffer itself.
  if (g_WindowModuleState.windowed || GetFullScreenResModeInUse() != kFullScreenResModeNative)
    (void)Graphics_D3D9_SubBackBuffer_Setup();
  return Graphics_D3D9_PresentScreen();
}

// Flattens the library's matrix row by row, without transposing: element [row][column] goes to row
// * 4 + column, so m[3][0] lands at index 12 and m[0][3] at index 3.
[[nodiscard]] D3DMATRIX DeviceMatrix(const Matrix4& m) {
  D3DMATRIX out;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) out.m[static_cast<size_t>(row * 4 + column)] = m.m[row][column];
  return out;
}
[[nodiscard]] int SetWorld(const Matrix4& m) { return Graphics_D3D9_StateCache_SetWorldMatrix(DeviceMatrix(m)); }
[[nodiscard]] int SetView(const Matrix4& m) { return Graphics_D3D9_StateCache_SetViewMatrix(DeviceMatrix(m)); }

// The matrix is converted even when `use` is 0; whether it matters then is left to the state
// cache.
[[nodiscard]] int SetTextureTransform(int use, const Matrix4& m, int stage) {
  return Graphics_D3D9_StateCache_SetTextureTransform(use, DeviceMatrix(m), stage);
}

/// What the shader selection reads of the lights: each device slot's kind and switch, as last set.
struct LightSlots {
  // A slot's kind is kept while its light is off, so switching the light on again needs no new
  // SetLightState call for the selection to see the right kind.
  std::array<int, 6> kinds{}, enabled{};
};
// Written only by SetLightState and SetLightEnable and read only by RefreshShaderSelection. It is
// not tied to the device: the values stay when a device is terminated and another is made.
LightSlots light_slots;

// Translates the library's light into the device's form and records its kind for the shader
// selection. A null `param` or a negative slot is refused before anything is changed. The
// selection isn't recomputed here, so a new kind counts only from the next RefreshShaderSelection.
[[nodiscard]] int SetLightState(int slot, const LIGHTPARAM* param) {
  if (!param || slot < 0) return -1;
  // Slots from 6 up still go to the state cache but leave no record, so they have no say in the
  // choice of shader. Negative slots are already refused, so the cast can't wrap round to a huge
  // index.
  if (slot < 6) light_slots.kinds[static_cast<size_t>(slot)] = param->type;
  D3DLIGHT9 light;
  light.Type = param->type;
  std::copy_n(param->diffuse, 4, light.Diffuse.begin());
  std::copy_n(param->specular, 4, light.Specular.begin());
  std::copy_n(param->ambient, 4, light.Ambient.begin());
  std::copy_n(param->position, 3, light.Position.begin());
  std::copy_n(param->direction, 3, light.Direction.begin());
  light.Range = param->range, light.Falloff = param->falloff;
  light.Attenuation0 = param->attenuation[0], light.Attenuation1 = param->attenuation[1];
  light.Attenuation2 = param->attenuation[2];
  // The inner cone angle becomes Theta and the outer one Phi; both are passed on as they are, with
  // no change of unit.
  light.Theta = param->innerAngle, light.Phi = param->outerAngle;
  return Graphics_D3D9_StateCache_SetLight(slot, light);
}
// The record holds 0 or 1 whatever non-zero `flag` comes in, while the state cache gets the value
// as given. The record is updated first and stays so even when the cache call reports a failure.
[[nodiscard]] int SetLightEnable(int slot, int flag) {
  if (slot < 0) return -1;
  if (slot < 6) light_slots.enabled[static_cast<size_t>(slot)] = flag != 0;
  return Graphics_D3D9_StateCache_SetLightEnable(slot, flag);
}

// Rebuilds the whole selection input from the current state at each call, so nothing lingers from
// an earlier selection. It reads the cached device state, which means that lighting and fog must
// be set there before this is called.
[[nodiscard]] int RefreshShaderSelection() {
  D3D9ShaderSelectionInput input;
  input.lighting = g_D3D9DeviceState.lighting;
  // A light that is off counts as kind 0. With kinds {1, 3} and switches {1, 0} in the first two
  // slots, the input gets {1, 0}. The loop follows the input's slot count, which must not exceed
  // the six that LightSlots keeps.
  for (size_t i = 0; i < input.kinds.size(); ++i) input.kinds[i] = light_slots.enabled[i] ? light_slots.kinds[i] : 0;
  // One slot whose handle still leads to a shadow map is enough to set the flag; handles that lead
  // to none are passed over.
  for (const HandleValue map : g_ShadowMaps.use)
    if (GetShadowMapData(map, 1)) input.shadow_maps = 1;
  input.drawing_shadow_map = g_ShadowMaps.drawingActive;
  input.fog = g_D3D9DeviceState.fog;
  input.fog_mode = g_D3D9DeviceState.fog_vertex_mode;  // As the device has it, at each change of the mode.
  Graphics_D3D9_Shader_UpdateSelection(input);
  return 0;
}

// Recomputes the selection first and then raises both marks. The marks are raised at each call,
// even when the selection comes out the same as before, since a different map may now sit in a
// slot.
[[nodiscard]] int ShadowMapSlotsChanged() {
  (void)RefreshShaderSelection();  // Always 0: the selection is a choice among built-in shaders.
  g_D3D9DrawCache.shader_refresh = 1;
  g_D3D9DeviceState.changed = 1;
  return 0;
}

[[nodiscard]] int CreateShader(int handle, int kind, const void* code, int size, int freeCode, int async) {
  return Graphics_D3D9_UserShader_Create(handle, kind, code, size, freeCode, async);
}

void ReleaseIdleWorkObjects() {
  // Releasing goes on whatever one staging object reports.
  (void)Graphics_D3D9_SysMemTexture_ReleaseIdle();
  (void)Graphics_D3D9_SysMemSurface_ReleaseIdle();
}

// Unlike ReleaseIdleWorkObjects, which asks both staging pools to give up only their idle objects,
// this asks them to release everything.
[[nodiscard]] int Graphics_D3D9_ReleaseSharedResources() {
  // Releasing goes on whatever one staging object reports.
  (void)Graphics_D3D9_SysMemTexture_ReleaseAll(0);
  (void)Graphics_D3D9_SysMemSurface_ReleaseAll(0);
  return 0;
}

// The interface's fourth argument has no use in this back end and is dropped.
[[nodiscard]] int SetRenderTargetSlot(int slot, int graph, int face, int) {
  return Graphics_D3D9_SetRenderTargetSlot(slot, graph, face);
}

[[nodiscard]] int Graphics_D3D9_BltBaseImageToGraph(const int* rect, int destX, int destY, int graph,
                                                    const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendGraph,
                                                    int transparent, int mode, int async) {
  // The transfer mode shrinks to a yes-or-no flag here: only kTransferIntoWholeImage gives 1, and
  // any other mode gives 0.
  return Graphics_D3D9_BltBmpOrBaseImageToGraph3(rect, destX, destY, graph, image, alphaImage, blendGraph, transparent,
                                                 mode == kTransferIntoWholeImage ? 1 : 0, async);
}

// Ends with UnlockGraph, which takes no notice of its graph. The unlock therefore can't pick one
// lock out of several, and callers must pair each successful lock with its unlock.
[[nodiscard]] int Graphics_D3D9_LockGraph(const int* rect, BASEIMAGE* image, int, GRAPHDATA* graph, int face, int mip,
                                          int readOnly, int tile) {
  return Graphics_D3D9_LockDrawBuffer(rect, image, graph, face, mip, readOnly, tile);
}
[[nodiscard]] int UnlockGraph(int, GRAPHDATA*) { return Graphics_D3D9_UnlockDrawBuffer(); }

// Answers through `convertColor` and `convertAlpha`; the return value is always 0 and tells
// nothing about whether a conversion is needed. A null `orig` is allowed and is treated as an
// image of unknown format.
[[nodiscard]] int Graphics_D3D9_GetBlockImageConversion(GRAPHORIG* orig, int colorType, int alphaType,
                                                        int* convertColor, int* convertAlpha) {
  D3DFORMAT block = orig ? Graphics_D3D9_OrigFormat(*orig) : D3DFORMAT::UNKNOWN;
  const auto code = static_cast<uint32_t>(block);
  // Among the D3DFORMAT values, only the five DXT formats lie in this range, as their numbers run
  // from 0x31545844 to 0x35545844. A8R8G8B8, for example, is 21, falls below it and is passed on
  // as UNKNOWN.
  if (code < static_cast<uint32_t>(D3DFORMAT::DXT1) || code > static_cast<uint32_t>(D3DFORMAT::DXT5))
    block = D3DFORMAT::UNKNOWN;
  Graphics_D3D9_Texture_NeedsConversion(block, colorType, convertColor, alphaType, convertAlpha);
  return 0;
}

// The two arguments between `mip` and the source rectangle are ignored; the rest go on in the same
// order.
[[nodiscard]] int Graphics_D3D9_BltScreenToGraph(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int face, int mip,
                                                 int, int, int x1, int y1, int x2, int y2, int destX, int destY) {
  return Graphics_D3D9_CopyGraphRect(dest, source, sourceValue, face, mip, x1, y1, x2, y2, destX, destY);
}

// The three colour arguments are ignored: the colour is read from g_DrawSettings.addColorF, so the
// settings must be updated before this is called.
[[nodiscard]] int Graphics_D3D9_SetDrawAddColor(int, int, int) {
  // Vertices already batched belong to the old add colour, so they must be drawn before the
  // constant changes. While `force` is set the flush is skipped.
  if (!g_D3D9DeviceState.force)
    (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  const auto& add = g_DrawSettings.addColorF;
  // The colour sits in the last three components behind a leading 0: an add colour of {0.5, 0.25,
  // 0} is sent as {0, 0.5, 0.25, 0}.
  const float value[4] = {0.0f, add[0], add[1], add[2]};
  return Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 3, 0, 22, value, 1, 1);
}

// The face comes from slot 0 of the draw settings and not from the arguments, so it must be stored
// there first. The untyped pointers are cast without a check: the first two must be null or point
// to GRAPHDATA, the third to SHADOWMAPDATA.
[[nodiscard]] int Graphics_D3D9_SetRenderTarget(int, int, int, void* newGraph, void* oldGraph, void* newShadowMap,
                                                void*) {
  return Graphics_D3D9_SetDrawScreen(g_DrawSettings.renderTargetFace[0], static_cast<GRAPHDATA*>(newGraph),
                                     static_cast<GRAPHDATA*>(oldGraph), static_cast<SHADOWMAPDATA*>(newShadowMap));
}

// Drawing straight to the front screen turns the present timer on; choosing any other target turns
// it off.
[[nodiscard]] int Graphics_D3D9_SetDrawTargetPost(int target) {
  return Graphics_D3D9_SetPresentTimer(target == kDrawTargetFrontScreen ? 1 : 0);
}

// Both axes are set even when the first one fails. A failure of V gives -1, and otherwise the
// result of U is returned, so a failure of either one is reported.
[[nodiscard]] int Graphics_D3D9_SetSamplerAddressMode(int u, int v, int sampler) {
  const int result = Graphics_D3D9_StateCache_SetTextureAddressU(u, sampler);
  return Graphics_D3D9_StateCache_SetTextureAddressV(v, sampler) != 0 ? -1 : result;
}

// `primitive` must already hold a D3DPRIMITIVETYPE number, as it is cast without a check.
[[nodiscard]] int DrawScreenVertices(SCREENVERTEX* vertices, int count, int primitive, void* graph, int trans) {
  return Graphics_D3D9_DrawScreenVertices(vertices, count, static_cast<D3DPRIMITIVETYPE>(primitive),
                                          static_cast<GRAPHDATA*>(graph), trans, 0, 0, 0, 0);
}

[[nodiscard]] int UpdateDrawColor() {
  Graphics_D3D9_UpdateBaseDiffuseColor();
  return 0;
}

// The blend graph's first tile becomes the blend texture; the graph drawing moves it along the tiles.
[[nodiscard]] int Graphics_D3D9_SetBlendGraphTexture(void* graph, int type, const int* params) {
  auto* data = static_cast<GRAPHDATA*>(graph);
  // A null graph, one without an original image and one without tiles all clear the blend texture.
  // `type` and `params` are not looked at in that case, so `params` may be null.
  if (data == nullptr || data->orig == nullptr || data->orig->tileCount <= 0) {
    return Graphics_D3D9_SetDrawBlendTexture(nullptr, 0, 0);
  }
  const GRAPHTEXTILE& tile = data->orig->tiles[0];
  // The texture is set before its blend parameters, and if that fails the parameters are left
  // untouched. The size passed is the tile's texture size, not that of the graph.
  if (Graphics_D3D9_SetDrawBlendTexture(Graphics_D3D9_TileTexture(&tile), tile.textureWidth, tile.textureHeight) != 0)
    return -1;
  return Graphics_D3D9_SetDrawBlendGraphParam(type, params);
}

// The caller has already widened the line into four corners, so it is drawn as a plain quadrangle.
[[nodiscard]] int DrawThickLine(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                uint32_t color, int fill) {
  return Graphics_D3D9_Shape_DrawQuadrangle(x1, y1, x2, y2, x3, y3, x4, y4, color, fill);
}

[[nodiscard]] int Graphics_D3D9_DrawQuadGraph(const float* corners, GRAPHDATA* graph, GRAPHDATA* blend, int trans,
                                              int alignment) {
  return Graphics_D3D9_Graph_DrawFreeQuad(corners, graph, blend, trans, alignment);
}

// Fills the table through which the graphics core reaches this back end. It starts empty, so an
// entry that isn't assigned here stays empty. It runs while the global below is being initialised,
// so it should only store functions and never call into the device or other globals.
[[nodiscard]] GraphicsBackEndInterface MakeBackEnd() {
  GraphicsBackEndInterface b{};
  b.IsDeviceCreated = D3D9Api_IsDeviceCreated;
  b.Initialize = Graphics_D3D9_TryStartUp;
  b.AfterInitialize = Graphics_D3D9_FinishStartUp;
  b.InitializeDeviceState = InitializeDeviceState;
  b.TerminateDevice = TerminateDevice;
  b.Terminate = Graphics_D3D9_Terminate;
  b.RestoreSystem = Graphics_D3D9_RestoreOrChangeSystem;
  b.CheckDeviceLost = Graphics_D3D9_CheckDeviceLost;
  b.ScreenFlip = Graphics_D3D9_ScreenFlip;
  b.ClearDrawTarget = Graphics_D3D9_ClearDrawScreen;
  b.Mask_SetAsideScreen = Graphics_D3D9_Mask_SetAsideScreen;
  b.Mask_CreateScreen = Graphics_D3D9_Mask_CreateScreen;
  b.Mask_CopyOldScreen = Graphics_D3D9_Mask_CopyOldScreen;
  b.Mask_EndDraw = Graphics_D3D9_Mask_EndDraw;
  b.Mask_BeginDraw = Graphics_D3D9_Mask_BeginDraw;
  b.Mask_Fill = Graphics_D3D9_Mask_Fill;
  b.Mask_ReleaseScreen = Graphics_D3D9_Mask_ReleaseScreen;
  b.Mask_ApplyRenderTarget = Graphics_D3D9_Mask_ApplyRenderTarget;
  b.Mask_UpdateImage = Graphics_D3D9_Mask_UpdateImage;
  b.GetDrawTargetPixel = Graphics_D3D9_GetPixel;
  b.ApplyWorldMatrix = SetWorld;
  b.ApplyViewMatrix = SetView;
  b.ApplyProjection = Graphics_D3D9_SetProjection;
  // The direct setters share their functions with ApplyWorldMatrix and ApplyViewMatrix above: in
  // this back end both ways go through the state cache.
  b.SetWorldMatrixDirect = SetWorld;
  b.SetViewMatrixDirect = SetView;
  b.SetTextureTransform = SetTextureTransform;
  b.SetLightingEnable = Graphics_D3D9_StateCache_SetLightingEnable;
  b.SetLightState = SetLightState;
  b.SetLightEnable = SetLightEnable;
  b.Shader_Create = CreateShader;
  b.Shader_Release = Graphics_D3D9_UserShader_Release;
  b.VertexBuffer_SetData = Graphics_D3D9_VertexBuffer_SetData;
  b.IndexBuffer_SetData = Graphics_D3D9_IndexBuffer_SetData;
  b.UserBuffer_Release = Graphics_D3D9_UserBuffer_Release;
  b.ShadowMap_Release = Graphics_D3D9_ShadowMap_ReleaseTexture;
  b.ShadowMap_UploadParams = Graphics_D3D9_ShadowMap_SetPixelConstants;
  b.ShadowMap_UploadMatrices = Graphics_D3D9_ShadowMap_SetVertexConstants;
  b.ShadowMapSlotsChanged = ShadowMapSlotsChanged;
  b.RefreshShaderSelection = RefreshShaderSelection;
  b.CreateOrigTexture = Graphics_D3D9_OrigTexture_Create;
  b.ReleaseOrigTexture = Graphics_D3D9_OrigTexture_Release;
  b.SetupSubBackBuffer = Graphics_D3D9_EnsureSubBackBuffer;
  b.ApplyDepthBuffer = Graphics_D3D9_ApplyDepthBuffer;
  b.ReleaseIdleWorkObjects = ReleaseIdleWorkObjects;
  b.ReleaseAllWorkObjects = Graphics_D3D9_ReleaseSharedResources;
  b.UpdateDrawTargetAlpha = Graphics_D3D9_UpdateDrawTargetAlphaFlag;
  b.SetRenderTargetSlot = SetRenderTargetSlot;
  b.CheckDepthBufferGraph = Graphics_D3D9_CheckDrawTargetGraph;
  b.BltBaseImageToGraph = Graphics_D3D9_BltBaseImageToGraph;
  b.FillGraph = Graphics_D3D9_FillGraph;
  b.LockGraph = Graphics_D3D9_LockGraph;
  b.UnlockGraph = UnlockGraph;
  b.GetBlockImageConversion = Graphics_D3D9_GetBlockImageConversion;
  b.BltScreenToGraph = Graphics_D3D9_BltScreenToGraph;
  b.CopyMovieFrame = Graphics_D3D9_CopyMovieFrame;
  b.SetAddColor = Graphics_D3D9_SetDrawAddColor;
  b.SetDrawArea = Graphics_D3D9_SetDrawArea;
  b.SetDrawMode = Graphics_D3D9_StateCache_SetDrawMode;
  b.SetRenderTarget = Graphics_D3D9_SetRenderTarget;
  b.SetDrawTargetPost = Graphics_D3D9_SetDrawTargetPost;
  b.SetFogColor = Graphics_D3D9_StateCache_SetFogColor;
  b.SetFogEnable = Graphics_D3D9_StateCache_SetFogEnable;
  b.ApplyFogEnable = Graphics_D3D9_ApplyFogEnable;
  b.SetFogMode = Graphics_D3D9_StateCache_SetFogVertexMode;
  b.SetFogStartEnd = Graphics_D3D9_StateCache_SetFogStartEnd;
  b.SetSamplerAddressMode = Graphics_D3D9_SetSamplerAddressMode;
  // The interface passes only the value, so the second argument is fixed here at -1.
  b.SetMaxAnisotropy = [](int value) { return Graphics_D3D9_StateCache_SetMaxAnisotropy(value, -1); };
  b.ReapplyAllStates = Graphics_D3D9_ReapplyDeviceState;
  // Drawing.
  b.FlushVertexBatch = Graphics_D3D9_FlushVertexBatch;
  b.UpdateDrawColor = UpdateDrawColor;
  b.SetBlendGraph = Graphics_D3D9_SetBlendGraphTexture;
  b.DrawFillBox = Graphics_D3D9_Shape_DrawFillBox;
  b.DrawBoxOutline = Graphics_D3D9_Shape_DrawBoxOutline;
  b.DrawLine = Graphics_D3D9_Shape_DrawLine;
  b.DrawThickLine = DrawThickLine;
  b.DrawTriangle = Graphics_D3D9_Shape_DrawTriangle;
  b.DrawScreenVertices = DrawScreenVertices;
  b.DrawCircle = G_D3D_DrawCircle;
  b.DrawCircleRing = Graphics_D3D9_Shape_DrawCircleRing;
  b.DrawOval = Graphics_D3D9_Shape_DrawOval;
  b.DrawOvalRing = Graphics_D3D9_Shape_DrawOvalRing;
  b.DrawGraph = Graphics_D3D9_Graph_Draw;
  b.DrawStretchGraph = Graphics_D3D9_Graph_DrawStretched;
  b.DrawQuadGraph = Graphics_D3D9_DrawQuadGraph;
  b.DrawRotatedGraph = Graphics_D3D9_Graph_DrawRotated;
  b.DrawRotatedGraphFast = Graphics_D3D9_Graph_DrawRotatedFast;
  b.DrawGraphQuads = Graphics_D3D9_Graph_DrawQuads;
  return b;
}

}  // namespace

// Filled during static initialisation, whose order across source files isn't fixed, so another
// file's static initialiser must not rely on its entries.
GraphicsBackEndInterface g_D3D9BackEnd = MakeBackEnd();

// The device goes first and the base shader code after it. The result is always 0, so callers
// can't learn of a failed release from it.
int Graphics_D3D9_Terminate() {
  // Tear-down goes on whatever one release reports.
  (void)Graphics_D3D9_Device_Terminate();
  (void)Graphics_D3D9_ShaderCode_Base_Release();
  return 0;
}

int Graphics_D3D9_Initialize() {
  // Comes before the start-up attempt, so it has been done even when that attempt fails.
  Graphics_D3D9_Filter_FillBackEnd();
  if (Graphics_D3D9_TryStartUp() != 0) return -1;
  // Set only after a successful start-up; on failure the flag keeps the value it had.
  g_HardwareGraphicsReady = 1;
  return 0;
}

// Does the same as the table's RestoreSystem entry, for callers that don't go through the table.
int Graphics_D3D9_RestoreSystem(int mode, int width, int height, int bits, int refresh) {
  return Graphics_D3D9_RestoreOrChangeSystem(mode, width, height, bits, refresh);
}

void Graphics_D3D9_SetDialogBoxMode(int) {
  // The GPU service draws into its own window, so there is no dialog-box mode to switch: only the open scene
  // is closed, as before any window of the system draws over the screen.
  if (!D3D9Api_IsDeviceCreated()) return;
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
}

}  // namespace ReZev
