/*
 * Answers byte-range reads for a downstream parser, with the range carried in sample times. A
 * queued read passes through the work list, is completed on the worker thread and waits in the
 * done list until the pin collects it; synchronous reads run the same request code on the caller's
 * thread. One mutex guards both lists, the flags and the count of reads in progress, while the
 * stream's own lock keeps a seek and its read together. A flush hands waiting requests back unread
 * and refuses new ones until it is ended.
 */
#include "library/movie/async_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "library/base/clock.h"

namespace ReZev {
namespace {

constexpr REFERENCE_TIME kUnitsPerByte = 10000000;  // Byte positions travel in sample times, times 10^7.
// The stream's constructor also stores this for a rate of 0, so the division in ReadBytes cannot
// meet a zero divisor.
constexpr uint32_t kNoPacing = 0xFFFFFFFF;
constexpr HRESULT kStreamDiscontinuity = 0x00040000;

[[nodiscard]] uint32_t NowMs() { return static_cast<uint32_t>(GetMilliSecondCounter()); }

/// A new reader allocator through its allocator interface, or null with the reason in `result`. It is for a
/// downstream filter whose allocator cannot take the stream's alignment: it waits for free buffers and tells
/// listeners of released ones.
[[nodiscard]] D_IMemAllocator* MakeReaderAllocator(HRESULT* result) {
  *result = S_OK;
  // The constructor reports its own failure through `result`, so a non-null pointer is not yet a
  // usable allocator.
  auto* allocator = new (std::nothrow) D_CCountedMemAllocator(result, true, true);
  if (!allocator) {
    *result = E_OUTOFMEMORY;
    return nullptr;
  }
  if (Failed(*result)) {
    delete allocator;
    return nullptr;
  }
  void* as_allocator = nullptr;
  // A reference is held across the query. If the query succeeds, its reference keeps the object
  // alive after the release below; if it fails, that release drops the last one, so the failure
  // branch must not delete the allocator again.
  allocator->InnerAddRef();
  const HRESULT asked = allocator->InnerQueryInterface(IID_IMemAllocator, &as_allocator);
  allocator->InnerRelease();
  if (Failed(asked) || !as_allocator) {
    *result = E_NOINTERFACE;
    return nullptr;
  }
  return static_cast<D_IMemAllocator*>(as_allocator);
}

/// A thread that could not be made, as a result code: the system's error number in the Win32 facility.
[[nodiscard]] HRESULT ThreadFailure(const std::system_error& error) {
  // Error 11, for example, becomes 0x8007000B. Zero and negative codes pass through as they are.
  const int code = error.code().value();
  return code <= 0 ? static_cast<HRESULT>(code)
                   : static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFF));
}

}  // namespace

// ---- Memory stream ----

D_CMemStream::D_CMemStream(const uint8_t* data, int64_t size, uint32_t rate)
    : data_(data), size_(size), rate_(rate == 0 ? kNoPacing : rate), start_ms_(NowMs()) {}

// The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes. The data is not
// copied, so it must outlive the stream. Null means out of memory.
D_CMemStream* CreateMemStream(const uint8_t* data, uint32_t size_low, uint32_t size_high, uint32_t rate) {
  const auto size = static_cast<int64_t>((uint64_t{size_high} << 32) | size_low);
  return new (std::nothrow) D_CMemStream(data, size, rate);
}

// The position just past the last byte is accepted; a read from there returns 0 bytes.
HRESULT D_CMemStream::SetPointer(int64_t position) {
  D_CLockHolder hold{lock_};
  if (position < 0 || position > size_) return S_FALSE;
  position_ = position;
  return S_OK;
}

