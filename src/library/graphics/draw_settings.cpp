#include "library/graphics/draw_settings.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "library/base/memory.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/image/color_code.h"
#include "library/image/image_loaders.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"

namespace ReZev {

DRAWSETTINGS g_DrawSettings{};
int g_DrawSettingsChanged = 0;

namespace {

DrawSettingsModelHooks model_hooks{};

constexpr int kAddressClamp = 3;
constexpr int kZFuncLessEqual = 4;
constexpr int kFillSolid = 3;
constexpr int kFogLinear = 3;
constexpr uint32_t kFogWhite = 0xFFFFFFFF;
constexpr float kFogStart = 0.0f;
constexpr float kFogEnd = 1500.0f;
constexpr float kDrawZ = 0.2f;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr int kBlendGraphTypeCount = 3;

struct DrawWorkBuffers {
  void* block[kDrawWorkBufferCount];
  int64_t size[kDrawWorkBufferCount];
};
DrawWorkBuffers g_WorkBuffers{};

// Saved by the subtraction emulation between its two passes.
struct SubBlendSaved {
  uint32_t brightColor;
  int blendParam;
};
SubBlendSaved g_SubBlendSaved{};

[[nodiscard]] int Clamp255(int value) { return std::clamp(value, 0, 255); }

[[nodiscard]] bool Hardware() { return g_HardwareGraphicsReady != 0; }

void MarkChanged() { g_DrawSettingsChanged = 1; }

// A device that refuses a setting now is given it again from the stored settings when its states are applied anew
// (before the next draw, or after the device comes back), so the setters below store and go on.

void PushBright() {
  if (Hardware()) {
    (void)Graphics_Hardware_UpdateDrawColor();  // Applied again from the stored bright colour.
  } else {
    (void)MemImg_SetBright(g_DrawSettings.brightColor);  // A store: always 0.
  }
}

void StoreBright(uint32_t color) {
  g_DrawSettings.brightColor = color & kWhite;
  PushBright();
}

/// The size of a draw target, or false when `value` has none.
[[nodiscard]] bool TargetSize(int value, int* width, int* height) {
  if (value == kDrawTargetSetSize) {
    *width = g_DrawSettings.drawScreenWidth;
    *height = g_DrawSettings.drawScreenHeight;
    return true;
  }
  if (value == kDrawTargetFrontScreen || value == kDrawTargetBackScreen) {
    *width = g_GraphicsSystem.screenWidth;
    *height = g_GraphicsSystem.screenHeight;
    return true;
  }
  if (const GRAPHDATA* graph = GetGraphData(value)) {
    // A graph is drawn on at the mip level the draw target names.
    (void)CalcMipLevelSize(graph->width, graph->height, g_DrawSettings.renderTargetMip[0], width, height);  // Always 0.
    return true;
  }
  return GetShadowMapDimensions(value, width, height) == 0;
}

[[nodiscard]] bool IsUnsizedTarget(int value) {
  return value == kDrawTargetFrontScreen || value == kDrawTargetBackScreen || value == kDrawTargetUnsizedA ||
         value == kDrawTargetUnsizedB;
}

}  // namespace

int SetBlendMode(int mode, int param) {
  if (mode < 0 || mode >= kBlendModeCount) return -1;
  param = Clamp255(param);
  DRAWSETTINGS& s = g_DrawSettings;
  if (s.blendMode == mode && s.blendParam == param) return 0;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  if (s.blendMode != mode) MarkChanged();
  s.blendMode = mode;
  s.blendParam = param;
  (void)MemImg_SetBlendMode(mode, param);                     // A store: always 0.
  if (Hardware()) (void)Graphics_Hardware_UpdateDrawColor();  // Applied again from the stored mode.
  return 0;
}

int SetDrawBrightness(int red, int green, int blue) {
  const uint32_t stored = g_DrawSettings.brightColor;
  if (static_cast<int>((stored >> 16) & 0xFF) == red && static_cast<int>((stored >> 8) & 0xFF) == green &&
      static_cast<int>(stored & 0xFF) == blue) {
    return 0;
  }
  StoreBright(static_cast<uint32_t>(Clamp255(red) << 16 | Clamp255(green) << 8 | Clamp255(blue)));
  return 0;
}

int SetAddColor(int red, int green, int blue) {
  DRAWSETTINGS& s = g_DrawSettings;
  if (s.addColor[0] == red && s.addColor[1] == green && s.addColor[2] == blue) return 0;
  const int parts[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    s.addColor[i] = parts[i];
    s.addColorF[i] = static_cast<float>(parts[i]) / 255.0f;
  }
  if (Hardware()) (void)Graphics_Hardware_SetAddColor(red, green, blue);  // Applied again from the stored colour.
  return 0;
}

int SetAlphaTestMode(int mode, int ref) {
  ref = Clamp255(ref);
  DRAWSETTINGS& s = g_DrawSettings;
  if (s.alphaTestMode == mode && s.alphaTestRef == ref) return 0;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  s.alphaTestMode = mode;
  s.alphaTestRef = ref;
  MarkChanged();
  if (Hardware()) (void)Graphics_Hardware_UpdateDrawColor();  // Applied again from the stored test.
  return 0;
}

int SetTextureFilterMode(int mode) {
  if (g_DrawSettings.drawMode == mode) return 0;
  g_DrawSettings.drawMode = mode;
  MarkChanged();
  if (Hardware()) (void)Graphics_Hardware_SetDrawMode(mode);  // Applied again from the stored mode.
  return 0;
}

int SetFogSwitch(int on) {
  if (g_DrawSettings.fogEnable == on) return 0;
  (void)FlushPendingDraws();  // A batch that cannot be drawn is lost either way; the setting changes all the same.
  g_DrawSettings.fogEnable = on;
  MarkChanged();
  if (Hardware()) (void)Graphics_Hardware_SetFogEnable(on);  // Applied again from the stored switch.
  return 0;
}

int SetZBufferEnable2D(int on) {
  if (g_DrawSettings.zEnable2D == on) return 0;
  (void)FlushPendingDraws();  // A batch that cannot be drawn is lost either way; the setting changes all the same.
  g_DrawSettings.zEnable2D = on;
  MarkChanged();
  return 0;
}

int SetSamplerAddressModeUV(int u, int v, int sampler) {
  DRAWSETTINGS& s = g_DrawSettings;
  if (sampler == -1) {
    bool same = true;
    for (int i = 0; i < kSamplerSlotCount; ++i) same = same && s.addressModeU[i] == u && s.addressModeV[i] == v;
    if (same) return 0;
    (void)FlushPendingDraws();  // A batch that cannot be drawn is lost either way; the setting changes all the same.
    std::fill(std::begin(s.addressModeU), std::end(s.addressModeU), u);
    std::fill(std::begin(s.addressModeV), std::end(s.addressModeV), v);
  } else if (sampler < 0) {
    return -1;  // Only -1 names all slots; any other negative slot would index before the table.
  } else if (sampler >= kSamplerSlotCount) {
    return 0;
  } else {
    if (s.addressModeU[sampler] == u && s.addressModeV[sampler] == v) return 0;
    (void)FlushPendingDraws();  // As above.
    s.addressModeU[sampler] = u;
    s.addressModeV[sampler] = v;
  }
  MarkChanged();
  if (Hardware()) (void)Graphics_Hardware_SetSamplerAddressMode(u, v, sampler);  // Applied again from the stored modes.
  return 0;
}

int SetBlendGraphHandle(int handle, int type, ...) {
  if (type < 0 || type >= kBlendGraphTypeCount) return -1;
  int params[2] = {0, 0};
  va_list args;
  va_start(args, type);
  if (type == 0) {
    params[0] = va_arg(args, int);
  } else if (type == 1) {
    params[0] = va_arg(args, int);
    params[1] = va_arg(args, int);
  }
  va_end(args);
  return SetBlendGraphCore(handle, type, params);
}

int SetBlendGraphWithParam(int handle, int borderParam, int borderRange) {
  return SetBlendGraphHandle(handle, 1, borderParam, borderRange);
}

int SetBlendGraphCore(int handle, int type, const int* params) {
  if (type < 0 || type >= kBlendGraphTypeCount) return -1;
  GRAPHDATA* graph = nullptr;
  DRAWSETTINGS& s = g_DrawSettings;
  if (handle > 0) {
    graph = GetGraphData(handle);
    if (graph == nullptr) return -1;
    s.blendGraph = handle;
  } else {
    s.blendGraph = -1;
  }
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  int clamped[2] = {0, 0};
  if (graph != nullptr) {
    if (type == 0) {
      clamped[0] = Clamp255(params[0]);
    } else if (type == 1) {
      clamped[0] = Clamp255(params[0]);
      clamped[1] = Clamp255(params[1]);
      s.blendGraphBorderParam = clamped[0];
      s.blendGraphBorderRange = clamped[1];
      if (!Hardware()) MemImg_SetBlendGraphParam(clamped[0], clamped[1]);
    }
  }
  if (Hardware()) {
    // The device's refusal (no device) is reported: the blend graph it draws through is not the one asked for.
    if (Graphics_Hardware_SetBlendGraph(graph, type, clamped) < 0) return -1;
  } else {
    softBlendGraph = (graph != nullptr && graph->orig != nullptr) ? &graph->orig->softImage : nullptr;
  }
  return 0;
}

int SetDrawClipArea(int x1, int y1, int x2, int y2) {
  (void)FlushPendingDraws();  // A batch that cannot be drawn is lost either way; the area changes all the same.
  CloseMaskPendingArea();
  DRAWSETTINGS& s = g_DrawSettings;
  s.requestedDrawArea[0] = x1;
  s.requestedDrawArea[1] = y1;
  s.requestedDrawArea[2] = x2;
  s.requestedDrawArea[3] = y2;
  int width = 0;
  int height = 0;
  if (!TargetSize(s.renderTarget[0], &width, &height)) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, width);
  x2 = std::clamp(x2, 0, width);
  y1 = std::clamp(y1, 0, height);
  y2 = std::clamp(y2, 0, height);
  const int area[4] = {x1, y1, x2, y2};
  for (int i = 0; i < 4; ++i) {
    s.drawArea[i] = area[i];
    s.drawAreaF[i] = static_cast<float>(area[i]);
  }
  const MemImgRect soft{x1, y1, x2, y2};
  (void)MemImg_SetDrawArea(&soft);  // A store: always 0.
  if (x1 == x2 || y1 == y2) {
    s.drawAreaEmpty = 1;
    return 0;
  }
  s.drawAreaEmpty = 0;
  SetDrawAreaMatrix(x1, y1, x2, y2);
  s.transform2DActive = 0;
  // A device that cannot take the area would draw outside it: that is reported.
  if (Hardware() && Graphics_Hardware_SetDrawArea(x1, y1, x2, y2) < 0) return -1;
  return 0;
}

