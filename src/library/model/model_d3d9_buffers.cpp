// The Direct3D 9 model buffers that the shader path draws from: every triangle list of a ModelBase in shared
// vertex and index buffers, listed by texture-coordinate key, normal map and vertex-kind key, and per-Model vertex
// buffers for the lists of meshes that shapes morph, rewritten whole whenever their shapes change.
#include <algorithm>
#include <cstring>

#include "library/base/memory.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_system.h"
#include "library/model/model_back_end.h"
#include "library/model/model_buffer_lists.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_d3d9.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {
namespace {

constexpr uint32_t kWriteOnly = 0x8, kDynamicWriteOnly = 0x208;
constexpr uint32_t kLitFvf = 0xD2;  // Position, normal, diffuse, specular.

[[nodiscard]] bool ShadersInUse() { return g_GraphicsCore.GraphicsShaderValid != 0; }

void ReleaseRecord(MODELVERTEXBUFFER* record, int async) {
  if (auto* objects = static_cast<MODELD3D9BUFFERS*>(record->objects)) {
    // The reference count left is the other owners' business.
    if (objects->vertices) (void)D3D9Api_Release_ASync(objects->vertices, async);
    if (objects->indices) (void)D3D9Api_Release_ASync(objects->indices, async);
    MemFree(objects);
  }
  MemFree(record);
}

// A record still locked for filling is unlocked first; released next, whatever the unlock sends is never drawn.
void ReleaseLockedRecord(MODELVERTEXBUFFER* record, int async) {
  if (auto* objects = static_cast<MODELD3D9BUFFERS*>(record->objects)) {
    if (objects->vertices && objects->vertices->locked) (void)D3D9Api_UnlockBuffer_ASync(objects->vertices, async);
    if (objects->indices && objects->indices->locked) (void)D3D9Api_UnlockBuffer_ASync(objects->indices, async);
  }
  ReleaseRecord(record, async);
}

// The vertex-kind key of a list: packed rigid lists are drawn through the bone-matrix path.
[[nodiscard]] int KindKey(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  if (list.kind == kModelVertexRigid) return base.copiesPerDraw > 0 ? 1 : 0;
  return list.kind;
}

[[nodiscard]] int ListOf(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  return MV1_D3D9_TexCoordKey(*list.mesh) +
         9 * ((MV1_D3D11_NormalMapped(base, list) ? 1 : 0) + 2 * KindKey(base, list));
}

// The list index says how the record's vertices are laid out.
struct Layout {
  int kindKey, normalMap, sets;
};
[[nodiscard]] Layout LayoutOfList(int l) { return {l / 18, l / 9 % 2, l % 9}; }

// Writes one list's vertices (one copy, with blend indices raised for copy `copy`) in the record's layout.
[[nodiscard]] uint8_t* WriteListVertices(uint8_t* cursor, int stride, const Layout& layout, const MODELTRILISTDEF& list,
                                         int copy, const float (*positions)[3], const float (*normals)[3]) {
  const MODELMESHDEF& mesh = *list.mesh;
  const int weights = layout.kindKey * 4;
  const int perCopy = list.kind == kModelVertexRigid ? 1 : list.boneCount;
  for (int v = 0; v < list.vertexCount; ++v) {
    uint8_t* out = cursor;
    std::memset(out, 0, static_cast<size_t>(stride));
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[v]];
    const MODELPOSITION& place = mesh.positions[vertex.position];
    const MODELNORMAL& normal = mesh.normals[vertex.normal];
    const auto put = [&](const void* data, size_t bytes) {
      std::memcpy(out, data, bytes);
      out += bytes;
    };
    put(positions ? positions[vertex.position] : place.position, 12);
    if (weights > 0) {
      uint8_t indices[8] = {};
      float w[8] = {};
      if (list.kind == kModelVertexRigid) {
        w[0] = 1.0f;
      } else {
        for (int k = 0; k < weights && place.bones[k] >= 0; ++k) {
          indices[k] = static_cast<uint8_t>(place.bones[k]);
          w[k] = place.weights[k];
        }
      }
      for (int k = 0; k < weights; ++k) indices[k] = static_cast<uint8_t>((indices[k] + copy * perCopy) * 3u);
      put(indices, static_cast<size_t>(weights));
      put(w, static_cast<size_t>(weights) * 4);
    }
    if (layout.normalMap) {
      put(normal.tangent, 12);
      put(normal.binormal, 12);
    }
    put(normals ? normals[vertex.normal] : normal.normal, 12);
    const uint8_t* colours[2] = {vertex.diffuse, vertex.specular};
    for (const uint8_t* bgra : colours) put(bgra, 4);  // The device's colours are blue, green, red, alpha too.
    // The model data keeps two sets: a mesh that counts more repeats its last one in the sets beyond.
    const int stored = std::clamp(mesh.texCoordSets, 0, 2);
    for (int s = 0; s < std::max(layout.sets, 2); ++s) {
      const bool has = stored > 0;
      const float* uv = vertex.uv[std::min(s, std::max(stored - 1, 0))];
      const float set[4] = {has ? uv[0] : 0.0f, has ? uv[1] : 0.0f, 1.0f, 1.0f};
      if (out + sizeof set > cursor + stride) break;
      put(set, sizeof set);
    }
    cursor += stride;
  }
  return cursor;
}

}  // namespace

