// What a model makes on the device and beside it goes with it: the ModelBase's shared buffers, each Model's own
// buffers for its morphed lists, and the scratch of lists blended on the CPU. They go when the last holder of the
// ModelBase is deleted, when the device is about to be lost, and when the model module ends with models alive.
// Each test holds one reference of its own to every device buffer the model made: once the model code has let go,
// that reference is the last one.

#include <gtest/gtest.h>

#include <vector>

#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_pipeline.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_d3d9.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "tests/library/model/model_paths_fixture.h"

namespace ReZev::model_test {
namespace {

using ModelRelease = ModelPaths;

// A morphed cube and a morphed arm blended on the CPU, so that the Model has buffers of its own beside the base's.
ModelSpec MorphedCubeAndArm() {
  ModelSpec spec;
  spec.frames = {{-1, kIdentity, {-2, -1, -1}, {2, 1, 1}, {1, 2}}, {-1, kIdentity}, {-1, kIdentity}};
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(0.5f));
  spec.meshes.push_back(Arm(kModelVertexSkinFree));
  for (int mesh = 0; mesh < 2; ++mesh) {
    spec.meshes[static_cast<size_t>(mesh)].shapeMesh = true;
    spec.shapes.push_back({0, mesh, 1, 1, {{0, {0.1f, 0.1f, 0}, {0, 0, 0}}}});
  }
  return spec;
}

// Every device buffer of the model's base records and of its own lists, each taken once more by the caller.
std::vector<D3D11Object*> HoldDeviceBuffers(HandleValue model, bool d3d11) {
  std::vector<D3D11Object*> held;
  const MODELHANDLE* record = Model(model);
  const MODELBASEHANDLE* base = record->base;
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    for (const MODELVERTEXBUFFER* r = base->listFirst[l]; r; r = r->next) {
      if (d3d11) {
        const auto* objects = static_cast<const MODELD3D11BUFFERS*>(r->objects);
        held.insert(held.end(), {objects->vertices, objects->indices});
      } else {
        const auto* objects = static_cast<const MODELD3D9BUFFERS*>(r->objects);
        held.insert(held.end(), {objects->vertices, objects->indices});
      }
    }
  }
  for (int i = 0; i < base->triListCount; ++i) {
    void* own = record->triListBuffers[i].vertexBuffer;
    if (!own) continue;
    if (d3d11) {
      held.push_back(static_cast<ID3D11Buffer*>(own));
    } else {
      held.push_back(static_cast<IDirect3DBuffer9*>(own));
    }
  }
  for (D3D11Object* object : held) (void)D3DApi_AddRef(object);  // The new reference count is not needed.
  return held;
}

// The buffers the device still binds let go, as the next draw's would, and the state caches told.
void Unbind(bool d3d11) {
  if (d3d11) {
    ID3D11Buffer* none = nullptr;
    const uint32_t zero = 0;
    D3D11Api_IASetVertexBuffers(0, 1, &none, &zero, &zero);
    D3D11Api_IASetIndexBuffer(nullptr, DXGI_FORMAT::R16_UINT, 0);
    g_D3D11DeviceState.vertexBuffer = g_D3D11DeviceState.indexBuffer = nullptr;
  } else {
    EXPECT_EQ(D3D9Api_SetStreamSource(0, nullptr, 0, 0), kD3D_OK);
    EXPECT_EQ(D3D9Api_SetIndices(nullptr), kD3D_OK);
    g_D3D9DeviceState.vertex_buffer = nullptr;
    g_D3D9DeviceState.index_buffer = nullptr;
  }
}

// Drops the caller's references; the number of buffers that something else still held.
int StillHeldElsewhere(std::vector<D3D11Object*>& held) {
  int others = 0;
  for (D3D11Object* object : held) others += D3DApi_Release(object) != 0 ? 1 : 0;
  held.clear();
  return others;
}

TEST_P(ModelRelease, TheLastHolderOfAModelBaseTakesEveryObjectTheModelMadeWithIt) {
  // A first model makes what drawing keeps for all models (shaders, scratch), so that the second shows only its own.
  HandleValue base = -1;
  HandleValue model = Draw(MorphedCubeAndArm(), &base);
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(model);
  (void)DeleteHandle(base);
  const int blocks = GetMemAllocCount();

  model = Draw(MorphedCubeAndArm(), &base);
  const auto pixels = Pixels();
  std::vector<D3D11Object*> held = HoldDeviceBuffers(model, OnD3D11());
  ASSERT_GE(held.size(), 3u) << "a shared pair and the Model's own";
  ASSERT_EQ(DeleteHandle(base), 0);
  Redraw(model);
  EXPECT_EQ(Pixels(), pixels) << "the Model still holds the base: nothing is released yet";
  ASSERT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(MV1_GetModelBase(base), nullptr);
  Unbind(OnD3D11());
  EXPECT_EQ(StillHeldElsewhere(held), 0) << "device buffers the model code kept";
  EXPECT_EQ(GetMemAllocCount(), blocks) << "library blocks the model code kept";
}

// What the back ends call before the device goes releases the objects of every model, which stay; the new device
// gets new ones and the same picture.
TEST_P(ModelRelease, ADeviceAboutToBeLostTakesEveryModelsObjectsAndTheyComeBack) {
  const HandleValue model = Draw(MorphedCubeAndArm());
  const auto pixels = Pixels();
  std::vector<D3D11Object*> held = HoldDeviceBuffers(model, OnD3D11());
  ASSERT_GE(held.size(), 3u);
  ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
  const MODELHANDLE* record = Model(model);
  for (int i = 0; i < record->base->triListCount; ++i) {
    EXPECT_EQ(record->triListBuffers[i].vertexBuffer, nullptr) << i;
    EXPECT_EQ(record->triListBuffers[i].positions, nullptr) << i;
  }
  Unbind(OnD3D11());
  EXPECT_EQ(StillHeldElsewhere(held), 0);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  Redraw(model);
  EXPECT_EQ(Pixels(), pixels);
}

TEST_P(ModelRelease, TheModuleEndTakesTheObjectsOfModelsStillAlive) {
  const int d3d11Buffers = D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer);
  const HandleValue model = Draw(MorphedCubeAndArm());
  std::vector<D3D11Object*> held = HoldDeviceBuffers(model, OnD3D11());
  ASSERT_GE(held.size(), 3u);
  ASSERT_EQ(MV1_ShutDown(), 0);
  EXPECT_EQ(LookupHandleNoLock(model), nullptr);
  Unbind(OnD3D11());
  EXPECT_EQ(StillHeldElsewhere(held), 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), d3d11Buffers) << "the common buffers stay, no more";
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelRelease,
                         ::testing::Values(DrawingPath::D3D11, DrawingPath::D3D9Shaders,
                                           DrawingPath::D3D9FixedFunction),
                         PathName);

}  // namespace
}  // namespace ReZev::model_test
