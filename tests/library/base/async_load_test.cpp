#include "library/base/async_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "library/base/async_job.h"
#include "library/base/handle.h"
#include "library/base/traced_lock.h"
#include "support/files.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

constexpr int kType = kHandleTypeGraph;

size_t ThreadsOfProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator{"/proc/self/task"}, {}));
}

// A thread that has returned may take a moment to leave the process's list.
size_t ThreadsOfProcessOnceSettled(size_t expected) {
  for (int wait = 0; wait < 1000 && ThreadsOfProcess() != expected; ++wait) SleepMilliSeconds(1);
  return ThreadsOfProcess();
}

// Serves the main thread's queue until `done` holds; fails the test after ten seconds.
void ServeUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
}

class ASyncLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
    (void)SetASyncLoadThreadCount(allowed_);  // always 0
    ASSERT_EQ(StartASyncLoadThreads(4), 0);
    threads_running_ = ThreadsOfProcess();
    ASSERT_EQ(InitHandleType(kType, sizeof(HANDLEHEAD), 1000, nullptr, nullptr, u"Graph"), 0);
  }
  void TearDown() override {
    (void)TermHandleType(kType);  // clean-up
    EXPECT_EQ(CloseASyncLoadThreads(), 0);
    EXPECT_EQ(ThreadsOfProcessOnceSettled(threads_running_ - kASyncLoadThreadCount),
              threads_running_ - kASyncLoadThreadCount);  // The spare ended too.
    EXPECT_EQ(TermASyncLoad(), 0);
  }

  int allowed_ = 3;
  size_t threads_running_ = 0;
};

// A job that runs `Body` with its packed handle and then detaches the handle's load step.
template <void (*Body)(HandleValue)>
void HandleJob(ASyncLoadJob* job) {
  int offset = 0;
  const HandleValue handle = UnpackASyncParamInt(ASyncLoadJobParameters(job), &offset);
  Body(handle);
  (void)DetachHandleASyncJob(handle);  // the handle is live
}

// Starts loading a handle the way the loaders do: created loading, job queued and attached, creation step done.
template <void (*Body)(HandleValue)>
HandleValue StartLoading(int* job_index = nullptr) {
  const HandleValue handle = CreateHandle(kType, 1, -1);
  int size = 0;
  PackASyncParamInt(nullptr, &size, handle);
  ASyncLoadJob* job = AllocASyncLoadJob(size);
  job->function = HandleJob<Body>;
  int offset = 0;
  PackASyncParamInt(ASyncLoadJobParameters(job), &offset, handle);
  const int index = AddASyncLoadJob(job);
  EXPECT_GE(index, 0);
  if (job_index) *job_index = index;
  // the handle is live
  (void)AttachHandleASyncJob(handle, index);
  (void)DetachHandleASyncJob(handle);
  return handle;
}

// The same through the loaders' own road, which opens the job's step before a worker can take it.
template <void (*Body)(HandleValue)>
HandleValue QueueLoading() {
  const HandleValue handle = CreateHandle(kType, 1, -1);
  EXPECT_TRUE(QueueHandleASyncJob(handle, HandleJob<Body>, [&](ASyncJobPacker& job) { job.Int(handle); }));
  return handle;
}

std::atomic<int> finished{0};
std::atomic<bool> release{false};

void Count(HandleValue) { ++finished; }
void WaitForRelease(HandleValue) {
  while (!release) SleepMilliSeconds(1);
  ++finished;
}
void SlowCount(HandleValue) {
  SleepMilliSeconds(50);
  ++finished;
}
void FailAndDelete(HandleValue handle) {
  SleepMilliSeconds(50);
  LookupHandleNoLock(handle)->delete_requested = 1;  // A failed load deletes its handle on the last step.
}