int SetDrawTarget(int value) {
  if (!g_GraphicsSystem.started) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  GRAPHDATA* graph = nullptr;
  if (!IsUnsizedTarget(value)) {
    graph = GetGraphData(value);
    if (graph == nullptr || graph->orig == nullptr || !graph->orig->format.drawValidFlag) return -1;
    // Software drawing cannot target an image with alpha; refuse before anything has switched.
    if (!Hardware() && graph->softImage.Store != nullptr && graph->softImage.Store->HasAlpha) return -1;
  }
  // -1 only when the map drawn into is gone, and drawing into it has ended all the same.
  if (g_ShadowMaps.drawingActive) (void)EndShadowMapDraw();
  DRAWSETTINGS& s = g_DrawSettings;
  GRAPHDATA* old_graph = GetGraphData(s.renderTarget[0]);
  if (s.renderTarget[0] == kDrawTargetFrontScreen) {
    // Leaving the front screen always shows what was drawn on it.
    if (Hardware()) (void)Graphics_Hardware_SetupSubBackBuffer();  // Always 0.
    (void)FlipScreenCore();                                        // A flip that cannot show waits for the next frame.
  }
  // Masking is off while the target changes, so that nothing is written back through the old plane.
  const int use_mask = g_MaskState.useMask;
  if (g_MaskState.bytes != nullptr)
    (void)SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
  const int old_face = s.renderTargetFace[0];
  const int old_mip = s.renderTargetMip[0];
  s.renderTarget[0] = value;
  s.renderTargetFace[0] = 0;
  s.renderTargetMip[0] = 0;
  const bool sized = value != kDrawTargetUnsizedA && value != kDrawTargetUnsizedB;
  // -1 keeps the size before, as an unsized target does.
  if (sized) (void)GetGraphDimensions(value, &s.drawScreenWidth, &s.drawScreenHeight);
  // Without room for the new size the mask planes are dropped; the target changes all the same.
  if (g_MaskState.created) (void)CreateMaskScreenBuffers(1, s.drawScreenWidth, s.drawScreenHeight);
  (void)Graphics_Hardware_UpdateDrawTargetAlpha();  // The state is sent again before the next draw.
  // A device that cannot bind the target draws elsewhere: that is reported, after the rest of the switch has been
  // made, so that the settings stay in one piece.
  int result = 0;
  if (Hardware()) {
    if (Graphics_Hardware_SetRenderTarget(value, old_face, old_mip, graph, old_graph, nullptr, nullptr) < 0)
      result = -1;
  } else {
    softDrawTarget = graph != nullptr ? &graph->softImage : &g_GraphicsSystem.softScreen;
  }
  // A target without a size of its own refuses the area and keeps the one before; the camera is reset all the
  // same, at the size kept. A device that refuses the area is the refusal reported already.
  (void)SetDrawClipArea(0, 0, s.drawScreenWidth, s.drawScreenHeight);
  (void)ResetCameraForDrawScreen();  // Each new draw target starts with the camera that matches it. Always 0.

  if (g_MaskState.bytes != nullptr) {
    (void)SetMaskScreenEnable(use_mask);  // -1 only without a mask screen, which then masks nothing.
  } else {
    // A plane that could not grow with the target is gone for now; the setting stays for the one made next.
    g_MaskState.useMask = use_mask;
  }
  // What follows only keeps the front screen shown (a timer or a timed present); the target has changed regardless.
  (void)Graphics_Hardware_SetDrawTargetPost(value);
  return result;
}

