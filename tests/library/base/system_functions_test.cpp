/*
 * Checks that the table of system functions fills itself on first use, and that the clock, text
 * and object-creation helpers give the expected results. The loading cases empty the table and
 * then make a library call, so a helper that does not load it first is caught. The table is one
 * global; the first test and the counter test need it unloaded when they begin. In the object test
 * a class factory and a loader job record what they saw in globals, which the test reads from the
 * main thread.
 */
#include "library/base/system_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/heap.h"
#include "library/base/traced_lock.h"
#include "library/text/char_code.h"
#include "platform/media/filter_interfaces.h"

namespace ReZev {
namespace {

TEST(SystemFunctions, LoadsOnFirstUseAndAgainAfterBeingFreed) {
  EXPECT_EQ(g_WinAPI.loaded, 0);
  EXPECT_NE(WinAPI().append_to_file, nullptr);
  EXPECT_EQ(g_WinAPI.loaded, 1);
  EXPECT_EQ(g_WinAPI.wide_functions_work, 1);
  EXPECT_EQ(FreeWinAPIFunctions(), 0);
  EXPECT_EQ(g_WinAPI.loaded, 0);
  // Freeing clears the slots along with the flag, so the next WinAPI() call has to fill them
  // again.
  EXPECT_EQ(g_WinAPI.append_to_file, nullptr);
  EXPECT_EQ(g_WinAPI.poll_sockets, nullptr);
  EXPECT_NE(WinAPI().poll_sockets, nullptr);
}

TEST(SystemFunctions, LocksThreadsClocksAndHeapMemoryLoadTheTableFirst) {
  // Any of these may be the first library call of the process.
  static TracedLock lock;
  // Order matters for the lock cases: the first sets up the lock that the next two enter and
  // leave, and it is deleted after the loop. The lock is static so that lambdas without captures
  // can use it.
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"TracedLockInit", [] { (void)TracedLockInit(lock); }},                    // always 0
      {"TracedLockEnter", [] { (void)TracedLockEnter(lock, "first.cpp", 1); }},  // always 0
      {"TracedLockLeave", [] { (void)TracedLockLeave(lock); }},                  // always 0
      {"CreateThreadRecord",
       [] {
         // The table is emptied only once no library thread is left, so the thread ends within the case.
         static std::atomic<bool> done{false};
         ThreadRecord record{};
         ASSERT_EQ(CreateThreadRecord(
                       record, [](ThreadRecord*, void*) { done = true; }, nullptr),
                   0);
         while (ResumeThreadRecord(record) == 0) SleepMilliSeconds(0);
         while (!done) SleepMilliSeconds(1);
         // The record is local to this lambda, so it is closed here, after the thread's function
         // has set its flag.
         CloseThreadRecord(record);
       }},
      {"GetCurrentThreadIdApi", [] { EXPECT_NE(GetCurrentThreadIdApi(), 0u); }},
      {"SleepMilliSeconds", [] { SleepMilliSeconds(0); }},
      {"GetMilliSecondCounter", [] { EXPECT_GE(GetMilliSecondCounter(), 0); }},
      {"GetMicroSecondCounter", [] { EXPECT_NE(GetMicroSecondCounter(), ~uint64_t{0}); }},
      {"GetLocalDateTime",
       [] {
         DATEINFO date{};
         EXPECT_EQ(GetLocalDateTime(&date), 0);
         EXPECT_GE(date.Year, 2000);
       }},
      {"SetDefaultCharCodes", [] { SetDefaultCharCodes(); }},  // The first choice asks for the code page.
      {"GetCurrentDirWide",
       [] {
         char16_t folder[1024];
         (void)GetCurrentDirWide(folder, sizeof folder);  // returns the buffer
         EXPECT_EQ(folder[0], u'/');
       }},
      {"SysMemReserve",
       [] {
         SysMemInfo memory{};
         ASSERT_EQ(SysMemReserve(nullptr, &memory, 100), 0);
         EXPECT_GE(SysMemGetSize(nullptr, &memory), 100u);
         (void)FreeWinAPIFunctions();  // always 0
         // The table is empty again at this point, so the loop's check that it is loaded
         // afterwards covers the release and not just the reserve.
         SysMemRelease(nullptr, &memory);
       }},
  };
  for (const auto& [name, call] : cases) {
    (void)FreeWinAPIFunctions();  // always 0
    call();
    EXPECT_EQ(g_WinAPI.loaded, 1) << name;
  }
  (void)TracedLockDelete(lock);  // always 0
}

TEST(SystemFunctions, ThePerfCounterLoadsNothingAndAMissingClockReadsAsFailure) {
  EXPECT_EQ(GetPerfCounter(), 0u);  // the table is not loaded yet
  EXPECT_EQ(g_WinAPI.loaded, 0);
  const int milliseconds = GetMilliSecondCounter();
  // The counter is read after the milliseconds, so it may be one tick ahead but not behind. The
  // mask keeps 31 bits, which also carries the difference over a wrap: 0 read after 0x7FFFFFFF
  // gives 1.
  EXPECT_LE((GetPerfCounter() - static_cast<uint64_t>(milliseconds)) & 0x7FFFFFFF, 1u);  // the millisecond clock
  // A system without the clocks: the slots stay empty even after loading again.
  g_WinAPI.monotonic_milliseconds = nullptr;
  g_WinAPI.monotonic_nanoseconds = nullptr;
  EXPECT_EQ(GetMilliSecondCounter(), -1);
  EXPECT_EQ(GetMicroSecondCounter(), ~uint64_t{0});
  EXPECT_EQ(GetPerfCounter(), 0u);
}

