#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ReZev {

/// A media object's name: bits 26-30 the type, 18-25 a check value, 0-17 the slot. -1 is no handle.
using HandleValue = int32_t;

enum HandleType : int {
  kHandleTypeGraph = 1,
  kHandleTypeSoftImage = 2,
  kHandleTypeSound = 3,
  kHandleTypeSoftSound = 4,
  kHandleTypeMusic = 5,
  kHandleTypeMovie = 6,
  kHandleTypeMask = 7,
  kHandleTypeFont = 8,
  kHandleTypeNetwork = 10,
  kHandleTypeShader = 12,
  kHandleTypeModelBase = 13,
  kHandleTypeModel = 14,
  kHandleTypeVertexBuffer = 15,
  kHandleTypeIndexBuffer = 16,
  kHandleTypeFile = 17,
  kHandleTypeShadowMap = 18,
  kHandleTypeShaderConstantBuffer = 19,
  kHandleTypeLive2DModel = 20,
};

constexpr int kHandleTypeCount = 32;
constexpr int kHandleTypeShift = 26;

/// The type a handle names, from its bits 26-30; -1 for a negative value, which names no handle.
[[nodiscard]] constexpr int HandleTypeOf(HandleValue handle) {
  return handle < 0 ? -1 : static_cast<int>((static_cast<uint32_t>(handle) >> kHandleTypeShift) & 0x1F);
}

struct HANDLELINK {
  int handle;
  void* data;
  HANDLELINK* previous;
  HANDLELINK* next;
};

struct POINTERLINK {
  void* data;
  POINTERLINK* previous;
  POINTERLINK* next;
};

/// The header at the start of every handle's data block.
struct HANDLEHEAD {
  int check;
  HandleValue handle;
  int block_size;
  int* delete_notify;    // Receives -1 when the handle is deleted.
  int async_load_count;  // 0 once the handle is ready.
  int async_job_index;   // -1 when no job is queued.
  int delete_requested;
  void (*completion_callback)(HandleValue handle, void* data);
  void* completion_data;
  intptr_t async_result;  // The result word of the handle's asynchronous job.
  HANDLELINK live_link;
};

using HandleInitCallback = int (*)(HANDLEHEAD* block);
/// A result of 1 keeps the block.
using HandleDeleteCallback = int (*)(HANDLEHEAD* block);
/// Non-zero selects the block.
using HandlePredicate = int (*)(HANDLEHEAD* block);

[[nodiscard]] int InitHandleType(int type, int block_size, int maximum, HandleInitCallback init,
                                 HandleDeleteCallback on_delete, const char16_t* type_name);
