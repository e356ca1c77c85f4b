#pragma once

#include <cstdint>

namespace platform {

/// A thread that can only be suspended by itself: Linux cannot stop another thread, so a thread parks on its own
/// condition variable and another thread wakes it. Owned jointly by its handle and the running thread, so closing
/// the handle neither stops nor waits for the thread.
class Thread;

/// Starts `entry(argument)` on a new thread with the default stack size. Null when no thread could be made;
/// otherwise `id` receives the new thread's id before this returns.
[[nodiscard]] Thread* StartThread(void (*entry)(void* argument), void* argument, uint32_t& id);
/// Gives the handle back; the thread runs on and ends by itself.
void CloseThread(Thread* thread);

/// Parks the calling thread until another thread resumes it.
void SuspendCurrentThread();
/// Wakes a parked thread. True when it had been parked; false (and no effect) when it was running.
[[nodiscard]] bool ResumeThread(Thread& thread);

/// Scheduling priority from -2 (lowest) to +2 (highest). False when the system refused it, as it does for raising a
/// thread above normal without the right to.
[[nodiscard]] bool SetThreadPriority(Thread& thread, int priority);

[[nodiscard]] uint32_t CurrentThreadId();
/// 0 gives up the rest of the time slice.
void SleepMilliseconds(uint32_t milliseconds);
/// The same in microseconds, for waits that must end close to their time.
void SleepMicroseconds(uint32_t microseconds);

}  // namespace platform
