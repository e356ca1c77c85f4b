#include "library/base/handle.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr int kTypeShift = kHandleTypeShift;
constexpr int kCheckShift = 18;
constexpr uint32_t kSlotMask = (1u << kCheckShift) - 1;
constexpr uint32_t kCheckMask = 0xFFu << kCheckShift;
constexpr uint32_t kTypeMask = 0x1Fu << kTypeShift;
constexpr int kMaximumSlots = 1 << kCheckShift;
constexpr int kCheckValueLimit = 255;  // Check values run 1..254, then 0.
constexpr int kTypeNameUnits = 64;

struct HANDLETABLE {
  int set_up;
  HANDLEHEAD** slots;
  HANDLELINK first;
  HANDLELINK last;
  uint32_t type_bits;
  int block_size;
  int maximum;
  int live_count;
  int lowest;
  int highest;
  int check_counter;  // Survives a type's end, so a stale handle of an earlier life stays stale.
  TracedLock lock;
  HandleInitCallback init;
  HandleDeleteCallback on_delete;
  const char16_t* type_name_as_passed;
  char16_t type_name[kTypeNameUnits];
};

HANDLETABLE tables[kHandleTypeCount];

[[nodiscard]] HANDLETABLE* TableOf(int type) {
  if (type < 0 || type >= kHandleTypeCount || !tables[type].set_up) return nullptr;
  return &tables[type];
}

[[nodiscard]] HANDLETABLE* TableOfHandle(HandleValue handle) { return TableOf(HandleTypeOf(handle)); }

[[nodiscard]] HANDLEHEAD* Find(const HANDLETABLE& table, HandleValue handle) {
  const auto bits = static_cast<uint32_t>(handle);
  if (handle < 0 || (bits & kTypeMask) != table.type_bits) return nullptr;
  const uint32_t slot = bits & kSlotMask;
  if (slot >= static_cast<uint32_t>(table.maximum)) return nullptr;
  HANDLEHEAD* block = table.slots[slot];
  if (!block || (static_cast<uint32_t>(block->check) << kCheckShift) != (bits & kCheckMask)) return nullptr;
  return block;
}

// The load-step count is changed under the type's lock but also read without it, so both go through one atomic
// view; reads under the lock need none.
[[nodiscard]] std::atomic_ref<int> LoadSteps(HANDLEHEAD& block) { return std::atomic_ref<int>{block.async_load_count}; }

[[nodiscard]] int SlotOf(HandleValue handle) { return static_cast<int>(static_cast<uint32_t>(handle) & kSlotMask); }

[[nodiscard]] int ChooseSlot(const HANDLETABLE& table, HandleValue wanted) {
  if (wanted >= 0) {
    const int slot = SlotOf(wanted);
    if (slot < table.maximum && !table.slots[slot]) return slot;
  }
  if (table.live_count == 0) return 0;
  if (table.highest + 1 < table.maximum) return table.highest + 1;
  if (table.lowest > 0) return table.lowest - 1;
  for (int slot = 0; slot < table.maximum; ++slot) {
    if (!table.slots[slot]) return slot;
  }
  return -1;  // Unreachable while the count is below the maximum.
}

void NarrowBoundsAfterFree(HANDLETABLE& table, int slot) {
  if (table.live_count == 0) {
    table.lowest = table.highest = 0;
  } else if (slot == table.highest) {
    while (table.highest > 0 && !table.slots[table.highest]) --table.highest;
  } else if (slot == table.lowest) {
    while (table.lowest < table.highest && !table.slots[table.lowest]) ++table.lowest;
  }
}

// Waits, without the type lock, until the handle has no pending load step; the job that finishes it takes the
// lock to detach. The lock is left as often as this thread holds it, since a caller may hold it already. Returns
// with the lock held again and the handle's block looked up anew, since a failed job may have deleted the handle
// meanwhile (null then). A delete only yields between its looks.
[[nodiscard]] HANDLEHEAD* WaitUntilLoaded(HANDLETABLE& table, HandleValue handle) {
  for (;;) {
    HANDLEHEAD* block = Find(table, handle);
    if (!block || block->async_load_count <= 0) return block;
    const int held = TracedLockLeaveFully(table.lock);
    (void)ProcessMainThreadRequests();  // -1 only off the main thread, where nothing is served
    SleepMilliSeconds(0);
    TracedLockEnterAgain(table.lock, held);
  }
}

