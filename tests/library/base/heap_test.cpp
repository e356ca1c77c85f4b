#include "library/base/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "library/base/heap_internal.h"
#include "stop_expectation.h"
#include "support/files.h"

namespace ReZev {
namespace {

// System memory that counts what the heap takes and gives back.
struct SystemMemory {
  static inline int reserved = 0;
  static inline int released = 0;
  static int Reserve(void* data, SysMemInfo* memory, size_t size) {
    ++reserved;
    return SysMemReserve(data, memory, size);
  }
  static void Release(void* data, SysMemInfo* memory) {
    ++released;
    SysMemRelease(data, memory);
  }
};

MemTag* TagOfUser(void* user) {
  uint32_t offset;
  std::memcpy(&offset, static_cast<std::byte*>(user) - kHeapBackOffsetSize, sizeof offset);
  return reinterpret_cast<MemTag*>(static_cast<std::byte*>(user) - offset);
}

// A heap that obtains its areas itself, as the tracked allocator's do.
struct GrowingHeap {
  explicit GrowingHeap(int mode = kHeapModeTlsf, size_t growth = 0x100000) {
    SystemMemory::reserved = SystemMemory::released = 0;
    EXPECT_EQ(SetupHeap(&heap, mode, 0, 1, growth, nullptr, SystemMemory::Reserve, SysMemGetAddress, SysMemGetSize,
                        SystemMemory::Release, nullptr, 0, 0, 0, nullptr, 0, nullptr),
              0);
  }
  ~GrowingHeap() { (void)ShutdownHeap(&heap); }  // always 0
  Heap heap;
};

// A heap over memory of the test's own, with tags inside the blocks or kept apart.
struct FixedHeap {
  FixedHeap(int mode, bool separate, size_t size) : area(size + 16) {
    if (separate) {
      tags.resize(1024);
      areas.resize(4);
    }
    EXPECT_EQ(SetupHeap(&heap, mode, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, area.data(), size, separate,
                        static_cast<int>(tags.size()), tags.data(), static_cast<int>(areas.size()), areas.data()),
              0);
  }
  ~FixedHeap() { (void)ShutdownHeap(&heap); }  // always 0
  std::vector<std::byte> area;
  std::vector<MemTag> tags;
  std::vector<HeapMemInfo> areas;
  Heap heap;
};

struct Layout {
  const char* name;
  int mode;
  bool separate;
  bool from_top;
  bool growing;
};

constexpr Layout kLayouts[] = {
    {"tlsf, growing", kHeapModeTlsf, false, false, true},
    {"tlsf, fixed area", kHeapModeTlsf, false, false, false},
    {"list from the low end", kHeapModeList, false, false, false},
    {"list from the top", kHeapModeList, false, true, false},
    {"tlsf, separate info", kHeapModeTlsf, true, false, false},
    {"list, separate info", kHeapModeList, true, false, false},
    {"list from the top, separate info", kHeapModeList, true, true, false},
};

// What the caller holds: the handle the heap returned, where the bytes are, and what they must still read.
struct LiveBlock {
  void* handle;
  std::byte* user;
  size_t size;
  uint32_t alignment;
  uint8_t seed;
};

void Fill(const LiveBlock& block) {
  for (size_t i = 0; i < block.size; ++i) block.user[i] = std::byte(block.seed + i * 7);
}

bool Intact(const LiveBlock& block, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (block.user[i] != std::byte(block.seed + i * 7)) return false;
  }
  return true;
}

// The used list, and list mode's free list, keep the order of the list of all tags.
void ExpectListsFollowTheOrderOfAllTags(const Heap& heap) {
  std::vector<const MemTag*> used, free, used_list, free_list;
  for (const MemTag* tag = heap.TagFirst; tag; tag = tag->Next) (heap_detail::InUse(tag) ? used : free).push_back(tag);
  for (const MemTag* tag = heap.UseTagFirst; tag; tag = tag->ListNext) used_list.push_back(tag);
  EXPECT_EQ(used_list, used);
  if (heap.Mode != kHeapModeList) return;
  for (const MemTag* tag = heap.FreeTagFirst; tag; tag = tag->ListNext) free_list.push_back(tag);
  EXPECT_EQ(free_list, free);
}

TEST(Heap, RandomOperationsAgreeWithAModelOfLiveBlocks) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    GrowingHeap growing;
    FixedHeap fixed{layout.mode, layout.separate, 0x300000};
    Heap* heap = layout.growing ? &growing.heap : &fixed.heap;
    const int is_tag = layout.separate ? 1 : 0;
    const auto user_of = [&](void* handle) {
      return layout.separate ? static_cast<MemTag*>(handle)->UserAddress : static_cast<std::byte*>(handle);
    };

