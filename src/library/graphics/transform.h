#pragma once
// The one set of 3D transforms: world, view, projection and viewport, their products and inverse, the view
// frustum, and the camera. Every change recomputes the products at once; with a GPU back end the new matrix goes
// to the device. Main thread only.
#include "library/base/matrix.h"

namespace ReZev {

/// Projection kinds.
enum ProjectionMode : int { kProjectionPerspective = 0, kProjectionOrtho = 1, kProjectionUser = 2 };

struct TransformState {
  Matrix4D world, view, projection, viewport;
  Matrix4 worldF, viewF, projectionF, viewportF;
  Matrix4D worldView, viewProjectionViewport;
  Matrix4D full, fullInverse;
  Matrix4 fullF, fullInverseF;
  int inverseValid, combinedValid;
  Matrix4D viewRotation;
  Matrix4 viewRotationF;
  Vector3D frustumCorners[8];
  PlaneD frustumPlanes[6];
  // The draw area's own viewport, which the back ends put after the projection of 2D and 3D drawing alike.
  Matrix4D drawAreaMatrix, drawAreaMatrixInverse;
  Matrix4 drawAreaMatrixF, drawAreaMatrixInverseF;
  int worldApplied, viewApplied, projectionApplied, textureTransformApplied;
  int textureTransformUse;
  Matrix4 textureTransform;  // The cached texture-coordinate transform.
  int setUp3D;
  // Projection parameters.
  int mode;
  double nearZ, farZ, aspectFactor, fieldOfView, orthoSize;
  Matrix4D projectionSource;
  // Camera.
  Vector3D cameraPosition, cameraTarget, cameraUp;
  Matrix4D cameraView;
  double screenCenterX, screenCenterY;
  int cameraByLookAt;
};
extern TransformState g_Transform;

/// The reset values: identity matrices, a 60-degree perspective from 10 to 10000, aspect factor 1.
void ResetTransformState();

[[nodiscard]] int SetWorldMatrixD(const Matrix4D& m);
[[nodiscard]] int SetWorldMatrixF(const Matrix4& m);
[[nodiscard]] int SetViewMatrixD(const Matrix4D& m);
[[nodiscard]] int SetViewMatrixF(const Matrix4& m);
[[nodiscard]] int SetProjectionMatrix(const Matrix4D& m);
[[nodiscard]] int SetViewportMatrixD(const Matrix4D& m);
[[nodiscard]] int SetProjectionMatrixUser(const Matrix4D& m);
[[nodiscard]] int RecalcProjectionMatrix();
/// Puts the cached matrices back on the device where it holds others; GPU drawing only.
[[nodiscard]] int Setup3DTransform(int skipWorld);
/// Set the device straight away without touching the cached matrices, which the next `Setup3DTransform` sends
/// again; model drawing uses them. `stage` -1 sets every texture stage.
[[nodiscard]] int SetWorldMatrixDirect(const Matrix4& m);
[[nodiscard]] int SetTextureTransformDirect(int use, const Matrix4& m, int stage);
inline constexpr int kAllTextureStages = -1;

/// (x, y, z) through the full transform, divided by w.
[[nodiscard]] Vector3D WorldToScreenPosD(const Vector3D& position);
/// The world point under screen (x, y) at depth 0..1; (-1, -1, -1) when the transform cannot be inverted.
[[nodiscard]] Vector3D ScreenToWorldPosD(double x, double y, double depth);
/// 1 when the box of eight corners is certainly outside the view frustum, else 0.
[[nodiscard]] int IsBoxOutsideViewFrustum(const Vector3 (&corners)[8]);

[[nodiscard]] int SetCameraLookAt(const Vector3D& position, const Vector3D& target, const Vector3D& up);
[[nodiscard]] int SetCameraLookAtF(const Vector3& position, const Vector3& target, const Vector3& up);
[[nodiscard]] int SetCameraScreenCenter(double x, double y);
/// Builds the draw-area matrix for the area (x1, y1, x2, y2) and marks the device's world and projection stale.
void SetDrawAreaMatrix(int x1, int y1, int x2, int y2);
/// The device holds the 2D screen-space projection: the cached world and projection must be sent again.
void MarkTransformNotOnDevice();
/// The camera that shows the plane z = 0 of the current draw screen one unit a pixel.
[[nodiscard]] int ResetCameraForDrawScreen();

}  // namespace ReZev
