// The Direct3D 11 model buffers: every triangle list of a ModelBase in shared vertex and index buffers, grouped by
// vertex kind and normal-map variant, and per-Model vertex buffers for meshes that shapes morph.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_api.h"
#include "library/model/model_back_end.h"
#include "library/model/model_buffer_lists.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {
namespace {

// Every group has a plain and a normal-mapped variant, so the record lists of a base are numbered
// 0 to 5 by ListIndex.
constexpr int kKindGroups = 3;

// Block and size change together: a size of 0 means that there is no block. The one block is
// shared by all callers, so its contents hold only until the next user writes to it.
struct CommonBuffer {
  void* block = nullptr;
  int size = 0;
};
CommonBuffer g_Common;

// Group 1 with a normal map gives 1 * 2 + 1 = 3. Placement and creation both number the lists this
// way, which is what ties a record's stride to the layout of the vertices put in it.
[[nodiscard]] int ListIndex(int kindGroup, int normalMap) { return kindGroup * 2 + normalMap; }

// Takes records at any stage of their making, so each pointer is tested on its own. It does not
// unlink the record; the caller's list must no longer lead to it afterwards.
void ReleaseRecord(MODELVERTEXBUFFER* record, int async) {
  if (auto* objects = static_cast<MODELD3D11BUFFERS*>(record->objects)) {
    // The reference count left is the other holders' business.
    if (objects->vertices) (void)D3D11Api_ReleaseBuffer_ASync(objects->vertices, async);
    if (objects->indices) (void)D3D11Api_ReleaseBuffer_ASync(objects->indices, async);
    MemFree(objects);
  }
  if (record->vertexData) MemFree(record->vertexData);
  if (record->indexData) MemFree(record->indexData);
  MemFree(record);
}

// Makes the buffer without contents; Upload fills it once the CPU copies are written.
[[nodiscard]] HRESULT CreateBuffer(uint32_t bytes, uint32_t bind, ID3D11Buffer** out, int async) {
  const D3D11_BUFFER_DESC desc{bytes, D3D11_USAGE::DEFAULT, bind, 0};
  return D3D11Api_CreateBuffer_ASync(&desc, nullptr, out, async);
}

// The live block of a handle of `type`, without waiting for a load: releasing never runs one.
[[nodiscard]] HANDLEHEAD* BlockOfType(int handle, int type) {
  // The type is compared because the callers cast the block straight to a ModelBase or a Model. A
  // handle of another kind gives null instead of being read with the wrong layout.
  HANDLEHEAD* block = handle < 0 ? nullptr : LookupHandleNoLock(handle);
  return block && HandleTypeOf(handle) == type ? block : nullptr;
}

void Upload(ID3D11Buffer* buffer, const void* data, uint32_t bytes, uint32_t offset, int async) {
  // For a buffer the box counts bytes from left to right and must be one deep in the other two
  // directions, since an empty box copies nothing. The row and depth pitches stay 0 as a buffer
  // has neither.
  const D3D11_BOX box{offset, 0, 0, offset + bytes, 1, 1};
  // -1 only for a post from outside a loader thread, which is logged; the vertices are the ones set up before.
  (void)D3D11Api_UpdateSubresource_ASync(buffer, 0, &box, data, 0, 0, async);
}

}  // namespace

// Filling and drawing both call this and must get the same number, or a draw would reach past the
// copies stored. With 20 copies per draw, 4,000 vertices and 10 bones, the index limit gives 65536
// / 4000 = 16 and the palette 54 / 10 = 5, so the batch is 5.
int MV1_PackedBatch(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  // Lists skinned on the CPU are drawn once, at the Model's own pose, also in a base that packs copies.
  if (base.copiesPerDraw <= 0 || list.kind == kModelVertexSkinFree) return 1;
  int batch = base.copiesPerDraw;
  if (list.copiesPerBatch > 0) batch = std::min(batch, list.copiesPerBatch);
  // Every copy's indices must stay 16-bit, and every copy's matrices must fit the palette.
  if (list.vertexCount > 0) batch = std::min(batch, kModelIndexLimit / list.vertexCount);
  // A skinned list that names no bones counts as one matrix, which also keeps the division below
  // from dividing by zero.
  const int matricesPerCopy = list.kind == kModelVertexRigid ? 1 : std::max(1, list.boneCount);
  batch = std::min(batch, kModelPaletteMatrices / matricesPerCopy);
  // The divisions give 0 for a list that is over a limit by itself, such as 60 bones against 54
  // matrices. It still stores one copy; drawing then refuses a list with too many bones.
  return std::max(batch, 1);
}

