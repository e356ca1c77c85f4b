#pragma once

// A readable, seekable byte stream over one of the library's streams (a plain file, a memory image or an archive
// member), for a media source reader that reads through a byte stream instead of opening the file itself.
// Synchronous reads run on the caller's thread; asynchronous ones on one worker thread of the byte stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "library/base/traced_lock.h"
#include "library/file/stream.h"
#include "platform/media/filter_interfaces.h"
#include "platform/media/media_reader.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"

namespace ReZev {

using namespace ::platform;

// Interface identifiers of the byte-stream side, in a block of their own.
inline constexpr IID IID_IMFByteStream = MakeGuid("5A4F0001-7A6C-4D70-8E02-000000000001");
inline constexpr IID IID_IMFAttributes = MakeGuid("5A4F0001-7A6C-4D70-8E02-000000000002");
inline constexpr IID IID_IMFAsyncResult = MakeGuid("5A4F0001-7A6C-4D70-8E02-000000000003");
inline constexpr IID IID_IMFAsyncCallback = MakeGuid("5A4F0001-7A6C-4D70-8E02-000000000004");

inline constexpr uint32_t kByteStreamIsReadable = 1;
inline constexpr uint32_t kByteStreamIsSeekable = 4;

enum MFBYTESTREAM_SEEK_ORIGIN : int32_t { msoBegin = 0, msoCurrent = 1 };

class D_IMFAsyncResult;

/// Told when an asynchronous operation has finished.
class D_IMFAsyncCallback : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Invoke(D_IMFAsyncResult* result) = 0;

 protected:
  ~D_IMFAsyncCallback() = default;
};

/// One asynchronous operation: its callback, the caller's state and its status.
class D_IMFAsyncResult : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetState(D_IUnknown** out) = 0;
  [[nodiscard]] virtual HRESULT GetStatus() = 0;
  [[nodiscard]] virtual HRESULT SetStatus(HRESULT status) = 0;

 protected:
  ~D_IMFAsyncResult() = default;
};

/// A store of attributes; the byte stream only hands it out.
class D_IMFAttributes : public D_IUnknown {
 protected:
  ~D_IMFAttributes() = default;
};

class D_IMFByteStream : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetCapabilities(uint32_t* out) = 0;
  [[nodiscard]] virtual HRESULT GetLength(uint64_t* out) = 0;
  [[nodiscard]] virtual HRESULT SetLength(uint64_t length) = 0;
  [[nodiscard]] virtual HRESULT GetCurrentPosition(uint64_t* out) = 0;
  [[nodiscard]] virtual HRESULT SetCurrentPosition(uint64_t position) = 0;
  [[nodiscard]] virtual HRESULT IsEndOfStream(int32_t* out) = 0;
  [[nodiscard]] virtual HRESULT Read(uint8_t* buffer, uint32_t count, uint32_t* read) = 0;
  [[nodiscard]] virtual HRESULT BeginRead(uint8_t* buffer, uint32_t count, D_IMFAsyncCallback* callback,
                                          D_IUnknown* state) = 0;
  [[nodiscard]] virtual HRESULT EndRead(D_IMFAsyncResult* result, uint32_t* read) = 0;
  [[nodiscard]] virtual HRESULT Write(const uint8_t* buffer, uint32_t count, uint32_t* written) = 0;
  [[nodiscard]] virtual HRESULT BeginWrite(const uint8_t* buffer, uint32_t count, D_IMFAsyncCallback* callback,
                                           D_IUnknown* state) = 0;
  [[nodiscard]] virtual HRESULT EndWrite(D_IMFAsyncResult* result, uint32_t* written) = 0;
  [[nodiscard]] virtual HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, int64_t offset, uint32_t flags,
                                     uint64_t* current) = 0;
  [[nodiscard]] virtual HRESULT Flush() = 0;
  [[nodiscard]] virtual HRESULT Close() = 0;

 protected:
  ~D_IMFByteStream() = default;
};

/// A result for `callback` carrying `state` (either may be null), with status S_OK.
[[nodiscard]] HRESULT MFCreateAsyncResult(D_IUnknown* object, D_IMFAsyncCallback* callback, D_IUnknown* state,
                                          D_IMFAsyncResult** out);
