// The two model handle types, their release callbacks, the pending model draw and the vertex-buffer hooks that
// the GPU back ends call around device creation and loss.
#include <cstring>

#include "library/base/memory.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/model/model_back_end.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"

namespace ReZev {

ModelModuleState g_Model{};

namespace {

constexpr int kMaximumModels = 32768;

void FreeBlock(void*& block) {
  if (block) MemFree(block);
  block = nullptr;
}

template <typename T>
void FreeArray(T*& array) {
  if (array) MemFree(array);
  array = nullptr;
}

}  // namespace

MODELBASEHANDLE* MV1_GetModelBase(int handle) {
  return reinterpret_cast<MODELBASEHANDLE*>(LookupLoadedHandle(handle, kHandleTypeModelBase));
}

MODELHANDLE* MV1_GetModel(int handle) {
  return reinterpret_cast<MODELHANDLE*>(LookupLoadedHandle(handle, kHandleTypeModel));
}

int MV1_StartUp() {
  // Only while drawing goes through a GPU device: a start that fell back to software drawing registers nothing.
  if (g_Model.initialised || !IsHardwareAccelerated()) return 0;
  // Each registration fails only when the memory for its slot table runs out: the types are new here, since the
  // initialised flag keeps a second start out and shut-down tears both down. The module's start does not fail for
  // it: a type left unset refuses every handle of its kind, and its hooks answer -1 as in software mode.
  (void)InitHandleType(kHandleTypeModelBase, sizeof(MODELBASEHANDLE), kMaximumModels, nullptr, MV1_ModelBaseRelease,
                       u"ModelBase");
  (void)InitHandleType(kHandleTypeModel, sizeof(MODELHANDLE), kMaximumModels, nullptr, MV1_ModelRelease, u"Model");
  g_Model = {};
  g_Model.whiteTexture = g_Model.blackTexture = g_Model.steppedRamp = g_Model.smoothRamp = -1;
  g_Model.initialised = 1;
  // The back ends keep the models' buffers across a device's loss.
  SetD3D11ModelHooks(
      {MV1_CreateAllModelBaseVertexBuffers, MV1_ReleaseAllModelVertexBuffers, MV1_D3D11_ReleaseShaderObjects});
  SetD3D9ModelHooks({MV1_CreateAllModelBaseVertexBuffers, MV1_ReleaseAllModelVertexBuffers});
  return 0;
}

int MV1_ShutDown() {
  if (!g_Model.initialised) return 0;
  // Every Model drops its reference before the bases go.
  // fails only for a type never set up
  (void)DeleteHandlesOfType(kHandleTypeModel, nullptr);
  (void)DeleteHandlesOfType(kHandleTypeModelBase, nullptr);
  FreeArray(g_Model.meshOrder);
  g_Model.meshOrderCapacity = 0;
  (void)MV1_BackEnd_ShutDown();  // Tear-down goes on whatever one step reports.
  SetDrawSettingsModelHooks({});
  SetD3D11ModelHooks({});
  SetD3D9ModelHooks({});
  // fails only for a type never set up
  (void)TermHandleType(kHandleTypeModel);
  (void)TermHandleType(kHandleTypeModelBase);
  FreeBlock(g_Model.moduleBuffer);
  g_Model.pending = nullptr;
  g_Model.initialised = 0;
  return 0;
}

int MV1_DeleteAllModels() { return DeleteHandlesOfType(kHandleTypeModel, nullptr); }
int MV1_DeleteAllModelBases() { return DeleteHandlesOfType(kHandleTypeModelBase, nullptr); }

int DeleteAllModels() {
  // Each is -1 only when its type is not set up, which leaves nothing of it to delete.
  (void)MV1_DeleteAllModels();
  (void)MV1_DeleteAllModelBases();
  (void)Live2D_DeleteAllModels();
  return 0;
}

void MV1_SetPendingMeshDraw(MODELHANDLE* model) {
  g_Model.pending = model;
  // Every draw-state change from now on draws it first, whether or not the module has started.
  if (model) SetDrawSettingsModelHooks({MV1_FlushPendingMeshDraw});
}
MODELHANDLE* MV1_GetPendingMeshDraw() { return g_Model.pending; }

int MV1_FlushPendingMeshDraw() {
  MODELHANDLE* model = g_Model.pending;
  if (!model) return 0;
  g_Model.pending = nullptr;  // The draw's own state changes flush again and find nothing.
  return MV1_DrawModelMeshes(model);
}

int MV1_CreateAllModelBaseVertexBuffers(int async) {
  if (!GetHandleTypeLock(kHandleTypeModelBase)) return -1;
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  (void)MV1_FlushPendingMeshDraw();             // A pending model that cannot be drawn is dropped with its frame.
  // A base whose buffers cannot be made draws nothing, and the next set-up tries it again.
  MV1_ForEachHandle(kHandleTypeModelBase, [&](HANDLEHEAD* block) {
    (void)MV1_BackEnd_CreateModelBaseVertexBuffers(block->handle, 1, async);
  });
  return 0;
}

int MV1_ReleaseAllModelVertexBuffers() {
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  (void)MV1_FlushPendingMeshDraw();             // A pending model that cannot be drawn is dropped with its frame.
  // Each handle below is live, which is all the releases test.
  MV1_ForEachHandle(kHandleTypeModelBase, [](HANDLEHEAD* block) {
    const HandleValue handle = block->handle;
    (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
    (void)MV1_BackEnd_ReleaseModelBaseVertexBuffers(handle);
  });
  MV1_ForEachHandle(kHandleTypeModel, [](HANDLEHEAD* block) {
    const HandleValue handle = block->handle;
    (void)WaitHandleASyncLoad(handle);  // finishes the load; -1 for a handle gone meanwhile, left alone below
    (void)MV1_BackEnd_ReleaseModelVertexBuffers(handle);
  });
  return 0;
}

int MV1_ModelBaseRelease(HANDLEHEAD* block) {
  auto* base = reinterpret_cast<MODELBASEHANDLE*>(block);
  if (!base) return 0;
  // The handle holds one reference and each Model one. Deleting the handle again while Models still hold the base
  // must not take a Model's reference, or the base would be freed under it.
  if (!g_Model.modelDropsBase) {
    if (base->ownerReleased) return 1;
    base->ownerReleased = 1;
  }
  if (--base->referenceCount > 0) return 1;
  // The base's own handle, still live, and a notice that only returns 0.
  (void)MV1_BackEnd_ReleaseModelBaseVertexBuffers(base->header.handle);
  (void)MV1_BackEnd_ModelBaseReleased(base);
  FreeBlock(base->extraBuffer);
  std::memset(base->extraValues, 0, sizeof base->extraValues);
  for (int i = 0; base->textures && i < base->textureCount; ++i) {
    MODELTEXTUREDEF& texture = base->textures[i];
    if (texture.nameFlag) FreeBlock(texture.names[0]), FreeBlock(texture.names[1]);
    if (texture.graph > 0) (void)DeleteGraphHandle(texture.graph);  // A handle already gone is nothing to delete.
    texture.graph = 0;
    if (texture.secondFlag) FreeBlock(texture.secondBuffers[0]), FreeBlock(texture.secondBuffers[1]);
    if (texture.thirdFlag) FreeBlock(texture.thirdBuffers[0]), FreeBlock(texture.thirdBuffers[1]);
    FreeBlock(texture.furtherBuffers[0]);
    FreeBlock(texture.furtherBuffers[1]);
  }
  if (base->texturesOwned) FreeArray(base->textures);
  for (int i = 0; base->shapes && i < base->shapeCount; ++i)
    if (base->shapes[i].ownedBufferFlag) FreeBlock(base->shapes[i].ownedBuffer);
  for (int i = 0; base->frames && i < base->frameCount; ++i)
    if (base->frames[i].ownedBufferFlag) FreeBlock(base->frames[i].ownedBuffer);
  for (int i = 0; base->meshes && i < base->meshCount; ++i)
    if (base->meshes[i].ownedBufferFlag) FreeBlock(base->meshes[i].ownedBuffer);
  for (int i = 0; base->triLists && i < base->triListCount; ++i) {
    MODELTRILISTDEF& list = base->triLists[i];
    for (int b = 0; b < 2; ++b)
      if (list.ownedBufferFlags[b]) FreeBlock(list.ownedBuffers[b]);
    (void)MV1_BackEnd_ReleaseTriListBuffers(&list);  // Always 0: it frees a block.
  }
  for (int i = 0; base->further && i < base->furtherCount; ++i) {
    if (!base->further[i].present) continue;
    FreeBlock(base->further[i].buffers[0]);
    FreeBlock(base->further[i].buffers[1]);
  }
  while (MODELBLOCK* next = base->blocks) {
    base->blocks = next->next;
    MemFree(next);
  }
  FreeBlock(base->dataBlock);
  return 0;
}

int MV1_ModelRelease(HANDLEHEAD* block) {
  auto* model = reinterpret_cast<MODELHANDLE*>(block);
  if (!model) return 0;
  if (g_Model.pending == model) g_Model.pending = nullptr;
  MODELBASEHANDLE* base = model->base;
  if (base) {
    // The handle and every index below are the model's own, so none of the releases can be refused.
    const HandleValue handle = model->header.handle;
    for (int slot = 0; slot < model->attachSlots; ++slot) (void)MV1_ReleaseAttachment(handle, slot);
    (void)MV1_BackEnd_ReleaseModelVertexBuffers(handle);
    FreeArray(model->attachments);
    for (int i = 0; i < 4; ++i) {
      FreeBlock(model->workBuffers[i]);
      model->workPresent[i] = 0;
    }
    for (int frame = 0; frame < base->frameCount; ++frame)
      for (int flags = 0; flags < 4; ++flags) (void)MV1_ReleaseWorkBuffer(handle, frame, -1, flags & 1, flags >> 1);
    for (int mesh = 0; mesh < base->meshCount; ++mesh)
      for (int flags = 0; flags < 4; ++flags) (void)MV1_ReleaseWorkBuffer(handle, -1, mesh, flags & 1, flags >> 1);
    FreeBlock(model->workList);
    for (int frame = 0; frame < base->frameCount; ++frame) (void)MV1_ReleaseWorkList(handle, frame, -1);
    for (int mesh = 0; mesh < base->meshCount; ++mesh) (void)MV1_ReleaseWorkList(handle, -1, mesh);
    if (base->rigidBodyCount > 0 || model->physics.world)
      (void)MV1_ReleaseModelPhysics(model);  // -1 without a world: nothing to delete.
    for (int i = 0; model->textures && i < base->textureCount; ++i) {
      MODELTEXTURE& texture = model->textures[i];
      if (!texture.ownGraphFlag) continue;
      for (void*& buffer : texture.ownBuffers) FreeBlock(buffer);
      (void)DeleteGraphHandle(texture.ownGraph);  // A handle already gone is nothing to delete.
      texture.ownGraph = -1;
      texture.ownGraphFlag = 0;
    }
    if (model->texturesOwned) FreeArray(model->textures);
    // Out of the base's list, then one reference of the base dropped.
    if (model->previousModel) model->previousModel->nextModel = model->nextModel;
    if (model->nextModel) model->nextModel->previousModel = model->previousModel;
    if (base->firstModel == model) base->firstModel = model->nextModel;
    if (base->lastModel == model) base->lastModel = model->previousModel;
    --base->modelCount;
    model->base = nullptr;
    g_Model.modelDropsBase = 1;
    (void)DeleteHandle(model->baseHandle);  // 1 while other holders keep the base; nothing to undo either way.
    g_Model.modelDropsBase = 0;
  }
  FreeBlock(model->dataBlock);
  return 0;
}

int MV1_ReleaseAttachment(int handle, int slot) {
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base || slot < 0 || slot >= model->attachSlots) return -1;
  MODELATTACHSLOT& attachment = model->attachments[slot];
  if (attachment.used) {
    MODELBASEHANDLE* base = model->base;
    if (MODELATTACHDATA* data = attachment.data) {
      for (int i = 0; i < data->frameCount; ++i) {
        const int frame = data->frames[i];
        if (frame >= 0 && frame < base->frameCount) MV1_SetChangeBits(&base->frames[frame].change, model->changeWords);
      }
    }
    FreeBlock(reinterpret_cast<void*&>(attachment.data));
    attachment.used = 0;
    for (int frame = 0; model->frameAttachments && frame < base->frameCount; ++frame)
      model->frameAttachments[frame * model->attachSlots + slot] = {};
    model->shapesNeedRefresh = 1;
    for (int frame = 0; frame < base->frameCount; ++frame)
      if (base->frames[frame].shapeCount > 0) model->frames[frame].shapesNeedRefresh = 1;
    --model->attachUsed;
  }
  model->frameChangeMarks[0] = model->frameChangeMarks[1] = 0;
  return 0;
}

namespace {

// The frame or mesh that a (frame, mesh) pair addresses: both null for the model itself; false when invalid. Only
// -1 stands for "none"; any other negative index names nothing.
[[nodiscard]] bool Address(MODELHANDLE* model, int frame, int mesh, MODELFRAME** outFrame, MODELMESH** outMesh) {
  const MODELBASEHANDLE* base = model->base;
  *outFrame = nullptr;
  *outMesh = nullptr;
  if (frame < -1 || mesh < -1) return false;
  if (frame >= 0) {
    if (frame >= base->frameCount) return false;
    *outFrame = &model->frames[frame];
    if (mesh < 0) return true;
    if (mesh >= base->frames[frame].meshCount) return false;
    *outMesh = &(*outFrame)->meshes[mesh];
    *outFrame = nullptr;
    return true;
  }
  if (mesh >= 0) {
    if (mesh >= base->meshCount) return false;
    *outMesh = &model->meshes[mesh];
  }
  return true;
}

}  // namespace

int MV1_ReleaseWorkBuffer(int handle, int frame, int mesh, int firstFlag, int secondFlag) {
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base) return -1;
  MODELFRAME* f = nullptr;
  MODELMESH* m = nullptr;
  if (!Address(model, frame, mesh, &f, &m)) return -1;
  const int index = (firstFlag ? 2 : 0) + (secondFlag ? 1 : 0);
  if (m) {
    if (secondFlag) return 0;  // A mesh keeps only the buffers that the first flag selects.
    const int own = firstFlag ? 1 : 0;
    FreeBlock(m->workBuffers[own]);
    m->workPresent[own] = 0;
  } else if (f) {
    FreeBlock(f->workBuffers[index]);
    f->workPresent[index] = 0;
  } else {
    FreeBlock(model->workBuffers[index]);
    model->workPresent[index] = 0;
  }
  return 0;
}

int MV1_ReleaseWorkList(int handle, int frame, int mesh) {
  MODELHANDLE* model = MV1_GetModel(handle);
  if (!model || !model->base) return -1;
  MODELFRAME* f = nullptr;
  MODELMESH* m = nullptr;
  if (!Address(model, frame, mesh, &f, &m)) return -1;
  FreeBlock(m ? m->workList : f ? f->workList : model->workList);
  return 0;
}

}  // namespace ReZev
