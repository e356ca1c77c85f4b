// The graph's reference clock: the monotonic system clock in 100-ns units, with a thread that sets the events
// that filters asked to have set at a time.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/media/graph_parts.h"
#include "platform/system/event.h"

namespace platform::graph {
namespace {

class SystemClock final : public D_IReferenceClock {
 public:
  SystemClock() : thread_([this] { Loop(); }) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IReferenceClock) {
      *out = static_cast<D_IReferenceClock*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references_); }
  uint32_t Release() override {
    const int32_t count = --references_;
    if (count == 0) delete this;
    return static_cast<uint32_t>(count);
  }

  HRESULT GetTime(REFERENCE_TIME* out) override {
    if (!out) return E_POINTER;
    *out = Now();
    return S_OK;
  }

  HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, Event* event, uintptr_t* cookie) override {
    if (!event || !cookie) return E_POINTER;
    std::lock_guard lock{mutex_};
    const uintptr_t id = ++next_cookie_;
    // The offset is often a sample's time from the stream: the sum is held at the ends of the range, so a time
    // too far off to name waits for ever rather than wrapping round to one long past.
    const auto due = static_cast<REFERENCE_TIME>(std::clamp<__int128>(static_cast<__int128>(base) + offset,
                                                                      std::numeric_limits<REFERENCE_TIME>::min(),
                                                                      std::numeric_limits<REFERENCE_TIME>::max()));
    advises_.emplace(id, Advise{due, event});
    *cookie = id;
    changed_.notify_all();
    return S_OK;
  }

  HRESULT Unadvise(uintptr_t cookie) override {
    std::lock_guard lock{mutex_};
    return advises_.erase(cookie) ? S_OK : S_FALSE;
  }

 private:
  struct Advise {
    REFERENCE_TIME due;
    Event* event;
  };

  ~SystemClock() {
    {
      std::lock_guard lock{mutex_};
      quit_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

  static REFERENCE_TIME Now() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
  }

  void Loop() {
    std::unique_lock lock{mutex_};
    while (!quit_) {
      REFERENCE_TIME next = INT64_MAX;
      const REFERENCE_TIME now = Now();
      for (auto it = advises_.begin(); it != advises_.end();) {
        if (it->second.due <= now) {
          it->second.event->Set();
          it = advises_.erase(it);
        } else {
          next = std::min(next, it->second.due);
          ++it;
        }
      }
      if (next == INT64_MAX) {
        changed_.wait(lock);
      } else {
        // A due time years away is looked at again within the hour: the wait's own clock sum stays in range.
        constexpr int64_t kLongestWaitUs = int64_t{3600} * 1000 * 1000;
        changed_.wait_for(lock, std::chrono::microseconds(std::min((next - now) / 10 + 1, kLongestWaitUs)));
      }
    }
  }

  std::atomic<int32_t> references_{1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uintptr_t, Advise> advises_;
  uintptr_t next_cookie_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

D_IReferenceClock* MakeSystemClock() {
  try {
    return new (std::nothrow) SystemClock();
  } catch (const std::system_error&) {
    return nullptr;  // The system gave no thread to set the clock's events.
  }
}

}  // namespace platform::graph
