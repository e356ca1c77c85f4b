/*
 * Releases the Direct3D 9 device objects while one of two graphs still has a load queued. The
 * release has to run that load, which deletes its own graph, and then go on to the remaining
 * graph.
 */
#include "library/d3d9/d3d9_lifecycle.h"

#include <gtest/gtest.h>

#include <chrono>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/traced_lock.h"
#include "library/graphics/graph.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

// A graph load that fails, and so takes its handle with it.
void FailGraphLoad(ASyncLoadJob* job) {
  // Reads back the one int, the handle, that the queuing call packed into the job; reads must
  // follow the packing order.
  ASyncJobReader fields{job};
  EndHandleASyncJob(fields.Int(), -1, true);
}

TEST(D3D9Lifecycle, ReleasingTheDeviceObjectsFinishesEachLoadAndPassesOverAGraphItsFailedLoadDeleted) {
  // No loader threads: the release runs the queued load itself.
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(InitHandleType(kHandleTypeGraph, sizeof(GRAPHDATA), 16, nullptr, nullptr, u"Graph"), 0);
  // Waiting for a load that no thread runs would never end, so the guard bounds the test.
  const ::test::HangGuard guard{std::chrono::seconds(20), "a device release over a graph still loading"};
  const HandleValue ready = CreateHandle(kHandleTypeGraph, 0, -1);
  const HandleValue failing = CreateHandle(kHandleTypeGraph, 1, -1);
  ASSERT_GE(ready, 0);
  ASSERT_GE(failing, 0);
  ASSERT_TRUE(QueueHandleASyncJob(failing, FailGraphLoad, [&](ASyncJobPacker& job) { job.Int(failing); }));

  EXPECT_EQ(Graphics_D3D9_ReleaseDeviceObjects(), 0);
  EXPECT_EQ(LookupHandleNoLock(failing), nullptr);
  EXPECT_NE(LookupHandleNoLock(ready), nullptr);
  // The queue must be empty before asynchronous loading is shut down.
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  (void)TermHandleType(kHandleTypeGraph);  // clean-up
  EXPECT_EQ(TermASyncLoad(), 0);
}

}  // namespace
}  // namespace ReZev
