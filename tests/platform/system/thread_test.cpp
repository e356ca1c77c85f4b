/*
 * Runs threads against events and a recursive mutex. Each thread gets a pointer to a struct on the
 * test's stack and signals an event when its work is done; the test waits for that event, at most
 * ten seconds, before it relies on the results.
 */
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/system/event.h"
#include "platform/system/recursive_mutex.h"

namespace platform {
namespace {

TEST(Thread, ParksItselfUntilResumedAndResumeSaysWhetherItWasParked) {
  struct Shared {
    std::atomic<int> stage{0};
    Event done;
  } shared;
  uint32_t id = 0;
  Thread* thread = StartThread(
      [](void* raw) {
        auto& shared = *static_cast<Shared*>(raw);
        shared.stage = 1;
        SuspendCurrentThread();
        shared.stage = 2;
        shared.done.Set();
      },
      &shared, id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  while (!ResumeThread(*thread)) SleepMilliseconds(0);
  ASSERT_TRUE(shared.done.Wait(10'000));
  EXPECT_EQ(shared.stage, 2);
  EXPECT_FALSE(ResumeThread(*thread));  // it runs (or ended): nothing to wake
  CloseThread(thread);
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  Event release, finished;
  struct Pair {
    Event* release;
    Event* finished;
  } pair{&release, &finished};
  uint32_t id = 0;
  Thread* thread = StartThread(
      [](void* raw) {
        auto& pair = *static_cast<Pair*>(raw);
        EXPECT_TRUE(pair.release->Wait());
        pair.finished->Set();
      },
      &pair, id);
  ASSERT_NE(thread, nullptr);
  // The thread can't finish before release is set below, so the handle is certainly closed while
  // it still runs.
  CloseThread(thread);
  release.Set();
  EXPECT_TRUE(finished.Wait(10'000));
}

TEST(RecursiveMutex, TheHolderMayLockAgainAndOthersWaitForTheLastUnlock) {
  RecursiveMutex mutex;
  // A plain int, so only the mutex keeps increments from being lost when both threads update it:
  // 2000 rounds each must give 4000.
  int counter = 0;
  constexpr int kRounds = 2000;
  struct Shared {
    RecursiveMutex* mutex;
    int* counter;
    Event done;
  } shared{&mutex, &counter, Event{}};
  uint32_t id = 0;
  Thread* thread = StartThread(
      [](void* raw) {
        auto& shared = *static_cast<Shared*>(raw);
        for (int i = 0; i < kRounds; ++i) {
          shared.mutex->Lock();
          shared.mutex->Lock();
          ++*shared.counter;
          shared.mutex->Unlock();
          shared.mutex->Unlock();
        }
        shared.done.Set();
      },
      &shared, id);
  ASSERT_NE(thread, nullptr);
  for (int i = 0; i < kRounds; ++i) {
    mutex.Lock();
    mutex.Lock();
    ++counter;
    mutex.Unlock();
    mutex.Unlock();
  }
  ASSERT_TRUE(shared.done.Wait(10'000));
  mutex.Lock();
  EXPECT_EQ(counter, 2 * kRounds);
  mutex.Unlock();
  CloseThread(thread);
}

TEST(Event, AutomaticLetsOneWaitThroughAndManualStaysSet) {
  // The event starts set; the first wait uses that up, so the second finds it clear and times out
  // at once.
  Event automatic{Event::Reset::Automatic, true};
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));
  // Waits leave this kind set, so both succeed after one Set, until Clear.
  Event manual{Event::Reset::Manual};
  EXPECT_FALSE(manual.Wait(1));
  manual.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Clear();
  EXPECT_FALSE(manual.Wait(0));
}

}  // namespace
}  // namespace platform
