// A heap hands out blocks from areas, either by two-level segregated fit (constant time) or from one first-fit free
// list. Every block carries a tag that names who asked for it; damage to the structure stops the process.
#include "library/base/heap.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "library/base/heap_internal.h"
#include "library/base/log.h"
#include "library/base/system_functions.h"
#include "library/text/char_code.h"
#include "library/text/code_format.h"
#include "platform/system/virtual_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ZOLT_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZOLT_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
// The leak checker looks for pointers only in the C heap, stacks and globals; blocks of ours that hold pointers
// to C-heap memory must be searched too, or that memory would be reported as leaked.
#define ZOLT_WATCH_FOR_POINTERS(address, size) __lsan_register_root_region(address, size)
#define ZOLT_STOP_WATCHING(address, size) __lsan_unregister_root_region(address, size)
#else
#define ZOLT_POISON(address, size) ((void)(address), (void)(size))
#define ZOLT_UNPOISON(address, size) ((void)(address), (void)(size))
#define ZOLT_WATCH_FOR_POINTERS(address, size) ((void)(address), (void)(size))
#define ZOLT_STOP_WATCHING(address, size) ((void)(address), (void)(size))
#endif

namespace ReZev {

using namespace heap_detail;

namespace heap_detail {

SizeClass ClassOf(size_t size) {
  const int first = static_cast<int>(std::bit_width(size)) - 1;
  constexpr int kSecondBits = 5;
  const int second =
      first < kSecondBits ? 0 : static_cast<int>((size & ((size_t{1} << first) - 1)) >> (first - kSecondBits));
  return {first, second};
}

bool GuardsIntact(MemTag* tag) {
  const auto* head = reinterpret_cast<const uint8_t*>(tag) + sizeof(MemTag);
  const auto* tail = reinterpret_cast<const uint8_t*>(tag) + tag->Size - kHeapGuardSize;
  for (size_t i = 0; i < kHeapGuardSize; ++i) {
    if (head[i] != kGuardByte || tail[i] != kGuardByte) return false;
  }
  return true;
}

void StopProcess() { std::abort(); }

void ReportDamageLine(const char16_t* line) {
  (void)LogWriteUtf16(line);
  (void)LogWriteUtf16(u"\n");
  // No allocation: the heaps are what is broken.
  char text[kDamageLineSize * 3 + 2];
  const int bytes = ConvertCharCodeString(line, -1, kCharCodeUtf16Le, text, sizeof text - 1, kCharCodeUtf8);
  const size_t length = bytes > 0 ? bytes - 1 : 0;
  text[length] = '\n';
  std::fwrite(text, 1, length + 1, stderr);
}

void ReportDamagedTag(MemTag* tag) {
  PrintMemTag(tag, 1);
  char line[kMemTagLineSize];
  std::fwrite(line, 1, FormatMemTagLine(tag, line), stderr);
}

}  // namespace heap_detail

namespace {

constexpr uint32_t kMinimumAlignment = 16;
constexpr size_t kLargestAlignment = 0xFFFFFFF0;  // the largest multiple of 16 that 32 bits hold
constexpr uint32_t kTagIdLimit = 0x1000000;
constexpr int kFileNameKept = sizeof(MemTag::FileName) - 1;
constexpr size_t kMinimumOwnArea = 0x100000;
constexpr size_t kMinimumGrowth = 0x100000;
constexpr size_t kSeparateSplitMinimum = 16;
constexpr size_t kTlsfSizeLimit = size_t{1} << kTlsfFirstLevels;  // sizes beyond have no class
// Far beyond any area, and small enough that rounding a request up can never wrap around.
constexpr size_t kLargestRequest = SIZE_MAX >> 2;

[[nodiscard]] size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }
[[nodiscard]] size_t RoundDown(size_t value, size_t unit) { return value / unit * unit; }
[[nodiscard]] std::byte* RoundUp(std::byte* p, size_t unit) { return p + (RoundUp(Address(p), unit) - Address(p)); }
[[nodiscard]] std::byte* RoundDown(std::byte* p, size_t unit) { return p - (Address(p) - RoundDown(Address(p), unit)); }

// The alignment of one request: a multiple of what the caller asks (at least 16) and of the heap's own, so that
// tags stay on multiples of 16 and every user address is a multiple of `Aligned`. 0 when no alignment in 32 bits
// is a multiple of both.
[[nodiscard]] uint32_t RequestAlignment(const Heap* heap, uint32_t alignment) {
  if (alignment == 0) return heap->Aligned;
  const uint64_t both = std::lcm(uint64_t{std::max(alignment, kMinimumAlignment)}, uint64_t{heap->Aligned});
  return both <= kLargestAlignment ? static_cast<uint32_t>(both) : 0;
}

[[nodiscard]] bool Separate(const Heap* heap) { return heap->UseSeparateInfo != 0; }
[[nodiscard]] bool Tlsf(const Heap* heap) { return heap->Mode == kHeapModeTlsf; }

// Free blocks are out of bounds for the sanitizer between their head guard and their tail guard.
void PoisonFreeInterior(const Heap* heap, MemTag* tag) {
  if (Separate(heap)) return;
  ZOLT_POISON(reinterpret_cast<std::byte*>(tag) + sizeof(MemTag) + kHeapGuardSize,
              tag->Size - sizeof(MemTag) - 2 * kHeapGuardSize);
}

void Unpoison(const Heap* heap, MemTag* tag) {
  if (!Separate(heap)) ZOLT_UNPOISON(tag, tag->Size);
}

void FillGuards(const Heap* heap, MemTag* tag) {
  if (Separate(heap)) return;
  auto* block = reinterpret_cast<std::byte*>(tag);
  std::memset(block + sizeof(MemTag), kGuardByte, kHeapGuardSize);
  std::memset(block + tag->Size - kHeapGuardSize, kGuardByte, kHeapGuardSize);
}

void SetBackOffset(MemTag* tag, std::byte* user) {
  const auto offset = static_cast<uint32_t>(user - reinterpret_cast<std::byte*>(tag));
  std::memcpy(user - kHeapBackOffsetSize, &offset, sizeof offset);
}

[[nodiscard]] MemTag* TagOf(void* pointer, int pointer_is_tag) {
  if (pointer_is_tag) return static_cast<MemTag*>(pointer);
  uint32_t offset;
  std::memcpy(&offset, static_cast<std::byte*>(pointer) - kHeapBackOffsetSize, sizeof offset);
  return reinterpret_cast<MemTag*>(static_cast<std::byte*>(pointer) - offset);
}

// --- Stamping ---

enum class Name { Keep, Set, Free };

void Stamp(Heap* heap, MemTag* tag, bool in_use, bool hidden, Name name, const char* file_name, int line) {
  tag->MagicID = kMemTagMagic;
  tag->Flags = (tag->Flags & (kTagHasNext | kTagHasPrev | kTagLineHighBits)) | (in_use ? kTagInUse : 0) |
               (hidden ? kTagHidden : 0);
  if (name != Name::Keep) {
    const char* text = name == Name::Free ? "Free" : file_name ? file_name : "NoName";
    const size_t length = std::strlen(text);
    const size_t kept = std::min<size_t>(length, kFileNameKept);
    std::memset(tag->FileName, 0, sizeof tag->FileName);
    std::memcpy(tag->FileName, text + length - kept, kept);
    const int stored = name == Name::Free || line < 0 ? 0 : line;
    tag->Line = static_cast<uint16_t>(stored);
    tag->Flags = (tag->Flags & ~kTagLineHighBits) | ((stored >> 16) & kTagLineHighBits);
  }
  tag->Heap = heap;
  tag->IDHigh = static_cast<uint8_t>(heap->TagIDCounter >> 16);
  tag->IDLow = static_cast<uint16_t>(heap->TagIDCounter);
  heap->TagIDCounter = (heap->TagIDCounter + 1) % kTagIdLimit;
  tag->Time = heap->TimeStamp;
}

// --- The list of all tags ---

void LinkAfter(Heap* heap, MemTag* after, MemTag* tag) {
  tag->Prev = after;
  tag->Next = after->Next;
  (after->Next ? after->Next->Prev : heap->TagLast) = tag;
  after->Next = tag;
}

void LinkFront(Heap* heap, MemTag* tag) {
  tag->Prev = nullptr;
  tag->Next = heap->TagFirst;
  (heap->TagFirst ? heap->TagFirst->Prev : heap->TagLast) = tag;
  heap->TagFirst = tag;
}

void Unlink(Heap* heap, MemTag* tag) {
  (tag->Prev ? tag->Prev->Next : heap->TagFirst) = tag->Next;
  (tag->Next ? tag->Next->Prev : heap->TagLast) = tag->Prev;
}

// --- Lists through ListPrev / ListNext: the used list and list mode's free list ---

void ListInsertAfter(MemTag*& first, MemTag*& last, MemTag* after, MemTag* tag) {
  tag->ListPrev = after;
  tag->ListNext = after ? after->ListNext : first;
  (tag->ListNext ? tag->ListNext->ListPrev : last) = tag;
  (after ? after->ListNext : first) = tag;
}

void ListRemove(MemTag*& first, MemTag*& last, MemTag* tag) {
  (tag->ListPrev ? tag->ListPrev->ListNext : first) = tag->ListNext;
  (tag->ListNext ? tag->ListNext->ListPrev : last) = tag->ListPrev;
  tag->ListPrev = tag->ListNext = nullptr;
}

void EnterUsedList(Heap* heap, MemTag* tag) {
  MemTag* before = tag->Prev;
  while (before && !InUse(before)) before = before->Prev;
  ListInsertAfter(heap->UseTagFirst, heap->UseTagLast, before, tag);
}

// --- The free structure ---

void FileTlsf(Heap* heap, MemTag* tag) {
  const auto [first, second] = ClassOf(tag->Size);
  tag->FLI = static_cast<uint8_t>(first);
  tag->SLI = static_cast<uint8_t>(second);
  MemTag*& head = heap->TLSFFreeFirst[first][second];
  tag->ListPrev = nullptr;
  tag->ListNext = head;
  if (head) head->ListPrev = tag;
  head = tag;
  heap->SLIBitmap[first] |= 1u << second;
  heap->FLIBitmap |= 1u << first;
}

void UnfileTlsf(Heap* heap, MemTag* tag) {
  MemTag*& head = heap->TLSFFreeFirst[tag->FLI][tag->SLI];
  (tag->ListPrev ? tag->ListPrev->ListNext : head) = tag->ListNext;
  if (tag->ListNext) tag->ListNext->ListPrev = tag->ListPrev;
  tag->ListPrev = tag->ListNext = nullptr;
  if (head) return;
  heap->SLIBitmap[tag->FLI] &= ~(1u << tag->SLI);
  if (heap->SLIBitmap[tag->FLI] == 0) heap->FLIBitmap &= ~(1u << tag->FLI);
}

void LeaveFreeStructure(Heap* heap, MemTag* tag) {
  if (Tlsf(heap)) return UnfileTlsf(heap, tag);
  ListRemove(heap->FreeTagFirst, heap->FreeTagLast, tag);
}

// List mode keeps its free list in the order of the list of all tags.
void InsertFreeInOrder(Heap* heap, MemTag* tag) {
  MemTag* before = tag->Prev;
  while (before && InUse(before)) before = before->Prev;
  ListInsertAfter(heap->FreeTagFirst, heap->FreeTagLast, before, tag);
}

// --- Separate-info arrays ---

[[nodiscard]] MemTag* TakeTagEntry(Heap* heap) {
  MemTag* tag = heap->SepTagFreeFirst;
  heap->SepTagFreeFirst = tag->ListNext;
  ++heap->SepTagArrayUseNum;
  *tag = MemTag{};
  return tag;
}

void ReturnTagEntry(Heap* heap, MemTag* tag) {
  *tag = MemTag{};
  tag->ListNext = heap->SepTagFreeFirst;
  heap->SepTagFreeFirst = tag;
  --heap->SepTagArrayUseNum;
}

void ReturnAreaEntry(Heap* heap, HeapMemInfo* area) {
  *area = HeapMemInfo{};
  area->Next = heap->SepHeapMemFreeFirst;
  heap->SepHeapMemFreeFirst = area;
  --heap->SepHeapMemArrayUseNum;
}

void MoveToUse(Heap* heap, size_t size) {
  heap->TotalFreeSize -= size;
  heap->TotalUseSize += size;
}

// --- Taking and releasing blocks ---

// Cuts `tag` at `at`: the part from there on becomes a block of its own, next in the list of all tags, stamped in
// use or free. Both parts get their guards; which list the new one joins is the caller's choice.
[[nodiscard]] MemTag* SplitOff(Heap* heap, MemTag* tag, std::byte* at, bool in_use, bool hidden, const char* file_name,
                               int line) {
  const bool separate = Separate(heap);
  MemTag* next = separate ? TakeTagEntry(heap) : reinterpret_cast<MemTag*>(at);
  if (separate) {
    next->AllocAddress = at;
  } else {
    *next = MemTag{};
  }
  next->Flags = kTagHasPrev | (tag->Flags & kTagHasNext);
  Stamp(heap, next, in_use, hidden, in_use ? Name::Set : Name::Free, file_name, line);
  next->Size = End(*heap, tag) - at;
  next->UseHeapMem = tag->UseHeapMem;
  LinkAfter(heap, tag, next);
  tag->Flags |= kTagHasNext;
  tag->Size = at - Start(*heap, tag);
  FillGuards(heap, next);
  FillGuards(heap, tag);
  return next;
}

// Where the caller's bytes lie in the block `tag`, and how many it asked for.
void HandOut(MemTag* tag, std::byte* user, size_t size, bool separate) {
  tag->UserSize = size;
  tag->UserAddress = user;
  if (!separate) SetBackOffset(tag, user);
}

[[nodiscard]] void* UseFreeBlock(Heap* heap, MemTag* tag, std::byte* user, size_t size, size_t need, uint32_t alignment,
                                 bool from_top, const char* file_name, int line, bool hidden) {
  const bool separate = Separate(heap);
  if (separate && !heap->SepTagFreeFirst) return nullptr;
  ++heap->UseTagNum;
  ++tag->UseHeapMem->UseMemTagCount;
  Unpoison(heap, tag);
  const size_t split_minimum = separate ? kSeparateSplitMinimum : kHeapSplitMinimum;

  // From the top, the block in use is cut from the top of the free one, which stays where it is in the free list.
  // With a large alignment the cut may fall below the free block itself; then the block is used whole.
  const bool cut_from_top = !Tlsf(heap) && from_top;
  if (cut_from_top) {
    std::byte* cut = separate ? user : RoundDown(user - kHeapHeadRoom, alignment);
    if (cut - Start(*heap, tag) >= static_cast<ptrdiff_t>(split_minimum)) {
      MemTag* used = SplitOff(heap, tag, cut, true, hidden, file_name, line);
      EnterUsedList(heap, used);
      PoisonFreeInterior(heap, tag);
      MoveToUse(heap, used->Size);
      HandOut(used, user, size, separate);
      return separate ? static_cast<void*>(used) : user;
    }
  }

  HandOut(tag, user, size, separate);
  MemTag* list_prev = tag->ListPrev;
  LeaveFreeStructure(heap, tag);
  Stamp(heap, tag, true, hidden, Name::Set, file_name, line);
  EnterUsedList(heap, tag);

  // From the low end, the rest becomes a free block of its own when it is worth a tag.
  std::byte* rest = separate ? user + need : RoundDown(user + need + 2 * kHeapGuardSize - 1, kHeapGuardSize);
  if (!cut_from_top && static_cast<size_t>(End(*heap, tag) - rest) >= split_minimum) {
    MemTag* free_tag = SplitOff(heap, tag, rest, false, false, nullptr, 0);
    PoisonFreeInterior(heap, free_tag);
    if (Tlsf(heap)) {
      FileTlsf(heap, free_tag);
    } else {
      ListInsertAfter(heap->FreeTagFirst, heap->FreeTagLast, list_prev, free_tag);
    }
  } else {
    --heap->FreeTagNum;
  }
  MoveToUse(heap, tag->Size);
  return separate ? static_cast<void*>(tag) : user;
}

void ReleaseBlock(Heap* heap, MemTag* tag, bool keep_place) {
  HeapMemInfo* area = tag->UseHeapMem;
  --heap->UseTagNum;
  --area->UseMemTagCount;
  ++heap->FreeTagNum;
  heap->TotalUseSize -= tag->Size;
  heap->TotalFreeSize += tag->Size;
  tag->Flags &= ~kTagInUse;
  ListRemove(heap->UseTagFirst, heap->UseTagLast, tag);

  bool merged = false;
  if (!keep_place && (tag->Flags & kTagHasPrev) && !InUse(tag->Prev)) {
    MemTag* before = tag->Prev;
    if (Tlsf(heap)) UnfileTlsf(heap, before);
    before->Size += tag->Size;
    Unlink(heap, tag);
    before->Flags = (before->Flags & ~kTagHasNext) | (tag->Flags & kTagHasNext);
    if (Separate(heap)) ReturnTagEntry(heap, tag);
    --heap->FreeTagNum;
    tag = before;
    merged = true;
  }
  if ((tag->Flags & kTagHasNext) && !InUse(tag->Next)) {
    MemTag* after = tag->Next;
    if (Tlsf(heap)) {
      UnfileTlsf(heap, after);
    } else {
      // The merged block takes the following block's place in the free list.
      if (!merged) tag->ListPrev = after->ListPrev;
      tag->ListNext = after->ListNext;
      (tag->ListPrev ? tag->ListPrev->ListNext : heap->FreeTagFirst) = tag;
      (tag->ListNext ? tag->ListNext->ListPrev : heap->FreeTagLast) = tag;
    }
    tag->Size += after->Size;
    Unlink(heap, after);
    tag->Flags = (tag->Flags & ~kTagHasNext) | (after->Flags & kTagHasNext);
    if (Separate(heap)) ReturnTagEntry(heap, after);
    --heap->FreeTagNum;
    if (!Tlsf(heap)) merged = true;
  }
  if (Tlsf(heap)) {
    FileTlsf(heap, tag);
  } else if (!merged) {
    InsertFreeInOrder(heap, tag);
  }
  FillGuards(heap, tag);
  if (!keep_place) PoisonFreeInterior(heap, tag);

  if (area->UseMemTagCount == 0 && !keep_place && (area->Flags & kAreaOwned))
    (void)SubHeapMemory(heap, area->Address);  // the area holds no block, so it always goes
}

[[nodiscard]] void* GrowHeapForRequest(Heap* heap, size_t need, uint32_t alignment, bool from_top,
                                       const char* file_name, int line, bool hidden);

// Where a TLSF search for `need` starts: one class above that of the need with room for a split and the alignment,
// so that the first block of any class found fits. A first-level index of 32 or more: no class is that large.
[[nodiscard]] SizeClass SearchClass(const Heap* heap, size_t need, uint32_t alignment) {
  const size_t search =
      RoundDown(need + (Separate(heap) ? 0 : kHeapSplitMinimum) + 2 * size_t{alignment} - 1, alignment);
  if (search >= kTlsfSizeLimit) return {kTlsfFirstLevels, 0};
  SizeClass found = ClassOf(search);
  if (++found.second == kTlsfSecondLevels) ++found.first, found.second = 0;
  return found;
}

[[nodiscard]] void* AllocHeapBlockWith(Heap* heap, size_t size, uint32_t alignment, bool from_top,
                                       const char* file_name, int line, bool hidden, bool may_grow) {
  const HeapLock hold{heap};
  if (size == 0 || size > kLargestRequest || (heap->Mode != kHeapModeList && heap->Mode != kHeapModeTlsf)) {
    return nullptr;
  }
  const uint32_t a = RequestAlignment(heap, alignment);
  if (a == 0) return nullptr;
  const size_t need = RoundUp(size, a);
  const bool separate = Separate(heap);
  const size_t head_room = separate ? 0 : kHeapHeadRoom;
  const size_t tail = separate ? 0 : kHeapGuardSize;

  if (!Tlsf(heap) && !from_top) {
    for (MemTag* tag = heap->FreeTagFirst; tag; tag = tag->ListNext) {
      std::byte* user = RoundUp(Start(*heap, tag) + head_room, a);
      std::byte* limit = End(*heap, tag) - tail;
      if (user < limit && RoundDown(static_cast<size_t>(limit - user), a) >= need) {
        return UseFreeBlock(heap, tag, user, size, need, a, false, file_name, line, hidden);
      }
    }
  } else if (!Tlsf(heap)) {
    for (MemTag* tag = heap->FreeTagLast; tag; tag = tag->ListPrev) {
      if (tag->Size < need + head_room + tail) continue;
      std::byte* user = RoundDown(End(*heap, tag) - need - tail, a);
      if (user >= Start(*heap, tag) + head_room) {
        return UseFreeBlock(heap, tag, user, size, need, a, true, file_name, line, hidden);
      }
    }
  } else {
    const auto [first, second] = SearchClass(heap, need, a);
    if (first >= kTlsfFirstLevels) return nullptr;
    MemTag* tag = heap->TLSFFreeFirst[first][second];
    if (!tag) {
      if (const uint32_t above = heap->SLIBitmap[first] & (~0u << second); above) {
        tag = heap->TLSFFreeFirst[first][std::countr_zero(above)];
      } else if (first + 1 >= kTlsfFirstLevels) {
        return nullptr;
      } else if (const uint32_t higher = heap->FLIBitmap & (~0u << (first + 1)); higher) {
        const int level = std::countr_zero(higher);
        tag = heap->TLSFFreeFirst[level][std::countr_zero(heap->SLIBitmap[level])];
      }
    }
    if (tag) {
      std::byte* user = RoundUp(Start(*heap, tag) + head_room, a);
      if (user >= End(*heap, tag) || static_cast<size_t>(End(*heap, tag) - user) < need + tail) {
        StopOnDamage(
            separate ? u"TLSF カテゴリ構造エラー 1  MemTag->Size %d" : u"TLSF カテゴリ構造エラー 2  MemTag->Size %d",
            static_cast<int>(tag->Size));
      }
      return UseFreeBlock(heap, tag, user, size, need, a, false, file_name, line, hidden);
    }
  }
  // A second growth for the same request could repeat for ever when the system gives less than asked.
  if (!may_grow) return nullptr;
  return GrowHeapForRequest(heap, need, a, from_top, file_name, line, hidden);
}

[[nodiscard]] void* GrowHeapForRequest(Heap* heap, size_t need, uint32_t alignment, bool from_top,
                                       const char* file_name, int line, bool hidden) {
  if (!heap->AutoAlloc) return nullptr;
  size_t e = need;
  if (Tlsf(heap)) {
    // The new area must reach the class the search starts at, or the request it grew for would not find it.
    const SizeClass target = SearchClass(heap, need, alignment);
    const auto below = [&](SizeClass now) {
      return now.first < target.first || (now.first == target.first && now.second < target.second);
    };
    while (below(ClassOf(e))) e += std::max(e / 100, kMinimumGrowth);
  }
  // With 4 MB of extra room the attempts are e + 4 MB, + 2 MB and + 1 MB.
  for (size_t extra = heap->AutoAllocUnitSize; AttachHeapMemory(heap, nullptr, e + extra) != 0;) {
    extra /= 2;
    if (extra < kMinimumGrowth) return nullptr;
  }
  return AllocHeapBlockWith(heap, need, alignment, from_top, file_name, line, hidden, false);
}

[[nodiscard]] MemTag* CheckedTag(void* pointer, int pointer_is_tag, const char16_t* bad_magic) {
  MemTag* tag = TagOf(pointer, pointer_is_tag);
  if (tag->MagicID != kMemTagMagic) StopOnDamage(bad_magic);
  return tag;
}

void CheckBlockInUse(MemTag* tag, const char16_t* broken_guard, const char16_t* not_in_use) {
  if (!Separate(tag->Heap) && !GuardsIntact(tag)) StopOnDamageWithTag(tag, broken_guard);
  if (!InUse(tag)) StopOnDamageWithTag(tag, not_in_use);
}

}  // namespace

