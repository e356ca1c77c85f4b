// Interim locks and threads over the C++ library, until the platform layer's take their place.
#include "library/base/traced_lock.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

uint32_t GetCurrentThreadIdApi() { return static_cast<uint32_t>(gettid()); }

void SleepMilliSeconds(int milliseconds) {
  if (milliseconds <= 0) return std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ReZev
