/*
 * Borrows system-memory surfaces from the staging pool, gives them back and reads the slot records
 * to see which object was reused, released or refused. Get hands out a slot index for a size and
 * format, Release returns the slot to the pool with its object kept, and the idle sweep or a full
 * pool later gives that object up. The tests age or mark slots by writing the records directly,
 * which avoids real waiting. The sweep works only on the thread given to InitASyncLoad.
 */
#include "library/d3d9/d3d9_staging_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "d3d9_fixture.h"
#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/traced_lock.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

// Checks after each test that the pool can be emptied. The pools are released before the base
// class ends the device, since their objects belong to it.
class D3D9StagingPool : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void TearDown() override {
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_ReleaseAll(0), 0);
    EXPECT_EQ(Graphics_D3D9_SysMemTexture_ReleaseAll(0), 0);
    EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), 0);
    D3D9DeviceFixture::TearDown();
  }
  // The index that Get returns is the position in the shared array, so a test can read or alter
  // the very record the pool uses.
  static D3D9SYSMEMSURFACE& Slot(int index) { return g_D3D9Resources.surfaces[static_cast<size_t>(index)]; }
};

TEST_F(D3D9StagingPool, LendsSixteenOfAKeyAndReusesWhatComesBack) {
  if (!Ready()) return;
  std::vector<int> lent;
  // The key is width, height and format together; 4 x 8 below is therefore a different key from 8
  // x 4 and has its own allowance.
  for (int i = 0; i < kD3D9StagingPerKey; ++i) {
    const int slot = Graphics_D3D9_SysMemSurface_Get(8, 4, D3DFORMAT::X8R8G8B8, 0);
    ASSERT_GE(slot, 0);
    lent.push_back(slot);
  }
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(8, 4, D3DFORMAT::X8R8G8B8, 0), -1) << "a 17th of the same key";
  const int other = Graphics_D3D9_SysMemSurface_Get(4, 8, D3DFORMAT::X8R8G8B8, 0);
  EXPECT_GE(other, 0) << "another size still succeeds";

  // Remembered before the release, so that the second loan can be shown to carry the same object.
  IDirect3DSurface9* object = Slot(lent[5]).surface;
  ASSERT_EQ(Graphics_D3D9_SysMemSurface_Release(lent[5], 0), 0);
  EXPECT_EQ(Slot(lent[5]).in_use, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(8, 4, D3DFORMAT::X8R8G8B8, 0), lent[5]);
  EXPECT_EQ(Slot(lent[5]).surface, object) << "the pooled object, not a new one";
  // Counts loans, not objects: the first loan and this one make 2.
  EXPECT_EQ(Slot(lent[5]).use_count, 2);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), kD3D9StagingPerKey + 1);
}

TEST_F(D3D9StagingPool, ObjectsIdleTwoSecondsAreReleasedAndLentOnesKept) {
  if (!Ready()) return;
  const int old_one = Graphics_D3D9_SysMemSurface_Get(2, 2, D3DFORMAT::X8R8G8B8, 0);
  const int recent = Graphics_D3D9_SysMemSurface_Get(3, 3, D3DFORMAT::X8R8G8B8, 0);
  const int lent = Graphics_D3D9_SysMemSurface_Get(5, 5, D3DFORMAT::X8R8G8B8, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Release(old_one, 0), 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Release(recent, 0), 0);
  const int now = GetMilliSecondCounter();
  // The first slot has reached the idle limit; the second is 500 ms short of it, which is also the
  // time the test has before that slot would go too. The lent slot is ten limits old and must stay
  // because it is in use.
  Slot(old_one).released_at = now - kD3D9StagingIdleMilliseconds;
  Slot(recent).released_at = now - kD3D9StagingIdleMilliseconds + 500;
  Slot(lent).released_at = now - 10 * kD3D9StagingIdleMilliseconds;
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_ReleaseIdle(), -1) << "only the library's main thread releases";
  EXPECT_EQ(Slot(old_one).valid, 1);
  // Makes this thread the main one; the sweep refused above now runs.
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(Graphics_D3D9_SysMemSurface_ReleaseIdle(), 0);
  (void)TermASyncLoad();  // refused only when never set up
  EXPECT_EQ(Slot(old_one).valid, 0);
  EXPECT_EQ(Slot(old_one).surface, nullptr);
  EXPECT_EQ(Slot(recent).valid, 1);
  EXPECT_EQ(Slot(lent).valid, 1);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), 2);
}

