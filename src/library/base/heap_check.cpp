// The heap's self-check and dump. The check never repairs: the first inconsistency is logged and ends the process.
#include <cstring>

#include "library/base/heap.h"
#include "library/base/heap_internal.h"
#include "library/base/log.h"

namespace ReZev {

using namespace heap_detail;

namespace {

using Wide = long long;
using WideAddress = unsigned long long;

// Widened to unsigned long long so the value fits the %016llx conversions in the damage messages,
// whatever the pointer width of the build.
[[nodiscard]] WideAddress AddressOf(const void* p) { return static_cast<WideAddress>(Address(p)); }

// Goes through the list of all tags, free and in use. It has to run first, because the later
// passes follow pointers and add up sizes that mean something only if the tags themselves are
// sound.
void CheckTagsLieInTheirAreas(Heap* heap) {
  const bool separate = heap->UseSeparateInfo;
  for (MemTag* tag = heap->TagFirst; tag; tag = tag->Next) {
    // Tested before the tag's other fields are used. On a mismatch the tag's log line is left out
    // of the report, since its contents can't be relied on.
    if (tag->MagicID != kMemTagMagic) {
      StopOnDamage(
          u"HeapErrorCheck Error : メモリタグの MagicID "
          u"が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    }
    const HeapMemInfo* area = tag->UseHeapMem;
    const std::byte* start = Start(*heap, tag);
    // The range is half open: with UseAddress 0x1000 and UseSize 0x100, starts from 0x1000 to
    // 0x10FF pass and 0x1100 fails. Only the block's start is tested here, not its end.
    if (start < area->UseAddress || start >= area->UseAddress + area->UseSize) {
      StopOnDamageWithTag(tag, separate ? u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  "
                                          u"Heap->UseSeparateInfo = TRUE"
                                        : u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  "
                                          u"Heap->UseSeparateInfo = FALSE");
    }
    // Separate info leaves no guards in the blocks. Otherwise free blocks are tested as well, so
    // code that creates or splits a free block must write its guards too.
    if (!separate && !GuardsIntact(tag)) {
      StopOnDamageWithTag(tag,
                          u"HeapErrorCheck Error : "
                          u"デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    }
  }
}

// Blocks start on multiples of 16 whatever the heap's Aligned value is; that one governs user
// addresses, which CheckUserAddresses tests.
void CheckTagAlignment(Heap* heap) {
  for (MemTag* tag = heap->TagFirst; tag; tag = tag->Next) {
    if (Address(Start(*heap, tag)) % 16 == 0) continue;
    StopOnDamageWithTag(tag,
                        heap->UseSeparateInfo
                            ? u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = TRUE"
                            : u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE");
  }
}

// The blocks must fill the managed part of the areas without gaps. An area with UseSize 4096 may
// hold a used block of 1024 and a free one of 3072, and both comparisons then see 4096. The first
// comparison finds counters that have drifted, the second finds blocks missing from the list or of
// wrong size.
void CheckTotals(Heap* heap) {
  size_t total = 0, areas = 0;
  for (MemTag* tag = heap->TagFirst; tag; tag = tag->Next) total += tag->Size;
  for (HeapMemInfo* area = heap->HeapMemFirst; area; area = area->Next) areas += area->UseSize;
  if (total != heap->TotalUseSize + heap->TotalFreeSize) {
    StopOnDamage(
        u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + "
        u"Heap->TotalFreeSize ):%lld",
        static_cast<Wide>(total), static_cast<Wide>(heap->TotalUseSize + heap->TotalFreeSize));
  }
  if (total != areas) {
    StopOnDamage(u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld",
                 static_cast<Wide>(total), static_cast<Wide>(areas));
  }
}

// The list of all tags runs on from one area to the next, so list neighbours need not touch in
// memory. Only the flags promise that they do: a block at 0x1000 of size 0x200 with kTagHasNext
// must be followed by one starting at 0x1200.
void CheckNeighbours(Heap* heap) {
  const bool separate = heap->UseSeparateInfo;
  for (MemTag* tag = heap->TagFirst; tag; tag = tag->Next) {
    if (tag->Flags & kTagHasPrev) {
      const WideAddress before_end = AddressOf(End(*heap, tag->Prev));
      const WideAddress start = AddressOf(Start(*heap, tag));
      if (before_end != start) {
        StopOnDamageWithTag(
            tag,
            separate ? u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev->AllocAddress + "
                       u"MemTag->Prev->Size ):0x%016llx  MemTag->AllocAddress:0x%016llx"
                     : u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + "
                       u"MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
            before_end, start);
      }
    }
    if (tag->Flags & kTagHasNext) {
      // A missing successor counts as address 0, which differs from the block's end, so a flag
      // with nothing behind it is reported instead of followed.
      const WideAddress next = tag->Next ? AddressOf(Start(*heap, tag->Next)) : 0;
      const WideAddress end = AddressOf(End(*heap, tag));
      if (next != end) {
        // StopOnDamage does not return, so the report further down serves only tags inside the
        // blocks.
        if (separate) {
          StopOnDamage(
              u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next->AllocAddress:0x%016llx  ( "
              u"MemTag->AllocAddress + MemTag->Size ):0x%016llx",
              next, end);
        }
        StopOnDamageWithTag(
            tag,
            u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size "
            u"):0x%016llx",
            next, end);
      }
    }
  }
}

// Two free blocks that touch must have been merged into one. Free blocks at the border of two
// areas carry no neighbour flag and may stay apart. Both directions are tested because each tag
// has its own flags, and one of the pair may have lost its flag.
void CheckFreeNeighbours(Heap* heap) {
  for (MemTag* tag = heap->TagFirst; tag; tag = tag->Next) {
    if (InUse(tag)) continue;
    if ((tag->Flags & kTagHasPrev) && !InUse(tag->Prev)) {
      StopOnDamageWithTag(tag, u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
    }
    // Next can be followed here because CheckNeighbours has already stopped on a set flag without
    // a successor.
    if ((tag->Flags & kTagHasNext) && !InUse(tag->Next)) {
      StopOnDamageWithTag(tag, u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
    }
  }
}

// Counts the array entries that are not handed out: with a length of 256 and 10 in use, the chain
// must hold 246. Unused tags are chained through ListNext, unused area records through Next.
void CheckUnusedEntries(Heap* heap) {
  if (!heap->UseSeparateInfo) return;
  int tags = 0, areas = 0;
  for (MemTag* tag = heap->SepTagFreeFirst; tag; tag = tag->ListNext) ++tags;
  for (HeapMemInfo* area = heap->SepHeapMemFreeFirst; area; area = area->Next) ++areas;
  if (tags != heap->SepTagArrayLength - heap->SepTagArrayUseNum) {
    StopOnDamage(
        u"HeapErrorCheck Error : タグ配列分離タイプの未使用タグの数が一致しません  TagNum:%d  ( "
        u"Heap->SepTagArrayLength - Heap->SepTagArrayUseNum ):%d",
        tags, heap->SepTagArrayLength - heap->SepTagArrayUseNum);
  }
  if (areas != heap->SepHeapMemArrayLength - heap->SepHeapMemArrayUseNum) {
    StopOnDamage(
        u"HeapErrorCheck Error : ヒープメモリ情報分離タイプの未使用情報の数が一致しません  HeapMemNum:%d  ( "
        u"Heap->SepHeapMemArrayLength - Heap->SepHeapMemArrayUseNum ):%d",
        areas, heap->SepHeapMemArrayLength - heap->SepHeapMemArrayUseNum);
  }
}

// Recounts the in-use list against its two counters. Each allocation, release and resize must
// therefore keep the list, UseTagNum and TotalUseSize in step.
void CheckUsedList(Heap* heap) {
  int count = 0;
  size_t size = 0;
  for (MemTag* tag = heap->UseTagFirst; tag; tag = tag->ListNext) {
    if (!InUse(tag))
      StopOnDamageWithTag(tag, u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
    ++count;
    size += tag->Size;
  }
  if (count != heap->UseTagNum) {
    StopOnDamage(u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d", count,
                 heap->UseTagNum);
  }
  if (size != heap->TotalUseSize) {
    StopOnDamage(u"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
                 static_cast<Wide>(size), static_cast<Wide>(heap->TotalUseSize));
  }
}

// Walks the free blocks the way the heap's mode stores them, by bitmaps and class lists for TLSF
// or along one plain list, then compares the same two sums for both.
void CheckFreeStructure(Heap* heap) {
  int count = 0;
  size_t size = 0;
  if (heap->Mode == kHeapModeTlsf) {
    for (int i = 0; i < kTlsfFirstLevels; ++i) {
      if (!(heap->FLIBitmap & (1u << i))) continue;
      // A set first-level bit promises at least one set second-level bit, and that one in turn a
      // list that is not empty. Whoever takes the last block out of a class must clear the bits.
      if (heap->SLIBitmap[i] == 0) StopOnDamage(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
      for (int j = 0; j < kTlsfSecondLevels; ++j) {
        if (!(heap->SLIBitmap[i] & (1u << j))) continue;
        if (!heap->TLSFFreeFirst[i][j]) StopOnDamage(u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
        for (MemTag* tag = heap->TLSFFreeFirst[i][j]; tag; tag = tag->ListNext) {
          // The class is worked out again from the size. For 5120 the highest set bit is 12 and
          // the five bits below it are 01000, so the block belongs in list [12][8]; 5248 already
          // belongs in [12][9].
          const SizeClass size_class = ClassOf(tag->Size);
          if (size_class.first != i || size_class.second != j) {
            StopOnDamage(u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d",
                         size_class.first, i, size_class.second, j);
          }
          // The tag keeps its own copy of the class, which can be stale even when the block hangs
          // in the right list, for instance after a change of Size.
          if (tag->FLI != size_class.first || tag->SLI != size_class.second) {
            StopOnDamage(
                u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  "
                u"MemTag->SLI:%d  SLI:%d",
                tag->FLI, size_class.first, tag->SLI, size_class.second);
          }
          if (InUse(tag)) {
            StopOnDamageWithTag(
                tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
          }
          ++count;
          size += tag->Size;
        }
      }
    }
  } else {
    for (MemTag* tag = heap->FreeTagFirst; tag; tag = tag->ListNext) {
      if (InUse(tag))
        StopOnDamageWithTag(tag, u"HeapErrorCheck Error : 空きメモリタグのリストの中に使用メモリタグがありました");
      ++count;
      size += tag->Size;
    }
  }
  // In TLSF mode this also finds blocks linked under a clear bit, which the walk passes over: with
  // FreeTagNum 3 and one such block, count is 2.
  if (count != heap->FreeTagNum) {
    StopOnDamage(u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d", count,
                 heap->FreeTagNum);
  }
  if (size != heap->TotalFreeSize) {
    StopOnDamage(
        u"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
        static_cast<Wide>(size), static_cast<Wide>(heap->TotalFreeSize));
  }
}

// Only blocks in use are looked at; the UserAddress of a free block is not tested.
void CheckUserAddresses(Heap* heap) {
  for (MemTag* tag = heap->UseTagFirst; tag; tag = tag->ListNext) {
    if (Address(tag->UserAddress) % heap->Aligned != 0) {
      StopOnDamageWithTag(tag,
                          u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  "
                          u"MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
                          AddressOf(tag->UserAddress), heap->Aligned);
    }
    if (heap->UseSeparateInfo) {
      const HeapMemInfo* area = tag->UseHeapMem;
      if (tag->UserAddress < area->UseAddress || tag->UserAddress >= area->UseAddress + area->UseSize) {
        StopOnDamageWithTag(tag,
                            u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  "
                            u"Heap->UseSeparateInfo = TRUE");
      }
    } else {
      // The four bytes before the user data hold the distance back to the tag. User data at 0x1090
      // with an offset of 0x90 must lead to a tag at 0x1000. The memcpy reads them without any
      // demand on alignment.
      uint32_t offset;
      std::memcpy(&offset, tag->UserAddress - kHeapBackOffsetSize, sizeof offset);
      if (tag->UserAddress - offset != reinterpret_cast<std::byte*>(tag)) {
        StopOnDamageWithTag(tag,
                            u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  "
                            u"Heap->UseSeparateInfo = FALSE");
      }
    }
  }
}

}  // namespace

int HeapErrorCheck(Heap* heap) {
  // One lock spans all passes, so lists and counters are compared in a single state; taken per
  // pass, a change in between could look like damage.
  const HeapLock hold{heap};
  // The order matters: tags are validated before their links and sizes are used, and
  // CheckNeighbours comes before CheckFreeNeighbours, which relies on it.
  CheckTagsLieInTheirAreas(heap);
  CheckTagAlignment(heap);
  CheckTotals(heap);
  CheckNeighbours(heap);
  CheckFreeNeighbours(heap);
  CheckUnusedEntries(heap);
  CheckUsedList(heap);
  CheckFreeStructure(heap);
  CheckUserAddresses(heap);
  return 0;
}

int DumpHeapInfo(Heap* heap) {
  const HeapLock hold{heap};
  // The 1 says that the pointer is a tag, not a user address. The lock keeps the list from
  // changing during the walk.
  for (MemTag* tag = heap->UseTagFirst; tag; tag = tag->ListNext) PrintMemTag(tag, 1);
  return 0;
}

}  // namespace ReZev