int MV1_D3D9_TexCoordKey(const MODELMESHDEF& mesh) {
  const int sets = std::clamp(mesh.texCoordSets, 0, kModelMaxTexCoordSets);
  return sets == 1 ? 2 : sets;
}

int MV1_D3D9_VertexSize(int list) {
  const Layout layout = LayoutOfList(list);
  static constexpr int kHeads[3][2] = {{64, 56}, {52, 76}, {72, 96}};
  const int head = kHeads[layout.kindKey][layout.normalMap];
  // A two-set declaration reads every vertex: a layout with fewer sets still leaves room for two.
  if (layout.kindKey == 0 && !layout.normalMap) return head + 16 * layout.sets;
  return head + 16 * std::max(layout.sets, 2);
}

int MV1_D3D9_CreateModelBaseVertexBuffers(int handle, int argument, int async) {
  if (g_GraphicsSystem.noHardware || !D3D9Api_IsDeviceCreated()) return 0;
  MODELBASEHANDLE* found = MV1_GetModelBase(handle);
  if (!found) return -1;
  MODELBASEHANDLE& base = *found;
  if (base.vertexBuffersSetUp) return 0;
  base.creationArgument = argument;

  // Placement; free-bone lists are blended on the CPU.
  const auto listOf = [](const MODELBASEHANDLE& owner, const MODELTRILISTDEF& list) {
    return list.kind > kModelVertexSkin8 ? -1 : ListOf(owner, list);
  };
  if (!MV1_PlaceListsInRecords(base, listOf)) {
    MV1_ReleaseAllBufferRecords(base, ReleaseRecord, async);
    return -1;
  }
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    for (MODELVERTEXBUFFER* record = base.listFirst[l]; record;) {
      MODELVERTEXBUFFER* next = record->next;
      if (record->indexCount == 0) MV1_DropBufferRecord(base, l, record, ReleaseRecord, async);
      record = next;
    }
  }

  // Creation: skinned and normal-mapped records only serve programmable shaders.
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    const Layout layout = LayoutOfList(l);
    if ((layout.kindKey > 0 || layout.normalMap) && !ShadersInUse()) continue;
    for (MODELVERTEXBUFFER* record = base.listFirst[l]; record; record = record->next) {
      record->stride = MV1_D3D9_VertexSize(l);
      auto* objects = static_cast<MODELD3D9BUFFERS*>(MemAllocZero(sizeof(MODELD3D9BUFFERS)));
      record->objects = objects;
      if (objects && layout.kindKey == 0 && !layout.normalMap) {
        objects->fvf = kLitFvf | static_cast<uint32_t>(layout.sets) << 8;
        for (int set = 0; set < layout.sets; ++set) objects->fvf |= 2u << (16 + 2 * set);  // Four floats each.
      }
      const auto vertexBytes = static_cast<uint32_t>(record->vertexCount * record->stride);
      const auto indexBytes = static_cast<uint32_t>(record->indexCount * 2);
      if (!objects ||
          D3D9Api_CreateVertexBuffer_ASync(vertexBytes, kWriteOnly, objects->fvf, D3DPOOL::DEFAULT, &objects->vertices,
                                           async) != 0 ||
          D3D9Api_LockBuffer_ASync(objects->vertices, 0, 0, &record->vertexData, 0, async) != kD3D_OK ||
          D3D9Api_CreateIndexBuffer_ASync(indexBytes, kWriteOnly, D3DFORMAT::INDEX16, D3DPOOL::DEFAULT,
                                          &objects->indices, async) != 0 ||
          D3D9Api_LockBuffer_ASync(objects->indices, 0, 0, &record->indexData, 0, async) != kD3D_OK) {
        MV1_ReleaseAllBufferRecords(base, ReleaseLockedRecord, async);
        return -1;
      }
    }
  }

  // Filling: a packed list's copies follow one another, each reading its own matrices.
  for (int i = 0; i < base.triListCount; ++i) {
    MODELTRILISTDEF& list = base.triLists[i];
    MODELVERTEXBUFFER* record = list.buffer;
    if (!record || !record->vertexData) continue;
    const Layout layout = LayoutOfList(ListOf(base, list));
    auto* cursor = static_cast<uint8_t*>(record->vertexData) + static_cast<size_t>(list.firstVertex) * record->stride;
    const int copies = MV1_PackedBatch(base, list);
    for (int c = 0; c < copies; ++c)
      cursor = WriteListVertices(cursor, record->stride, layout, list, c, nullptr, nullptr);
    MV1_WritePackedIndices(static_cast<uint16_t*>(record->indexData), list, copies);
  }

  // Unlock; records left without buffers go.
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    for (MODELVERTEXBUFFER* record = base.listFirst[l]; record;) {
      MODELVERTEXBUFFER* next = record->next;
      auto* objects = static_cast<MODELD3D9BUFFERS*>(record->objects);
      if (!objects) {
        MV1_DropBufferRecord(base, l, record, ReleaseRecord, async);
      } else {
        // Closes the writing; a buffer that was not locked has nothing to send.
        (void)D3D9Api_UnlockBuffer_ASync(objects->vertices, async);
        (void)D3D9Api_UnlockBuffer_ASync(objects->indices, async);
        record->vertexData = record->indexData = nullptr;
      }
      record = next;
    }
  }
  MV1_FinishBaseBuffers(base, async);
  return 0;
}

