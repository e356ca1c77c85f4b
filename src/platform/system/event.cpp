/*
 * Builds a waitable flag from a mutex, a condition variable and a bool that changes only under the
 * mutex.
 */
#include "platform/system/event.h"

#include <chrono>

namespace platform {

Event::Event(Reset reset, bool initially_set) : reset_{reset}, set_{initially_set} {}

void Event::Set() {
  const std::lock_guard hold{mutex_};
  set_ = true;
  if (reset_ == Reset::Manual) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Clear() {
  const std::lock_guard hold{mutex_};
  set_ = false;
}

bool Event::Wait(int64_t timeout_ms) {
  std::unique_lock hold{mutex_};
  const auto is_set = [this] { return set_; };
  if (timeout_ms < 0) {
    changed_.wait(hold, is_set);
  } else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), is_set)) {
    return false;
  }
  // Cleared before the lock is let go, so no second waiter sees the same `Set`; two `Set` calls
  // before a `Wait` count as one.
  if (reset_ == Reset::Automatic) set_ = false;
  return true;
}

}  // namespace platform