TEST(SystemFunctions, BoundedCopyAlwaysTerminates) {
  struct Case {
    const char16_t* source;
    int count;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"abcdef", 4, u"abc"},  // Cut to count - 1 units and terminated.
      {u"ab", 8, u"ab"},
      {u"abc", 1, u""},
  };
  for (const Case& c : cases) {
    char16_t buffer[8];
    // The filler makes a missing terminator show up as extra units in the text.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(WinLstrcpynW(buffer, c.source, c.count), buffer);
    EXPECT_EQ(std::u16string{buffer}, c.expected) << c.count;
  }
  char16_t untouched[2] = {u'#', u'\0'};
  (void)WinLstrcpynW(untouched, u"abc", 0);  // what it wrote is read below
  // A count of 0 leaves no room even for the terminator, so nothing may be written.
  EXPECT_EQ(untouched[0], u'#');
}

TEST(SystemFunctions, WideTextHelpersWorkWithoutTheSystem) {
  EXPECT_EQ(WinLstrlenW(u"日本語"), 3);
  EXPECT_LT(WinLstrcmpW(u"abc", u"abd"), 0);
  EXPECT_EQ(WinLstrcmpW(u"abc", u"abc"), 0);
  EXPECT_GT(WinLstrcmpW(u"abcd", u"abc"), 0);
  char16_t copy[8];
  EXPECT_EQ(std::u16string{WinLstrcpyW(copy, u"copy")}, u"copy");
  char16_t text[] = u"MiXeD Ä TEXT";
  // The first seven units are "MiXeD Ä": the Ä lies inside the range and stays as it is because it
  // is not ASCII, while TEXT stays because it lies outside.
  EXPECT_EQ(WinCharLowerBuffW(text, 7), 7);
  EXPECT_EQ(std::u16string{text}, u"mixed Ä TEXT");  // Only ASCII letters, only the first seven units.
}

// Every byte of both identifiers differs, so a word packed or rebuilt wrongly names another class or interface.
constexpr platform::CLSID kTestClass = platform::MakeGuid("01234567-89AB-CDEF-1032-547698BADCFE");
constexpr platform::IID kTestInterface = platform::MakeGuid("FEDCBA98-7654-3210-EFCD-AB8967452301");

struct MadeObject {
  std::atomic<int> made{0};
  std::atomic<bool> on_main_thread{false};
  platform::D_IUnknown* outer = nullptr;
} made_object;
// Its address stands for the made object; the tests compare the pointer and never call through it.
int object_token = 0;

// The interface is checked before anything is recorded, so a refused request leaves the count
// alone.
platform::HRESULT MakeTestObject(platform::D_IUnknown* outer, const platform::IID& iid, void** out) {
  if (!(iid == kTestInterface)) return platform::E_NOINTERFACE;
  ++made_object.made;
  made_object.on_main_thread = IsASyncLoadMainThread() != 0;
  made_object.outer = outer;
  *out = &object_token;
  return platform::S_FALSE;  // A success code other than 0, to see it come back unchanged.
}

// The object pointer is not atomic: the loader thread fills it before it sets done, and the test
// reads it after seeing done.
struct WorkerAsk {
  std::atomic<int> result{0};
  std::atomic<bool> done{false};
  void* object = nullptr;
} worker_ask;

void AskFromWorker(ASyncLoadJob*) {
  // The outer pointer is just a recognisable address, to show that the argument reaches the
  // factory on the other thread unchanged.
  worker_ask.result = WinCoCreateInstanceASync(kTestClass, reinterpret_cast<platform::D_IUnknown*>(&worker_ask), 1,
                                               kTestInterface, &worker_ask.object, 1);
  worker_ask.done = true;
}

TEST(SystemFunctions, ObjectsAreMadeAtOnceOrOnTheMainThreadForALoaderThread) {
  ASSERT_TRUE(platform::RegisterClassFactory(kTestClass, MakeTestObject));
  // The thread named here becomes the main thread, so this test must serve the queued requests
  // itself.
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);

  void* object = nullptr;
  EXPECT_EQ(WinCoCreateInstanceASync(kTestClass, nullptr, 1, kTestInterface, &object, 0), platform::S_FALSE);
  EXPECT_EQ(object, &object_token);
  EXPECT_EQ(made_object.made, 1);
  EXPECT_EQ(WinCoCreateInstanceASync(kTestClass, nullptr, 1, platform::IID_IUnknown, &object, 0),
            platform::E_NOINTERFACE);
  // Not a loader thread: nobody would serve the request.
  EXPECT_EQ(WinCoCreateInstanceASync(kTestClass, nullptr, 1, kTestInterface, &object, 1), -1);
  EXPECT_EQ(made_object.made, 1);

  ASyncLoadJob* job = AllocASyncLoadJob(0);
  ASSERT_NE(job, nullptr);
  job->function = AskFromWorker;
  ASSERT_GE(AddASyncLoadJob(job), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loader thread waits for its request to be served here, so a loop that only slept would run
  // into the time limit.
  while (!worker_ask.done) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
  EXPECT_EQ(worker_ask.result, platform::S_FALSE);
  EXPECT_EQ(worker_ask.object, &object_token);
  EXPECT_EQ(made_object.made, 2);
  EXPECT_TRUE(made_object.on_main_thread);
  EXPECT_EQ(made_object.outer, reinterpret_cast<platform::D_IUnknown*>(&worker_ask));

  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
  // A null factory takes the class out again, so that the registration does not outlive the test.
  EXPECT_TRUE(platform::RegisterClassFactory(kTestClass, nullptr));
}

}  // namespace
}  // namespace ReZev
