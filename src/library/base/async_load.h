#pragma once

#include <cstddef>
#include <cstdint>

namespace ReZev {

/// A queued loading job: its header, then the packed parameters.
struct ASyncLoadJob {
  int slot_index;
  int running;
  int* waiter_done;  // Set to 1 when the job is deleted; null when nobody waits.
  int time_added;
  void (*function)(ASyncLoadJob* job);
};

/// The parameter area, directly after the header.
[[nodiscard]] inline unsigned char* ASyncLoadJobParameters(ASyncLoadJob* job) {
  return reinterpret_cast<unsigned char*>(job + 1);
}

constexpr int kASyncLoadWorkerCount = 32;
constexpr int kASyncLoadThreadCount = kASyncLoadWorkerCount + 1;  // The last one is the spare.
constexpr int kASyncLoadJobCapacity = 0x8000;
constexpr int kMainThreadRequestWords = 12;

/// A call that a loader thread hands to the main thread. The arguments are pointer-sized words.
struct MainThreadRequest {
  int (*function)(MainThreadRequest* request);
  int thread_index;
  int result;
  intptr_t words[kMainThreadRequestWords];
};

[[nodiscard]] int InitASyncLoad(uint32_t main_thread_id);
[[nodiscard]] int StartASyncLoadThreads(int processor_count);
/// Ends every loader thread, the spare included, and waits for them.
[[nodiscard]] int CloseASyncLoadThreads();
[[nodiscard]] int TermASyncLoad();
[[nodiscard]] int SetASyncLoadThreadCount(int count);
[[nodiscard]] int IsASyncLoadMainThread();
/// 1 on one of the loader threads, whose device work must be handed to the main thread.
[[nodiscard]] int IsASyncLoadThread();
[[nodiscard]] int GetASyncLoadJobCount();
/// 1 while the calling thread is inside job `index`, also when another job runs inside that one: a wait for that
/// job's handles would never end there.
[[nodiscard]] int IsASyncLoadJobRunningHere(int index);

/// Null (and logged) when the job cannot be allocated. The caller sets the function and packs the parameters.
[[nodiscard]] ASyncLoadJob* AllocASyncLoadJob(int parameter_bytes);
/// The job's slot index, which the caller passes to `AttachHandleASyncJob`; -1 when the queue is full (the job
/// stays with the caller). The job may run and be freed before this returns, so its fields are not read after.
[[nodiscard]] int AddASyncLoadJob(ASyncLoadJob* job);
/// -1 for an empty or out-of-range slot; -2 when `refuse_running` is set and the job runs; else 0.
[[nodiscard]] int DeleteASyncLoadJob(int index, int refuse_running);
/// Main thread only: returns once job `index` has finished.
[[nodiscard]] int RunASyncLoadJobNow(int index);
/// The same for a loader thread inside a job that needs another job's handle now: a job that no thread has taken yet
/// runs here at once, inside the calling one, since with every allowed worker busy (a single one on a machine with
/// one or two processors) nobody else would ever take it. 0 once it has run; -1 on any other thread, for an empty slot,
/// or for a job that a thread already runs (the caller waits for that one).
[[nodiscard]] int RunQueuedASyncLoadJobHere(int index);
/// Main thread only: returns once no job is queued or running but those the calling thread is inside, which end only
/// after it returns. Waits serving the main thread's requests and sleeping `sleep_milliseconds` between looks;
/// without loader threads the main thread runs the queued jobs itself. -1 off the main thread or before the set-up.
[[nodiscard]] int FinishASyncLoadJobs(int sleep_milliseconds);
/// From a loader thread: runs the request on the main thread and returns its result; -1 from any other thread.
[[nodiscard]] int RequestMainThreadCall(MainThreadRequest* request);
/// Main thread only: runs queued requests for about 2 ms and keeps enough workers awake.
[[nodiscard]] int ProcessMainThreadRequests();
[[nodiscard]] int WakeASyncLoadThread(int extra);

/// The global asynchronous-load setting that every loader reads; off by default.
[[nodiscard]] int GetASyncLoadEnabled();
[[nodiscard]] int SetASyncLoadEnabled(int flag);

/// The library's message step, which `RunASyncLoadJobNow` keeps running while it waits; installed by the library
/// start. It returns non-zero when the program must end.
using ASyncLoadMessageStep = int (*)();
void SetASyncLoadMessageStep(ASyncLoadMessageStep step);
/// Runs the installed message step once, for a caller that waits on the main thread. 0 on any other thread or
/// when none is installed; else the step's result.
[[nodiscard]] int RunASyncLoadMessageStep();

/// Parameter packing. A null `area` only measures: `offset` advances as it would.
void PackASyncParamInt(void* area, int* offset, int value);
void PackASyncParamInt64(void* area, int* offset, int64_t value);
/// A string of at most 32766 units, or null.
void PackASyncParamWideString(void* area, int* offset, const char16_t* text);
/// A block of at most 65533 bytes.
void PackASyncParamStruct(void* area, int* offset, const void* bytes, int size);
[[nodiscard]] int UnpackASyncParamInt(const void* area, int* offset);
[[nodiscard]] int64_t UnpackASyncParamInt64(const void* area, int* offset);
[[nodiscard]] const char16_t* UnpackASyncParamWideString(const void* area, int* offset);
[[nodiscard]] const void* UnpackASyncParamStruct(const void* area, int* offset);

}  // namespace ReZev
