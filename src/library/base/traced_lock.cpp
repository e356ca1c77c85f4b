// Interim locks and threads over the C++ library, until the platform layer's take their place.
#include "library/base/traced_lock.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace ReZev {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(TracedLock::native));

pthread_mutex_t& Native(TracedLock& lock) { return *std::launder(reinterpret_cast<pthread_mutex_t*>(lock.native)); }

}  // namespace

int TracedLockInit(TracedLock& lock) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (lock.native) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
  std::memset(lock.locker_file, 0, sizeof lock.locker_file);
  return 0;
}

int TracedLockDelete(TracedLock& lock) {
  pthread_mutex_destroy(&Native(lock));
  return 0;
}

int TracedLockEnter(TracedLock& lock, std::source_location where) {
  const uint32_t thread = GetCurrentThreadIdApi();
  pthread_mutex_lock(&Native(lock));
  std::strncpy(lock.locker_file, where.file_name(), sizeof lock.locker_file - 1);
  lock.locker_line = static_cast<int32_t>(where.line());
  lock.locker_thread = thread;
  return 0;
}

int TracedLockLeave(TracedLock& lock) {
  pthread_mutex_unlock(&Native(lock));
  return 0;
}

namespace {

// A library thread's own suspension: it waits on its block until resumed.
struct ThreadControl {
  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool suspended = false;
  uint32_t id = 0;
};

thread_local ThreadControl* current_control = nullptr;

void SuspendOn(ThreadControl& control, std::unique_lock<std::mutex>& hold) {
  control.suspended = true;
  control.wake.notify_all();
  control.wake.wait(hold, [&] { return !control.suspended; });
}

}  // namespace

int CreateThreadRecord(ThreadRecord& record, void (*function)(ThreadRecord*, void*), void* data) {
  auto* control = new ThreadControl;
  record.function = function;
  record.data = data;
  ThreadRecord* self = &record;
  control->thread = std::thread{[control, self] {
    current_control = control;
    {
      std::unique_lock hold{control->lock};
      control->id = GetCurrentThreadIdApi();
      control->started = true;
      SuspendOn(*control, hold);  // The creator releases it.
    }
    self->function(self, self->data);
  }};
  std::unique_lock hold{control->lock};
  control->wake.wait(hold, [&] { return control->started && control->suspended; });
  record.thread = control;
  record.thread_id = control->id;
  return 0;
}

void CloseThreadRecord(ThreadRecord& record) {
  auto* control = static_cast<ThreadControl*>(record.thread);
  if (!control) return;
  if (control->thread.joinable()) control->thread.join();
  delete control;
  record.thread = nullptr;
  record.thread_id = 0;
}

int IsThreadRecordValid(const ThreadRecord& record) { return record.thread ? 1 : 0; }

int ResumeThreadRecord(ThreadRecord& record) {
  auto* control = static_cast<ThreadControl*>(record.thread);
  if (!control) return 1;
  const std::scoped_lock hold{control->lock};
  if (!control->suspended) return 0;
  control->suspended = false;
  control->wake.notify_all();
  return 1;
}

void SetThreadRecordPriority(ThreadRecord&, int) {}

void SuspendCurrentThread() {
  if (!current_control) return;
  std::unique_lock hold{current_control->lock};
  SuspendOn(*current_control, hold);
}

uint32_t GetCurrentThreadIdApi() { return static_cast<uint32_t>(gettid()); }

void SleepMilliSeconds(int milliseconds) {
  if (milliseconds <= 0) return std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ReZev
