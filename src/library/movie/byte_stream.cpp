/*
 * Presents a library stream, given as a table of operations, as a byte stream object, and that in
 * turn as the byte source of a media reader. A synchronous read runs on the caller's thread. For
 * an asynchronous one, BeginRead records the request and wakes the worker, ServeReads does the
 * read and calls the callback, and EndRead takes the count and frees the slot; one request is held
 * at a time. lock_ guards the request and stream_mutex_ the stream calls, and code that needs both
 * takes lock_ first.
 */
#include "library/movie/byte_stream.h"

#include <algorithm>
#include <limits>
#include <new>

namespace ReZev {

namespace {

constexpr int kWakeWaitMs = 16;
constexpr uint32_t kEndPollMs = 2;

/// A reference-counted object with one interface.
template <typename Interface>
class Counted : public Interface {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != InterfaceId()) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;
  virtual const IID& InterfaceId() const = 0;

 private:
  // Starts at 1, the creator's reference, so the factories below hand objects out without an
  // AddRef.
  std::atomic<uint32_t> references_{1};
};

class AsyncResult final : public Counted<D_IMFAsyncResult> {
 public:
  AsyncResult(D_IUnknown* object, D_IMFAsyncCallback* callback, D_IUnknown* state)
      : object_{object}, callback_{callback}, state_{state} {
    // Each non-null pointer is kept alive until the destructor, so a caller may let go of its
    // callback and state right after BeginRead.
    if (object_) object_->AddRef();
    if (callback_) callback_->AddRef();
    if (state_) state_->AddRef();
  }
  HRESULT GetState(D_IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = state_;
    if (!state_) return E_POINTER;
    state_->AddRef();
    return S_OK;
  }
  HRESULT GetStatus() override { return status_; }
  HRESULT SetStatus(HRESULT status) override {
    status_ = status;
    return S_OK;
  }
  D_IMFAsyncCallback* Callback() const { return callback_; }

 private:
  ~AsyncResult() override {
    if (object_) object_->Release();
    if (callback_) callback_->Release();
    if (state_) state_->Release();
  }
  const IID& InterfaceId() const override { return IID_IMFAsyncResult; }

  D_IUnknown* object_;
  D_IMFAsyncCallback* callback_;
  D_IUnknown* state_;
  std::atomic<HRESULT> status_{S_OK};
};

class Attributes final : public Counted<D_IMFAttributes> {
  const IID& InterfaceId() const override { return IID_IMFAttributes; }
};

/// A media reader's bytes, read through the byte stream over a library stream.
class ByteStreamSource final : public platform::media::ByteSource {
 public:
  explicit ByteStreamSource(const StreamSource& stream) : stream_{stream} {}
  ~ByteStreamSource() override {
    if (bytes_) bytes_->Release();  // Stops its read thread before the stream goes.
    if (close_stream_) stream_.ops.Close(stream_.stream);
  }
  ByteStreamSource(const ByteStreamSource&) = delete;
  ByteStreamSource& operator=(const ByteStreamSource&) = delete;

  /// False when the byte stream cannot be made; the stream is then not closed by this object.
  bool Make(int64_t length, bool close_stream) {
    // The byte stream keeps a pointer to this object's own copy of the operations, so it must not
    // outlive this object.
    bytes_ = CreateSoundConvertMFByteStream(&stream_.ops, stream_.stream, static_cast<uint32_t>(length),
                                            static_cast<int32_t>(length >> 32));
    if (!bytes_) return false;
    // A reader that reads asynchronously needs the thread; one that does not reads on as well without it.
    static_cast<void>(bytes_->StartReadThread());
    close_stream_ = close_stream;
    return true;
  }