// Finishes the pending load of `handle` for a caller that needs it now, with the type lock held (at any depth);
// returns with it held and the block looked up anew (null when a failed load deleted the handle). The main
// thread runs a queued job at once rather than wait for a worker that may never come (all busy, or none started),
// and so does a loader thread, whose own job keeps a worker busy; a job that another thread runs, a step that no
// queued job holds, or a call from a thread of neither kind, is waited for. A load that this thread is
// running itself (the job looking up its own handle) cannot be waited for: the block comes back still loading.
// The job is asked for on every look, since a job may start before its index is stored in the handle.
[[nodiscard]] HANDLEHEAD* FinishLoad(HANDLETABLE& table, HandleValue handle) {
  int ran = -1;
  for (;;) {
    HANDLEHEAD* block = Find(table, handle);
    if (!block || block->async_load_count <= 0) return block;
    const int job = block->async_job_index;
    if (job >= 0 && IsASyncLoadJobRunningHere(job)) return block;
    // The job closes its step under this lock, so none of its levels may stay held while it runs or is waited for.
    const int held = TracedLockLeaveFully(table.lock);
    if (job >= 0 && job != ran && IsASyncLoadMainThread()) {
      (void)RunASyncLoadJobNow(job);  // -1 only for a job that ended meanwhile, which leaves nothing to run
      ran = job;
    } else if (job >= 0 && job != ran && RunQueuedASyncLoadJobHere(job) == 0) {
      ran = job;
    } else {
      (void)ProcessMainThreadRequests();  // -1 only off the main thread, where nothing is served
      SleepMilliSeconds(1);
    }
    TracedLockEnterAgain(table.lock, held);
  }
}

// The other handles of the table that wait for the queued job `job_index` (the pieces of a divided graph set share
// one job): those still wanted, or those whose delete waits for the job (`deleting`).
[[nodiscard]] std::vector<HandleValue> OtherHolders(const HANDLETABLE& table, const HANDLEHEAD* block, int job_index,
                                                    bool deleting) {
  std::vector<HandleValue> holders;
  for (int slot = table.lowest; slot <= table.highest; ++slot) {
    const HANDLEHEAD* other = table.slots[slot];
    if (other && other != block && other->async_load_count > 0 && other->async_job_index == job_index &&
        (other->delete_requested != 0) == deleting)
      holders.push_back(other->handle);
  }
  return holders;
}

[[nodiscard]] int DeleteLocked(HANDLETABLE& table, HandleValue handle);

// A queued job taken away unrun leaves the handles whose delete waited for it: they go now.
void DeleteWaitingHolders(HANDLETABLE& table, const std::vector<HandleValue>& waiting) {
  for (const HandleValue other : waiting) {
    if (HANDLEHEAD* block = Find(table, other)) {
      LoadSteps(*block).store(0, std::memory_order_release);
      block->async_job_index = -1;
      (void)DeleteLocked(table, other);  // found just above, so it goes
    }
  }
}

// The steps of DeleteHandle, entered with the type lock held; they leave it held.
[[nodiscard]] int DeleteLocked(HANDLETABLE& table, HandleValue handle) {
  HANDLEHEAD* block = Find(table, handle);
  if (!block) return -1;
  if (block->async_load_count > 0 && block->async_job_index >= 0 &&
      !OtherHolders(table, block, block->async_job_index, false).empty()) {
    // The job must still run for the others: this handle goes when the job lets go of it.
    block->delete_requested = 1;
    return 0;
  }
  if (block->async_load_count > 0) {
    const int job = block->async_job_index;
    const std::vector<HandleValue> waiting =
        job >= 0 ? OtherHolders(table, block, job, true) : std::vector<HandleValue>{};
    const bool removed = job >= 0 && DeleteASyncLoadJob(job, 1) != -2;
    if (removed) DeleteWaitingHolders(table, waiting);
    if (!removed) {
      block = WaitUntilLoaded(table, handle);
      if (!block) return 0;  // Deleted while it loaded.
    }
  }
  if (table.on_delete && table.on_delete(block) == 1) return 0;
  if (block->delete_notify) *block->delete_notify = -1;
  (void)UnlinkHandleLink(&block->live_link);  // always 0
  const int slot = SlotOf(handle);
  table.slots[slot] = nullptr;
  MemFree(block);
  --table.live_count;
  NarrowBoundsAfterFree(table, slot);
  return 0;
}

}  // namespace

