#include "library/base/traced_lock.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "library/base/system_functions.h"

namespace ReZev {
namespace {

static_assert(sizeof(platform::RecursiveMutex) <= sizeof(TracedLock::native));
static_assert(alignof(platform::RecursiveMutex) <= alignof(TracedLock));

[[nodiscard]] platform::RecursiveMutex* Native(TracedLock& lock) {
  return std::launder(reinterpret_cast<platform::RecursiveMutex*>(lock.native));
}

[[nodiscard]] platform::Thread* Handle(const ThreadRecord& record) {
  return static_cast<platform::Thread*>(record.thread);
}

// Every library thread parks itself first, so that its creator can finish setting it up before any of its own
// code runs.
void ThreadTrampoline(void* raw) {
  auto* record = static_cast<ThreadRecord*>(raw);
  WinAPI().suspend_current_thread();
  record->function(record, record->data);
}

}  // namespace

int TracedLockInit(TracedLock& lock) {
  (void)WinAPI().create_recursive_mutex(lock.native);  // Placed in `native`, which `Native` reads it from.
  std::memset(lock.locker_file, 0, sizeof lock.locker_file);
  lock.depth = 0;
  return 0;
}

int TracedLockDelete(TracedLock& lock) {
  WinAPI().destroy_recursive_mutex(Native(lock));
  return 0;
}

int TracedLockEnter(TracedLock& lock, std::source_location where) {
  return TracedLockEnter(lock, where.file_name(), static_cast<int>(where.line()));
}

int TracedLockEnter(TracedLock& lock, const char* file, int line) {
  const WinAPITable& system = WinAPI();
  const uint32_t thread = system.current_thread_id();
  system.lock_recursive_mutex(Native(lock));
  const size_t length = std::min(std::strlen(file), sizeof lock.locker_file - 1);
  std::memcpy(lock.locker_file, file, length);
  lock.locker_file[length] = '\0';
  lock.locker_line = line;
  lock.locker_thread = thread;
  ++lock.depth;
  return 0;
}

int TracedLockLeave(TracedLock& lock) {
  --lock.depth;
  WinAPI().unlock_recursive_mutex(Native(lock));
  return 0;
}

int TracedLockLeaveFully(TracedLock& lock) {
  const int times = lock.depth;
  for (int i = 0; i < times; ++i) (void)TracedLockLeave(lock);  // always 0
  return times;
}

void TracedLockEnterAgain(TracedLock& lock, int times, std::source_location where) {
  for (int i = 0; i < times; ++i) (void)TracedLockEnter(lock, where);  // always 0
}

int CreateThreadRecord(ThreadRecord& record, void (*function)(ThreadRecord*, void*), void* data) {
  const WinAPITable& system = WinAPI();
  record.function = function;
  record.data = data;
  record.thread = system.start_thread(ThreadTrampoline, &record, record.thread_id);
  return record.thread ? 0 : -1;
}

void CloseThreadRecord(ThreadRecord& record) {
  WinAPI().close_thread(Handle(record));
  record.thread = nullptr;
}

int IsThreadRecordValid(const ThreadRecord& record) { return record.thread ? 1 : 0; }

int ResumeThreadRecord(ThreadRecord& record) {
  const WinAPITable& system = WinAPI();
  // Without a thread the system would report an error, which counts as resumed so that no caller loops for ever.
  if (!record.thread) return 1;
  return system.resume_thread(*Handle(record)) ? 1 : 0;
}

void SetThreadRecordPriority(ThreadRecord& record, int level) {
  constexpr int kPriorities[] = {-2, -1, 0, 2};  // lowest, below normal, normal, highest
  const WinAPITable& system = WinAPI();
  if (!record.thread || level < 0 || level >= static_cast<int>(std::size(kPriorities))) return;
  // A refusal, as for raising a thread without the right to, leaves the priority as it was.
  (void)system.set_thread_priority(*Handle(record), kPriorities[level]);
}

uint32_t GetCurrentThreadIdApi() { return WinAPI().current_thread_id(); }

void SleepMilliSeconds(int milliseconds) { WinAPI().sleep_milliseconds(milliseconds > 0 ? milliseconds : 0); }

void SleepMicroSeconds(int64_t microseconds) {
  WinAPI().sleep_microseconds(static_cast<uint32_t>(std::clamp<int64_t>(microseconds, 0, UINT32_MAX)));
}

void SuspendCurrentThread() { WinAPI().suspend_current_thread(); }

}  // namespace ReZev