int MV1_D3D11_VertexStride(int normalMap, int kindGroup) {
  // The smallest vertex is position 12, normal 12, two colours of 4 and two coordinate sets of 16,
  // which makes 64 bytes. A normal map adds tangent and binormal, 24 bytes, and each set of four
  // bones adds 4 index bytes and 16 of weights. These sums must match what MV1_D3D11_WriteVertex
  // puts down, or every later vertex in the buffer is shifted.
  static constexpr int kStrides[kKindGroups][2] = {{64, 88}, {84, 108}, {104, 128}};
  if (kindGroup < 0 || kindGroup >= kKindGroups) return 0;
  return kStrides[kindGroup][normalMap ? 1 : 0];
}

uint8_t* MV1_D3D11_WriteVertex(uint8_t* cursor, const float position[3], const float normal[3],
                               const uint8_t diffuse[4], const uint8_t specular[4], const float* uv1, const float* uv2,
                               const float* tangent, const float* binormal, const uint8_t* indices1,
                               const float* weights1, const uint8_t* indices2, const float* weights2) {
  // The helpers share the cursor by reference, so the order of the calls below is the order of the
  // bytes in the vertex.
  const auto put = [&](const void* data, size_t bytes) {
    std::memcpy(cursor, data, bytes);
    cursor += bytes;
  };
  const auto colour = [&](const uint8_t bgra[4]) {
    // Red and blue change places: the bytes 10, 20, 30, 255 are written as 30, 20, 10, 255.
    const uint8_t rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
    put(rgba, 4);
  };
  const auto coordinate = [&](const float* uv) {
    const float set[4] = {uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f, 1.0f, 1.0f};
    put(set, sizeof set);
  };
  const auto indices = [&](const uint8_t* bones) {
    uint8_t tripled[4];
    // The palette keeps three registers for each matrix, so the stored number is the matrix's
    // first register: bone 20 becomes 60. The last of 54 matrices, 53, gives 159 and still fits a
    // byte.
    for (int i = 0; i < 4; ++i) tripled[i] = static_cast<uint8_t>(bones[i] * 3u);
    put(tripled, 4);
  };
  put(position, 12);
  put(normal, 12);
  colour(diffuse);
  colour(specular);
  coordinate(uv1);
  coordinate(uv2 ? uv2 : uv1);
  if (tangent) put(tangent, 12);
  if (binormal) put(binormal, 12);
  if (indices1) indices(indices1);
  if (weights1) put(weights1, 16);
  if (indices2) indices(indices2);
  if (weights2) put(weights2, 16);
  return cursor;
}

// Growing throws the old contents away and makes pointers taken earlier invalid, so callers
// reserve first and fetch the pointer afterwards.
int MV1_D3D11_ReserveCommonBuffer(size_t bytes) {
  // A request for 0 bytes succeeds even while there is no block, and the pointer is then null.
  if (bytes <= static_cast<size_t>(g_Common.size)) return 0;
  if (g_Common.block) MemFree(g_Common.block);
  // Cleared before the new allocation, so that a failure leaves an empty buffer and not a size
  // without its block.
  g_Common = {};
  // 16,384 bytes of room beyond the request, rounded down to 16; a size that int cannot hold is refused.
  constexpr size_t kRoom = 16399;
  // A request of 100 gives 16,499, rounded down to 16,496. The limit is tested by subtraction so
  // that the sum cannot overflow; a refused size becomes 0, skips the allocation and ends in the
  // failure branch below.
  const size_t rounded = bytes <= static_cast<size_t>(INT_MAX) - kRoom ? (bytes + kRoom) & ~size_t{15} : 0;
  if (rounded) g_Common.block = MemAlloc(rounded);
  if (!g_Common.block) {
    (void)LogPrintfUtf16(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %lld byte )\n",
                         static_cast<long long>(rounded ? rounded : bytes));
    return -1;
  }
  g_Common.size = static_cast<int>(rounded);
  return 0;
}

