/*
 * Exercises the handle table by creating, looking up, resizing and deleting handles of one type
 * whose blocks carry a small payload. A handle is an int packing type, check value and slot, so a
 * value kept after its deletion can be told from a newer one in the same slot. The fixture sets
 * the type up with room for 100 handles before each of its tests and ends it afterwards; the
 * deletion test sets the type up itself because it needs a callback. The link test works on bare
 * links without any type.
 */
#include "library/base/handle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/files.h"

namespace ReZev {
namespace {

constexpr int kType = kHandleTypeGraph;

// The head must stay the first member: the tests cast a HANDLEHEAD pointer straight to Block, and
// the type is registered with the size of the whole Block.
struct Block {
  HANDLEHEAD head;
  int payload;
};

// The low 18 bits are the slot and the eight above them the check value; the type starts at bit
// 26.
int SlotOf(HandleValue handle) { return handle & 0x3FFFF; }
int CheckOf(HandleValue handle) { return (handle >> 18) & 0xFF; }

class HandleTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitHandleType(kType, sizeof(Block), 100, nullptr, nullptr, u"Graph"), 0); }
  void TearDown() override { (void)TermHandleType(kType); }  // clean-up

  std::vector<HandleValue> Fill(int count) {
    std::vector<HandleValue> handles;
    for (int i = 0; i < count; ++i) handles.push_back(CreateHandle(kType, 0, -1));
    return handles;
  }
};

TEST_F(HandleTest, HandlesCarryTypeCheckValueAndSlot) {
  const HandleValue first = CreateHandle(kType, 0, -1);
  EXPECT_EQ(first, 67371008);  // Type 1 at bit 26, check value 1 at bit 18, slot 0.
  const HANDLEHEAD* block = LookupHandleNoLock(first);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->handle, first);
  EXPECT_EQ(block->block_size, static_cast<int>(sizeof(Block)));
  EXPECT_EQ(block->async_job_index, -1);
  EXPECT_EQ(IsHandleASyncLoading(first), 0);
  // A second argument of 1 creates the handle with one load step outstanding, which a single
  // detach ends.
  const HandleValue loading = CreateHandle(kType, 1, -1);
  EXPECT_EQ(IsHandleASyncLoading(loading), 1);
  (void)DetachHandleASyncJob(loading);  // the handle is live
  EXPECT_EQ(IsHandleASyncLoading(loading), 0);
  EXPECT_EQ(LookupHandleNoLock(0), nullptr);
  EXPECT_EQ(LookupHandleNoLock(-1), nullptr);
}

TEST_F(HandleTest, CheckValuesRunFromOneTo254ThenZeroAndSurviveTheTypesEnd) {
  std::vector<int> checks;
  // The values 1 to 254 and then 0 make one cycle of 255, so the 256th handle carries 1 again and
  // 255 does not occur.
  for (int i = 0; i < 256; ++i) {
    const HandleValue handle = CreateHandle(kType, 0, -1);
    checks.push_back(CheckOf(handle));
    (void)DeleteHandle(handle);  // what is left is read below
  }
  EXPECT_EQ(checks[0], 1);
  EXPECT_EQ(checks[253], 254);
  EXPECT_EQ(checks[254], 0);
  EXPECT_EQ(checks[255], 1);
  (void)TermHandleType(kType);  // clean-up
  ASSERT_EQ(InitHandleType(kType, sizeof(Block), 100, nullptr, nullptr, u"Graph"), 0);
  // The last handle before the type ended had check value 1; going on with 2 keeps it from
  // matching a new handle in the same slot.
  EXPECT_EQ(CheckOf(CreateHandle(kType, 0, -1)), 2);
}

TEST_F(HandleTest, ChoosesSlotsAboveTheHighestThenBelowTheLowestThenTheFirstFree) {
  auto handles = Fill(100);
  EXPECT_EQ(CreateHandle(kType, 0, -1), -1);
  EXPECT_NE(
      test::ReadText("Log.txt").find("Graphハンドルの数が限界数( 100 )に達していて新たなハンドルを作成できません"),
      std::string::npos);

  (void)DeleteHandle(handles[17]);  // what is left is read below
  // Slots 0 and 99 are both taken, so there is no room above or below the live ones and the search
  // finds the gap at 17.
  EXPECT_EQ(SlotOf(CreateHandle(kType, 0, -1)), 17);
  for (int slot = 0; slot < 5; ++slot) (void)DeleteHandle(handles[slot]);  // what is left is read below
  // The lowest live slot is now 5, so 4 is taken, not 0, the first free one.
  EXPECT_EQ(SlotOf(CreateHandle(kType, 0, -1)), 4);

  // Deleting the highest lowers the bound, so the next handle goes just above the new highest.
  // what is left is read below
  (void)DeleteHandle(handles[99]);
  (void)DeleteHandle(handles[98]);
  EXPECT_EQ(SlotOf(CreateHandle(kType, 0, -1)), 98);
}