// What a job that looks up handles still loading found: its own (still open, as it loads it) and, when
// `other_handle` names one, another handle whose load is queued.
std::atomic<int> own_steps{-2};
std::atomic<int> own_wait{-2};
std::atomic<int> other_steps{-2};
HandleValue other_handle = -1;
void LookUpOwnThenOther(HandleValue handle) {
  const HANDLEHEAD* own = LookupLoadedHandle(handle, kType);
  own_steps = own ? HandleLoadSteps(*own) : -1;
  own_wait = WaitHandleASyncLoad(handle);
  if (other_handle < 0) return;
  const HANDLEHEAD* other = LookupLoadedHandle(other_handle, kType);
  other_steps = other ? HandleLoadSteps(*other) : -1;
}

TEST_F(ASyncLoadTest, WorkersRunEveryQueuedJob) {
  finished = 0;
  std::vector<HandleValue> handles;
  for (int i = 0; i < 200; ++i) handles.push_back(StartLoading<Count>());
  ServeUntil([] { return finished == 200 && GetASyncLoadJobCount() == 0; });
  for (const HandleValue handle : handles) EXPECT_EQ(IsHandleASyncLoading(handle), 0);

  const HandleValue slow = StartLoading<SlowCount>();
  EXPECT_EQ(WaitHandleASyncLoad(slow), 0);
  EXPECT_EQ(finished, 201);
}

int DoubleOnMainThread(MainThreadRequest* request) {
  return IsASyncLoadMainThread() ? static_cast<int>(request->words[0] * 2) : -100;
}
std::atomic<int> request_result{0};
std::atomic<int> on_loader_thread{0};
void AskTheMainThread(HandleValue) {
  on_loader_thread = IsASyncLoadThread();
  MainThreadRequest request{DoubleOnMainThread};
  request.words[0] = 21;
  request_result = RequestMainThreadCall(&request);
}

TEST_F(ASyncLoadTest, AWorkerHandsACallToTheMainThreadAndGetsItsResult) {
  request_result = 0;
  const HandleValue handle = StartLoading<AskTheMainThread>();
  ServeUntil([&] { return IsHandleASyncLoading(handle) == 0; });
  EXPECT_EQ(request_result, 42);

  MainThreadRequest stray{DoubleOnMainThread};
  EXPECT_EQ(RequestMainThreadCall(&stray), -1);
  EXPECT_NE(test::ReadText("Log.txt").find("非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました"),
            std::string::npos);
}

std::atomic<int> busy_steps{0};
// A job of the stress run: every third asks the main thread, every fifth sleeps a little.
void Busy(HandleValue) {
  const int step = busy_steps++;
  if (step % 3 == 0) {
    MainThreadRequest request{DoubleOnMainThread};
    request.words[0] = step;
    EXPECT_EQ(RequestMainThreadCall(&request), step * 2);
  }
  if (step % 5 == 0) SleepMilliSeconds(1);
}

