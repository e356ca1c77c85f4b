/*
 * Builds, inverts, combines and applies 4 x 4 matrices for row vectors, with the vector and plane
 * arithmetic around them. Templates hold the work that float and double share, and the public
 * functions pass through to them. Results are complete before they are stored, which is what lets
 * an output be one of the inputs. The one shared state is the projection screen size, which the
 * two projection makers read when their aspect is negative, so it has to be set before them.
 */
#include "library/base/matrix.h"

#include <cmath>
#include <type_traits>

#include "library/base/sin_cos.h"

namespace ReZev {
namespace {

// Compared with the determinant, which shrinks with the cube of a uniform scale: 0.01 gives 1e-6
// and inverts, 0.004 gives 6.4e-8 and is refused.
constexpr double kSingularBound = 1e-7;
constexpr double kMinimumDepthRange = 1e-4;
constexpr double kMinimumHalfAngleSine = 1e-4;
constexpr double kZeroNormalBound = 1e-9;
// Bounds the squared length, so vectors shorter than about 0.000316 count as zero.
constexpr float kZeroVectorBound = 1e-7f;
constexpr double kDefaultAspect = 0.75;

struct ProjectionScreen {
  int width = 0, height = 0;
};
ProjectionScreen projection_screen;

// Height over width: 1920 x 1080 gives 0.5625. The cast comes before the division, since an
// integer quotient would be 0 here.
[[nodiscard]] double DefaultAspect() {
  const auto [width, height] = projection_screen;
  if (width == 0 || height == 0) return kDefaultAspect;
  return static_cast<double>(height) / width;
}

// Maps the element type to its matrix. T cannot be deduced through this nested type, so callers
// name it, as in Invert<float>.
template <typename T>
struct MatrixOf;
template <>
struct MatrixOf<float> {
  using Type = Matrix4;
};
template <>
struct MatrixOf<double> {
  using Type = Matrix4D;
};

// Inverts by cofactors: each element is a signed 3 x 3 minor times the reciprocal determinant. For
// the diagonal 2, 2, 2, 1, s0 is 4 and c5 is 2, so the determinant is 8 and the first element is 2
// * 2 / 8 = 0.5.
template <typename T>
[[nodiscard]] int Invert(typename MatrixOf<T>::Type* out, const typename MatrixOf<T>::Type& in) {
  const auto& m = in.m;
  // The 2 x 2 determinants of the top two rows and of the bottom two; every cofactor is built from them.
  const T s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const T s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const T s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const T s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const T s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const T s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const T c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const T c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const T c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const T c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const T c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const T c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  const T determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant > -kSingularBound && determinant < kSingularBound) return -1;