TEST_F(HandleTest, DeletingTheLastHandleStartsAgainAtSlotZero) {
  auto handles = Fill(3);
  for (const HandleValue handle : handles) (void)DeleteHandle(handle);  // what is left is read below
  EXPECT_EQ(SlotOf(CreateHandle(kType, 0, -1)), 0);
}

TEST_F(HandleTest, AStaleHandleFailsEveryOperation) {
  const HandleValue stale = CreateHandle(kType, 0, -1);
  (void)DeleteHandle(stale);  // what is left is read below
  const HandleValue reused = CreateHandle(kType, 0, -1);
  // Only a shared slot makes the check value the sole difference between the two handles, which is
  // what the calls below depend on.
  ASSERT_EQ(SlotOf(reused), SlotOf(stale));
  int notify = 0;
  EXPECT_EQ(LookupHandleNoLock(stale), nullptr);
  EXPECT_EQ(DeleteHandle(stale), -1);
  EXPECT_EQ(SetHandleDeleteNotify(stale, &notify), -1);
  EXPECT_EQ(ResizeHandleData(stale, 100), -1);
  EXPECT_EQ(IsHandleASyncLoading(stale), -1);
  EXPECT_EQ(AttachHandleASyncJob(stale, -1), -1);
  EXPECT_EQ(WaitHandleASyncLoad(stale), -1);
  EXPECT_EQ(DetachHandleASyncJob(stale), -1);
  EXPECT_NE(LookupHandleNoLock(reused), nullptr);

  // Negative values, a slot beyond the type's maximum, a free slot, and the live handle's slot and check value
  // under a type that is not set up.
  const HandleValue kInvalid[] = {
      -1, INT32_MIN, reused | 100, reused + 1, (reused & ~(0x1F << 26)) | kHandleTypeSound << 26,
  };
  // The reused handle sits in slot 0, so or-ing in 100 names slot 100, one past the last of slots
  // 0 to 99.
  for (const HandleValue handle : kInvalid) {
    EXPECT_EQ(LookupHandleNoLock(handle), nullptr) << handle;
    EXPECT_EQ(DeleteHandle(handle), -1) << handle;
    EXPECT_EQ(IsHandleASyncLoading(handle), -1) << handle;
    EXPECT_EQ(AttachHandleASyncJob(handle, -1), -1) << handle;
    EXPECT_EQ(DetachHandleASyncJob(handle), -1) << handle;
    EXPECT_EQ(WaitHandleASyncLoad(handle), -1) << handle;
    EXPECT_EQ(ResizeHandleData(handle, 100), -1) << handle;
    EXPECT_EQ(SetHandleDeleteNotify(handle, &notify), -1) << handle;
  }
  EXPECT_NE(LookupHandleNoLock(reused), nullptr);
  EXPECT_EQ(notify, 0);
}

TEST_F(HandleTest, AWantedHandleComesBackUnderItsOldValue) {
  const HandleValue old = Fill(3)[1];
  (void)DeleteHandle(old);  // what is left is read below
  // Without the wanted value this would take slot 3, above the live slots 0 and 2, under a new
  // check value.
  EXPECT_EQ(CreateHandle(kType, 0, old), old);
}

TEST_F(HandleTest, DeletingWritesTheNotifyVariable) {
  const HandleValue handle = CreateHandle(kType, 0, -1);
  int notify = 0;
  (void)SetHandleDeleteNotify(handle, &notify);  // the handle is live
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(notify, -1);
}

// Returning 1 from the deletion callback keeps the block; the predicate below works the other way,
// its non-zero marking a block for deletion.
int KeepOddPayloads(HANDLEHEAD* block) { return reinterpret_cast<Block*>(block)->payload % 2 == 1 ? 1 : 0; }
int IsAboveTen(HANDLEHEAD* block) { return reinterpret_cast<Block*>(block)->payload > 10; }

