// Drawing one Model through the active back end, with the inherited colours and visibility of frames and meshes
// refreshed only where their change bits are set.
#include "library/model/model_draw.h"

#include <cmath>
#include <cstring>

#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_back_end.h"
#include "library/model/model_state.h"
#include "library/movie/movie_system.h"

namespace ReZev {

bool MV1_DoublePrecision() { return g_DrawSettings.useDoublePrecision != 0; }

void MV1_SetChangeBits(const MODELCHANGEDESC* desc, uint32_t* words) {
  if (!desc || !words) return;
  if (words[desc->ownWord] & desc->ownBit) return;
  if (!desc->masks) {
    words[desc->ownWord] |= desc->ownBit;
    return;
  }
  for (int i = 0; i < desc->wordCount; ++i) words[desc->firstWord + i] |= desc->masks[i];
}

void MV1_ClearChangeBits(const MODELCHANGEDESC* desc, uint32_t* words) {
  if (!desc || !words) return;
  if (!desc->masks) {
    words[desc->ownWord] &= ~desc->ownBit;
    return;
  }
  for (int i = 0; i < desc->wordCount; ++i) words[desc->firstWord + i] &= ~desc->masks[i];
}

namespace {

void Multiply(ColourF& out, const ColourF& a, const ColourF& b) { out = {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

void MultiplyScale(MODELCOLOURSCALE& out, const MODELCOLOURSCALE& own, const MODELCOLOURSCALE& base) {
  Multiply(out.diffuse, own.diffuse, base.diffuse);
  Multiply(out.ambient, own.ambient, base.ambient);
  Multiply(out.specular, own.specular, base.specular);
  Multiply(out.emissive, own.emissive, base.emissive);
}

// The inheritance rules shared by frames and meshes: colour, opacity and visibility from a base's results.
template <typename Node>
void Inherit(Node& node, uint8_t baseColourSet, const MODELCOLOURSCALE& baseColour, float baseOpacity,
             uint8_t baseVisible) {
  if (baseColourSet) {
    if (node.ownColourSet)
      MultiplyScale(node.colour, node.ownColour, baseColour);
    else
      node.colour = baseColour;
    node.colourSet = 1;
  } else if (node.ownColourSet) {
    node.colour = node.ownColour;
    node.colourSet = 1;
  } else {
    node.colourSet = 0;
  }
  node.opacity = node.ownOpacity * baseOpacity;
  node.visible = node.ownVisible && baseVisible ? 1 : 0;
}

void RefreshMesh(MODELMESH& mesh, const MODELFRAME& frame) {
  Inherit(mesh, frame.colourSet, frame.colour, frame.opacity, frame.visible);
  mesh.semiTransparentEvaluated = 0;
}

void RefreshFrame(MODELFRAME& frame) {
  const MODELHANDLE& model = *frame.model;
  if (frame.parent)
    Inherit(frame, frame.parent->colourSet, frame.parent->colour, frame.parent->opacity, frame.parent->visible);
  else
    Inherit(frame, model.colourSet, model.colour, model.opacity, model.visible);
  frame.drawMark = 0;
  for (int i = 0; i < frame.def->meshCount; ++i) RefreshMesh(frame.meshes[i], frame);
}

[[nodiscard]] bool GrowMeshOrder(int meshCount) {
  if (g_Model.meshOrderCapacity >= meshCount) return true;
  if (g_Model.meshOrder) MemFree(g_Model.meshOrder);
  g_Model.meshOrderCapacity = 0;
  g_Model.meshOrder = static_cast<MODELMESH**>(MemAlloc(sizeof(MODELMESH*) * meshCount * 3));
  if (!g_Model.meshOrder) return false;
  g_Model.meshOrderCapacity = meshCount;
  return true;
}

[[nodiscard]] bool FrameOutsideFrustum(const MODELFRAME& frame) {
  const MODELFRAMEDEF& def = *frame.def;
  const float* lo = def.boxMin;
  const float* hi = def.boxMax;
  const float box[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
                           {lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}};
  Vector3 corners[8];
  for (int c = 0; c < 8; ++c) {
    float out[3];
    for (int r = 0; r < 3; ++r) {
      if (MV1_DoublePrecision()) {
        const double(&m)[3][4] = frame.matrix.d;
        out[r] = static_cast<float>(m[r][0] * box[c][0] + m[r][1] * box[c][1] + m[r][2] * box[c][2] + m[r][3]);
      } else {
        const float(&m)[3][4] = frame.matrix.f;
        out[r] = m[r][0] * box[c][0] + m[r][1] * box[c][1] + m[r][2] * box[c][2] + m[r][3];
      }
    }
    corners[c] = {out[0], out[1], out[2]};
  }
  return IsBoxOutsideViewFrustum(corners) == 1;
}

[[nodiscard]] int MaterialIndex(const MODELMESH* mesh) { return static_cast<int>(mesh->def->material); }

}  // namespace

void MV1_RefreshDrawColours(MODELFRAME* frame, MODELMESH* mesh) {
  if (!frame) {
    if (!mesh) return;
    RefreshMesh(*mesh, *mesh->frame);
    MV1_ClearChangeBits(mesh->change, mesh->frame->model->changeWords);
    return;
  }
  MODELHANDLE& model = *frame->model;
  uint32_t* words = model.changeWords;
  if (!MV1_IsChanged(frame->change, words)) {
    if (mesh) MV1_RefreshDrawColours(nullptr, mesh);
    return;
  }
  struct Entry {
    MODELFRAME* frame;
    bool siblings;
  };
  Entry stack[kModelFrameStackDepth];
  int depth = 0;
  if (words[0] & 1u) {
    std::memset(words, 0, sizeof(uint32_t) * model.changeWordCount);
    // The first top frame in frame order; its siblings are the other top frames.
    MODELFRAME* top = nullptr;
    for (int f = 0; f < model.base->frameCount && !top; ++f)
      if (!model.frames[f].parent) top = &model.frames[f];
    if (!top) return;
    stack[depth++] = {top, true};
  } else {
    MODELFRAME* start = frame;
    for (int steps = 0; start->parent && steps < model.base->frameCount && MV1_IsChanged(start->parent->change, words);
         ++steps)
      start = start->parent;
    MV1_ClearChangeBits(start->change, words);
    stack[depth++] = {start, false};
  }
  // A tree visits each frame once; frame links that loop back stop there instead of going round for ever.
  for (int visits = 0; depth > 0 && visits < model.base->frameCount; ++visits) {
    const Entry entry = stack[--depth];
    RefreshFrame(*entry.frame);
    // A frame's subtree is finished before its next sibling: the sibling waits beneath the first child.
    if (entry.siblings && entry.frame->nextSibling) stack[depth++] = {entry.frame->nextSibling, true};
    // A subtree deeper than the stack is left out, never written beyond it; the siblings already waiting are
    // still refreshed.
    if (entry.frame->firstChild && depth < kModelFrameStackDepth) stack[depth++] = {entry.frame->firstChild, true};
  }
}

bool MV1_MeshIsSemiTransparent(MODELMESH* mesh) {
  // With its frame: a changed frame refreshes from its highest changed ancestor, so the mesh never inherits stale
  // results; an unchanged one refreshes the mesh alone.
  if (MV1_IsChanged(mesh->change, mesh->frame->model->changeWords)) MV1_RefreshDrawColours(mesh->frame, mesh);
  if (mesh->semiTransparentEvaluated) return mesh->semiTransparent != 0;
  const MODELMATERIALDEF& material = *mesh->material;
  const MODELMESHDEF& def = *mesh->def;
  const MODELHANDLE& model = *mesh->frame->model;
  const auto opaque = [&] {
    const int mode = mesh->blendModeOverride >= 0 ? mesh->blendModeOverride : material.blendMode;
    if (mode != kBlendAlpha) return false;
    if (MV1_MeshBlendParam(*mesh) != 255) return false;
    if (def.usesVertexColours) {
      if (def.vertexColoursAlpha) return false;
    } else {
      if (material.diffuse.a != 1.0f) return false;
      if (mesh->colourSet && mesh->colour.diffuse.a != 1.0f) return false;
    }
    if (mesh->opacity != 1.0f) return false;
    // A texture index outside the slots draws without a texture, as the back ends draw it.
    if (material.textureCount > 0 && model.textures && material.texture >= 0 &&
        material.texture < model.base->textureCount) {
      const MODELTEXTURE& texture = model.textures[material.texture];
      if (texture.userGraphFlag) return texture.userAlpha == 0;
      if (texture.ownGraph != 0) return texture.ownAlpha == 0;
      if (texture.def) return texture.def->alpha[texture.def->kind ? 1 : 0] == 0;
    }
    return true;
  };
  mesh->semiTransparent = opaque() ? 0 : 1;
  mesh->semiTransparentEvaluated = 1;
  return mesh->semiTransparent != 0;
}

int MV1_IsMeshSemiTransparent(int handle, int mesh) {
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base || mesh < 0 || mesh >= model->base->meshCount) return -1;
  return MV1_MeshIsSemiTransparent(&model->meshes[mesh]) ? 1 : 0;
}

int MV1_DrawModelMeshes(MODELHANDLE* model) {
  if (!g_Model.initialised || !model || !model->base) return -1;
  MODELBASEHANDLE& base = *model->base;
  for (int i = 0; model->textures && i < base.textureCount; ++i) {
    const MODELTEXTURE& texture = model->textures[i];
    if (!texture.userGraphFlag) continue;
    GRAPHDATA* graph = GetGraphData(texture.userGraph);
    if (graph && graph->orig && graph->orig->movieHandle >= 0)
      (void)AdvanceMovieFrame(graph->orig->movieHandle, 0);  // A movie that cannot advance shows its last frame.
  }
  if (!GrowMeshOrder(base.meshCount)) return -1;
  // A list whose vertices cannot be rewritten draws what it held before.
  if (base.shapeCount > 0) (void)MV1_BackEnd_RefreshShapeVertices(model->header.handle);
  (void)GetAddColor(&g_Model.savedAddColour[0], &g_Model.savedAddColour[1], &g_Model.savedAddColour[2]);
  (void)MV1_BackEnd_BeginDraw(model);  // 0 on both back ends: it only sets state.

  const int capacity = g_Model.meshOrderCapacity;
  MODELMESH** lists[3] = {g_Model.meshOrder, g_Model.meshOrder + capacity, g_Model.meshOrder + capacity * 2};
  int counts[3] = {0, 0, 0};
  const bool cull = base.copiesPerDraw == 0 && !g_ShadowMaps.drawingActive;
  for (int f = 0; f < base.frameCount; ++f) {
    MODELFRAME& frame = model->frames[f];
    if (frame.def->meshCount <= 0) continue;
    if (MV1_IsChanged(frame.change, model->changeWords)) MV1_RefreshDrawColours(&frame, nullptr);
    if (!frame.visible) continue;
    if (cull && !frame.def->noCull && FrameOutsideFrustum(frame)) continue;
    for (int m = 0; m < frame.def->meshCount; ++m) {
      MODELMESH* mesh = &frame.meshes[m];
      if (MV1_IsChanged(mesh->change, model->changeWords)) MV1_RefreshDrawColours(nullptr, mesh);
      if (!mesh->visible) continue;
      // Each list holds the base's mesh count; frames that list more meshes than that get the ones that fit.
      if (base.sortByMaterial) {
        if (counts[0] >= capacity) continue;
        // Stable: after every mesh of an equal or lower material index.
        int at = counts[0];
        while (at > 0 && MaterialIndex(lists[0][at - 1]) > MaterialIndex(mesh)) {
          lists[0][at] = lists[0][at - 1];
          --at;
        }
        lists[0][at] = mesh;
        ++counts[0];
        continue;
      }
      const int list = !MV1_MeshIsSemiTransparent(mesh) ? 0 : mesh->def->secondList ? 2 : 1;
      if (counts[list] < capacity) lists[list][counts[list]++] = mesh;
    }
  }
  for (int list = 0; list < 3; ++list)
    for (int i = 0; i < counts[list]; ++i)
      (void)MV1_BackEnd_DrawMesh(lists[list][i], -1);  // A refused mesh is skipped.

  (void)MV1_BackEnd_EndDraw();  // 0 on both back ends: it only sets state.
  // Never refused: the colour is stored as given.
  (void)SetAddColor(g_Model.savedAddColour[0], g_Model.savedAddColour[1], g_Model.savedAddColour[2]);
  model->drawPending = 0;
  return 0;
}

void MV1_BeginModelDraw(const MODELHANDLE& model, const ModelDrawStates& states) {
  if (g_MaskState.effective && !g_MaskState.areaPending) {
    const int* a = g_DrawSettings.drawArea;
    // -1 only when the back end cannot bracket: the draw then goes unmasked.
    (void)BeginMaskedDraw(a[0], a[1], a[2], a[3]);
    g_MaskState.areaPending = 1;
  }
  (void)FlushPendingDraws();      // What was batched is drawn now or lost either way; the model draws on.
  (void)RefreshLightsToDevice();  // Always 0: the lights are sent as they are.
  g_Model.identityWorldSet = 0;
  if (states.beginScene) states.beginScene();
  // The caches refuse only without a device, and then nothing is drawn.
  (void)states.setZEnable(model.zEnable);
  (void)states.setZWriteEnable(model.zWrite);
  (void)states.setZFunc(model.zFunction);
  (void)states.setDepthBias(model.zBias);
  if (states.setShadeMode) (void)states.setShadeMode(kModelShadeGouraud);
  (void)ApplyFogEnableToDevice();  // Refused only with no device, when the model draw refuses as well.
  // The caches refuse only without a device, and then nothing is drawn.
  for (int sampler = 0; sampler < 3; ++sampler) (void)states.setMaxAnisotropy(model.maxAnisotropy, sampler);
  (void)states.setFillMode(model.wireframe ? kModelFillWireframe : kModelFillSolid);
  // Always 0: the cached matrices are sent as they are.
  if (g_HardwareGraphicsReady && !g_Transform.setUp3D) (void)Setup3DTransform(0);
  // The model's matrices replace the world matrix: ordinary 3D drawing afterwards sends its own again.
  g_Transform.worldApplied = 0;
  g_Transform.setUp3D = 0;
  states.forgetDrawMode();
}

void MV1_CameraRelativeRows(const MATRIX3X4& matrix, bool shadowMaps, float out[3][4], bool* viewReplaced) {
  if (!MV1_DoublePrecision() || shadowMaps) {
    MV1_Matrix3x4AsFloat(out, matrix);
    return;
  }
  MATRIX3X4 view, product;
  const MATRIX3X4& placed = *MultiplyMatrix3x4Double(&product, matrix, *Matrix4x4DoubleTo3x4(&view, g_Transform.view));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = static_cast<float>(placed.d[r][c]);
  *viewReplaced = true;
}

bool MV1_ShadowMapsSet() {
  for (HandleValue shadow : g_ShadowMaps.use)
    if (shadow > 0) return true;
  return false;
}

bool MV1_DoublePrecisionShadowMaps() { return MV1_DoublePrecision() && MV1_ShadowMapsSet(); }

const GRAPHTEXTILE* MV1_GraphFirstTile(HandleValue graph) {
  GRAPHDATA* data = GetGraphData(graph);
  if (!data || !data->orig || data->orig->tileCount <= 0 || !data->orig->tiles) return nullptr;
  return &data->orig->tiles[0];
}

HandleValue MV1_SlotGraph(const MODELTEXTURE& slot) {
  if (slot.userGraphFlag) return slot.userGraph;
  if (slot.ownGraphFlag) return slot.ownGraph;
  return slot.def ? slot.def->graph : -1;
}

const MODELTEXTUREDEF* MV1_DiffuseTextureDef(const MODELMESH& mesh) {
  const MODELMATERIALDEF& m = *mesh.material;
  const MODELHANDLE& model = *mesh.frame->model;
  if (m.textureCount <= 0 || !model.textures || m.texture < 0 || m.texture >= model.base->textureCount) return nullptr;
  return model.textures[m.texture].def;
}

int MV1_MeshBlendMode(const MODELMESH& mesh) {
  if (g_ShadowMaps.drawingActive) return 0;
  return mesh.blendModeOverride >= 0 ? mesh.blendModeOverride : mesh.material->blendMode;
}

int MV1_MeshBlendParam(const MODELMESH& mesh) {
  return mesh.blendParamOverride >= 0 ? mesh.blendParamOverride : mesh.material->blendParam;
}

void MV1_AddFrameBone(const MODELFRAME& frame, const MODELTRILISTDEF& list, int bone, double weight, double m[3][4]) {
  if (bone < 0 || bone >= list.boneCount || !frame.boneMatrices) return;
  const int index = list.bones[bone];
  if (index < 0 || index >= frame.def->boneCount) return;
  const MATRIX3X4& b = *frame.boneMatrices[index];
  const bool doubles = MV1_DoublePrecision();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] += weight * (doubles ? b.d[r][c] : b.f[r][c]);
}

void MV1_PlaceVertex(const double m[3][4], const float position[3], const float normal[3], float outPosition[3],
                     float outNormal[3]) {
  const float* p = position;
  const float* n = normal;
  for (int r = 0; r < 3; ++r) {
    outPosition[r] = static_cast<float>(m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3]);
    outNormal[r] = static_cast<float>(m[r][0] * n[0] + m[r][1] * n[1] + m[r][2] * n[2]);
  }
}

