/*
 * Wraps a pthread mutex of the recursive kind; the flat functions build it in the caller's memory
 * and forward to its methods.
 */
#include "platform/system/recursive_mutex.h"

#include <new>

namespace platform {

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // With the default kind, a holder that locks again may deadlock.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&mutex_); }

void RecursiveMutex::Lock() { pthread_mutex_lock(&mutex_); }

void RecursiveMutex::Unlock() { pthread_mutex_unlock(&mutex_); }

RecursiveMutex* CreateRecursiveMutex(void* storage) { return new (storage) RecursiveMutex; }

// Runs the destructor alone, since the storage still belongs to the caller.
void DestroyRecursiveMutex(RecursiveMutex* mutex) { mutex->~RecursiveMutex(); }

void LockRecursiveMutex(RecursiveMutex* mutex) { mutex->Lock(); }

void UnlockRecursiveMutex(RecursiveMutex* mutex) { mutex->Unlock(); }

}  // namespace platform