TEST_F(ASyncLoadTest, DeletesWaitsRunsNowAndRestartsWhileTheWorkersRunNeverHang) {
  // The main thread deletes, awaits and runs at once handles whose loads are queued, running, waiting for the
  // main thread or done, and ends and restarts the workers with loads in flight.
  const ::test::HangGuard guard{std::chrono::seconds(120), "loads handled while the workers run them"};
  std::mt19937 random{5};
  for (int round = 0; round < 8; ++round) {
    std::vector<std::pair<HandleValue, int>> loads;
    for (int i = 0; i < 40; ++i) {
      int index = -1;
      const HandleValue handle = StartLoading<Busy>(&index);
      loads.emplace_back(handle, index);
    }
    if (round % 2 == 1) {
      ASSERT_EQ(CloseASyncLoadThreads(), 0);
      ASSERT_EQ(StartASyncLoadThreads(4), 0);
    }
    for (const auto& [handle, index] : loads) {
      switch (random() % 4) {
        case 0:
          EXPECT_EQ(DeleteHandle(handle), 0);
          break;
        case 1:
          // the handle may be gone
          (void)WaitHandleASyncLoad(handle);  // -1 once it is gone, which a delete above may have done.
          break;
        case 2:
          // the slot may hold no job
          (void)RunASyncLoadJobNow(index);  // Whatever job holds the slot now, or none.
          break;
        default:
          (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
          break;
      }
    }
    ServeUntil([] { return GetASyncLoadJobCount() == 0; });
    for (const auto& [handle, index] : loads) {
      if (LookupHandleNoLock(handle)) {
        EXPECT_EQ(IsHandleASyncLoading(handle), 0);
      }
      (void)DeleteHandle(handle);  // what is left is read below
    }
  }
}

TEST_F(ASyncLoadTest, AWaitUnderATypeLockHeldTwiceLetsTheJobDetach) {
  const ::test::HangGuard guard{std::chrono::seconds(20), "a wait for a load under a type lock entered twice"};
  finished = 0;
  const HandleValue handle = StartLoading<SlowCount>();
  TracedLock& lock = *GetHandleTypeLock(kType);
  {
    const TracedLockScope outer{lock}, inner{lock};
    EXPECT_EQ(WaitHandleASyncLoad(handle), 0);  // The job takes the type lock to detach.
    EXPECT_EQ(IsHandleASyncLoading(handle), 0);
  }
  EXPECT_EQ(finished, 1);
}

class OneWorkerTest : public ASyncLoadTest {
 protected:
  OneWorkerTest() { allowed_ = 1; }
};

TEST_F(OneWorkerTest, FinishingEveryJobReturnsOnceTheQueuedAndTheRunningOnesHaveEnded) {
  finished = 0;
  std::vector<HandleValue> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(StartLoading<SlowCount>());
  EXPECT_EQ(FinishASyncLoadJobs(0), 0);
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  for (const HandleValue handle : handles) EXPECT_EQ(IsHandleASyncLoading(handle), 0);
}

TEST_F(OneWorkerTest, AQueuedJobIsRemovedWithItsHandleAndARunningOneIsAwaited) {
  finished = 0;
  release = false;
  const HandleValue busy = StartLoading<WaitForRelease>();
  ServeUntil([] { return GetASyncLoadJobCount() == 1 && finished == 0; });
  SleepMilliSeconds(20);  // Let the only worker take the blocking job.
  const HandleValue queued = StartLoading<Count>();
  EXPECT_EQ(DeleteHandle(queued), 0);  // Still queued: removed at once, and never run.
  EXPECT_EQ(LookupHandleNoLock(queued), nullptr);
  EXPECT_EQ(GetASyncLoadJobCount(), 1);

  std::thread releaser{[] {
    SleepMilliSeconds(50);
    release = true;
  }};
  EXPECT_EQ(DeleteHandle(busy), 0);  // Running: waits until the job has detached.
  releaser.join();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(LookupHandleNoLock(busy), nullptr);
}

void DeleteOnFailure(HandleValue handle) {
  LookupHandleNoLock(handle)->delete_requested = 1;  // A failed load deletes its handle on the last step.
}

TEST_F(OneWorkerTest, ALookupOnTheMainThreadRunsAQueuedLoadNowAndOtherThreadsWaitForIt) {
  finished = 0;
  release = false;
  const HandleValue busy = StartLoading<WaitForRelease>();
  SleepMilliSeconds(20);  // Let the only worker take the blocking job.
  const HandleValue urgent = StartLoading<Count>();
  const HandleValue failing = StartLoading<DeleteOnFailure>();

  // Lets the worker go only if the lookup waited for it, so that such a wait ends and fails the test.
  std::atomic<bool> released_by_watch{false};
  std::thread watch{[&] {
    for (int waited = 0; waited < 5000 && !release; ++waited) SleepMilliSeconds(1);
    released_by_watch = !release.exchange(true);
  }};
  HANDLEHEAD* block = LookupLoadedHandle(urgent, kType);
  EXPECT_EQ(block, LookupHandleNoLock(urgent));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->async_load_count, 0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(LookupLoadedHandle(failing, kType), nullptr);  // Its load deleted it.
  EXPECT_FALSE(release) << "the lookup waited for the busy worker instead of running the job";

  // Off the main thread nothing is run there: the lookup waits until the worker has loaded the handle.
  std::thread other{[&] {
    HANDLEHEAD* loaded = LookupLoadedHandle(busy, kType);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->async_load_count, 0);
  }};
  SleepMilliSeconds(20);
  EXPECT_EQ(IsHandleASyncLoading(busy), 1);
  release = true;
  ServeUntil([] { return finished == 2; });
  other.join();
  watch.join();
  EXPECT_FALSE(released_by_watch);
}