float MV1_OutlineWidth(const MODELMESH& mesh) {
  constexpr float kDefaultOutlineDots = 1.125f;
  const MODELMATERIALDEF& material = *mesh.material;
  float rows[3][4];
  MV1_Matrix3x4AsFloat(rows, mesh.frame->matrix);
  const Vector3D centre{rows[0][3], rows[1][3], rows[2][3]};
  const double w = material.outlineWidth;
  // The camera's right axis is the first column of the view matrix.
  const Vector3D moved{centre.x + w * g_Transform.view.m[0][0], centre.y + w * g_Transform.view.m[1][0],
                       centre.z + w * g_Transform.view.m[2][0]};
  const double d = std::fabs(WorldToScreenPosD(moved).x - WorldToScreenPosD(centre).x);
  const double minimum = material.outlineDotWidth < 1e-7f ? kDefaultOutlineDots : material.outlineDotWidth;
  if (minimum <= d) return material.outlineWidth;
  return d < 1e-8 ? static_cast<float>(w * 1e7) : static_cast<float>(w * minimum / d);
}

// Matrix conversions.

MATRIX3X4* Matrix3x4DoubleToFloat(MATRIX3X4* out, const MATRIX3X4& in) {
  MATRIX3X4 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) result.f[r][c] = static_cast<float>(in.d[r][c]);
  *out = result;
  return out;
}

