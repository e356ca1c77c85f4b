#include "platform/system/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Shared by the handle and the running thread; whichever lets go last frees it.
class Thread {
 public:
  Thread(void (*entry)(void*), void* argument) : entry_{entry}, argument_{argument} {}

  void Suspend() {
    std::unique_lock hold{mutex_};
    suspended_ = true;
    woken_.wait(hold, [this] { return !suspended_; });
  }

  bool Resume() {
    const std::lock_guard hold{mutex_};
    if (!suspended_) return false;
    suspended_ = false;
    woken_.notify_one();
    return true;
  }

  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  void Run(uint32_t id) {
    {
      const std::lock_guard hold{mutex_};
      id_ = id;
      named_.notify_one();
    }
    entry_(argument_);
  }

  uint32_t WaitForId() {
    std::unique_lock hold{mutex_};
    named_.wait(hold, [this] { return id_ != 0; });
    return id_;
  }

  uint32_t Id() {
    const std::lock_guard hold{mutex_};
    return id_;
  }

 private:
  void (*entry_)(void*);
  void* argument_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::condition_variable named_;
  bool suspended_ = false;
  uint32_t id_ = 0;
  std::atomic<int> references_{2};
};

namespace {

thread_local Thread* current = nullptr;

// A thread that the library did not start gets a parking place on its first suspension; nobody can resume it.
[[nodiscard]] Thread& CurrentThread() {
  if (current) return *current;
  thread_local std::unique_ptr<Thread> foreign = std::make_unique<Thread>(nullptr, nullptr);
  return *foreign;
}

[[nodiscard]] void* Trampoline(void* raw) {
  auto* thread = static_cast<Thread*>(raw);
  current = thread;
  thread->Run(CurrentThreadId());
  current = nullptr;
  thread->Release();
  return nullptr;
}

}  // namespace

Thread* StartThread(void (*entry)(void*), void* argument, uint32_t& id) {
  auto* thread = new Thread{entry, argument};
  pthread_t native;
  if (pthread_create(&native, nullptr, Trampoline, thread) != 0) {
    delete thread;
    return nullptr;
  }
  pthread_detach(native);
  // The id exists only once the thread runs; the creator waits for it, as a system that names threads on creation
  // would have it at once.
  id = thread->WaitForId();
  return thread;
}

void CloseThread(Thread* thread) {
  if (thread) thread->Release();
}

void SuspendCurrentThread() { CurrentThread().Suspend(); }

bool ResumeThread(Thread& thread) { return thread.Resume(); }

bool SetThreadPriority(Thread& thread, int priority) {
  // Linux schedules threads by their nice value; two steps of it per priority step keep the levels apart.
  constexpr int kNicePerStep = 2;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread.Id()), -priority * kNicePerStep) == 0;
}

uint32_t CurrentThreadId() {
  // Every lock entry asks, and the system call costs more than the rest of the entry.
  thread_local const uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

void SleepMilliseconds(uint32_t milliseconds) {
  if (milliseconds == 0) return std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepMicroseconds(uint32_t microseconds) {
  if (microseconds == 0) return std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace platform