// CompleteRequest already holds this lock through LockStream when it calls SetPointer and
// ReadBytes, so the lock has to be one that its owning thread can take again.
HRESULT D_CMemStream::ReadBytes(uint8_t* buffer, int32_t count, bool, int32_t* read) {
  D_CLockHolder hold{lock_};
  // Only what is there is read, and reported: a negative count reads nothing.
  const int64_t available = size_ - position_;
  // With 100 bytes in all, the pointer at 90 and a count of 20, n is 10. Taking the minimum in 64
  // bits before the cast keeps a large remainder from being cut down to a wrong count.
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(available, 0)));
  if (rate_ != kNoPacing) {
    // Pacing measures the end position against the time since the stream was made, not since the
    // last read. At 100 bytes per millisecond, a read ending at byte 5000 is due after 50 ms; if
    // 20 ms have passed, it sleeps for 30. The lock stays held meanwhile, so other readers of this
    // stream wait too.
    const uint32_t needed = static_cast<uint32_t>(position_ + n) / rate_;
    const auto elapsed = static_cast<uint32_t>(MilliSecondsSince(static_cast<int>(start_ms_)));
    if (elapsed < needed) std::this_thread::sleep_for(std::chrono::milliseconds(needed - elapsed));
  }
  if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  *read = n;
  return S_OK;
}

// The return value is the full size, while `available` tells how much the pacing has released so
// far: at 100 bytes per millisecond, after 30 ms, 3000 of 10000 bytes.
int64_t D_CMemStream::TotalSize(int64_t* available) {
  if (available) {
    const uint64_t paced = static_cast<uint64_t>(MilliSecondsSince(static_cast<int>(start_ms_))) * rate_;
    *available = std::min<int64_t>(size_, static_cast<int64_t>(std::min<uint64_t>(paced, INT64_MAX)));
  }
  return size_;
}

// ---- Requests and the worker ----

HRESULT D_CAsyncReadRequest::CompleteRequest() {
  // The stream has a single pointer shared by the worker and synchronous callers. Without the lock
  // around both steps, another request could move the pointer between this seek and this read.
  stream->LockStream();
  result = stream->SetPointer(position);
  if (result == S_OK) {
    int32_t read = 0;
    // A discontinuity is a success code, so without a sample to mark it still goes through the
    // length check below.
    result = stream->ReadBytes(buffer, length, aligned, &read);
    if (result == kStreamDiscontinuity && sample) {
      (void)sample->SetDiscontinuity(1);  // Records a flag or a time of the sample in hand, which cannot fail.
      result = S_OK;
    }
    if (Succeeded(result)) {
      // Asking for 20 bytes and getting 10 leaves length 10 and S_FALSE. WaitNext later uses that
      // shortened length to tell the end of the stream from a read that fell short.
      if (read != length) {
        length = read;
        result = S_FALSE;
      } else {
        result = S_OK;
      }
    }
  }
  stream->UnlockStream();
  return result;
}

D_CAsyncReadWorker::~D_CAsyncReadWorker() {
  (void)WorkerBeginFlush();  // Ending: no one is left to hear of a failure.
  // The flush has emptied the work list and waited for the read in progress, so after the join
  // nothing can add to the done list and the deletes below cover what is left. The samples the
  // requests point to are not released.
  StopWorker();
  for (auto* request : done_) delete request;
}

// Position, length and buffer address must each be a multiple of the stream's alignment, which
// must not be 0. With an alignment of 512, position 1024 passes and position 1000 fails, leaving a
// remainder of 488. The memory stream's alignment of 1 accepts everything.
bool D_CAsyncReadWorker::Misaligned(int64_t position, int32_t length, const uint8_t* buffer) const {
  const int32_t alignment = stream_->Alignment();
  return position % alignment != 0 || length % alignment != 0 ||
         reinterpret_cast<uintptr_t>(buffer) % static_cast<uintptr_t>(alignment) != 0;
}