TEST(HandleDeletion, ACallbackThatKeepsABlockLeavesItValidAndSweepsStillEnd) {
  ASSERT_EQ(InitHandleType(kType, sizeof(Block), 100, nullptr, KeepOddPayloads, u"Graph"), 0);
  std::vector<HandleValue> handles;
  for (int i = 0; i < 20; ++i) {
    handles.push_back(CreateHandle(kType, 0, -1));
    reinterpret_cast<Block*>(LookupHandleNoLock(handles.back()))->payload = i;
  }
  int notify = 0;
  (void)SetHandleDeleteNotify(handles[1], &notify);  // the handle is live
  // Payload 1 is odd, so the callback keeps the block; the call still reports 0 and the notify
  // variable stays unwritten.
  EXPECT_EQ(DeleteHandle(handles[1]), 0);
  EXPECT_NE(LookupHandleNoLock(handles[1]), nullptr);
  EXPECT_EQ(notify, 0);

  EXPECT_EQ(DeleteHandlesOfType(kType, IsAboveTen), 0);  // Deletes where the predicate is non-zero.
  for (int i = 0; i < 20; ++i) {
    // Payload 12 passes the predicate and goes, 13 passes it but is kept by the callback, and 10
    // is not selected at all.
    const bool kept = i <= 10 || i % 2 == 1;
    EXPECT_EQ(LookupHandleNoLock(handles[i]) != nullptr, kept) << i;
  }
  EXPECT_EQ(DeleteHandlesOfType(kType, nullptr), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(LookupHandleNoLock(handles[i]) != nullptr, i % 2 == 1) << i;
}

TEST_F(HandleTest, ResizingKeepsTheDataAndTheLiveList) {
  const HandleValue handle = CreateHandle(kType, 0, -1);
  const HandleValue newer = CreateHandle(kType, 0, -1);
  reinterpret_cast<Block*>(LookupHandleNoLock(handle))->payload = 1234;
  EXPECT_EQ(ResizeHandleData(handle, sizeof(Block)), 0);
  ASSERT_EQ(ResizeHandleData(handle, 1 << 20), 0);
  // Growing may move the block, so the pointer is looked up again, and its neighbours' links must
  // point to the new place.
  const HANDLEHEAD* block = LookupHandleNoLock(handle);
  EXPECT_EQ(block->block_size, 1 << 20);
  EXPECT_EQ(reinterpret_cast<const Block*>(block)->payload, 1234);
  EXPECT_EQ(block->live_link.data, block);
  EXPECT_EQ(block->live_link.previous->next, &block->live_link);
  EXPECT_EQ(block->live_link.previous->handle, newer);  // The list runs from the newest to the oldest.
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(DeleteHandle(newer), 0);
}

TEST_F(HandleTest, TheLastLoadStepRunsTheCompletionCallbackOrTheRequestedDelete) {
  static HandleValue completed;
  completed = -1;
  const HandleValue handle = CreateHandle(kType, 1, -1);
  HANDLEHEAD* block = LookupHandleNoLock(handle);
  block->completion_callback = [](HandleValue done, void*) { completed = done; };
  // This raises the outstanding steps from one to two, so the first detach must leave the callback
  // alone and the second runs it.
  EXPECT_EQ(AttachHandleASyncJob(handle, -1), 0);
  EXPECT_EQ(DetachHandleASyncJob(handle), 0);
  EXPECT_EQ(completed, -1);
  EXPECT_EQ(DetachHandleASyncJob(handle), 0);
  EXPECT_EQ(completed, handle);
  EXPECT_EQ(WaitHandleASyncLoad(handle), 0);

  const HandleValue doomed = CreateHandle(kType, 1, -1);
  LookupHandleNoLock(doomed)->delete_requested = 1;
  EXPECT_EQ(DetachHandleASyncJob(doomed), 0);
  EXPECT_EQ(LookupHandleNoLock(doomed), nullptr);
}

TEST_F(HandleTest, ALookupByTypeNamesOnlyLiveHandlesOfThatTypeAndSkipsTheWaitWhenAsked) {
  const HandleValue handle = CreateHandle(kType, 0, -1);
  EXPECT_EQ(HandleTypeOf(handle), kType);
  EXPECT_EQ(HandleTypeOf(-1), -1);
  EXPECT_EQ(HandleTypeOf(INT32_MIN | handle), -1) << "a negative value names no handle, whatever its other bits";
  EXPECT_EQ(LookupLoadedHandle(handle, kType), LookupHandleNoLock(handle));
  EXPECT_EQ(LookupLoadedHandle(handle, kHandleTypeMask), nullptr);
  EXPECT_EQ(LookupLoadedHandle(-1, kType), nullptr);
  // A handle still loading comes back as it is when the caller may not wait (its own load, say).
  const HandleValue loading = CreateHandle(kType, 1, -1);
  EXPECT_EQ(LookupLoadedHandle(loading, kType, false), LookupHandleNoLock(loading));
  EXPECT_EQ(DetachHandleASyncJob(loading), 0);
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(LookupLoadedHandle(handle, kType), nullptr);
}

TEST(HandleLinks, InsertAndUnlinkKeepBothDirections) {
  POINTERLINK first, last, a, b;
  // always 0
  (void)InitPointerLinkList(&first, &last);
  (void)InsertPointerLink(&first, &a, &a);
  (void)InsertPointerLink(&a, &b, &b);
  EXPECT_EQ(first.next, &a);
  EXPECT_EQ(a.next, &b);
  EXPECT_EQ(last.previous, &b);
  (void)UnlinkPointerLink(&a);  // always 0
  // Unlinking a joins first and b directly, while the outer ends of the two sentinels stay null.
  EXPECT_EQ(first.next, &b);
  EXPECT_EQ(b.previous, &first);
  EXPECT_EQ(first.previous, nullptr);
  EXPECT_EQ(last.next, nullptr);
}

}  // namespace
}  // namespace ReZev