void* MV1_D3D11_CommonBuffer() { return g_Common.block; }
int MV1_D3D11_CommonBufferSize() { return g_Common.size; }

// A rigid list in a packing base moves to group 1 because its vertices need a bone index to tell
// the copies apart. DrawLists picks the four-weight shaders and input layout in the same case, and
// the two choices must stay alike.
int MV1_D3D11_KindGroup(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  switch (list.kind) {
    case kModelVertexRigid:
      return base.copiesPerDraw > 0 ? 1 : 0;
    case kModelVertexSkin4:
      return 1;
    case kModelVertexSkin8:
      return 2;
    default:
      return 0;
  }
}

bool MV1_D3D11_NormalMapped(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  // A list without a mesh gets -1, which fails the range test and counts as having no normal map.
  const int material = list.mesh ? list.mesh->material : -1;
  return material >= 0 && material < base.materialCount && base.materials[material].normalMapCount > 0;
}

// The list must have a mesh, and the cursor needs room for the vertex count times the stride, as
// nothing is checked here. The replacement arrays are numbered like the mesh's own positions and
// normals, not like the list's vertices.
uint8_t* MV1_D3D11_WriteListVertices(uint8_t* cursor, const MODELBASEHANDLE& base, const MODELTRILISTDEF& list,
                                     int kindGroup, int copy, const float (*positions)[3], const float (*normals)[3]) {
  const MODELMESHDEF& mesh = *list.mesh;
  const bool normalMap = MV1_D3D11_NormalMapped(base, list);
  for (int v = 0; v < list.vertexCount; ++v) {
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[v]];
    const MODELPOSITION& place = mesh.positions[vertex.position];
    const MODELNORMAL& normal = mesh.normals[vertex.normal];
    const float* position = positions ? positions[vertex.position] : place.position;
    const float* n = normals ? normals[vertex.normal] : normal.normal;
    const float* uv1 = mesh.texCoordSets >= 1 ? vertex.uv[0] : nullptr;
    const float* uv2 = mesh.texCoordSets >= 2 ? vertex.uv[1] : nullptr;
    uint8_t bones1[4] = {0, 0, 0, 0}, bones2[4] = {0, 0, 0, 0};
    float weights1[4] = {0, 0, 0, 0}, weights2[4] = {0, 0, 0, 0};
    if (kindGroup >= 1) {
      if (list.kind == kModelVertexRigid) {
        // Copy 3 of a rigid list follows matrix 3 of the palette with full weight; DrawLists puts
        // one matrix per copy there.
        bones1[0] = static_cast<uint8_t>(copy);
        weights1[0] = 1.0f;
      } else {
        // Each copy has its own run of matrices in the palette. Bone 4 in copy 2 of a 10-bone list
        // becomes 24, and the vertex writer then stores 72.
        const int raise = copy * list.boneCount;
        bool ended = false;
        for (int w = 0; w < 4 * kindGroup; ++w) {
          // The first negative bone ends the vertex's list for good. The places after it get bone
          // 0 with weight 0, even where a later entry is not negative.
          if (place.bones[w] < 0) ended = true;
          uint8_t& bone = w < 4 ? bones1[w] : bones2[w - 4];
          float& weight = w < 4 ? weights1[w] : weights2[w - 4];
          bone = ended ? 0 : static_cast<uint8_t>(place.bones[w] + raise);
          weight = ended ? 0.0f : place.weights[w];
        }
      }
    }
    // The optional parts depend on the normal map and the group alone, the same two facts that
    // choose the stride.
    cursor = MV1_D3D11_WriteVertex(cursor, position, n, vertex.diffuse, vertex.specular, uv1, uv2,
                                   normalMap ? normal.tangent : nullptr, normalMap ? normal.binormal : nullptr,
                                   kindGroup >= 1 ? bones1 : nullptr, kindGroup >= 1 ? weights1 : nullptr,
                                   kindGroup == 2 ? bones2 : nullptr, kindGroup == 2 ? weights2 : nullptr);
  }
  return cursor;
}

