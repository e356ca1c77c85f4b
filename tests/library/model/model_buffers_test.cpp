// The shared vertex and index buffers of a ModelBase on both GPU back ends: a set-up that fails part way leaves
// nothing behind and can be tried again, and the Direct3D 11 model vertex and scratch buffer keep their stated form.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "library/d3d11/d3d11_api.h"
#include "library/model/model_back_end.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_state.h"
#include "tests/library/model/model_paths_fixture.h"

namespace ReZev::model_test {
namespace {

using ModelBuffers = ModelPaths;

// The second mesh's list is placed in a record of its own (normal-mapped on Direct3D 11, three coordinate sets on
// Direct3D 9), made after the first mesh's; without vertices that record's vertex buffer cannot be made.
TEST_P(ModelBuffers, ASetUpThatFailsPartWayLeavesNothingAndIsTriedAgain) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials = {PlainMaterial(), PlainMaterial()};
  spec.materials[1].normalMapCount = OnD3D11() ? 1 : 0;
  spec.meshes = {Cube(1, 0, 0), Cube(1, 0, 1)};
  spec.meshes[1].texCoordSets = OnD3D11() ? 1 : 3;
  const HandleValue base = MakeModelBase(spec);
  MODELBASEHANDLE& b = *MV1_GetModelBase(base);
  const int buffersBefore = D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer);
  b.triLists[1].vertexCount = 0;
  EXPECT_EQ(MV1_BackEnd_CreateModelBaseVertexBuffers(base, 1, 0), -1);
  EXPECT_EQ(b.vertexBuffersSetUp, 0);
  EXPECT_EQ(b.vertexBufferCount, 0);
  int records = 0;
  for (int l = 0; l < kModelVertexBufferLists; ++l) records += b.listCounts[l] + (b.listFirst[l] ? 1 : 0);
  EXPECT_EQ(records, 0) << "every record freed";
  EXPECT_EQ(b.triLists[0].buffer, nullptr) << "the list placed before the failure is placed nowhere";
  if (OnD3D11()) {
    EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), buffersBefore) << "the buffers made are released";
  }

  b.triLists[1].vertexCount = 24;
  ASSERT_EQ(MV1_BackEnd_CreateModelBaseVertexBuffers(base, 1, 0), 0);
  EXPECT_EQ(b.vertexBuffersSetUp, 1);
  ASSERT_NE(b.triLists[0].buffer, nullptr);
  ASSERT_NE(b.triLists[1].buffer, nullptr);
  EXPECT_NE(b.triLists[0].buffer, b.triLists[1].buffer);
  const int buffersMade = D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer);
  MODELVERTEXBUFFER* first = b.triLists[0].buffer;
  EXPECT_EQ(MV1_BackEnd_CreateModelBaseVertexBuffers(base, 1, 0), 0);
  EXPECT_EQ(b.triLists[0].buffer, first) << "a second set-up makes nothing";
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), buffersMade);
  EXPECT_EQ(MV1_BackEnd_ReleaseModelBaseVertexBuffers(base), 0);
  EXPECT_EQ(b.triLists[0].buffer, nullptr);
  if (OnD3D11()) {
    EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), buffersBefore);
  }
  (void)DeleteHandle(base);  // the handle goes either way; it fails only when already gone
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelBuffers,
                         ::testing::Values(DrawingPath::D3D11, DrawingPath::D3D9Shaders,
                                           DrawingPath::D3D9FixedFunction),
                         PathName);

