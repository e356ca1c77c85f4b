#pragma once

#include <cstdint>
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

int InitHandleType(int type, int block_size, int maximum, HandleInitCallback init, HandleDeleteCallback on_delete,
                   const char16_t* type_name);
int TermHandleType(int type);
HandleValue CreateHandle(int type, int async_flag, HandleValue wanted);
int DeleteHandle(HandleValue handle);
int DeleteHandlesOfType(int type, HandlePredicate predicate);
/// The live handles of a type, from the lowest slot to the highest; empty when the type is not set up. Taken
/// under the type's lock, so a caller may delete or wait on each afterwards.
std::vector<HandleValue> ListHandlesOfType(int type);
HANDLEHEAD* LookupHandleNoLock(HandleValue handle);
/// The lock that guards a type's table, for modules that work on their handles under it; null when the type is
/// not set up.
struct TracedLock;
TracedLock* GetHandleTypeLock(int type);
int SetHandleDeleteNotify(HandleValue handle, int* notify);
int ResizeHandleData(HandleValue handle, int new_size);
int IsHandleASyncLoading(HandleValue handle);
int AttachHandleASyncJob(HandleValue handle, int job_index);
int DetachHandleASyncJob(HandleValue handle);
int WaitHandleASyncLoad(HandleValue handle);

int InitHandleLinkList(HANDLELINK* first, HANDLELINK* last);
int InsertHandleLink(HANDLELINK* after, HANDLELINK* node, int handle, void* data);
int UnlinkHandleLink(HANDLELINK* node);
int InitPointerLinkList(POINTERLINK* first, POINTERLINK* last);
int InsertPointerLink(POINTERLINK* after, POINTERLINK* node, void* data);
int UnlinkPointerLink(POINTERLINK* node);

}  // namespace ReZev
