#pragma once

namespace ReZev {

/// 4 x 4 matrices stored row by row: element (r, c) is m[r][c]. Points are row vectors multiplied on the left
/// (v' = v x M), so a translation lies in row 3 and A x B applies A first. View and projection matrices are
/// left-handed, with depth 0 at the near plane and 1 at the far plane.
struct Matrix4 {
  float m[4][4];
};
struct Matrix4D {
  double m[4][4];
};
struct Vector3 {
  float x, y, z;
};
struct Vector3D {
  double x, y, z;
};
/// a x + b y + c z + d = 0, with (a, b, c) of length 1.
struct PlaneD {
  double a, b, c, d;
};

// Unless said otherwise these return 0, and `out` may be the same object as an input.
[[nodiscard]] int MatrixDoubleToFloat(Matrix4* out, const Matrix4D& in);
[[nodiscard]] int MatrixFloatToDouble(Matrix4D* out, const Matrix4& in);
[[nodiscard]] int SetMatrixIdentity(Matrix4* out);
[[nodiscard]] int SetMatrixIdentityDouble(Matrix4D* out);
/// -1, with `out` untouched, when the determinant lies strictly between -1e-7 and 1e-7.
[[nodiscard]] int InvertMatrixFloat(Matrix4* out, const Matrix4& in);
[[nodiscard]] int InvertMatrixDouble(Matrix4D* out, const Matrix4D& in);
/// a x b; a null `out` is left alone.
[[nodiscard]] int MultiplyMatrixFloat(Matrix4* out, const Matrix4& a, const Matrix4& b);
[[nodiscard]] int MultiplyMatrixDouble(Matrix4D* out, const Matrix4D& a, const Matrix4D& b);
[[nodiscard]] int TransposeMatrixFloat(Matrix4* out, const Matrix4& in);

[[nodiscard]] int MakeLookAtMatrixDouble(Matrix4D* out, const Vector3D& eye, const Vector3D& target,
                                         const Vector3D& up);
/// `aspect` is height over width; a negative one means that of the projection screen size (0.75 until set).
/// -1 when near and far are closer than 1e-4.
[[nodiscard]] int MakeOrthoMatrixDouble(Matrix4D* out, double view_height, double near_z, double far_z, double aspect);
/// -1 also when the sine of half the view angle is within 1e-4 of 0.
[[nodiscard]] int MakePerspectiveFovMatrixDouble(Matrix4D* out, double view_angle, double near_z, double far_z,
                                                 double aspect);
[[nodiscard]] int MakeViewportMatrixDouble(Matrix4D* out, double x, double y, double width, double height);
[[nodiscard]] int SetProjectionScreenSize(int width, int height);

/// A zero-length normal gives the plane (-1, -1, -1, -1).
[[nodiscard]] int MakePlaneDouble(PlaneD* out, const Vector3D& point, const Vector3D& normal);
/// (x, y, z, w) x M.
[[nodiscard]] int TransformVector4Double(Vector3D* out, double* out_w, const Vector3D& in, double in_w,
                                         const Matrix4D& matrix);
/// (x, y, z, 1) x M, without division by w.
[[nodiscard]] int TransformVector3(Vector3* out, const Vector3& in, const Matrix4& matrix);
/// (x, y, z) x the upper 3 x 3 of M.
[[nodiscard]] int TransformVector3NoTranslate(Vector3* out, const Vector3& in, const Matrix4& matrix);
/// (-1, -1, -1) when the squared length is below 1e-7.
[[nodiscard]] Vector3 NormalizeVector3(float x, float y, float z);
/// 0 when the squared length is below 1e-7.
[[nodiscard]] float GetVector3Length(float x, float y, float z);
[[nodiscard]] float DotVector3(const Vector3& a, const Vector3& b);
/// No guard: a zero vector gives non-finite components.
[[nodiscard]] int NormalizeVector3Double(Vector3D* out, const Vector3D& in);
[[nodiscard]] int CrossVector3Double(Vector3D* out, const Vector3D& a, const Vector3D& b);
[[nodiscard]] int SubVector3Double(Vector3D* out, const Vector3D& a, const Vector3D& b);

}  // namespace ReZev
