#include "library/base/traced_lock.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/system/recursive_mutex.h"
#include "platform/system/thread.h"

namespace ReZev {
namespace {

static_assert(sizeof(platform::RecursiveMutex) <= sizeof(TracedLock::native));
static_assert(alignof(platform::RecursiveMutex) <= alignof(TracedLock));

platform::RecursiveMutex& Native(TracedLock& lock) {
  return *std::launder(reinterpret_cast<platform::RecursiveMutex*>(lock.native));
}

platform::Thread* Handle(const ThreadRecord& record) { return static_cast<platform::Thread*>(record.thread); }

// Every library thread parks itself first, so that its creator can finish setting it up before any of its own
// code runs.
void ThreadTrampoline(void* raw) {
  auto* record = static_cast<ThreadRecord*>(raw);
  platform::SuspendCurrentThread();
  record->function(record, record->data);
}

}  // namespace

int TracedLockInit(TracedLock& lock) {
  new (lock.native) platform::RecursiveMutex;
  std::memset(lock.locker_file, 0, sizeof lock.locker_file);
  return 0;
}

int TracedLockDelete(TracedLock& lock) {
  Native(lock).~RecursiveMutex();
  return 0;
}

int TracedLockEnter(TracedLock& lock, std::source_location where) {
  return TracedLockEnter(lock, where.file_name(), static_cast<int>(where.line()));
}

int TracedLockEnter(TracedLock& lock, const char* file, int line) {
  const uint32_t thread = platform::CurrentThreadId();
  Native(lock).Lock();
  const size_t length = std::min(std::strlen(file), sizeof lock.locker_file - 1);
  std::memcpy(lock.locker_file, file, length);
  lock.locker_file[length] = '\0';
  lock.locker_line = line;
  lock.locker_thread = thread;
  return 0;
}

int TracedLockLeave(TracedLock& lock) {
  Native(lock).Unlock();
  return 0;
}

int CreateThreadRecord(ThreadRecord& record, void (*function)(ThreadRecord*, void*), void* data) {
  record.function = function;
  record.data = data;
  record.thread = platform::StartThread(ThreadTrampoline, &record, record.thread_id);
  return record.thread ? 0 : -1;
}

void CloseThreadRecord(ThreadRecord& record) {
  platform::CloseThread(Handle(record));
  record.thread = nullptr;
}

int IsThreadRecordValid(const ThreadRecord& record) { return record.thread ? 1 : 0; }

int ResumeThreadRecord(ThreadRecord& record) {
  // Without a thread the system would report an error, which counts as resumed so that no caller loops for ever.
  if (!record.thread) return 1;
  return platform::ResumeThread(*Handle(record)) ? 1 : 0;
}

void SetThreadRecordPriority(ThreadRecord& record, int level) {
  constexpr int kPriorities[] = {-2, -1, 0, 2};  // lowest, below normal, normal, highest
  if (!record.thread || level < 0 || level >= static_cast<int>(std::size(kPriorities))) return;
  platform::SetThreadPriority(*Handle(record), kPriorities[level]);
}

uint32_t GetCurrentThreadIdApi() { return platform::CurrentThreadId(); }

void SleepMilliSeconds(int milliseconds) { platform::SleepMilliseconds(milliseconds > 0 ? milliseconds : 0); }

void SuspendCurrentThread() { platform::SuspendCurrentThread(); }

}  // namespace ReZev
