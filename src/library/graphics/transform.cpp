#include "library/graphics/transform.h"

#include <initializer_list>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

TransformState g_Transform{};

namespace {

constexpr double kDefaultNear = 10.0;
constexpr double kDefaultFar = 10000.0;
constexpr double kDefaultFieldOfView = 1.0471975803375244;  // 60 degrees, as a float holds it.
constexpr double kTan30 = 0.57735026;
constexpr double kCameraFarMargin = 20000.0;

[[nodiscard]] bool Hardware() { return g_HardwareGraphicsReady != 0; }

// A batch that cannot be drawn before a matrix changes is lost either way; the matrix changes all the same. Every
// flush of this file goes on for that reason.

void Changed() {
  (void)FlushPendingDraws();
  g_Transform.combinedValid = 0;
}

[[nodiscard]] Vector3D Sub(const Vector3D& a, const Vector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
[[nodiscard]] Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  Vector3D out;
  (void)CrossVector3Double(&out, a, b);  // writes its output; 0 for a real one
  return out;
}

void RecalcCombinedMatrices() {
  TransformState& t = g_Transform;
  if (t.combinedValid) return;
  Matrix4D view_projection;
  // writes its output; 0 for a real one
  (void)MultiplyMatrixDouble(&t.worldView, t.world, t.view);
  (void)MultiplyMatrixDouble(&view_projection, t.view, t.projection);
  (void)MultiplyMatrixDouble(&t.viewProjectionViewport, view_projection, t.viewport);
  // writes its output; 0 for a real one
  (void)MultiplyMatrixDouble(&t.full, t.world, t.viewProjectionViewport);
  (void)MatrixDoubleToFloat(&t.fullF, t.full);
  t.viewRotation = Matrix4D{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) t.viewRotation.m[r][c] = t.view.m[c][r];
  }
  (void)MatrixDoubleToFloat(&t.viewRotationF, t.viewRotation);  // writes its output; 0 for a real one
  t.combinedValid = 1;
  t.inverseValid = 0;
  const float* a = g_DrawSettings.drawAreaF;
  if (a[0] == a[2] || a[1] == a[3]) {
    for (auto& c : t.frustumCorners) c = {};
    for (auto& p : t.frustumPlanes) p = {};
    return;
  }
  const double xs[2] = {a[0], a[2]};
  const double ys[2] = {a[1], a[3]};
  for (int i = 0; i < 8; ++i) t.frustumCorners[i] = ScreenToWorldPosD(xs[i & 1], ys[(i >> 1) & 1], i >> 2);
  const Vector3D* c = t.frustumCorners;
  // writes its output; 0 for a real one
  (void)MakePlaneDouble(&t.frustumPlanes[0], c[0], Cross(Sub(c[4], c[0]), Sub(c[2], c[0])));
  (void)MakePlaneDouble(&t.frustumPlanes[1], c[1], Cross(Sub(c[3], c[1]), Sub(c[5], c[1])));
  (void)MakePlaneDouble(&t.frustumPlanes[2], c[2], Cross(Sub(c[6], c[2]), Sub(c[3], c[2])));
  (void)MakePlaneDouble(&t.frustumPlanes[3], c[0], Cross(Sub(c[1], c[0]), Sub(c[4], c[0])));
  (void)MakePlaneDouble(&t.frustumPlanes[4], c[0], Cross(Sub(c[2], c[0]), Sub(c[1], c[0])));
  (void)MakePlaneDouble(&t.frustumPlanes[5], c[4], Cross(Sub(c[5], c[4]), Sub(c[6], c[4])));
}

}  // namespace

void ResetTransformState() {
  TransformState& t = g_Transform;
  t = TransformState{};
  for (Matrix4D* m : {&t.world, &t.view, &t.projection, &t.viewport, &t.projectionSource, &t.cameraView}) {
    (void)SetMatrixIdentityDouble(m);  // writes its output; 0 for a real one
  }
  for (Matrix4* m : {&t.worldF, &t.viewF, &t.projectionF, &t.viewportF, &t.textureTransform})
    (void)SetMatrixIdentity(m);  // writes its output; 0 for a real one
  t.mode = kProjectionPerspective;
  t.nearZ = kDefaultNear;
  t.farZ = kDefaultFar;
  t.aspectFactor = 1.0;
  t.fieldOfView = kDefaultFieldOfView;
  t.orthoSize = 1.0;
  RecalcCombinedMatrices();
}

void SetDrawAreaMatrix(int x1, int y1, int x2, int y2) {
  TransformState& t = g_Transform;
  (void)MakeViewportMatrixDouble(&t.drawAreaMatrix, (x2 - x1) / 2.0 + x1, (y2 - y1) / 2.0 + y1, x2 - x1,
                                 y2 - y1);  // writes its output; 0 for a real one
  (void)InvertMatrixDouble(&t.drawAreaMatrixInverse,
                           t.drawAreaMatrix);  // writes its output; a singular matrix gives the identity
  // writes its output; 0 for a real one
  (void)MatrixDoubleToFloat(&t.drawAreaMatrixF, t.drawAreaMatrix);
  (void)MatrixDoubleToFloat(&t.drawAreaMatrixInverseF, t.drawAreaMatrixInverse);
  MarkTransformNotOnDevice();
}

