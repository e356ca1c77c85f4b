/*
 * Checks that the traced lock remembers its last entry and keeps threads apart, and that a thread
 * record takes its thread through creation, parking, resuming and closing. A new thread parks
 * before it runs its function, and a resume returns 0 until it has parked, which is why the tests
 * resume in a loop. They then wait for a flag set by the thread's function, because the probe it
 * writes to lives on the test's stack.
 */
#include "library/base/traced_lock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

namespace ReZev {
namespace {

TEST(TracedLock, RecordsWhereAndWhoEnteredLast) {
  TracedLock lock;
  (void)TracedLockInit(lock);  // always 0
  // Taken once and passed in, so the expected line is this one and not that of the call below.
  const auto here = std::source_location::current();
  (void)TracedLockEnter(lock, here);  // always 0
  EXPECT_STREQ(lock.locker_file, here.file_name());
  EXPECT_EQ(lock.locker_line, static_cast<int32_t>(here.line()));
  EXPECT_EQ(lock.locker_thread, GetCurrentThreadIdApi());
  // always 0
  (void)TracedLockEnter(lock, "again.cpp", 7);  // the holder may enter again
  EXPECT_STREQ(lock.locker_file, "again.cpp");
  // always 0
  (void)TracedLockLeave(lock);
  (void)TracedLockLeave(lock);
  (void)TracedLockDelete(lock);
}

TEST(TracedLock, KeepsTheFirst511BytesOfALongFileName) {
  TracedLock lock;
  (void)TracedLockInit(lock);  // always 0
  for (const size_t length : {511u, 600u}) {
    std::string name(length, 'a');
    // The last byte tells the two lengths apart: at 511 the 'z' is kept, at 600 the cut falls
    // before it and 511 times 'a' remain.
    name.back() = 'z';
    (void)TracedLockEnter(lock, name.c_str(), 1);  // always 0
    EXPECT_EQ(std::string(lock.locker_file), name.substr(0, 511)) << length;
    (void)TracedLockLeave(lock);  // always 0
  }
  (void)TracedLockDelete(lock);  // always 0
}

TEST(TracedLock, LetsOneThreadInAtATime) {
  TracedLock lock;
  (void)TracedLockInit(lock);  // always 0
  // Plain ints on purpose: nothing but the lock orders the two threads' access to them. Two
  // threads inside at once could raise the maximum to 2 or lose counts from the total of 10000.
  int inside = 0, most = 0, total = 0;
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      TracedLockScope hold{lock};
      most = std::max(most, ++inside);
      ++total;
      --inside;
    }
  };
  std::thread a{work}, b{work};
  a.join();
  b.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(total, 10000);
  (void)TracedLockDelete(lock);  // always 0
}

struct Probe {
  std::atomic<int> runs{0};
  std::atomic<bool> ran_early{false};
  std::atomic<bool> released{false};
  std::atomic<bool> finished{false};
  ThreadRecord* seen_record = nullptr;
};

// The finished flag is set last, since the test waits for it before it reads the record pointer,
// which is not atomic, and before the probe goes out of scope.
void CountRun(ThreadRecord* record, void* data) {
  auto& probe = *static_cast<Probe*>(data);
  if (!probe.released) probe.ran_early = true;
  probe.seen_record = record;
  ++probe.runs;
  probe.finished = true;
}

TEST(ThreadRecord, RunsItsFunctionOnlyOnceItsCreatorResumesIt) {
  Probe probe;
  ThreadRecord record{};
  ASSERT_EQ(CreateThreadRecord(record, CountRun, &probe), 0);
  EXPECT_EQ(IsThreadRecordValid(record), 1);
  EXPECT_NE(record.thread_id, 0u);
  SetThreadRecordPriority(record, 1);
  // Gives a thread that wrongly started by itself time to show up in the run count.
  SleepMilliSeconds(20);
  EXPECT_EQ(probe.runs, 0);
  // Set before the first resume; the function takes a run without it as an early one.
  probe.released = true;
  while (ResumeThreadRecord(record) == 0) SleepMilliSeconds(0);
  while (!probe.finished) SleepMilliSeconds(1);
  EXPECT_FALSE(probe.ran_early);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.seen_record, &record);
  CloseThreadRecord(record);
  EXPECT_EQ(IsThreadRecordValid(record), 0);
}

TEST(ThreadRecord, AResumeBeforeTheThreadParkedDoesNothing) {
  // The thread parks on its own; until then a resume has nothing to wake and says so, and the creator keeps trying.
  Probe probe;
  ThreadRecord record{};
  ASSERT_EQ(CreateThreadRecord(record, CountRun, &probe), 0);
  probe.released = true;
  int attempts = 0;
  while (ResumeThreadRecord(record) == 0) {
    ++attempts;
    EXPECT_EQ(probe.runs, 0);
    SleepMilliSeconds(0);
  }
  while (!probe.finished) SleepMilliSeconds(1);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(ResumeThreadRecord(record), 0);  // running or ended: nothing to wake
  CloseThreadRecord(record);
  EXPECT_EQ(ResumeThreadRecord(record), 1);  // no thread: counts as resumed, so no loop hangs
}

TEST(ThreadRecord, AClosedRecordIsInvalidWhileItsThreadRunsOn) {
  // Holds the thread inside its function while the record is closed. The gate is on this stack, so
  // the test may not return before done is set.
  struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> done{false};
  } gate;
  ThreadRecord record{};
  ASSERT_EQ(CreateThreadRecord(
                record,
                [](ThreadRecord*, void* raw) {
                  auto& gate = *static_cast<Gate*>(raw);
                  while (!gate.open) SleepMilliSeconds(1);
                  gate.done = true;
                },
                &gate),
            0);
  while (ResumeThreadRecord(record) == 0) SleepMilliSeconds(0);
  CloseThreadRecord(record);
  EXPECT_EQ(IsThreadRecordValid(record), 0);
  gate.open = true;
  while (!gate.done) SleepMilliSeconds(1);
}

TEST(ThreadRecord, PriorityLevelsStepDownAndLevelsOutsideZeroToThreeChangeNothing) {
  Probe probe;
  ThreadRecord record{};
  ASSERT_EQ(CreateThreadRecord(record, CountRun, &probe), 0);
  // On Linux getpriority takes a thread id and gives that thread's nice value, where a higher
  // number means a lower priority; hence the values grow as the levels step down. The thread is
  // still parked, so its id stays valid for the query.
  const auto nice = [&] { return getpriority(PRIO_PROCESS, static_cast<id_t>(record.thread_id)); };
  // Lowering needs no right, so the levels are taken from normal down; each is a step lower than the one above.
  SetThreadRecordPriority(record, 2);  // normal
  const int normal = nice();
  SetThreadRecordPriority(record, 1);  // below normal
  const int below_normal = nice();
  SetThreadRecordPriority(record, 0);  // lowest
  const int lowest = nice();
  EXPECT_LT(normal, below_normal);
  EXPECT_LT(below_normal, lowest);
  SetThreadRecordPriority(record, 4);
  SetThreadRecordPriority(record, -1);
  EXPECT_EQ(nice(), lowest);
  while (ResumeThreadRecord(record) == 0) SleepMilliSeconds(0);
  while (!probe.finished) SleepMilliSeconds(1);
  CloseThreadRecord(record);
}

}  // namespace
}  // namespace ReZev
