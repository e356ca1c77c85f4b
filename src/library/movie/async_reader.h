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
  [[nodiscard]] virtual HRESULT SetPointer(int64_t position) = 0;
  /// Reads up to `count` bytes at the pointer; `read` receives how many came.
  [[nodiscard]] virtual HRESULT ReadBytes(uint8_t* buffer, int32_t count, bool aligned, int32_t* read) = 0;
  [[nodiscard]] virtual int64_t TotalSize(int64_t* available) = 0;
  [[nodiscard]] virtual int32_t Alignment() = 0;
  virtual void LockStream() = 0;
  virtual void UnlockStream() = 0;
};

/// Bytes in memory (not owned), optionally paced to `rate` bytes per millisecond; 0xFFFFFFFF never waits.
class D_CMemStream final : public D_CAsyncStream {
 public:
  D_CMemStream(const uint8_t* data, int64_t size, uint32_t rate);

  [[nodiscard]] HRESULT SetPointer(int64_t position) override;
  [[nodiscard]] HRESULT ReadBytes(uint8_t* buffer, int32_t count, bool aligned, int32_t* read) override;
  [[nodiscard]] int64_t TotalSize(int64_t* available) override;
  [[nodiscard]] int32_t Alignment() override { return 1; }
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

  [[nodiscard]] HRESULT CompleteRequest();
};

/// Serves queued requests on its own thread, started with the first request.
class D_CAsyncReadWorker {
 public:
  explicit D_CAsyncReadWorker(D_CAsyncStream* stream) : stream_(stream) {}
  ~D_CAsyncReadWorker();
  D_CAsyncReadWorker(const D_CAsyncReadWorker&) = delete;
  D_CAsyncReadWorker& operator=(const D_CAsyncReadWorker&) = delete;

  [[nodiscard]] HRESULT QueueRequest(int64_t position, int32_t length, bool aligned, uint8_t* buffer,
                                     D_IMediaSample* sample, uintptr_t user);
  [[nodiscard]] HRESULT WaitNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user, int32_t* read);
  [[nodiscard]] HRESULT ReadNow(int64_t position, int32_t length, uint8_t* buffer);
  [[nodiscard]] HRESULT ReadAlignedNow(int64_t position, int32_t length, uint8_t* buffer, int32_t* read,
                                       D_IMediaSample* sample);
  [[nodiscard]] HRESULT WorkerBeginFlush();
  [[nodiscard]] HRESULT WorkerEndFlush();
  [[nodiscard]] D_CAsyncStream* Stream() const { return stream_; }

 private:
  // The list steps run under the list lock.
  [[nodiscard]] HRESULT PutWork(D_CAsyncReadRequest* request);
  [[nodiscard]] HRESULT StartWorker();
  [[nodiscard]] D_CAsyncReadRequest* TakeWork();
  [[nodiscard]] D_CAsyncReadRequest* TakeDone();
  void WorkerThread();
  void StopWorker();
  [[nodiscard]] bool Misaligned(int64_t position, int32_t length, const uint8_t* buffer) const;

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

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT VetPeer(D_IPin* peer) override;
  [[nodiscard]] HRESULT ReleaseConnection() override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;
  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT Deactivate() override;
  [[nodiscard]] HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT EndOfStream() override { return S_OK; }
  [[nodiscard]] HRESULT BeginFlush() override { return worker_->WorkerBeginFlush(); }
  [[nodiscard]] HRESULT EndFlush() override { return worker_->WorkerEndFlush(); }
  [[nodiscard]] HRESULT Notify(D_IBaseFilter*, Quality) override { return E_NOTIMPL; }

  [[nodiscard]] HRESULT RequestAllocator(D_IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                         D_IMemAllocator** actual) override;
  [[nodiscard]] HRESULT Request(D_IMediaSample* sample, uintptr_t user) override;
  [[nodiscard]] HRESULT WaitForNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user) override;
  [[nodiscard]] HRESULT SyncReadAligned(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT SyncRead(int64_t position, int32_t length, uint8_t* buffer) override;
  [[nodiscard]] HRESULT Length(int64_t* total, int64_t* available) override;

  [[nodiscard]] HRESULT BaseConnect(D_IPin* peer, const AM_MEDIA_TYPE* type) { return D_CBasePin::Connect(peer, type); }

 private:
  [[nodiscard]] HRESULT ByteRange(D_IMediaSample* sample, int64_t* position, int32_t* length, uint8_t** buffer);

  D_CAsyncReader* reader_;
  D_CAsyncReadWorker* worker_;
  bool queried_ = false;
};

class D_CAsyncReader : public D_CBaseFilter {
 public:
  D_CAsyncReader(D_IUnknown* outer, D_CAsyncStream* stream, const CLSID& clsid = CLSID_AsyncReader);
  ~D_CAsyncReader() override;

  [[nodiscard]] int32_t PinCount() override { return 1; }
  [[nodiscard]] D_CBasePin* PinAt(int32_t n) override { return n == 0 ? &output_ : nullptr; }
  [[nodiscard]] virtual HRESULT ConnectOutput(D_IPin* peer, const AM_MEDIA_TYPE* type) {
    return output_.BaseConnect(peer, type);
  }

  [[nodiscard]] const AM_MEDIA_TYPE& ReaderType() const { return media_type_.type; }
  [[nodiscard]] D_CCritSec& ReaderLock() { return filter_lock_; }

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
  [[nodiscard]] HRESULT Register() override { return S_OK; }
  [[nodiscard]] HRESULT Unregister() override { return S_OK; }
};

[[nodiscard]] D_CMemReader* CreateMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE& type, HRESULT* result);

}  // namespace ReZev