TEST_F(D3D9StagingPool, TheMessageStepReleasesIdleObjectsOnlyWhileThisBackEndDraws) {
  if (!Ready()) return;
  const int slot = Graphics_D3D9_SysMemSurface_Get(2, 2, D3DFORMAT::X8R8G8B8, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Release(slot, 0), 0);
  Slot(slot).released_at = GetMilliSecondCounter() - kD3D9StagingIdleMilliseconds;
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  // The active back end is global state, so it is kept here and put back after the two frame
  // steps.
  const int active = g_ActiveGraphicsSystem;
  // The slot is already past its limit, so only the choice of back end can hold it through the
  // first step.
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  EXPECT_EQ(GraphicsBackEndFrameStep(), 0);
  EXPECT_EQ(Slot(slot).valid, 1) << "another back end's frame leaves this pool alone";
  g_ActiveGraphicsSystem = kGraphicsD3D9;
  EXPECT_EQ(GraphicsBackEndFrameStep(), 0);
  g_ActiveGraphicsSystem = active;
  (void)TermASyncLoad();  // refused only when never set up
  EXPECT_EQ(Slot(slot).valid, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), 0);
}

TEST_F(D3D9StagingPool, AFullPoolGivesUpTheLeastUsedSlotOrRefusesWhenAllAreLent) {
  if (!Ready()) return;
  for (int i = 0; i < kD3D9StagingPool; ++i) {
    // Each index gets a size of its own, so no key reaches its allowance: index 130 becomes 3 x 3.
    // The slots must fill in order for the later indexes to mean anything.
    const int slot = Graphics_D3D9_SysMemSurface_Get(1 + i % 64, 1 + i / 64, D3DFORMAT::X8R8G8B8, 0);
    ASSERT_EQ(slot, i);
    Slot(slot).use_count = 5;
  }
  // Set-up and tear-down: what a test checks it reads itself.
  for (int i = 0; i < kD3D9StagingPool; ++i) (void)Graphics_D3D9_SysMemSurface_Release(i, 0);
  // With all the others at 5, slots 100 and 900 tie for the lowest count.
  Slot(100).use_count = 2;
  Slot(900).use_count = 2;  // Equal counts: the later slot goes.
  // No slot is 70 wide, as the widths above end at 64, so nothing can be reused and one slot has
  // to be given up.
  const int slot = Graphics_D3D9_SysMemSurface_Get(70, 70, D3DFORMAT::X8R8G8B8, 0);
  EXPECT_EQ(slot, 900);
  EXPECT_EQ(Slot(100).valid, 1);
  EXPECT_EQ(Slot(900).width, 70);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), kD3D9StagingPool);

  // Marks the slots as lent without borrowing them; the loop at the end takes the marks away
  // before the tear-down.
  for (int i = 0; i < kD3D9StagingPool; ++i) Slot(i).in_use = 1;
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(71, 71, D3DFORMAT::X8R8G8B8, 0), -1) << "every slot is lent";
  for (int i = 0; i < kD3D9StagingPool; ++i) Slot(i).in_use = 0;
}

TEST_F(D3D9StagingPool, AFailedCreationFailsAtOnceInsteadOfWaiting) {
  if (!Ready()) return;
  // The GPU service keeps no 8-bit palette surfaces, so the object can never be made.
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(4, 4, D3DFORMAT::P8, 0), -1);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_LiveCount(), 0) << "the slot is left free";
  // This thread is the only borrower, so a wait here would have nobody to end it.
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_GetWaiting(4, 4, D3DFORMAT::P8), -1) << "nothing is lent to wait for";
  // An object of another key that is lent will not help this borrow: still no wait.
  const int held = Graphics_D3D9_SysMemSurface_Get(2, 2, D3DFORMAT::X8R8G8B8, 0);
  ASSERT_GE(held, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_GetWaiting(4, 4, D3DFORMAT::P8), -1);
}

TEST_F(D3D9StagingPool, ADeviceLossKeepsTheSlotRecordsAndRecreatesTheirObjects) {
  if (!Ready()) return;
  const int slot = Graphics_D3D9_SysMemSurface_Get(6, 6, D3DFORMAT::X8R8G8B8, 0);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Release(slot, 0), 0);
  // The object goes but the record keeps its size and format, and these are what the re-creation
  // works from.
  Graphics_D3D9_StagingPools_ReleaseObjects();
  EXPECT_EQ(Slot(slot).surface, nullptr);
  EXPECT_EQ(Slot(slot).valid, 1);
  EXPECT_EQ(Graphics_D3D9_StagingPools_Recreate(), 0);
  EXPECT_NE(Slot(slot).surface, nullptr);
  // Getting the same slot back shows that its key survived the loss.
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Get(6, 6, D3DFORMAT::X8R8G8B8, 0), slot);
}

}  // namespace
}  // namespace ReZev