    std::mt19937 random{42};
    std::vector<LiveBlock> live;
    size_t failures = 0;
    const auto random_size = [&] { return size_t{1} << (random() % 17) | random() % 64; };
    constexpr uint32_t kAlignments[] = {0, 16, 32, 64, 256};
    for (int step = 0; step < 6000; ++step) {
      const unsigned pick = random() % 100;
      if (live.empty() || (pick < 55 && live.size() < 400)) {
        LiveBlock block{nullptr, nullptr, random_size(), kAlignments[random() % 5], static_cast<uint8_t>(random())};
        block.handle = AllocHeapBlock(heap, block.size, block.alignment, layout.from_top, "model.cpp", step, 0);
        if (!block.handle) {
          ++failures;
          continue;
        }
        block.user = user_of(block.handle);
        Fill(block);
        live.push_back(block);
      } else if (pick < 80) {
        const size_t index = random() % live.size();
        ASSERT_TRUE(Intact(live[index], live[index].size)) << step;
        (void)FreeMemory(live[index].handle, is_tag);  // a damaged block would stop the process
        live[index] = live.back();
        live.pop_back();
      } else {
        LiveBlock& block = live[random() % live.size()];
        const size_t size = random_size();
        void* moved = ReallocMemory(block.handle, is_tag, size, block.alignment, "model.cpp", step);
        if (!moved) {
          ++failures;
          ASSERT_TRUE(Intact(block, block.size)) << step;  // the old block stays as it was
          continue;
        }
        block.handle = moved;
        block.user = user_of(moved);
        ASSERT_TRUE(Intact(block, std::min(block.size, size))) << step;
        block.size = size;
        Fill(block);
      }

      if (step % 97 != 0) continue;
      (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
      ExpectListsFollowTheOrderOfAllTags(*heap);
      ASSERT_EQ(heap->UseTagNum, static_cast<int>(live.size()));
      // Every block is aligned, reports at least what was asked, and overlaps no other.
      std::vector<std::pair<std::byte*, std::byte*>> extents;
      for (const LiveBlock& block : live) {
        const uint32_t alignment = std::max<uint32_t>(block.alignment, 16);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block.user) % alignment, 0u);
        const size_t reported = GetAllocSize(block.handle, is_tag);
        ASSERT_GE(reported, block.size);
        ASSERT_LE(reported, (block.size + alignment - 1) / alignment * alignment);
        extents.emplace_back(block.user, block.user + block.size);
      }
      std::sort(extents.begin(), extents.end());
      for (size_t i = 1; i < extents.size(); ++i) ASSERT_LE(extents[i - 1].second, extents[i].first);
    }
    for (const LiveBlock& block : live) {
      ASSERT_TRUE(Intact(block, block.size));
      (void)FreeMemory(block.handle, is_tag);  // a damaged block would stop the process
    }
    (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
    EXPECT_EQ(heap->UseTagNum, 0);
    EXPECT_EQ(heap->TotalUseSize, 0u);
    if (layout.growing) {
      EXPECT_EQ(failures, 0u);
      EXPECT_EQ(SystemMemory::reserved, SystemMemory::released);  // every area went back with its last block
    } else {
      EXPECT_EQ(heap->FreeTagNum, 1);  // all merged back into one block over the area
    }
  }
}

TEST(Heap, GrowsOnDemandAndGivesAnEmptiedAreaBack) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  // a damaged heap would stop the process
  (void)HeapErrorCheck(heap);  // an empty heap holds together
  void* first = AllocHeapBlock(heap, 5, 0, 0, "grow.cpp", 1, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SystemMemory::reserved, 1);
  EXPECT_EQ(GetAllocSize(first, 0), 16u);  // taken after growing: the rounded size is recorded
  void* second = AllocHeapBlock(heap, 5, 0, 0, "grow.cpp", 2, 0);
  EXPECT_EQ(GetAllocSize(second, 0), 5u);
  EXPECT_GE(heap->HeapMemFirst->UseSize, 0x100000u);
  (void)FreeMemory(second, 0);  // a damaged block would stop the process
  EXPECT_EQ(SystemMemory::released, 0);
  (void)FreeMemory(first, 0);  // a damaged block would stop the process
  EXPECT_EQ(SystemMemory::released, 1);
  EXPECT_EQ(heap->HeapMemFirst, nullptr);
  ASSERT_NE(AllocHeapBlock(heap, 5, 0, 0, "grow.cpp", 3, 0), nullptr);
  EXPECT_EQ(SystemMemory::reserved, 2);
}