  const T r = T{1} / determinant;
  // Built apart from the output, because `in` may be the same object and every element still reads
  // it.
  const typename MatrixOf<T>::Type result{{
      {(m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * r, (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * r,
       (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * r, (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * r},
      {(-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * r, (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * r,
       (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * r, (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * r},
      {(m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * r, (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * r,
       (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * r, (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * r},
      {(-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * r, (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * r,
       (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * r, (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * r},
  }};
  *out = result;
  return 0;
}

template <typename M>
[[nodiscard]] int Multiply(M* out, const M& a, const M& b) {
  if (!out) return 0;
  // A local product keeps both inputs intact while rows are summed. With a scale of 2 as a and a
  // shift of 5 as b, x = 1 becomes 1 * 2 + 5 = 7.
  M product;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      product.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    }
  }
  *out = product;
  return 0;
}

template <typename M>
[[nodiscard]] int Identity(M* out) {
  *out = M{};
  for (int i = 0; i < 4; ++i) out->m[i][i] = 1;
  return 0;
}

template <typename To, typename From>
[[nodiscard]] int Convert(To* out, const From& in) {
  To result;
  for (int r = 0; r < 4; ++r) {
    // decltype of an indexed element is a reference, so it is stripped to make the cast a plain
    // value conversion.
    for (int c = 0; c < 4; ++c) result.m[r][c] = static_cast<std::remove_cvref_t<decltype(result.m[r][c])>>(in.m[r][c]);
  }
  *out = result;
  return 0;
}

[[nodiscard]] double Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The order of the operands sets the sign: x cross y is +z, y cross x is -z.
[[nodiscard]] Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Needs a non-zero vector, as 0 / 0 gives NaN.
[[nodiscard]] Vector3D Normalized(const Vector3D& v) {
  const double length = std::sqrt(Dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

int MatrixDoubleToFloat(Matrix4* out, const Matrix4D& in) { return Convert(out, in); }
int MatrixFloatToDouble(Matrix4D* out, const Matrix4& in) { return Convert(out, in); }
int SetMatrixIdentity(Matrix4* out) { return Identity(out); }
int SetMatrixIdentityDouble(Matrix4D* out) { return Identity(out); }
int InvertMatrixFloat(Matrix4* out, const Matrix4& in) { return Invert<float>(out, in); }
int InvertMatrixDouble(Matrix4D* out, const Matrix4D& in) { return Invert<double>(out, in); }
int MultiplyMatrixFloat(Matrix4* out, const Matrix4& a, const Matrix4& b) { return Multiply(out, a, b); }
int MultiplyMatrixDouble(Matrix4D* out, const Matrix4D& a, const Matrix4D& b) { return Multiply(out, a, b); }

int TransposeMatrixFloat(Matrix4* out, const Matrix4& in) {
  Matrix4 result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) result.m[c][r] = in.m[r][c];
  }
  *out = result;
  return 0;
}

// The view axes fill the columns and the last row moves the eye to the origin. An eye at (0, 0,
// -5) looking at the origin with up (0, 1, 0) gives the last row (0, 0, 5, 1), so the target lands
// at depth 5. The eye must differ from the target and `up` must not be parallel to the view
// direction, or an axis has no length to divide by.
int MakeLookAtMatrixDouble(Matrix4D* out, const Vector3D& eye, const Vector3D& target, const Vector3D& up) {
  const Vector3D z0{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const Vector3D x0 = Cross(up, z0);
  const Vector3D y0 = Cross(z0, x0);
  const Vector3D x = Normalized(x0), y = Normalized(y0), z = Normalized(z0);
  *out = {{
      {x.x, y.x, z.x, 0},
      {x.y, y.y, z.y, 0},
      {x.z, y.z, z.z, 0},
      {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1},
  }};
  return 0;
}

int MakeOrthoMatrixDouble(Matrix4D* out, double view_height, double near_z, double far_z, double aspect) {
  if (aspect < 0) aspect = DefaultAspect();
  if (std::fabs(near_z - far_z) < kMinimumDepthRange) return -1;
  *out = Matrix4D{};
  // The view width is height over aspect: 480 / 0.75 = 640, so x = 320 maps to 1.
  out->m[0][0] = 2 / (view_height / aspect);
  out->m[1][1] = 2 / view_height;
  out->m[2][2] = 1 / (far_z - near_z);
  // Shifts the near plane to depth 0: with near 10 and far 110, z = 10 gives 0.1 - 0.1 = 0 and z =
  // 110 gives 1.1 - 0.1 = 1.
  out->m[3][2] = near_z / (near_z - far_z);
  out->m[3][3] = 1;
  return 0;
}

int MakePerspectiveFovMatrixDouble(Matrix4D* out, double view_angle, double near_z, double far_z, double aspect) {
  if (aspect < 0) aspect = DefaultAspect();
  double sine, cosine;
  SinCosExactDouble(view_angle * 0.5, &sine, &cosine);
  // Both values become divisors below, so they are tested first, before the output is touched.
  if (std::fabs(far_z - near_z) < kMinimumDepthRange || std::fabs(sine) < kMinimumHalfAngleSine) return -1;
  const double y_scale = cosine / sine;
  const double q = far_z / (far_z - near_z);
  *out = Matrix4D{};
  out->m[0][0] = y_scale * aspect;
  out->m[1][1] = y_scale;
  out->m[2][2] = q;
  // Copies z into w for the later division. With near 1 and far 101, q is 1.01: z = 101 gives
  // (102.01 - 1.01) / 101 = 1, and z = 1 gives 0.
  out->m[2][3] = 1;
  out->m[3][2] = -q * near_z;
  return 0;
}

// Here x and y are the centre of the viewport, not its corner: width 640 with x = 320 maps -1 to 0
// and 1 to 640. The negative height scale turns y downwards, and depth passes unchanged.
int MakeViewportMatrixDouble(Matrix4D* out, double x, double y, double width, double height) {
  *out = Matrix4D{};
  out->m[0][0] = width * 0.5;
  out->m[1][1] = height * -0.5;
  out->m[2][2] = 1;
  out->m[3][3] = 1;
  out->m[3][0] = x;
  out->m[3][1] = y;
  return 0;
}

// Affects only matrices made afterwards; a zero in either dimension brings back the default
// aspect.
int SetProjectionScreenSize(int width, int height) {
  projection_screen = {width, height};
  return 0;
}

int MakePlaneDouble(PlaneD* out, const Vector3D& point, const Vector3D& normal) {
  const double squared = Dot(normal, normal);
  // This case also returns 0, so a caller can recognise it only by the plane's values.
  if (squared < kZeroNormalBound) {
    *out = {-1, -1, -1, -1};
    return 0;
  }
  const double length = std::sqrt(squared);
  const Vector3D unit{normal.x / length, normal.y / length, normal.z / length};
  *out = {unit.x, unit.y, unit.z, -Dot(point, unit)};
  // The point satisfies the equation: point (0, 5, 0) with normal (0, 2, 0) gives (0, 1, 0, -5).
  return 0;
}

// No division by w takes place; after a perspective matrix the caller divides by `out_w` itself.
int TransformVector4Double(Vector3D* out, double* out_w, const Vector3D& in, double in_w, const Matrix4D& matrix) {
  const auto& m = matrix.m;
  double result[4];
  for (int c = 0; c < 4; ++c) result[c] = in.x * m[0][c] + in.y * m[1][c] + in.z * m[2][c] + in_w * m[3][c];
  *out = {result[0], result[1], result[2]};
  *out_w = result[3];
  return 0;
}

// Takes w as 1 and ignores the matrix's last column, so it suits affine matrices, not perspective
// ones.
int TransformVector3(Vector3* out, const Vector3& in, const Matrix4& matrix) {
  const auto& m = matrix.m;
  *out = {in.x * m[0][0] + in.y * m[1][0] + in.z * m[2][0] + m[3][0],
          in.x * m[0][1] + in.y * m[1][1] + in.z * m[2][1] + m[3][1],
          in.x * m[0][2] + in.y * m[1][2] + in.z * m[2][2] + m[3][2]};
  return 0;
}

// For directions: row 3 is left out, so moving an object does not change them.
int TransformVector3NoTranslate(Vector3* out, const Vector3& in, const Matrix4& matrix) {
  const auto& m = matrix.m;
  *out = {in.x * m[0][0] + in.y * m[1][0] + in.z * m[2][0], in.x * m[0][1] + in.y * m[1][1] + in.z * m[2][1],
          in.x * m[0][2] + in.y * m[1][2] + in.z * m[2][2]};
  return 0;
}

Vector3 NormalizeVector3(float x, float y, float z) {
  const float squared = x * x + y * y + z * z;
  // The fallback is not of unit length. A vector (0.0003, 0, 0) has the square 9e-8 and takes it,
  // while 0.0004 is normalised.
  if (squared < kZeroVectorBound) return {-1, -1, -1};
  const float length = std::sqrt(squared);
  return {x / length, y / length, z / length};
}

float GetVector3Length(float x, float y, float z) {
  const float squared = x * x + y * y + z * z;
  // Shares its bound with NormalizeVector3, so a length of 0 marks the inputs for which that
  // function gives its fallback.
  return squared < kZeroVectorBound ? 0.0f : std::sqrt(squared);
}

float DotVector3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int NormalizeVector3Double(Vector3D* out, const Vector3D& in) {
  *out = Normalized(in);
  return 0;
}

int CrossVector3Double(Vector3D* out, const Vector3D& a, const Vector3D& b) {
  *out = Cross(a, b);
  return 0;
}

// The result points from b to a.
int SubVector3Double(Vector3D* out, const Vector3D& a, const Vector3D& b) {
  *out = {a.x - b.x, a.y - b.y, a.z - b.z};
  return 0;
}

}  // namespace ReZev
