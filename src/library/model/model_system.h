#pragma once

// The model module's face to the rest of the library: start and end, the delete-all pair, the pending model draw
// that every draw-state change flushes, and the vertex-buffer hooks around GPU device creation and loss.
// Nothing in the player creates a model; the hooks run over empty tables unless a caller fills them.

#include "library/base/handle.h"

namespace ReZev {

struct MODELHANDLE;
struct MODELBASEHANDLE;
struct MODELPHYSICSWORLD;

/// Registers the model handle types in hardware mode; 0 always (software mode registers nothing).
[[nodiscard]] int MV1_StartUp();
/// Deletes every model, frees the module's buffers and tears the handle types down; 0.
[[nodiscard]] int MV1_ShutDown();
/// Every Model (type 14) or ModelBase (type 13) handle deleted; -1 when the type is not registered.
[[nodiscard]] int MV1_DeleteAllModels();
[[nodiscard]] int MV1_DeleteAllModelBases();

/// Draws the model whose draw was deferred, clearing the slot first so that the state changes of that draw find
/// nothing pending; 0 when nothing is pending, else the draw's result.
[[nodiscard]] int MV1_FlushPendingMeshDraw();
/// Defers `model`'s draw to the next flush (the draw-state setters and the flips flush it).
void MV1_SetPendingMeshDraw(MODELHANDLE* model);
/// The deferred model, or null.
[[nodiscard]] MODELHANDLE* MV1_GetPendingMeshDraw();

/// Flushes pending drawing and builds the back end's buffers of every ModelBase (after device creation or
/// restore); -1 when the ModelBase type is not registered. `async` posts the device calls to the main thread.
[[nodiscard]] int MV1_CreateAllModelBaseVertexBuffers(int async);
/// Flushes pending drawing and releases the back end's buffers of every ModelBase and Model (before the device
/// goes); 0.
[[nodiscard]] int MV1_ReleaseAllModelVertexBuffers();

/// Release callbacks of the two handle types: 1 keeps a ModelBase that other holders still reference.
[[nodiscard]] int MV1_ModelBaseRelease(HANDLEHEAD* block);
[[nodiscard]] int MV1_ModelRelease(HANDLEHEAD* block);

/// Frame -1 with mesh -1 addresses the model, frame n with mesh -1 the frame, frame -1 with mesh n the mesh (a
/// frame with a mesh addresses mesh n of that frame). -1 for an invalid handle, slot or index.
[[nodiscard]] int MV1_ReleaseAttachment(int model, int slot);
[[nodiscard]] int MV1_ReleaseWorkBuffer(int model, int frame, int mesh, int firstFlag, int secondFlag);
[[nodiscard]] int MV1_ReleaseWorkList(int model, int frame, int mesh);

/// Takes every body and joint of the model out of its physics world, deletes each once, then the world; 0.
[[nodiscard]] int MV1_ReleaseModelPhysics(MODELHANDLE* model);
/// Deletes what is left in the world and the world's objects; -1 when the record holds no world.
[[nodiscard]] int MV1_DestroyPhysicsWorld(MODELPHYSICSWORLD* world);

/// The graphics core's call when the graphics system goes: every Model, then every ModelBase, then every
/// Live2D model.
[[nodiscard]] int DeleteAllModels();

/// Registers the "Live2DModel" type and mounts the GPU back end's shader archive; -1 in software drawing or when the
/// type cannot be set up, everything undone, and the library's start goes on. The core library is bound only when
/// the first model is made.
[[nodiscard]] int Live2D_StartUp();
/// Always 0; safe in any state.
[[nodiscard]] int Live2D_ShutDown();
/// Every Live2D model handle deleted; -1 when the type is not set up.
[[nodiscard]] int Live2D_DeleteAllModels();

}  // namespace ReZev