TEST(Heap, RefusesWhatItCannotServeWithoutGrowing) {
  GrowingHeap growing;
  EXPECT_EQ(AllocHeapBlock(&growing.heap, 0, 0, 0, "x.cpp", 1, 0), nullptr);
  EXPECT_EQ(AllocHeapBlock(&growing.heap, 0xF0000000u, 0, 0, "x.cpp", 1, 0), nullptr);  // beyond the last class
  EXPECT_EQ(AllocHeapBlock(&growing.heap, SIZE_MAX - 8, 0, 0, "x.cpp", 1, 0), nullptr);
  EXPECT_EQ(SystemMemory::reserved, 0);
  growing.heap.Mode = 2;
  EXPECT_EQ(AllocHeapBlock(&growing.heap, 16, 0, 0, "x.cpp", 1, 0), nullptr);
  growing.heap.Mode = kHeapModeTlsf;

  Heap tiny;
  std::vector<std::byte> memory(kHeapAreaMinimum - 1 + 16);
  EXPECT_EQ(SetupHeap(&tiny, kHeapModeTlsf, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                      memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16), kHeapAreaMinimum - 1, 0,
                      0, nullptr, 0, nullptr),
            -1);
  EXPECT_EQ(AllocHeapBlock(&tiny, 16, 0, 0, "x.cpp", 1, 0), nullptr);  // set up, without the area
  (void)ShutdownHeap(&tiny);                                           // always 0
  Heap separate;
  EXPECT_EQ(SetupHeap(&separate, kHeapModeList, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0,
                      nullptr, 0, nullptr),
            -1);
  (void)ShutdownHeap(&separate);  // always 0
}

TEST(Heap, AnAlignmentThatNoMultipleOf16In32BitsReachesIsHeldAtTheLargest) {
  for (const uint32_t alignment : {0xFFFFFFF1u, 0xFFFFFFFFu}) {
    Heap heap;
    std::vector<std::byte> memory(0x1000 + 16);
    ASSERT_EQ(SetupHeap(&heap, kHeapModeList, alignment, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                        memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16), 0x1000, 0, 0, nullptr,
                        0, nullptr),
              0);
    EXPECT_EQ(heap.Aligned, 0xFFFFFFF0u) << alignment;
    void* block = AllocHeapBlock(&heap, 16, 0, 0, "x.cpp", 1, 0);  // the default alignment
    if (block) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 0xFFFFFFF0u, 0u);
    }
    (void)FreeMemory(block, 0);   // always 0; null is let be
    (void)HeapErrorCheck(&heap);  // a damaged heap would stop the process
    (void)ShutdownHeap(&heap);    // always 0
  }
}

TEST(Heap, GrowsOnlyOnceForARequestWhenTheSystemGivesLessThanAsked) {
  // The system hands out 1 MB whatever is asked; a 2 MB request can never fit, and must fail rather than grow
  // again and again.
  Heap heap;
  EXPECT_EQ(SetupHeap(
                &heap, kHeapModeTlsf, 0, 1, 0x100000, nullptr,
                [](void* data, SysMemInfo* memory, size_t) { return SysMemReserve(data, memory, 0x100000); },
                SysMemGetAddress, SysMemGetSize, SysMemRelease, nullptr, 0, 0, 0, nullptr, 0, nullptr),
            0);
  EXPECT_EQ(AllocHeapBlock(&heap, 0x200000, 0, 0, "big.cpp", 1, 0), nullptr);
  (void)HeapErrorCheck(&heap);                                               // a damaged heap would stop the process
  EXPECT_NE(AllocHeapBlock(&heap, 1000, 0, 0, "small.cpp", 2, 0), nullptr);  // the area it did get serves others
  (void)ShutdownHeap(&heap);                                                 // always 0
}

TEST(Heap, GrowsEnoughForARequestJustBelowAPowerOfTwo) {
  // From 32 MB on a class is wider than the 1 MB of extra room: the new area must reach the class that the
  // search starts at by its own size, or the request it was obtained for cannot find it.
  for (const size_t power : {size_t{1} << 26, size_t{1} << 27}) {
    for (const size_t gap : {size_t{16}, size_t{128}, size_t{4096}}) {
      SCOPED_TRACE(power - gap);
      GrowingHeap growing;
      void* block = AllocHeapBlock(&growing.heap, power - gap, 0, 0, "big.cpp", 1, 0);
      EXPECT_NE(block, nullptr);
      (void)FreeMemory(block, 0);                     // a damaged block would stop the process; null is let be
      EXPECT_EQ(growing.heap.HeapMemFirst, nullptr);  // the area went back with its block
      EXPECT_EQ(SystemMemory::reserved, 1);
    }
  }
}