HRESULT D_CAsyncReadWorker::QueueRequest(int64_t position, int32_t length, bool aligned, uint8_t* buffer,
                                         D_IMediaSample* sample, uintptr_t user) {
  if (aligned && Misaligned(position, length, buffer)) return VFW_E_BADALIGN;
  auto* request = new (std::nothrow) D_CAsyncReadRequest{stream_, position, aligned, length, buffer, sample, user};
  if (!request) return E_OUTOFMEMORY;
  // The request is allocated before the lock is taken, to keep the locked part short. Once PutWork
  // returns S_OK the lists own the request, and the worker may take it as soon as the lock is
  // released.
  std::lock_guard lock{mutex_};
  const HRESULT put = PutWork(request);
  if (put != S_OK) delete request;
  return put;
}

HRESULT D_CAsyncReadWorker::PutWork(D_CAsyncReadRequest* request) {
  if (flushing_) return VFW_E_WRONG_STATE;
  // Pushing before the thread exists is fine because the caller holds the mutex: a new thread
  // blocks on it until the list is settled. If no thread can be started, the push is undone and
  // QueueRequest deletes the request.
  work_.push_back(request);
  if (const HRESULT started = StartWorker(); started != S_OK) {
    work_.pop_back();
    return started;
  }
  work_changed_.notify_one();
  return S_OK;
}

HRESULT D_CAsyncReadWorker::StartWorker() {
  if (thread_.joinable()) return S_OK;
  // Cleared before the thread starts; left set by an earlier StopWorker, it would make the new
  // thread return at once.
  stopping_ = false;
  try {
    thread_ = std::thread{[this] { WorkerThread(); }};
  } catch (const std::system_error& error) {
    return ThreadFailure(error);
  }
  return S_OK;
}

// The caller holds the mutex and has checked that the list is not empty. The same holds for
// TakeDone.
D_CAsyncReadRequest* D_CAsyncReadWorker::TakeWork() {
  D_CAsyncReadRequest* request = work_.front();
  work_.pop_front();
  return request;
}

D_CAsyncReadRequest* D_CAsyncReadWorker::TakeDone() {
  D_CAsyncReadRequest* request = done_.front();
  done_.pop_front();
  return request;
}

void D_CAsyncReadWorker::WorkerThread() {
  std::unique_lock lock{mutex_};
  for (;;) {
    // Stopping wins over waiting work: requests still in the list are left there, which is why the
    // destructor flushes first.
    work_changed_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (stopping_) return;
    D_CAsyncReadRequest* request = TakeWork();
    // While being read, a request is in neither list. This count stands in for it, so that a flush
    // or a waiting caller does not take the worker for idle.
    ++outstanding_;
    lock.unlock();
    (void)request->CompleteRequest();  // Its result stays in the request. No list lock is held while reading.
    lock.lock();
    done_.push_back(request);
    --outstanding_;
    // Both WaitNext callers and a flush wait on this condition, so waking just one might wake the
    // wrong one.
    done_changed_.notify_all();
  }
}

void D_CAsyncReadWorker::StopWorker() {
  {
    // Setting the flag under the mutex keeps the worker from missing the wake-up between testing
    // its condition and going to sleep. The join comes after the unlock because the worker needs
    // the mutex to finish.
    std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  work_changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread{};
}

// Hands back finished requests in the order they were completed. On a timeout `sample` is null and
// the other outputs are untouched; a request that failed still returns its sample and user value,
// so the caller can tell which one it was.
HRESULT D_CAsyncReadWorker::WaitNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user, int32_t* read) {
  if (!sample || !user || !read) return E_POINTER;
  *sample = nullptr;
  std::unique_lock lock{mutex_};
  const auto ready = [this] { return !done_.empty() || (flushing_ && outstanding_ == 0 && work_.empty()); };
  if (timeout_ms == 0xFFFFFFFF) {
    done_changed_.wait(lock, ready);
  } else if (!done_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return VFW_E_TIMEOUT;
  }
  if (done_.empty()) return VFW_E_WRONG_STATE;  // A flush with nothing left to hand back.
  D_CAsyncReadRequest* request = TakeDone();
  // The request is out of the lists and belongs to this call alone, so the stream can be asked for
  // its size without holding up the worker.
  lock.unlock();

  HRESULT result = request->result;
  // In a stream of 100 bytes, a request at 90 that got 10 ends at 100 and counts as S_OK; one that
  // got 5 ends at 95 and becomes E_FAIL.
  if (result == S_FALSE) {
    // A short read is whole when it reached the end of the stream.
    result = request->position + request->length == stream_->TotalSize(nullptr) ? S_OK : E_FAIL;
  }
  *read = request->length;
  *sample = request->sample;
  *user = request->user;
  delete request;
  return result;
}

