#include "library/base/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/base/clock.h"
#include "library/base/heap.h"
#include "stop_expectation.h"
#include "support/files.h"

namespace ReZev {
namespace {

const MemTag& TagOf(void* block) {
  uint32_t offset;
  std::memcpy(&offset, static_cast<std::byte*>(block) - kHeapBackOffsetSize, sizeof offset);
  return *reinterpret_cast<const MemTag*>(static_cast<std::byte*>(block) - offset);
}

TEST(TrackedAllocator, CountsLiveBlocksAndTheirSizes) {
  void* first = MemAlloc(0);  // grows the small heap, so it records its rounded size
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetAllocSize(first, 0), 16u);
  void* second = MemAlloc(0);
  EXPECT_EQ(GetAllocSize(second, 0), 1u);
  void* third = MemAlloc(100);
  EXPECT_EQ(GetMemAllocCount(), 3);
  EXPECT_EQ(GetMemTotalSize(), 16 + 1 + 100);
  MemFree(second);
  MemFree(nullptr);
  EXPECT_EQ(GetMemAllocCount(), 2);
  EXPECT_EQ(GetMemTotalSize(), 16 + 100);
  void* hidden = MemAllocBase(10, 0, true);
  EXPECT_TRUE(TagOf(hidden).Flags & kTagHidden);
  EXPECT_EQ(GetMemAllocCount(), 3);  // hidden from the dump, not from the counts
  MemFree(hidden);
  MemFree(first);
  MemFree(third);
  EXPECT_EQ(GetMemAllocCount(), 0);
  EXPECT_EQ(GetMemTotalSize(), 0);
  (void)MemErrorCheck();  // a damaged heap would stop the process
}

TEST(TrackedAllocator, TagsEachBlockWithItsCallersFileAndLine) {
  const std::string file = __FILE__;
  const std::string kept = file.substr(file.size() - 17);  // The tag keeps the last 17 characters.
  const int line = __LINE__ + 1;
  void* block = MemAlloc(8);
  EXPECT_STREQ(TagOf(block).FileName, kept.c_str());
  EXPECT_EQ((TagOf(block).Flags & kTagLineHighBits) << 16 | TagOf(block).Line, line);
  const int realloc_line = __LINE__ + 1;
  block = MemRealloc(block, 24);  // Resized in place, under the new caller's name.
  EXPECT_EQ(TagOf(block).Line, realloc_line);

  std::filesystem::remove("Log.txt");
  MemDumpAllocs();
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("file:" + kept), std::string::npos) << log;
  EXPECT_NE(log.find("line:" + std::to_string(realloc_line)), std::string::npos) << log;
  MemFree(block);
}

TEST(TrackedAllocator, RequestsUpTo64KbGoToTheSmallHeapAndStayThere) {
  void* small = MemAlloc(1);
  void* largest_small = MemAlloc(65536);
  void* large = MemAlloc(65537);
  EXPECT_EQ(TagOf(largest_small).Heap, TagOf(small).Heap);
  EXPECT_NE(TagOf(large).Heap, TagOf(small).Heap);
  std::memset(small, 0x77, 1);
  void* grown = MemRealloc(small, 1 << 20);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(TagOf(grown).Heap, TagOf(largest_small).Heap);
  EXPECT_EQ(static_cast<unsigned char*>(grown)[0], 0x77);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(MemAllocBase(100, 256, false)) % 256, 0u);
  (void)MemErrorCheck();  // a damaged heap would stop the process
}

TEST(TrackedAllocator, AFailedReallocationKeepsTheBlockCounted) {
  void* block = MemAlloc(40);
  std::memset(block, 0x11, 40);
  const int count = GetMemAllocCount(), total = GetMemTotalSize();
  EXPECT_EQ(MemRealloc(block, 0), nullptr);
  EXPECT_EQ(GetMemAllocCount(), count);
  EXPECT_EQ(GetMemTotalSize(), total);
  EXPECT_EQ(static_cast<unsigned char*>(block)[39], 0x11);
  void* fresh = MemRealloc(nullptr, 24);  // allocates
  EXPECT_EQ(GetMemAllocCount(), count + 1);
  const int old_size = static_cast<int>(GetAllocSize(block, 0));  // 48 when the heap grew for it
  void* bigger = MemRealloc(block, 400);
  EXPECT_EQ(GetMemTotalSize(), total + static_cast<int>(GetAllocSize(fresh, 0)) + 400 - old_size);
  MemFree(bigger);
  MemFree(fresh);
}

// What `action` wrote to the log, wherever the log writes: the error stream or "Log.txt" in the current folder.
std::string LoggedBy(const std::function<void()>& action) {
  std::filesystem::remove("Log.txt");
  testing::internal::CaptureStderr();
  action();
  std::string text = testing::internal::GetCapturedStderr();
  if (std::filesystem::exists("Log.txt")) text += test::ReadText("Log.txt");
  return text;
}

// A block just below 2 GiB gets an area of a little more, so it can grow in place beyond 2 GiB. Only the pages at
// the block's ends are touched, so the test needs little real memory.
TEST(TrackedAllocator, TheTotalOfABlockGrownBeyondTwoGibibytesWrapsAsA32BitSum) {
  const int total = GetMemTotalSize();
  const auto total_with = [&](size_t live) {
    return static_cast<int>(static_cast<uint32_t>(total) + static_cast<uint32_t>(live));
  };
  constexpr size_t kFirst = (size_t{1} << 31) - (size_t{48} << 20);
  constexpr size_t kGrown = (size_t{1} << 31) + (size_t{2} << 20);
  void* block = MemAlloc(kFirst);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetMemTotalSize(), total_with(kFirst));
  void* grown = MemRealloc(block, kGrown);
  ASSERT_EQ(grown, block);  // The free rest of its area follows it.
  EXPECT_EQ(GetMemTotalSize(), total_with(kGrown));
  MemFree(grown);
  EXPECT_EQ(GetMemTotalSize(), total);
}