TEST(Heap, ARequestsAlignmentIsAlsoAMultipleOf16AndOfTheHeapsOwn) {
  struct Case {
    uint32_t heap_alignment, request;
  };
  constexpr Case kCases[] = {{0, 24}, {0, 17}, {64, 16}, {48, 32}};
  for (const Layout& layout : kLayouts) {
    if (layout.growing) continue;
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << layout.name << ", heap " << c.heap_alignment << ", request " << c.request);
      std::vector<std::byte> memory(0x10000 + 16);
      std::vector<MemTag> tags(layout.separate ? 64 : 0);
      std::vector<HeapMemInfo> areas(layout.separate ? 2 : 0);
      Heap heap;
      ASSERT_EQ(
          SetupHeap(&heap, layout.mode, c.heap_alignment, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                    memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16), 0x10000, layout.separate,
                    static_cast<int>(tags.size()), tags.data(), static_cast<int>(areas.size()), areas.data()),
          0);
      std::vector<void*> blocks;
      for (int i = 0; i < 3; ++i) {
        void* block = AllocHeapBlock(&heap, 40 + 8 * i, c.request, layout.from_top, "a.cpp", i, 0);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
      }
      blocks[1] = ReallocMemory(blocks[1], layout.separate, 700, c.request, "a.cpp", 9);
      ASSERT_NE(blocks[1], nullptr);
      for (void* block : blocks) {
        const auto user = reinterpret_cast<uintptr_t>(layout.separate ? static_cast<MemTag*>(block)->UserAddress
                                                                      : static_cast<std::byte*>(block));
        EXPECT_EQ(user % c.request, 0u);
        EXPECT_EQ(user % heap.Aligned, 0u);
      }
      // A block taken at the heap's own alignment and resized at a larger one moves when its place does not suit.
      void* plain = AllocHeapBlock(&heap, 40, 0, layout.from_top, "a.cpp", 3, 0);
      ASSERT_NE(plain, nullptr);
      blocks.push_back(ReallocMemory(plain, layout.separate, 48, 256, "a.cpp", 4));
      ASSERT_NE(blocks.back(), nullptr);
      const auto resized = reinterpret_cast<uintptr_t>(
          layout.separate ? static_cast<MemTag*>(blocks.back())->UserAddress : static_cast<std::byte*>(blocks.back()));
      EXPECT_EQ(resized % 256, 0u);
      // One made smaller at an alignment its place does not suit moves with only what the smaller block holds, and
      // its neighbours keep theirs.
      const auto user_of = [&](void* block) {
        return layout.separate ? static_cast<MemTag*>(block)->UserAddress : static_cast<std::byte*>(block);
      };
      // Two large blocks side by side: at most one of them sits at a multiple of 4096.
      LiveBlock around[4];
      for (int i = 0; i < 4; ++i) {
        const size_t size = i == 1 || i == 2 ? 2000 : 64;
        void* block = AllocHeapBlock(&heap, size, 0, layout.from_top, "a.cpp", 5 + i, 0);
        ASSERT_NE(block, nullptr);
        around[i] = {block, user_of(block), size, 0, static_cast<uint8_t>(11 * i + 1)};
        Fill(around[i]);
      }
      LiveBlock& large = reinterpret_cast<uintptr_t>(around[1].user) % 4096 != 0 ? around[1] : around[2];
      uint32_t moving = 256;
      while (reinterpret_cast<uintptr_t>(large.user) % moving == 0) moving *= 2;
      ASSERT_LE(moving, 4096u);
      void* shrunk = ReallocMemory(large.handle, layout.separate, 100, moving, "a.cpp", 9);
      ASSERT_NE(shrunk, nullptr);
      large.handle = shrunk;
      large.user = user_of(shrunk);
      large.size = 100;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(large.user) % moving, 0u);
      for (const LiveBlock& block : around) EXPECT_TRUE(Intact(block, block.size));
      for (const LiveBlock& block : around) blocks.push_back(block.handle);
      for (MemTag* tag = heap.TagFirst; tag; tag = tag->Next) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(heap_detail::Start(heap, tag)) % 16, 0u);
      }
      if (!testing::Test::HasFailure()) (void)HeapErrorCheck(&heap);        // a damaged heap would stop the process
      for (void* block : blocks) (void)FreeMemory(block, layout.separate);  // a damaged block would stop it too
      (void)ShutdownHeap(&heap);                                            // always 0
    }
  }
}

