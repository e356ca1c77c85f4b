/*
 * Checks with real threads that the owner can take the lock repeatedly and that waiters enter in
 * order of arrival. The main thread holds the lock while others queue, then releases it and joins
 * them before the final checks.
 */
#include "library/window/api_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ReZev {
namespace {

TEST(ApiLock, OwnerMayEnterAgainAndOthersWaitForTheLastRelease) {
  EnterApiLock();
  EnterApiLock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EnterApiLock();
    entered = true;
    UnlockApiLock();
  });
  UnlockApiLock();
  // Gives the other thread time to enter wrongly; too short a pause could hide an error but not
  // cause one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);  // One level is still held.
  UnlockApiLock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(ApiLock, WaitersEnterInTheOrderTheyCame) {
  EnterApiLock();
  std::mutex order_guard;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      EnterApiLock();
      {
        std::lock_guard hold{order_guard};
        order.push_back(i);
      }
      UnlockApiLock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // Each one queues before the next starts.
  }
  UnlockApiLock();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace ReZev
