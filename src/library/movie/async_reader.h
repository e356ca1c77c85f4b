#pragma once

// A pull source: its one output pin serves byte ranges to a downstream parser, either at once or as queued
// requests answered by a worker thread, from a byte source; the memory stream is the library's one source.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "library/movie/base_filter.h"
#include "library/movie/media_sample.h"

namespace ReZev {

inline constexpr CLSID CLSID_AsyncReader = MakeGuid("C553F2C0-1529-11D0-B4D1-00805F6CBBEA");

/// A source of bytes for the reader.
class D_CAsyncStream {
 public:
  virtual ~D_CAsyncStream() = default;
  /// S_FALSE, changing nothing, for a position before 0 or past the end.
  virtual HRESULT SetPointer(int64_t position) = 0;
  /// Reads up to `count` bytes at the pointer; `read` receives how many came.
  virtual HRESULT ReadBytes(uint8_t* buffer, int32_t count, bool aligned, int32_t* read) = 0;
  virtual int64_t TotalSize(int64_t* available) = 0;
  virtual int32_t Alignment() = 0;
  virtual void LockStream() = 0;
  virtual void UnlockStream() = 0;
};

/// Bytes in memory (not owned), optionally paced to `rate` bytes per millisecond; 0xFFFFFFFF never waits.
class D_CMemStream final : public D_CAsyncStream {
 public:
  D_CMemStream(const uint8_t* data, int64_t size, uint32_t rate);

  HRESULT SetPointer(int64_t position) override;
  HRESULT ReadBytes(uint8_t* buffer, int32_t count, bool aligned, int32_t* read) override;
  int64_t TotalSize(int64_t* available) override;
  int32_t Alignment() override { return 1; }
  void LockStream() override { lock_.Lock(); }
  void UnlockStream() override { lock_.Unlock(); }

 private:
  D_CCritSec lock_;
  const uint8_t* data_;
  int64_t size_;
  int64_t position_ = 0;
  uint32_t rate_;
  uint32_t start_ms_;
};

[[nodiscard]] D_CMemStream* CreateMemStream(const uint8_t* data, uint32_t size_low, uint32_t size_high, uint32_t rate);

/// One read: queued for the worker or completed on the caller's thread.
struct D_CAsyncReadRequest {
  D_CAsyncStream* stream;
  int64_t position;
  bool aligned;
  int32_t length;  // After the read: the bytes read.
  uint8_t* buffer;
  D_IMediaSample* sample;
  uintptr_t user;
  HRESULT result = VFW_E_TIMEOUT;

  HRESULT CompleteRequest();
};

/// Serves queued requests on its own thread, started with the first request.
class D_CAsyncReadWorker {
 public:
  explicit D_CAsyncReadWorker(D_CAsyncStream* stream) : stream_(stream) {}
  ~D_CAsyncReadWorker();
  D_CAsyncReadWorker(const D_CAsyncReadWorker&) = delete;
  D_CAsyncReadWorker& operator=(const D_CAsyncReadWorker&) = delete;

  HRESULT QueueRequest(int64_t position, int32_t length, bool aligned, uint8_t* buffer, D_IMediaSample* sample,
                       uintptr_t user);
  HRESULT WaitNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user, int32_t* read);
  HRESULT ReadNow(int64_t position, int32_t length, uint8_t* buffer);
  HRESULT ReadAlignedNow(int64_t position, int32_t length, uint8_t* buffer, int32_t* read, D_IMediaSample* sample);
  HRESULT WorkerBeginFlush();
  HRESULT WorkerEndFlush();
  D_CAsyncStream* Stream() const { return stream_; }

 private:
  // The list steps run under the list lock.
  HRESULT PutWork(D_CAsyncReadRequest* request);
  HRESULT StartWorker();
  D_CAsyncReadRequest* TakeWork();
  D_CAsyncReadRequest* TakeDone();
  void WorkerThread();
  void StopWorker();
  bool Misaligned(int64_t position, int32_t length, const uint8_t* buffer) const;

  D_CAsyncStream* stream_;
  std::mutex mutex_;
  std::condition_variable work_changed_;
  std::condition_variable done_changed_;
  bool flushing_ = false;
  bool stopping_ = false;
  int32_t outstanding_ = 0;
  std::deque<D_CAsyncReadRequest*> work_;
  std::deque<D_CAsyncReadRequest*> done_;
  std::thread thread_;
};

class D_CAsyncReader;

class D_CAsyncOutputPin final : public D_IAsyncReader, public D_CBasePin {
 public:
  D_CAsyncOutputPin(D_CAsyncReader* reader, D_CAsyncReadWorker* worker);

  HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  HRESULT QueryInterface(const IID& iid, void** out) override { return Outer()->QueryInterface(iid, out); }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  HRESULT VetPeer(D_IPin* peer) override;
  HRESULT ReleaseConnection() override;
  HRESULT FinishConnection(D_IPin* peer) override;
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override;
  HRESULT Deactivate() override;
  HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  HRESULT QueryId(char16_t** out) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return worker_->WorkerBeginFlush(); }
  HRESULT EndFlush() override { return worker_->WorkerEndFlush(); }
  HRESULT Notify(D_IBaseFilter*, Quality) override { return E_NOTIMPL; }

  HRESULT RequestAllocator(D_IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                           D_IMemAllocator** actual) override;
  HRESULT Request(D_IMediaSample* sample, uintptr_t user) override;
  HRESULT WaitForNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user) override;
  HRESULT SyncReadAligned(D_IMediaSample* sample) override;
  HRESULT SyncRead(int64_t position, int32_t length, uint8_t* buffer) override;
  HRESULT Length(int64_t* total, int64_t* available) override;

  HRESULT BaseConnect(D_IPin* peer, const AM_MEDIA_TYPE* type) { return D_CBasePin::Connect(peer, type); }

 private:
  HRESULT ByteRange(D_IMediaSample* sample, int64_t* position, int32_t* length, uint8_t** buffer);

  D_CAsyncReader* reader_;
  D_CAsyncReadWorker* worker_;
  bool queried_ = false;
};

class D_CAsyncReader : public D_CBaseFilter {
 public:
  D_CAsyncReader(D_IUnknown* outer, D_CAsyncStream* stream, const CLSID& clsid = CLSID_AsyncReader);
  ~D_CAsyncReader() override;

  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t n) override { return n == 0 ? &output_ : nullptr; }
  virtual HRESULT ConnectOutput(D_IPin* peer, const AM_MEDIA_TYPE* type) { return output_.BaseConnect(peer, type); }

  const AM_MEDIA_TYPE& ReaderType() const { return media_type_.type; }
  D_CCritSec& ReaderLock() { return filter_lock_; }

 protected:
  D_CCritSec filter_lock_;
  D_CAsyncReadWorker worker_;
  D_CAsyncOutputPin output_;
  D_CMediaTypeHolder media_type_;
};

/// The reader over a memory stream with a fixed media type, as the MP3 path uses it.
class D_CMemReader final : public D_CAsyncReader {
 public:
  D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE& type, HRESULT* result);
  HRESULT Register() override { return S_OK; }
  HRESULT Unregister() override { return S_OK; }
};

[[nodiscard]] D_CMemReader* CreateMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE& type, HRESULT* result);

}  // namespace ReZev