TEST(Heap, StampsEachTagWithNameLineIdAndTime) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  (void)SetHeapTimeStamp(heap, 321);  // always 0
  heap->TagIDCounter = 0xFFFFFE;      // every tag takes an id, the area's free tags too
  void* a = AllocHeapBlock(heap, 8, 0, 0, "/some/long/folder/name/of/module.cpp", 0x2ABCD, 0);
  void* b = AllocHeapBlock(heap, 8, 0, 0, nullptr, -5, 0);
  const MemTag* ta = TagOfUser(a);
  const MemTag* tb = TagOfUser(b);
  EXPECT_STREQ(ta->FileName, "ame/of/module.cpp");  // the last 17 characters
  EXPECT_EQ(heap_detail::LineOf(ta), 0x2ABCD);
  EXPECT_EQ(ta->Time, 321);
  EXPECT_STREQ(tb->FileName, "NoName");
  EXPECT_EQ(heap_detail::LineOf(tb), 0);
  // The new area's free tag took 0xFFFFFE, the first block 0xFFFFFF, the rest split off from it 0.
  EXPECT_EQ(heap_detail::IdOf(ta), 0xFFFFFFu);
  EXPECT_EQ(heap_detail::IdOf(tb), 1u);
  // a damaged block would stop the process
  (void)FreeMemory(a, 0);
  (void)FreeMemory(b, 0);
}

TEST(Heap, ReallocatingToTheSameSizeRestampsInPlace) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  EXPECT_NE(AllocHeapBlock(heap, 1, 0, 0, "warm.cpp", 1, 0),
            nullptr);  // so that later blocks keep the size they ask for
  void* block = AllocHeapBlock(heap, 40, 0, 0, "first.cpp", 10, 1);
  MemTag* tag = TagOfUser(block);
  const uint32_t id = heap_detail::IdOf(tag);
  (void)SetHeapTimeStamp(heap, 9);  // always 0
  EXPECT_EQ(ReallocMemory(block, 0, 40, 0, "second.cpp", 20), block);
  EXPECT_STREQ(tag->FileName, "second.cpp");
  EXPECT_EQ(tag->Line, 20);
  EXPECT_NE(heap_detail::IdOf(tag), id);
  EXPECT_EQ(tag->Time, 9);
  EXPECT_FALSE(tag->Flags & kTagHidden);
  EXPECT_EQ(ReallocMemory(block, 0, 0, 0, "third.cpp", 30), nullptr);  // size 0: nothing changes
  EXPECT_EQ(GetAllocSize(block, 0), 40u);
  (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
}

TEST(Heap, GrowsInPlaceOnlyIntoAFreeRightNeighbour) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  EXPECT_NE(AllocHeapBlock(heap, 1, 0, 0, "warm.cpp", 1, 0), nullptr);
  void* left = AllocHeapBlock(heap, 4000, 0, 0, "t.cpp", 1, 0);
  void* middle = AllocHeapBlock(heap, 64, 0, 0, "t.cpp", 2, 0);
  void* right = AllocHeapBlock(heap, 4000, 0, 0, "t.cpp", 3, 0);
  EXPECT_NE(AllocHeapBlock(heap, 64, 0, 0, "t.cpp", 4, 0),
            nullptr);  // keeps the right block from merging with the rest
  std::memset(middle, 0x5C, 64);

  (void)FreeMemory(left, 0);  // a damaged block would stop the process
  void* moved = ReallocMemory(middle, 0, 1000, 0, "t.cpp", 5);
  EXPECT_NE(moved, middle);  // the free block on the left is never grown into
  EXPECT_EQ(static_cast<unsigned char*>(moved)[63], 0x5C);
  (void)HeapErrorCheck(heap);  // a damaged heap would stop the process

  // Shrinking frees the tail; freeing the right block leaves room to grow back in place.
  std::memset(right, 0x3E, 4000);
  EXPECT_EQ(ReallocMemory(right, 0, 100, 0, "t.cpp", 6), right);
  void* after = AllocHeapBlock(heap, 64, 0, 0, "t.cpp", 7, 0);
  (void)FreeMemory(after, 0);  // a damaged block would stop the process
  EXPECT_EQ(ReallocMemory(right, 0, 3000, 0, "t.cpp", 8), right);
  EXPECT_EQ(static_cast<unsigned char*>(right)[99], 0x3E);
  EXPECT_EQ(GetAllocSize(right, 0), 3000u);
  (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
}

TEST(Heap, AFreeRestTooSmallForATagStaysWithTheBlock) {
  // An area exactly as large as one block of 1024 bytes plus less than a tag's worth of spare room.
  const size_t area = kHeapInfoSize + kHeapHeadRoom + 1024 + kHeapGuardSize + kHeapSplitMinimum - 16;
  FixedHeap fixed{kHeapModeList, false, area};
  void* block = AllocHeapBlock(&fixed.heap, 1024, 0, 0, "t.cpp", 1, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fixed.heap.FreeTagNum, 0);
  EXPECT_EQ(TagOfUser(block)->Size, fixed.heap.HeapMemFirst->UseSize);
  (void)HeapErrorCheck(&fixed.heap);  // a damaged heap would stop the process
  (void)FreeMemory(block, 0);         // a damaged block would stop the process
  EXPECT_EQ(fixed.heap.FreeTagNum, 1);
  (void)HeapErrorCheck(&fixed.heap);  // a damaged heap would stop the process
}

