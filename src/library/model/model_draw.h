#pragma once

// Drawing one Model: movie textures brought up to date, inherited colours and visibility refreshed, frames outside
// the frustum dropped, meshes put in drawing order and handed to the active back end; and what both
// back ends share (semi-transparency, default textures, matrix conversions).

#include "library/base/matrix.h"
#include "library/model/model_state.h"
#include "library/model/model_types.h"

namespace ReZev {

struct GRAPHTEXTILE;

/// 0 after drawing; -1 when the module is not initialised or the mesh-order buffer cannot be grown.
[[nodiscard]] int MV1_DrawModelMeshes(MODELHANDLE* model);
/// Refreshes a changed frame's subtree (mesh null), or one mesh (frame null); given both, the frame's subtree when
/// the frame is changed, else the mesh alone.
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

/// The device states of a GPU back end that the begin of a model draw sets, each through the back end's state cache.
/// `beginScene` and `setShadeMode` may be null where the back end has none; `forgetDrawMode` sets the back end's
/// cached draw mode to 3 and its alpha test of ordinary drawing to the default (-1, 0) and marks its state changed.
inline constexpr int kModelShadeGouraud = 2;
inline constexpr int kModelFillWireframe = 2, kModelFillSolid = 3;
struct ModelDrawStates {
  void (*beginScene)();
  int (*setZEnable)(int enable);
  int (*setZWriteEnable)(int enable);
  int (*setZFunc)(int function);
  int (*setDepthBias)(int bias);
  int (*setShadeMode)(int mode);
  int (*setMaxAnisotropy)(int value, int sampler);
  int (*setFillMode)(int mode);  // 2 wireframe, 3 solid.
  void (*forgetDrawMode)();
};
/// The begin of a Model's draw that both GPU back ends share: the mask screen's bracket opened over the draw area
/// (it stays open until the flip closes it), what was batched drawn, the lights sent and the identity-world mark
/// cleared; then the Model's depth, fog, anisotropy and fill settings; then the graphics core's 3D transform put up
/// and marked not current, so that ordinary 3D drawing after the model sends its own matrices again, and the
/// back end's ordinary draw mode and alpha test forgotten, so that the next ordinary draw sets them again.
void MV1_BeginModelDraw(const MODELHANDLE& model, const ModelDrawStates& states);

/// A 3 x 4 matrix as the GPU takes it: in floats, or, in double precision without shadow maps, multiplied by the
/// view in doubles so that the GPU sees small numbers however far the scene lies from the origin; `viewReplaced` is
/// then set, and the draw puts an identity view on the device.
void MV1_CameraRelativeRows(const MATRIX3X4& matrix, bool shadowMaps, float out[3][4], bool* viewReplaced);
/// One of the three shadow-map slots of the draw settings holds a handle.
[[nodiscard]] bool MV1_ShadowMapsSet();
/// Shadow maps are in use in double precision: the matrices then stay in world space.
[[nodiscard]] bool MV1_DoublePrecisionShadowMaps();

/// The first texture tile of graph `graph`, whose texture a model stage binds; null for a graph without one.
[[nodiscard]] const GRAPHTEXTILE* MV1_GraphFirstTile(HandleValue graph);
/// The graph a texture slot draws with: the caller's graph when one is set, else the slot's own, else its
/// definition's; -1 without a definition.
[[nodiscard]] HandleValue MV1_SlotGraph(const MODELTEXTURE& slot);
/// The definition of the mesh's diffuse texture, or null when the material has none or names no slot of the Model.
[[nodiscard]] const MODELTEXTUREDEF* MV1_DiffuseTextureDef(const MODELMESH& mesh);
/// The mesh's blend mode: 0 while a shadow map is drawn, else its override or, at -1, the material's.
[[nodiscard]] int MV1_MeshBlendMode(const MODELMESH& mesh);
/// The mesh's blend parameter: its override or, at -1, the material's.
[[nodiscard]] int MV1_MeshBlendParam(const MODELMESH& mesh);

/// Adds bone `bone` of `list` (an index into the list's bones) times `weight` to `m`, from the frame's bone-matrix
/// array; a bone that names no matrix adds nothing.
void MV1_AddFrameBone(const MODELFRAME& frame, const MODELTRILISTDEF& list, int bone, double weight, double m[3][4]);

/// The matrix that places one vertex of a list skinned on the CPU: its first bone's alone when that weight is exactly
/// 1, else the sum of its bones times their weights, weights of 0 skipped, until a bone of -1 or the list's weight
/// limit. `add(bone, weight, m)` adds one bone of the list.
template <typename AddBone>
void MV1_BlendVertexMatrix(const MODELTRILISTDEF& list, const MODELPOSITION& place, double m[3][4], AddBone&& add) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = 0.0;
  if (place.weights[0] == 1.0f) {
    add(place.bones[0], 1.0, m);
    return;
  }
  const int limit = list.maxWeights > 0 && list.maxWeights < kModelMaxWeights ? list.maxWeights : kModelMaxWeights;
  for (int w = 0; w < limit && place.bones[w] >= 0; ++w)
    if (place.weights[w] != 0.0f) add(place.bones[w], place.weights[w], m);
}

/// `position` and `normal` placed by `m`: the position with the translation, the normal by the 3 x 3 part.
void MV1_PlaceVertex(const double m[3][4], const float position[3], const float normal[3], float outPosition[3],
                     float outNormal[3]);

/// The outline width of a toon mesh's pass, shared by both back ends: the material's width, scaled up so that the
/// outline is at least its dot width (1.125 pixels when that is unset) wide on screen at the frame's origin, or by
/// 1e7 where the width projects to nothing.
[[nodiscard]] float MV1_OutlineWidth(const MODELMESH& mesh);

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

// Matrix conversions, each returning `out`. A 3 x 4 matrix M becomes the row-vector 4 x 4 with element [r][c] =
// M[c][r] for c < 3.
[[nodiscard]] MATRIX3X4* Matrix3x4DoubleToFloat(MATRIX3X4* out, const MATRIX3X4& in);
[[nodiscard]] MATRIX3X4* Matrix4x4DoubleTo3x4(MATRIX3X4* out, const Matrix4D& in);
[[nodiscard]] Matrix4* Matrix3x4FloatTo4x4(Matrix4* out, const MATRIX3X4& in);
/// Reads doubles when the double-precision setting is on.
[[nodiscard]] Matrix4* Matrix3x4To4x4Float(Matrix4* out, const MATRIX3X4& in);
/// out = b applied after a, in doubles.
[[nodiscard]] MATRIX3X4* MultiplyMatrix3x4Double(MATRIX3X4* out, const MATRIX3X4& a, const MATRIX3X4& b);
/// The 3 x 4 in floats, whichever precision it is kept in.
void MV1_Matrix3x4AsFloat(float out[3][4], const MATRIX3X4& in);

/// `ColorToFullValue`: the colour of the same hue and saturation at full brightness; white for grey and black.
void ColorToFullValue(float r, float g, float b, float* outR, float* outG, float* outB);

}  // namespace ReZev
