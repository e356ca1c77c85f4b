// Shapes move the vertices of their meshes by their offsets times an effective weight: a mode-0 shape adds to its own
// weight what the attachments that drive its frame give it, a mode-1 shape takes its own weight alone, and every
// other mode moves nothing.

#include <gtest/gtest.h>

#include <limits>

#include "library/model/model_draw.h"
#include "tests/library/model/model_fixture.h"

namespace ReZev::model_test {
namespace {

using namespace ::test::model;

class ModelShapes : public ModelModule {};

struct ShapeCase {
  const char* what;
  int mode;
  float weight;
  bool slotUsed, slotNoShapes, entryUsed;
  float expected;  // How far vertex 0 moves along x, and its normal along y.
};

// One frame with a unit cube whose mesh takes shapes, and `shape` on it.
ModelSpec CubeWithShape(const ShapeSpec& shape) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].shapeMesh = true;
  spec.shapes.push_back(shape);
  return spec;
}

TEST_F(ModelShapes, TheEffectiveWeightFollowsTheShapesMode) {
  // One attachment slot drives frame 0 at blend rate 0.5 with the value 2 for the shape: it adds 1 to a mode-0 weight.
  const ShapeCase cases[] = {
      {"own weight alone", 1, 0.25f, false, false, false, 0.25f},
      {"mode 1 ignores the attachment", 1, 0.25f, true, false, true, 0.25f},
      {"mode 0 adds the attachment", 0, 0.25f, true, false, true, 1.25f},
      {"a slot kept out of shapes", 0, 0.25f, true, true, true, 0.25f},
      {"an entry not used for the frame", 0, 0.25f, true, false, false, 0.25f},
      {"mode 2", 2, 0.25f, true, false, true, 0},
      {"mode -1", -1, 0.25f, true, false, true, 0},
      {"a weight below 1e-7", 1, 5e-8f, false, false, false, 0},
      {"a negative weight", 1, -0.5f, false, false, false, 0},
      {"a weight that is not a number", 1, std::numeric_limits<float>::quiet_NaN(), false, false, false, 0},
  };
  for (const ShapeCase& c : cases) {
    const ModelSpec spec = CubeWithShape({0, 0, c.mode, c.weight, {{0, {1, 0, 0}, {0, 1, 0}}}});
    const HandleValue base = MakeModelBase(spec);
    const HandleValue handle = MakeModel(base, spec);
    MODELHANDLE& model = *Model(handle);
    float values[1] = {2};
    MODELATTACHDATA data{0, nullptr, values};
    MODELATTACHSLOT slot{static_cast<uint8_t>(c.slotUsed), static_cast<uint8_t>(c.slotNoShapes), &data};
    MODELFRAMEATTACH entry{static_cast<uint8_t>(c.entryUsed), 0.5f, &data};
    model.attachments = &slot;
    model.frameAttachments = &entry;
    model.attachSlots = 1;

    MV1_MorphFrameMeshes(model, 0);
    const MODELMESH& mesh = model.meshes[0];
    const MODELMESHDEF& def = *mesh.def;
    EXPECT_FLOAT_EQ(mesh.shapePositions[0][0] - def.positions[0].position[0], c.expected) << c.what;
    EXPECT_FLOAT_EQ(mesh.shapeNormals[0][1] - def.normals[0].normal[1], c.expected) << c.what;
    EXPECT_FLOAT_EQ(mesh.shapePositions[1][0], def.positions[1].position[0]) << c.what << ": a vertex it does not list";

    model.attachments = nullptr;
    model.frameAttachments = nullptr;
    model.attachSlots = 0;
    // the handle goes either way; it fails only when already gone
    (void)DeleteHandle(handle);
    (void)DeleteHandle(base);
  }
}

// Attachment slots without per-frame entries, as a Model left after releasing its attachments has them, drive no
// shape: a mode-0 shape takes its own weight.
TEST_F(ModelShapes, SlotsWithoutFrameEntriesAddNothing) {
  const ModelSpec spec = CubeWithShape({0, 0, 0, 0.5f, {{0, {1, 0, 0}, {0, 0, 0}}}});
  const HandleValue base = MakeModelBase(spec);
  const HandleValue handle = MakeModel(base, spec);
  MODELHANDLE& model = *Model(handle);
  MODELATTACHSLOT slot{1, 0, nullptr};
  model.attachments = &slot;
  model.attachSlots = 1;
  MV1_MorphFrameMeshes(model, 0);
  EXPECT_FLOAT_EQ(model.meshes[0].shapePositions[0][0], model.meshes[0].def->positions[0].position[0] + 0.5f);
  model.attachments = nullptr;
  model.attachSlots = 0;
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(handle);
  (void)DeleteHandle(base);
}

// Two vertices of the mesh on one position with one normal, as the faces meeting at a corner are: a shape that moves
// both by one unit moves that position, and the normal, by one unit and not by two.
TEST_F(ModelShapes, VerticesOnOnePositionMoveItOnce) {
  const ModelSpec spec = CubeWithShape({0, 0, 1, 1, {{0, {1, 0, 0}, {0, 1, 0}}, {1, {1, 0, 0}, {0, 1, 0}}}});
  const HandleValue base = MakeModelBase(spec);
  const HandleValue handle = MakeModel(base, spec);
  MODELHANDLE& model = *Model(handle);
  MODELMESHDEF& def = MV1_GetModelBase(base)->meshes[0];
  def.vertices[1].position = def.vertices[1].normal = 0;
  MV1_MorphFrameMeshes(model, 0);
  const MODELMESH& mesh = model.meshes[0];
  EXPECT_FLOAT_EQ(mesh.shapePositions[0][0], def.positions[0].position[0] + 1);
  EXPECT_FLOAT_EQ(mesh.shapeNormals[0][1], def.normals[0].normal[1] + 1);
  EXPECT_FLOAT_EQ(mesh.shapePositions[1][0], def.positions[1].position[0]) << "no vertex stands there now";
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(handle);
  (void)DeleteHandle(base);
}

// With the Model's shapes off every vertex is back at its base place, whatever it was moved to before.
TEST_F(ModelShapes, ShapesOffLeaveTheBasePositions) {
  const ModelSpec spec = CubeWithShape({0, 0, 1, 1, {{0, {1, 0, 0}, {0, 1, 0}}}});
  const HandleValue base = MakeModelBase(spec);
  const HandleValue handle = MakeModel(base, spec);
  MODELHANDLE& model = *Model(handle);
  const MODELMESH& mesh = model.meshes[0];
  MV1_MorphFrameMeshes(model, 0);
  ASSERT_FLOAT_EQ(mesh.shapePositions[0][0], mesh.def->positions[0].position[0] + 1);
  model.shapesOff = 1;
  MV1_MorphFrameMeshes(model, 0);
  EXPECT_FLOAT_EQ(mesh.shapePositions[0][0], mesh.def->positions[0].position[0]);
  EXPECT_FLOAT_EQ(mesh.shapeNormals[0][1], mesh.def->normals[0].normal[1]);
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(handle);
  (void)DeleteHandle(base);
}

}  // namespace
}  // namespace ReZev::model_test
