/*
 * Packs the triangle lists of a model base into shared buffer records, kept in several doubly
 * linked chains. MV1_PlaceListsInRecords gives each list its record and offsets, and
 * MV1_WritePackedIndices later relies on those offsets. The release functions take records out and
 * reset the placements that pointed at them. Chain ends, per-chain counts and the base's total
 * must change together.
 */
#include "library/model/model_buffer_lists.h"

#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/model/model_back_end.h"
#include "library/model/model_d3d11.h"

namespace ReZev {
namespace {

constexpr int kRecordVertexLimit = 0x60000;  // A record holds fewer than these.
constexpr int kRecordIndexLimit = 0xC0000;

}  // namespace

// The zeroed block starts with no successor and empty counts. On failure the base is left
// untouched.
MODELVERTEXBUFFER* MV1_AppendBufferRecord(MODELBASEHANDLE& base, int l) {
  auto* record = static_cast<MODELVERTEXBUFFER*>(MemAllocZero(sizeof(MODELVERTEXBUFFER)));
  if (!record) return nullptr;
  record->previous = base.listLast[l];
  if (base.listLast[l])
    base.listLast[l]->next = record;
  else
    base.listFirst[l] = record;
  base.listLast[l] = record;
  ++base.listCounts[l];
  ++base.vertexBufferCount;
  return record;
}

// Only detaches the record and does not free it. The record must be on chain `l`, or the wrong
// ends and count would be changed.
void MV1_UnlinkBufferRecord(MODELBASEHANDLE& base, int l, MODELVERTEXBUFFER* record) {
  if (record->previous) record->previous->next = record->next;
  if (record->next) record->next->previous = record->previous;
  if (base.listFirst[l] == record) base.listFirst[l] = record->next;
  if (base.listLast[l] == record) base.listLast[l] = record->previous;
  --base.listCounts[l];
  --base.vertexBufferCount;
}

// Forgets the old chains without releasing them, so earlier records must be gone by now. After
// false, the records made so far remain in the chains for the caller to release.
bool MV1_PlaceListsInRecords(MODELBASEHANDLE& base, ModelBufferListOf listOf) {
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    base.listFirst[l] = base.listLast[l] = nullptr;
    base.listCounts[l] = 0;
  }
  base.vertexBufferCount = 0;
  for (int i = 0; i < base.triListCount; ++i) {
    MODELTRILISTDEF& list = base.triLists[i];
    list.buffer = nullptr;
    const int l = listOf(base, list);
    // A negative chain number leaves the list unplaced, with a null buffer.
    if (l < 0) continue;
    const int copies = MV1_PackedBatch(base, list);
    const int vertices = list.vertexCount * copies;
    const int indices = (list.indexCount + list.outlineIndexCount) * copies;
    MODELVERTEXBUFFER* record = base.listLast[l];
    // Only the chain's last record is tried. At 393,000 vertices, a list of 216 more reaches
    // 393,216 (0x60000) and so starts a new record.
    if (!record || record->vertexCount + vertices >= kRecordVertexLimit ||
        record->indexCount + indices >= kRecordIndexLimit)
      record = MV1_AppendBufferRecord(base, l);
    if (!record) return false;
    list.buffer = record;
    list.firstVertex = record->vertexCount;
    list.firstIndex = record->indexCount;
    // All copies of the main indices come first, then all copies of the outline. With 300 indices,
    // 4 copies and firstIndex 3000, the outline starts at 4200.
    list.firstOutlineIndex = list.firstIndex + list.indexCount * copies;
    record->vertexCount += vertices;
    record->indexCount += indices;
  }
  return true;
}

// A null `only` resets every list; otherwise just the lists placed in that record.
void MV1_ClearListPlacements(MODELBASEHANDLE& base, const MODELVERTEXBUFFER* only) {
  for (int i = 0; i < base.triListCount; ++i) {
    MODELTRILISTDEF& list = base.triLists[i];
    if (only && list.buffer != only) continue;
    list.buffer = nullptr;
    list.firstVertex = list.firstIndex = list.firstOutlineIndex = 0;
  }
}

void MV1_DropBufferRecord(MODELBASEHANDLE& base, int l, MODELVERTEXBUFFER* record, ModelBufferRelease release,
                          int async) {
  // Unlinking reads the record's neighbours, so it must precede the release. Clearing the
  // placements leaves no list pointing at the record.
  MV1_UnlinkBufferRecord(base, l, record);
  MV1_ClearListPlacements(base, record);
  release(record, async);
}

