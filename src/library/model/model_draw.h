#pragma once

// Drawing one Model: movie textures brought up to date, inherited colours and visibility refreshed, frames outside
// the frustum dropped, meshes put in drawing order and handed to the active back end; and what both
// back ends share (semi-transparency, default textures, matrix conversions).

#include "library/base/matrix.h"
#include "library/model/model_state.h"
#include "library/model/model_types.h"

namespace ReZev {

/// 0 after drawing; -1 when the module is not initialised or the mesh-order buffer cannot be grown.
[[nodiscard]] int MV1_DrawModelMeshes(MODELHANDLE* model);
/// Refreshes a changed frame's subtree (mesh null), or one mesh (frame null).
void MV1_RefreshDrawColours(MODELFRAME* frame, MODELMESH* mesh);
/// 1 or 0 (cached until the next refresh); -1 for an invalid handle or mesh index.
[[nodiscard]] int MV1_IsMeshSemiTransparent(int model, int mesh);
/// The same for a mesh record.
[[nodiscard]] bool MV1_MeshIsSemiTransparent(MODELMESH* mesh);

/// Moves the shape meshes of frame `frame` from their base positions and normals by every shape of the frame: mode
/// 0 takes its own weight plus the attachments' values, mode 1 its own weight alone; other modes and weights below
/// 1e-7 (negative ones too) are skipped. With the Model's shapes off the base positions stay.
void MV1_MorphFrameMeshes(MODELHANDLE& model, int frame);

/// Morphs each frame of Model `handle` whose shapes changed since the last call and hands every tri-list of its
/// morphed meshes to `rewrite(model, mesh, list index)`, which writes the list's own vertices; 0, or -1 for an
/// invalid handle or before the module starts.
template <typename Rewrite>
[[nodiscard]] int MV1_RewriteMorphedLists(int handle, Rewrite&& rewrite) {
  if (!g_Model.initialised) return -1;
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base) return -1;
  if (!model->shapesNeedRefresh) return 0;
  model->shapesNeedRefresh = 0;
  const MODELBASEHANDLE& base = *model->base;
  for (int f = 0; f < base.frameCount; ++f) {
    MODELFRAME& frame = model->frames[f];
    if (base.frames[f].shapeCount <= 0 || !frame.shapesNeedRefresh) continue;
    frame.shapesNeedRefresh = 0;
    MV1_MorphFrameMeshes(*model, f);
    for (int m = 0; m < base.frames[f].meshCount; ++m) {
      MODELMESH& mesh = frame.meshes[m];
      if (!mesh.def->shapeMesh || !mesh.shapePositions) continue;
      for (int t = 0; t < mesh.def->triListCount; ++t) rewrite(*model, mesh, mesh.def->firstTriList + t);
    }
  }
  return 0;
}

/// -1 the stepped ramp, -2 the smooth ramp (each made on first call); -1 for any other value or on failure.
[[nodiscard]] int MV1_GetRampTexture(int which);
[[nodiscard]] int MV1_CreateSmoothRampGraph();
/// Makes the 8 x 8 white and black graphs, each whose slot holds none; 0 or -1.
[[nodiscard]] int MV1_CreateWhiteBlackTextures();
/// The white or black default graph, made when its slot holds none; -1 when it cannot be made.
[[nodiscard]] int MV1_WhiteTexture();
[[nodiscard]] int MV1_BlackTexture();

/// The deepest frame hierarchy walk: frames on the colour refresh's stack at once.
inline constexpr int kModelFrameStackDepth = 1024;

// Matrix conversions. A 3 x 4 matrix M becomes the row-vector 4 x 4 with element [r][c] = M[c][r] for c < 3.
MATRIX3X4* Matrix3x4DoubleToFloat(MATRIX3X4* out, const MATRIX3X4& in);
MATRIX3X4* Matrix4x4DoubleTo3x4(MATRIX3X4* out, const Matrix4D& in);
Matrix4* Matrix3x4FloatTo4x4(Matrix4* out, const MATRIX3X4& in);
/// Reads doubles when the double-precision setting is on.
Matrix4* Matrix3x4To4x4Float(Matrix4* out, const MATRIX3X4& in);
/// out = b applied after a, in doubles.
MATRIX3X4* MultiplyMatrix3x4Double(MATRIX3X4* out, const MATRIX3X4& a, const MATRIX3X4& b);
/// The 3 x 4 in floats, whichever precision it is kept in.
void MV1_Matrix3x4AsFloat(float out[3][4], const MATRIX3X4& in);

/// `ColorToFullValue`: the colour of the same hue and saturation at full brightness; white for grey and black.
void ColorToFullValue(float r, float g, float b, float* outR, float* outG, float* outB);

}  // namespace ReZev