int GetDrawTarget() { return g_DrawSettings.renderTarget[0]; }

int GetBlendMode(int* mode, int* param) {
  if (mode) *mode = g_DrawSettings.blendMode;
  if (param) *param = g_DrawSettings.blendParam;
  return 0;
}

int GetAddColor(int* red, int* green, int* blue) {
  if (red) *red = g_DrawSettings.addColor[0];
  if (green) *green = g_DrawSettings.addColor[1];
  if (blue) *blue = g_DrawSettings.addColor[2];
  return 0;
}

int GetDrawClipArea(DrawRect* rect) {
  if (rect)
    *rect = {g_DrawSettings.drawArea[0], g_DrawSettings.drawArea[1], g_DrawSettings.drawArea[2],
             g_DrawSettings.drawArea[3]};
  return 0;
}

int GetNoHalfPixelOffsetFlag() { return g_GraphicsDeviceCaps.noHalfPixelOffset; }

int GetTransparentColor(int* red, int* green, int* blue) {
  if (GetScreenBitDepth() == 8) return -1;
  const uint32_t key = g_GraphCreationSettings.transparentColor;
  if (red) *red = static_cast<int>((key >> 16) & 0xFF);
  if (green) *green = static_cast<int>((key >> 8) & 0xFF);
  if (blue) *blue = static_cast<int>(key & 0xFF);
  return 0;
}

