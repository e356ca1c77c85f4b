/*
 * Keeps one worker thread, made by the first Start and joined by the destructor, that sleeps until
 * the deadline and then makes the call; the flags and the deadline are shared under one mutex.
 */
#include "library/movie/one_shot_timer.h"

namespace ReZev {

OneShotTimer::~OneShotTimer() {
  {
    std::lock_guard lock{mutex_};
    quit_ = true;
    armed_ = false;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool OneShotTimer::Start(int32_t delay_ms) {
  std::lock_guard lock{mutex_};
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread{[this] { Loop(); }};
    } catch (...) {
      return false;
    }
  }
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
  armed_ = true;
  changed_.notify_all();
  return true;
}

void OneShotTimer::Kill() {
  std::unique_lock lock{mutex_};
  armed_ = false;
  if (std::this_thread::get_id() == thread_.get_id()) return;
  changed_.wait(lock, [this] { return !running_; });
}

void OneShotTimer::Loop() {
  std::unique_lock lock{mutex_};
  while (!quit_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    if (changed_.wait_until(lock, deadline_) != std::cv_status::timeout || !armed_) continue;
    armed_ = false;
    running_ = true;
    // The mutex is let go during the call so that the callback can itself use Start or Kill;
    // running_ makes a Kill from another thread wait.
    lock.unlock();
    callback_(user_);
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace ReZev
