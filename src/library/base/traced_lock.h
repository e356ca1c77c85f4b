#pragma once

#include <cstdint>
#include <source_location>

namespace ReZev {

/// The library's recursive lock. It remembers who entered it last, which the heap dump and deadlock reports show.
struct TracedLock {
  alignas(16) unsigned char native[64];  // The platform's recursive mutex lives here.
  char locker_file[512];
  int32_t locker_line;
  uint32_t locker_thread;
  int32_t depth;  // How often the holder has entered; written only by the holder.
};

[[nodiscard]] int TracedLockInit(TracedLock& lock);
[[nodiscard]] int TracedLockDelete(TracedLock& lock);
/// Waits while another thread holds the lock. The holder may enter again; every enter is matched by one leave.
/// Names longer than 511 bytes keep their first 511.
[[nodiscard]] int TracedLockEnter(TracedLock& lock, const char* file, int line);
[[nodiscard]] int TracedLockEnter(TracedLock& lock, std::source_location where = std::source_location::current());
[[nodiscard]] int TracedLockLeave(TracedLock& lock);
/// For a holder that must wait for another thread that takes the lock: leaves it as often as the calling thread,
/// its holder, has entered it, and returns that count for `TracedLockEnterAgain`.
[[nodiscard]] int TracedLockLeaveFully(TracedLock& lock);
/// Enters the lock `times` times, as a holder that left it fully held it before.
void TracedLockEnterAgain(TracedLock& lock, int times, std::source_location where = std::source_location::current());

/// Enters for the life of the scope.
class TracedLockScope {
 public:
  explicit TracedLockScope(TracedLock& lock, std::source_location where = std::source_location::current())
      : lock_{lock} {
    (void)TracedLockEnter(lock_, where);  // always 0
  }
  ~TracedLockScope() { (void)TracedLockLeave(lock_); }  // always 0
  TracedLockScope(const TracedLockScope&) = delete;
  TracedLockScope& operator=(const TracedLockScope&) = delete;

 private:
  TracedLock& lock_;
};

/// A library thread. It is created running and suspends itself as its first act; its creator releases it with
/// `ResumeThreadRecord`.
struct ThreadRecord {
  void (*function)(ThreadRecord* record, void* data);
  void* data;
  void* thread;  // Null when the record has no thread.
  uint32_t thread_id;
};

/// Starts the thread, which runs `function(&record, data)` once resumed: call `ResumeThreadRecord` until it returns
/// 1, sleeping 0 ms between tries. -1, with no thread, when none could be made. The record must outlive the thread.
[[nodiscard]] int CreateThreadRecord(ThreadRecord& record, void (*function)(ThreadRecord*, void*), void* data);
/// Lets go of the thread without stopping or waiting for it.
void CloseThreadRecord(ThreadRecord& record);
[[nodiscard]] int IsThreadRecordValid(const ThreadRecord& record);
/// 1 when the thread had been suspended (or on error), 0 when it was running and nothing happened.
[[nodiscard]] int ResumeThreadRecord(ThreadRecord& record);
/// 0 lowest, 1 below normal, 2 normal, 3 highest; any other level changes nothing. Raising a thread above normal
/// needs the right to, and is silently refused without it.
void SetThreadRecordPriority(ThreadRecord& record, int level);
[[nodiscard]] uint32_t GetCurrentThreadIdApi();
/// 0 gives up the rest of the time slice.
void SleepMilliSeconds(int milliseconds);
/// The same in microseconds.
void SleepMicroSeconds(int64_t microseconds);
/// Parks the calling thread until another thread resumes it.
void SuspendCurrentThread();

}  // namespace ReZev