TEST(TrackedAllocator, TheDumpListsExactlyTheLiveBlocksSmallHeapFirst) {
  void* warm = MemAlloc(1);
  void* large = MemAlloc(100000);
  void* gone = MemAlloc(30);
  void* small = MemAlloc(20);
  void* hidden = MemAllocBase(40, 0, true);
  MemFree(gone);
  const std::string log = LoggedBy(MemDumpAllocs);
  EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
  EXPECT_NE(log.find("Total size:"), std::string::npos);
  std::vector<std::string> blocks;
  std::istringstream lines{log};
  for (std::string line; std::getline(lines, line);) {
    if (const size_t at = line.find("user size:"); at != std::string::npos) blocks.push_back(line.substr(at, 20));
  }
  const std::vector<std::string> expected = {"user size:        16", "user size:        20", "user size:    100000"};
  EXPECT_EQ(blocks, expected);
  for (void* block : {warm, large, small, hidden}) MemFree(block);
}

TEST(TrackedAllocator, AFailedAllocationDumpsTheLiveBlocksAndReturnsNull) {
  void* live = MemAlloc(48);
  void* failed = reinterpret_cast<void*>(1);
  const std::string log = LoggedBy([&] { failed = MemAlloc(size_t{0xF0000000}); });
  EXPECT_EQ(failed, nullptr);
  EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
  EXPECT_NE(log.find("user size:        48"), std::string::npos);
  EXPECT_EQ(GetMemAllocCount(), 1);
  MemFree(live);
}

TEST(TrackedAllocator, ZeroedBlocksAreZeroEvenOnReusedMemory) {
  (void)MemAlloc(1);
  void* dirty = MemAlloc(300);
  std::memset(dirty, 0xFF, 300);
  MemFree(dirty);
  auto* clean = static_cast<unsigned char*>(MemAllocZero(300));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(clean[i], 0) << i;
}

TEST(TrackedAllocator, StampsBlocksWithTheSecondsOfTheLastStep) {
  (void)MemAlloc(1);
  (void)MemProcess();  // always 0
  const int seconds = GetMilliSecondCounter() / 1000;
  void* block = MemAlloc(8);
  EXPECT_LE(TagOf(block).Time - static_cast<uint16_t>(seconds), 1);
  EXPECT_EQ(TagOf(block).Line, __LINE__ - 2);
  EXPECT_STREQ(TagOf(block).FileName, std::string(__FILE__).substr(std::string(__FILE__).size() - 17).c_str());
}

TEST(TrackedAllocator, StartsAgainAfterTerminating) {
  void* block = MemAlloc(64);
  ASSERT_NE(block, nullptr);
  // always 0
  (void)MemTerminate();  // the block is abandoned with its area
  void* again = MemAlloc(64);
  ASSERT_NE(again, nullptr);
  std::memset(again, 0, 64);
  (void)MemErrorCheck();  // a damaged heap would stop the process
}

TEST(TrackedAllocator, ManyThreadsAllocateAndFreeAtOnce) {
  (void)MemAlloc(1);  // the first allocation sets the allocator up, as library start does
  const int base_count = GetMemAllocCount(), base_total = GetMemTotalSize();
  auto work = [](unsigned seed) {
    std::mt19937 random{seed};
    std::vector<std::pair<unsigned char*, size_t>> mine;
    for (int i = 0; i < 3000; ++i) {
      if (mine.empty() || random() % 3 != 0) {
        const size_t size = random() % 4 == 0 ? 60000 + random() % 20000 : 1 + random() % 500;
        auto* block = static_cast<unsigned char*>(MemAlloc(size));
        std::memset(block, static_cast<int>(size), size);
        mine.emplace_back(block, size);
      } else {
        const auto [block, size] = mine.back();
        mine.pop_back();
        ASSERT_EQ(block[size - 1], static_cast<unsigned char>(size));
        MemFree(block);
      }
    }
    for (const auto& [block, size] : mine) MemFree(block);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(GetMemAllocCount(), base_count);
  EXPECT_EQ(GetMemTotalSize(), base_total);
  (void)MemErrorCheck();  // a damaged heap would stop the process
}

TEST(TrackedAllocator, CHeapMemoryHeldOnlyByABlockIsNoLeak) {
  // The leak checker runs at exit: it must search our blocks for pointers as it searches the C heap.
  auto** block = static_cast<void**>(MemAlloc(sizeof(void*)));
  *block = std::malloc(64);
  ASSERT_NE(*block, nullptr);
}

TEST(TrackedAllocatorDeathTest, FreeingTwiceOrAForeignPointerStopsTheProcess) {
  (void)MemAlloc(16);
  void* block = MemAlloc(16);
  (void)MemAlloc(16);
  MemFree(block);
  EXPECT_STOP_ON_FREED(MemFree(block), "GetAllocSize Error : 解放済み");
  alignas(16) unsigned char junk[64] = {};
  junk[28] = 32;
  EXPECT_STOP_LOGGING((void)MemRealloc(junk + 32, 8), "GetAllocSize Error : メモリタグの MagicID が不正です");
}

}  // namespace
}  // namespace ReZev
