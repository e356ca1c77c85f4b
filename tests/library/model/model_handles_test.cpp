#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/model/model_draw.h"
#include "tests/library/model/model_fixture.h"

namespace ReZev::model_test {
namespace {

using namespace ::test::model;

ModelSpec OneCube() {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  return spec;
}

TEST(ModelStartUp, SoftwareModeRegistersNothingAndEveryHookStillCompletes) {
  g_GraphicsSystem.noHardware = 1;
  EXPECT_EQ(MV1_StartUp(), 0);
  EXPECT_FALSE(g_Model.initialised);
  EXPECT_EQ(MV1_DeleteAllModels(), -1);
  EXPECT_EQ(MV1_DeleteAllModelBases(), -1);
  EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), -1);
  EXPECT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_EQ(MV1_ShutDown(), 0);
  g_GraphicsSystem.noHardware = 0;
}

// A GPU was allowed but no device could be made: graphics started in software, so the types stay unregistered.
TEST(ModelStartUp, AStartThatFellBackToSoftwareDrawingRegistersNothing) {
  g_GraphicsSystem.noHardware = 0;
  g_GraphicsSystem.started = 1;
  g_HardwareGraphicsReady = 0;
  EXPECT_EQ(MV1_StartUp(), 0);
  EXPECT_FALSE(g_Model.initialised);
  EXPECT_EQ(MV1_DeleteAllModels(), -1);
  g_GraphicsSystem.started = 0;
}

TEST_F(ModelModule, EmptyTablesRunEveryHookAndASecondStartChangesNothing) {
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  EXPECT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
  EXPECT_EQ(MV1_DeleteAllModels(), 0);
  g_Model.savedAddColour[0] = 7;
  EXPECT_EQ(MV1_StartUp(), 0);
  EXPECT_EQ(g_Model.savedAddColour[0], 7);
}

TEST_F(ModelModule, AModelBaseLivesWhileAModelHoldsItsReference) {
  const ModelSpec spec = OneCube();
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_GE(model, 0);
  EXPECT_EQ(MV1_GetModelBase(base)->referenceCount, 2);
  EXPECT_EQ(DeleteHandle(base), 0);
  ASSERT_NE(MV1_GetModelBase(base), nullptr) << "deleting a held base only drops a reference";
  EXPECT_EQ(MV1_GetModelBase(base)->referenceCount, 1);
  // The handle's own reference is gone: deleting it again cannot take the Model's, which would free the base
  // under the Model.
  (void)DeleteHandle(base);
  ASSERT_NE(MV1_GetModelBase(base), nullptr) << "a second deletion of the handle drops nothing";
  EXPECT_EQ(MV1_GetModelBase(base)->referenceCount, 1);
  EXPECT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(MV1_GetModelBase(base), nullptr) << "the last Model's release frees the base";
}

TEST_F(ModelModule, DeletingAllModelsThenAllBasesFreesEveryBlock) {
  const int blocks = GetMemAllocCount();
  const ModelSpec spec = OneCube();
  const HandleValue base = MakeModelBase(spec);
  MakeModel(base, spec);
  MakeModel(base, spec);
  EXPECT_EQ(MV1_DeleteAllModels(), 0);
  EXPECT_NE(MV1_GetModelBase(base), nullptr) << "the base keeps its own reference";
  EXPECT_EQ(MV1_DeleteAllModelBases(), 0);
  EXPECT_EQ(GetMemAllocCount(), blocks);
}

