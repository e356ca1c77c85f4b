// Running one job on a loader thread of the library's own while the main thread serves what the job hands it.
#pragma once

#include <gtest/gtest.h>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"

namespace test {

/// Starts one loader thread, runs `function` on it as a job, serves the main thread's requests until `done` is
/// true, and ends the loader again.
template <class Done>
::testing::AssertionResult RunOnALoaderThread(void (*function)(ReZev::ASyncLoadJob*), const Done& done) {
  using namespace ReZev;
  if (InitASyncLoad(GetCurrentThreadIdApi()) != 0) return ::testing::AssertionFailure() << "no loader";
  if (StartASyncLoadThreads(1) != 0) return ::testing::AssertionFailure() << "no loader thread";
  ASyncLoadJob* job = AllocASyncLoadJob(0);
  if (job == nullptr) return ::testing::AssertionFailure() << "no job";
  job->function = function;
  if (AddASyncLoadJob(job) < 0) return ::testing::AssertionFailure() << "the job was not taken";
  while (!done) (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
  if (CloseASyncLoadThreads() != 0 || TermASyncLoad() != 0) return ::testing::AssertionFailure() << "no clean end";
  return ::testing::AssertionSuccess();
}

}  // namespace test