int ResetDrawSettings() {
  DRAWSETTINGS& s = g_DrawSettings;
  int requested[4];
  std::memcpy(requested, s.requestedDrawArea, sizeof requested);
  const bool had_add = s.addColor[0] != 0 || s.addColor[1] != 0 || s.addColor[2] != 0;
  const int double_precision = s.useDoublePrecision;
  s = DRAWSETTINGS{};
  ResetTransformState();
  std::memcpy(s.requestedDrawArea, requested, sizeof requested);
  s.useDoublePrecision = double_precision;
  std::fill(std::begin(s.addressModeU), std::end(s.addressModeU), kAddressClamp);
  std::fill(std::begin(s.addressModeV), std::end(s.addressModeV), kAddressClamp);
  std::fill(std::begin(s.addressModeW), std::end(s.addressModeW), kAddressClamp);
  s.blendGraph = -1;
  s.alphaTestMode = -1;
  s.zFunc3D = kZFuncLessEqual;
  s.zFunc2D = kZFuncLessEqual;
  s.fillMode = kFillSolid;
  s.drawZ = kDrawZ;
  s.maxAnisotropy = 1;
  g_GraphCreationSettings.bitDepth = 0;
  g_GraphCreationSettings.noOneBitAlpha = 0;
  imageLoadSettings.transparent_colour_enabled = 1;
  (void)MemImg_SetBlendMode(kBlendNone, 0);  // A store: always 0.
  // The record just cleared holds no white, so the white bright colour always reaches the drawing side: the
  // software renderer's copy may be stale from a start on a GPU, and the device's draw colour carries the blend
  // parameter as its alpha, which the blend just reset to none takes back to opaque.
  StoreBright(kWhite);
  // As in the setters: what a device refuses now it is given again from the stored values, and a batch that cannot
  // be drawn is lost either way.
  if (had_add && Hardware()) (void)Graphics_Hardware_SetAddColor(0, 0, 0);
  // Each fog value differs from the record just cleared, so all of them reach the device: the start that runs
  // this reset has given the new device fog of its own, whatever the settings held before.
  (void)FlushPendingDraws();
  s.fogMode = kFogLinear;
  s.fogColor = kFogWhite;
  s.fogStart = kFogStart;
  s.fogEnd = kFogEnd;
  if (Hardware()) {
    (void)Graphics_Hardware_SetFogMode(kFogLinear);
    (void)Graphics_Hardware_SetFogColor(kFogWhite);
    (void)Graphics_Hardware_SetFogStartEnd(kFogStart, kFogEnd);
  }
  g_MaskState.useMask = 1;
  g_MaskState.effective = 0;
  s.renderTarget[0] = kDrawTargetBackScreen;
  // Refused before graphics start only, or by a device that cannot bind the screen; either way the settings are
  // reset, which is this call's work.
  (void)SetDrawTarget(kDrawTargetFrontScreen);
  int width = 0;
  int height = 0;
  // -1 leaves the zeros: what is not there measures nothing.
  (void)GetGraphDimensions(s.renderTarget[0], &width, &height);
  (void)SetDrawClipArea(0, 0, width, height);  // The screen always has a size; a device's refusal as above.
  (void)CreateDefaultLight();                  // Without room for a light, drawing goes on unlit.
  MarkChanged();
  return 0;
}

