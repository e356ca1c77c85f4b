// The asynchronous loader: 32 worker threads and a spare that runs one job on demand, a job table, and the
// queue of calls that workers hand to the main thread.
//
// Threads sleep only by suspending themselves and wake only when resumed; a resume that comes before the
// thread has suspended itself is told apart by its result and repeated or redirected.
#include "library/base/async_load.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"

namespace ReZev {
namespace {

constexpr int kSpareIndex = kASyncLoadWorkerCount;
constexpr int kRequestSliceMilliSeconds = 2;
constexpr int kSettleMilliSeconds = 16;
constexpr int kWorkerPriority = 1;  // Below normal.
constexpr int kSparePriority = 2;   // Normal.
constexpr int kResumeTries = 3;
constexpr uint16_t kMaximumField = 0xFFFF;

struct LoaderThread {
  ThreadRecord record;
  int exited;
  int in_job;
  int request_pending;
  int parked;
  int asleep;
  int asleep_since;
  ASyncLoadJob* current_job;
};

struct LoaderState {
  int set_up;
  uint32_t main_thread_id;
  TracedLock lock;
  int thread_count;
  int allowed;
  int allowed_preset;  // A count set before the start, applied by it.
  int has_preset;
  int running_count;
  int end;
  int threads_started;
  LoaderThread threads[kASyncLoadThreadCount];
  ASyncLoadJob* jobs[kASyncLoadJobCapacity];
  int queued;
  int high_water;  // Every slot from here up is free.
  int spare_job_index;
  int spare_has_job;
  MainThreadRequest* requests[kASyncLoadThreadCount];
  int request_count;
  int parked_count;
  ASyncLoadMessageStep message_step;
  int enabled;  // The setting that the loaders read: 1 while loads go to the loader threads.
};

LoaderState loader;
// Set while the main thread runs a job itself, there being no loader thread to hand it to: for that while the
// main thread counts as a loader thread, so that the job works on its own handle as it would on the spare.
std::atomic<int> job_on_main_thread{0};

// The jobs that the calling thread is inside, innermost first: a job that the main thread runs itself may run
// another one inside it.
struct JobRunningHere {
  int index;
  const JobRunningHere* outer;
};
thread_local const JobRunningHere* jobs_running_here = nullptr;

// Calls the job's function with the job marked as running on this thread for as long as it runs.
void CallJobFunction(ASyncLoadJob* job) {
  const JobRunningHere entry{job->slot_index, jobs_running_here};
  jobs_running_here = &entry;
  job->function(job);
  jobs_running_here = entry.outer;
}

class LoaderLock : public TracedLockScope {
 public:
  explicit LoaderLock(std::source_location where = std::source_location::current())
      : TracedLockScope{loader.lock, where} {}
};

[[nodiscard]] int IndexOfCurrentThread() {
  const uint32_t id = GetCurrentThreadIdApi();
  for (int i = 0; i < kASyncLoadThreadCount; ++i) {
    const LoaderThread& thread = loader.threads[i];
    if (thread.record.thread && thread.record.thread_id == id) return i;
  }
  return -1;
}

void FallAsleep(LoaderThread& thread) {
  thread.asleep = 1;
  thread.asleep_since = GetMilliSecondCounter();
  --loader.running_count;
}

// Under the lock. Among workers that are asleep in the middle of a job, the one with the oldest job; else the
// one asleep longest. -1 when none may be woken.
[[nodiscard]] int ChooseWorkerToWake() {
  int chosen = -1;
  for (int i = 0; i < kASyncLoadWorkerCount; ++i) {
    const LoaderThread& t = loader.threads[i];
    if (t.exited || !t.asleep || !t.in_job || t.request_pending || !t.current_job) continue;
    if (chosen < 0 || t.current_job->time_added < loader.threads[chosen].current_job->time_added) chosen = i;
  }
  if (chosen >= 0) return chosen;
  for (int i = 0; i < kASyncLoadWorkerCount; ++i) {
    const LoaderThread& t = loader.threads[i];
    if (t.exited || !t.asleep || t.request_pending || !t.record.thread) continue;
    if (chosen < 0 || t.asleep_since - loader.threads[chosen].asleep_since < 0) chosen = i;
  }
  return chosen;
}

// Under the lock: the job a worker should take, oldest first, the highest slot among equals.
[[nodiscard]] ASyncLoadJob* OldestWaitingJob() {
  ASyncLoadJob* oldest = nullptr;
  for (int slot = 0; slot < loader.high_water; ++slot) {
    ASyncLoadJob* job = loader.jobs[slot];
    if (job && !job->running && (!oldest || job->time_added - oldest->time_added <= 0)) oldest = job;
  }
  return oldest;
}

void RunJob(LoaderThread& thread, ASyncLoadJob* job, bool spare) {
  job->running = 1;
  thread.in_job = 1;
  thread.current_job = job;
  (void)TracedLockLeave(loader.lock);  // always 0
  CallJobFunction(job);
  (void)TracedLockEnter(loader.lock);            // always 0
  (void)DeleteASyncLoadJob(job->slot_index, 0);  // the slot is this job's own
  thread.in_job = 0;
  thread.current_job = nullptr;
  if (spare) loader.spare_has_job = 0;
}

void ASyncLoadThreadMain(ThreadRecord*, void* data) {
  LoaderThread& thread = *static_cast<LoaderThread*>(data);
  const bool spare = &thread - loader.threads == kSpareIndex;
  (void)TracedLockEnter(loader.lock);  // always 0
  while (!loader.end) {
    ASyncLoadJob* job = nullptr;
    if (spare && loader.spare_has_job) {
      job = loader.jobs[loader.spare_job_index];
    } else if (!spare && loader.high_water > 0) {
      job = OldestWaitingJob();
      if (!job) {
        // always 0
        (void)TracedLockLeave(loader.lock);
        (void)WakeASyncLoadThread(1);
        (void)TracedLockEnter(loader.lock);
      }
    }
    if (job) {
      RunJob(thread, job, spare);
      continue;
    }
    FallAsleep(thread);
    (void)TracedLockLeave(loader.lock);  // always 0
    SuspendCurrentThread();
    (void)TracedLockEnter(loader.lock);  // always 0
  }
  thread.exited = 1;
  --loader.running_count;
  (void)TracedLockLeave(loader.lock);  // always 0
}

[[nodiscard]] int ThreadsAwake() {
  int awake = 0;
  for (const LoaderThread& thread : loader.threads) awake += thread.record.thread && !thread.asleep && !thread.exited;
  return awake;
}

}  // namespace

int InitASyncLoad(uint32_t main_thread_id) {
  if (loader.set_up) return -1;
  (void)LogWriteUtf16(u"非同期読み込み処理の初期化...");
  loader.main_thread_id = main_thread_id;
  (void)TracedLockInit(loader.lock);  // always 0
  (void)LogWriteUtf16(u"成功\n");
  loader.set_up = 1;
  return 0;
}

int StartASyncLoadThreads(int processor_count) {
  loader.thread_count = kASyncLoadWorkerCount;
  if (loader.has_preset) {
    (void)SetASyncLoadThreadCount(loader.allowed_preset);  // always 0
  } else {
    loader.allowed = std::max(processor_count - 1, 1);
  }
  for (LoaderThread& thread : loader.threads) thread = LoaderThread{};
  loader.end = 0;
  loader.running_count = 0;
  for (int i = 0; i < kASyncLoadThreadCount; ++i) {
    LoaderThread& thread = loader.threads[i];
    thread.asleep = 1;
    thread.asleep_since = GetMilliSecondCounter();
    if (CreateThreadRecord(thread.record, ASyncLoadThreadMain, &thread) == -1) {
      loader.threads_started = 1;  // Those already made are ended by CloseASyncLoadThreads.
      return -1;
    }
    SetThreadRecordPriority(thread.record, i == kSpareIndex ? kSparePriority : kWorkerPriority);
  }
  loader.threads_started = 1;
  SleepMilliSeconds(kSettleMilliSeconds);
  return 0;
}

int CloseASyncLoadThreads() {
  if (!loader.threads_started) return 0;
  {
    LoaderLock hold;
    loader.end = 1;
  }
  for (int i = 0; i < kASyncLoadThreadCount; ++i) {
    LoaderThread& thread = loader.threads[i];
    if (!thread.record.thread) continue;
    for (;;) {
      {
        LoaderLock hold;
        if (thread.exited) break;
      }
      (void)ProcessMainThreadRequests();  // -1 only off the main thread, where nothing is served
      {
        LoaderLock hold;
        if (ThreadsAwake() == 0) {
          // The spare is never chosen by the wake step; it is woken by name.
          if (i == kSpareIndex && ResumeThreadRecord(thread.record) == 1) {
            thread.asleep = 0;
            ++loader.running_count;
          } else if (i != kSpareIndex) {
            (void)WakeASyncLoadThread(0);  // always 0
          }
        }
      }
      SleepMilliSeconds(1);
    }
    CloseThreadRecord(thread.record);
  }
  LoaderLock hold;
  loader.end = 0;
  loader.threads_started = 0;
  return 0;
}

int TermASyncLoad() {
  if (!loader.set_up) return -1;
  (void)TracedLockDelete(loader.lock);  // always 0
  loader.set_up = 0;
  return 0;
}

int SetASyncLoadThreadCount(int count) {
  if (!loader.set_up) {
    loader.allowed_preset = count;
    loader.has_preset = 1;
    return 0;
  }
  LoaderLock hold;
  loader.allowed = std::clamp(count, 1, kASyncLoadWorkerCount);
  loader.allowed_preset = loader.allowed;
  loader.has_preset = 1;
  return 0;
}

int IsASyncLoadMainThread() { return GetCurrentThreadIdApi() == loader.main_thread_id ? 1 : 0; }

int IsASyncLoadThread() {
  if (!loader.set_up) return 0;
  if (job_on_main_thread.load() && IsASyncLoadMainThread()) return 1;
  LoaderLock hold;
  return IndexOfCurrentThread() >= 0 ? 1 : 0;
}

int IsASyncLoadJobRunningHere(int index) {
  for (const JobRunningHere* entry = jobs_running_here; entry; entry = entry->outer) {
    if (entry->index == index) return 1;
  }
  return 0;
}

int GetASyncLoadJobCount() {
  if (!loader.set_up) return 0;
  LoaderLock hold;
  return loader.queued;
}

void SetASyncLoadMessageStep(ASyncLoadMessageStep step) { loader.message_step = step; }

int GetASyncLoadEnabled() { return loader.enabled != 0 ? 1 : 0; }

int SetASyncLoadEnabled(int flag) {
  loader.enabled = flag;
  return 0;
}

int RunASyncLoadMessageStep() {
  if (!loader.message_step || !IsASyncLoadMainThread()) return 0;
  return loader.message_step();
}

ASyncLoadJob* AllocASyncLoadJob(int parameter_bytes) {
  const size_t size = sizeof(ASyncLoadJob) + static_cast<size_t>(std::max(parameter_bytes, 0));
  auto* job = static_cast<ASyncLoadJob*>(MemAlloc(size));
  if (!job) {
    (void)LogPrintfUtf16(u"非同期読み込みデータを格納するメモリ領域 %dByte の確保に失敗しました",
                         static_cast<int>(size));
    return nullptr;
  }
  *job = ASyncLoadJob{};
  return job;
}

int AddASyncLoadJob(ASyncLoadJob* job) {
  if (!job) return -1;
  {
    LoaderLock hold;
    if (loader.queued < kASyncLoadJobCapacity) {
      int slot = loader.high_water;
      if (slot >= kASyncLoadJobCapacity)
        slot = static_cast<int>(std::find(loader.jobs, std::end(loader.jobs), nullptr) - loader.jobs);
      job->slot_index = slot;
      job->running = 0;
      job->waiter_done = nullptr;
      job->time_added = GetMilliSecondCounter();
      if (slot == loader.high_water) ++loader.high_water;
      loader.jobs[slot] = job;
      ++loader.queued;
      (void)WakeASyncLoadThread(0);  // always 0
      return slot;
    }
  }
  (void)LogWriteUtf16(u"非同期読み込みデータの数が許容量を越えました終了します\n");
  return -1;
}

int DeleteASyncLoadJob(int index, int refuse_running) {
  if (index < 0 || index >= kASyncLoadJobCapacity) return -1;
  LoaderLock hold;
  ASyncLoadJob* job = loader.jobs[index];
  if (!job) return -1;
  if (refuse_running && job->running) return -2;
  if (job->waiter_done) *job->waiter_done = 1;
  --loader.queued;
  if (index == loader.high_water - 1) {
    int mark = 0;
    if (loader.queued > 0) {
      for (mark = index; mark > 0 && !loader.jobs[mark - 1];) --mark;
    }
    loader.high_water = mark;
  }
  loader.jobs[index] = nullptr;
  MemFree(job);
  return 0;
}

int RunASyncLoadJobNow(int index) {
  if (!IsASyncLoadMainThread() || index < 0 || index >= kASyncLoadJobCapacity) return -1;
  LoaderThread& spare = loader.threads[kSpareIndex];
  for (bool waited = false;; waited = true) {
    LoaderLock hold;
    ASyncLoadJob* job = loader.jobs[index];
    // An empty slot after a wait below is the job that a worker took meanwhile and finished.
    if (!job) return waited ? 0 : -1;
    // A job that this thread is inside ends only after this call would have returned.
    if (job->running && IsASyncLoadJobRunningHere(index)) return -1;
    if (job->running) {
      int done = 0;
      job->waiter_done = &done;
      for (;;) {
        if (done) return 0;
        (void)TracedLockLeave(loader.lock);  // always 0
        (void)ProcessMainThreadRequests();   // -1 only off the main thread, where nothing is served
        SleepMilliSeconds(0);
        (void)TracedLockEnter(loader.lock);  // always 0
      }
    }
    if (spare.record.thread && (loader.spare_has_job || !spare.asleep)) {
      // The spare is still on the job that an outer call handed it (this call comes from that one's message
      // step). It takes one job at a time, so this one waits for it, unless a worker takes the job meanwhile.
      (void)TracedLockLeave(loader.lock);  // always 0
      (void)ProcessMainThreadRequests();   // -1 only off the main thread, where nothing is served
      SleepMilliSeconds(1);
      (void)TracedLockEnter(loader.lock);  // always 0
      continue;
    }
    job->running = 1;
    if (!spare.record.thread) {
      // No loader threads were started, so no thread could take the job: it runs here, as the spare would run it.
      (void)TracedLockLeave(loader.lock);  // always 0
      ++job_on_main_thread;
      CallJobFunction(job);
      --job_on_main_thread;
      (void)TracedLockEnter(loader.lock);  // always 0
      (void)DeleteASyncLoadJob(index, 0);  // the slot is this job's own while it runs
      return 0;
    }
    loader.spare_job_index = index;
    loader.spare_has_job = 1;
    spare.asleep = 0;
    ++loader.running_count;
    break;
  }
  while (ResumeThreadRecord(spare.record) != 1) {
  }
  for (;;) {
    {
      LoaderLock hold;
      if (!loader.spare_has_job && spare.asleep) return 0;
    }
    if (loader.message_step && loader.message_step() != 0) return 0;
    (void)ProcessMainThreadRequests();  // -1 only off the main thread, where nothing is served
    SleepMilliSeconds(1);
  }
}

int RunQueuedASyncLoadJobHere(int index) {
  if (!loader.set_up || index < 0 || index >= kASyncLoadJobCapacity) return -1;
  ASyncLoadJob* job = nullptr;
  {
    LoaderLock hold;
    job = loader.jobs[index];
    if (IndexOfCurrentThread() < 0 || !job || job->running) return -1;
    // Taken under the lock, so no worker, spare or run-now takes it too: a run-now waits for it like any other.
    job->running = 1;
  }
  CallJobFunction(job);
  (void)DeleteASyncLoadJob(index, 0);  // the slot is this job's own while it runs
  return 0;
}

int FinishASyncLoadJobs(int sleep_milliseconds) {
  if (!loader.set_up || !IsASyncLoadMainThread()) return -1;
  for (;;) {
    bool left = false;
    int to_run_here = -1;
    {
      LoaderLock hold;
      const bool no_threads = !loader.threads[kSpareIndex].record.thread;
      for (int slot = 0; slot < loader.high_water && to_run_here < 0; ++slot) {
        const ASyncLoadJob* job = loader.jobs[slot];
        if (!job || (job->running && IsASyncLoadJobRunningHere(slot))) continue;
        left = true;
        if (no_threads && !job->running) to_run_here = slot;
      }
    }
    if (!left) return 0;
    if (to_run_here >= 0) {
      (void)RunASyncLoadJobNow(to_run_here);  // runs it here; -1 only for a job that ended meanwhile
      continue;
    }
    (void)ProcessMainThreadRequests();  // always 0 here, on the main thread of a loader set up
    SleepMilliSeconds(sleep_milliseconds);
  }
}

int RequestMainThreadCall(MainThreadRequest* request) {
  // A job that the main thread runs itself is already where its request must run.
  if (request && job_on_main_thread.load() && IsASyncLoadMainThread()) {
    LoaderLock hold;  // as the message step runs requests
    return request->result = request->function(request);
  }
  (void)TracedLockEnter(loader.lock);  // always 0
  const int index = IndexOfCurrentThread();
  if (index < 0 || !request) {
    (void)TracedLockLeave(loader.lock);  // always 0
    (void)LogWriteUtf16(u"非同期読み込みスレッド以外からメインスレッドへの処理依頼が行われました\n");
    return -1;
  }
  LoaderThread& thread = loader.threads[index];
  request->result = 0;
  request->thread_index = index;
  loader.requests[loader.request_count++] = request;
  thread.request_pending = 1;
  (void)WakeASyncLoadThread(1);  // Always 0. Someone may take over the queue while this thread waits.
  FallAsleep(thread);
  thread.parked = 1;
  ++loader.parked_count;
  (void)TracedLockLeave(loader.lock);  // always 0
  SuspendCurrentThread();
  LoaderLock hold;
  return request->result;
}

int ProcessMainThreadRequests() {
  if (!loader.set_up || !IsASyncLoadMainThread()) return -1;
  LoaderLock hold;
  if (loader.request_count > 0) {
    const int start = GetMilliSecondCounter();
    int served = 0;
    for (; served < loader.request_count; ++served) {
      if (served > 0 && MilliSecondsBetween(start, GetMilliSecondCounter()) > kRequestSliceMilliSeconds) break;
      MainThreadRequest* request = loader.requests[served];
      request->result = request->function(request);
      loader.threads[request->thread_index].request_pending = 0;
      (void)WakeASyncLoadThread(0);  // always 0
    }
    std::copy(loader.requests + served, loader.requests + loader.request_count, loader.requests);
    loader.request_count -= served;
  }
  const int wanted = std::min(loader.allowed == 1 ? 1 : loader.allowed - 1, loader.queued);
  for (int missing = wanted - loader.running_count; loader.queued > 0 && missing > 0; --missing) {
    (void)WakeASyncLoadThread(0);  // always 0
  }
  return 0;
}

int WakeASyncLoadThread(int extra) {
  LoaderLock hold;
  for (LoaderThread& t : loader.threads) {
    if (t.exited || !t.asleep || !t.in_job || !t.parked || t.request_pending) continue;
    if (ResumeThreadRecord(t.record) != 1) continue;
    t.parked = 0;
    --loader.parked_count;
    t.asleep = 0;
    ++loader.running_count;
    break;
  }
  if (loader.running_count >= loader.allowed + extra) return 0;
  int last = -1;
  for (int tries = 0, attempts = 0; tries < kResumeTries && attempts < kResumeTries * kASyncLoadThreadCount;
       ++attempts) {
    const int chosen = ChooseWorkerToWake();
    if (chosen < 0) return 0;
    LoaderThread& t = loader.threads[chosen];
    if (ResumeThreadRecord(t.record) == 1) {
      t.asleep = 0;
      ++loader.running_count;
      return 0;
    }
    tries = chosen == last ? tries + 1 : 1;
    last = chosen;
  }
  return 0;
}

// The parameter area: ints as 4 bytes, 64-bit values as 8 (low word first), and strings and blocks after a
// 16-bit length that counts itself.

namespace {

void Put(void* area, int* offset, const void* bytes, size_t size) {
  if (area && size) std::memcpy(static_cast<unsigned char*>(area) + *offset, bytes, size);
  *offset += static_cast<int>(size);
}

void Get(const void* area, int* offset, void* bytes, size_t size) {
  std::memcpy(bytes, static_cast<const unsigned char*>(area) + *offset, size);
  *offset += static_cast<int>(size);
}

void PutLengthField(void* area, int* offset, size_t length) {
  const auto field = static_cast<uint16_t>(length);
  Put(area, offset, &field, sizeof field);
}

}  // namespace

void PackASyncParamInt(void* area, int* offset, int value) { Put(area, offset, &value, sizeof value); }

void PackASyncParamInt64(void* area, int* offset, int64_t value) { Put(area, offset, &value, sizeof value); }

void PackASyncParamWideString(void* area, int* offset, const char16_t* text) {
  if (!text) return PutLengthField(area, offset, sizeof(uint16_t));
  // A text too long for the length field is cut, so the fields after it stay where the reader expects them.
  constexpr size_t kMaximumUnits = (kMaximumField - sizeof(uint16_t)) / sizeof(char16_t) - 1;
  size_t units = 0;
  while (units < kMaximumUnits && text[units]) ++units;
  PutLengthField(area, offset, sizeof(uint16_t) + (units + 1) * sizeof(char16_t));
  Put(area, offset, text, units * sizeof(char16_t));
  constexpr char16_t kTerminator = 0;
  Put(area, offset, &kTerminator, sizeof kTerminator);
}

void PackASyncParamStruct(void* area, int* offset, const void* bytes, int size) {
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(size, 0)), kMaximumField - sizeof(uint16_t));
  PutLengthField(area, offset, sizeof(uint16_t) + count);
  Put(area, offset, bytes, count);
}

int UnpackASyncParamInt(const void* area, int* offset) {
  int value;
  Get(area, offset, &value, sizeof value);
  return value;
}

int64_t UnpackASyncParamInt64(const void* area, int* offset) {
  int64_t value;
  Get(area, offset, &value, sizeof value);
  return value;
}

const char16_t* UnpackASyncParamWideString(const void* area, int* offset) {
  uint16_t length;
  Get(area, offset, &length, sizeof length);
  const auto* text = reinterpret_cast<const char16_t*>(static_cast<const unsigned char*>(area) + *offset);
  *offset += length - static_cast<int>(sizeof length);
  return length <= sizeof length ? nullptr : text;
}

const void* UnpackASyncParamStruct(const void* area, int* offset) {
  uint16_t length;
  Get(area, offset, &length, sizeof length);
  const void* bytes = static_cast<const unsigned char*>(area) + *offset;
  *offset += length - static_cast<int>(sizeof length);
  return bytes;
}

}  // namespace ReZev