// Works in four passes over the base: place the lists in records, create the GPU buffers, write
// the CPU copies, upload. A failure in the first two releases all records, leaving no half-built
// set behind.
int MV1_D3D11_CreateModelBaseVertexBuffers(int handle, int argument, int async) {
  MODELBASEHANDLE* found = MV1_GetModelBase(handle);
  if (!found) return -1;
  MODELBASEHANDLE& base = *found;
  if (base.vertexBuffersSetUp == 1) return 0;
  base.creationArgument = argument;

  // Placement.
  const auto listOf = [](const MODELBASEHANDLE& owner, const MODELTRILISTDEF& list) {
    if (list.kind > kModelVertexSkinFree) return -1;
    return ListIndex(MV1_D3D11_KindGroup(owner, list), MV1_D3D11_NormalMapped(owner, list) ? 1 : 0);
  };
  if (!MV1_PlaceListsInRecords(base, listOf)) {
    MV1_ReleaseAllBufferRecords(base, ReleaseRecord, async);
    return -1;
  }
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    MODELVERTEXBUFFER* last = base.listLast[l];
    // An empty last record goes before creation, because Direct3D 11 does not make buffers of zero
    // bytes.
    if (last && last->indexCount == 0) MV1_DropBufferRecord(base, l, last, ReleaseRecord, async);
  }

  // Creation.
  for (int group = 0; group < kKindGroups; ++group) {
    for (int variant = 0; variant < 2; ++variant) {
      const int stride = MV1_D3D11_VertexStride(variant, group);
      for (MODELVERTEXBUFFER* record = base.listFirst[ListIndex(group, variant)]; record; record = record->next) {
        record->stride = stride;
        auto* objects = static_cast<MODELD3D11BUFFERS*>(MemAllocZero(sizeof(MODELD3D11BUFFERS)));
        // Stored before it is tested, so that ReleaseRecord finds whatever was made when a later
        // step fails. The zeroed block lets it tell a missing buffer from a real one.
        record->objects = objects;
        const auto vertexBytes = static_cast<size_t>(record->vertexCount) * stride;
        const auto indexBytes = static_cast<size_t>(record->indexCount) * 2;
        record->vertexData = MemAlloc(vertexBytes);
        record->indexData = MemAlloc(indexBytes);
        // The test order matters: the block must be known to exist before the addresses of its
        // members are passed on.
        if (!objects || !record->vertexData || !record->indexData ||
            CreateBuffer(static_cast<uint32_t>(vertexBytes), kD3D11_BIND_VERTEX_BUFFER, &objects->vertices, async) !=
                kS_OK ||
            CreateBuffer(static_cast<uint32_t>(indexBytes), kD3D11_BIND_INDEX_BUFFER, &objects->indices, async) !=
                kS_OK) {
          MV1_ReleaseAllBufferRecords(base, ReleaseRecord, async);
          return -1;
        }
      }
    }
  }

  // Filling.
  for (int i = 0; i < base.triListCount; ++i) {
    MODELTRILISTDEF& list = base.triLists[i];
    MODELVERTEXBUFFER* record = list.buffer;
    // Lists kept out of the shared buffers have no record and nothing to write.
    if (!record) continue;
    const int group = MV1_D3D11_KindGroup(base, list);
    // The place is counted in vertices of the record's stride: first vertex 300 at 84 bytes starts
    // at byte 25,200.
    auto* cursor = static_cast<uint8_t*>(record->vertexData) + static_cast<size_t>(list.firstVertex) * record->stride;
    const int listCopies = MV1_PackedBatch(base, list);
    // The copies lie one behind the other, each starting where the last one ended. The packed
    // indices count on this: in a list of 4 vertices, index 2 of the second copy is 6.
    for (int c = 0; c < listCopies; ++c)
      cursor = MV1_D3D11_WriteListVertices(cursor, base, list, group, c, nullptr, nullptr);
    MV1_WritePackedIndices(static_cast<uint16_t*>(record->indexData), list, listCopies);
  }

  // Upload, then the CPU copies go.
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    for (MODELVERTEXBUFFER* record = base.listFirst[l]; record;) {
      // Read first, since dropping the record frees it.
      MODELVERTEXBUFFER* next = record->next;
      auto* objects = static_cast<MODELD3D11BUFFERS*>(record->objects);
      if (!objects || !objects->vertices || !objects->indices) {
        MV1_DropBufferRecord(base, l, record, ReleaseRecord, async);
      } else {
        Upload(objects->vertices, record->vertexData,
               static_cast<uint32_t>(static_cast<size_t>(record->stride) * record->vertexCount), 0, async);
        Upload(objects->indices, record->indexData, static_cast<uint32_t>(record->indexCount * 2), 0, async);
        MemFree(record->vertexData);
        MemFree(record->indexData);
        // Without this ReleaseRecord would free both copies a second time.
        record->vertexData = record->indexData = nullptr;
      }
      record = next;
    }
  }
  // Comes last because the Models' own buffers take their stride from the records finished above.
  MV1_FinishBaseBuffers(base, async);
  return 0;
}