int SetupHeap(Heap* heap, int mode, uint32_t alignment, int auto_alloc, size_t auto_alloc_unit_size,
              void* callback_data, HeapAllocCallback alloc, HeapGetAddressCallback get_address,
              HeapGetSizeCallback get_size, HeapFreeCallback free, void* first_area, size_t first_area_size,
              int use_separate_info, int tag_array_length, MemTag* tag_array, int area_array_length,
              HeapMemInfo* area_array) {
  std::memset(static_cast<void*>(heap), 0, sizeof *heap);
  (void)TracedLockInit(heap->Lock);  // always 0
  heap->Mode = mode;
  // An alignment that no multiple of 16 in 32 bits reaches is held at the largest one; rounded up it would wrap to
  // 0, and every later request would divide by it.
  heap->Aligned = alignment == 0
                      ? kMinimumAlignment
                      : static_cast<uint32_t>(std::min(RoundUp(alignment, kMinimumAlignment), kLargestAlignment));
  heap->AutoAlloc = auto_alloc;
  heap->AutoAllocUnitSize = auto_alloc_unit_size;
  heap->CallbackData = callback_data;
  heap->AllocCallback = alloc;
  heap->GetAddressCallback = get_address;
  heap->GetSizeCallback = get_size;
  heap->FreeCallback = free;
  if (use_separate_info) {
    if (!tag_array || !area_array || tag_array_length <= 0 || area_array_length <= 0) return -1;
    heap->UseSeparateInfo = 1;
    heap->SepTagArray = tag_array;
    heap->SepTagArrayLength = tag_array_length;
    heap->SepHeapMemArray = area_array;
    heap->SepHeapMemArrayLength = area_array_length;
    std::fill_n(tag_array, tag_array_length, MemTag{});
    std::fill_n(area_array, area_array_length, HeapMemInfo{});
    for (int i = 0; i + 1 < tag_array_length; ++i) tag_array[i].ListNext = &tag_array[i + 1];
    for (int i = 0; i + 1 < area_array_length; ++i) area_array[i].Next = &area_array[i + 1];
    heap->SepTagFreeFirst = tag_array;
    heap->SepHeapMemFreeFirst = area_array;
  }
  if (first_area && first_area_size) return AttachHeapMemory(heap, first_area, first_area_size);
  return 0;
}

