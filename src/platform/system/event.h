#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

/// A flag that threads wait on. An auto-reset event lets one waiter through per `Set` and clears itself; a
/// manual-reset event stays set until `Reset`.
class Event {
 public:
  enum class Reset : uint8_t { Automatic, Manual };

  explicit Event(Reset reset = Reset::Automatic, bool initially_set = false);

  void Set();
  void Clear();
  /// True when the event was set within `timeout_ms`; a negative timeout waits for ever.
  [[nodiscard]] bool Wait(int64_t timeout_ms = -1);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Reset reset_;
  bool set_;
};

}  // namespace platform
