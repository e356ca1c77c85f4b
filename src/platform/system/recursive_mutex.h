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

}  // namespace platform
