// Shapes (vertex morphs): the positions and normals of a frame's shape meshes, moved from their base by every
// shape of the frame times its weight.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {
namespace {

constexpr float kMinShapeWeight = 1e-7f;

// The weight of a shape for this frame and model; negative weights below the threshold are skipped by the caller.
[[nodiscard]] float ShapeWeight(const MODELHANDLE& model, int shape, int frame) {
  const MODELSHAPEDEF& def = model.base->shapes[shape];
  const float own = model.shapeWeights ? model.shapeWeights[shape] : 0.0f;
  if (def.mode == 1 || !model.attachments || !model.frameAttachments) return own;
  float weight = own;
  for (int slot = 0; slot < model.attachSlots; ++slot) {
    const MODELATTACHSLOT& attachment = model.attachments[slot];
    const MODELFRAMEATTACH& entry = model.frameAttachments[frame * model.attachSlots + slot];
    if (!attachment.used || attachment.noShapes || !entry.used || !entry.data || !entry.data->shapeValues) continue;
    weight += entry.blendRate * entry.data->shapeValues[shape];
  }
  return weight;
}

}  // namespace

void MV1_MorphFrameMeshes(MODELHANDLE& model, int f) {
  MODELBASEHANDLE& base = *model.base;
  MODELFRAME& frame = model.frames[f];
  for (int m = 0; m < base.frames[f].meshCount; ++m) {
    MODELMESH& mesh = frame.meshes[m];
    if (!mesh.def->shapeMesh || !mesh.shapePositions) continue;
    for (int p = 0; p < mesh.def->positionCount; ++p) {
      std::copy_n(mesh.def->positions[p].position, 3, mesh.shapePositions[p]);
      std::copy_n(mesh.def->normals[p].normal, 3, mesh.shapeNormals[p]);
    }
  }
  if (model.shapesOff) return;
  std::vector<uint8_t> moved;  // Positions, then normals, that the current shape has moved.
  for (int s = 0; s < base.shapeCount; ++s) {
    const MODELSHAPEDEF& shape = base.shapes[s];
    if (shape.frame != f || (shape.mode != 0 && shape.mode != 1)) continue;  // Other modes morph nothing.
    const float weight = ShapeWeight(model, s, f);
    // Negative weights are skipped too, and a weight that is not a number (an infinite blend rate times a value of
    // 0) would carry NaN into every vertex it lists.
    if (!(weight >= kMinShapeWeight)) continue;
    MODELMESH& mesh = model.meshes[shape.mesh];
    if (!mesh.shapePositions) continue;
    // The shape lists mesh vertices, and several of them may stand on one position or share one normal (the corners
    // of a cube's faces): each position and normal moves once, by the offset of the first vertex that names it.
    const auto count = static_cast<size_t>(mesh.def->positionCount);
    moved.assign(count * 2, 0);
    for (int v = 0; v < shape.vertexCount; ++v) {
      const MODELSHAPEVERTEX& offset = shape.vertices[v];
      const MODELMESHVERTEX& vertex = mesh.def->vertices[offset.meshVertex];
      if (!moved[static_cast<size_t>(vertex.position)]) {
        moved[static_cast<size_t>(vertex.position)] = 1;
        for (int k = 0; k < 3; ++k) mesh.shapePositions[vertex.position][k] += weight * offset.position[k];
      }
      if (!moved[count + static_cast<size_t>(vertex.normal)]) {
        moved[count + static_cast<size_t>(vertex.normal)] = 1;
        for (int k = 0; k < 3; ++k) mesh.shapeNormals[vertex.normal][k] += weight * offset.normal[k];
      }
    }
  }
}

}  // namespace ReZev