namespace {

// Calls `visit(list index, frame, mesh, list)` for every triangle list of a shape mesh of a frame that has shapes.
template <typename Visit>
void ForEachShapeList(MODELHANDLE& model, Visit&& visit) {
  MODELBASEHANDLE& base = *model.base;
  for (int f = 0; f < base.frameCount; ++f) {
    const MODELFRAMEDEF& frameDef = base.frames[f];
    if (frameDef.shapeCount <= 0) continue;
    for (int m = 0; m < frameDef.meshCount; ++m) {
      MODELMESH& mesh = model.frames[f].meshes[m];
      if (!mesh.def->shapeMesh) continue;
      for (int t = 0; t < mesh.def->triListCount; ++t) {
        // The number runs over the whole base, and the same one addresses the base's lists and the
        // Model's own buffers.
        const int index = mesh.def->firstTriList + t;
        visit(index, model.frames[f], mesh, base.triLists[index]);
      }
    }
  }
}

}  // namespace

// A list skinned on the CPU gets plain memory for its morphed positions, any other shape list a
// GPU buffer of whole vertices. What exists already is kept, so a repeated call adds only what is
// missing. Running out of memory still returns 0: lists without a buffer of their own are drawn
// from the shared one, unmorphed.
int MV1_D3D11_CreateModelVertexBuffers(int handle, int async) {
  if (!g_Model.initialised) return -1;
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base || !model->triListBuffers) return -1;
  bool stopped = false;
  ForEachShapeList(*model, [&](int index, MODELFRAME& frame, MODELMESH&, MODELTRILISTDEF& list) {
    if (stopped) return;
    MODELTRILISTBUFFER& own = model->triListBuffers[index];
    if (list.kind == kModelVertexSkinFree) {
      if (own.positions) return;
      own.positions = MemAlloc(static_cast<size_t>(list.vertexCount) * 12);
      if (!own.positions) {
        stopped = true;
        return;
      }
    } else {
      // The stride comes from the shared record, so a list without one cannot get a buffer of its
      // own.
      if (own.vertexBuffer || !list.buffer) return;
      ID3D11Buffer* buffer = nullptr;
      // Room for a single copy, which is why DrawLists uses batches of one when it draws from this
      // buffer.
      if (CreateBuffer(static_cast<uint32_t>(static_cast<size_t>(list.buffer->stride) * list.vertexCount),
                       kD3D11_BIND_VERTEX_BUFFER, &buffer, async) != kS_OK) {
        stopped = true;
        return;
      }
      own.vertexBuffer = buffer;
    }
    // The new memory holds no vertices yet; both marks ask for a refresh to write them. They are
    // not set when nothing was made.
    model->shapesNeedRefresh = 1;
    frame.shapesNeedRefresh = 1;
  });
  return 0;
}