TEST(Heap, LogLineOfATagAgreesWithAnIndependentFormatter) {
  GrowingHeap growing;
  EXPECT_NE(AllocHeapBlock(&growing.heap, 1, 0, 0, "warm.cpp", 1, 0), nullptr);
  for (const size_t size : {3u, 40u}) {
    auto* block = static_cast<unsigned char*>(AllocHeapBlock(&growing.heap, size, 0, 0, "dump.cpp", 77, 0));
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(0x61 + i);
    const MemTag* tag = TagOfUser(block);
    char line[heap_detail::kMemTagLineSize];
    const size_t length = heap_detail::FormatMemTagLine(tag, line);
    char source[1024];
    std::snprintf(source, sizeof source, R"(import struct, sys
k = lambda n: struct.unpack('f', struct.pack('f', n * 0.0009765625))[0]
data = ' '.join('%%02x' %% (0x61 + i) for i in range(min(%zu, 16)))
sys.stdout.write('\tsize:%%10d(%%10.3fkb)  user size:%%10d(%%10.3fkb)  time:%%05d  file:%%-26s  line:%%-6d  ID:%%-5d  addr:%%016x  data:[%%s]\n'
    %% (%zu, k(%zu), %zu, k(%zu), 0, 'dump.cpp', 77, %u, %zu, data)))",
                  size, tag->Size, tag->Size, size, size, heap_detail::IdOf(tag),
                  static_cast<size_t>(reinterpret_cast<uintptr_t>(block)));
    const std::string expected = test::RunPython(source);
    EXPECT_EQ(std::string(line, length), expected);
    EXPECT_TRUE(std::string(line, length).ends_with(size == 3 ? "  data:[61 62 63]\n" : "6f 70]\n"));
  }
  // 192 bytes are 0.1875 KB, an exact half in the third place, which the library's figures round down.
  const MemTag* tag = TagOfUser(AllocHeapBlock(&growing.heap, 192, 0, 0, "half.cpp", 1, 0));
  char line[heap_detail::kMemTagLineSize];
  const size_t length = heap_detail::FormatMemTagLine(tag, line);
  EXPECT_NE(std::string(line, length).find("user size:       192(     0.187kb)"), std::string::npos)
      << std::string(line, length);
}