// Reads on the caller's thread without touching the lists. A misaligned range is not refused here,
// as it is in ReadAlignedNow, but passed to the stream with its aligned flag off.
HRESULT D_CAsyncReadWorker::ReadNow(int64_t position, int32_t length, uint8_t* buffer) {
  if (length < 0) return E_INVALIDARG;
  if (!Misaligned(position, length, buffer)) {
    int32_t read = 0;
    return ReadAlignedNow(position, length, buffer, &read, nullptr);
  }
  D_CAsyncReadRequest request{stream_, position, false, length, buffer, nullptr, 0};
  return request.CompleteRequest();
}

HRESULT D_CAsyncReadWorker::ReadAlignedNow(int64_t position, int32_t length, uint8_t* buffer, int32_t* read,
                                           D_IMediaSample* sample) {
  if (!read) return E_POINTER;
  if (length < 0) return E_INVALIDARG;
  if (Misaligned(position, length, buffer)) return VFW_E_BADALIGN;
  D_CAsyncReadRequest request{stream_, position, true, length, buffer, sample, 0};
  const HRESULT result = request.CompleteRequest();
  *read = request.length;
  return result;
}

HRESULT D_CAsyncReadWorker::WorkerBeginFlush() {
  // After this returns, no request is waiting or being read, but the done list may still hold
  // answers to collect. The flag stays set until WorkerEndFlush, and PutWork refuses requests
  // meanwhile.
  std::unique_lock lock{mutex_};
  flushing_ = true;
  // Requests not yet taken come back unread, with VFW_E_TIMEOUT.
  while (!work_.empty()) {
    done_.push_back(work_.front());
    work_.pop_front();
  }
  done_changed_.notify_all();
  // The wait gives up the mutex, which the worker needs to put its current request on the done
  // list.
  done_changed_.wait(lock, [this] { return outstanding_ == 0; });
  done_changed_.notify_all();
  return S_OK;
}

HRESULT D_CAsyncReadWorker::WorkerEndFlush() {
  std::lock_guard lock{mutex_};
  flushing_ = false;
  return S_OK;
}

// ---- Output pin ----

D_CAsyncOutputPin::D_CAsyncOutputPin(D_CAsyncReader* reader, D_CAsyncReadWorker* worker)
    : D_CBasePin(reader, &reader->ReaderLock(), u"Output", PINDIR_OUTPUT), reader_(reader), worker_(worker) {}

HRESULT D_CAsyncOutputPin::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IAsyncReader) {
    // Remembers that the peer asked for the pull interface. VetPeer clears the flag at the start
    // of an attempt, the peer's query during ReceiveConnection sets it, and FinishConnection fails
    // without it, so a peer that cannot pull is not left connected.
    queried_ = true;
    return GetInterface(static_cast<D_IAsyncReader*>(this), out);
  }
  return D_CBasePin::InnerQueryInterface(iid, out);
}

HRESULT D_CAsyncOutputPin::VetPeer(D_IPin* peer) {
  queried_ = false;
  return VetDirection(peer);
}

HRESULT D_CAsyncOutputPin::ReleaseConnection() {
  queried_ = false;
  return S_OK;
}

