#pragma once

#include <pthread.h>

namespace platform {

/// A mutex that the holding thread may lock again; every lock is matched by one unlock.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mutex_;
};

/// The same as flat functions, for callers that reach the system through a table of functions. `storage` is raw
/// memory of the mutex's size and alignment; the mutex lives there until `DestroyRecursiveMutex`.
[[nodiscard]] RecursiveMutex* CreateRecursiveMutex(void* storage);
void DestroyRecursiveMutex(RecursiveMutex* mutex);
void LockRecursiveMutex(RecursiveMutex* mutex);
void UnlockRecursiveMutex(RecursiveMutex* mutex);

}  // namespace platform