TEST(Heap, SeparateInfoStopsAtTheEndOfItsArrays) {
  std::vector<std::byte> memory(0x10000);
  MemTag tags[3];
  HeapMemInfo areas[2];
  Heap heap;
  ASSERT_EQ(SetupHeap(&heap, kHeapModeList, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, memory.data(), 0x8000,
                      1, 3, tags, 2, areas),
            0);
  // Each block splits the free rest off with a tag of its own, so the third request finds the tags used up.
  auto* first = static_cast<MemTag*>(AllocHeapBlock(&heap, 100, 0, 0, "a.cpp", 1, 0));
  auto* second = static_cast<MemTag*>(AllocHeapBlock(&heap, 100, 0, 0, "b.cpp", 2, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->AllocAddress, first->UserAddress);  // nothing of the heap's own lives in the area
  EXPECT_EQ(heap.SepTagArrayUseNum, 3);
  EXPECT_EQ(AllocHeapBlock(&heap, 100, 0, 0, "c.cpp", 3, 0), nullptr);
  EXPECT_EQ(AttachHeapMemory(&heap, memory.data() + 0x8000, 0x8000), -1);  // no tag left for its free block
  // Shrinking in place would need a tag for the freed rest: the block stays as it was instead of being lost.
  EXPECT_EQ(ReallocMemory(first, 1, 50, 0, "a.cpp", 4), nullptr);
  EXPECT_TRUE(heap_detail::InUse(first));
  EXPECT_EQ(first->UserSize, 100u);
  (void)HeapErrorCheck(&heap);  // a damaged heap would stop the process
  // a damaged block would stop the process
  (void)FreeMemory(first, 1);  // merges with nothing, so it keeps its entry
  // a damaged block would stop the process
  (void)FreeMemory(second, 1);  // merges both neighbours, handing two entries back
  EXPECT_EQ(heap.SepTagArrayUseNum, 1);
  EXPECT_EQ(AttachHeapMemory(&heap, memory.data() + 0x8000, 0x8000), 0);
  EXPECT_EQ(heap.SepHeapMemArrayUseNum, 2);
  (void)HeapErrorCheck(&heap);  // a damaged heap would stop the process
  // An area too small to hold anything would make a free block of size 0, which has no class.
  alignas(16) std::byte sliver[16];
  EXPECT_EQ(AttachHeapMemory(&heap, sliver + 1, 8), -1);
  (void)ShutdownHeap(&heap);  // always 0
}

TEST(Heap, ACallersAreaCanBeTakenBackOnceEmpty) {
  FixedHeap fixed{kHeapModeTlsf, false, 0x10000};
  Heap* heap = &fixed.heap;
  EXPECT_EQ(heap->Aligned, 16u);
  void* block = AllocHeapBlock(heap, 100, 0, 0, "t.cpp", 1, 0);
  (void)FreeMemory(block, 0);                                 // a damaged block would stop the process
  EXPECT_EQ(heap->HeapMemFirst->Address, fixed.area.data());  // a caller's area stays when it empties
  EXPECT_EQ(SubHeapMemory(heap, fixed.area.data()), 0);
  EXPECT_EQ(heap->HeapMemFirst, nullptr);
  EXPECT_EQ(heap->TotalFreeSize, 0u);
  (void)HeapErrorCheck(heap);                                          // a damaged heap would stop the process
  EXPECT_EQ(AllocHeapBlock(heap, 100, 0, 0, "t.cpp", 2, 0), nullptr);  // and nothing may grow
}

// --- Damage stops the process ---

#if defined(__SANITIZE_ADDRESS__)
TEST(HeapDeathTest, TheSanitizerStopsATouchOfAFreedBlock) {
  GrowingHeap growing;
  (void)AllocHeapBlock(&growing.heap, 64, 0, 0, "a.cpp", 1, 0);
  auto* freed = static_cast<volatile unsigned char*>(AllocHeapBlock(&growing.heap, 64, 0, 0, "b.cpp", 2, 0));
  (void)FreeMemory(const_cast<unsigned char*>(freed), 0);  // a damaged block would stop the process
  EXPECT_DEATH(freed[10] = 1, "use-after-poison");
}
#endif

TEST(HeapDeathTest, TheCheckNamesEachKindOfDamage) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  void* used = AllocHeapBlock(heap, 64, 0, 0, "a.cpp", 1, 0);
  void* freed = AllocHeapBlock(heap, 64, 0, 0, "b.cpp", 2, 0);
  (void)AllocHeapBlock(heap, 64, 0, 0, "c.cpp", 3, 0);  // keeps the freed block from merging
  MemTag* used_tag = TagOfUser(used);
  MemTag* free_tag = TagOfUser(freed);
  (void)FreeMemory(freed, 0);  // a damaged block would stop the process
  (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
  // Each damage is done in the stopped process only, so the heap is whole again for the next case.
  const struct {
    const char* damage;
    std::function<void()> corrupt;
    const char* message;
  } cases[] = {
      {"a tag's magic", [&] { used_tag->MagicID = 0; }, "メモリタグの MagicID が不正です"},
      {"the count of blocks in use", [&] { ++heap->UseTagNum; }, "使用メモリタグの数が一致しません"},
      {"an empty class marked full", [&] { heap->SLIBitmap[3] |= 1, heap->FLIBitmap |= 1u << 3; },
       "カテゴリ２テーブルエラー"},
      {"a first level with no second level", [&] { heap->FLIBitmap |= 1u << 2; }, "カテゴリ１テーブルエラー"},
      {"a free tag's recorded class", [&] { ++free_tag->SLI; }, "空きメモリタグカテゴリ情報エラー"},
      {"a block in use on a free list", [&] { free_tag->Flags |= kTagInUse; },
       "空きメモリタグリストに使用メモリタグが含まれていました"},
      {"a back-offset word", [&] { static_cast<unsigned char*>(used)[-4] ^= 0x10; },
       "ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE"},
  };
  for (const auto& [damage, corrupt, message] : cases) {
    SCOPED_TRACE(damage);
    EXPECT_STOP_LOGGING((corrupt(), HeapErrorCheck(heap)), message);
  }
}

TEST(HeapDeathTest, AddressesInMessagesPrintAsSixteenHexDigits) {
  std::vector<std::byte> memory(0x1000);
  MemTag tags[4];
  HeapMemInfo areas[2];
  Heap heap;
  EXPECT_EQ(SetupHeap(&heap, kHeapModeList, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, memory.data(), 0x1000,
                      1, 4, tags, 2, areas),
            0);
  EXPECT_STOP_LOGGING(SubHeapMemory(&heap, reinterpret_cast<void*>(uintptr_t{0xBADF00D})),
                      "見つかりません  HeapAddress:0x000000000badf00d");
  (void)ShutdownHeap(&heap);  // always 0
}

TEST(HeapDeathTest, AnAreaWithABlockInUseCannotBeTakenBack) {
  FixedHeap fixed{kHeapModeList, false, 0x10000};
  (void)AllocHeapBlock(&fixed.heap, 100, 0, 0, "t.cpp", 1, 0);
  EXPECT_STOP_LOGGING(SubHeapMemory(&fixed.heap, fixed.area.data()),
                      "使用しているメモリタグがある状態でヒープメモリを外そうとしました");
}

using HeapDeathTest = testing::Test;

TEST(HeapDeathTest, ABrokenGuardStopsFreeReallocAndTheCheck) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  void* block = AllocHeapBlock(heap, 24, 0, 0, "guard.cpp", 1, 0);
  MemTag* tag = TagOfUser(block);
  reinterpret_cast<unsigned char*>(tag)[tag->Size - 1] = 0;  // the last byte of the tail guard
  EXPECT_STOP_LOGGING(FreeMemory(block, 0), "FreeMemory Error : デバッグ領域の破壊");
  EXPECT_STOP_LOGGING(ReallocMemory(block, 0, 4000, 0, "guard.cpp", 2), "ReallocMemory Error : デバッグ領域の破壊");
  EXPECT_STOP_LOGGING(HeapErrorCheck(heap), "HeapErrorCheck Error : デバッグ領域の破壊");
  EXPECT_NE(test_stop::LogText().find("file:guard.cpp"), std::string::npos);  // the damaged block's own line
  reinterpret_cast<unsigned char*>(tag)[tag->Size - 1] = heap_detail::kGuardByte;
  reinterpret_cast<unsigned char*>(tag)[sizeof(MemTag)] = 0;  // the first byte of the head guard
  EXPECT_STOP_LOGGING(FreeMemory(block, 0), "FreeMemory Error : デバッグ領域の破壊");
}