HRESULT D_CAsyncOutputPin::FinishConnection(D_IPin*) { return queried_ ? S_OK : E_FAIL; }

// The major type must match. A reader whose own subtype is GUID_NULL takes any subtype. A mismatch
// gives S_FALSE, which is a success code, so callers must compare with S_OK.
HRESULT D_CAsyncOutputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  D_CLockHolder hold{*lock_};
  const AM_MEDIA_TYPE& own = reader_->ReaderType();
  if (!(type->majortype == own.majortype)) return S_FALSE;
  if (!(own.subtype == GUID_NULL) && !(type->subtype == own.subtype)) return S_FALSE;
  return S_OK;
}

HRESULT D_CAsyncOutputPin::ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!out) return E_POINTER;
  if (!reader_) return E_UNEXPECTED;
  // The record must be initialised on entry: whatever format block it holds is freed before the
  // copy goes in.
  ReleaseMediaTypeContents(*out);
  return DuplicateMediaType(*out, reader_->ReaderType());
}

HRESULT D_CAsyncOutputPin::Deactivate() {
  runtime_error_ = false;
  return S_OK;
}

// Goes through the reader's virtual ConnectOutput, so a derived reader can step in. The default
// comes back by BaseConnect, which names the base class's Connect and so does not end up here
// again.
HRESULT D_CAsyncOutputPin::Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  return reader_->ConnectOutput(peer, type);
}

HRESULT D_CAsyncOutputPin::QueryId(char16_t** out) { return CopyWideToTaskMemory(name_, out); }

HRESULT D_CAsyncOutputPin::RequestAllocator(D_IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                            D_IMemAllocator** actual) {
  if (!preferred || !properties || !actual) return E_POINTER;
  const int32_t alignment = worker_->Stream()->Alignment();
  ALLOCATOR_PROPERTIES request = *properties;
  // With a stream alignment of 512, a request for 1 is raised to 512 and one for 1024 is kept. The
  // caller's own record is not changed.
  if (request.cbAlign == 0 || request.cbAlign % alignment != 0) request.cbAlign = alignment;
  ALLOCATOR_PROPERTIES granted{};
  // Success is not enough: an allocator may grant something other than what was asked, so the
  // granted alignment is tested as well. The extra reference is the caller's.
  if (Succeeded(preferred->SetProperties(&request, &granted)) && granted.cbAlign % alignment == 0) {
    preferred->AddRef();
    *actual = preferred;
    return S_OK;
  }
  HRESULT result = S_OK;
  D_IMemAllocator* own = MakeReaderAllocator(&result);
  if (!own) return result;
  result = own->SetProperties(&request, &granted);
  if (Succeeded(result) && granted.cbAlign % alignment == 0) {
    *actual = own;
    return S_OK;
  }
  own->Release();
  // An allocator that accepted the properties but granted an unsuitable alignment has a success
  // code in `result`, which must not be returned without an allocator.
  return Failed(result) ? result : VFW_E_BADALIGN;
}

// Turns the sample's times into bytes: a start of 5120000000 is byte 512. The end may pass the
// stream's size up to the next aligned position, since aligned reads need whole blocks; the read
// then comes back short.
HRESULT D_CAsyncOutputPin::ByteRange(D_IMediaSample* sample, int64_t* position, int32_t* length, uint8_t** buffer) {
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  if (Failed(timed)) return timed;
  *position = start / kUnitsPerByte;
  const int64_t wanted = (stop - start) / kUnitsPerByte;
  // A range before its start, or longer than a buffer can be, is refused rather than read.
  if (*position < 0 || wanted < 0 || wanted > sample->GetSize()) return E_INVALIDARG;
  *length = static_cast<int32_t>(wanted);
  int64_t available = 0;
  const int64_t total = worker_->Stream()->TotalSize(&available);
  if (*position + *length > total) {
    const int32_t alignment = worker_->Stream()->Alignment();
    // For 1000 bytes and an alignment of 512 this is 1511 / 512 * 512 = 1024. A request for 1024
    // bytes at 512 would end at 1536, so it is cut to 512 bytes and the sample's stop time is
    // moved to match.
    const int64_t aligned_end = (total + alignment - 1) / alignment * alignment;
    if (*position + *length > aligned_end) {
      if (aligned_end < *position) return E_INVALIDARG;
      REFERENCE_TIME new_stop = aligned_end * kUnitsPerByte;
      (void)sample->SetTime(&start, &new_stop);  // Records a flag or a time of the sample in hand, which cannot fail.
      *length = static_cast<int32_t>(aligned_end - *position);
    }
  }
  return sample->GetPointer(buffer);
}