TEST_F(OneWorkerTest, AWaitOnTheMainThreadRunsAQueuedLoadWhileTheOnlyWorkerIsBusy) {
  finished = 0;
  release = false;
  StartLoading<WaitForRelease>();
  SleepMilliSeconds(20);  // Let the only worker take the blocking job.
  const HandleValue urgent = StartLoading<Count>();

  // Lets the worker go only if the wait waited for it, so that such a wait ends and fails the test.
  std::atomic<bool> released_by_watch{false};
  std::thread watch{[&] {
    for (int waited = 0; waited < 5000 && !release; ++waited) SleepMilliSeconds(1);
    released_by_watch = !release.exchange(true);
  }};
  EXPECT_EQ(WaitHandleASyncLoad(urgent), 0);
  EXPECT_EQ(IsHandleASyncLoading(urgent), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(release) << "the wait sat behind the busy worker instead of running the job";
  release = true;
  ServeUntil([] { return finished == 2; });
  watch.join();
  EXPECT_FALSE(released_by_watch);
}

// A job that, once released, looks up the handles in `queued_loads` and keeps what it found in `queued_found`: the
// open load steps, or -1 for a handle that is gone.
HandleValue queued_loads[2] = {-1, -1};
std::atomic<int> queued_found[2];
void WaitThenLookUpQueued(HandleValue) {
  while (!release) SleepMilliSeconds(1);
  for (int i = 0; i < 2; ++i) {
    const HANDLEHEAD* block = LookupLoadedHandle(queued_loads[i], kType);
    queued_found[i] = block ? HandleLoadSteps(*block) : -1;
  }
  ++finished;
}

TEST_F(OneWorkerTest, AJobLookingUpHandlesWhoseLoadsAreQueuedBehindItRunsThemOnItsOwnThread) {
  finished = 0;
  release = false;
  const HandleValue looking = StartLoading<WaitThenLookUpQueued>();
  SleepMilliSeconds(20);  // Let the only worker take it.
  queued_loads[0] = StartLoading<Count>();
  queued_loads[1] = StartLoading<DeleteOnFailure>();
  queued_found[0] = queued_found[1] = -2;
  release = true;
  // The main thread only serves its queue, so nobody but the busy worker can run the two loads.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (IsHandleASyncLoading(looking) == 1 && std::chrono::steady_clock::now() < limit) {
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
  EXPECT_EQ(IsHandleASyncLoading(looking), 0) << "the job waited for loads that nobody else runs";
  // Lets a job that waits go on: the main thread runs the two loads itself.
  for (const HandleValue handle : queued_loads) (void)WaitHandleASyncLoad(handle);  // -1 for the failed one
  ServeUntil([&] { return IsHandleASyncLoading(looking) == 0 && GetASyncLoadJobCount() == 0; });
  EXPECT_EQ(queued_found[0], 0);
  EXPECT_EQ(queued_found[1], -1);  // Its load deleted it.
  EXPECT_EQ(finished, 2);          // Each load ran once.
  EXPECT_EQ(LookupHandleNoLock(queued_loads[1]), nullptr);
}

// A message step that, the first time it runs, looks up `nested_handle` while it still loads.
HandleValue nested_handle = -1;
std::atomic<int> nested_steps{-2};
int LookUpNestedOnce() {
  if (nested_handle >= 0) {
    const HandleValue handle = std::exchange(nested_handle, -1);
    const HANDLEHEAD* block = LookupLoadedHandle(handle, kType);
    nested_steps = block ? HandleLoadSteps(*block) : -1;
  }
  return 0;
}

TEST_F(OneWorkerTest, ALoadRunNowFromTheMessageStepOfAnotherRunNowWaitsForTheSpare) {
  const ::test::HangGuard guard{std::chrono::seconds(20), "a load run now while the spare runs another"};
  finished = 0;
  release = false;
  StartLoading<WaitForRelease>();
  SleepMilliSeconds(20);  // Let the only worker take the blocking job.
  int index = -1;
  const HandleValue outer = StartLoading<SlowCount>(&index);
  nested_steps = -2;
  nested_handle = StartLoading<Count>();
  SetASyncLoadMessageStep(LookUpNestedOnce);
  EXPECT_EQ(RunASyncLoadJobNow(index), 0);
  SetASyncLoadMessageStep(nullptr);
  EXPECT_EQ(nested_steps, 0);
  EXPECT_EQ(IsHandleASyncLoading(outer), 0);
  EXPECT_EQ(finished, 2);
  release = true;
  ServeUntil([] { return finished == 3; });
}

TEST_F(ASyncLoadTest, AJobThatLooksUpItsOwnHandleGetsItStillLoading) {
  const ::test::HangGuard guard{std::chrono::seconds(20), "a job that waits for its own handle"};
  own_steps = own_wait = -2;
  other_handle = -1;
  // Many times, so that some jobs start before the handle names them.
  for (int i = 0; i < 100; ++i) {
    const HandleValue handle = QueueLoading<LookUpOwnThenOther>();
    ServeUntil([&] { return IsHandleASyncLoading(handle) == 0; });
    EXPECT_GE(own_steps, 1);  // The job's own step, and the caller's when it has not closed it yet.
    EXPECT_EQ(own_wait, -1);  // A wait for itself would never end.
  }
}

std::mutex order_lock;
std::vector<int> order;
void RecordSlot(ASyncLoadJob* job) {
  const std::scoped_lock hold{order_lock};
  order.push_back(job->slot_index);
}

TEST_F(OneWorkerTest, TakesTheOldestJobFirstAndTheHighestSlotAmongEquals) {
  release = false;
  order.clear();                   // What an earlier run of this test recorded.
  StartLoading<WaitForRelease>();  // Slot 0 keeps the only worker busy.
  SleepMilliSeconds(20);
  std::vector<ASyncLoadJob*> jobs;
  for (int slot = 1; slot <= 7; ++slot) {
    jobs.push_back(AllocASyncLoadJob(0));
    jobs.back()->function = RecordSlot;
    ASSERT_EQ(AddASyncLoadJob(jobs.back()), slot);
  }
  // Slots 3 and 7 were added in the same millisecond, before the others.
  const int now = jobs[0]->time_added;
  for (ASyncLoadJob* job : jobs) job->time_added = now + 1;
  jobs[2]->time_added = jobs[6]->time_added = now;
  release = true;
  ServeUntil([] { return GetASyncLoadJobCount() == 0; });
  EXPECT_EQ(order, (std::vector{7, 3, 6, 5, 4, 2, 1}));
}

// A job that fails and ends its handle's load the loaders' way, deleting the handle.
void FailThroughTheLoadersEnd(ASyncLoadJob* job) {
  int offset = 0;
  EndHandleASyncJob(UnpackASyncParamInt(ASyncLoadJobParameters(job), &offset), -1, true);
}

// A lookup racing a worker that ends a failed load finds the handle still loading (and waits) or gone, never
// loaded: the load step closes and the handle goes under one hold of the lock.
TEST_F(ASyncLoadTest, AFailedLoadsHandleIsNeverFoundLoadedOnItsWayOut) {
  int found = 0;
  for (int i = 0; i < 2000; ++i) {
    const HandleValue handle = CreateHandle(kType, 1, -1);
    ASSERT_TRUE(QueueHandleASyncJob(handle, FailThroughTheLoadersEnd, [&](ASyncJobPacker& job) { job.Int(handle); }));
    // Asked under the type's lock (-1 once gone): a look without it could read the block as the worker frees it.
    while (IsHandleASyncLoading(handle) == 1) {
    }
    found += LookupLoadedHandle(handle, kType, false) != nullptr;
  }
  EXPECT_EQ(found, 0);
}

TEST_F(ASyncLoadTest, DeletingAHandleWhoseJobFailsAndDeletesItIsSafe) {
  const HandleValue handle = StartLoading<FailAndDelete>();
  SleepMilliSeconds(10);
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(LookupHandleNoLock(handle), nullptr);
}

TEST_F(OneWorkerTest, RunningAJobNowUsesTheSpareWhileTheWorkerIsBusy) {
  finished = 0;
  release = false;
  StartLoading<WaitForRelease>();
  SleepMilliSeconds(20);
  int index = -1;
  const HandleValue urgent = StartLoading<SlowCount>(&index);
  EXPECT_EQ(RunASyncLoadJobNow(index), 0);
  EXPECT_EQ(IsHandleASyncLoading(urgent), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(RunASyncLoadJobNow(index), -1);  // Gone with its job.
  release = true;
  ServeUntil([] { return finished == 2; });
}

TEST_F(ASyncLoadTest, RunningAJobNowThatAWorkerRunsWaitsForIt) {
  finished = 0;
  int index = -1;
  StartLoading<SlowCount>(&index);
  SleepMilliSeconds(20);
  EXPECT_EQ(RunASyncLoadJobNow(index), 0);
  EXPECT_EQ(finished, 1);
  std::thread other{[&] { EXPECT_EQ(RunASyncLoadJobNow(index), -1); }};  // Not the main thread.
  other.join();
}

void Never(ASyncLoadJob*) {}

TEST(ASyncLoadQueue, AFullQueueRefusesTheJobAndFreedSlotsAreReused) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // No threads: every job stays queued.
  for (int i = 0; i < kASyncLoadJobCapacity; ++i) {
    ASyncLoadJob* job = AllocASyncLoadJob(0);
    job->function = Never;
    ASSERT_EQ(AddASyncLoadJob(job), i);
  }
  ASyncLoadJob* extra = AllocASyncLoadJob(0);
  EXPECT_EQ(AddASyncLoadJob(extra), -1);
  EXPECT_NE(test::ReadText("Log.txt").find("非同期読み込みデータの数が許容量を越えました終了します"),
            std::string::npos);
  EXPECT_EQ(GetASyncLoadJobCount(), kASyncLoadJobCapacity);

  EXPECT_EQ(DeleteASyncLoadJob(5, 1), 0);
  EXPECT_EQ(DeleteASyncLoadJob(5, 1), -1);
  EXPECT_EQ(DeleteASyncLoadJob(kASyncLoadJobCapacity, 0), -1);
  EXPECT_EQ(AddASyncLoadJob(extra), 5);  // Once the mark is at the top, the first free slot from 0.

  // Emptying from the top lowers the mark, so new jobs go low again.
  for (int i = kASyncLoadJobCapacity - 1; i >= 2; --i) ASSERT_EQ(DeleteASyncLoadJob(i, 0), 0);
  ASyncLoadJob* next = AllocASyncLoadJob(0);
  EXPECT_EQ(AddASyncLoadJob(next), 2);
  for (int i = 0; i <= 2; ++i) (void)DeleteASyncLoadJob(i, 0);  // clean-up; the slots may be empty
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_EQ(ProcessMainThreadRequests(), 0);
  std::thread other{[] { EXPECT_EQ(ProcessMainThreadRequests(), -1); }};  // Main thread only.
  other.join();
  EXPECT_EQ(TermASyncLoad(), 0);
  EXPECT_EQ(TermASyncLoad(), -1);
  EXPECT_EQ(ProcessMainThreadRequests(), -1);
}

TEST(ASyncLoadQueue, RunningAJobNowWithoutLoaderThreadsRunsItOnTheCallingThread) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // Set up, but no thread was ever started.
  ASSERT_EQ(InitHandleType(kType, sizeof(HANDLEHEAD), 10, nullptr, nullptr, u"Graph"), 0);
  finished = 0;
  int index = -1;
  const HandleValue handle = StartLoading<Count>(&index);
  {
    const test::HangGuard guard{std::chrono::seconds(10), "RunASyncLoadJobNow without loader threads"};
    EXPECT_EQ(RunASyncLoadJobNow(index), 0);
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(IsHandleASyncLoading(handle), 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_EQ(RunASyncLoadJobNow(index), -1);  // Gone with its job.

  // There the job counts as on a loader thread, and what it hands to the main thread runs at once.
  request_result = 0;
  on_loader_thread = 0;
  StartLoading<AskTheMainThread>(&index);
  {
    const test::HangGuard guard{std::chrono::seconds(10), "a main-thread request of a job run now"};
    EXPECT_EQ(RunASyncLoadJobNow(index), 0);
  }
  EXPECT_EQ(request_result, 42);
  EXPECT_EQ(on_loader_thread, 1);
  EXPECT_EQ(IsASyncLoadThread(), 0);
  (void)TermHandleType(kType);  // clean-up
  EXPECT_EQ(TermASyncLoad(), 0);
}

TEST(ASyncLoadQueue, WithoutLoaderThreadsWaitsRunTheLoadAndAJobLookingUpHandlesStillLoadingGoesOn) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // Set up, but no thread was ever started.
  ASSERT_EQ(InitHandleType(kType, sizeof(HANDLEHEAD), 10, nullptr, nullptr, u"Graph"), 0);
  const test::HangGuard guard{std::chrono::seconds(20), "a wait for a load that no loader thread takes"};
  finished = 0;
  const HandleValue plain = StartLoading<Count>();
  EXPECT_EQ(WaitHandleASyncLoad(plain), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(IsHandleASyncLoading(plain), 0);

  // The main thread runs the job itself; inside it its own handle is still loading, and the other's job runs.
  own_steps = own_wait = other_steps = -2;
  other_handle = StartLoading<Count>();
  const HandleValue looking = StartLoading<LookUpOwnThenOther>();
  const HANDLEHEAD* block = LookupLoadedHandle(looking, kType);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->async_load_count, 0);
  EXPECT_EQ(own_steps, 1);
  EXPECT_EQ(own_wait, -1);
  EXPECT_EQ(other_steps, 0);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  other_handle = -1;
  (void)TermHandleType(kType);  // clean-up
  EXPECT_EQ(TermASyncLoad(), 0);
}

std::atomic<int> finish_inside{-2};
void FinishEveryJobFromInside(HandleValue) { finish_inside = FinishASyncLoadJobs(0); }

TEST(ASyncLoadQueue, FinishingEveryJobWithoutLoaderThreadsRunsThemHereAndPassesOverTheOneItIsInside) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // Set up, but no thread was ever started.
  ASSERT_EQ(InitHandleType(kType, sizeof(HANDLEHEAD), 10, nullptr, nullptr, u"Graph"), 0);
  const test::HangGuard guard{std::chrono::seconds(20), "finishing jobs that no loader thread takes"};
  finished = 0;
  finish_inside = -2;
  const HandleValue first = StartLoading<Count>();
  const HandleValue inside = StartLoading<FinishEveryJobFromInside>();
  const HandleValue last = StartLoading<Count>();
  std::thread other{[] { EXPECT_EQ(FinishASyncLoadJobs(0), -1); }};  // Main thread only.
  other.join();
  EXPECT_EQ(GetASyncLoadJobCount(), 3);
  EXPECT_EQ(FinishASyncLoadJobs(0), 0);
  EXPECT_EQ(finish_inside, 0);  // Did not wait for the job it ran in.
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  for (const HandleValue handle : {first, inside, last}) EXPECT_EQ(IsHandleASyncLoading(handle), 0);
  (void)TermHandleType(kType);  // clean-up
  EXPECT_EQ(TermASyncLoad(), 0);
  EXPECT_EQ(FinishASyncLoadJobs(0), -1);  // Not set up.
}

