#pragma once

#include <cstddef>
#include <cstdint>

#include "library/base/traced_lock.h"

namespace ReZev {

struct Heap;
struct HeapMemInfo;

/// The tag of one block, free or in use. With tags inside the blocks it starts the block and is followed by a
/// 16-byte head guard; the block ends in a 16-byte tail guard.
struct MemTag {
  uint32_t MagicID;  // "DMEM"
  char FileName[18];
  uint8_t Flags;  // kTagLineHighBits, kTagInUse, kTagHasNext, kTagHasPrev, kTagHidden
  uint8_t FLI, SLI;
  uint8_t IDHigh;  // bits 16-23 of the id
  uint16_t IDLow;
  uint16_t Time;
  uint16_t Line;  // low 16 bits; the next two are in Flags
  size_t Size;
  std::byte* AllocAddress;  // separate info only
  std::byte* UserAddress;
  size_t UserSize;
  MemTag* Prev;  // neighbours in the list of all tags
  MemTag* Next;
  MemTag* ListPrev;  // neighbours in the one other list the tag is on
  MemTag* ListNext;
  struct Heap* Heap;
  HeapMemInfo* UseHeapMem;
};

inline constexpr uint32_t kMemTagMagic = 0x4D454D44;  // "DMEM" in memory order
inline constexpr uint8_t kTagLineHighBits = 0x03;
inline constexpr uint8_t kTagInUse = 0x04;
inline constexpr uint8_t kTagHasNext = 0x08;  // a tag follows directly in the same area
inline constexpr uint8_t kTagHasPrev = 0x10;  // a tag precedes directly in the same area
inline constexpr uint8_t kTagHidden = 0x20;   // left out of the dump

/// What the alloc callback fills and the free callback gets back. The library's callbacks keep the base address in
/// the first word and the region size in the second.
struct SysMemInfo {
  uintptr_t words[32 / sizeof(uintptr_t)];
};

/// One area added to a heap.
struct HeapMemInfo {
  std::byte* Address;
  size_t Size;
  std::byte* AlignedAddress;
  size_t AlignedSize;
  std::byte* UseAddress;  // where the managed memory begins
  size_t UseSize;
  int32_t UseMemTagCount;
  MemTag* FirstTag;
  HeapMemInfo* Prev;
  HeapMemInfo* Next;
  uint32_t Flags;  // kAreaOwned
  struct SysMemInfo SysMemInfo;
};

inline constexpr uint32_t kAreaOwned = 0x01;  // obtained through the alloc callback

using HeapAllocCallback = int (*)(void* data, SysMemInfo* memory, size_t size);  // negative on failure
using HeapGetAddressCallback = void* (*)(void* data, const SysMemInfo* memory);
using HeapGetSizeCallback = size_t (*)(void* data, const SysMemInfo* memory);
using HeapFreeCallback = void (*)(void* data, SysMemInfo* memory);

enum HeapMode : int32_t { kHeapModeList = 0, kHeapModeTlsf = 1 };

inline constexpr int kTlsfFirstLevels = 32;
inline constexpr int kTlsfSecondLevels = 32;

struct Heap {
  int32_t AutoAlloc;
  size_t AutoAllocUnitSize;
  void* CallbackData;
  HeapAllocCallback AllocCallback;
  HeapGetAddressCallback GetAddressCallback;
  HeapGetSizeCallback GetSizeCallback;
  HeapFreeCallback FreeCallback;
  int32_t Mode;
  uint32_t Aligned;
  uint32_t TagIDCounter;
  uint16_t TimeStamp;
  int32_t UseSeparateInfo;
  int32_t SepTagArrayLength, SepTagArrayUseNum;
  MemTag* SepTagArray;
  MemTag* SepTagFreeFirst;
  int32_t SepHeapMemArrayLength, SepHeapMemArrayUseNum;
  HeapMemInfo* SepHeapMemArray;
  HeapMemInfo* SepHeapMemFreeFirst;
  HeapMemInfo* HeapMemFirst;
  int32_t FreeTagNum;
  size_t TotalFreeSize;
  MemTag *TagFirst, *TagLast;
  int32_t UseTagNum;
  size_t TotalUseSize;
  MemTag *UseTagFirst, *UseTagLast;
  TracedLock Lock;
  uint32_t FLIBitmap;
  uint32_t SLIBitmap[kTlsfFirstLevels];
  MemTag* TLSFFreeFirst[kTlsfFirstLevels][kTlsfSecondLevels];
  MemTag *FreeTagFirst, *FreeTagLast;
};

/// The sizes of the block format with tags inside the blocks, all derived from the tag itself.
inline constexpr size_t kHeapGuardSize = 16;
inline constexpr size_t kHeapBackOffsetSize = 4;  // U minus the tag's address, just before the user data
inline constexpr size_t kHeapHeadRoom = sizeof(MemTag) + kHeapGuardSize + kHeapBackOffsetSize;
inline constexpr size_t kHeapHeadAndTail = kHeapHeadRoom + kHeapGuardSize;
inline constexpr size_t kHeapSplitMinimum = 2 * sizeof(MemTag);  // a smaller free rest stays with the block
inline constexpr size_t kHeapInfoSize = (sizeof(HeapMemInfo) + 15) / 16 * 16;
inline constexpr size_t kHeapAreaMinimum = kHeapInfoSize + kHeapSplitMinimum;
static_assert(sizeof(MemTag) % 16 == 0, "tags start blocks on multiples of 16");

/// Sets `heap` up from scratch. `alignment` 0 means 16; others are rounded up to a multiple of 16. A first area is
/// added when its address and size are both nonzero. -1 when separate info lacks its arrays, or when the first
/// area cannot be added (the heap is then set up without it).
[[nodiscard]] int SetupHeap(Heap* heap, int mode, uint32_t alignment, int auto_alloc, size_t auto_alloc_unit_size,
                            void* callback_data, HeapAllocCallback alloc, HeapGetAddressCallback get_address,
                            HeapGetSizeCallback get_size, HeapFreeCallback free, void* first_area,
                            size_t first_area_size, int use_separate_info, int tag_array_length, MemTag* tag_array,
                            int area_array_length, HeapMemInfo* area_array);
/// Adds an area; a null `address` obtains one through the callbacks. 0 or -1.
[[nodiscard]] int AttachHeapMemory(Heap* heap, void* address, size_t size);
/// Removes an area (by the address it was given with) that holds no block in use.
[[nodiscard]] int SubHeapMemory(Heap* heap, void* address);
/// The user address (the tag with separate info), or null for size 0, an unknown mode, or no room.
[[nodiscard]] void* AllocHeapBlock(Heap* heap, size_t size, uint32_t alignment, int from_top, const char* file_name,
                                   int line, int hidden);
/// `pointer_is_tag` 0: a user address; 1: a tag. The tag names its heap. A damaged block stops the process.
[[nodiscard]] int FreeMemory(void* pointer, int pointer_is_tag);
/// Null for a null pointer, for size 0, or when no room is found; the block then stays as it was.
[[nodiscard]] void* ReallocMemory(void* pointer, int pointer_is_tag, size_t size, uint32_t alignment,
                                  const char* file_name, int line);
[[nodiscard]] size_t GetAllocSize(void* pointer, int pointer_is_tag);
void PrintMemTag(void* pointer, int pointer_is_tag);
[[nodiscard]] int SetHeapTimeStamp(Heap* heap, uint16_t stamp);
/// Gives back every area the heap obtained itself and zeroes the record; live blocks are not looked at.
[[nodiscard]] int ShutdownHeap(Heap* heap);

/// Walks every list, table and total of the heap; the first inconsistency is logged and stops the process. 0.
[[nodiscard]] int HeapErrorCheck(Heap* heap);
/// Writes every block in use to the log, first to last, passing over hidden ones. 0.
[[nodiscard]] int DumpHeapInfo(Heap* heap);

/// The system memory callbacks that the tracked allocator's heaps use.
[[nodiscard]] int SysMemReserve(void* data, SysMemInfo* memory, size_t size);
void SysMemRelease(void* data, SysMemInfo* memory);
[[nodiscard]] void* SysMemGetAddress(void* data, const SysMemInfo* memory);
[[nodiscard]] size_t SysMemGetSize(void* data, const SysMemInfo* memory);

}  // namespace ReZev
