// Makes the system refuse every new thread for a while, to show what a caller does when it gets none.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace test {

/// Every thread made while it lives asks for a stack larger than the address space, which the system refuses.
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_attr_t huge;
    ok_ = pthread_getattr_default_np(&usual_) == 0 && pthread_attr_init(&huge) == 0 &&
          pthread_attr_setstacksize(&huge, std::size_t{1} << 50) == 0 && pthread_setattr_default_np(&huge) == 0;
  }
  ~NoNewThreads() { EXPECT_EQ(pthread_setattr_default_np(&usual_), 0); }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  pthread_attr_t usual_;
  bool ok_;
};

}  // namespace test