int MV1_D3D9_CreateModelVertexBuffers(int handle, int async) {
  if (!g_Model.initialised) return -1;
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base || !model->triListBuffers) return -1;
  MODELBASEHANDLE& base = *model->base;
  for (int f = 0; f < base.frameCount; ++f) {
    if (base.frames[f].shapeCount <= 0) continue;
    // The fixed-function path reads the morphed positions of the meshes themselves.
    model->frames[f].shapesNeedRefresh = 1;
    model->shapesNeedRefresh = 1;
    for (int m = 0; m < base.frames[f].meshCount; ++m) {
      const MODELMESHDEF& mesh = *model->frames[f].meshes[m].def;
      if (!mesh.shapeMesh) continue;
      for (int t = 0; t < mesh.triListCount; ++t) {
        const int index = mesh.firstTriList + t;
        const MODELTRILISTDEF& list = base.triLists[index];
        MODELTRILISTBUFFER& own = model->triListBuffers[index];
        const bool wanted = list.kind == kModelVertexRigid ? D3D9Api_IsDeviceCreated() != 0 : ShadersInUse();
        if (!wanted || !list.buffer || own.vertexBuffer) continue;
        auto* objects = static_cast<MODELD3D9BUFFERS*>(list.buffer->objects);
        IDirect3DVertexBuffer9* buffer = nullptr;
        if (D3D9Api_CreateVertexBuffer_ASync(static_cast<uint32_t>(list.buffer->stride * list.vertexCount),
                                             kDynamicWriteOnly, objects ? objects->fvf : 0, D3DPOOL::DEFAULT, &buffer,
                                             async) != 0)
          continue;
        own.vertexBuffer = buffer;
      }
    }
  }
  return 0;
}

int MV1_D3D9_RefreshShapeVertices(int handle) {
  // The Model's own buffers get whole vertices: colours and coordinates as well as the morphed places.
  return MV1_RewriteMorphedLists(handle, [](MODELHANDLE& model, const MODELMESH& mesh, int index) {
    const MODELBASEHANDLE& base = *model.base;
    const MODELTRILISTDEF& list = base.triLists[index];
    if (!model.triListBuffers) return;
    auto* own = static_cast<IDirect3DVertexBuffer9*>(model.triListBuffers[index].vertexBuffer);
    if (!own || !list.buffer) return;
    void* data = nullptr;
    if (D3D9Api_LockBuffer(own, 0, 0, &data, kD3DLOCK_DISCARD) != kD3D_OK) return;
    // The end of the written vertices is not needed: one list fills the buffer.
    (void)WriteListVertices(static_cast<uint8_t*>(data), list.buffer->stride, LayoutOfList(ListOf(base, list)), list, 0,
                            mesh.shapePositions, mesh.shapeNormals);
    (void)D3D9Api_UnlockBuffer(own);  // After a lock that succeeded.
  });
}

int MV1_D3D9_ReleaseTriListBuffers(MODELTRILISTDEF* list) {
  if (!list) return 0;
  if (list->sysMemVertices) MemFree(list->sysMemVertices);
  if (list->outlinePositions) MemFree(list->outlinePositions);
  list->sysMemVertices = list->outlinePositions = nullptr;
  return 0;
}

int MV1_D3D9_ReleaseModelBaseVertexBuffers(int handle) {
  MODELBASEHANDLE* base = MV1_GetModelBase(handle);
  if (!base) return -1;
  MV1_ReleaseBaseBuffers(*base, ReleaseLockedRecord);
  return 0;
}

int MV1_D3D9_ReleaseModelVertexBuffers(int handle) {
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model) return -1;
  if (!model->base || !model->triListBuffers) return 0;
  for (int i = 0; i < model->base->triListCount; ++i) {
    MODELTRILISTBUFFER& own = model->triListBuffers[i];
    // The reference count left is the other owners' business.
    if (own.vertexBuffer) (void)D3D9Api_Release_ASync(static_cast<IDirect3DVertexBuffer9*>(own.vertexBuffer), 0);
    own.vertexBuffer = nullptr;
  }
  return 0;
}

}  // namespace ReZev