// What a loader would hang on the records: every buffer of the base's definitions and of the Model's copies, each
// a block of its own, goes with them.
TEST_F(ModelModule, ReleasingAModelAndItsBaseFreesEveryBufferTheirRecordsOwn) {
  // Bare graph handles stand for the texture graphs: deleting one is deleting its handle.
  const bool graphType = InitHandleType(kHandleTypeGraph, sizeof(HANDLEHEAD), 4, nullptr, nullptr, u"Graph") == 0;
  const HandleValue baseGraph = CreateHandle(kHandleTypeGraph, 0, -1), ownGraph = CreateHandle(kHandleTypeGraph, 0, -1);
  ASSERT_GE(ownGraph, 0);
  const int blocks = GetMemAllocCount();
  ModelSpec spec = OneCube();
  spec.meshes[0].shapeMesh = true;
  spec.shapes.push_back({0, 0, 1, 1, {}});
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  MODELHANDLE* copy = Model(model);
  MODELBASEHANDLE* shared = copy->base;
  const auto block = [] { return MemAlloc(8); };

  shared->extraBuffer = block();
  shared->textureCount = 1;
  shared->textures = static_cast<MODELTEXTUREDEF*>(MemAllocZero(sizeof(MODELTEXTUREDEF)));
  shared->texturesOwned = 1;
  MODELTEXTUREDEF& texture = shared->textures[0];
  texture.nameFlag = texture.secondFlag = texture.thirdFlag = 1;
  for (void** buffer :
       {&texture.names[0], &texture.names[1], &texture.secondBuffers[0], &texture.secondBuffers[1],
        &texture.thirdBuffers[0], &texture.thirdBuffers[1], &texture.furtherBuffers[0], &texture.furtherBuffers[1]})
    *buffer = block();
  texture.graph = baseGraph;
  for (auto* owner : {&shared->shapes[0].ownedBuffer, &shared->frames[0].ownedBuffer, &shared->meshes[0].ownedBuffer})
    *owner = block();
  shared->shapes[0].ownedBufferFlag = shared->frames[0].ownedBufferFlag = shared->meshes[0].ownedBufferFlag = 1;
  for (int b = 0; b < 2; ++b) {
    shared->triLists[0].ownedBuffers[b] = block();
    shared->triLists[0].ownedBufferFlags[b] = 1;
  }
  MODELFURTHERRECORD further[2] = {{1, {block(), block()}}, {0, {nullptr, nullptr}}};
  shared->further = further;
  shared->furtherCount = 2;

  for (int i = 0; i < 4; ++i) {
    copy->workBuffers[i] = block();
    copy->frames[0].workBuffers[i] = block();
    copy->workPresent[i] = copy->frames[0].workPresent[i] = 1;
  }
  for (int i = 0; i < 2; ++i) {
    copy->meshes[0].workBuffers[i] = block();
    copy->meshes[0].workPresent[i] = 1;
  }
  copy->workList = block();
  copy->frames[0].workList = block();
  copy->meshes[0].workList = block();
  copy->textures = static_cast<MODELTEXTURE*>(MemAllocZero(sizeof(MODELTEXTURE)));
  copy->texturesOwned = 1;
  copy->textures[0].ownGraphFlag = 1;
  copy->textures[0].ownGraph = ownGraph;
  for (void*& buffer : copy->textures[0].ownBuffers) buffer = block();
  copy->attachSlots = 1;
  copy->attachments = static_cast<MODELATTACHSLOT*>(MemAllocZero(sizeof(MODELATTACHSLOT)));

  EXPECT_EQ(DeleteHandle(base), 0);
  EXPECT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(LookupHandleNoLock(baseGraph), nullptr) << "the base's texture graph";
  EXPECT_EQ(LookupHandleNoLock(ownGraph), nullptr) << "the Model's own texture graph";
  EXPECT_EQ(GetMemAllocCount(), blocks - 2);
  if (graphType) (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
}

TEST_F(ModelModule, ShutDownTearsTheTypesDownWithModelsStillAlive) {
  const ModelSpec spec = OneCube();
  const HandleValue base = MakeModelBase(spec);
  MakeModel(base, spec);
  (void)DeleteHandle(base);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(MV1_ShutDown(), 0);
  EXPECT_EQ(GetHandleTypeLock(kHandleTypeModel), nullptr);
  EXPECT_EQ(GetHandleTypeLock(kHandleTypeModelBase), nullptr);
  EXPECT_EQ(GetMemAllocCount(), 0);
  ASSERT_EQ(MV1_StartUp(), 0);
}

TEST_F(ModelModule, AFlushDrawsThePendingModelOnceEvenWhenItsDrawFlushesAgain) {
  const ModelSpec spec = OneCube();
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* record = Model(model);
  record->drawPending = 1;
  MV1_SetPendingMeshDraw(record);
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_EQ(record->drawPending, 0) << "drawn";
  EXPECT_EQ(MV1_GetPendingMeshDraw(), nullptr);
  record->drawPending = 1;
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_EQ(record->drawPending, 1) << "nothing pending the second time";
}

TEST_F(ModelModule, DeletingAPendingModelLeavesNothingToDraw) {
  const ModelSpec spec = OneCube();
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MV1_SetPendingMeshDraw(Model(model));
  (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(MV1_GetPendingMeshDraw(), nullptr);
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
}

TEST_F(ModelModule, ReleaseHelpersRefuseBadHandlesAndIndexes) {
  const ModelSpec spec = OneCube();
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  const HandleValue gone = MakeModel(base, spec);
  (void)DeleteHandle(gone);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(MV1_GetModel(base), nullptr) << "a ModelBase is no Model";
  EXPECT_EQ(MV1_GetModelBase(model), nullptr) << "nor the other way round";
  // Negative, another type, a slot past the table, a deleted handle.
  for (const HandleValue bad : {-1, base, model + 40000, gone}) {
    EXPECT_EQ(MV1_ReleaseAttachment(bad, 0), -1) << bad;
    EXPECT_EQ(MV1_ReleaseWorkBuffer(bad, -1, -1, 0, 0), -1) << bad;
    EXPECT_EQ(MV1_ReleaseWorkList(bad, -1, -1), -1) << bad;
  }
  EXPECT_EQ(MV1_ReleaseAttachment(model, 0), -1) << "no slots";
  EXPECT_EQ(MV1_ReleaseWorkBuffer(model, 1, -1, 0, 0), -1) << "one frame only";
  EXPECT_EQ(MV1_ReleaseWorkBuffer(model, -1, 1, 0, 0), -1) << "one mesh only";
  EXPECT_EQ(MV1_ReleaseWorkList(model, 0, 1), -1) << "the frame has one mesh";
  // Only -1 stands for "none": any other negative index names nothing, and the model's own buffers stay.
  Model(model)->workBuffers[0] = MemAlloc(16);
  Model(model)->workList = MemAlloc(16);
  for (const auto& [frame, mesh] : {std::pair{-2, -1}, {-1, -2}, {INT_MIN, -1}, {0, -2}}) {
    EXPECT_EQ(MV1_ReleaseWorkBuffer(model, frame, mesh, 0, 0), -1) << frame << ", " << mesh;
    EXPECT_EQ(MV1_ReleaseWorkList(model, frame, mesh), -1) << frame << ", " << mesh;
  }
  EXPECT_NE(Model(model)->workBuffers[0], nullptr);
  EXPECT_NE(Model(model)->workList, nullptr);
  Model(model)->frames[0].workBuffers[3] = MemAlloc(16);
  Model(model)->frames[0].workPresent[3] = 1;
  EXPECT_EQ(MV1_ReleaseWorkBuffer(model, 0, -1, 1, 1), 0);
  EXPECT_EQ(Model(model)->frames[0].workBuffers[3], nullptr);
  MODELMESH& meshOfFrame = Model(model)->frames[0].meshes[0];
  meshOfFrame.workBuffers[1] = MemAlloc(16);
  EXPECT_EQ(MV1_ReleaseWorkBuffer(model, 0, 0, 1, 0), 0) << "mesh 0 of frame 0";
  EXPECT_EQ(meshOfFrame.workBuffers[1], nullptr);
  EXPECT_EQ(MV1_IsMeshSemiTransparent(model, 1), -1);
}

TEST_F(ModelModule, DestroyingAPhysicsRecordWithoutAWorldDeletesNothing) {
  MODELPHYSICSWORLD empty{};
  EXPECT_EQ(MV1_DestroyPhysicsWorld(&empty), -1);
}

// Every physics object comes from the physics library's own allocator; counting its blocks shows what is left.
int g_PhysicsBlocks = 0;
void* CountedAlloc(size_t size) {
  ++g_PhysicsBlocks;
  return std::malloc(size);
}
void CountedFree(void* block) {
  if (block) --g_PhysicsBlocks;
  std::free(block);
}

// The bodies leave the world before they are deleted, each once, and the hinge that holds two of them goes first;
// under the address checker a second delete or a touch of a freed body fails the test.
TEST_F(ModelModule, DeletingAModelWithPhysicsFreesEveryBodyOnce) {
  btAlignedAllocSetCustom(CountedAlloc, CountedFree);
  const int blocks = GetMemAllocCount();
  ModelSpec spec = OneCube();
  spec.rigidBodies = 3;
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  AddPhysics(model);
  ASSERT_EQ(Model(model)->physics.world->getNumCollisionObjects(), 4);
  ASSERT_EQ(Model(model)->physics.world->getNumConstraints(), 1);
  ASSERT_GT(g_PhysicsBlocks, 0);
  (void)DeleteHandle(base);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(GetMemAllocCount(), blocks);
  EXPECT_EQ(g_PhysicsBlocks, 0) << "physics objects left behind";
}

// Bodies the world does not drive (mode 1) are left to the world while they are in it; one that has left the world
// and the shapes of both still go with the Model.
TEST_F(ModelModule, BodiesTheWorldDoesNotDriveAreFreedWithTheModelToo) {
  btAlignedAllocSetCustom(CountedAlloc, CountedFree);
  ModelSpec spec = OneCube();
  spec.rigidBodies = 4;
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  AddPhysics(model);
  MODELHANDLE* record = Model(model);
  record->rigidBodies[2].mode = record->rigidBodies[3].mode = 1;
  record->physics.world->removeRigidBody(record->rigidBodies[3].body);
  (void)DeleteHandle(base);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(g_PhysicsBlocks, 0) << "physics objects left behind";
}

TEST_F(ModelModule, ReleasingAnAttachmentMarksItsFramesAndShapes) {
  ModelSpec spec = OneCube();
  spec.meshes[0].shapeMesh = true;
  spec.shapes.push_back({0, 0, 0, 1, {}});
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* record = Model(model);
  int32_t drivenFrame = 0;
  MODELATTACHDATA data{1, &drivenFrame, nullptr};
  auto* owned = static_cast<MODELATTACHDATA*>(MemAlloc(sizeof(MODELATTACHDATA)));
  *owned = data;
  MODELATTACHSLOT slot{1, 0, owned};
  MODELFRAMEATTACH entry{1, 0.5f, owned};
  record->attachments = &slot;
  record->frameAttachments = &entry;
  record->attachSlots = record->attachUsed = 1;
  record->shapesNeedRefresh = 0;
  record->frames[0].shapesNeedRefresh = 0;
  record->frameChangeMarks[0] = record->frameChangeMarks[1] = 1;
  std::fill_n(record->changeWords, record->changeWordCount, 0u);
  const MODELCHANGEDESC& frameBits = record->base->frames[0].change;
  EXPECT_EQ(MV1_ReleaseAttachment(model, 0), 0);
  EXPECT_EQ(slot.used, 0);
  EXPECT_EQ(slot.data, nullptr);
  EXPECT_EQ(entry.used, 0) << "the frame's entry of the slot";
  EXPECT_EQ(entry.data, nullptr);
  EXPECT_EQ(record->attachUsed, 0);
  EXPECT_TRUE(MV1_IsChanged(&frameBits, record->changeWords)) << "the driven frame is marked changed";
  EXPECT_EQ(record->shapesNeedRefresh, 1);
  EXPECT_EQ(record->frames[0].shapesNeedRefresh, 1);
  EXPECT_EQ(record->frameChangeMarks[0] + record->frameChangeMarks[1], 0);
  EXPECT_EQ(MV1_ReleaseAttachment(model, 0), 0) << "an unused slot";
  EXPECT_EQ(record->attachUsed, 0);
  record->attachments = nullptr;
  record->frameAttachments = nullptr;
  record->attachSlots = 0;
}

}  // namespace
}  // namespace ReZev::model_test