int InitHandleType(int type, int block_size, int maximum, HandleInitCallback init, HandleDeleteCallback on_delete,
                   const char16_t* type_name) {
  if (type <= 0 || type >= kHandleTypeCount || tables[type].set_up) return -1;
  if (block_size < static_cast<int>(sizeof(HANDLEHEAD)) || maximum <= 0 || maximum > kMaximumSlots) return -1;
  HANDLETABLE& table = tables[type];
  const int check_counter = table.check_counter;
  std::memset(static_cast<void*>(&table), 0, sizeof table);
  table.check_counter = check_counter;
  table.block_size = block_size;
  table.init = init;
  table.on_delete = on_delete;
  table.type_bits = static_cast<uint32_t>(type) << kTypeShift;
  table.maximum = maximum;
  table.type_name_as_passed = type_name;
  SetDefaultCharCodes();
  if (type_name) {
    (void)ConvertCharCodeString(type_name, -1, GetWideCharCode(), table.type_name, sizeof table.type_name,
                                kCharCodeUtf16Le);  // Cut to the name field, always terminated.
  }
  table.slots = static_cast<HANDLEHEAD**>(MemAllocZero(sizeof(HANDLEHEAD*) * static_cast<size_t>(maximum)));
  if (!table.slots) return -1;
  // always 0
  (void)InitHandleLinkList(&table.first, &table.last);
  (void)TracedLockInit(table.lock);
  table.set_up = 1;
  return 0;
}

int TermHandleType(int type) {
  HANDLETABLE* table = TableOf(type);
  if (!table) return -1;
  (void)DeleteHandlesOfType(type, nullptr);  // the table is known to exist here
  MemFree(table->slots);
  (void)TracedLockDelete(table->lock);  // always 0
  const int check_counter = table->check_counter;
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  table->check_counter = check_counter;
  return 0;
}

HandleValue CreateHandle(int type, int async_flag, HandleValue wanted) {
  HANDLETABLE* found = TableOf(type);
  if (!found) return -1;
  HANDLETABLE& table = *found;
  TracedLockScope hold{table.lock};
  if (table.live_count >= table.maximum) {
    (void)LogPrintfUtf16(u"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", table.type_name,
                         table.maximum);
    return -1;
  }
  // Only a handle of this type can be wanted back; anything else is treated as no wish.
  if (wanted >= 0 && (static_cast<uint32_t>(wanted) & kTypeMask) != table.type_bits) wanted = -1;
  const int slot = ChooseSlot(table, wanted);
  auto* block = static_cast<HANDLEHEAD*>(MemAllocZero(static_cast<size_t>(table.block_size)));
  if (!block) {
    (void)LogPrintfUtf16(u"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", table.type_name);
    return -1;
  }
  table.slots[slot] = block;
  if (wanted >= 0) {
    block->check = static_cast<int>((static_cast<uint32_t>(wanted) & kCheckMask) >> kCheckShift);
  } else {
    table.check_counter = (table.check_counter + 1) % kCheckValueLimit;
    block->check = table.check_counter;
  }
  block->block_size = table.block_size;
  block->async_job_index = -1;
  if (async_flag) block->async_load_count = 1;
  block->handle = static_cast<HandleValue>((static_cast<uint32_t>(block->check) << kCheckShift) | table.type_bits |
                                           static_cast<uint32_t>(slot));
  if (table.live_count++ == 0) {
    table.lowest = table.highest = slot;
  } else {
    if (slot < table.lowest) table.lowest = slot;
    if (slot > table.highest) table.highest = slot;
  }
  (void)InsertHandleLink(&table.first, &block->live_link, block->handle, block);  // always 0
  if (table.init) table.init(block);
  return block->handle;
}