int BackupDrawSettings(DRAWSETTINGSBACKUP* backup) {
  if (backup == nullptr) return -1;
  const DRAWSETTINGS& s = g_DrawSettings;
  DRAWSETTINGSBACKUP& b = *backup;
  b = DRAWSETTINGSBACKUP{};
  b.hardware = g_GraphicsSystem.started ? g_HardwareGraphicsReady : (g_GraphicsSystem.noHardware ? 0 : 1);
  b.background[0] = g_GraphicsSystem.backgroundRed;
  b.background[1] = g_GraphicsSystem.backgroundGreen;
  b.background[2] = g_GraphicsSystem.backgroundBlue;
  b.background[3] = g_GraphicsSystem.backgroundAlpha;
  b.blendMode = s.blendMode;
  b.blendParam = s.blendParam;
  b.drawMode = s.drawMode;
  b.waitVSync = GetVSyncWait();
  b.drawTarget = s.renderTarget[0];
  const TransformState& t = g_Transform;
  std::memcpy(b.viewMatrix, t.view.m, sizeof b.viewMatrix);
  std::memcpy(b.projectionMatrix, t.projection.m, sizeof b.projectionMatrix);
  std::memcpy(b.viewportMatrix, t.viewport.m, sizeof b.viewportMatrix);
  std::memcpy(b.worldMatrix, t.world.m, sizeof b.worldMatrix);
  b.projectionKind = t.mode;
  b.fieldOfView = t.fieldOfView;
  b.orthoSize = t.orthoSize;
  b.nearZ = t.nearZ;
  b.farZ = t.farZ;
  b.aspectFactor = t.aspectFactor;
  std::memcpy(b.projectionGiven, t.projectionSource.m, sizeof b.projectionGiven);
  std::memcpy(b.drawArea, s.drawArea, sizeof b.drawArea);
  std::memcpy(b.addressModeU, s.addressModeU, sizeof b.addressModeU);
  std::memcpy(b.addressModeV, s.addressModeV, sizeof b.addressModeV);
  std::memcpy(b.addressModeW, s.addressModeW, sizeof b.addressModeW);
  b.maxAnisotropy = s.maxAnisotropy;
  b.cullMode = s.cullMode;
  return 0;
}

