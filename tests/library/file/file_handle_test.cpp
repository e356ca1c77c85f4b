#include "library/file/file_handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "support/files.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

namespace fs = std::filesystem;

// Serves the main thread's queue until the handle's pending step is over; false after ten seconds.
bool Settles(HandleValue handle) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsHandleASyncLoading(handle) == 1) {
    if (std::chrono::steady_clock::now() > limit) return false;
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
  return true;
}

TEST(FileHandles, WithAsynchronousLoadingOpensAndReadsRunOnALoaderThread) {
  test::TempFolder folder;
  const fs::path before = fs::current_path();
  fs::current_path(folder.Path());
  test::WriteFile("ten.bin", "0123456789");
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  ASSERT_EQ(InitFileAccess(), 0);

  const HandleValue handle = OpenFileForReadWide(u"ten.bin", 0, 1);
  ASSERT_NE(handle, 0);
  ASSERT_TRUE(Settles(handle));
  ASSERT_NE(LookupHandleNoLock(handle), nullptr);
  EXPECT_EQ(LookupHandleNoLock(handle)->async_result, 0);

  char out[16] = {};
  EXPECT_EQ(ReadFileHandleWide(handle, out, sizeof out, 1), 0);  // Queued.
  ASSERT_TRUE(Settles(handle));
  EXPECT_EQ(LookupHandleNoLock(handle)->async_result, 10);
  EXPECT_EQ(std::string(out), "0123456789");
  EXPECT_EQ(DeleteHandle(handle), 0);

  // A file that is not there: the handle comes back at once and is gone once its job has run.
  const HandleValue missing = OpenFileForReadWide((folder.Path() / "none.bin").u16string().c_str(), 0, 1);
  ASSERT_NE(missing, 0);
  ASSERT_TRUE(Settles(missing));
  EXPECT_EQ(LookupHandleNoLock(missing), nullptr);

  fs::current_path(before);
  EXPECT_EQ(TermFileAccess(), 0);
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

TEST(FileHandles, AReadOnTheMainThreadRunsAQueuedOpenAndRefusesTheHandleItsFailedOpenDeleted) {
  // No loader threads: each open stays queued until the read needs it.
  const ::test::HangGuard guard{std::chrono::seconds(20), "a read of a file whose open no loader thread takes"};
  test::TempFolder folder;
  test::WriteFile(folder.Path() / "ten.bin", "0123456789");
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(InitFileAccess(), 0);

  const HandleValue present = OpenFileForReadWide((folder.Path() / "ten.bin").u16string().c_str(), 0, 1);
  const HandleValue missing = OpenFileForReadWide((folder.Path() / "none.bin").u16string().c_str(), 0, 1);
  ASSERT_NE(present, 0);
  ASSERT_NE(missing, 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 2);
  char out[16] = {};
  EXPECT_EQ(ReadFileHandleWide(present, out, sizeof out, 0), 10);
  EXPECT_EQ(std::string(out), "0123456789");
  EXPECT_EQ(ReadFileHandleWide(missing, out, sizeof out, 0), -1);
  EXPECT_EQ(LookupHandleNoLock(missing), nullptr);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);

  // The queued open works on the absolute path, 1023 units at most: a longer one is refused, never opened cut short.
  std::u16string cut = folder.Path().u16string() + u"/";
  while (1023 - cut.size() > 200) cut += std::u16string(199, u'd') + u"/";
  cut += std::u16string(1023 - cut.size(), u'f');
  test::WriteFile(fs::path{cut}, "cut path");
  EXPECT_EQ(OpenFileForReadWide((cut + u"g").c_str(), 0, 1), 0);
  const HandleValue longest = OpenFileForReadWide(cut.c_str(), 0, 1);
  EXPECT_EQ(ReadFileHandleWide(longest, out, sizeof out, 0), 8) << "a path of 1023 units is opened";
  EXPECT_EQ(GetASyncLoadJobCount(), 0);

  EXPECT_EQ(DeleteHandle(longest), 0);
  EXPECT_EQ(DeleteHandle(present), 0);
  EXPECT_EQ(TermFileAccess(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

}  // namespace
}  // namespace ReZev