int DeleteHandle(HandleValue handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  return DeleteLocked(*table, handle);
}

int DeleteHandlesOfType(int type, HandlePredicate predicate) {
  HANDLETABLE* table = TableOf(type);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  // A block that the delete callback keeps is passed over from then on, so the sweep always ends.
  int from = table->lowest;
  while (table->live_count > 0) {
    HANDLEHEAD* block = nullptr;
    for (int slot = std::max(from, table->lowest); slot <= table->highest && !block; ++slot) {
      HANDLEHEAD* candidate = table->slots[slot];
      if (candidate && (!predicate || predicate(candidate))) block = candidate;
    }
    if (!block) break;
    const HandleValue handle = block->handle;
    (void)DeleteLocked(*table, handle);  // the handle was just found live
    from = Find(*table, handle) ? SlotOf(handle) + 1 : table->lowest;
  }
  return 0;
}

std::vector<HandleValue> ListHandlesOfType(int type) {
  std::vector<HandleValue> handles;
  HANDLETABLE* table = TableOf(type);
  if (!table) return handles;
  TracedLockScope hold{table->lock};
  if (table->live_count == 0) return handles;
  for (int slot = table->lowest; slot <= table->highest; ++slot) {
    if (const HANDLEHEAD* block = table->slots[slot]) handles.push_back(block->handle);
  }
  return handles;
}

HANDLEHEAD* LookupHandleNoLock(HandleValue handle) {
  const HANDLETABLE* table = TableOfHandle(handle);
  return table ? Find(*table, handle) : nullptr;
}

int GetHandleSlotRange(int type, int* lowest, int* highest) {
  const HANDLETABLE* table = TableOf(type);
  if (!table || table->live_count == 0) return -1;
  *lowest = table->lowest;
  *highest = table->highest;
  return 0;
}

HANDLEHEAD* GetHandleInSlotNoLock(int type, int slot) {
  const HANDLETABLE* table = TableOf(type);
  if (!table || slot < 0 || slot >= table->maximum) return nullptr;
  return table->slots[slot];
}

TracedLock* GetHandleTypeLock(int type) {
  HANDLETABLE* table = TableOf(type);
  return table ? &table->lock : nullptr;
}

int SetHandleDeleteNotify(HandleValue handle, int* notify) {
  HANDLEHEAD* block = LookupHandleNoLock(handle);
  if (!block) return -1;
  block->delete_notify = notify;
  return 0;
}

int ResizeHandleData(HandleValue handle, int new_size) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table || !Find(*table, handle) || new_size < static_cast<int>(sizeof(HANDLEHEAD))) return -1;
  TracedLockScope hold{table->lock};
  HANDLEHEAD* block = Find(*table, handle);
  if (!block) return -1;
  if (new_size == block->block_size) return 0;
  auto* moved = static_cast<HANDLEHEAD*>(MemRealloc(block, static_cast<size_t>(new_size)));
  if (!moved) return -1;
  if (moved != block) {
    table->slots[SlotOf(handle)] = moved;
    moved->live_link.data = moved;
    moved->live_link.previous->next = &moved->live_link;
    moved->live_link.next->previous = &moved->live_link;
  }
  moved->block_size = new_size;
  return 0;
}

int IsHandleASyncLoading(HandleValue handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  const HANDLEHEAD* block = Find(*table, handle);
  if (!block) return -1;
  return block->async_load_count > 0 ? 1 : 0;
}

int HandleLoadSteps(const HANDLEHEAD& block) {
  return LoadSteps(const_cast<HANDLEHEAD&>(block)).load(std::memory_order_acquire);
}

int AttachHandleASyncJob(HandleValue handle, int job_index) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  HANDLEHEAD* block = Find(*table, handle);
  if (!block) return -1;
  LoadSteps(*block).fetch_add(1, std::memory_order_acq_rel);
  block->async_job_index = job_index;
  return 0;
}

void SetHandleASyncJobIndex(HandleValue handle, int job_index) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return;
  TracedLockScope hold{table->lock};
  // A job that has already ended left only the caller's step, whose close clears the index again.
  if (HANDLEHEAD* block = Find(*table, handle); block && block->async_load_count > 0)
    block->async_job_index = job_index;
}