[[nodiscard]] int TermHandleType(int type);
[[nodiscard]] HandleValue CreateHandle(int type, int async_flag, HandleValue wanted);
[[nodiscard]] int DeleteHandle(HandleValue handle);
[[nodiscard]] int DeleteHandlesOfType(int type, HandlePredicate predicate);
/// The live handles of a type, from the lowest slot to the highest; empty when the type is not set up. Taken
/// under the type's lock, so a caller may delete or wait on each afterwards.
[[nodiscard]] std::vector<HandleValue> ListHandlesOfType(int type);
[[nodiscard]] HANDLEHEAD* LookupHandleNoLock(HandleValue handle);
/// The lowest and highest used slots of a type, for sweeps that call out between slots; -1 when the type is not
/// set up or holds no handle.
[[nodiscard]] int GetHandleSlotRange(int type, int* lowest, int* highest);
/// The block in a slot of a type, or null.
[[nodiscard]] HANDLEHEAD* GetHandleInSlotNoLock(int type, int slot);
/// The lock that guards a type's table, for modules that work on their handles under it; null when the type is
/// not set up.
struct TracedLock;
[[nodiscard]] TracedLock* GetHandleTypeLock(int type);
[[nodiscard]] int SetHandleDeleteNotify(HandleValue handle, int* notify);
[[nodiscard]] int ResizeHandleData(HandleValue handle, int new_size);
[[nodiscard]] int IsHandleASyncLoading(HandleValue handle);
/// The block's open load steps (its async-load count), for a lookup that takes no lock: loader threads change the
/// count under the type's lock, and this reads it as they write it, so a 0 also shows what their load wrote.
[[nodiscard]] int HandleLoadSteps(const HANDLEHEAD& block);
[[nodiscard]] int AttachHandleASyncJob(HandleValue handle, int job_index);
/// Names the queued job behind the step that `AttachHandleASyncJob(handle, -1)` opened; nothing for a handle whose
/// steps are all closed.
void SetHandleASyncJobIndex(HandleValue handle, int job_index);
[[nodiscard]] int DetachHandleASyncJob(HandleValue handle);
/// The queued job that holds the handle's load, read under the type's lock; -1 for a handle that is ready or not live,
/// and for one whose open steps no queued job holds (a load made inline, as a step of a loader thread's own job).
[[nodiscard]] int GetHandleASyncJobIndex(HandleValue handle);
/// Returns once the handle's load has finished: 0, or -1 for a handle that is not live, that its failed load
/// deleted, or whose load the calling thread is running itself. The main thread runs a queued job now
/// (`RunASyncLoadJobNow`), and a loader thread runs it inside its own job (`RunQueuedASyncLoadJobHere`), so the wait
/// ends even when no worker is free or none was started.
[[nodiscard]] int WaitHandleASyncLoad(HandleValue handle);
/// The block of `handle` when it names a live handle of `type`, else null. While its asynchronous load is pending
/// and `wait` is set, the main thread runs the queued load job now (`RunASyncLoadJobNow`) and a loader thread runs it
/// inside its own job (`RunQueuedASyncLoadJobHere`); a job that a thread runs, a step that no queued job holds, or a
/// call from a thread of neither kind, is waited for. The block is then looked up again, since a load that fails
/// deletes its handle: null then. Without `wait`, or inside the job that loads it, a block still loading is
/// returned as it is.
[[nodiscard]] HANDLEHEAD* LookupLoadedHandle(HandleValue handle, int type, bool wait = true);

struct ASyncLoadJob;
/// Queues `job` for `handles`, each of which holds one load step open: created with the asynchronous flag, or a
/// step attached by the caller. Each job step is attached before the job is queued and before the caller's step is
/// closed, so that the count never reaches 0 before the job ends: there a completion callback would run, or a
/// requested delete go ahead, on a handle whose load has not even started. The job's own steps stay until the job
/// detaches them. False when `job` is null (it could not be made) or cannot be queued: the job is freed and the
/// caller's steps are closed, so the handles are ready again and a caller that made them deletes them at once.
[[nodiscard]] bool QueueHandleASyncJob(std::span<const HandleValue> handles, ASyncLoadJob* job);
/// The last act of a job: keeps `result` in the handle's header for whoever waited, closes the job's load step and,
/// when `delete_handle` is set (a load that made the handle and failed), deletes the handle with its last load step:
/// at once, or when a step still open closes, so that no lookup finds it loaded first. A handle already gone is left
/// alone.
void EndHandleASyncJob(HandleValue handle, intptr_t result, bool delete_handle);

[[nodiscard]] int InitHandleLinkList(HANDLELINK* first, HANDLELINK* last);
[[nodiscard]] int InsertHandleLink(HANDLELINK* after, HANDLELINK* node, int handle, void* data);
[[nodiscard]] int UnlinkHandleLink(HANDLELINK* node);
[[nodiscard]] int InitPointerLinkList(POINTERLINK* first, POINTERLINK* last);
[[nodiscard]] int InsertPointerLink(POINTERLINK* after, POINTERLINK* node, void* data);
[[nodiscard]] int UnlinkPointerLink(POINTERLINK* node);

}  // namespace ReZev