int RestoreDrawSettings(const DRAWSETTINGSBACKUP* backup) {
  if (backup == nullptr) return -1;
  const DRAWSETTINGSBACKUP& b = *backup;
  DRAWSETTINGS& s = g_DrawSettings;
  g_GraphicsSystem.backgroundRed = b.background[0];
  g_GraphicsSystem.backgroundGreen = b.background[1];
  g_GraphicsSystem.backgroundBlue = b.background[2];
  g_GraphicsSystem.backgroundAlpha = b.background[3];
  g_GraphicsSystem.backgroundColorUsed = 1;       // The colour taken back is the one the borders are painted in.
  (void)SetBlendMode(b.blendMode, b.blendParam);  // The saved mode was taken once, so it is again.
  if (s.drawMode != b.drawMode) {
    s.drawMode = b.drawMode;
    MarkChanged();
    if (Hardware()) (void)Graphics_Hardware_SetDrawMode(b.drawMode);  // Applied again from the stored mode.
  }
  // The wait can change only before the library starts; afterwards the call refuses and nothing changes.
  (void)SetVSyncWait(b.waitVSync);  // -1 only after the library started.
  // A target that cannot be taken back (a graph deleted meanwhile, a device that refuses it) leaves the settings
  // other than saved: that is reported. Before the library starts there is no target to take.
  int result = 0;
  if (SetDrawTarget(b.drawTarget) != 0 && g_GraphicsSystem.started) result = -1;
  if (!g_GraphicsSystem.started) (void)SetUseHardwareDrawing(b.hardware);  // -1 only after the library started.
  if (SetDrawClipArea(b.drawArea[0], b.drawArea[1], b.drawArea[2], b.drawArea[3]) != 0) result = -1;
  const auto matrix = [](const double(&m)[4][4]) {
    Matrix4D out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
  };
  // Matrices are always taken.
  (void)SetWorldMatrixD(matrix(b.worldMatrix));
  (void)SetViewMatrixD(matrix(b.viewMatrix));
  TransformState& t = g_Transform;
  t.mode = b.projectionKind;
  t.fieldOfView = b.fieldOfView;
  t.orthoSize = b.orthoSize;
  t.projectionSource = matrix(b.projectionGiven);
  t.nearZ = b.nearZ;
  t.farZ = b.farZ;
  t.aspectFactor = b.aspectFactor;
  (void)RecalcProjectionMatrix();
  (void)SetViewportMatrixD(matrix(b.viewportMatrix));
  // Slots 0..15 are always taken.
  for (int i = 0; i < kSamplerSlotCount; ++i) (void)SetSamplerAddressModeUV(b.addressModeU[i], b.addressModeV[i], i);
  if (s.cullMode != b.cullMode) {
    s.cullMode = b.cullMode;
    MarkChanged();
  }
  if (s.maxAnisotropy != b.maxAnisotropy) {
    s.maxAnisotropy = b.maxAnisotropy;
    MarkChanged();
    (void)Graphics_Hardware_SetMaxAnisotropy(b.maxAnisotropy);  // Applied again from the stored value.
  }
  return result;
}