// One model vertex with every optional item, read at the offsets of the model input layouts: colours turned from
// blue-green-red-alpha into red-green-blue-alpha, bone indices tripled in 8 bits, and a missing second coordinate
// taken from the first.
TEST(ModelD3D11Vertex, EveryItemLandsAtItsLayoutOffset) {
  const float position[3] = {1, 2, 3}, normal[3] = {4, 5, 6}, uv[2] = {0.25f, 0.75f};
  const float tangent[3] = {7, 8, 9}, binormal[3] = {10, 11, 12};
  const uint8_t diffuse[4] = {0x10, 0x20, 0x30, 0x40}, specular[4] = {0x50, 0x60, 0x70, 0x80};
  const uint8_t bones1[4] = {1, 2, 85, 86}, bones2[4] = {3, 4, 5, 100};
  const float weights1[4] = {0.5f, 0.25f, 0.125f, 0.0625f}, weights2[4] = {1, 2, 3, 4};
  uint8_t vertex[160] = {};
  const uint8_t* end = MV1_D3D11_WriteVertex(vertex, position, normal, diffuse, specular, uv, nullptr, tangent,
                                             binormal, bones1, weights1, bones2, weights2);
  ASSERT_EQ(end - vertex, MV1_D3D11_VertexStride(1, 2));
  const auto floats = [&](int offset, int count) {
    std::vector<float> out(static_cast<size_t>(count));
    std::memcpy(out.data(), vertex + offset, out.size() * 4);
    return out;
  };
  const auto bytes = [&](int offset) { return std::vector<uint8_t>(vertex + offset, vertex + offset + 4); };
  EXPECT_EQ(floats(0, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(floats(12, 3), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(bytes(24), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40}));
  EXPECT_EQ(bytes(28), (std::vector<uint8_t>{0x70, 0x60, 0x50, 0x80}));
  EXPECT_EQ(floats(32, 4), (std::vector<float>{0.25f, 0.75f, 1, 1}));
  EXPECT_EQ(floats(48, 4), (std::vector<float>{0.25f, 0.75f, 1, 1})) << "the first coordinate again";
  EXPECT_EQ(floats(64, 3), (std::vector<float>{7, 8, 9}));
  EXPECT_EQ(floats(76, 3), (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(bytes(88), (std::vector<uint8_t>{3, 6, 255, 2})) << "86 x 3 wraps";
  EXPECT_EQ(floats(92, 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.0625f}));
  EXPECT_EQ(bytes(108), (std::vector<uint8_t>{9, 12, 15, 44}));
  EXPECT_EQ(floats(112, 4), (std::vector<float>{1, 2, 3, 4}));

  // Without the optional items: the rigid vertex of 64 bytes, no coordinate written as 0, 0.
  std::memset(vertex, 0xFF, sizeof vertex);
  end = MV1_D3D11_WriteVertex(vertex, position, normal, diffuse, specular, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_EQ(end - vertex, MV1_D3D11_VertexStride(0, 0));
  EXPECT_EQ(floats(32, 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(floats(48, 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(vertex[64], 0xFF) << "nothing past the vertex";
}

// The scratch buffer only grows, by the asked size and 16,384 bytes more rounded down to 16; the end frees it.
TEST(ModelD3D11CommonBuffer, GrowsOnlyWhenAskedForMore) {
  ASSERT_EQ(MV1_D3D11_ShutDown(), 0);
  ASSERT_EQ(MV1_D3D11_CommonBufferSize(), 0);
  ASSERT_EQ(MV1_D3D11_ReserveCommonBuffer(100), 0);
  EXPECT_EQ(MV1_D3D11_CommonBufferSize(), 16496);
  ASSERT_NE(MV1_D3D11_CommonBuffer(), nullptr);
  void* block = MV1_D3D11_CommonBuffer();
  ASSERT_EQ(MV1_D3D11_ReserveCommonBuffer(16496), 0);
  EXPECT_EQ(MV1_D3D11_CommonBuffer(), block) << "no larger than the buffer: kept";
  ASSERT_EQ(MV1_D3D11_ReserveCommonBuffer(20000), 0);
  EXPECT_EQ(MV1_D3D11_CommonBufferSize(), 36384);
  ASSERT_EQ(MV1_D3D11_ShutDown(), 0);
  EXPECT_EQ(MV1_D3D11_CommonBufferSize(), 0);
  EXPECT_EQ(MV1_D3D11_CommonBuffer(), nullptr);
}

// A stride times a vertex count from a model file can pass what the size and its 16,384 bytes of room hold in int.
TEST(ModelD3D11CommonBuffer, RefusesASizeThatIntCannotHold) {
  const size_t tooLarge[] = {static_cast<size_t>(INT_MAX) - 16398, static_cast<size_t>(INT_MAX) + 1,
                             static_cast<size_t>(88) * 0x7FFFFFFF, SIZE_MAX};
  for (const size_t bytes : tooLarge) {
    ASSERT_EQ(MV1_D3D11_ReserveCommonBuffer(100), 0);
    EXPECT_EQ(MV1_D3D11_ReserveCommonBuffer(bytes), -1) << bytes;
    EXPECT_EQ(MV1_D3D11_CommonBufferSize(), 0) << bytes;
    EXPECT_EQ(MV1_D3D11_CommonBuffer(), nullptr) << bytes;
  }
  ASSERT_EQ(MV1_D3D11_ShutDown(), 0);
}

}  // namespace
}  // namespace ReZev::model_test