TEST(ASyncLoadParameters, PackAndUnpackAgreeOnTheLayout) {
  const unsigned char block[3] = {7, 8, 9};
  int size = 0;
  PackASyncParamWideString(nullptr, &size, nullptr);
  EXPECT_EQ(size, 2);
  PackASyncParamWideString(nullptr, &size, u"ab");
  EXPECT_EQ(size, 10);  // 2 + length field, terminator and two units.
  PackASyncParamInt(nullptr, &size, -5);
  PackASyncParamInt64(nullptr, &size, 0x123456789ABCDEF0);
  PackASyncParamWideString(nullptr, &size, u"");
  PackASyncParamStruct(nullptr, &size, block, 3);
  EXPECT_EQ(size, 10 + 4 + 8 + 4 + 5);

  std::vector<unsigned char> area(size);
  int offset = 0;
  PackASyncParamWideString(area.data(), &offset, nullptr);
  PackASyncParamWideString(area.data(), &offset, u"ab");
  PackASyncParamInt(area.data(), &offset, -5);
  PackASyncParamInt64(area.data(), &offset, 0x123456789ABCDEF0);
  PackASyncParamWideString(area.data(), &offset, u"");
  PackASyncParamStruct(area.data(), &offset, block, 3);
  EXPECT_EQ(offset, size);
  EXPECT_EQ(area[2], 8);      // The length field counts itself: "ab" and its terminator are 6 bytes.
  EXPECT_EQ(area[14], 0xF0);  // Low word first.

  offset = 0;
  EXPECT_EQ(UnpackASyncParamWideString(area.data(), &offset), nullptr);
  EXPECT_EQ(std::u16string{UnpackASyncParamWideString(area.data(), &offset)}, u"ab");
  EXPECT_EQ(UnpackASyncParamInt(area.data(), &offset), -5);
  EXPECT_EQ(UnpackASyncParamInt64(area.data(), &offset), 0x123456789ABCDEF0);
  EXPECT_EQ(std::u16string{UnpackASyncParamWideString(area.data(), &offset)}, u"");
  EXPECT_EQ(std::memcmp(UnpackASyncParamStruct(area.data(), &offset), block, 3), 0);
  EXPECT_EQ(offset, size);
}

TEST(ASyncLoadParameters, ATextTooLongForItsLengthFieldIsCutAndKeepsTheLayout) {
  const std::u16string text(40000, u'x');
  int size = 0;
  PackASyncParamWideString(nullptr, &size, text.c_str());
  PackASyncParamInt(nullptr, &size, 99);
  std::vector<unsigned char> area(size);
  int offset = 0;
  PackASyncParamWideString(area.data(), &offset, text.c_str());
  PackASyncParamInt(area.data(), &offset, 99);
  offset = 0;
  EXPECT_EQ(std::u16string{UnpackASyncParamWideString(area.data(), &offset)}, text.substr(0, 32765));
  EXPECT_EQ(UnpackASyncParamInt(area.data(), &offset), 99);
}

}  // namespace
}  // namespace ReZev
