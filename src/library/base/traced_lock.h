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
};

int TracedLockInit(TracedLock& lock);
int TracedLockDelete(TracedLock& lock);
/// Waits while another thread holds the lock. The holder may enter again; every enter is matched by one leave.
/// Names longer than 511 bytes keep their first 511.
int TracedLockEnter(TracedLock& lock, const char* file, int line);
int TracedLockEnter(TracedLock& lock, std::source_location where = std::source_location::current());
int TracedLockLeave(TracedLock& lock);

/// Enters for the life of the scope.
class TracedLockScope {
 public:
  explicit TracedLockScope(TracedLock& lock, std::source_location where = std::source_location::current())
      : lock_{lock} {
    TracedLockEnter(lock_, where);
  }
  ~TracedLockScope() { TracedLockLeave(lock_); }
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

int CreateThreadRecord(ThreadRecord& record, void (*function)(ThreadRecord*, void*), void* data);
void CloseThreadRecord(ThreadRecord& record);
int IsThreadRecordValid(const ThreadRecord& record);
/// 1 when the thread had been suspended (or on error), 0 when it was running.
int ResumeThreadRecord(ThreadRecord& record);
void SetThreadRecordPriority(ThreadRecord& record, int level);
uint32_t GetCurrentThreadIdApi();
void SleepMilliSeconds(int milliseconds);
void SuspendCurrentThread();

}  // namespace ReZev