HRESULT D_CAsyncOutputPin::Request(D_IMediaSample* sample, uintptr_t user) {
  if (!sample) return E_POINTER;
  int64_t position = 0;
  int32_t length = 0;
  uint8_t* buffer = nullptr;
  const HRESULT result = ByteRange(sample, &position, &length, &buffer);
  if (Failed(result)) return result;
  return worker_->QueueRequest(position, length, true, buffer, sample, user);
}

HRESULT D_CAsyncOutputPin::WaitForNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user) {
  if (!sample) return E_POINTER;
  int32_t read = 0;
  const HRESULT result = worker_->WaitNext(timeout_ms, sample, user, &read);
  // The result is tested first because a null `user` makes WaitNext return before it has written
  // `sample`.
  if (Succeeded(result) && *sample)
    (void)(*sample)->SetActualDataLength(read);  // At most the length asked, which fits.
  return result;
}

// A short read gives S_FALSE here even at the end of the stream, where WaitForNext would give
// S_OK. If the read is refused for its alignment, the sample's data length is set to 0.
HRESULT D_CAsyncOutputPin::SyncReadAligned(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  int64_t position = 0;
  int32_t length = 0;
  uint8_t* buffer = nullptr;
  HRESULT result = ByteRange(sample, &position, &length, &buffer);
  if (Failed(result)) return result;
  int32_t read = 0;
  result = worker_->ReadAlignedNow(position, length, buffer, &read, sample);
  (void)sample->SetActualDataLength(read);  // At most the length asked, which fits.
  return result;
}

HRESULT D_CAsyncOutputPin::SyncRead(int64_t position, int32_t length, uint8_t* buffer) {
  return worker_->ReadNow(position, length, buffer);
}

HRESULT D_CAsyncOutputPin::Length(int64_t* total, int64_t* available) {
  if (!total) return E_POINTER;
  *total = worker_->Stream()->TotalSize(available);
  return S_OK;
}

// ---- Reader filters ----

D_CAsyncReader::D_CAsyncReader(D_IUnknown* outer, D_CAsyncStream* stream, const CLSID& clsid)
    : D_CBaseFilter(outer, &filter_lock_, clsid), worker_(stream), output_(this, &worker_) {}

// Members are destroyed in reverse order, so the pin goes before the worker it points to. The
// worker's destructor waits for a read in progress, so the stream must still exist at this point.
D_CAsyncReader::~D_CAsyncReader() = default;

// `result` is written on failure and otherwise left alone, so the caller must set it to a success
// code beforehand.
D_CMemReader::D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE& type, HRESULT* result)
    : D_CAsyncReader(nullptr, stream) {
  if (Failed(DuplicateMediaType(media_type_.type, type)) && result) *result = E_OUTOFMEMORY;
}

// A reader is returned even when copying the media type failed, so the caller must check `result`
// as well as the pointer.
D_CMemReader* CreateMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE& type, HRESULT* result) {
  auto* reader = new (std::nothrow) D_CMemReader(stream, type, result);
  if (!reader && result) *result = E_OUTOFMEMORY;
  return reader;
}

}  // namespace ReZev