TEST(HeapDeathTest, AFreedBlockCannotBeFreedMeasuredOrResizedAgain) {
  GrowingHeap growing;
  Heap* heap = &growing.heap;
  EXPECT_NE(AllocHeapBlock(heap, 64, 0, 0, "a.cpp", 1, 0), nullptr);
  void* freed = AllocHeapBlock(heap, 64, 0, 0, "b.cpp", 2, 0);
  EXPECT_NE(AllocHeapBlock(heap, 64, 0, 0, "c.cpp", 3, 0), nullptr);  // neighbours in use, so the freed tag stays a tag
  (void)FreeMemory(freed, 0);                                         // a damaged block would stop the process
  EXPECT_STOP_ON_FREED(FreeMemory(freed, 0), "解放済みのメモリに対して再度解放しようとしました");
  EXPECT_STOP_ON_FREED(GetAllocSize(freed, 0), "GetAllocSize Error : 解放済み");
  EXPECT_STOP_ON_FREED(ReallocMemory(freed, 0, 64, 0, "d.cpp", 4), "ReallocMemory Error : 解放済み");
  alignas(16) unsigned char junk[256] = {};
  junk[124] = 128;  // a back offset leading to zeros
  EXPECT_STOP_LOGGING(FreeMemory(junk + 128, 0), "FreeMemory Error : メモリタグの MagicID が不正です");
}

TEST(HeapDeathTest, TheCheckFindsAdjacentFreeBlocksAndWrongTotals) {
  FixedHeap fixed{kHeapModeList, false, 0x10000};
  Heap* heap = &fixed.heap;
  // a damaged heap would stop the process
  (void)HeapErrorCheck(heap);  // one free block over the whole area
  void* a = AllocHeapBlock(heap, 64, 0, 0, "a.cpp", 1, 0);
  void* b = AllocHeapBlock(heap, 64, 0, 0, "b.cpp", 2, 0);
  EXPECT_NE(AllocHeapBlock(heap, 64, 0, 0, "c.cpp", 3, 0), nullptr);
  (void)HeapErrorCheck(heap);  // a damaged heap would stop the process
  TagOfUser(a)->Flags &= ~kTagInUse;
  TagOfUser(b)->Flags &= ~kTagInUse;
  EXPECT_STOP_LOGGING(HeapErrorCheck(heap), "空きメモリタグが上位メモリアドレス方向に連続しています");
  TagOfUser(a)->Flags |= kTagInUse;
  TagOfUser(b)->Flags |= kTagInUse;
  heap->TotalUseSize += 16;
  EXPECT_STOP_LOGGING(HeapErrorCheck(heap), "総メモリサイズが一致しません");
  heap->TotalUseSize -= 16;
  heap->FreeTagNum += 1;
  EXPECT_STOP_LOGGING(HeapErrorCheck(heap), "空きメモリタグの数が一致しません");
}

}  // namespace
}  // namespace ReZev