int AttachHeapMemory(Heap* heap, void* address, size_t size) {
  const HeapLock hold{heap};
  const bool separate = Separate(heap);
  if (separate && (!heap->SepHeapMemFreeFirst || !heap->SepTagFreeFirst)) return -1;

  auto* base = static_cast<std::byte*>(address);
  SysMemInfo memory{};
  const bool own = base == nullptr;
  if (own) {
    if (!heap->AutoAlloc || !heap->AllocCallback) return -1;
    const size_t request = RoundDown(std::max(size, kMinimumOwnArea) + 31, 16);
    if (heap->AllocCallback(heap->CallbackData, &memory, request) < 0) {
      (void)LogPrintfUtf16(u"ヒープ用メモリの確保に失敗しました");
      return -1;
    }
    base = static_cast<std::byte*>(heap->GetAddressCallback(heap->CallbackData, &memory));
    size = heap->GetSizeCallback(heap->CallbackData, &memory);
  } else if (size == 0) {
    return -1;
  }

  std::byte* aligned = RoundUp(base, 16);
  std::byte* end = base + size;
  const size_t aligned_size = aligned < end ? RoundDown(end, 16) - aligned : 0;
  const auto give_back = [&] {
    if (own) heap->FreeCallback(heap->CallbackData, &memory);
    return -1;
  };
  if (!separate && aligned_size < kHeapAreaMinimum) {
    (void)LogPrintfUtf16(u"ヒープのサイズ( %dbyte )が小さすぎます、最低でも %dbyte 必要です",
                         static_cast<int>(aligned_size), static_cast<int>(kHeapAreaMinimum));
    return give_back();
  }
  std::byte* use = separate ? aligned : RoundUp(aligned + sizeof(HeapMemInfo), 16);
  const size_t use_size = use < end ? RoundDown(static_cast<size_t>(end - use), 16) : 0;
  // An empty area would make a free block of size 0, which has no class; one beyond the classes has none either.
  if (use_size == 0 || (Tlsf(heap) && use_size >= kTlsfSizeLimit)) return give_back();

  HeapMemInfo* area;
  if (separate) {
    area = heap->SepHeapMemFreeFirst;
    heap->SepHeapMemFreeFirst = area->Next;
    ++heap->SepHeapMemArrayUseNum;
  } else {
    area = reinterpret_cast<HeapMemInfo*>(aligned);
  }
  *area = HeapMemInfo{};
  area->Address = base;
  area->Size = size;
  area->AlignedAddress = aligned;
  area->AlignedSize = aligned_size;
  area->UseAddress = use;
  area->UseSize = use_size;
  if (own) {
    area->Flags = kAreaOwned;
    area->SysMemInfo = memory;
  }
  area->Next = heap->HeapMemFirst;
  if (heap->HeapMemFirst) heap->HeapMemFirst->Prev = area;
  heap->HeapMemFirst = area;

  MemTag* tag;
  if (separate) {
    tag = TakeTagEntry(heap);
    tag->AllocAddress = use;
  } else {
    tag = reinterpret_cast<MemTag*>(use);
    *tag = MemTag{};
  }
  Stamp(heap, tag, false, false, Name::Free, nullptr, 0);
  tag->Size = use_size;
  tag->UseHeapMem = area;
  area->FirstTag = tag;
  FillGuards(heap, tag);
  PoisonFreeInterior(heap, tag);
  LinkFront(heap, tag);
  ++heap->FreeTagNum;
  heap->TotalFreeSize += tag->Size;
  if (Tlsf(heap)) {
    FileTlsf(heap, tag);
  } else {
    ListInsertAfter(heap->FreeTagFirst, heap->FreeTagLast, nullptr, tag);
  }
  return 0;
}