MATRIX3X4* Matrix4x4DoubleTo3x4(MATRIX3X4* out, const Matrix4D& in) {
  MATRIX3X4 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) result.d[r][c] = in.m[c][r];
  *out = result;
  return out;
}

Matrix4* Matrix3x4FloatTo4x4(Matrix4* out, const MATRIX3X4& in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out->m[r][c] = in.f[c][r];
  out->m[0][3] = out->m[1][3] = out->m[2][3] = 0.0f;
  out->m[3][3] = 1.0f;
  return out;
}

Matrix4* Matrix3x4To4x4Float(Matrix4* out, const MATRIX3X4& in) {
  if (!MV1_DoublePrecision()) return Matrix3x4FloatTo4x4(out, in);
  MATRIX3X4 floats;
  return Matrix3x4FloatTo4x4(out, *Matrix3x4DoubleToFloat(&floats, in));
}

MATRIX3X4* MultiplyMatrix3x4Double(MATRIX3X4* out, const MATRIX3X4& a, const MATRIX3X4& b) {
  MATRIX3X4 result;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) result.d[i][j] = b.d[i][0] * a.d[0][j] + b.d[i][1] * a.d[1][j] + b.d[i][2] * a.d[2][j];
    result.d[i][3] = b.d[i][0] * a.d[0][3] + b.d[i][1] * a.d[1][3] + b.d[i][2] * a.d[2][3] + b.d[i][3];
  }
  *out = result;
  return out;
}

void MV1_Matrix3x4AsFloat(float out[3][4], const MATRIX3X4& in) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = MV1_DoublePrecision() ? static_cast<float>(in.d[r][c]) : in.f[r][c];
}

void ColorToFullValue(float r, float g, float b, float* outR, float* outG, float* outB) {
  *outR = *outG = *outB = 1.0f;
  if (r + g + b < 1e-5f) return;
  float* outs[3] = {outR, outG, outB};
  const float values[3] = {r, g, b};
  int hi = 0, lo = 0;
  for (int i = 1; i < 3; ++i) {
    if (values[i] > values[hi]) hi = i;
    if (values[i] < values[lo]) lo = i;
  }
  if (hi == lo) return;
  const int mid = 3 - hi - lo;
  const float range = values[hi] - values[lo];
  if (range < 1e-5f) return;
  const float s = range / values[hi];
  const float t = (values[mid] - values[lo]) / range;
  *outs[hi] = 1.0f;
  *outs[lo] = 1.0f - s;
  *outs[mid] = 1.0f - (1.0f - t) * s;
}

}  // namespace ReZev