void MarkTransformNotOnDevice() {
  g_Transform.worldApplied = 0;
  g_Transform.projectionApplied = 0;
  g_Transform.setUp3D = 0;
}

int SetWorldMatrixD(const Matrix4D& m) {
  Changed();
  g_Transform.world = m;
  (void)MatrixDoubleToFloat(&g_Transform.worldF, m);  // writes its output; 0 for a real one
  RecalcCombinedMatrices();
  if (Hardware()) {
    (void)Graphics_Hardware_ApplyWorldMatrix(g_Transform.worldF);  // The state is sent again before the next draw.
    g_Transform.worldApplied = 1;
  }
  return 0;
}

int SetWorldMatrixF(const Matrix4& m) {
  Matrix4D d;
  (void)MatrixFloatToDouble(&d, m);  // writes its output; 0 for a real one
  return SetWorldMatrixD(d);
}

int SetViewMatrixD(const Matrix4D& m) {
  Changed();
  g_Transform.view = m;
  (void)MatrixDoubleToFloat(&g_Transform.viewF, m);  // writes its output; 0 for a real one
  RecalcCombinedMatrices();
  if (Hardware()) {
    (void)Graphics_Hardware_ApplyViewMatrix(g_Transform.viewF);  // The state is sent again before the next draw.
    g_Transform.viewApplied = 1;
  }
  return 0;
}

int SetViewMatrixF(const Matrix4& m) {
  Matrix4D d;
  (void)MatrixFloatToDouble(&d, m);  // writes its output; 0 for a real one
  return SetViewMatrixD(d);
}

int SetProjectionMatrix(const Matrix4D& m) {
  Changed();
  g_Transform.projection = m;
  (void)MatrixDoubleToFloat(&g_Transform.projectionF, m);  // writes its output; 0 for a real one
  RecalcCombinedMatrices();
  if (Hardware()) {
    (void)FlushPendingDraws();
    g_DrawSettings.transform2DActive = 0;
    g_Transform.projectionApplied = 1;
    (void)Graphics_Hardware_ApplyProjection();  // The state is sent again before the next draw.
  }
  return 0;
}

int SetViewportMatrixD(const Matrix4D& m) {
  Changed();
  g_Transform.viewport = m;
  (void)MatrixDoubleToFloat(&g_Transform.viewportF, m);  // writes its output; 0 for a real one
  RecalcCombinedMatrices();
  if (Hardware()) {
    (void)Graphics_Hardware_ApplyProjection();  // The state is sent again before the next draw.
    g_Transform.projectionApplied = 1;          // What was just sent is the projection.
  }
  return 0;
}

int SetProjectionMatrixUser(const Matrix4D& m) {
  g_Transform.mode = kProjectionUser;
  g_Transform.projectionSource = m;
  return RecalcProjectionMatrix();
}

int RecalcProjectionMatrix() {
  TransformState& t = g_Transform;
  const DRAWSETTINGS& s = g_DrawSettings;
  const double aspect = t.mode == kProjectionUser || s.drawScreenWidth == 0
                            ? 1.0
                            : static_cast<double>(s.drawScreenHeight) / s.drawScreenWidth * t.aspectFactor;
  if (t.mode == kProjectionPerspective) {
    (void)MakePerspectiveFovMatrixDouble(&t.projectionSource, t.fieldOfView, t.nearZ, t.farZ,
                                         aspect);  // A degenerate range keeps the last good projection.
  } else if (t.mode == kProjectionOrtho) {
    (void)MakeOrthoMatrixDouble(&t.projectionSource, t.orthoSize, t.nearZ, t.farZ, aspect);  // Likewise.
  }
  return SetProjectionMatrix(t.projectionSource);
}

int Setup3DTransform(int skipWorld) {
  TransformState& t = g_Transform;
  if (!Hardware() || t.setUp3D) return 0;
  if (!t.worldApplied && !skipWorld) {
    (void)Graphics_Hardware_ApplyWorldMatrix(t.worldF);  // The state is sent again before the next draw.
    t.worldApplied = 1;
  }
  if (!t.viewApplied) {
    (void)Graphics_Hardware_ApplyViewMatrix(t.viewF);  // The state is sent again before the next draw.
    t.viewApplied = 1;
  }
  if (!t.projectionApplied) {
    (void)FlushPendingDraws();
    g_DrawSettings.transform2DActive = 0;
    t.projectionApplied = 1;
    (void)Graphics_Hardware_ApplyProjection();  // The state is sent again before the next draw.
  }
  if (!t.textureTransformApplied) {
    // The state is sent again before the next draw.
    (void)Graphics_Hardware_SetTextureTransform(t.textureTransformUse, t.textureTransform, kAllTextureStages);
    t.textureTransformApplied = 1;
  }
  t.setUp3D = t.worldApplied == 1 ? 1 : 0;
  return 0;
}

