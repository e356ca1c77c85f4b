#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ReZev {

/// Calls its function once after a delay on its own thread. Kill returns only once no call is running,
/// unless it is called from within that call.
class OneShotTimer {
 public:
  using Callback = void (*)(void* user);
  OneShotTimer(Callback callback, void* user) : callback_(callback), user_(user) {}
  ~OneShotTimer();
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  /// False when no thread could be had.
  [[nodiscard]] bool Start(int32_t delay_ms);
  void Kill();

 private:
  void Loop();

  Callback callback_;
  void* user_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point deadline_{};
  bool armed_ = false;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace ReZev