void MV1_ReleaseAllBufferRecords(MODELBASEHANDLE& base, ModelBufferRelease release, int async) {
  for (int l = 0; l < kModelVertexBufferLists; ++l) {
    for (MODELVERTEXBUFFER* record = base.listFirst[l]; record;) {
      // Read before the release, after which the record may no longer be touched.
      MODELVERTEXBUFFER* next = record->next;
      release(record, async);
      record = next;
    }
    base.listFirst[l] = base.listLast[l] = nullptr;
    base.listCounts[l] = 0;
  }
  base.vertexBufferCount = 0;
  MV1_ClearListPlacements(base, nullptr);
}

// Sets the flag that MV1_ReleaseBaseBuffers tests, then makes the buffers of each Model already
// using the base, passing over those still loading.
void MV1_FinishBaseBuffers(MODELBASEHANDLE& base, int async) {
  base.vertexBuffersSetUp = 1;
  for (MODELHANDLE* model = base.firstModel; model; model = model->nextModel)
    if (!IsHandleASyncLoading(model->header.handle))
      // A Model whose own buffers cannot be made draws from the base's.
      (void)MV1_BackEnd_CreateModelVertexBuffers(model->header.handle, async);
}

void MV1_ReleaseBaseBuffers(MODELBASEHANDLE& base, ModelBufferRelease release) {
  // Without the flag there is nothing to undo here; clearing it below makes a repeated call
  // harmless.
  if (base.vertexBuffersSetUp != 1) return;
  MV1_ReleaseAllBufferRecords(base, release, 0);
  base.vertexBuffersSetUp = 0;
  for (MODELHANDLE* model = base.firstModel; model; model = model->nextModel)
    // The Model's handle is live, which is all the release tests.
    if (!IsHandleASyncLoading(model->header.handle)) (void)MV1_BackEnd_ReleaseModelVertexBuffers(model->header.handle);
}

// `indices` is the start of the record's index data, not of the list's part.
void MV1_WritePackedIndices(uint16_t* indices, const MODELTRILISTDEF& list, int copies) {
  for (int c = 0; c < copies; ++c) {
    // Shifts each copy to its own vertices: with 100 vertices, index 5 becomes 205 in copy 2.
    // Values stay relative to firstVertex, which is not added, and must fit 16 bits.
    const auto raise = static_cast<uint16_t>(c * list.vertexCount);
    for (int k = 0; k < list.indexCount; ++k)
      indices[list.firstIndex + c * list.indexCount + k] = static_cast<uint16_t>(list.indices[k] + raise);
    for (int k = 0; k < list.outlineIndexCount; ++k)
      indices[list.firstOutlineIndex + c * list.outlineIndexCount + k] =
          static_cast<uint16_t>(list.outlineIndices[k] + raise);
  }
}

// Fills `frames` with the frame number behind each matrix the list uses and returns how many, or
// -1 when one cannot be resolved or the span is too small. After -1 the span may be partly
// written.
int MV1_PackedMatrixFrames(const MODELFRAME& frame, const MODELTRILISTDEF& list, std::span<int> frames) {
  const MODELHANDLE& model = *frame.model;
  const int frameCount = model.base->frameCount;
  if (list.kind == kModelVertexRigid) {
    if (frames.empty()) return -1;
    // A rigid list uses one matrix, that of the frame itself.
    frames[0] = static_cast<int>(&frame - model.frames);
    return 1;
  }
  if (static_cast<size_t>(list.boneCount) > frames.size() || (list.boneCount > 0 && !frame.boneMatrices)) return -1;
  // A bone's matrix is the matrix of one of the Model's frames; the copies' table is kept by frame.
  const auto first = reinterpret_cast<uintptr_t>(&model.frames[0].matrix);
  for (int b = 0; b < list.boneCount; ++b) {
    const int bone = list.bones[b];
    if (bone < 0 || bone >= frame.def->boneCount) return -1;
    const auto at = reinterpret_cast<uintptr_t>(frame.boneMatrices[bone]);
    // The matrices lie one MODELFRAME apart, so a valid address is a whole number of strides past
    // the first; three strides give frame 3. The test for a lower address comes first because the
    // unsigned difference would wrap.
    if (at < first || (at - first) % sizeof(MODELFRAME) != 0) return -1;
    const auto index = static_cast<size_t>((at - first) / sizeof(MODELFRAME));
    if (index >= static_cast<size_t>(frameCount)) return -1;
    frames[b] = static_cast<int>(index);
  }
  return list.boneCount;
}

}  // namespace ReZev
