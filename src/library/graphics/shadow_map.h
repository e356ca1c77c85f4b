#pragma once
// Shadow maps: the light's camera fitted around a box of the world, and the save and restore of the draw state
// around drawing into one. Making a shadow map's device objects and starting to draw into it belong to the GPU
// back ends. Main thread only.
#include <cstdint>

#include "library/base/handle.h"
#include "library/base/matrix.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shaders.h"

namespace ReZev {

inline constexpr int kShadowMapUseSlots = 3;

/// What drawing into a shadow map changes, kept to be put back when it ends.
struct ShadowMapSavedState {
  int32_t renderTarget[kRenderTargetSlotCount];
  int32_t renderTargetFace[kRenderTargetSlotCount];
  int32_t renderTargetMip[kRenderTargetSlotCount];
  int32_t useMask;
  int32_t fogEnable;
  Vector3D cameraPosition, cameraTarget, cameraUp;
  Matrix4D cameraView;
  double screenCenterX, screenCenterY;
  int32_t projectionMode;
  double nearZ, farZ, aspectFactor, fieldOfView, orthoSize;
  Matrix4D projectionSource;
};

struct SHADOWMAPDATA {
  HANDLEHEAD head;
  int* deleteNotify;  // Receives 1 when the shadow map is deleted.
  int32_t useFirstBox;
  Vector3 boxes[2][8];                    // World boxes the light's projection is fitted around.
  int32_t width, height;                  // -1 until made.
  int32_t bitDepth;                       // 16, or anything else for 32.
  int32_t floatFlag;                      // 16-bit maps: a half-float channel in place of an integer one.
  int32_t formatIndex, depthFormatIndex;  // Chosen by the GPU back end when it makes the map.
  int32_t drawing;
  Matrix4 lightView, lightProjection, lightViewProjection;
  float adjustDepth;
  int32_t blur;  // 0: no blur after drawing.
  float gradation;
  float lightDirection[3];
  Matrix4 lightRotation;
  ShadowMapSavedState saved;
  PlatformPart* platform;
  PlatformPart platformPart;
};

/// Shadow-map drawing in progress, and the shadow maps chosen for drawing with shadows.
struct ShadowMapState {
  int drawingActive;
  HandleValue drawingHandle;
  HandleValue use[kShadowMapUseSlots];
  int useCount;
};
extern ShadowMapState g_ShadowMaps;

[[nodiscard]] int RegisterShadowMapHandleType();
/// Null for an invalid handle; without `noWait` a pending load is waited for.
[[nodiscard]] SHADOWMAPDATA* GetShadowMapData(HandleValue handle, int noWait = 0);
/// The light shines along `direction` (normalised here); refits the projection while drawing. 0 or -1.
[[nodiscard]] int SetShadowMapLightDirection(HandleValue handle, const float (&direction)[3], int noWait = 0);
/// Fits the light's orthographic projection around the selected box and makes it the current camera.
void FitShadowMapProjection(SHADOWMAPDATA* shadowMap);
/// Puts back the draw state saved when drawing into the shadow map began. -1 when no shadow-map drawing runs.
[[nodiscard]] int EndShadowMapDraw();

}  // namespace ReZev
