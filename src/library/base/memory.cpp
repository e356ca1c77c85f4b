// The tracked allocator: two TLSF heaps, one for requests of up to 64 KB and one for larger ones, that obtain their
// areas from the system on demand. Lock order: this allocator's lock, then a heap's.
#include "library/base/memory.h"

#include <atomic>
#include <cstring>

#include "library/base/clock.h"
#include "library/base/heap.h"
#include "library/base/log.h"
#include "library/base/traced_lock.h"

namespace ReZev {
namespace {

constexpr size_t kSmallLimit = 0x10000;
constexpr size_t kSmallGrowth = 0x400000;
constexpr size_t kLargeGrowth = 0x2000000;

struct Allocator {
  TracedLock lock;
  bool initialised = false;
  std::atomic<int> total_size{0};  // read without the lock
  std::atomic<int> count{0};
  Heap small{};
  Heap large{};
};

[[nodiscard]] Allocator& State() {
  // Made on first use; a function-local static is safe even when two threads make the first allocation at once.
  static Allocator* allocator = [] {
    static Allocator instance;
    (void)TracedLockInit(instance.lock);  // always 0
    return &instance;
  }();
  return *allocator;
}

class AllocatorLock {
 public:
  explicit AllocatorLock(std::source_location where = std::source_location::current()) : allocator_{State()} {
    (void)TracedLockEnter(allocator_.lock, where);  // always 0
  }
  ~AllocatorLock() { (void)TracedLockLeave(allocator_.lock); }  // always 0
  AllocatorLock(const AllocatorLock&) = delete;
  AllocatorLock& operator=(const AllocatorLock&) = delete;
  Allocator* operator->() const { return &allocator_; }

 private:
  Allocator& allocator_;
};

void SetupTrackedHeap(Heap& heap, size_t growth) {
  (void)SetupHeap(&heap, kHeapModeTlsf, 16, 1, growth, nullptr, SysMemReserve, SysMemGetAddress, SysMemGetSize,
                  SysMemRelease, nullptr, 0, 0, 0, nullptr, 0,
                  nullptr);  // Neither a first area nor separate info: nothing that can fail.
}

[[nodiscard]] int Line(const std::source_location& where) { return static_cast<int>(where.line()); }

}  // namespace

int MemInitialize() {
  AllocatorLock allocator;
  if (allocator->initialised) return 0;
  allocator->initialised = true;
  SetupTrackedHeap(allocator->small, kSmallGrowth);
  SetupTrackedHeap(allocator->large, kLargeGrowth);
  return 0;
}

void* MemAllocBase(size_t size, size_t alignment, bool hidden, std::source_location where) {
  AllocatorLock allocator;
  if (!allocator->initialised) (void)MemInitialize();  // always 0
  if (size == 0) size = 1;
  Heap& heap = size <= kSmallLimit ? allocator->small : allocator->large;
  void* block =
      AllocHeapBlock(&heap, size, static_cast<uint32_t>(alignment), 0, where.file_name(), Line(where), hidden ? 1 : 0);
  if (!block) {
    MemDumpAllocs();
    (void)MemErrorCheck();  // always 0; a damaged heap stops the process inside
    return nullptr;
  }
  allocator->total_size += static_cast<int>(GetAllocSize(block, 0));
  ++allocator->count;
  return block;
}

void* MemAlloc(size_t size, std::source_location where) { return MemAllocBase(size, 0, false, where); }

void* MemAllocZero(size_t size, std::source_location where) {
  void* block = MemAlloc(size, where);
  if (block && size) std::memset(block, 0, size);
  return block;
}

void* MemReallocBase(void* block, size_t size, size_t alignment, std::source_location where) {
  AllocatorLock allocator;
  if (!block) return MemAllocBase(size, alignment, false, where);
  const size_t old_size = GetAllocSize(block, 0);
  void* moved = ReallocMemory(block, 0, size, static_cast<uint32_t>(alignment), where.file_name(), Line(where));
  if (!moved) {
    MemDumpAllocs();
    return nullptr;
  }
  // The total is a 32-bit sum that wraps, so the change is taken in the same unsigned arithmetic: blocks beyond
  // 2 GiB would make a signed difference overflow.
  allocator->total_size +=
      static_cast<int>(static_cast<uint32_t>(GetAllocSize(moved, 0)) - static_cast<uint32_t>(old_size));
  return moved;
}

void* MemRealloc(void* block, size_t size, std::source_location where) { return MemReallocBase(block, size, 0, where); }

void MemFree(void* block) {
  if (!block) return;
  AllocatorLock allocator;
  allocator->total_size -= static_cast<int>(GetAllocSize(block, 0));
  --allocator->count;
  (void)FreeMemory(block, 0);  // a damaged block stops the process inside
}

int GetMemAllocCount() { return State().count.load(std::memory_order_relaxed); }

int GetMemTotalSize() { return State().total_size.load(std::memory_order_relaxed); }

void MemDumpAllocs() {
  AllocatorLock allocator;
  (void)LogWriteWide(u"\n");
  (void)LogWriteWide(u"Alloc memory dump\n");
  if (allocator->initialised) {
    // always 0
    (void)DumpHeapInfo(&allocator->small);
    (void)DumpHeapInfo(&allocator->large);
  }
  const int total = allocator->total_size;
  const float kilobytes = static_cast<float>(static_cast<unsigned>(total)) * 0.0009765625f;
  (void)LogPrintfWide(u"\tTotal size:%d(%.3fkb)  Alloc num:%d", total, static_cast<double>(kilobytes),
                      allocator->count.load());
  (void)LogWriteWide(u"\n");
}

int MemErrorCheck() {
  AllocatorLock allocator;
  if (!allocator->initialised) return 0;
  // always 0; a damaged heap stops the process inside
  (void)HeapErrorCheck(&allocator->small);
  (void)HeapErrorCheck(&allocator->large);
  return 0;
}

int MemProcess() {
  AllocatorLock allocator;
  if (!allocator->initialised) return 0;
  const auto seconds = static_cast<uint16_t>(GetMilliSecondCounter() / 1000);
  // always 0
  (void)SetHeapTimeStamp(&allocator->small, seconds);
  (void)SetHeapTimeStamp(&allocator->large, seconds);
  return 0;
}

int MemTerminate() {
  AllocatorLock allocator;
  if (!allocator->initialised) return 0;
  allocator->initialised = false;
  // always 0
  (void)ShutdownHeap(&allocator->small);
  (void)ShutdownHeap(&allocator->large);
  return 0;
}

}  // namespace ReZev