int DetachHandleASyncJob(HandleValue handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  HANDLEHEAD* block = Find(*table, handle);
  if (!block || block->async_load_count <= 0) return -1;
  if (LoadSteps(*block).fetch_sub(1, std::memory_order_acq_rel) > 1) return 0;
  block->async_job_index = -1;
  if (block->delete_requested) return DeleteLocked(*table, handle);
  if (block->completion_callback) block->completion_callback(handle, block->completion_data);
  return 0;
}

int GetHandleASyncJobIndex(HandleValue handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  const HANDLEHEAD* block = Find(*table, handle);
  return block && block->async_load_count > 0 ? block->async_job_index : -1;
}

int WaitHandleASyncLoad(HandleValue handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return -1;
  TracedLockScope hold{table->lock};
  if (!Find(*table, handle)) return -1;
  const HANDLEHEAD* block = FinishLoad(*table, handle);
  return block && block->async_load_count <= 0 ? 0 : -1;
}

HANDLEHEAD* LookupLoadedHandle(HandleValue handle, int type, bool wait) {
  if (HandleTypeOf(handle) != type) return nullptr;
  HANDLEHEAD* block = LookupHandleNoLock(handle);
  if (block == nullptr || !wait || HandleLoadSteps(*block) <= 0) return block;
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return nullptr;
  TracedLockScope hold{table->lock};
  return FinishLoad(*table, handle);
}

bool QueueHandleASyncJob(std::span<const HandleValue> handles, ASyncLoadJob* job) {
  // The job's steps are open before a worker can take the job, so a job that ends at once closes its own.
  // The handles are the caller's own and live, so neither call can be refused here.
  for (const HandleValue handle : handles) (void)AttachHandleASyncJob(handle, -1);
  const int index = job ? AddASyncLoadJob(job) : -1;
  if (index < 0) MemFree(job);
  for (const HandleValue handle : handles) {
    if (index >= 0) {
      SetHandleASyncJobIndex(handle, index);
    } else {
      (void)DetachHandleASyncJob(handle);  // The job's step, which no job will close.
    }
    // The caller's step; a job that has already ended may have deleted the handle, which then refuses it.
    (void)DetachHandleASyncJob(handle);
  }
  return index >= 0;
}

void EndHandleASyncJob(HandleValue handle, intptr_t result, bool delete_handle) {
  HANDLETABLE* table = TableOfHandle(handle);
  if (!table) return;
  TracedLockScope hold{table->lock};
  HANDLEHEAD* block = Find(*table, handle);
  if (!block) return;  // Deleted meanwhile.
  block->async_result = result;
  // A handle that the load leaves to be deleted goes with its last load step, under this same hold of the lock, so
  // that no lookup finds it loaded on its way out; while another step is still open it goes when that one closes.
  if (delete_handle) block->delete_requested = 1;
  // -1 only for a handle without an open step, which nothing else will delete.
  if (DetachHandleASyncJob(handle) == -1 && delete_handle) (void)DeleteLocked(*table, handle);
}

int InitHandleLinkList(HANDLELINK* first, HANDLELINK* last) {
  *first = {-1, nullptr, nullptr, last};
  *last = {-1, nullptr, first, nullptr};
  return 0;
}

int InsertHandleLink(HANDLELINK* after, HANDLELINK* node, int handle, void* data) {
  *node = {handle, data, after, after->next};
  after->next->previous = node;
  after->next = node;
  return 0;
}

int UnlinkHandleLink(HANDLELINK* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
  return 0;
}

int InitPointerLinkList(POINTERLINK* first, POINTERLINK* last) {
  *first = {nullptr, nullptr, last};
  *last = {nullptr, first, nullptr};
  return 0;
}

int InsertPointerLink(POINTERLINK* after, POINTERLINK* node, void* data) {
  *node = {data, after, after->next};
  after->next->previous = node;
  after->next = node;
  return 0;
}

int UnlinkPointerLink(POINTERLINK* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
  return 0;
}

}  // namespace ReZev