int SetWorldMatrixDirect(const Matrix4& m) {
  (void)FlushPendingDraws();
  (void)Graphics_Hardware_SetWorldMatrixDirect(m);  // The state is sent again before the next draw.
  // The device now holds another world than the cached one: the next 3D set-up puts it back.
  g_Transform.worldApplied = 0;
  g_Transform.setUp3D = 0;
  return 0;
}

int SetTextureTransformDirect(int use, const Matrix4& m, int stage) {
  (void)FlushPendingDraws();
  (void)Graphics_Hardware_SetTextureTransform(use, m, stage);  // The state is sent again before the next draw.
  g_Transform.textureTransformApplied = 0;
  g_Transform.setUp3D = 0;
  return 0;
}

Vector3D WorldToScreenPosD(const Vector3D& position) {
  RecalcCombinedMatrices();
  Vector3D out;
  double w = 1.0;
  (void)TransformVector4Double(&out, &w, position, 1.0, g_Transform.full);  // writes its output; 0 for a real one
  return {out.x / w, out.y / w, out.z / w};
}

Vector3D ScreenToWorldPosD(double x, double y, double depth) {
  TransformState& t = g_Transform;
  if (!t.inverseValid) {
    if (InvertMatrixDouble(&t.fullInverse, t.full) != 0) return {-1.0, -1.0, -1.0};
    (void)MatrixDoubleToFloat(&t.fullInverseF, t.fullInverse);  // writes its output; 0 for a real one
    t.inverseValid = 1;
  }
  Vector3D out;
  double w = 1.0;
  (void)TransformVector4Double(&out, &w, {x, y, depth}, 1.0, t.fullInverse);  // writes its output; 0 for a real one
  return {out.x / w, out.y / w, out.z / w};
}

int IsBoxOutsideViewFrustum(const Vector3 (&corners)[8]) {
  RecalcCombinedMatrices();
  static constexpr int kPlaneBits[6] = {2, 1, 8, 4, 0x20, 0x10};
  int all = 0x3F;
  for (const Vector3& p : corners) {
    int code = 0;
    for (int i = 0; i < 6; ++i) {
      const PlaneD& plane = g_Transform.frustumPlanes[i];
      if (plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d < 0) code |= kPlaneBits[i];
    }
    if (code == 0) return 0;
    all &= code;
  }
  return all != 0 ? 1 : 0;
}

int SetCameraLookAt(const Vector3D& position, const Vector3D& target, const Vector3D& up) {
  TransformState& t = g_Transform;
  t.cameraPosition = position;
  t.cameraTarget = target;
  t.cameraByLookAt = 1;
  const Vector3D forward = Sub(target, position);
  const Vector3D side = Cross(forward, up);
  (void)NormalizeVector3Double(&t.cameraUp, Cross(side, forward));  // writes its output; 0 for a real one
  Matrix4D view;
  (void)MakeLookAtMatrixDouble(&view, position, target, t.cameraUp);  // writes its output; 0 for a real one
  (void)SetViewMatrixD(view);                                         // Matrices are always taken.
  t.cameraView = view;
  return 0;
}

int SetCameraLookAtF(const Vector3& position, const Vector3& target, const Vector3& up) {
  return SetCameraLookAt({position.x, position.y, position.z}, {target.x, target.y, target.z}, {up.x, up.y, up.z});
}

int SetCameraScreenCenter(double x, double y) {
  g_Transform.screenCenterX = x;
  g_Transform.screenCenterY = y;
  Matrix4D viewport;
  (void)MakeViewportMatrixDouble(&viewport, x, y, g_DrawSettings.drawScreenWidth,
                                 g_DrawSettings.drawScreenHeight);  // writes its output; 0 for a real one
  return SetViewportMatrixD(viewport);
}

int ResetCameraForDrawScreen() {
  TransformState& t = g_Transform;
  const int w = g_DrawSettings.drawScreenWidth;
  const int h = g_DrawSettings.drawScreenHeight;
  // A new draw screen is drawn on whole. The area is refused only on a target without a size, whose area stays.
  (void)SetDrawClipArea(0, 0, w, h);
  t.aspectFactor = 1.0;
  // Matrices are always taken.
  (void)RecalcProjectionMatrix();
  Matrix4 identity;
  (void)SetMatrixIdentity(&identity);  // writes its output; 0 for a real one
  (void)SetWorldMatrixF(identity);
  (void)SetCameraScreenCenter(w * 0.5, h * 0.5);
  const double d = (h / 2) / kTan30;
  (void)SetCameraLookAtF({static_cast<float>(w * 0.5), static_cast<float>(h * 0.5), static_cast<float>(-d)},
                         {static_cast<float>(w * 0.5), static_cast<float>(h * 0.5), static_cast<float>(-d + 1)},
                         {0.0f, 1.0f, 0.0f});
  t.mode = kProjectionPerspective;
  t.fieldOfView = kDefaultFieldOfView;
  (void)RecalcProjectionMatrix();
  t.nearZ = d * 0.1;
  t.farZ = d + kCameraFarMargin;
  return RecalcProjectionMatrix();
}

}  // namespace ReZev