int SubHeapMemory(Heap* heap, void* address) {
  const HeapLock hold{heap};
  HeapMemInfo* area = nullptr;
  if (Separate(heap)) {
    for (area = heap->HeapMemFirst; area && area->Address != address; area = area->Next) {
    }
    if (!area) {
      StopOnDamage(
          u"SubHeapMemory Error : 指定されたメモリアドレスを持つヒープメモリが見つかりません  HeapAddress:0x%016llx",
          static_cast<unsigned long long>(Address(address)));
    }
  } else {
    area = reinterpret_cast<HeapMemInfo*>(RoundUp(static_cast<std::byte*>(address), 16));
  }
  if (area->UseMemTagCount != 0) {
    StopOnDamage(
        u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  "
        u"HeapMemInfo->UseMemTagCount:%d",
        area->UseMemTagCount);
  }
  MemTag* tag = area->FirstTag;
  if (InUse(tag))
    StopOnDamageWithTag(tag, u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
  if (tag->UseHeapMem != area) {
    StopOnDamageWithTag(
        tag,
        u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません "
        u"MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
        static_cast<unsigned long long>(Address(tag->UseHeapMem)), static_cast<unsigned long long>(Address(area)));
  }
  if (tag->Next && tag->Next->UseHeapMem == area) {
    StopOnDamageWithTag(tag, u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
  }

  heap->TotalFreeSize -= tag->Size;
  --heap->FreeTagNum;
  Unlink(heap, tag);
  LeaveFreeStructure(heap, tag);
  (area->Prev ? area->Prev->Next : heap->HeapMemFirst) = area->Next;
  if (area->Next) area->Next->Prev = area->Prev;
  SysMemInfo memory = area->SysMemInfo;
  const bool own = area->Flags & kAreaOwned;
  if (Separate(heap)) {
    ReturnTagEntry(heap, tag);
    ReturnAreaEntry(heap, area);
  } else {
    ZOLT_UNPOISON(area->Address, area->Size);
  }
  if (own) heap->FreeCallback(heap->CallbackData, &memory);
  return 0;
}

void* AllocHeapBlock(Heap* heap, size_t size, uint32_t alignment, int from_top, const char* file_name, int line,
                     int hidden) {
  return AllocHeapBlockWith(heap, size, alignment, from_top != 0, file_name, line, hidden != 0, true);
}

int FreeMemory(void* pointer, int pointer_is_tag) {
  if (!pointer) return 0;
  MemTag* tag = CheckedTag(pointer, pointer_is_tag,
                           u"FreeMemory Error : メモリタグの MagicID "
                           u"が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
  Heap* heap = tag->Heap;
  const HeapLock hold{heap};
  CheckBlockInUse(
      tag, u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
      u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
  ReleaseBlock(heap, tag, false);
  return 0;
}

void* ReallocMemory(void* pointer, int pointer_is_tag, size_t size, uint32_t alignment, const char* file_name,
                    int line) {
  if (!pointer) return nullptr;
  MemTag* tag = CheckedTag(pointer, pointer_is_tag,
                           u"ReallocMemory Error : メモリタグの MagicID "
                           u"が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
  Heap* heap = tag->Heap;
  const HeapLock hold{heap};
  if (size == 0 || size > kLargestRequest) return nullptr;
  // Checked before the same-size case too, which would otherwise mark a freed block as in use.
  CheckBlockInUse(
      tag,
      u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
      u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
  if (size == tag->UserSize) {
    Stamp(heap, tag, true, false, Name::Set, file_name, line);
    return pointer;
  }
  const uint32_t a = RequestAlignment(heap, alignment);
  if (a == 0) return nullptr;
  const size_t need = RoundUp(size, a);

  const bool separate = Separate(heap);
  std::byte* user = tag->UserAddress;
  const size_t room = End(*heap, tag) - (separate ? 0 : kHeapGuardSize) - user;
  const bool next_free = (tag->Flags & kTagHasNext) && !InUse(tag->Next);
  // With separate info the split may need a tag entry; without one the block must not be released first.
  const bool can_split = !separate || heap->SepTagFreeFirst;
  // In place only where the block already sits at the alignment asked for now.
  const bool fits = Address(user) % a == 0 &&
                    (RoundDown(room, a) >= need || (next_free && RoundDown(room + tag->Next->Size, a) >= need));
  if (fits && can_split) {
    ReleaseBlock(heap, tag, true);
    (void)UseFreeBlock(heap, tag, user, size, need, a, false, file_name, line,
                       false);  // the block was just checked to fit
    return pointer;
  }
  void* moved = AllocHeapBlockWith(heap, size, a, false, file_name, line, false, true);
  if (!moved) return nullptr;
  MemTag* moved_tag = separate ? static_cast<MemTag*>(moved) : nullptr;
  // A block made smaller keeps only what its new size holds.
  std::memcpy(separate ? moved_tag->UserAddress : static_cast<std::byte*>(moved), user, std::min(room, size));
  (void)FreeMemory(pointer, pointer_is_tag);  // a damaged block stops the process inside
  return moved;
}

size_t GetAllocSize(void* pointer, int pointer_is_tag) {
  MemTag* tag = CheckedTag(pointer, pointer_is_tag,
                           u"GetAllocSize Error : メモリタグの MagicID "
                           u"が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
  if (!InUse(tag)) {
    StopOnDamageWithTag(tag, u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
  }
  return tag->UserSize;
}

namespace {

// A damaged or freed block may be reported too, whose bytes the sanitizer keeps out of bounds.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address))
#endif
void CopyShownBytes(uint8_t* out, const std::byte* user, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = std::to_integer<uint8_t>(user[i]);
}

}  // namespace

namespace heap_detail {

size_t FormatMemTagLine(const MemTag* tag, std::span<char, kMemTagLineSize> line) {
  constexpr float kKilo = 0.0009765625f;
  const int size = static_cast<int>(line.size());
  // The library's own printf, so the sizes read as every other figure of the log does (an exact half of the
  // last place shown rounds down).
  size_t used = static_cast<size_t>(std::max(
      0, CodeSNPrintf(kCharCodeAscii, 0, kCharCodeAscii, kCharCodeUtf16Le, line.data(), size,
                      "\tsize:%10llu(%10.3fkb)  user size:%10llu(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5u  "
                      "addr:%016llx  data:[",
                      static_cast<unsigned long long>(tag->Size),
                      static_cast<double>(static_cast<float>(tag->Size) * kKilo),
                      static_cast<unsigned long long>(tag->UserSize),
                      static_cast<double>(static_cast<float>(tag->UserSize) * kKilo), tag->Time, tag->FileName,
                      LineOf(tag), IdOf(tag), static_cast<unsigned long long>(Address(tag->UserAddress)))));
  const size_t shown = std::min<size_t>(tag->UserSize, 16);
  uint8_t data[16];
  CopyShownBytes(data, tag->UserAddress, shown);
  for (size_t i = 0; i < shown && used + 4 < line.size(); ++i) {
    used += static_cast<size_t>(
        std::max(0, CodeSNPrintf(kCharCodeAscii, 0, kCharCodeAscii, kCharCodeUtf16Le, line.data() + used,
                                 size - static_cast<int>(used), "%02x ", unsigned{data[i]})));
  }
  if (shown > 0) --used;  // the closing bracket goes over the last space
  return used +
         static_cast<size_t>(std::max(0, CodeSNPrintf(kCharCodeAscii, 0, kCharCodeAscii, kCharCodeUtf16Le,
                                                      line.data() + used, size - static_cast<int>(used), "]\n")));
}

}  // namespace heap_detail

void PrintMemTag(void* pointer, int pointer_is_tag) {
  const MemTag* tag = TagOf(pointer, pointer_is_tag);
  if (tag->Flags & kTagHidden) return;
  // Fixed buffers and no allocation: this runs while the heap is being reported as damaged. The line is ASCII, so
  // widening it byte by byte is its conversion.
  char line[kMemTagLineSize];
  const size_t length = FormatMemTagLine(tag, line);
  char16_t wide[kMemTagLineSize];
  for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(line[i]);
  wide[length] = u'\0';
  (void)LogWriteUtf16(wide);
}

int SetHeapTimeStamp(Heap* heap, uint16_t stamp) {
  const HeapLock hold{heap};
  heap->TimeStamp = stamp;
  return 0;
}

int ShutdownHeap(Heap* heap) {
  {
    const HeapLock hold{heap};
    for (HeapMemInfo* area = heap->HeapMemFirst; area;) {
      HeapMemInfo* next = area->Next;
      if (area->Flags & kAreaOwned) {
        SysMemInfo memory = area->SysMemInfo;
        if (!Separate(heap)) ZOLT_UNPOISON(area->Address, area->Size);
        heap->FreeCallback(heap->CallbackData, &memory);
      } else if (!Separate(heap)) {
        ZOLT_UNPOISON(area->Address, area->Size);
      }
      area = next;
    }
  }
  (void)TracedLockDelete(heap->Lock);  // always 0
  std::memset(static_cast<void*>(heap), 0, sizeof *heap);
  return 0;
}

int SysMemReserve(void*, SysMemInfo* memory, size_t size) {
  const WinAPITable& system = WinAPI();
  if (!system.map_memory) return -1;
  const platform::MappedMemory mapped = system.map_memory(size);
  if (!mapped.address) return -1;
  memory->words[0] = Address(mapped.address);
  memory->words[1] = mapped.size;
  ZOLT_WATCH_FOR_POINTERS(mapped.address, mapped.size);
  return 0;
}

void SysMemRelease(void*, SysMemInfo* memory) {
  const WinAPITable& system = WinAPI();
  auto* address = reinterpret_cast<void*>(memory->words[0]);
  ZOLT_STOP_WATCHING(address, memory->words[1]);
  if (system.unmap_memory) system.unmap_memory({address, memory->words[1]});
}

void* SysMemGetAddress(void*, const SysMemInfo* memory) { return reinterpret_cast<void*>(memory->words[0]); }

size_t SysMemGetSize(void*, const SysMemInfo* memory) { return memory->words[1]; }

}  // namespace ReZev