int MV1_D3D11_RefreshShapeVertices(int handle) {
  return MV1_RewriteMorphedLists(handle, [](MODELHANDLE& model, const MODELMESH& mesh, int index) {
    MODELBASEHANDLE& base = *model.base;
    MODELTRILISTDEF& list = base.triLists[index];
    if (!model.triListBuffers) return;
    MODELTRILISTBUFFER& own = model.triListBuffers[index];
    if (list.kind == kModelVertexSkinFree) {
      if (!own.positions) return;
      // Stored in the order of the list's vertices, since MV1_D3D11_SoftwareSkin reads this block
      // by that number and not by the mesh's position number.
      auto* out = static_cast<float(*)[3]>(own.positions);
      for (int v = 0; v < list.vertexCount; ++v)
        std::copy_n(mesh.shapePositions[mesh.def->vertices[list.vertexIndices[v]].position], 3, out[v]);
      return;
    }
    // Whole vertices: colours, coordinates and blend data stay as the shared buffer has them.
    if (!own.vertexBuffer || !list.buffer) return;
    const size_t bytes = static_cast<size_t>(list.buffer->stride) * static_cast<size_t>(list.vertexCount);
    // The sign is tested before the reserve because a negative count turns into a huge size above.
    // On either failure the buffer keeps its former vertices.
    if (list.vertexCount < 0 || MV1_D3D11_ReserveCommonBuffer(bytes) != 0) return;
    (void)MV1_D3D11_WriteListVertices(static_cast<uint8_t*>(MV1_D3D11_CommonBuffer()), base, list,
                                      MV1_D3D11_KindGroup(base, list), 0, mesh.shapePositions, mesh.shapeNormals);
    // Sent before the next list is written, as that one reuses the same scratch buffer.
    Upload(static_cast<ID3D11Buffer*>(own.vertexBuffer), MV1_D3D11_CommonBuffer(), static_cast<uint32_t>(bytes), 0, 0);
  });
}

// The block is made by the first CPU-skinned draw of the list. Null makes a later draw build it
// anew from the definition.
int MV1_D3D11_ReleaseTriListBuffers(MODELTRILISTDEF* list) {
  if (list && list->skinVertexBlock) {
    MemFree(list->skinVertexBlock);
    list->skinVertexBlock = nullptr;
  }
  return 0;
}

int MV1_D3D11_ReleaseModelBaseVertexBuffers(int handle) {
  MODELBASEHANDLE* base = reinterpret_cast<MODELBASEHANDLE*>(BlockOfType(handle, kHandleTypeModelBase));
  if (!base) return -1;
  MV1_ReleaseBaseBuffers(*base, ReleaseRecord);
  return 0;
}

// Empties the entries but keeps the array, so MV1_D3D11_CreateModelVertexBuffers can fill it
// again. Lists without shapes have null entries and are passed over.
int MV1_D3D11_ReleaseModelVertexBuffers(int handle) {
  MODELHANDLE* model = reinterpret_cast<MODELHANDLE*>(BlockOfType(handle, kHandleTypeModel));
  if (!model) return -1;
  if (!model->base || !model->triListBuffers) return 0;
  for (int i = 0; i < model->base->triListCount; ++i) {
    MODELTRILISTBUFFER& own = model->triListBuffers[i];
    if (own.positions) MemFree(own.positions);
    own.positions = nullptr;
    // The reference count left is the other holders' business.
    if (own.vertexBuffer) (void)D3D11Api_ReleaseBuffer(static_cast<ID3D11Buffer*>(own.vertexBuffer));
    own.vertexBuffer = nullptr;
  }
  return 0;
}

int MV1_D3D11_ShutDown() {
  MV1_D3D11_ReleaseShaderObjects();  // The shaders go with the module, while the device is still there.
  if (g_Common.block) MemFree(g_Common.block);
  // Resetting the size with the block makes a later reserve allocate again instead of trusting the
  // freed one.
  g_Common = {};
  return 0;
}

}  // namespace ReZev
