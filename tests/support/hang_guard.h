// Bounds on code that may deadlock: a wait-for cycle fails its test instead of hanging the run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace test {

/// Runs `action` on a thread of its own and waits for it at most `limit`. False when it has not returned by
/// then: the thread is left behind, detached, so whatever it uses must be shared with it (captured by value).
inline bool ReturnsWithin(std::chrono::milliseconds limit, std::function<void()> action) {
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto state = std::make_shared<Done>();
  std::thread thread{[state, action = std::move(action)] {
    action();
    std::lock_guard lock{state->mutex};
    state->done = true;
    state->changed.notify_all();
  }};
  std::unique_lock lock{state->mutex};
  if (!state->changed.wait_for(lock, limit, [&] { return state->done; })) {
    thread.detach();
    return false;
  }
  lock.unlock();
  thread.join();
  return true;
}

/// Ends the process with a message naming `what` unless it is destroyed within `limit`: for stress loops that
/// call the code under test on the test's own thread, where nothing else could report a hang.
class HangGuard {
 public:
  HangGuard(std::chrono::seconds limit, std::string what)
      : what_(std::move(what)), thread_{[this, limit] {
          std::unique_lock lock{mutex_};
          if (!changed_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "%s: still running after %lld s, a wait that never ends\n", what_.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
          }
        }} {}
  ~HangGuard() {
    {
      std::lock_guard lock{mutex_};
      finished_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace test