int Setup2DTransform() {
  if (!Hardware() || g_DrawSettings.transform2DActive) return 0;
  (void)FlushPendingDraws();  // A batch that cannot be drawn is lost either way; the projection changes all the same.
  g_DrawSettings.transform2DActive = 1;
  MarkTransformNotOnDevice();
  return Graphics_Hardware_ApplyProjection() < 0 ? -1 : 0;  // The device takes the 2D screen-space projection.
}

int ApplyFogEnableToDevice() { return Hardware() ? CallBackEndBody<&GraphicsBackEndInterface::ApplyFogEnable>() : 0; }

int FlushPendingDraws() {
  if (!Hardware()) return 0;
  const int result = Graphics_Hardware_FlushVertexBatch(0);
  // A model mesh waiting to be drawn must not see the state that follows either; one that fails is reported too.
  const int model = FlushPendingModelDraw();
  return result < 0 || model < 0 ? -1 : result;
}

void SetDrawSettingsModelHooks(const DrawSettingsModelHooks& hooks) { model_hooks = hooks; }

int FlushPendingModelDraw() { return model_hooks.flush_pending_draw ? model_hooks.flush_pending_draw() : 0; }

int ClipRect(DrawRect* rect, const DrawRect* clip) {
  DrawRect& r = *rect;
  const DrawRect& c = *clip;
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  const auto limit = [](int32_t& v, int32_t low, int32_t high) {
    if (v > high) {
      v = high;
    } else if (v < low) {
      v = low;
    }
  };
  limit(r.y2, c.y1, c.y2);
  limit(r.y1, c.y1, c.y2);
  limit(r.x2, c.x1, c.x2);
  limit(r.x1, c.x1, c.x2);
  return 0;
}

int ReserveDrawWorkBuffer(int index, int64_t size) {
  if (index < 0 || index >= kDrawWorkBufferCount || size < 0) return -1;
  if (g_WorkBuffers.size[index] >= size) return 0;
  void* grown = MemRealloc(g_WorkBuffers.block[index], static_cast<size_t>(size));
  if (grown == nullptr) return -1;  // The old buffer is still valid and still recorded.
  g_WorkBuffers.block[index] = grown;
  g_WorkBuffers.size[index] = size;
  return 0;
}

void* DrawWorkBuffer(int index) {
  if (index < 0 || index >= kDrawWorkBufferCount) return nullptr;
  return g_WorkBuffers.block[index];
}

int FreeDrawWorkBuffers() {
  for (int i = 0; i < kDrawWorkBufferCount; ++i) {
    if (g_WorkBuffers.block[i] != nullptr) MemFree(g_WorkBuffers.block[i]);
    g_WorkBuffers.block[i] = nullptr;
    g_WorkBuffers.size[i] = 0;
  }
  return 0;
}