/// Calls the result's callback with the result, which stays alive for the whole call.
[[nodiscard]] HRESULT MFInvokeCallback(D_IMFAsyncResult* result);
/// An empty attribute store.
[[nodiscard]] HRESULT MFCreateAttributes(D_IMFAttributes** out, uint32_t initial_size);

class D_SoundConvertMFByteStream final : public D_IMFByteStream {
 public:
  D_SoundConvertMFByteStream(const StreamOps* ops, void* stream, int64_t length);
  virtual ~D_SoundConvertMFByteStream();
  D_SoundConvertMFByteStream(const D_SoundConvertMFByteStream&) = delete;
  D_SoundConvertMFByteStream& operator=(const D_SoundConvertMFByteStream&) = delete;

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT GetCapabilities(uint32_t* out) override;
  [[nodiscard]] HRESULT GetLength(uint64_t* out) override;
  [[nodiscard]] HRESULT SetLength(uint64_t) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT GetCurrentPosition(uint64_t* out) override;
  [[nodiscard]] HRESULT SetCurrentPosition(uint64_t position) override;
  [[nodiscard]] HRESULT IsEndOfStream(int32_t* out) override;
  [[nodiscard]] HRESULT Read(uint8_t* buffer, uint32_t count, uint32_t* read) override;
  /// Fails while a read is pending and when the read thread is not running, since nothing would serve it.
  [[nodiscard]] HRESULT BeginRead(uint8_t* buffer, uint32_t count, D_IMFAsyncCallback* callback,
                                  D_IUnknown* state) override;
  [[nodiscard]] HRESULT EndRead(D_IMFAsyncResult* result, uint32_t* read) override;
  [[nodiscard]] HRESULT Write(const uint8_t*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT BeginWrite(const uint8_t*, uint32_t, D_IMFAsyncCallback*, D_IUnknown*) override {
    return E_NOTIMPL;
  }
  [[nodiscard]] HRESULT EndWrite(D_IMFAsyncResult*, uint32_t*) override { return E_NOTIMPL; }
  /// E_FAIL while a read is pending or when the stream cannot move there.
  [[nodiscard]] HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, int64_t offset, uint32_t flags,
                             uint64_t* current) override;
  [[nodiscard]] HRESULT Flush() override { return E_NOTIMPL; }
  /// Stops the read thread and waits for it. The last reference must not be let go from inside a completion
  /// callback, which runs on that thread.
  [[nodiscard]] HRESULT Close() override;

  /// Starts the worker that serves `BeginRead`.
  [[nodiscard]] HRESULT StartReadThread();

 private:
  static void ByteStreamReadThread(void* self);
  void ServeReads();
  [[nodiscard]] int64_t Tell();
  [[nodiscard]] size_t ReadStream(uint8_t* buffer, uint32_t count);

  std::atomic<uint32_t> references_{0};
  bool read_pending_ = false;
  D_IMFAsyncResult* pending_result_ = nullptr;
  uint8_t* read_buffer_ = nullptr;
  uint32_t read_count_ = 0;
  uint32_t bytes_read_ = 0;
  const StreamOps* ops_;
  void* stream_;
  int64_t length_;
  D_IMFAttributes* attributes_ = nullptr;
  TracedLock lock_{};
  platform::Thread* thread_ = nullptr;
  std::unique_ptr<platform::Event> wake_;
  bool stop_ = false;
  std::atomic<bool> thread_ended_{false};
  // Held around each call into the stream, so that a position query never races the asynchronous read.
  std::mutex stream_mutex_;
};

/// Null when memory runs out. The caller holds the one reference; `ops` and `stream` must outlive the object.
[[nodiscard]] D_SoundConvertMFByteStream* CreateSoundConvertMFByteStream(const StreamOps* ops, void* stream,
                                                                         uint32_t length_low, int32_t length_high);

/// What the platform's media readers read: a library stream of `length` bytes, through a byte stream of its own
/// whose read thread runs while it lives. With `close_stream` the library stream is closed with it. Null when the
/// byte stream cannot be made (the stream is then left open).
[[nodiscard]] std::unique_ptr<platform::media::ByteSource> MakeByteStreamSource(const StreamSource& stream,
                                                                                int64_t length,
                                                                                bool close_stream = false);

}  // namespace ReZev
