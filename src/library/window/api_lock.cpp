// The library-wide lock: first come, first served, recursive for its owner.
#include "library/window/api_lock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "library/base/traced_lock.h"

namespace ReZev {
namespace {

constexpr uint64_t kWaiterCapacity = 4096;

struct ApiLock {
  std::mutex guard;
  std::condition_variable turn;
  uint64_t next_ticket = 0;
  uint64_t now_serving = 0;
  std::thread::id owner;
  int depth = 0;
};

ApiLock api_lock;

}  // namespace

void EnterApiLock() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock hold{api_lock.guard};
  if (api_lock.owner == me) {
    ++api_lock.depth;
    return;
  }
  while (api_lock.next_ticket - api_lock.now_serving >= kWaiterCapacity) {
    hold.unlock();
    SleepMilliSeconds(1);
    hold.lock();
  }
  const uint64_t ticket = api_lock.next_ticket++;
  api_lock.turn.wait(hold, [&] { return api_lock.now_serving == ticket && api_lock.owner == std::thread::id{}; });
  api_lock.owner = me;
  api_lock.depth = 1;
}

void UnlockApiLock() {
  bool handed_on = false;
  {
    std::lock_guard hold{api_lock.guard};
    if (api_lock.owner != std::this_thread::get_id()) return;
    if (--api_lock.depth > 0) return;
    api_lock.owner = {};
    ++api_lock.now_serving;
    handed_on = api_lock.next_ticket != api_lock.now_serving;
  }
  api_lock.turn.notify_all();
  if (handed_on) std::this_thread::yield();  // Lets the next waiter in before this thread asks again.
}

void DestroyApiLock() {
  std::lock_guard hold{api_lock.guard};
  if (api_lock.owner != std::thread::id{}) return;  // Still held: tearing it down would strand the owner.
  api_lock.depth = 0;
}

}  // namespace ReZev