  int64_t Read(std::span<std::byte> into) override {
    const auto count = static_cast<uint32_t>(std::min<size_t>(into.size(), std::numeric_limits<uint32_t>::max()));
    uint32_t got = 0;
    if (bytes_->Read(reinterpret_cast<uint8_t*>(into.data()), count, &got) != S_OK) return -1;
    if (got == 0 && count > 0) {
      // Nothing read short of the end is a failure, not the end of the data.
      int32_t at_end = 0;
      if (bytes_->IsEndOfStream(&at_end) != S_OK || !at_end) return -1;
    }
    return got;
  }
  bool Seek(int64_t position) override {
    return position >= 0 && bytes_->SetCurrentPosition(static_cast<uint64_t>(position)) == S_OK;
  }
  int64_t Size() override {
    uint64_t length = 0;
    return bytes_->GetLength(&length) == S_OK ? static_cast<int64_t>(length) : -1;
  }

 private:
  const StreamSource stream_;  // The byte stream reads through these operations.
  bool close_stream_ = false;
  D_SoundConvertMFByteStream* bytes_ = nullptr;
};

}  // namespace

std::unique_ptr<platform::media::ByteSource> MakeByteStreamSource(const StreamSource& stream, int64_t length,
                                                                  bool close_stream) {
  auto source = std::make_unique<ByteStreamSource>(stream);
  // close_stream_ is still false here, so destroying the source leaves the caller's stream open.
  if (!source->Make(length, close_stream)) return nullptr;
  return source;
}

HRESULT MFCreateAsyncResult(D_IUnknown* object, D_IMFAsyncCallback* callback, D_IUnknown* state,
                            D_IMFAsyncResult** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) AsyncResult(object, callback, state);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFInvokeCallback(D_IMFAsyncResult* result) {
  if (!result) return E_POINTER;
  // The cast is unchecked: the result must come from MFCreateAsyncResult, as the interface itself
  // has no Callback.
  D_IMFAsyncCallback* callback = static_cast<AsyncResult*>(result)->Callback();
  if (!callback) return E_POINTER;
  // The callback usually ends the operation, which lets go of the result it is still looking at.
  result->AddRef();
  const HRESULT invoked = callback->Invoke(result);
  result->Release();
  return invoked;
}

HRESULT MFCreateAttributes(D_IMFAttributes** out, uint32_t) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) Attributes;
  return *out ? S_OK : E_OUTOFMEMORY;
}

D_SoundConvertMFByteStream::D_SoundConvertMFByteStream(const StreamOps* ops, void* stream, int64_t length)
    : ops_{ops}, stream_{stream}, length_{length} {
  (void)TracedLockInit(lock_);  // always 0
  references_ = 1;
  if (MFCreateAttributes(&attributes_, 0) != S_OK) attributes_ = nullptr;
}

D_SoundConvertMFByteStream::~D_SoundConvertMFByteStream() {
  (void)Close();  // Ending: no one is left to hear of a failure.
  if (attributes_) attributes_->Release();
  // Left over when a BeginRead was never matched by EndRead. It can go only after Close, since
  // until the worker has ended it may still hand this result to the callback.
  if (pending_result_) pending_result_->Release();
  (void)TracedLockDelete(lock_);  // always 0
}

D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(const StreamOps* ops, void* stream, uint32_t length_low,
                                                           int32_t length_high) {
  // Joins the halves as unsigned bits: high 1 and low 16 give 0x100000010, which is 4294967312.
  const int64_t length =
      static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(length_high)) << 32) | length_low);
  return new (std::nothrow) D_SoundConvertMFByteStream(ops, stream, length);
}

