#include "platform/system/recursive_mutex.h"

namespace platform {

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&mutex_); }

void RecursiveMutex::Lock() { pthread_mutex_lock(&mutex_); }

void RecursiveMutex::Unlock() { pthread_mutex_unlock(&mutex_); }

}  // namespace platform