namespace {

// One inverting pass over `rect`: a white box drawn with mode 3 at full strength. The box's result.
[[nodiscard]] int InvertPass(const DrawRect* rect) {
  if ((g_DrawSettings.brightColor & kWhite) != kWhite) StoreBright(kWhite);
  (void)SetBlendMode(kBlendSub, 255);  // A fixed code.
  const int result = Graphics_Hardware_DrawFillBox(rect->x1, rect->y1, rect->x2, rect->y2, GetColorCode(255, 255, 255));
  if (g_DrawSettings.brightColor != (g_SubBlendSaved.brightColor & kWhite)) StoreBright(g_SubBlendSaved.brightColor);
  return result;
}

}  // namespace

int SubBlendEmulation_Pre(const DrawRect* rect) {
  g_SubBlendSaved = {g_DrawSettings.brightColor, g_DrawSettings.blendParam};
  const int inverted = InvertPass(rect);
  (void)SetBlendMode(kBlendAddForSub, g_SubBlendSaved.blendParam);  // A fixed code.
  return inverted;
}

int SubBlendEmulation_Post(const DrawRect* rect) {
  const int inverted = InvertPass(rect);
  (void)SetBlendMode(kBlendSub, g_SubBlendSaved.blendParam);  // A fixed code.
  return inverted;
}

using Body = GraphicsBackEndInterface;

int Graphics_Hardware_UpdateDrawColor() { return CallBackEndBody<&Body::UpdateDrawColor>(); }
int Graphics_Hardware_SetAddColor(int red, int green, int blue) {
  return CallBackEndBody<&Body::SetAddColor>(red, green, blue);
}
int Graphics_Hardware_SetBlendGraph(void* graph, int type, const int* params) {
  return CallBackEndBody<&Body::SetBlendGraph>(graph, type, params);
}
int Graphics_Hardware_SetDrawArea(int x1, int y1, int x2, int y2) {
  return CallBackEndBody<&Body::SetDrawArea>(x1, y1, x2, y2);
}
int Graphics_Hardware_SetDrawMode(int mode) { return CallBackEndBody<&Body::SetDrawMode>(mode); }
int Graphics_Hardware_SetRenderTarget(int target, int oldFace, int oldMip, void* newGraph, void* oldGraph,
                                      void* newShadowMap, void* oldShadowMap) {
  return CallBackEndBody<&Body::SetRenderTarget>(target, oldFace, oldMip, newGraph, oldGraph, newShadowMap,
                                                 oldShadowMap);
}
int Graphics_Hardware_SetDrawTargetPost(int target) {
  // Each GPU back end keeps the front screen shown its own way; software drawing by this timer.
  if (g_ActiveGraphicsSystem != kGraphicsSoftware) return CallBackEndBody<&Body::SetDrawTargetPost>(target);
  if (target == kDrawTargetFrontScreen && g_WindowModuleState.main_window) StartFrontScreenFlipTimer();
  return 0;
}
int Graphics_Hardware_SetFogColor(uint32_t color) { return CallBackEndBody<&Body::SetFogColor>(color); }
int Graphics_Hardware_SetFogEnable(int on) { return CallBackEndBody<&Body::SetFogEnable>(on); }
int Graphics_Hardware_SetFogMode(int mode) { return CallBackEndBody<&Body::SetFogMode>(mode); }
int Graphics_Hardware_SetFogStartEnd(float start, float end) {
  return CallBackEndBody<&Body::SetFogStartEnd>(start, end);
}
int Graphics_Hardware_SetMaxAnisotropy(int value) { return CallBackEndBody<&Body::SetMaxAnisotropy>(value); }
int Graphics_Hardware_SetSamplerAddressMode(int u, int v, int sampler) {
  return CallBackEndBody<&Body::SetSamplerAddressMode>(u, v, sampler);
}
int Graphics_Hardware_ReapplyAllStates() { return CallBackEndBody<&Body::ReapplyAllStates>(); }

}  // namespace ReZev