HRESULT D_SoundConvertMFByteStream::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (iid == IID_IMFByteStream || iid == IID_IUnknown) {
    *out = static_cast<D_IMFByteStream*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IMFAttributes) {
    if (!attributes_) return E_NOINTERFACE;
    *out = attributes_;
    attributes_->AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

uint32_t D_SoundConvertMFByteStream::AddRef() { return ++references_; }

uint32_t D_SoundConvertMFByteStream::Release() {
  const uint32_t left = --references_;
  if (left != 0) return left;
  references_ = 1;  // Calls made while it is torn down must not free it again.
  delete this;
  return 0;
}

int64_t D_SoundConvertMFByteStream::Tell() {
  std::lock_guard stream_lock{stream_mutex_};
  return ops_->Tell(stream_);
}

size_t D_SoundConvertMFByteStream::ReadStream(uint8_t* buffer, uint32_t count) {
  if (count == 0) return 0;
  std::lock_guard stream_lock{stream_mutex_};
  return ops_->Read(buffer, 1, count, stream_);
}

HRESULT D_SoundConvertMFByteStream::GetCapabilities(uint32_t* out) {
  if (!out) return E_POINTER;
  *out = kByteStreamIsReadable | kByteStreamIsSeekable;
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::GetLength(uint64_t* out) {
  if (!out) return E_POINTER;
  *out = static_cast<uint64_t>(length_);
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::GetCurrentPosition(uint64_t* out) {
  if (!out) return E_POINTER;
  // Tell also waits for stream_mutex_, so during a worker's read this returns only once that read
  // is done.
  TracedLockScope lock{lock_};
  *out = static_cast<uint64_t>(Tell());
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::SetCurrentPosition(uint64_t position) {
  return Seek(msoBegin, static_cast<int64_t>(position), 0, nullptr);
}

// Goes by the length given at creation, not by a failed read: with a length of 100, position 99
// answers 0 and position 100 or more answers 1.
HRESULT D_SoundConvertMFByteStream::IsEndOfStream(int32_t* out) {
  if (!out) return E_POINTER;
  TracedLockScope lock{lock_};
  *out = Tell() >= length_ ? 1 : 0;
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Read(uint8_t* buffer, uint32_t count, uint32_t* read) {
  if (!buffer && count > 0) return E_INVALIDARG;
  TracedLockScope lock{lock_};
  if (read_pending_) return E_FAIL;
  // lock_ stays held for the whole read, so no BeginRead can start in between. A short or empty
  // read is still S_OK; callers judge by the count, as ByteStreamSource::Read does.
  const size_t got = ReadStream(buffer, count);
  if (read) *read = static_cast<uint32_t>(got);
  return S_OK;
}

// Only records the request; the worker fills the buffer later, so the buffer must stay valid until
// the callback.
HRESULT D_SoundConvertMFByteStream::BeginRead(uint8_t* buffer, uint32_t count, D_IMFAsyncCallback* callback,
                                              D_IUnknown* state) {
  if (!buffer && count > 0) return E_INVALIDARG;
  TracedLockScope lock{lock_};
  if (read_pending_ || !thread_ || stop_) return E_FAIL;
  D_IMFAsyncResult* result = nullptr;
  if (const HRESULT made = MFCreateAsyncResult(nullptr, callback, state, &result); made != S_OK) return made;
  pending_result_ = result;
  read_buffer_ = buffer;
  read_count_ = count;
  read_pending_ = true;
  bytes_read_ = 0;
  // Signalled last, with lock_ still held: the worker then waits for the lock and finds the whole
  // request in place.
  wake_->Set();
  return S_OK;
}

// Takes only the very result of the pending read. Clearing read_pending_ lets Read, Seek and
// BeginRead work again, even from inside the callback, which the worker calls without holding
// lock_.
HRESULT D_SoundConvertMFByteStream::EndRead(D_IMFAsyncResult* result, uint32_t* read) {
  TracedLockScope lock{lock_};
  if (!read_pending_ || !result || result != pending_result_) return E_FAIL;
  if (read) *read = bytes_read_;
  pending_result_->Release();
  pending_result_ = nullptr;
  read_pending_ = false;
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, int64_t offset, uint32_t, uint64_t* current) {
  if (origin != msoBegin && origin != msoCurrent) return E_INVALIDARG;
  TracedLockScope lock{lock_};
  // The pending read owns the position: a seek now would move it under that read.
  if (read_pending_) return E_FAIL;
  {
    // This scope must end before Tell, which locks the same non-recursive mutex and would
    // otherwise deadlock.
    std::lock_guard stream_lock{stream_mutex_};
    if (ops_->Seek(stream_, offset, origin) != 0) return E_FAIL;
  }
  if (current) *current = static_cast<uint64_t>(Tell());
  return S_OK;
}

HRESULT D_SoundConvertMFByteStream::StartReadThread() {
  TracedLockScope lock{lock_};
  if (thread_) return S_OK;
  // The event and flags are set up before the thread starts, because the worker waits on wake_ at
  // once. After an earlier Close, stop_ and thread_ended_ are still true and would make the new
  // worker quit and the next Close not wait.
  wake_ = std::make_unique<platform::Event>(platform::Event::Reset::Automatic, false);
  stop_ = false;
  thread_ended_ = false;
  uint32_t id = 0;
  // The thread gets a bare pointer and no reference; the Close in the destructor is what keeps the
  // object from going before its worker.
  thread_ = platform::StartThread(&D_SoundConvertMFByteStream::ByteStreamReadThread, this, id);
  if (!thread_) {
    wake_.reset();
    return E_FAIL;
  }
  return S_OK;
}

void D_SoundConvertMFByteStream::ByteStreamReadThread(void* self) {
  static_cast<D_SoundConvertMFByteStream*>(self)->ServeReads();
}

// Loops over wait, read and callback. The wait is cut into short spells so that stop_ is looked at
// even without a wake. The outer loop is left with lock_ held, which the Leave after it matches.
void D_SoundConvertMFByteStream::ServeReads() {
  for (;;) {
    bool woken = wake_->Wait(kWakeWaitMs);
    while (!woken) {
      (void)TracedLockEnter(lock_);  // always 0
      const bool stopping = stop_;
      (void)TracedLockLeave(lock_);  // always 0
      if (stopping) break;
      woken = wake_->Wait(kWakeWaitMs);
    }
    (void)TracedLockEnter(lock_);  // always 0
    if (!woken || stop_ || !read_pending_) break;
    // Copied under lock_ so that the slow part can run without it: meanwhile Read, Seek and
    // BeginRead fail at once instead of waiting.
    uint8_t* buffer = read_buffer_;
    const uint32_t count = read_count_;
    D_IMFAsyncResult* result = pending_result_;
    (void)TracedLockLeave(lock_);  // always 0

    const size_t got = ReadStream(buffer, count);
    (void)TracedLockEnter(lock_);  // always 0
    // Stored before the callback, since EndRead hands this count out and is usually called from
    // there.
    bytes_read_ = static_cast<uint32_t>(got);
    (void)TracedLockLeave(lock_);  // always 0
    // The callback's own answer has nowhere to go: the reader learns the outcome from EndRead.
    static_cast<void>(MFInvokeCallback(result));
  }
  (void)TracedLockLeave(lock_);  // always 0
  // The last touch of the object: once this is true, Close goes on and the destructor may delete
  // lock_, so lock_ is left first.
  thread_ended_ = true;
}

// Ends only the worker; the library stream stays open and synchronous reads still work. Without a
// thread it does nothing, so the destructor can call it after an explicit Close.
HRESULT D_SoundConvertMFByteStream::Close() {
  if (!thread_) return S_OK;
  (void)TracedLockEnter(lock_);  // always 0
  stop_ = true;
  (void)TracedLockLeave(lock_);  // always 0
  wake_->Set();
  while (!thread_ended_) platform::SleepMilliseconds(kEndPollMs);
  // The worker uses wake_ up to its end, so the thread and the event go only after the wait above.
  platform::CloseThread(thread_);
  thread_ = nullptr;
  wake_.reset();
  return S_OK;
}

}  // namespace ReZev
