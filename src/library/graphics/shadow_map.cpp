#include "library/graphics/shadow_map.h"

#include <algorithm>
#include <iterator>

#include "library/filter/graph_filter.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/transform.h"

namespace ReZev {

ShadowMapState g_ShadowMaps{};

namespace {

constexpr float kDefaultAdjustDepth = 0.002f;
constexpr float kDefaultGradation = 0.0007f;
constexpr float kParallelLimit = 1e-7f;
constexpr float kFitStart = 1e8f;
constexpr float kDefaultDirection[3] = {0.0f, -1.0f, 0.0f};

[[nodiscard]] Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

[[nodiscard]] float SquaredLength(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Side, up and forward become the rotation's first three columns, so a point maps to (p.side, p.up, p.forward).
void ApplyLightDirection(SHADOWMAPDATA& map, const float (&direction)[3]) {
  const Vector3 forward = NormalizeVector3(direction[0], direction[1], direction[2]);
  Vector3 side = Cross({0.0f, 1.0f, 0.0f}, forward);
  if (SquaredLength(side) <= kParallelLimit) side = Cross({1.0f, 0.0f, 0.0f}, forward);
  Vector3 up = Cross(forward, side);
  side = NormalizeVector3(side.x, side.y, side.z);
  up = NormalizeVector3(up.x, up.y, up.z);
  Matrix4 rotation{};
  const Vector3 columns[3] = {side, up, forward};
  for (int c = 0; c < 3; ++c) {
    rotation.m[0][c] = columns[c].x;
    rotation.m[1][c] = columns[c].y;
    rotation.m[2][c] = columns[c].z;
  }
  rotation.m[3][3] = 1.0f;
  map.lightView = rotation;
  map.lightRotation = rotation;
  std::copy(std::begin(direction), std::end(direction), map.lightDirection);
}

// Puts back what drawing into `map` changed and ends that drawing. 0.
[[nodiscard]] int EndDrawingInto(SHADOWMAPDATA& map) {
  ShadowMapState& maps = g_ShadowMaps;
  const HandleValue handle = map.head.handle;
  map.drawing = 0;
  maps.drawingActive = 0;
  const ShadowMapSavedState& saved = map.saved;
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) {
    // A slot the device refuses stays as it was.
    (void)SetRenderTargetSlot(slot, saved.renderTarget[slot], saved.renderTargetFace[slot],
                              saved.renderTargetMip[slot]);
  }
  (void)SetMaskScreenEnable(saved.useMask);  // -1 only without a mask screen, which then masks nothing.
  (void)SetFogSwitch(saved.fogEnable);       // Never refused: the switch is stored as given.
  TransformState& t = g_Transform;
  t.cameraPosition = saved.cameraPosition;
  t.cameraTarget = saved.cameraTarget;
  t.cameraUp = saved.cameraUp;
  (void)SetViewMatrixD(saved.cameraView);  // Matrices are always taken.
  t.cameraView = saved.cameraView;
  (void)SetCameraScreenCenter(saved.screenCenterX, saved.screenCenterY);  // Matrices are always taken.
  t.mode = saved.projectionMode;
  t.nearZ = saved.nearZ;
  t.farZ = saved.farZ;
  t.aspectFactor = saved.aspectFactor;
  t.fieldOfView = saved.fieldOfView;
  t.orthoSize = saved.orthoSize;
  t.projectionSource = saved.projectionSource;
  (void)SetProjectionMatrix(saved.projectionSource);  // Matrices are always taken.
  (void)Graphics_Hardware_RefreshShaderSelection();   // The selection is made again before the next draw.
  // A map with a blur strength is softened in place over 8 pixels once it is drawn.
  if (map.blur > 0) {
    const double blur[] = {8, static_cast<double>(map.blur)};
    // A filter that cannot run leaves the picture as drawn.
    (void)ApplyGraphFilterInPlace(handle, kFilterGauss, blur);
  }
  return 0;
}

[[nodiscard]] int ShadowMapInitCallback(HANDLEHEAD* block) {
  auto* map = reinterpret_cast<SHADOWMAPDATA*>(block);
  map->width = map->height = -1;
  map->platform = &map->platformPart;
  map->adjustDepth = kDefaultAdjustDepth;
  map->blur = 0;
  map->gradation = kDefaultGradation;
  map->lightProjection.m[3][3] = 1.0f;
  map->lightRotation.m[3][3] = 1.0f;
  (void)MultiplyMatrixFloat(&map->lightViewProjection, map->lightView,
                            map->lightProjection);  // writes its output; 0 for a real one
  ApplyLightDirection(*map, kDefaultDirection);
  return 0;
}

[[nodiscard]] int ShadowMapDeleteCallback(HANDLEHEAD* block) {
  auto* map = reinterpret_cast<SHADOWMAPDATA*>(block);
  const HandleValue handle = block->handle;
  ShadowMapState& maps = g_ShadowMaps;
  for (HandleValue& used : maps.use) {
    if (used != handle) continue;
    --maps.useCount;
    used = 0;
    (void)Graphics_Hardware_ShadowMapSlotsChanged();  // The state is sent again before the next draw.
    Graphics_Hardware_ShadowMap_UploadMatrices();
    (void)RefreshLightsToDevice();  // Always 0: the lights are sent as they are.
    Graphics_Hardware_ShadowMap_UploadParams();
  }
  // Drawing into the map that goes ends on its own block, with the state it saved; always 0.
  if (map->drawing && maps.drawingActive && maps.drawingHandle == handle) (void)EndDrawingInto(*map);
  (void)Graphics_Hardware_ShadowMap_Release(map);  // Always 0.
  if (map->deleteNotify) *map->deleteNotify = 1;
  return 0;
}

}  // namespace

int RegisterShadowMapHandleType() {
  return RegisterGraphicsHandleType(kHandleTypeShadowMap, sizeof(SHADOWMAPDATA), kMaxShadowMapHandles,
                                    ShadowMapInitCallback, ShadowMapDeleteCallback, u"ShadowMap");
}

SHADOWMAPDATA* GetShadowMapData(HandleValue handle, int noWait) {
  return reinterpret_cast<SHADOWMAPDATA*>(LookupLoadedHandle(handle, kHandleTypeShadowMap, !noWait));
}

[[nodiscard]] int GetShadowMapDimensions(HandleValue handle, int* width, int* height) {
  const SHADOWMAPDATA* map = GetShadowMapData(handle);
  if (map == nullptr) return -1;
  if (width) *width = map->width;
  if (height) *height = map->height;
  return 0;
}

int SetShadowMapLightDirection(HandleValue handle, const float (&direction)[3], int noWait) {
  SHADOWMAPDATA* map = GetShadowMapData(handle, noWait);
  if (map == nullptr) return -1;
  ApplyLightDirection(*map, direction);
  if (map->drawing) FitShadowMapProjection(map);
  return 0;
}

void FitShadowMapProjection(SHADOWMAPDATA* map) {
  float low[3] = {kFitStart, kFitStart, kFitStart};
  float high[3] = {-kFitStart, -kFitStart, -kFitStart};
  for (const Vector3& corner : map->boxes[map->useFirstBox ? 0 : 1]) {
    Vector3 turned;
    (void)TransformVector3NoTranslate(&turned, corner, map->lightRotation);  // writes its output; 0 for a real one
    const float values[3] = {turned.x, turned.y, turned.z};
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], values[axis]);
      high[axis] = std::max(high[axis], values[axis]);
    }
  }
  map->lightView.m[3][0] = -(high[0] + low[0]) / 2;
  map->lightView.m[3][1] = -(high[1] + low[1]) / 2;
  map->lightView.m[3][2] = -low[2];
  map->lightProjection = Matrix4{};
  map->lightProjection.m[0][0] = 2 / (high[0] - low[0]);
  map->lightProjection.m[1][1] = 2 / (high[1] - low[1]);
  map->lightProjection.m[2][2] = 1 / (high[2] - low[2]);
  map->lightProjection.m[3][3] = 1;
  (void)MultiplyMatrixFloat(&map->lightViewProjection, map->lightView,
                            map->lightProjection);  // writes its output; 0 for a real one
  (void)SetViewMatrixF(map->lightView);             // Matrices are always taken.
  Matrix4D projection;
  (void)MatrixFloatToDouble(&projection, map->lightProjection);  // writes its output; 0 for a real one
  (void)SetProjectionMatrixUser(projection);                     // Matrices are always taken.
}

int EndShadowMapDraw() {
  ShadowMapState& maps = g_ShadowMaps;
  if (!maps.drawingActive) return -1;
  SHADOWMAPDATA* map = GetShadowMapData(maps.drawingHandle);
  if (map == nullptr || !map->drawing) {
    // The map it drew into is gone, and with it what was saved: drawing into it has ended all the same.
    maps.drawingActive = 0;
    return -1;
  }
  return EndDrawingInto(*map);
}

}  // namespace ReZev
